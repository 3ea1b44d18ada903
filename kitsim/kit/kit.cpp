/*
 * Serves as the public face of one simulated kit. Nearly every method takes the mutex of its
 * KitState and forwards to the controller, the bridge, the report stream or one of the fault
 * counters kept there. The helpers whose names end in Locked are always called with that mutex
 * already held. A registry creates kits 1 to MaxBridges on first request and keeps them for the
 * life of the process. Plug listeners have their own mutex and are always called with neither lock
 * held, so a listener may call back into the kit.
 */
#include "kitsim/kit/kit.h"

#include <atomic>
#include <chrono>

#include "kitsim/kit/kitstate.h"

namespace kitsim {

using Lock = std::lock_guard<std::mutex>;

// The callback captures this; that is sound because the Kit owns d, so the state cannot outlive
// the kit it notifies.
Kit::Kit(int number)
    : d(new KitState(number))
{
    // An unplug fault that falls due inside a write is announced like unplug().
    d->unplugNotice = [this] { tellPlugListeners(false); };
}

Kit::~Kit() = default;

KitState& Kit::state()
{
    return *d;
}

namespace {

constexpr int MaxBridges = 8;

// Reads KITSIM_BRIDGES only once, when the function-local static is first initialised. For
// example, "3" gives 3, while "0", "9" or "abc" print a warning and give 1. If the variable is
// unset, the count is 1 and no warning is printed.
std::atomic<int>& bridgeCountValue()
{
    static std::atomic<int> count([] {
        bool ok = false;
        const int n = qEnvironmentVariableIntValue("KITSIM_BRIDGES", &ok);
        if (!qEnvironmentVariableIsEmpty("KITSIM_BRIDGES") && (!ok || n < 1 || n > MaxBridges))
            qWarning("kitsim: KITSIM_BRIDGES=%s is not 1 to %d; one bridge", qgetenv("KITSIM_BRIDGES").constData(),
                     MaxBridges);
        return ok && n >= 1 && n <= MaxBridges ? n : 1;
    }());
    return count;
}

}

int bridgeCount()
{
    return bridgeCountValue().load();
}

// Clamps rather than rejects: 0 becomes 1 and 12 becomes 8. Only the count changes; kits that
// already exist stay in place.
void setBridgeCount(int count)
{
    bridgeCountValue().store(qBound(1, count, MaxBridges));
}

// A number outside 1 to MaxBridges silently selects kit 1. The mutex makes sure two threads asking
// for the same number get the same object, not two.
Kit& kit(int number)
{
    // Made when first asked for and kept for the process's life, as the
    // hidapi handles of the host point into them.
    static std::mutex mutex;
    static std::unique_ptr<Kit> kits[MaxBridges];
    if (number < 1 || number > MaxBridges)
        number = 1;
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<Kit>& slot = kits[number - 1];
    if (!slot)
        slot.reset(new Kit(number));
    return *slot;
}

Kit& kit()
{
    return kit(1);
}

int Kit::number() const
{
    return d->number;
}

QString Kit::path() const
{
    // Kit 1 keeps the bare path; for example, kit 3 answers "kitsim:bridge-3".
    return d->number == 1 ? QStringLiteral("kitsim:bridge") : QStringLiteral("kitsim:bridge-%1").arg(d->number);
}

QString Kit::serialNumber() const
{
    Lock lock(d->mutex);
    return d->serialNumber;
}

void Kit::setSerialNumber(const QString& serial)
{
    Lock lock(d->mutex);
    d->serialNumber = serial;
}

void Kit::reset()
{
    Lock lock(d->mutex);
    d->resetLocked();
}

void Kit::setRealTime(bool on)
{
    Lock lock(d->mutex);
    // Only the switch from simulated time to real time takes a fresh wall-clock reading. Calling
    // it again while real time is already on keeps the earlier reference.
    if (on && !d->realTime)
        d->lastWall = d->wallMs();
    d->realTime = on;
    d->changed.notify_all();
    d->clockChangedLocked();
}

bool Kit::isRealTime() const
{
    Lock lock(d->mutex);
    return d->realTime;
}

// Has no effect in real time or for a step of zero or fewer milliseconds. In real time the clock
// follows the wall clock instead.
void Kit::advance(int ms)
{
    Lock lock(d->mutex);
    if (d->realTime || ms <= 0)
        return;
    d->runTicksLocked(ms);
}

qint64 Kit::clockMs() const
{
    Lock lock(d->mutex);
    return d->clock;
}

void Kit::setDeviceMode(int mode)
{
    Lock lock(d->mutex);
    d->controller.setDeviceMode(mode);
}

int Kit::deviceMode() const
{
    Lock lock(d->mutex);
    return d->controller.deviceMode();
}

quint16 Kit::applicationIdentifier() const
{
    Lock lock(d->mutex);
    return d->controller.applicationIdentifier();
}

quint8 Kit::registerValue(int address) const
{
    Lock lock(d->mutex);
    return d->controller.value(address);
}

// Goes through value(), so it has none of the bus read's side effects: no gesture handover and no
// two-finger form. Reads past 0xFF follow the identity copy, so registers(0xFF, 4) gives version
// major, version minor, identifier high and identifier low, and 0x103 onwards read as 0.
QByteArray Kit::registers(int start, int count) const
{
    Lock lock(d->mutex);
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out.append(char(d->controller.value(start + i)));
    return out;
}

void Kit::setRegister(int address, quint8 value)
{
    Lock lock(d->mutex);
    d->controller.setValue(address, value);
}

// setValue drops addresses outside 0..0xFF. Writing the command register here stores the byte
// without running a command.
void Kit::setRegisters(int start, const QByteArray& values)
{
    Lock lock(d->mutex);
    for (int i = 0; i < values.size(); ++i)
        d->controller.setValue(start + i, quint8(values.at(i)));
}

QByteArray Kit::flashRegisters() const
{
    Lock lock(d->mutex);
    return d->controller.flash();
}

int Kit::baselineCount() const
{
    Lock lock(d->mutex);
    return d->controller.baselines();
}

int Kit::configureCount() const
{
    Lock lock(d->mutex);
    return d->controller.configures();
}

QByteArray Kit::flashImage() const
{
    Lock lock(d->mutex);
    return d->controller.bootloader().flash();
}

void Kit::setFlashImage(const QByteArray& image)
{
    Lock lock(d->mutex);
    d->controller.bootloader().setFlash(image);
}

bool Kit::inBootloader() const
{
    Lock lock(d->mutex);
    return d->controller.bootloader().isRunning();
}

void Kit::setBootloaderEntryIgnored(bool ignored)
{
    Lock lock(d->mutex);
    d->controller.bootloader().setEntryIgnored(ignored);
}

void Kit::failBootloaderCommand(BootloaderCommand command, quint32 rowAddress, int attempt, quint8 errorCode)
{
    Lock lock(d->mutex);
    d->controller.bootloader().failCommand(command, rowAddress, attempt, errorCode);
}

void Kit::stopBootloaderAnswersAfter(int transfers)
{
    Lock lock(d->mutex);
    d->controller.bootloader().stopAnsweringAfter(transfers);
}

void Kit::unplugAfterBootloaderTransfers(int transfers)
{
    Lock lock(d->mutex);
    d->controller.bootloader().unplugAfter(transfers);
}

int Kit::bootloaderTransfers() const
{
    Lock lock(d->mutex);
    return d->controller.bootloader().transfers();
}

quint8 Kit::configValue(int address) const
{
    Lock lock(d->mutex);
    return d->bridge.configValue(address);
}

QByteArray Kit::configMemory(int start, int count) const
{
    Lock lock(d->mutex);
    return d->bridge.configMemory(start, count);
}

// The job slots live in this memory, so a change can start, stop or reschedule a periodic job.
// That is why waiters are woken and the clock is told.
void Kit::setConfigMemory(int start, const QByteArray& bytes)
{
    Lock lock(d->mutex);
    d->bridge.setConfigMemory(start, bytes);
    d->changed.notify_all();
    d->clockChangedLocked();
}

void Kit::setFingerMotion(FingerMotion motion)
{
    Lock lock(d->mutex);
    d->controller.setMotion(motion);
}

FingerMotion Kit::fingerMotion() const
{
    Lock lock(d->mutex);
    return d->controller.motion();
}

void Kit::setFinger(int x, int y)
{
    Lock lock(d->mutex);
    d->controller.setStill(x, y);
}

void Kit::liftFinger()
{
    Lock lock(d->mutex);
    d->controller.liftStill();
}

int Kit::xResolution() const
{
    Lock lock(d->mutex);
    return d->controller.xResolution();
}

int Kit::yResolution() const
{
    Lock lock(d->mutex);
    return d->controller.yResolution();
}

void Kit::setSignalNoise(double sigma)
{
    Lock lock(d->mutex);
    d->controller.signalModel().setSigma(sigma);
}

double Kit::signalNoise() const
{
    Lock lock(d->mutex);
    return d->controller.signalModel().sigma();
}

void Kit::setSpikeRate(double perSecondPerChannel)
{
    Lock lock(d->mutex);
    d->controller.signalModel().setSpikeRate(perSecondPerChannel);
}

double Kit::spikeRate() const
{
    Lock lock(d->mutex);
    return d->controller.signalModel().spikeRate();
}

void Kit::setWeakChannel(int index, double gain)
{
    Lock lock(d->mutex);
    d->controller.signalModel().setWeakChannel(index, gain);
}

int Kit::weakChannel() const
{
    Lock lock(d->mutex);
    return d->controller.signalModel().weakChannel();
}

double Kit::weakChannelGain() const
{
    Lock lock(d->mutex);
    return d->controller.signalModel().weakGain();
}

void Kit::setUntouchedLevel(int counts)
{
    Lock lock(d->mutex);
    d->controller.signalModel().setUntouchedLevel(counts);
}

int Kit::untouchedLevel() const
{
    Lock lock(d->mutex);
    return d->controller.signalModel().untouchedLevel();
}

void Kit::setNoiseSeed(quint32 seed)
{
    Lock lock(d->mutex);
    d->controller.signalModel().setSeed(seed);
}

void Kit::setSplitSeed(quint32 seed)
{
    Lock lock(d->mutex);
    d->stream.setSeed(seed);
}

void Kit::setChunkSizes(const QList<int>& sizes)
{
    Lock lock(d->mutex);
    d->stream.setChunkSizes(sizes);
}

// Each injection is stamped with the current wall time and wakes threads waiting on the stream.
void Kit::injectStream(const QByteArray& bytes)
{
    Lock lock(d->mutex);
    d->stream.appendBytes(bytes, d->wallMs());
    d->changed.notify_all();
}

void Kit::injectOneByteRead()
{
    Lock lock(d->mutex);
    d->stream.appendOneByteRead(d->wallMs());
    d->changed.notify_all();
}

void Kit::injectRawReport(const QByteArray& report)
{
    Lock lock(d->mutex);
    d->stream.appendRawReport(report, d->wallMs());
    d->changed.notify_all();
}

int Kit::pendingStreamBytes() const
{
    Lock lock(d->mutex);
    return d->stream.pendingBytes();
}

qint64 Kit::discardedStreamBytes() const
{
    Lock lock(d->mutex);
    return d->discardedStreamBytes;
}

// Needs a unique_lock because wait_for releases the mutex while it sleeps. The predicate is
// checked first, so an already empty stream returns true at once. It returns false if bytes are
// still pending when the timeout runs out.
bool Kit::waitUntilDrained(int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(d->mutex);
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return d->stream.isEmpty(); });
}

