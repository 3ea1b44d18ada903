#include "kitsim/kit/kitstate.h"

#include <QByteArray>
#include <cstring>
#include <limits>

#include <pthread.h>

namespace kitsim {

namespace {

int deviceModeFromEnvironment(int number)
{
    const QByteArray v = KitState::setting("KITSIM_DEVICE_MODE", number).trimmed().toLower();
    if (v.isEmpty())
        return 1;
    if (v == "unknown")
        return Kit::UnknownDeviceMode;
    bool ok = false;
    const int mode = v.toInt(&ok);
    return ok ? mode : Kit::UnknownDeviceMode;
}

// Faults a kit in another process (padscope-cli-demo under test) starts with,
// since a test cannot reach its control API.
bool flagFromEnvironment(const char* name, int number)
{
    const QByteArray v = KitState::setting(name, number).trimmed();
    return !v.isEmpty() && v != "0";
}

// A non-zero status or error code (decimal or 0x hex), 0 for none.
quint8 codeFromEnvironment(const char* name, int number)
{
    bool ok = false;
    const int code = KitState::setting(name, number).trimmed().toInt(&ok, 0);
    return ok && code > 0 && code <= 0xFF ? quint8(code) : 0;
}

}

KitState::KitState(int number)
    : number(number)
{
    resetLocked();
}

QByteArray KitState::setting(const char* name, int number)
{
    if (number > 1) {
        const QByteArray own = QByteArray(name) + '_' + QByteArray::number(number);
        if (qEnvironmentVariableIsSet(own.constData()))
            return qgetenv(own.constData());
    }
    return qgetenv(name);
}

KitState::~KitState()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        clockStop = true;
        clockChangedLocked();
    }
    if (clockThread.joinable())
        clockThread.join();
}

void KitState::startClockLocked()
{
    if (clockThread.joinable())
        return;
    clockThread = std::thread([this] { runClock(); });
}

void KitState::runClock()
{
    pthread_setname_np(pthread_self(), "kitsim-clock");
    // Looks at least this often, whatever it is told.
    constexpr qint64 IdleLookMs = 100;
    std::unique_lock<std::mutex> lock(mutex);
    while (!clockStop) {
        qint64 wake = wallMs() + IdleLookMs;
        if (realTime && plugged && openHandles > 0) {
            catchUpLocked();
            // lastWall is the wall-clock millisecond of the kit's clock now.
            const qint64 due = bridge.nextJobDue(clock);
            if (due >= 0)
                wake = qMin(wake, lastWall + (due - clock));
        }
        clockChanged.wait_until(lock, epoch + std::chrono::milliseconds(wake));
    }
}

qint64 KitState::wallMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - epoch).count();
}

