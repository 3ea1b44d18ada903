#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

namespace Ui {
class FirmwareInformationDialog;
}

// The About box: the utility's name and version, the Qt in use, and the
// firmware version and application ID that the attached controller reports.
class FirmwareInformationDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FirmwareInformationDialog(QWidget *parent = nullptr);
    ~FirmwareInformationDialog() override;

    // The addresses behind the two links; only these are ever opened.
    static QString utilityPageAddress();
    static QString qtLicenceAddress();

public slots:
    void firmwareInformationDataSlot(QByteArray firmwareInformationData);

private slots:
    void on_utilityNameLabel_linkActivated(QString link);
    void on_qtInformationLabel_linkActivated(QString link);

private:
    Ui::FirmwareInformationDialog *ui;
};
