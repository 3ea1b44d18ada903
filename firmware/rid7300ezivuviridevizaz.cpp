/*
 * Runs a controller firmware update from a dialog as one procedure on the GUI thread.
 * runBootloaderProcedure calls its steps in a fixed order: read the application's identity, enter
 * the bootloader, confirm it answers, load the HEX file, unlock, erase, write, exit and read
 * again. A failing step ends the run, except an unusable HEX file, which leads the controller back
 * out through abandon. Command writes go through writeCommand, so pause measures its wait from
 * when the command left. Erase and write share processRows, which walks the HexImage range row by
 * row, retries a failing row and rewrites one percentage line in place. leftInBootloader and
 * bootloaderIdentity outlive a run, so a Retry can finish an update that stopped inside the
 * bootloader.
 */
#include "firmware/rid7300ezivuviridevizaz.h"

#include <QDebug>
#include <QEventLoop>
#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>

#include "protocol/applicationinterface.h"
#include "ui_rid7300ezivuviridevizaz.h"

namespace {

// Registers of the application and of its bootloader.
constexpr quint8 FirmwareInformationRegister = 0x00;
// Four bytes: major, minor, application ID high and low, in the order firmwareInformationLine
// takes them.
constexpr quint8 FirmwareInformationCount = 4;
constexpr quint8 ApplicationCommandRegister = 0x04;
constexpr quint8 ErrorRegister = 0x0F;
constexpr quint8 BootloaderCommandRegister = 0x20;
constexpr quint8 RowAddressRegister = 0x21;
constexpr quint8 RowDataRegister = 0x28;
// Second half of a row's data: RowDataRegister plus HalfRow, 0x28 + 32 = 0x48.
constexpr quint8 RowDataSecondHalfRegister = 0x48;
// The application's firmware information and settings, read after the update
// (their register reports also refresh the panels).
constexpr quint8 FullInformationCount = 0x43;

// Values for BootloaderCommandRegister; unlock, erase and write are each followed by a pause and
// an error-register check, exit only by a pause.
constexpr quint8 UnlockFlashCommand = 0x10;
constexpr quint8 EraseRowCommand = 0x04;
constexpr quint8 WriteRowCommand = 0x08;
constexpr quint8 ExitBootloaderCommand = 0x01;

// processRows advances the address by RowSize; a row's data goes out as two HalfRow register
// writes.
constexpr quint32 RowSize = 64;
constexpr int HalfRow = 32;
// A row that fails this many times in a row ends the erase or the write.
constexpr int MaxRowFailures = 3;

// Milliseconds for pause, counted from the last writeCommand; CloseDelayMs is the wait before a
// successful dialog closes itself, matching its "5 seconds" line.
constexpr int AfterModeChangeMs = 200;
constexpr int AfterCommandMs = 5;
constexpr int AfterRowWriteMs = 1;
constexpr int AfterLastRowWriteMs = 100;
constexpr int CloseDelayMs = 5000;

// The active period the data streams restart with.
constexpr quint32 RestartActivePeriod = 645;

// One write of the entry sequence: the value for the application command register and the line
// shown if that write fails.
struct EntryStep
{
    quint8 value;
    const char* failureLine;
};

// enterBootloader writes these in this order and stops at the first write that fails.
const EntryStep EntrySequence[] = {
    {0x10, "Failed to write BOO bit to command register"},
    {0xEB, "Failed to write 0xAA to command register"},
    {0x94, "Failed to write 0x55 to command register"},
    {0x60, "Failed to write 0x99 to command register"},
    {0x92, "Failed to write 0x66 to command register"},
};

// The progress line of an error register code; empty for the codes that fail
// without one.
QString errorCodeLine(quint8 code)
{
    // Only codes 6 to 14 have a line; any other code, 0 included, gives an empty string, and
    // callers add no line for it.
    switch (code) {
    case 6: return QStringLiteral("Flash Erase Fail error detected");
    case 7: return QStringLiteral("Checksum mismatch error detected");
    case 8: return QStringLiteral("Error block error detected");
    case 9: return QStringLiteral("Error flash write error detected");
    case 10: return QStringLiteral("Address out of range error detected");
    case 11: return QStringLiteral("Bootloader locked error detected");
    case 12: return QStringLiteral("Unrecognized command error detected");
    case 13: return QStringLiteral("Invalid number of bytes error detected");
    case 14: return QStringLiteral("Invalid HEX file error detected");
    default: return QString();
    }
}

// Least significant byte first: 0x000007C0 becomes C0 07 00 00, the four bytes setRow writes to
// RowAddressRegister.
QByteArray littleEndian32(quint32 value)
{
    QByteArray bytes(4, 0);
    for (int k = 0; k < 4; ++k)
        bytes[k] = char((value >> (8 * k)) & 0xFF);
    return bytes;
}

}

