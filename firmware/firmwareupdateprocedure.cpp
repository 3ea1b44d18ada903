#include "firmware/firmwareupdateprocedure.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include "protocol/bootloaderregisters.h"
#include "firmware/timerslackscope.h"
#include "protocol/applicationinterface.h"
#include "protocol/bridgejobservice.h"

namespace {
// The subsystem's debug log: off in the utility unless turned on (README.md).
Q_LOGGING_CATEGORY(firmwareLog, "padscope.firmware")
}

namespace {

using BR = BootloaderRegisters;

constexpr quint8 FirmwareInformationCount = 4;
// The application's firmware information and settings, read after the update
// (their register reports also refresh the panels).
constexpr quint8 FullInformationCount = 0x43;

constexpr quint32 RowSize = 64;
constexpr int HalfRow = 32;
// A row that fails this many times in a row ends the erase or the write.
constexpr int MaxRowFailures = 3;

constexpr int AfterModeChangeMs = 200;
constexpr int AfterCommandMs = 5;
constexpr int AfterRowWriteMs = 1;
constexpr int AfterLastRowWriteMs = 100;

struct EntryStep
{
    quint8 value;
    const char* failureLine;
};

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

QByteArray littleEndian32(quint32 value)
{
    QByteArray bytes(4, 0);
    for (int k = 0; k < 4; ++k)
        bytes[k] = char((value >> (8 * k)) & 0xFF);
    return bytes;
}

}

bool FirmwareUpdateProcedure::applicationIdentity(const QByteArray& information)
{
    const quint16 identifier = quint16(quint8(information.at(2)) << 8 | quint8(information.at(3)));
    return ApplicationInterface::deviceModeForIdentifier(identifier) != ApplicationInterface::UnidentifiedDeviceMode;
}

QString FirmwareUpdateProcedure::stepName(Step step)
{
    switch (step) {
    case Step::ReadFirmwareInformation: return QStringLiteral("Reading firmware information");
    case Step::EnterBootloader: return QStringLiteral("Entering bootloader");
    case Step::CheckBootloader: return QStringLiteral("Checking bootloader");
    case Step::LoadImage: return QStringLiteral("Loading .hex file");
    case Step::UnlockFlash: return QStringLiteral("Unlocking flash");
    case Step::EraseMemory: return QStringLiteral("Erasing memory");
    case Step::WriteMemory: return QStringLiteral("Writing memory");
    case Step::ExitBootloader: return QStringLiteral("Leaving bootloader");
    case Step::ReadNewFirmwareInformation: return QStringLiteral("Reading new firmware information");
    }
    return QString();
}

FirmwareUpdateProcedure::FirmwareUpdateProcedure(ApplicationInterface* applicationInterface, QObject* parent)
    : QObject(parent)
    , appInterface(applicationInterface)
{
}

void FirmwareUpdateProcedure::setImage(const HexImage& image)
{
    hexImage = image;
    imageGiven = true;
    imageSource = nullptr;
}

void FirmwareUpdateProcedure::setImageSource(ImageSource source)
{
    imageSource = std::move(source);
    imageGiven = false;
}

// ---------------------------------------------------------------------------
// Progress

void FirmwareUpdateProcedure::addLine(const QString& line)
{
    last = line;
    emit lineAddedSignal(line);
}

void FirmwareUpdateProcedure::addStepFailureLine(const QString& line)
{
    if (last == line)
        return;
    addLine(line);
}

void FirmwareUpdateProcedure::replaceLastLine(const QString& line)
{
    last = line;
    emit lastLineReplacedSignal(line);
}

void FirmwareUpdateProcedure::stepStarted(Step step)
{
    emit stepProgressSignal(step, 0);
}

void FirmwareUpdateProcedure::stepDone(Step step)
{
    emit stepProgressSignal(step, 100);
}

bool FirmwareUpdateProcedure::writeCommand(quint8 address, quint8 value)
{
    const bool written = appInterface->writeRegistersForUpdate(address, QByteArray(1, char(value)));
    commandSent.start();
    return written;
}

