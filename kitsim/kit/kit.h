#pragma once
// The simulated kit: USB/I2C bridge + touch controller, as one process-wide
// object. kitsim_hid serves the hidapi C API from it; tests drive it through
// this control API. Every member is thread-safe (one lock inside the kit).
//
// Time. In real-time mode (the default, for the demo) the kit's clock is the
// wall clock and the bridge jobs run by themselves while the host reads. In
// deterministic mode the clock stands still until advance(ms) moves it; the
// answers to commands are still queued at once, at write time, so a test can
// send a command and simply wait for the answer.
//
// Bootloader: see kit/bootloader.h for its registers, the entry sequence and
// where the flashed image carries the application's version.
//
// Device modes: 0, 1, 2, 4, 5, 6, 7 present the firmware identity of that
// mode; any other number (UnknownDeviceMode) presents an identifier that the
// host does not know (0x00A5). The first mode after start-up or reset() comes
// from the environment variable KITSIM_DEVICE_MODE ("0".."7" or "unknown"),
// default 1.
//
// Signals: each channel's normalized signal is an untouched level plus the
// finger's touch delta plus noise; see kit/signalmodel.h for the model and
// its defaults (environment: KITSIM_NOISE, KITSIM_SPIKES,
// KITSIM_WEAK_CHANNEL).

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>
#include <map>

namespace kitsim {

class KitState;
enum class BootloaderCommand;

// What the synthetic finger does.
enum class FingerMotion {
    Demo,   // cycles through paths, taps, swipes, wheel, pinch (default)
    Still,  // rests where setFinger() put it, or is lifted by liftFinger()
    Sweep,  // rests on the middle of each X channel in turn, then of each Y
            // channel (SweepDwellMs each, lifted for SweepGapMs between), as
            // a user does who touches every channel for a noise measurement
    Manual, // the kit leaves the touch, signal and approach registers alone:
            // the test writes them with setRegister()/setRegisters()
    Script  // plays the touch quality test with known jitter, curvature,
            // merge distance and a ghost touch (scriptedfinger.h); the
            // default when KITSIM_FINGER_SCRIPT is set
};

class Kit
{
public:
    static constexpr int UnknownDeviceMode = 8;
    static constexpr quint16 VendorId = 0x1209;
    static constexpr quint16 ProductId = 0x7300;
    static constexpr int ReportSize = 64;
    static constexpr int MaxStreamBytesPerReport = 62;

    // number: the bridge's place on the desk, from 1 (see kit(int)).
    explicit Kit(int number = 1);
    ~Kit();
    Kit(const Kit&) = delete;
    Kit& operator=(const Kit&) = delete;

    // Back to power-on defaults: plugged in, real-time, device mode from the
    // environment, factory registers, default bridge memory (all jobs stopped),
    // empty stream, empty command log, no faults, split seed 1, Demo finger,
    // the default signal noise, spikes, weak channel and untouched level.
    // Handles the host still holds become dead (reads and writes fail).
    void reset();

    // --- the bridge on the desk -------------------------------------------------
    // Its number (from 1), its device path ("kitsim:bridge" for the first,
    // "kitsim:bridge-2" and so on) and its USB serial number: "KS0001" for the
    // first, "KS0002" for the second..., or what KITSIM_SERIAL (the first) or
    // KITSIM_SERIAL_<n> says, at start-up and on reset(); set but empty: the
    // bridge reports none.
    int number() const;
    QString path() const;
    QString serialNumber() const;
    void setSerialNumber(const QString& serial);

    // --- clock ---------------------------------------------------------------
    void setRealTime(bool on);
    bool isRealTime() const;
    // Deterministic mode only (ignored in real-time mode): moves the clock by
    // ms milliseconds, running every enabled job that falls due on the way.
    void advance(int ms);
    qint64 clockMs() const;

    // --- identity ------------------------------------------------------------
    // Also loads that firmware's factory registers (RAM and flash copy).
    void setDeviceMode(int mode);
    int deviceMode() const;
    quint16 applicationIdentifier() const;

    // --- controller registers --------------------------------------------------
    // Addresses 0x00..0xFF are the register file; 0x00..0x03 hold the
    // identity (version major, minor, identifier high, low) and the same four
    // bytes appear again from 0xFF on (0xFF, 0x100, 0x101, 0x102; zeros
    // beyond), so the long identification read from 0xFF finds the
    // identifier at the same answer positions as the short one from 0x00.
    // The identity registers are read only for the host.
    // Register 0x04 is the command register: 0x80 store to flash, 0x40 restore
    // defaults, 0x20 configure, 0x01 baseline; it reads back 0 once done.
    quint8 registerValue(int address) const;
    QByteArray registers(int start, int count) const;
    void setRegister(int address, quint8 value);
    void setRegisters(int start, const QByteArray& values);
    QByteArray flashRegisters() const;  // the 256 registers last stored to flash
    int baselineCount() const;          // baseline commands seen since reset
    int configureCount() const;         // configure commands seen since reset

