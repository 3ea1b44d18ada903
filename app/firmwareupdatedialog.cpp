#include "app/firmwareupdatedialog.h"

#include <QFileDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include "panels/panelstatus.h"
#include "protocol/applicationinterface.h"
#include "ui_rid7300ezivuviridevizaz.h"

namespace {

constexpr int CloseDelayMs = 5000;

}

FirmwareUpdateDialog::FirmwareUpdateDialog(ApplicationInterface* applicationInterface, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , ui(new Ui::RID7300EzivuviridEvizaz)
    , appInterface(applicationInterface)
    , procedure(applicationInterface)
{
    ui->setupUi(this);
    // The rows take the place of the spacer beside the Retry button, under
    // the lines that say the same in percent.
    rowsBar = new QProgressBar(this);
    rowsBar->setObjectName(QStringLiteral("bootloaderRowsProgressBar"));
    rowsBar->setTextVisible(true);
    rowsBar->hide();
    ui->gridLayout->removeItem(ui->horizontalSpacer);
    delete ui->horizontalSpacer;
    ui->horizontalSpacer = nullptr;
    ui->gridLayout->addWidget(rowsBar, 1, 0);
    // While the controller is being reprogrammed, nothing else may talk to it.
    setWindowModality(Qt::ApplicationModal);
    closeTimer.setParent(this);
    closeTimer.setObjectName(QStringLiteral("closeTimer"));
    closeTimer.setSingleShot(true);
    closeTimer.setInterval(CloseDelayMs);
    connect(&closeTimer, &QTimer::timeout, this, &FirmwareUpdateDialog::singleShotTimeoutSlot);
    fileChooser = [](QWidget* parentWidget) {
        return QFileDialog::getOpenFileName(parentWidget, tr("Open File"), QString(), tr("Files (*.hex)"));
    };

    // The file is asked for only once the controller has answered from its
    // bootloader, as the procedure reaches its parsing step.
    procedure.setImageSource([this](HexImage& image) { return image.load(fileChooser ? fileChooser(this) : QString()); });
    procedure.setFinishHint(QStringLiteral(
        "click the 'Retry Bootloader' button, or choose Update Firmware at any later time, to finish it"));
    connect(&procedure, &FirmwareUpdateProcedure::lineAddedSignal, this, &FirmwareUpdateDialog::addLine);
    connect(&procedure, &FirmwareUpdateProcedure::lastLineReplacedSignal, this,
            &FirmwareUpdateDialog::replaceLastLine);
    connect(&procedure, &FirmwareUpdateProcedure::rowProgressSignal, this, &FirmwareUpdateDialog::showRows);
    connect(&procedure, &FirmwareUpdateProcedure::loadGUIRegistersSignal, this,
            &FirmwareUpdateDialog::loadGUIRegistersSignal);
    connect(&procedure, &FirmwareUpdateProcedure::firmwareInformationSignal, this,
            &FirmwareUpdateDialog::firmwareInformationSignal);
}

FirmwareUpdateDialog::~FirmwareUpdateDialog()
{
    delete ui;
}

void FirmwareUpdateDialog::setFileChooser(FileChooser chooser)
{
    fileChooser = std::move(chooser);
}

void FirmwareUpdateDialog::on_retryBootloaderPushButton_clicked()
{
    if (settleUnstoredParameters())
        runBootloaderProcedure();
}

bool FirmwareUpdateDialog::settleUnstoredParameters()
{
    if (!appInterface || !appInterface->hasUnstoredWrites())
        return true;
    QWidget* parent = isVisible() ? static_cast<QWidget*>(this) : parentWidget();
    QMessageBox question(QMessageBox::Question, tr("Update Firmware"),
                         tr("Parameters were written to the controller and not stored to its flash since.\n"
                            "The firmware update restarts the controller, which loses them."),
                         QMessageBox::NoButton, parent);
    QPushButton* store = question.addButton(tr("Store Them First"), QMessageBox::AcceptRole);
    QPushButton* goOn = question.addButton(tr("Go On Without Them"), QMessageBox::DestructiveRole);
    question.addButton(QMessageBox::Cancel);
    question.setDefaultButton(store);
    question.setEscapeButton(QMessageBox::Cancel);
    question.exec();
    const QAbstractButton* chosen = question.clickedButton();
    if (chosen == goOn)
        return true;
    if (chosen != store)
        return false;
    QByteArray answer;
    if (appInterface->sendControllerCommand(ApplicationInterface::ControllerCommand::StoreToFlash, answer))
        return true;
    QMessageBox::critical(parent, tr("Update Firmware"),
                          tr("The parameters could not be stored to flash: %1\nThe firmware update did not start.")
                              .arg(PanelStatus::failureReason(answer)));
    return false;
}

void FirmwareUpdateDialog::singleShotTimeoutSlot()
{
    ui->bootloaderProgressInformationListWidget->clear();
    close();
}

// The procedure leaves the controller in its bootloader if it stops half way;
// the window stays until it has run to its end. Closing by the title bar's
// button comes here too.
void FirmwareUpdateDialog::reject()
{
    if (!procedure.isRunning())
        QDialog::reject();
}

void FirmwareUpdateDialog::addLine(const QString& line)
{
    ui->bootloaderProgressInformationListWidget->addItem(line);
    scrollToBottom();
}

// Its text is changed in place. The line was scrolled into view when it was
// added, so it is not scrolled to again: that would lay the list out at once,
// between two of the procedure's commands, where the next turn of the event
// loop (in the procedure's pause) does it for free.
void FirmwareUpdateDialog::replaceLastLine(const QString& line)
{
    QListWidget* list = ui->bootloaderProgressInformationListWidget;
    if (list->count() > 0) {
        list->item(list->count() - 1)->setText(line);
    } else {
        list->addItem(line);
        scrollToBottom();
    }
}

void FirmwareUpdateDialog::scrollToBottom()
{
    ui->bootloaderProgressInformationListWidget->scrollToBottom();
}

void FirmwareUpdateDialog::runBootloaderProcedure()
{
    if (procedure.isRunning() || !appInterface)
        return;
    // A success's pending close must not end this run.
    closeTimer.stop();
    ui->retryBootloaderPushButton->setEnabled(false);
    ui->bootloaderProgressInformationListWidget->clear();
    rowsBar->hide();

    const FirmwareUpdateProcedure::Outcome outcome = procedure.run();
    emit outcomeSignal(outcomeLine(outcome));
    switch (outcome) {
    case FirmwareUpdateProcedure::Outcome::Updated:
        addLine(QStringLiteral("Closing window in 5 seconds"));
        closeTimer.start();
        // Done: another run would only write the same image again.
        return;
    case FirmwareUpdateProcedure::Outcome::Abandoned:
        addLine(QStringLiteral("Click the 'X' button to close this window"));
        addLine(QStringLiteral("Click the 'Retry Bootloader' button to restart the bootloader"));
        break;
    case FirmwareUpdateProcedure::Outcome::Failed:
    case FirmwareUpdateProcedure::Outcome::Interrupted:  // the window asks for no stop
        break;
    }
    ui->retryBootloaderPushButton->setEnabled(true);
}

void FirmwareUpdateDialog::showRows(FirmwareUpdateProcedure::Step step, int rowsDone, int rows)
{
    const bool erasing = step == FirmwareUpdateProcedure::Step::EraseMemory;
    rowsBar->setFormat(erasing ? QStringLiteral("Erasing: %v of %m rows") : QStringLiteral("Writing: %v of %m rows"));
    rowsBar->setRange(0, rows);
    rowsBar->setValue(rowsDone);
    rowsBar->show();
}

QString FirmwareUpdateDialog::outcomeLine(FirmwareUpdateProcedure::Outcome outcome) const
{
    const QByteArray version = procedure.newFirmwareInformation();
    const QString versionText = version.size() >= 2
                                    ? QStringLiteral("%1.%2").arg(quint8(version.at(0))).arg(quint8(version.at(1)))
                                    : QString();
    switch (outcome) {
    case FirmwareUpdateProcedure::Outcome::Updated:
        return QStringLiteral("Firmware updated to %1").arg(versionText);
    case FirmwareUpdateProcedure::Outcome::Abandoned:
        return QStringLiteral("Firmware not updated: no usable HEX file; firmware %1 runs as before").arg(versionText);
    case FirmwareUpdateProcedure::Outcome::Failed:
    case FirmwareUpdateProcedure::Outcome::Interrupted:
        break;
    }
    QString line = QStringLiteral("Firmware update failed: %1").arg(procedure.lastLine());
    if (procedure.leftWithoutProgram())
        line += QStringLiteral("; the controller has no working program until an update completes");
    else if (procedure.stillInBootloader())
        line += QStringLiteral("; the controller stays in its bootloader");
    return line;
}
