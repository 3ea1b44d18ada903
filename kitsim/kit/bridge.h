#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace kitsim {

class Controller;

// The USB/I2C bridge: executes command frames against the controller and its
// own 256-byte configuration memory, and runs the four periodic read jobs
// described by the job slots of that memory. Produces transaction frames
// ([len, transactionID, commandID, i2cStatus, payload...]); packing them
// into input reports is the report stream's business. Not thread-safe: the
// kit calls it under its lock.
class Bridge
{
public:
    static constexpr int JobSlots[4] = {0x20, 0x2A, 0x34, 0x3E};
    static constexpr int ConfigSize = 256;
    static constexpr int MaxPayload = 252; // len is one byte

    // i2cStatus values of failures that the bridge detects itself.
    static constexpr quint8 StatusUnknownCommand = 0xE1;
    static constexpr quint8 StatusBadLength = 0xE2;
    // The controller did not acknowledge its address on the bus.
    static constexpr quint8 StatusNoAcknowledge = 0xE3;

    explicit Bridge(Controller& controller);

    // Power-up contents: every slot filled in, every job stopped.
    void powerOn();

    quint8 configValue(int address) const;
    QByteArray configMemory(int start, int count) const;
    void setConfigMemory(int start, const QByteArray& bytes);

    // One output report (report identifier first, as many bytes as written;
    // the rest of the 64-byte report reads as zeros). now is the kit's clock.
    // failStatus != 0 answers with that i2cStatus without executing.
    // Returns the answer frame, or an empty array for a report that is not a
    // command frame.
    QByteArray execute(const QByteArray& report, qint64 now, quint8 failStatus);

    // Runs the jobs due at instant t (called once per millisecond of the
    // kit's clock) and appends their frames.
    void tick(qint64 t, QList<QByteArray>& frames);
    // The earliest instant after `after` at which a running job falls due,
    // or -1 when no job runs.
    qint64 nextJobDue(qint64 after) const;

private:
    static QByteArray frame(quint8 transactionID, quint8 commandID, quint8 status, const QByteArray& payload);

    Controller& controller;
    QByteArray config;
    qint64 nextDue[4] = {-1, -1, -1, -1};
};

}