    // --- bootloader and program flash ----------------------------------------
    // The 16 KiB program flash (0x0000..0x3FFF): the bootloader's own rows
    // below 0x7C0, the application from 0x7C0. reset() restores the factory
    // flash, whose application reports version 2.16.
    QByteArray flashImage() const;
    void setFlashImage(const QByteArray& image);
    bool inBootloader() const;
    // Faults: the entry sequence is taken but the bootloader does not start;
    // the attempt-th execution (1-based, 0 = every one) of a bootloader
    // command on the row at rowAddress (Bootloader::AnyRow: on every row)
    // fails with an error code; the bootloader stops acknowledging after
    // `transfers` more bus transfers (the bridge answers i2cStatus 0xE3;
    // -1 = never); the kit is unplugged right after the `transfers`-th next
    // bus transfer to the bootloader (-1 = never). reset() clears them all,
    // except that KITSIM_ERASE_ERROR=<n> in the environment makes every row
    // erase fail with error code n again.
    void setBootloaderEntryIgnored(bool ignored);
    void failBootloaderCommand(BootloaderCommand command, quint32 rowAddress, int attempt, quint8 errorCode);
    void stopBootloaderAnswersAfter(int transfers);
    void unplugAfterBootloaderTransfers(int transfers);
    // Bus transfers the bootloader has seen since reset.
    int bootloaderTransfers() const;

    // --- bridge configuration memory (256 bytes) -----------------------------
    // Job slots at 0x20 (touch), 0x2A (self raw), 0x34 (self normalized) and
    // 0x3E (approach): control, selector, transactionID, start register,
    // count, five zero bytes. A non-zero control byte runs the job with that
    // many milliseconds between frames; 0 stops it.
    quint8 configValue(int address) const;
    QByteArray configMemory(int start, int count) const;
    void setConfigMemory(int start, const QByteArray& bytes);

    // --- finger --------------------------------------------------------------
    void setFingerMotion(FingerMotion motion);
    FingerMotion fingerMotion() const;
    // Still motion at (x, y) in controller coordinates (switches to Still).
    void setFinger(int x, int y);
    void liftFinger();  // Still motion, nothing touching
    // Full-scale coordinates of the current firmware: channel count x 64, or
    // 2^bits - 1 from register 0x29 in device modes 4, 5 and 6.
    int xResolution() const;
    int yResolution() const;

    // --- signal imperfections (see kit/signalmodel.h) -------------------------
    // Channel indexes count the X channels first, then the Y channels, as the
    // signal registers do. Power-up and device modes keep these settings;
    // reset() restores the defaults.
    // Width (sigma) of the Gaussian noise in counts; 0 = none.
    void setSignalNoise(double sigma);
    double signalNoise() const;
    // Single-millisecond spikes of +80 counts per second on each channel;
    // 0 = none.
    void setSpikeRate(double perSecondPerChannel);
    double spikeRate() const;
    // The channel whose touch delta is scaled by gain; index -1 = none.
    void setWeakChannel(int index, double gain);
    int weakChannel() const;
    double weakChannelGain() const;
    // Signal of a channel with nothing on it (0..255).
    void setUntouchedLevel(int counts);
    int untouchedLevel() const;
    // Seed of the noise: the same seed and clock give the same signals.
    void setNoiseSeed(quint32 seed);

    // --- outbound stream -------------------------------------------------------
    // Seeds the generator that picks how many stream bytes (1..62) each input
    // report carries. The same seed and the same traffic give the same reports.
    void setSplitSeed(quint32 seed);
    // Fixed report sizes, used in turn and repeated; empty = seeded random.
    void setChunkSizes(const QList<int>& sizes);
    // Bytes queued into the stream after what is already queued (garbage, or a
    // frame the test builds itself).
    void injectStream(const QByteArray& bytes);
    // The next read (after what is already queued) returns 1 byte.
    void injectOneByteRead();
    // The next read (after what is already queued) returns exactly this report.
    void injectRawReport(const QByteArray& report);
    int pendingStreamBytes() const;
    // Stream bytes dropped unread since reset: queued when the last handle
    // closed or the kit was unplugged.
    qint64 discardedStreamBytes() const;
    // Waits (at most timeoutMs) until the host has read everything queued.
    bool waitUntilDrained(int timeoutMs) const;