// The window flags leave a title, system menu and close button.
RID7300EzivuviridEvizaz::RID7300EzivuviridEvizaz(ApplicationInterface* applicationInterface, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , ui(new Ui::RID7300EzivuviridEvizaz)
    , appInterface(applicationInterface)
{
    ui->setupUi(this);
    // While the controller is being reprogrammed, nothing else may talk to it.
    setWindowModality(Qt::ApplicationModal);
    // Single-shot: finishSuccessfully starts it, and CloseDelayMs later singleShotTimeoutSlot
    // clears the list and closes the dialog.
    closeTimer.setParent(this);
    closeTimer.setObjectName(QStringLiteral("closeTimer"));
    closeTimer.setSingleShot(true);
    closeTimer.setInterval(CloseDelayMs);
    connect(&closeTimer, &QTimer::timeout, this, &RID7300EzivuviridEvizaz::singleShotTimeoutSlot);
    // Returns an empty path when the user cancels, which HexImage::load reports as Cancelled.
    fileChooser = [](QWidget* parentWidget) {
        return QFileDialog::getOpenFileName(parentWidget, tr("Open File"), QString(), tr("Files (*.hex)"));
    };
}

RID7300EzivuviridEvizaz::~RID7300EzivuviridEvizaz()
{
    delete ui;
}

void RID7300EzivuviridEvizaz::setFileChooser(FileChooser chooser)
{
    // An empty chooser makes loadHexFile pass an empty path, the same as a cancel.
    fileChooser = std::move(chooser);
}

void RID7300EzivuviridEvizaz::on_retryBootloaderPushButton_clicked()
{
    // runBootloaderProcedure ignores the call while a run is on.
    runBootloaderProcedure();
}

void RID7300EzivuviridEvizaz::singleShotTimeoutSlot()
{
    ui->bootloaderProgressInformationListWidget->clear();
    close();
}

// The procedure leaves the controller in its bootloader if it stops half way;
// the window stays until it has run to its end. Closing by the title bar's
// button comes here too.
void RID7300EzivuviridEvizaz::reject()
{
    // QDialog::reject is also what the Escape key calls, so Escape is ignored during a run too.
    if (!running)
        QDialog::reject();
}

// ---------------------------------------------------------------------------
// Progress list

void RID7300EzivuviridEvizaz::addLine(const QString& line)
{
    ui->bootloaderProgressInformationListWidget->addItem(line);
}

void RID7300EzivuviridEvizaz::addStepFailureLine(const QString& line)
{
    QListWidget* list = ui->bootloaderProgressInformationListWidget;
    // Only the last line is compared: readFirmwareInformationAfter's "Failed to read firmware
    // information" followed by the identical step line shows once.
    if (list->count() > 0 && list->item(list->count() - 1)->text() == line)
        return;
    addLine(line);
}

// The percentage lines take the place of the last line. Its text is changed
// in place: the list then repaints one line instead of laying out all of them.
void RID7300EzivuviridEvizaz::replaceLastLine(const QString& line)
{
    QListWidget* list = ui->bootloaderProgressInformationListWidget;
    // On an empty list there is nothing to replace, so the line is appended.
    if (list->count() > 0)
        list->item(list->count() - 1)->setText(line);
    else
        addLine(line);
}

void RID7300EzivuviridEvizaz::scrollToBottom()
{
    ui->bootloaderProgressInformationListWidget->scrollToBottom();
}

bool RID7300EzivuviridEvizaz::writeCommand(quint8 address, quint8 value)
{
    // Restarted on every command, including one whose write fails.
    commandSent.start();
    return appInterface->writeRegister(address, value);
}

// The procedure's pauses give the controller time after a command. Each runs
// from the moment the command left, so the controller has at least that long
// between taking the command and the next request, and the command's own
// round trip is not added on top. The GUI keeps turning meanwhile.
void RID7300EzivuviridEvizaz::pause(int milliseconds)
{
    // Example: pause(5) after a command sent 3.2 ms ago leaves 1.8 ms, rounded up to 2 ms; a
    // command older than the pause returns at once.
    const qint64 remainingNs = qint64(milliseconds) * 1000000 - commandSent.nsecsElapsed();
    if (remainingNs <= 0)
        return;
    QEventLoop loop;
    // Rounding up means the wait never ends early; the local event loop keeps repaints and input
    // going, which is why running guards re-entry.
    QTimer::singleShot(int((remainingNs + 999999) / 1000000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

QString RID7300EzivuviridEvizaz::firmwareInformationLine(const QString& heading, quint8 major, quint8 minor,
                                                         quint8 high, quint8 low)
{
    // The application ID is high * 256 + low: 0x12 and 0x34 give 4660.
    return QStringLiteral("%1\nFirmware Version: %2.%3\nApplication ID: %4")
        .arg(heading)
        .arg(major)
        .arg(minor)
        .arg(high * 256 + low);
}

// ---------------------------------------------------------------------------
// HEX file

bool RID7300EzivuviridEvizaz::loadHexFile()
{
    // With no chooser set, the load sees an empty path and reports a cancel.
    const QString path = fileChooser ? fileChooser(this) : QString();
    // Checked mode: any problem a forced load would only warn about refuses the file here, and the
    // image is left unchanged.
    const HexImage::Result result = hexImage.load(path);
    if (!result.ok())
        addLine(result.message);
    return result.ok();
}

// ---------------------------------------------------------------------------
// Procedure

void RID7300EzivuviridEvizaz::runBootloaderProcedure()
{
    // The nested event loops in pause can deliver another Retry click; running makes it a no-op.
    // Without an interface nothing is done.
    if (running || !appInterface)
        return;
    running = true;
    // A success's pending close must not end this run.
    closeTimer.stop();

    // Disabled for the run and re-enabled after the lambda, whatever its outcome.
    ui->retryBootloaderPushButton->setEnabled(false);
    ui->bootloaderProgressInformationListWidget->clear();
    // Stops the streams before any update traffic; restartDataStreams later starts only touch and
    // self-normalized again.
    appInterface->stopSelfRaw();
    appInterface->stopSelfNormalized();
    appInterface->stopTouch();
    appInterface->stopApproachMode();
    addLine(QStringLiteral("Starting bootloading procedure:"));

    // An immediately called lambda, so each failing step can return and still reach the shared
    // cleanup below.
    [&] {
        if (!readFirmwareInformationBefore()) {
            addStepFailureLine(QStringLiteral("Failed to complete read firmware information"));
            return;
        }
        addLine(QStringLiteral("Reading current firmware information complete"));
        appInterface->setBootloaderMode(true);
        scrollToBottom();

        if (!enterBootloader()) {
            addStepFailureLine(QStringLiteral("Failed to complete entering of bootloader"));
            return;
        }
        pause(AfterModeChangeMs);
        addLine(QStringLiteral("Entered bootloader complete"));
        scrollToBottom();

        if (!checkBootloader()) {
            addStepFailureLine(QStringLiteral("Failed to complete verify firmware information"));
            return;
        }
        addLine(QStringLiteral("Checking firmware information complete complete"));
        scrollToBottom();

        // The file is chosen only after the bootloader has answered, so a bad file needs abandon
        // to bring the controller back to its application.
        if (!loadHexFile()) {
            addLine(QStringLiteral("Failed to complete parsing of .hex file"));
            abandon();
            return;
        }
        addLine(QStringLiteral("Parsing .hex file complete"));
        scrollToBottom();

        if (!unlockFlash()) {
            addStepFailureLine(QStringLiteral("Failed to complete unlocking of flash control"));
            return;
        }
        addLine(QStringLiteral("Unlocked flash control complete"));

        // processRows rewrites the list's last line; this 0-percent line is what it rewrites, not
        // the previous step's line.
        addLine(QStringLiteral("Erasing memory 0 percent complete"));
        scrollToBottom();
        if (!eraseMemory()) {
            addStepFailureLine(QStringLiteral("Failed to complete erasing memory"));
            return;
        }

        addLine(QStringLiteral("Writing memory 0 percent complete"));
        scrollToBottom();
        if (!writeMemory()) {
            addStepFailureLine(QStringLiteral("Failed to complete writing memory"));
            return;
        }

        if (!exitBootloader()) {
            addStepFailureLine(QStringLiteral("Failed to complete exit bootloader"));
            return;
        }
        // Counted from the exit command, giving the application time to start before it is read.
        pause(AfterModeChangeMs);
        addLine(QStringLiteral("Exit bootloader complete"));
        scrollToBottom();

        if (!readFirmwareInformationAfter()) {
            addStepFailureLine(QStringLiteral("Failed to read firmware information"));
            return;
        }
        addLine(QStringLiteral("Reading firmware information complete"));
        finishSuccessfully();
    }();

    ui->retryBootloaderPushButton->setEnabled(true);
    // The mode is cleared only on a connected interface.
    if (appInterface->isConnected())
        appInterface->setBootloaderMode(false);
    running = false;
}

bool RID7300EzivuviridEvizaz::readFirmwareInformationBefore()
{
    QByteArray response;
    // The response carries four bytes before the register data, so exactly 4 + 4 bytes are
    // expected.
    if (!appInterface->readRegisters(FirmwareInformationRegister, FirmwareInformationCount, response)) {
        addLine(QStringLiteral("Reading firmware information failed"));
        return false;
    }
    if (response.size() != 4 + FirmwareInformationCount) {
        addLine(QStringLiteral("Firmware information response is not valid"));
        return false;
    }
    // Kept so checkBootloader can tell whether the application is still answering.
    firmwareInformation = response.mid(4, FirmwareInformationCount);
    addLine(firmwareInformationLine(QStringLiteral("Firmware Information:"), quint8(response.at(4)),
                                    quint8(response.at(5)), quint8(response.at(6)), quint8(response.at(7))));
    return true;
}

bool RID7300EzivuviridEvizaz::enterBootloader()
{
    // Each value goes to the application command register through writeCommand, so the pause after
    // entry runs from the last write.
    for (const EntryStep& step : EntrySequence) {
        if (!writeCommand(ApplicationCommandRegister, step.value)) {
            addLine(QString::fromLatin1(step.failureLine));
            return false;
        }
    }
    return true;
}

bool RID7300EzivuviridEvizaz::checkBootloader()
{
    QByteArray response;
    if (!appInterface->readRegisters(FirmwareInformationRegister, FirmwareInformationCount, response)) {
        addLine(QStringLiteral("Reading firmware information failed"));
        return false;
    }
    if (response.size() != 4 + FirmwareInformationCount) {
        addLine(QStringLiteral("Firmware information response is not valid"));
        return false;
    }
    // The application still answering with its own identity means the entry
    // sequence was not taken. A run that ended inside the bootloader leaves
    // the controller there, and the next run then reads the bootloader's
    // identity from the start: that is the bootloader answering, not the
    // entry failing, or Retry could never finish an interrupted update.
    const QByteArray identity = response.mid(4, FirmwareInformationCount);
    // Example: a run stops after the write, leaving leftInBootloader true and identity B. On
    // Retry, both reads return B, so firmwareInformation equals identity, yet stillInBootloader
    // makes the check pass.
    const bool stillInBootloader = leftInBootloader && identity == bootloaderIdentity;
    if (identity == firmwareInformation && !stillInBootloader) {
        addLine(QStringLiteral("Failed to enter bootloader"));
        return false;
    }
    // Remembered for the next run's comparison; leftInBootloader stays true until exitBootloader
    // succeeds.
    bootloaderIdentity = identity;
    leftInBootloader = true;
    addLine(firmwareInformationLine(QStringLiteral("Bootloader Firmware Information:"), quint8(response.at(4)),
                                    quint8(response.at(5)), quint8(response.at(6)), quint8(response.at(7))));
    return true;
}

bool RID7300EzivuviridEvizaz::checkErrorRegister(const QString& readFailureLine, QString& failureLine)
{
    QByteArray response;
    // failureLine is always set, possibly empty, so callers can tell which failure to show.
    if (!appInterface->readRegisters(ErrorRegister, 1, response)) {
        failureLine = readFailureLine;
        return false;
    }
    // Four leading bytes plus one register byte.
    if (response.size() != 5) {
        failureLine = QStringLiteral("Error status response is not valid");
        return false;
    }
    const quint8 code = quint8(response.at(4));
    failureLine = errorCodeLine(code);
    // Only code 0 passes: code 6 fails with its line, code 5 fails with an empty one.
    return code == 0;
}

bool RID7300EzivuviridEvizaz::unlockFlash()
{
    if (!writeCommand(BootloaderCommandRegister, UnlockFlashCommand)) {
        addLine(QStringLiteral("Failed to write unlock value to bootloader command register"));
        return false;
    }
    // Gives the bootloader time to act on the command before its error register is read.
    pause(AfterCommandMs);
    QString failureLine;
    if (!checkErrorRegister(QStringLiteral("Failed to read Error register"), failureLine)) {
        if (!failureLine.isEmpty())
            addLine(failureLine);
        return false;
    }
    return true;
}

bool RID7300EzivuviridEvizaz::setRow(quint32 address)
{
    // Sets the address of the row the next erase or write command acts on.
    return appInterface->writeRegisters(RowAddressRegister, littleEndian32(address));
}

bool RID7300EzivuviridEvizaz::processRows(const QString& progressText, const RowOperation& operation)
{
    const quint32 start = hexImage.start();
    const quint32 end = hexImage.end();
    quint32 address = start;
    int shown = 0;
    int failures = 0;
    while (address < end) {
        // Example: start 0x7C0 and end 0x4000 span 14400 bytes; row 0x2440 is 7200 bytes in, so 50
        // percent.
        const int percent = int(quint64(address - start) * 100 / (end - start));
        // The line is rewritten only when the percentage rises, so 225 rows give about 100
        // updates.
        if (percent > shown) {
            replaceLastLine(progressText.arg(percent));
            shown = percent;
            scrollToBottom();
        }
        QString failureLine;
        // Success resets the failure count and moves to the next row; a failure retries the same
        // address.
        if (operation(address, failureLine)) {
            failures = 0;
            address += RowSize;
            continue;
        }
        if (!failureLine.isEmpty())
            addLine(failureLine);
        // The blank line is what the next replaceLastLine overwrites, so the failure line stays
        // visible.
        addLine(QStringLiteral(" "));
        scrollToBottom();
        // The fourth consecutive failure of the same row ends the operation.
        if (++failures > MaxRowFailures)
            return false;
    }
    replaceLastLine(progressText.arg(100));
    scrollToBottom();
    return true;
}

bool RID7300EzivuviridEvizaz::eraseMemory()
{
    // Each row: set its address, send the erase command, pause, then check the error register.
    return processRows(QStringLiteral("Erasing memory %1 percent complete"), [this](quint32 address,
                                                                                   QString& failureLine) {
        if (!setRow(address)) {
            failureLine = QStringLiteral("Failed to set row to erase");
            return false;
        }
        if (!writeCommand(BootloaderCommandRegister, EraseRowCommand)) {
            failureLine = QStringLiteral("Failed to erase row");
            return false;
        }
        pause(AfterCommandMs);
        return checkErrorRegister(QStringLiteral("Failed to read Error register value"), failureLine);
    });
}

bool RID7300EzivuviridEvizaz::writeMemory()
{
    const quint32 end = hexImage.end();
    return processRows(QStringLiteral("Writing memory %1 percent complete"), [this, end](quint32 address,
                                                                                        QString& failureLine) {
        // Row 0x7C0 sends image bytes 0x7C0 to 0x7DF, then 0x7E0 to 0x7FF.
        const QByteArray& image = hexImage.image();
        if (!setRow(address)) {
            failureLine = QStringLiteral("Failed to set address of row to write");
            return false;
        }
        if (!appInterface->writeRegisters(RowDataRegister, image.mid(int(address), HalfRow))) {
            failureLine = QStringLiteral("Failed to set first set of new program memory");
            return false;
        }
        if (!appInterface->writeRegisters(RowDataSecondHalfRegister, image.mid(int(address) + HalfRow, HalfRow))) {
            failureLine = QStringLiteral("Failed to set second set of new program memory");
            return false;
        }
        if (!writeCommand(BootloaderCommandRegister, WriteRowCommand)) {
            failureLine = QStringLiteral("Failed to apply new program memory");
            return false;
        }
        // The last row also lets the bootloader finish with its flash.
        if (address + RowSize < end) {
            qDebug() << "Waiting 1 ms";
            pause(AfterRowWriteMs);
        } else {
            qDebug() << "Waiting 100 ms";
            pause(AfterLastRowWriteMs);
        }
        return checkErrorRegister(QStringLiteral("Failed to read Error register value"), failureLine);
    });
}

bool RID7300EzivuviridEvizaz::exitBootloader()
{
    if (!writeCommand(BootloaderCommandRegister, ExitBootloaderCommand)) {
        addLine(QStringLiteral("Failed to exit bootloader"));
        return false;
    }
    // Cleared only once the exit command has been sent, so the next run's check accepts the
    // bootloader's identity otherwise.
    leftInBootloader = false;
    return true;
}

bool RID7300EzivuviridEvizaz::readFirmwareInformationAfter()
{
    QByteArray response;
    if (!appInterface->readRegisters(FirmwareInformationRegister, FullInformationCount, response)) {
        addLine(QStringLiteral("Failed to read firmware information"));
        return false;
    }
    // Reads FullInformationCount registers but needs only nine bytes; bytes 4 to 7 feed the shown
    // line.
    if (response.size() < 9) {
        addLine(QStringLiteral("Firmware Information response is invalid"));
        return false;
    }
    addLine(firmwareInformationLine(QStringLiteral("Firmware Information:"), quint8(response.at(4)),
                                    quint8(response.at(5)), quint8(response.at(6)), quint8(response.at(7))));
    return true;
}

void RID7300EzivuviridEvizaz::restartDataStreams()
{
    // The interface leaves bootloader mode before the streams start again.
    appInterface->setBootloaderMode(false);
    appInterface->startTouch(RestartActivePeriod);
    appInterface->startSelfNormalized();
}

void RID7300EzivuviridEvizaz::finishSuccessfully()
{
    addLine(QStringLiteral("All steps complete - firmware updated successfully"));
    // A Retry during the close delay starts a new run, whose closeTimer.stop cancels this close.
    restartDataStreams();
    ui->retryBootloaderPushButton->setEnabled(true);
    addLine(QStringLiteral("Closing window in 5 seconds"));
    scrollToBottom();
    emit loadGUIRegistersSignal();
    closeTimer.start();
}

// The HEX file could not be used: the controller, already in its bootloader,
// goes back to its unchanged application.
void RID7300EzivuviridEvizaz::abandon()
{
    // If the exit write fails, its line has been added and the run's cleanup follows.
    if (!exitBootloader())
        return;
    pause(AfterModeChangeMs);
    addLine(QStringLiteral("Exited bootloader"));
    scrollToBottom();
    if (!readFirmwareInformationAfter()) {
        addStepFailureLine(QStringLiteral("Failed to read firmware information"));
        return;
    }
    restartDataStreams();
    ui->retryBootloaderPushButton->setEnabled(true);
    scrollToBottom();
    emit loadGUIRegistersSignal();
    addLine(QStringLiteral("Read additional registers"));
    addLine(QStringLiteral("Click the 'X' button to close this window"));
    addLine(QStringLiteral("Click the 'Retry Bootloader' button to restart the bootloader"));
    scrollToBottom();
}