QList<QByteArray> Kit::commandLog() const
{
    Lock lock(d->mutex);
    return d->commandLog;
}

// Clears the answer log, the job frame log and the write attempts together with the command log,
// so all four start from the same point.
void Kit::clearCommandLog()
{
    Lock lock(d->mutex);
    d->commandLog.clear();
    d->answerLog.clear();
    d->jobFrameLog.clear();
    d->writeAttempts.clear();
}

QList<QPair<QByteArray, bool>> Kit::writeAttempts() const
{
    Lock lock(d->mutex);
    return d->writeAttempts;
}

// A negative count is treated as 0, which means no drops.
void Kit::dropNextAnswers(int count)
{
    Lock lock(d->mutex);
    d->dropAnswers = qMax(0, count);
}

void Kit::setJobFrameLogging(bool on)
{
    Lock lock(d->mutex);
    d->logJobFrames = on;
}

QList<QByteArray> Kit::jobFrameLog() const
{
    Lock lock(d->mutex);
    return d->jobFrameLog;
}

QList<Kit::Answer> Kit::answerLog() const
{
    Lock lock(d->mutex);
    return d->answerLog;
}

qint64 Kit::wallClockMs() const
{
    Lock lock(d->mutex);
    return d->wallMs();
}

void Kit::dropAnswer(int nth)
{
    Lock lock(d->mutex);
    d->dropAnswerIn = qMax(0, nth);
}