    // --- command log -------------------------------------------------------------
    // Every output report written while plugged in, exactly as written (length
    // as given to hid_write_timeout), dropped and failed ones included.
    QList<QByteArray> commandLog() const;
    // Every write the host attempted, accepted or not (second: refused, as
    // with no open handle, an unplugged kit or an oversize report). Cleared
    // with the command log.
    QList<QPair<QByteArray, bool>> writeAttempts() const;
    void clearCommandLog();

    // --- what the bridge answered ---------------------------------------------
    // One entry for every command the bridge executed since the command log
    // was cleared, in order: what the kit really did, for tests that check
    // each answer the host took against the one the kit sent for it.
    struct Answer
    {
        QByteArray command;         // the output report as written
        QByteArray frame;           // the answer frame, length byte first
        bool dropped = false;       // lost (dropNextAnswers)
        int copies = 1;             // queued this many times (duplicateNextAnswers)
        qint64 dueMs = 0;           // wallClockMs() from which the host could read it
        bool inBootloader = false;  // the controller was in its bootloader
    };
    QList<Answer> answerLog() const;
    // While on (off after reset(): a demo's jobs run for hours), every frame
    // the bridge's jobs queue for the host is kept, in order, length byte
    // first: what the kit sent of its stream, until the command log is
    // cleared. Frames made while no handle was open, or with the buffer full,
    // are not in it; frames queued and then dropped unread by a close or an
    // unplug are (discardedStreamBytes counts their bytes).
    void setJobFrameLogging(bool on);
    QList<QByteArray> jobFrameLog() const;
    // The wall clock that dueMs counts on.
    qint64 wallClockMs() const;

    // --- faults --------------------------------------------------------------
    void dropNextAnswers(int count);
    // The nth next answer (1 = the next one) is lost; 0 = none.
    void dropAnswer(int nth);
    // The next count answers are queued twice, one right behind the other.
    void duplicateNextAnswers(int count);
    // The nth next write (1 = the next one) does not reach the bridge: the
    // write fails, as a report that timed out on the bus. 0 = none.
    void refuseWrite(int nth);
    void failNextCommands(int count, quint8 i2cStatus);
    // Answers are queued this many wall-clock milliseconds after the command
    // (0 = at once); the stream behind a delayed answer waits with it.
    void setAnswerDelay(int ms);
    // Unplugged: reads and writes on every handle fail, hid_open and
    // hid_open_path fail, hid_enumerate does not list the bridge. Replugging
    // powers the kit up again: jobs stopped, registers from the flash copy;
    // handles from before the unplug stay dead.
    void unplug();
    void replug();
    bool isPlugged() const;
    // Told after every unplug and replug (plugged: the new state), on the
    // thread that called it, with no lock of the kit held.
    int addPlugListener(std::function<void(bool plugged)> listener);
    void removePlugListener(int id);
    // hid_open fails while hid_enumerate still lists the bridge, so the host
    // must open it by path.
    void setOpenFails(bool fail);
    void setOpenPathFails(bool fail);

    // --- host side (for tests) ---------------------------------------------------
    int openHandleCount() const;  // handles opened and not yet closed
    int openCalls() const;        // successful hid_open/hid_open_path since reset
    int hidOpenAttempts() const;  // hid_open calls since reset, failed ones included

    // Used by kitsim_hid; not for tests.
    KitState& state();

private:
    void tellPlugListeners(bool plugged);

    std::unique_ptr<KitState> d;
    std::mutex listenerMutex;
    std::map<int, std::function<void(bool)>> plugListeners;
    int nextListenerId = 1;
};

// The bridges on the desk that kitsim_hid serves: KITSIM_BRIDGES=N (1 to 8,
// default 1) at start-up, or setBridgeCount(). Each has its own serial number,
// controller, flash, faults and clock; the kit's own settings (KITSIM_*) apply
// to all of them, and KITSIM_<SETTING>_<n> to the n-th alone (device mode,
// unplugged, silent, i2c status, erase error, flash file, serial number). The
// n-th bridge's flash file is KITSIM_FLASH_FILE_<n>, or KITSIM_FLASH_FILE with
// ".<n>" appended, so that no two kits share a flash.
int bridgeCount();
// Bridges beyond the count are off the desk: not listed, not opened. Their
// kits keep their state.
void setBridgeCount(int count);
// The n-th bridge (1 to 8; others give the first).
Kit& kit(int number);
// The first bridge.
Kit& kit();

}
