#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QTimer>
#include <functional>

#include "firmware/firmwareupdateprocedure.h"

class ApplicationInterface;
class QProgressBar;

namespace Ui {
class RID7300EzivuviridEvizaz;
}

// The firmware update dialog: runs the update (FirmwareUpdateProcedure), lists
// every line it reports, shows the erase and the write as rows done of rows
// in a progress bar beside the list, asks the user for the HEX file when the
// procedure reaches it, offers Retry after a failure and closes itself 5 s
// after a success. The outcome goes to the main log in one line. Nothing is
// shown in message boxes.
//
// The procedure runs on the GUI thread; its command waits and its pauses keep
// the event loop turning, so the list repaints while it runs.
class FirmwareUpdateDialog : public QDialog
{
    Q_OBJECT

public:
    // Asks the user for the HEX file; returns its path, or an empty string
    // when the user cancels.
    using FileChooser = std::function<QString(QWidget* parent)>;

    FirmwareUpdateDialog(ApplicationInterface* applicationInterface, QWidget* parent = nullptr);
    ~FirmwareUpdateDialog() override;

    // The whole update. Does nothing while an update is already running.
    // Update Firmware and Retry call settleUnstoredParameters() before it.
    void runBootloaderProcedure();

    // The update restarts the controller, which loses parameters written to
    // it and not stored to its flash. When there are any, asks whether to
    // store them first, go on without them, or cancel; true when the update
    // may start (stored, or the user goes on). Nothing is sent unless the
    // user chooses to store; a store that fails is shown, and the update
    // does not start.
    bool settleUnstoredParameters();

    // Replaces the open-file dialog (tests answer it this way).
    void setFileChooser(FileChooser chooser);

    bool isRunning() const { return procedure.isRunning(); }
    const QByteArray& image() const { return procedure.image().image(); }
    quint32 imageStart() const { return procedure.image().start(); }
    quint32 imageEnd() const { return procedure.image().end(); }

signals:
    void loadGUIRegistersSignal();
    // What the controller reported as its firmware while the update ran.
    void firmwareInformationSignal(const QByteArray& information);
    // How the update ended, in one line for the main log: "Firmware updated
    // to 3.0", or what stopped it.
    void outcomeSignal(const QString& line);

public slots:
    void on_retryBootloaderPushButton_clicked();
    void singleShotTimeoutSlot();

protected:
    void reject() override;

private:
    void addLine(const QString& line);
    // The percentage lines take the place of the last line.
    void replaceLastLine(const QString& line);
    void scrollToBottom();
    void showRows(FirmwareUpdateProcedure::Step step, int rowsDone, int rows);
    QString outcomeLine(FirmwareUpdateProcedure::Outcome outcome) const;

    Ui::RID7300EzivuviridEvizaz* ui;
    QProgressBar* rowsBar;
    ApplicationInterface* appInterface;
    FirmwareUpdateProcedure procedure;
    QTimer closeTimer;
    FileChooser fileChooser;
};