void Kit::duplicateNextAnswers(int count)
{
    Lock lock(d->mutex);
    d->duplicateAnswers = qMax(0, count);
}

void Kit::refuseWrite(int nth)
{
    Lock lock(d->mutex);
    d->refuseWriteIn = qMax(0, nth);
}

// A status of 0 clears the count whatever it was, since execute() treats a failStatus of 0 as "do
// not fail".
void Kit::failNextCommands(int count, quint8 i2cStatus)
{
    Lock lock(d->mutex);
    d->failCommands = i2cStatus ? qMax(0, count) : 0;
    d->failStatus = i2cStatus;
}

void Kit::setAnswerDelay(int ms)
{
    Lock lock(d->mutex);
    d->answerDelayMs = qMax(0, ms);
}

// The lock is released before listeners are told, so a listener can call back into the kit without
// deadlocking. Unplugging a kit that is already unplugged notifies no one.
void Kit::unplug()
{
    {
        Lock lock(d->mutex);
        if (!d->plugged)
            return;
        d->unplugLocked();
    }
    tellPlugListeners(false);
}

// The power cycle and the fresh wall-clock reference are set under the lock, while the listeners
// are told after it is released. Replugging a kit that is already plugged does nothing.
void Kit::replug()
{
    {
        Lock lock(d->mutex);
        if (d->plugged)
            return;
        d->plugged = true;
        d->powerCycleLocked();
        d->lastWall = d->wallMs();
        d->changed.notify_all();
        d->clockChangedLocked();
    }
    tellPlugListeners(true);
}