// The procedure's pauses give the controller time after a command. Each runs
// from the command's answer: the controller has taken the command by then,
// however long the way there took, so it has at least the whole pause before
// the next request. The event loop keeps turning for the whole milliseconds
// of the pause; a timer counts only whole milliseconds and wakes up to one
// late, so the last fraction of a millisecond is slept instead (a timer set
// to the rounded-up rest would add half a millisecond to every pause, a
// quarter of a second to an update). A timer that fires a little early is
// waited out again.
void FirmwareUpdateProcedure::pause(int milliseconds)
{
    // What the window has to do (a progress line to lay out and paint) is
    // done first, inside the pause, rather than between two commands.
    QCoreApplication::processEvents();
    // No command yet (a run that found the link already in the bootloader
    // sends no entry sequence): nothing to give time to.
    if (!commandSent.isValid())
        return;
    for (;;) {
        const qint64 remainingNs = qint64(milliseconds) * 1000000 - commandSent.nsecsElapsed();
        if (remainingNs <= 0)
            return;
        if (remainingNs < 1000000) {
            QThread::usleep(static_cast<unsigned long>((remainingNs + 999) / 1000));
            continue;
        }
        QEventLoop loop;
        QTimer::singleShot(int(remainingNs / 1000000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

QString FirmwareUpdateProcedure::firmwareInformationLine(const QString& heading, const QByteArray& information)
{
    return QStringLiteral("%1\nFirmware Version: %2.%3\nApplication ID: %4")
        .arg(heading)
        .arg(quint8(information.at(0)))
        .arg(quint8(information.at(1)))
        .arg(quint8(information.at(2)) * 256 + quint8(information.at(3)));
}

// ---------------------------------------------------------------------------
// Procedure

FirmwareUpdateProcedure::Outcome FirmwareUpdateProcedure::run()
{
    if (running || !appInterface)
        return Outcome::Failed;
    running = true;
    last.clear();
    erasingBegun = false;
    resumedRun = false;
    stopped = false;
    withoutProgram = false;

    appInterface->stopSelfRaw();
    appInterface->stopSelfNormalized();
    appInterface->stopTouch();
    appInterface->stopApproachMode();
    addLine(QStringLiteral("Starting bootloading procedure:"));

    Outcome outcome;
    {
        // The pauses end when they are due, not a little later.
        TimerSlackScope preciseSleeps;
        outcome = runSteps();
    }
    if (stopped && outcome != Outcome::Updated)
        outcome = Outcome::Interrupted;
    if (outcome != Outcome::Updated && leftInBootloader && (erasingBegun || resumedRun)) {
        withoutProgram = true;
        // Not the failing step's line: lastLine() keeps that.
        emit lineAddedSignal(withoutProgramLine());
    }

    // A controller left in its bootloader keeps the link to the bootloader's
    // commands (and the device mode unknown) until an update finishes.
    if (appInterface->isConnected() && !leftInBootloader)
        appInterface->setBootloaderMode(false);
    running = false;
    return outcome;
}

FirmwareUpdateProcedure::Outcome FirmwareUpdateProcedure::runSteps()
{
    using P = FirmwareUpdateProcedure;
    if (!runStep(Step::ReadFirmwareInformation, &P::readFirmwareInformationBefore,
                 QStringLiteral("Reading current firmware information complete"),
                 QStringLiteral("Failed to complete read firmware information")))
        return Outcome::Failed;
    // Nothing has changed yet.
    if (stopRequested()) {
        stopped = true;
        addLine(QStringLiteral("Stopped before entering the bootloader"));
        return Outcome::Interrupted;
    }
    appInterface->setBootloaderMode(true);

    if (!runStep(Step::EnterBootloader, &P::enterBootloader, QStringLiteral("Entered bootloader complete"),
                 QStringLiteral("Failed to complete entering of bootloader"), AfterModeChangeMs))
        return Outcome::Failed;
    if (!runStep(Step::CheckBootloader, &P::checkBootloader,
                 QStringLiteral("Checking firmware information complete complete"),
                 QStringLiteral("Failed to complete verify firmware information")))
        return Outcome::Failed;

    // A file that cannot be used ends the update before anything is changed.
    stepStarted(Step::LoadImage);
    if (!loadImage()) {
        addLine(QStringLiteral("Failed to complete parsing of .hex file"));
        return abandon();
    }
    addLine(QStringLiteral("Parsing .hex file complete"));
    stepDone(Step::LoadImage);
    // A stop before the first erase (or in a run that found the program
    // already gone) takes the controller back to the program it has.
    const auto stopBeforeErasing = [this] {
        stopped = true;
        addLine(QStringLiteral("Stopped before erasing: leaving the bootloader"));
        return abandon();
    };
    if (stopRequested())
        return stopBeforeErasing();

    if (!runStep(Step::UnlockFlash, &P::unlockFlash, QStringLiteral("Unlocked flash control complete"),
                 QStringLiteral("Failed to complete unlocking of flash control")))
        return Outcome::Failed;
    if (stopRequested())
        return stopBeforeErasing();

    // Erasing and writing report their own progress, row by row.
    addLine(QStringLiteral("Erasing memory 0 percent complete"));
    if (!eraseMemory()) {
        if (stopped)
            return Outcome::Interrupted;
        addStepFailureLine(QStringLiteral("Failed to complete erasing memory"));
        return Outcome::Failed;
    }
    addLine(QStringLiteral("Writing memory 0 percent complete"));
    if (!writeMemory()) {
        if (stopped)
            return Outcome::Interrupted;
        addStepFailureLine(QStringLiteral("Failed to complete writing memory"));
        return Outcome::Failed;
    }

    stepStarted(Step::ExitBootloader);
    if (!leaveBootloader(QStringLiteral("The controller is still in its bootloader: the new firmware did not start"))) {
        addStepFailureLine(QStringLiteral("Failed to complete exit bootloader"));
        return Outcome::Failed;
    }
    addLine(QStringLiteral("Exit bootloader complete"));
    stepDone(Step::ExitBootloader);
    if (!runStep(Step::ReadNewFirmwareInformation, &P::readFirmwareInformationAfter,
                 QStringLiteral("Reading firmware information complete"),
                 QStringLiteral("Failed to read firmware information")))
        return Outcome::Failed;
    return finishSuccessfully();
}

bool FirmwareUpdateProcedure::runStep(Step step, bool (FirmwareUpdateProcedure::*action)(), const QString& doneLine,
                                      const QString& failureLine, int pauseMs)
{
    stepStarted(step);
    if (!(this->*action)()) {
        addStepFailureLine(failureLine);
        return false;
    }
    if (pauseMs > 0)
        pause(pauseMs);
    addLine(doneLine);
    stepDone(step);
    return true;
}

bool FirmwareUpdateProcedure::readFirmwareInformation(QByteArray& information)
{
    QByteArray response;
    if (!appInterface->readRegistersForUpdate(BR::FirmwareInformation, FirmwareInformationCount, response)) {
        addLine(QStringLiteral("Reading firmware information failed"));
        return false;
    }
    if (response.size() != 4 + FirmwareInformationCount) {
        addLine(QStringLiteral("Firmware information response is not valid"));
        return false;
    }
    information = response.mid(4, FirmwareInformationCount);
    emit firmwareInformationSignal(information);
    return true;
}

bool FirmwareUpdateProcedure::readFirmwareInformationBefore()
{
    if (!readFirmwareInformation(firmwareInformation))
        return false;
    // The link took the controller for waiting in its bootloader, but a known
    // application answers (it was power cycled with its program whole): the
    // update starts from the application.
    if (appInterface->isControllerInBootloader() && applicationIdentity(firmwareInformation)) {
        leftInBootloader = false;
        appInterface->setBootloaderMode(false);
    }
    addLine(firmwareInformationLine(QStringLiteral("Firmware Information:"), firmwareInformation));
    return true;
}

bool FirmwareUpdateProcedure::enterBootloader()
{
    // Already there: the link sends the bootloader nothing else, and the
    // check step reads its identity.
    if (appInterface->isControllerInBootloader())
        return true;
    for (const EntryStep& step : EntrySequence) {
        if (!writeCommand(BR::ApplicationCommand, step.value)) {
            addLine(QString::fromLatin1(step.failureLine));
            return false;
        }
    }
    return true;
}

bool FirmwareUpdateProcedure::checkBootloader()
{
    QByteArray identity;
    if (!readFirmwareInformation(identity))
        return false;
    // The application still answering with its own identity means the entry
    // sequence was not taken. A run that ended inside the bootloader leaves
    // the controller there, and the next run then reads the bootloader's
    // identity from the start: that is the bootloader answering, not the
    // entry failing, or a second run could never finish an interrupted
    // update. That run may have been in another program or on another day,
    // so the identities met at every check are kept in the user's settings.
    //
    // Neither a remembered identity nor an asserted resume takes a known
    // application's identity for the bootloader's: the bootloader's commands
    // would reach the application's registers.
    // Each bridge remembers its own kit's bootloader.
    identityStore.setBridgeKey(appInterface->deviceKey());
    const bool applicationAnswers = applicationIdentity(identity);
    if (identity == firmwareInformation) {
        const bool waiting = (leftInBootloader && identity == bootloaderIdentity)
            || (!applicationAnswers
                && (identityStore.contains(identity) || resumeAsserted
                    || (appInterface->isControllerInBootloader() && identity == appInterface->bootloaderIdentity())));
        if (!waiting) {
            addLine(QStringLiteral("Failed to enter bootloader"));
            return false;
        }
        resumedRun = true;
        addLine(QStringLiteral("The controller was already waiting in its bootloader: the update goes on from there"));
    }
    bootloaderIdentity = identity;
    leftInBootloader = true;
    appInterface->setControllerInBootloader(identity);
    if (!applicationAnswers && !identityStore.remember(identity))
        qCDebug(firmwareLog).noquote() << "Unable to remember the bootloader identity in" << identityStore.filePath();
    addLine(firmwareInformationLine(QStringLiteral("Bootloader Firmware Information:"), identity));
    return true;
}

bool FirmwareUpdateProcedure::loadImage()
{
    if (imageGiven)
        return true;
    const HexImage::Result result = imageSource ? imageSource(hexImage) : hexImage.load(QString());
    if (!result.ok()) {
        addLine(result.message);
    } else if (!result.warning.isEmpty()) {
        for (const QString& warning : result.warning.split(QLatin1Char('\n')))
            addLine(warning);
    }
    return result.ok();
}

bool FirmwareUpdateProcedure::checkErrorRegister(const QString& readFailureLine, QString& failureLine,
                                                  bool* codeRead)
{
    if (codeRead)
        *codeRead = false;
    QByteArray response;
    if (!appInterface->readRegistersForUpdate(BR::Error, 1, response)) {
        failureLine = readFailureLine;
        return false;
    }
    if (response.size() != 5) {
        failureLine = QStringLiteral("Error status response is not valid");
        return false;
    }
    const quint8 code = quint8(response.at(4));
    if (codeRead)
        *codeRead = true;
    failureLine = errorCodeLine(code);
    return code == 0;
}

bool FirmwareUpdateProcedure::unlockFlash()
{
    if (!writeCommand(BR::Command, BR::UnlockFlashCommand)) {
        addLine(QStringLiteral("Failed to write unlock value to bootloader command register"));
        return false;
    }
    pause(AfterCommandMs);
    QString failureLine;
    if (!checkErrorRegister(QStringLiteral("Failed to read Error register"), failureLine)) {
        if (!failureLine.isEmpty())
            addLine(failureLine);
        return false;
    }
    return true;
}

bool FirmwareUpdateProcedure::setRow(quint32 address)
{
    return appInterface->writeRegistersForUpdate(BR::RowAddress, littleEndian32(address));
}

bool FirmwareUpdateProcedure::processRows(Step step, const QString& progressText, const RowOperation& operation)
{
    stepStarted(step);
    const quint32 start = hexImage.start();
    const quint32 end = hexImage.end();
    quint32 address = start;
    int shown = 0;
    int failures = 0;
    const int rows = int((end - start + RowSize - 1) / RowSize);
    emit rowProgressSignal(step, 0, rows);
    while (address < end) {
        // Between rows: the row before is done, this one not begun.
        if (stopRequested()) {
            stopped = true;
            addLine(QStringLiteral("Stopped at row 0x%1: the controller stays in its bootloader")
                        .arg(QString::number(address, 16)));
            return false;
        }
        const int percent = int(quint64(address - start) * 100 / (end - start));
        if (percent > shown) {
            replaceLastLine(progressText.arg(percent));
            shown = percent;
            emit stepProgressSignal(step, percent);
        }
        QString failureLine;
        if (operation(address, failureLine)) {
            failures = 0;
            address += RowSize;
            emit rowProgressSignal(step, int((address - start + RowSize - 1) / RowSize), rows);
            continue;
        }
        if (!failureLine.isEmpty())
            addLine(failureLine);
        addLine(QStringLiteral(" "));
        if (++failures > MaxRowFailures)
            return false;
    }
    replaceLastLine(progressText.arg(100));
    stepDone(step);
    return true;
}

bool FirmwareUpdateProcedure::eraseMemory()
{
    return processRows(Step::EraseMemory, QStringLiteral("Erasing memory %1 percent complete"),
                       [this](quint32 address, QString& failureLine) {
                           if (!setRow(address)) {
                               failureLine = QStringLiteral("Failed to set row to erase");
                               return false;
                           }
                           if (!writeCommand(BR::Command, BR::EraseRowCommand)) {
                               // Unanswered, it may still have been carried out.
                               erasingBegun = true;
                               failureLine = QStringLiteral("Failed to erase row");
                               return false;
                           }
                           pause(AfterCommandMs);
                           bool codeRead = false;
                           const bool erased = checkErrorRegister(
                               QStringLiteral("Failed to read Error register value"), failureLine, &codeRead);
                           // A row the bootloader refused with its error code
                           // is as it was; one without an answer may be gone.
                           if (erased || !codeRead)
                               erasingBegun = true;
                           return erased;
                       });
}

bool FirmwareUpdateProcedure::writeMemory()
{
    const quint32 end = hexImage.end();
    return processRows(Step::WriteMemory, QStringLiteral("Writing memory %1 percent complete"),
                       [this, end](quint32 address, QString& failureLine) {
                           const QByteArray& image = hexImage.image();
                           if (!setRow(address)) {
                               failureLine = QStringLiteral("Failed to set address of row to write");
                               return false;
                           }
                           if (!appInterface->writeRegistersForUpdate(BR::RowData, image.mid(int(address), HalfRow))) {
                               failureLine = QStringLiteral("Failed to set first set of new program memory");
                               return false;
                           }
                           if (!appInterface->writeRegistersForUpdate(BR::RowDataSecondHalf,
                                                             image.mid(int(address) + HalfRow, HalfRow))) {
                               failureLine = QStringLiteral("Failed to set second set of new program memory");
                               return false;
                           }
                           if (!writeCommand(BR::Command, BR::WriteRowCommand)) {
                               failureLine = QStringLiteral("Failed to apply new program memory");
                               return false;
                           }
                           // The last row also lets the bootloader finish with its flash.
                           if (address + RowSize < end) {
                               qCDebug(firmwareLog) << "Waiting 1 ms";
                               pause(AfterRowWriteMs);
                           } else {
                               qCDebug(firmwareLog) << "Waiting 100 ms";
                               pause(AfterLastRowWriteMs);
                           }
                           return checkErrorRegister(QStringLiteral("Failed to read Error register value"),
                                                     failureLine);
                       });
}

bool FirmwareUpdateProcedure::exitBootloader()
{
    if (!writeCommand(BR::Command, BR::ExitCommand)) {
        addLine(QStringLiteral("Failed to exit bootloader"));
        return false;
    }
    return true;
}

// The exit command is taken even where the bootloader does not start the
// application (a program half written, its first row erased): only the
// identity that answers afterwards tells whether it runs.
bool FirmwareUpdateProcedure::leaveBootloader(const QString& notStartedLine)
{
    if (!exitBootloader())
        return false;
    pause(AfterModeChangeMs);
    QByteArray identity;
    if (!readFirmwareInformation(identity))
        return false;
    if (identity == bootloaderIdentity) {
        addLine(notStartedLine);
        return false;
    }
    leftInBootloader = false;
    appInterface->setBootloaderMode(false);
    return true;
}

QString FirmwareUpdateProcedure::withoutProgramLine() const
{
    return QStringLiteral("The controller has no working program until a firmware update completes: %1")
        .arg(finishHint.isEmpty() ? QStringLiteral("start the update again to finish it") : finishHint);
}

bool FirmwareUpdateProcedure::readFirmwareInformationAfter()
{
    QByteArray response;
    if (!appInterface->readRegisters(BR::FirmwareInformation, FullInformationCount, response)) {
        addLine(QStringLiteral("Failed to read firmware information"));
        return false;
    }
    if (response.size() < 9) {
        addLine(QStringLiteral("Firmware Information response is invalid"));
        return false;
    }
    newInformation = response.mid(4, FirmwareInformationCount);
    addLine(firmwareInformationLine(QStringLiteral("Firmware Information:"), newInformation));
    return true;
}

void FirmwareUpdateProcedure::restartDataStreams()
{
    // The controller now runs the firmware that has the bootloader; its
    // streams start as its row says (the active period is read only if its
    // touch job needs it).
    appInterface->setBootloaderMode(false);
    BridgeJobService(*appInterface).startStreams();
}

FirmwareUpdateProcedure::Outcome FirmwareUpdateProcedure::finishSuccessfully()
{
    addLine(QStringLiteral("All steps complete - firmware updated successfully"));
    restartDataStreams();
    emit loadGUIRegistersSignal();
    return Outcome::Updated;
}

// The image could not be used: the controller, already in its bootloader,
// goes back to its unchanged application, if it has one: after an update
// that stopped half way it stays in its bootloader.
FirmwareUpdateProcedure::Outcome FirmwareUpdateProcedure::abandon()
{
    stepStarted(Step::ExitBootloader);
    if (!leaveBootloader(QStringLiteral("The controller is still in its bootloader: its firmware did not start")))
        return Outcome::Failed;
    addLine(QStringLiteral("Exited bootloader"));
    stepDone(Step::ExitBootloader);
    stepStarted(Step::ReadNewFirmwareInformation);
    if (!readFirmwareInformationAfter()) {
        addStepFailureLine(QStringLiteral("Failed to read firmware information"));
        return Outcome::Failed;
    }
    stepDone(Step::ReadNewFirmwareInformation);
    restartDataStreams();
    emit loadGUIRegistersSignal();
    addLine(QStringLiteral("Read additional registers"));
    return Outcome::Abandoned;
}