void KitState::resetLocked()
{
    ++generation;
    openHandles = 0;
    plugged = true;
    realTime = true;
    clock = 0;
    lastWall = wallMs();
    controller.bootloader().reset();
    // A kit in another process keeps its program flash here from one run to
    // the next, so that an update cut short is still cut short next time.
    // Every bridge has a flash of its own: a second bridge without a file of
    // its own keeps its flash beside the first one's.
    QByteArray flashFile = qgetenv("KITSIM_FLASH_FILE");
    if (number > 1) {
        const QByteArray own = "KITSIM_FLASH_FILE_" + QByteArray::number(number);
        if (qEnvironmentVariableIsSet(own.constData()))
            flashFile = qgetenv(own.constData());
        else if (!flashFile.isEmpty())
            flashFile += '.' + QByteArray::number(number);
    }
    controller.bootloader().setFlashFile(QString::fromLocal8Bit(flashFile));
    // A firmware update that fails in another process: every row erase
    // answers this error code.
    if (const quint8 code = codeFromEnvironment("KITSIM_ERASE_ERROR", number))
        controller.bootloader().failCommand(BootloaderCommand::EraseRow, Bootloader::AnyRow, 0, code);
    controller.setDeviceMode(deviceModeFromEnvironment(number));
    controller.setMotion(FingerMotion::Demo);
    // KITSIM_FINGER_SCRIPT: the quality test's fingers ("" for the defaults,
    // or "jitter=..,sagitta=..,merge=..,ghost=..").
    if (qEnvironmentVariableIsSet("KITSIM_FINGER_SCRIPT")) {
        ScriptedFinger::Settings settings;
        QString error;
        if (!ScriptedFinger::parse(qgetenv("KITSIM_FINGER_SCRIPT"), settings, error))
            qWarning("kitsim: KITSIM_FINGER_SCRIPT: %s; playing the defaults", qPrintable(error));
        controller.setScript(ScriptedFinger(settings));
        controller.setMotion(FingerMotion::Script);
    }
    controller.signalModel().restoreDefaults();
    bridge.powerOn();
    stream.clear();
    stream.setSeed(1);
    stream.setChunkSizes({});
    openFails = openPathFails = false;
    openCalls = openAttempts = 0;
    dropAnswers = failCommands = 0;
    failStatus = 0;
    plugged = !flagFromEnvironment("KITSIM_UNPLUGGED", number);
    const char* serialName = "KITSIM_SERIAL";
    const QByteArray ownSerial = "KITSIM_SERIAL_" + QByteArray::number(number);
    if (qEnvironmentVariableIsSet(number > 1 ? ownSerial.constData() : serialName))
        serialNumber = QString::fromLocal8Bit(qgetenv(number > 1 ? ownSerial.constData() : serialName));
    else
        serialNumber = QStringLiteral("KS%1").arg(number, 4, 10, QLatin1Char('0'));
    if (flagFromEnvironment("KITSIM_SILENT", number))
        dropAnswers = std::numeric_limits<int>::max();
    failStatus = codeFromEnvironment("KITSIM_I2C_STATUS", number);
    if (failStatus != 0)
        failCommands = std::numeric_limits<int>::max();
    answerDelayMs = 0;
    duplicateAnswers = refuseWriteIn = dropAnswerIn = 0;
    lastAnswerDue = 0;
    discardedStreamBytes = 0;
    commandLog.clear();
    answerLog.clear();
    jobFrameLog.clear();
    logJobFrames = false;
    writeAttempts.clear();
    changed.notify_all();
    clockChangedLocked();
}

void KitState::unplugLocked()
{
    if (!plugged)
        return;
    plugged = false;
    ++generation;
    openHandles = 0;
    discardedStreamBytes += stream.pendingBytes();
    stream.clear();
    changed.notify_all();
    clockChangedLocked();
}

void KitState::powerCycleLocked()
{
    bridge.powerOn();
    controller.powerOn();
}

bool KitState::aliveLocked(quint32 g) const
{
    return plugged && g == generation;
}

void KitState::catchUpLocked()
{
    if (!realTime)
        return;
    const qint64 now = wallMs();
    qint64 elapsed = now - lastWall;
    lastWall = now;
    // Time nobody read through is skipped, not replayed in a burst.
    if (elapsed > MaxCatchUpMs) {
        clock += elapsed - MaxCatchUpMs;
        elapsed = MaxCatchUpMs;
    }
    if (elapsed > 0)
        runTicksLocked(elapsed);
}

void KitState::runTicksLocked(qint64 ms)
{
    QList<QByteArray> frames;
    for (qint64 i = 0; i < ms; ++i) {
        ++clock;
        frames.clear();
        bridge.tick(clock, frames);
        // Reports nobody has open are lost, like input reports of a device
        // that no program holds; a full buffer loses the newest job frames.
        if (!plugged || openHandles == 0)
            continue;
        for (const QByteArray& f : frames) {
            if (stream.pendingBytes() + f.size() <= StreamLimit) {
                stream.appendBytes(f, wallMs());
                if (logJobFrames)
                    jobFrameLog.append(f);
            }
        }
    }
    changed.notify_all();
}

bool KitState::bridgeListed()
{
    std::lock_guard<std::mutex> lock(mutex);
    return plugged;
}

quint32 KitState::open(bool byPath)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!byPath)
        ++openAttempts;
    if (!plugged || (byPath ? openPathFails : openFails))
        return 0;
    catchUpLocked();
    ++openHandles;
    ++openCalls;
    startClockLocked();
    clockChangedLocked();
    return generation;
}