// Identifiers only increase, so an identifier that has been removed is never handed out again.
int Kit::addPlugListener(std::function<void(bool plugged)> listener)
{
    std::lock_guard<std::mutex> lock(listenerMutex);
    const int id = nextListenerId++;
    plugListeners.emplace(id, std::move(listener));
    return id;
}

void Kit::removePlugListener(int id)
{
    std::lock_guard<std::mutex> lock(listenerMutex);
    plugListeners.erase(id);
}

// Copies the map under listenerMutex and calls the listeners outside it, so a listener may add or
// remove listeners during the call. A listener removed meanwhile still gets the notice that is
// already in progress.
void Kit::tellPlugListeners(bool plugged)
{
    std::map<int, std::function<void(bool)>> listeners;
    {
        std::lock_guard<std::mutex> lock(listenerMutex);
        listeners = plugListeners;
    }
    for (const auto& entry : listeners)
        entry.second(plugged);
}

bool Kit::isPlugged() const
{
    Lock lock(d->mutex);
    return d->plugged;
}

void Kit::setOpenFails(bool fail)
{
    Lock lock(d->mutex);
    d->openFails = fail;
}

void Kit::setOpenPathFails(bool fail)
{
    Lock lock(d->mutex);
    d->openPathFails = fail;
}

int Kit::openHandleCount() const
{
    Lock lock(d->mutex);
    return d->openHandles;
}

int Kit::openCalls() const
{
    Lock lock(d->mutex);
    return d->openCalls;
}

int Kit::hidOpenAttempts() const
{
    Lock lock(d->mutex);
    return d->openAttempts;
}

}
