#pragma once

#include <QByteArray>
#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <functional>

#include "firmware/heximage.h"

class ApplicationInterface;

namespace Ui {
class RID7300EzivuviridEvizaz;
}

// The firmware update dialog: stops the bridge's jobs, puts the controller
// into its bootloader, checks that the bootloader answers, loads the HEX file
// the user picks, unlocks, erases and writes the program flash row by row with
// an error-register check after every row, leaves the bootloader, reads the
// new firmware information and restarts the data streams. Every step reports
// a line in the progress list; nothing is shown in message boxes.
//
// The procedure runs on the GUI thread; its command waits and its pauses keep
// the event loop turning, so the list repaints while it runs.
class RID7300EzivuviridEvizaz : public QDialog
{
    Q_OBJECT

public:
    // Asks the user for the HEX file; returns its path, or an empty string
    // when the user cancels.
    using FileChooser = std::function<QString(QWidget* parent)>;

    RID7300EzivuviridEvizaz(ApplicationInterface* applicationInterface, QWidget* parent = nullptr);
    ~RID7300EzivuviridEvizaz() override;

    // The whole update. Does nothing while an update is already running.
    void runBootloaderProcedure();
    // The file selection and the parsing into the image; true when an image
    // has been loaded. Failures add their line to the progress list.
    bool loadHexFile();

    // Replaces the open-file dialog (tests answer it this way).
    void setFileChooser(FileChooser chooser);

    bool isRunning() const { return running; }
    const QByteArray& image() const { return hexImage.image(); }
    quint32 imageStart() const { return hexImage.start(); }
    quint32 imageEnd() const { return hexImage.end(); }

signals:
    void loadGUIRegistersSignal();

public slots:
    void on_retryBootloaderPushButton_clicked();
    void singleShotTimeoutSlot();

protected:
    void reject() override;

private:
    // One row operation: sends its commands, true on success; on failure
    // failureLine holds the line to add (empty when the failure has none).
    using RowOperation = std::function<bool(quint32 address, QString& failureLine)>;

    bool readFirmwareInformationBefore();
    bool enterBootloader();
    bool checkBootloader();
    bool unlockFlash();
    bool eraseMemory();
    bool writeMemory();
    bool processRows(const QString& progressText, const RowOperation& operation);
    bool setRow(quint32 address);
    bool checkErrorRegister(const QString& readFailureLine, QString& failureLine);
    bool exitBootloader();
    bool readFirmwareInformationAfter();
    void finishSuccessfully();
    void abandon();
    void restartDataStreams();

    void addLine(const QString& line);
    // A step's closing line, unless the step's own last line says the same.
    void addStepFailureLine(const QString& line);
    void replaceLastLine(const QString& line);
    void scrollToBottom();
    // A write to a command register; the pause after it runs from here.
    bool writeCommand(quint8 address, quint8 value);
    void pause(int milliseconds);

    static QString firmwareInformationLine(const QString& heading, quint8 major, quint8 minor, quint8 high, quint8 low);

    Ui::RID7300EzivuviridEvizaz* ui;
    ApplicationInterface* appInterface;
    HexImage hexImage;
    // Firmware major, minor, application identifier high, low, as read
    // before entering the bootloader.
    QByteArray firmwareInformation;
    // The bootloader's identity as the last check read it, and whether the
    // last run ended with the controller still in its bootloader.
    QByteArray bootloaderIdentity;
    bool leftInBootloader = false;
    bool running = false;
    QElapsedTimer commandSent;
    QTimer closeTimer;
    FileChooser fileChooser;
};
