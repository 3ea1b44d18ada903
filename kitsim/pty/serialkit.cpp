/*
 * Turns bytes from a serial line into kit commands and the kit's replies and touch stream back
 * into serial frames. receive() buffers the host's bytes and the time of the last arrival;
 * advance() cuts complete commands out of that buffer, runs each through the bridge model in its
 * USB report layout and frames the answer, then steps its own clock one millisecond at a time to
 * run bridge jobs and the periodic touch report. nextDue() tells the caller when advance() next
 * has work; receive() and advance() are meant to be called with the same time base.
 */
#include "kitsim/pty/serialkit.h"

namespace kitsim {

namespace {
constexpr quint8 ReadRegisters = 0x01;
constexpr quint8 ReadMemory = 0x81;
constexpr int ReadCommandSize = 5; // start byte, transactionID, commandID, address, count
constexpr int ReportSize = 64;
}

SerialKit::SerialKit(int deviceMode)
{
    model.setDeviceMode(deviceMode);
}

void SerialKit::setDeviceMode(int mode)
{
    model.setDeviceMode(mode);
}

void SerialKit::setTouchPeriod(int ms)
{
    // A negative period turns the stream off like 0; clearing nextTouch makes the next tick
    // schedule from the current clock.
    touchPeriod = qMax(0, ms);
    nextTouch = -1;
}

void SerialKit::receive(const QByteArray& bytes, qint64 now)
{
    if (bytes.isEmpty())
        return;
    input.append(bytes);
    // The idle gap that ends a command is measured from here, and only arriving bytes move it.
    lastInput = now;
}

QByteArray SerialKit::serialFrame(const QByteArray& bridgeFrame)
{
    QByteArray out;
    out.reserve(bridgeFrame.size() + 2);
    out.append(char(StartByte));
    out.append(bridgeFrame);
    out.append(char(EndByte));
    return out;
}

QByteArray SerialKit::execute(const QByteArray& command, qint64 now)
{
    commandLog.append(command);
    // advance() hands over at least 3 bytes, and bytes 3 and 4 are read only for a read command,
    // which always has 5.
    const quint8 transactionID = quint8(command.at(1));
    const quint8 commandID = quint8(command.at(2));
    // Example: a read of 124 bytes exceeds 123 and gets a six-byte answer (length 5,
    // transactionID, commandID, bad-length status, address, count) without reaching the bridge; it
    // is still logged.
    if ((commandID == ReadRegisters || commandID == ReadMemory) && quint8(command.at(4)) > MaxReadCount) {
        const char answer[] = {5, char(transactionID), char(commandID), char(Bridge::StatusBadLength), command.at(3),
                               command.at(4)};
        return serialFrame(QByteArray(answer, sizeof answer));
    }
    // The bridge model reads command frames in the USB layout: report ID and
    // the two length bytes in front of what the serial line carries.
    const QByteArray body = command.mid(1, ReportSize - 3);
    QByteArray report;
    report.append(char(0x01));
    report.append(char(body.size() + 1));
    report.append(char(body.size()));
    report.append(body);
    const QByteArray answer = bridgeModel.execute(report, now, 0);
    // A bridge that answers nothing puts nothing on the line.
    return answer.isEmpty() ? QByteArray() : serialFrame(answer);
}

void SerialKit::advance(qint64 now, QByteArray& answers, QList<QByteArray>& streamFrames)
{
    // Commands.
    for (;;) {
        // Bytes before the first start byte are discarded; with no start byte at all the whole
        // buffer is.
        const int start = input.indexOf(char(StartByte));
        if (start < 0) {
            input.clear();
            break;
        }
        input.remove(0, start);
        // Example: last byte at 100 and now 102 is idle, since the gap is 2 ms.
        const bool idle = now - lastInput >= IdleGapMs;
        int size = 0;
        // A read is complete at 5 bytes whatever the timing; a shorter one is waited for and
        // dropped only once the line goes idle.
        if (input.size() >= 3 && (quint8(input.at(2)) == ReadRegisters || quint8(input.at(2)) == ReadMemory)) {
            if (input.size() >= ReadCommandSize)
                size = ReadCommandSize;
            else if (idle)
                input.clear(); // a read cut short: nothing to answer
        } else if (idle) {
            // Any other command takes every buffered byte once idle, so two such commands sent
            // without a gap become one.
            size = input.size();
            if (size < 3)
                input.clear(); // a start byte without a command
        }
        // Nothing complete yet: wait for more bytes or for the idle gap.
        if (size == 0)
            break;
        answers.append(execute(input.left(size), now));
        input.remove(0, size);
    }

    // The clock: jobs and the touch stream.
    if (clock < 0)
        clock = now;
    qint64 elapsed = now - clock;
    // Example: clock 1000 and now 1200 moves the clock to 1150 and runs 50 ticks, skipping 150 ms.
    if (elapsed > MaxCatchUpMs) {
        clock += elapsed - MaxCatchUpMs;
        elapsed = MaxCatchUpMs;
    }
    QList<QByteArray> frames;
    for (qint64 i = 0; i < elapsed; ++i) {
        ++clock;
        frames.clear();
        bridgeModel.tick(clock, frames);
        if (touchPeriod > 0) {
            // Reschedules when no touch is due yet or the due one lies beyond a full period (after
            // the period was shortened); with period 20 at clock 500 the frame comes at 520.
            if (nextTouch < 0 || nextTouch > clock + touchPeriod)
                nextTouch = clock + touchPeriod;
            if (clock >= nextTouch) {
                nextTouch = clock + touchPeriod;
                model.refresh(clock);
                QByteArray touch;
                // 13 counts transactionID, commandID, status and register address plus the nine
                // register values.
                touch.append(char(4 + TouchCount));
                touch.append(char(0x00)); // transactionID of touch data
                touch.append(char(ReadRegisters));
                touch.append(char(0x00));
                touch.append(char(TouchRegister));
                touch.append(model.read(TouchRegister, TouchCount));
                frames.append(touch);
                ++touchFramesSent;
            }
        }
        for (const QByteArray& f : frames)
            streamFrames.append(serialFrame(f));
    }
}

qint64 SerialKit::nextDue() const
{
    qint64 due = -1;
    // Negative times mean nothing due and are ignored; the earliest of the rest wins.
    auto consider = [&due](qint64 t) {
        if (t >= 0 && (due < 0 || t < due))
            due = t;
    };
    if (!input.isEmpty())
        consider(lastInput + IdleGapMs);
    if (touchPeriod > 0)
        consider(nextTouch < 0 ? clock + 1 : nextTouch);
    consider(bridgeModel.nextJobDue(clock));
    return due;
}

}
