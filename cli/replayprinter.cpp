/*
 * Rebuilds each recorded packet as a frame of transaction ID, command ID, I2C status and data,
 * then hands the frame to the decoder, which calls deliver() back on the calling thread. print()
 * stores the packet's time in ms before decoding, so deliver() stamps every line it writes with
 * that time. deliver() formats each line into the reused buffer, writing numbers with snprintf.
 */
#include "cli/replayprinter.h"

#include <QLatin1String>
#include <QTextStream>
#include <cstdio>

#include "protocol/touchposition.h"
#include "replay/replaysource.h"

ReplayPrinter::ReplayPrinter(QTextStream& out)
    : out(out)
    , decoder(this)
{
    frame.reserve(64);
    line.reserve(128);
}

void ReplayPrinter::print(const RecordingReader::Packet& packet)
{
    const ReplaySource::Transaction t = ReplaySource::transactionOf(packet);
    // resize(0) is used rather than clear(), which would drop the capacity reserved in the
    // constructor.
    frame.resize(0);
    frame.append(char(t.transactionID));
    frame.append(char(t.commandID));
    frame.append(char(t.i2cStatus));
    frame.append(t.data);
    ms = packet.ms;
    decoder.processPacket(frame);
}

void ReplayPrinter::appendNumber(qint64 value)
{
    char digits[24];
    // 24 bytes hold every digit and the sign of any 64-bit value plus the terminating null, so n
    // is the full length.
    const int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    line.append(digits, n);
}

// The lines are what monitor prints through QJsonDocument (compact, the keys
// in order), byte for byte: state byte, then 3 bytes per finger, only the
// fingers whose state bit is set listed (bit 0 finger 1, bit 2 finger 2).
void ReplayPrinter::deliver(PacketDecodeWorker::Delivery&& delivery)
{
    const QByteArray& bytes = delivery.bytes;
    line.resize(0);
    if (delivery.kind == PacketDecodeWorker::Delivery::Touch) {
        ++touchReports;
        const int state = bytes.isEmpty() ? 0 : int(quint8(bytes.at(0)));
        line.append("{\"fingers\":[");
        bool any = false;
        // i steps through the three-byte finger records that follow the state byte. The i + 2
        // bound stops at a record that is cut short, and at most two fingers are read. For
        // example, state 0x05 with 7 bytes lists both fingers, while state 0x04 skips finger 1 and
        // reads finger 2 from bytes 4 to 6.
        for (int finger = 1, i = 1; i + 2 < bytes.size() && finger <= 2; ++finger, i += 3) {
            if (!(state & (finger == 1 ? 0x01 : 0x04)))
                continue;
            const QPoint position = TouchPosition::decode(bytes, i);
            line.append(any ? ",{\"finger\":" : "{\"finger\":");
            appendNumber(finger);
            line.append(",\"x\":");
            appendNumber(position.x());
            line.append(",\"y\":");
            appendNumber(position.y());
            line.append('}');
            any = true;
        }
        line.append("],\"ms\":");
        appendNumber(ms);
        line.append(",\"state\":");
        appendNumber(state);
        line.append(",\"type\":\"touch\"}\n");
    } else if (delivery.kind == PacketDecodeWorker::Delivery::Gesture && bytes.size() >= 2) {
        line.append("{\"id\":");
        appendNumber(quint8(bytes.at(0)));
        line.append(",\"ms\":");
        appendNumber(ms);
        line.append(",\"type\":\"gesture\",\"value\":");
        appendNumber(quint8(bytes.at(1)));
        line.append("}\n");
    } else {
        return;
    }
    out << QLatin1String(line.constData(), line.size());
}