void KitState::close(quint32 g)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!aliveLocked(g))
        return;
    if (--openHandles == 0) {
        // Closing the last handle drops what it had not read.
        discardedStreamBytes += stream.pendingBytes();
        stream.clear();
    }
    changed.notify_all();
    clockChangedLocked();
}

bool KitState::alive(quint32 g)
{
    std::lock_guard<std::mutex> lock(mutex);
    return aliveLocked(g);
}

int KitState::write(quint32 g, const unsigned char* data, size_t length)
{
    std::unique_lock<std::mutex> lock(mutex);
    const QByteArray report = data ? QByteArray(reinterpret_cast<const char*>(data), int(length)) : QByteArray();
    bool refused = !aliveLocked(g) || !data || length == 0 || length > size_t(ReportStream::ReportSize);
    if (!refused && refuseWriteIn > 0 && --refuseWriteIn == 0)
        refused = true;
    writeAttempts.append({report, refused});
    if (refused)
        return -1;
    catchUpLocked();
    commandLog.append(report);

    quint8 status = 0;
    if (failCommands > 0) {
        --failCommands;
        status = failStatus;
    }
    const bool wasInBootloader = controller.bootloader().isRunning();
    const qint64 jobDue = bridge.nextJobDue(clock);
    const QByteArray answer = bridge.execute(report, clock, status);
    // A command that started, stopped or retimed a job tells the clock
    // thread; the others (nearly all) leave it asleep.
    if (realTime && bridge.nextJobDue(clock) != jobDue)
        clockChangedLocked();
    Kit::Answer record;
    record.command = report;
    record.frame = answer;
    record.inBootloader = wasInBootloader;
    // A delayed answer holds back the stream behind it.
    record.dueMs = qMax(wallMs() + answerDelayMs, lastAnswerDue);
    const bool dropThis = !answer.isEmpty() && dropAnswerIn > 0 && --dropAnswerIn == 0;
    if (dropThis || (dropAnswers > 0 && !answer.isEmpty())) {
        if (!dropThis)
            --dropAnswers;
        record.dropped = true;
    } else if (!answer.isEmpty()) {
        stream.appendBytes(answer, record.dueMs);
        if (duplicateAnswers > 0) {
            --duplicateAnswers;
            stream.appendBytes(answer, record.dueMs);
            record.copies = 2;
        }
        lastAnswerDue = record.dueMs;
        changed.notify_all();
    }
    if (!answer.isEmpty())
        answerLog.append(record);
    // A cable pulled in the middle of a firmware update: the command has
    // reached the controller, its answer is lost.
    if (controller.bootloader().takeUnplugRequest()) {
        unplugLocked();
        lock.unlock();
        if (unplugNotice)
            unplugNotice();
    }
    return ReportStream::ReportSize; // the padded report went out whole
}

void KitState::refuseWrite(const unsigned char* data, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex);
    writeAttempts.append({data ? QByteArray(reinterpret_cast<const char*>(data), int(length)) : QByteArray(), true});
}

int KitState::read(quint32 g, unsigned char* data, size_t length, int milliseconds)
{
    std::unique_lock<std::mutex> lock(mutex);
    const qint64 deadline = milliseconds < 0 ? -1 : wallMs() + milliseconds;
    for (;;) {
        if (!aliveLocked(g))
            return -1;
        QByteArray report;
        qint64 nextDue = -1;
        if (stream.takeReport(wallMs(), report, &nextDue)) {
            const size_t n = qMin(length, size_t(report.size()));
            std::memcpy(data, report.constData(), n);
            changed.notify_all();
            return int(n);
        }
        const qint64 now = wallMs();
        if (deadline >= 0 && now >= deadline)
            return 0;
        // Sleep until the read gives up or the stream's head falls due; the
        // clock thread's jobs, writes and control calls wake us.
        qint64 wake = deadline >= 0 ? deadline : now + 1000;
        if (nextDue >= 0)
            wake = qMin(wake, nextDue);
        changed.wait_until(lock, epoch + std::chrono::milliseconds(qMax(wake, now + 1)));
    }
}

}
