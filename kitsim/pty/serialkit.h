#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include "kitsim/kit/bridge.h"
#include "kitsim/kit/controller.h"

namespace kitsim {

// The kit as it answers on a serial line: the same controller and bridge
// model as the USB front end, behind the UART framing. Not thread-safe; the
// pseudo-terminal front end calls it under its lock.
//
// Host to kit: 0xAD, transactionID, commandID, payload. There is no length
// byte: a register or memory read (commandIDs 0x01, 0x81) is always four
// bytes after the start byte, anything else ends when the line has been idle
// for IdleGapMs, as a UART firmware delimits writes. Bytes before a start
// byte are dropped.
// Kit to host: 0xAD, N, the bridge's transaction frame without its length
// byte (N bytes: transactionID, commandID, i2cStatus, payload), 0xDA.
//
// The serial link sends no job commands, so the kit streams the touch report
// on its own: every touch period a frame with transactionID 0x00 carrying the
// two-finger form of the report (nine registers from 0x10). The bridge's job
// slots still run what the host starts in them.
class SerialKit
{
public:
    static constexpr quint8 StartByte = 0xAD;
    static constexpr quint8 EndByte = 0xDA;
    static constexpr int MaxPayload = 127;
    // Reads larger than this would not fit one frame: answered with the
    // bridge's bad-length status.
    static constexpr int MaxReadCount = MaxPayload - 4;
    static constexpr int IdleGapMs = 2;
    static constexpr int DefaultTouchPeriodMs = 20;
    static constexpr int TouchRegister = 0x10;
    static constexpr int TouchCount = 9;
    // Time nobody spent in advance() is skipped, not replayed in a burst.
    static constexpr qint64 MaxCatchUpMs = 50;

    explicit SerialKit(int deviceMode);

    Controller& controller() { return model; }
    Bridge& bridge() { return bridgeModel; }
    void setDeviceMode(int mode);
    // 0 stops the kit's own touch stream.
    void setTouchPeriod(int ms);

    // Bytes from the host, received at instant now (milliseconds).
    void receive(const QByteArray& bytes, qint64 now);
    // Brings the kit to instant now: answers the commands that are complete,
    // runs the touch stream and the bridge jobs. Answers and stream frames,
    // already in serial framing, are appended separately.
    void advance(qint64 now, QByteArray& answers, QList<QByteArray>& streamFrames);
    // The next instant at which advance() has something to do, or -1.
    qint64 nextDue() const;

    // Every command taken off the line, start byte included.
    QList<QByteArray> commandLog;
    int touchFramesSent = 0;

    static QByteArray serialFrame(const QByteArray& bridgeFrame);

private:
    QByteArray execute(const QByteArray& command, qint64 now);

    Controller model;
    Bridge bridgeModel{model};
    QByteArray input;
    qint64 lastInput = 0;
    qint64 clock = -1;
    int touchPeriod = DefaultTouchPeriodMs;
    qint64 nextTouch = -1;
};

}
