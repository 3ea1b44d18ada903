#pragma once

#include <QByteArray>
#include <QtGlobal>

#include "kitsim/kit/bootloader.h"
#include "kitsim/kit/finger.h"
#include "kitsim/kit/scriptedfinger.h"
#include "kitsim/kit/kit.h"
#include "kitsim/kit/signalmodel.h"

namespace kitsim {

// The touch controller behind the bridge: a 256-byte register file laid out
// for the firmware of one device mode, a flash copy of it, the command
// register, and the synthetic finger that fills the touch, signal and
// approach registers. Not thread-safe: the kit calls it under its lock.
//
// Register map of the simulated firmwares:
//   0x00/0x01 version, 0x02/0x03 application identifier (high, low) - read only
//   0x04 command register: 0x80 store to flash, 0x40 restore defaults,
//        0x20 configure, 0x01 baseline; reads 0 once the command is done
//   0x07 approach value (device mode 7: its baseline register instead)
//   0x10.. touch report: state (bit 0 finger 1, bit 1 gesture, bit 2 finger 2),
//        X high, Y high, X/Y low nibbles, gesture id, gesture value, reserved.
//        A read of 9 or more registers from 0x10 gets the two-finger form:
//        state, finger 1 (3 bytes), finger 2 (3 bytes), gesture id, value.
//        A gesture is reported by the first read of the touch report after it.
//   0x20.. settings of the device mode's layout (A, B or C)
//   normalized signals, one byte per channel (X channels, then Y channels):
//        0x80 (device mode 0) or 0x8C (all others); each is the untouched
//        level plus the finger's touch delta plus noise (see signalmodel.h)
//   raw signals, 16 bits per channel, low byte first:
//        0x90 (device mode 0) or 0xA3 (all others); 1000 + 12 x channel +
//        2 x the normalized signal
// The version (0x00/0x01) is the one in the flashed application's firmware
// information block (see bootloader.h); while the bootloader runs, it answers
// every register access instead.
//   0xFF.. the identity block again: 0xFF version major, then (past the
//        register file) 0x100 version minor, 0x101/0x102 identifier high and
//        low, zeros beyond. So the long identification read (0x43 registers
//        from 0xFF) carries the identifier at the same answer positions as
//        the short one (4 registers from 0x00).
class Controller
{
public:
    static constexpr qint64 SweepDwellMs = 700;
    static constexpr qint64 SweepGapMs = 300;

    Controller();

    void setDeviceMode(int mode);
    int deviceMode() const { return mode; }
    quint16 applicationIdentifier() const;

    // Power-up: the registers come from the flash copy.
    void powerOn();

    // Direct access for the control API (no side effects).
    quint8 value(int address) const;
    void setValue(int address, quint8 value);
    QByteArray flash() const { return flashCopy; }

    // Bus access by the bridge.
    QByteArray read(int start, int count);
    void write(int start, const QByteArray& values);

    // Brings the finger-driven registers to instant t.
    void refresh(qint64 t);

    void setMotion(FingerMotion m);
    FingerMotion motion() const { return fingerMotion; }
    void setScript(const ScriptedFinger& script) { scripted = script; }
    void setStill(int x, int y);
    void liftStill();

    int xResolution() const;
    int yResolution() const;
    // Untouched level, noise, spikes and the weak channel of the signals.
    // A property of the sensor, so neither power-up nor a device mode
    // changes it.
    SignalModel& signalModel() { return channelSignals; }
    const SignalModel& signalModel() const { return channelSignals; }
    Bootloader& bootloader() { return boot; }
    const Bootloader& bootloader() const { return boot; }
    // False while the chip does not acknowledge bus transfers.
    bool acknowledges() { return !boot.isRunning() || boot.acknowledges(); }

    int baselines() const { return baselineCount; }
    int configures() const { return configureCount; }

private:
    QByteArray factoryDefaults() const;
    int normalizedStart() const;
    int normalizedCount() const;
    int rawStart() const;
    void writeSignals(const FingerSample& s, qint64 t);
    static FingerSample sweepSample(qint64 t, int xChannels, int yChannels);
    void command(quint8 value);

    int mode = 1;
    Bootloader boot;
    QByteArray regs;
    QByteArray flashCopy;
    Finger finger;
    ScriptedFinger scripted;
    SignalModel channelSignals;
    FingerMotion fingerMotion = FingerMotion::Demo;
    int stillX = 0;
    int stillY = 0;
    bool stillTouching = false;
    qint64 lastRefresh = -1;
    bool gestureLatched = false;
    quint8 gestureId = 0;
    quint8 gestureValue = 0;
    QByteArray secondFinger = QByteArray(3, 0);
    int baselineCount = 0;
    int configureCount = 0;
};

}
