/*
 * Decodes bridge packets on a worker thread and hands the results to an owner that holds all
 * shared state; the worker keeps only the owner pointer. processQueueThread pulls packets from the
 * owner's blocking queue until takePacket reports a stop. processPacket sends each register-read
 * packet to a decoder chosen by its transaction ID, and the decoder may write CSV lines through
 * the owner and queues one or more deliveries. Only after those deliveries is the packet queued as
 * an answer, if a command waits for it.
 */
#include "protocol/packetdecodeworker.h"

#include <QThread>
#include <QTime>
#include <QVector>

#include "link/shownregisters.h"
#include "protocol/touchposition.h"

namespace {
// Packet kinds, selected by transactionID (byte 0).
constexpr quint8 TouchPacket = 0x00;
constexpr quint8 SelfRawPacket = 0x01;
constexpr quint8 SelfNormalizedPacket = 0x05;
constexpr quint8 ApproachModePacket = 0x07;
constexpr quint8 SelfADCPacket = 0x19;
constexpr quint8 FirmwareInformationPacket = 0xFF;
// Only register reads and the bridge's periodic jobs carry decodable values.
constexpr quint8 ReadRegistersCommand = 0x01;
// Byte 4 of a touch packet, the touch state, flags a gesture with this bit.
constexpr quint8 GestureFlag = 0x02;

// Packet bytes of a touch frame: header 0..2, start register 3, touch state 4,
// then positions of three bytes each.
constexpr int TouchStateByte = 4;
constexpr int OneFingerLength = 10;
// The touch job of device mode 0 reads seven registers: one position, the
// gesture pair and a byte this system does not use.
constexpr int OneFingerWithSpareLength = 11;
constexpr int TwoFingerLength = 13;

inline quint8 byteAt(const QByteArray& packet, int index)
{
    return quint8(packet.at(index));
}

inline int positionX(const QByteArray& packet, int first)
{
    return TouchPosition::decode(packet, first).x();
}

inline int positionY(const QByteArray& packet, int first)
{
    return TouchPosition::decode(packet, first).y();
}

QString timeOfDay()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss:zzz"));
}
}

PacketDecodeWorker::PacketDecodeWorker(Owner* owner)
    : owner(owner)
{
}

void PacketDecodeWorker::processQueueThread()
{
    QByteArray packet;
    while (owner->takePacket(packet))
        processPacket(packet);
    // Ending the thread's event loop lets the thread finish once this slot returns, so a stop
    // leaves no second run of the loop.
    QThread::currentThread()->quit();
}

void PacketDecodeWorker::processPacket(const QByteArray& packet)
{
    // Short packets and packets that are not reads are not decoded, but they still reach the
    // answer check below.
    if (packet.size() >= 3 && byteAt(packet, 1) == ReadRegistersCommand) {
        switch (byteAt(packet, 0)) {
        case TouchPacket:
            processTouch(packet);
            break;
        case SelfRawPacket: {
            const QVector<quint32> values = channelValues(packet);
            if (owner->recordingWanted()) {
                QString line = QStringLiteral("%1, Raw Channel Signal, ").arg(timeOfDay());
                for (quint32 value : values)
                    line += QStringLiteral("%1, ").arg(value);
                line += QLatin1Char('\n');
                owner->writeRecordLines(line);
            }
            owner->deliver({Delivery::SelfRaw, QByteArray(), values});
            break;
        }
        case SelfNormalizedPacket: {
            // Each byte after the start register at index 3 is one channel's value, so a 10-byte
            // packet yields six channels.
            const QByteArray values = packet.mid(4);
            if (owner->recordingWanted()) {
                QString line = QStringLiteral("%1, Touch Channel Signal, ").arg(timeOfDay());
                for (char value : values)
                    line += QStringLiteral("%1, ").arg(uint(quint8(value)));
                line += QLatin1Char('\n');
                owner->writeRecordLines(line);
            }
            owner->deliver({Delivery::SelfNormalized, values, {}});
            break;
        }
        case ApproachModePacket:
            // A packet of exactly four bytes has no mode byte, so nothing is delivered for it.
            if (packet.size() > 4)
                owner->deliver({Delivery::ApproachMode, QByteArray(), {byteAt(packet, 4)}});
            break;
        case SelfADCPacket:
            owner->deliver({Delivery::SelfADC, QByteArray(), channelValues(packet)});
            break;
        case FirmwareInformationPacket:
            owner->deliver({Delivery::FirmwareInformation, packet.mid(4), {}});
            break;
        default:
            // Any other transaction ID is treated as a plain register read and may feed the
            // parameter panels.
            processRegisterReport(packet);
            break;
        }
    }
    // Handed over behind the packet's own deliveries, so that the waiting
    // command returns after the values its answer carried have been signalled.
    if (!packet.isEmpty() && owner->awaitsAnswer(packet))
        owner->deliver({Delivery::Answer, packet, {}});
}

void PacketDecodeWorker::processTouch(const QByteArray& packet)
{
    const int length = packet.size();
    // Packets of other lengths give neither a CSV line nor a delivery, but processPacket may still
    // hand them over as an answer.
    if (length != OneFingerLength && length != OneFingerWithSpareLength && length != TwoFingerLength)
        return;

    const bool twoFingers = length == TwoFingerLength;
    const quint8 touchState = byteAt(packet, TouchStateByte);
    const bool gesture = touchState & GestureFlag;
    // The gesture pair follows the positions: 5 + 3 = 8 for one finger and 5 + 2 × 3 = 11 for two,
    // which leaves its two bytes inside lengths 10 and 13.
    const int gestureByte = twoFingers ? 11 : 8;

    if (owner->recordingWanted()) {
        QString lines;
        if (twoFingers) {
            lines = QStringLiteral("%1, Touch Status & Position, %2, %3, %4, %5, %6,\n")
                        .arg(timeOfDay())
                        .arg(touchState & 0x0F)
                        .arg(positionX(packet, 5))
                        .arg(positionY(packet, 5))
                        .arg(positionX(packet, 8))
                        .arg(positionY(packet, 8));
        } else {
            lines = QStringLiteral("%1, Touch Status & Position, %2, %3,\n")
                        .arg(timeOfDay())
                        .arg(positionX(packet, 5))
                        .arg(positionY(packet, 5));
        }
        if (gesture) {
            lines += QStringLiteral("%1, Gesture ID %2, Gesture Value, %3\n")
                         .arg(timeOfDay())
                         .arg(byteAt(packet, gestureByte))
                         .arg(byteAt(packet, gestureByte + 1));
        }
        owner->writeRecordLines(lines);
    }

    // The touch state plus one position is 4 bytes; with two positions it is 7.
    owner->deliver({Delivery::Touch, packet.mid(TouchStateByte, twoFingers ? 7 : 4), {}});
    if (gesture)
        owner->deliver({Delivery::Gesture, packet.mid(gestureByte, 2), {}});
}

void PacketDecodeWorker::processRegisterReport(const QByteArray& packet)
{
    if (packet.size() < 4)
        return;
    const quint32 start = byteAt(packet, 3);
    QVector<quint32> reported;
    // For a start register of 0x10 in a 7-byte packet, this reads addresses 0x10 to 0x12 from
    // bytes 4 to 6.
    for (int i = 0; 4 + i < packet.size(); ++i) {
        const quint32 address = start + quint32(i);
        // Addresses the panels do not show are skipped.
        if (ShownRegisters::contains(address))
            reported << address << byteAt(packet, 4 + i);
    }
    // If no address is shown, nothing is delivered, so the GUI gets no empty parameter list.
    if (!reported.isEmpty())
        owner->deliver({Delivery::Parameters, QByteArray(), reported});
}

QVector<quint32> PacketDecodeWorker::channelValues(const QByteArray& packet)
{
    // Two bytes per channel, low byte first; an odd last byte stands alone.
    QVector<quint32> values;
    // A 9-byte packet reserves (9 − 4 + 1) / 2 = 3 values: bytes 4–5, bytes 6–7 and byte 8 on its
    // own. Packets shorter than 4 bytes give 0 or less, which is clamped to 0.
    values.reserve(qMax(0, (packet.size() - 4 + 1) / 2));
    for (int i = 4; i < packet.size(); i += 2) {
        quint32 value = byteAt(packet, i);
        if (i + 1 < packet.size())
            value += 256u * byteAt(packet, i + 1);
        values.append(value);
    }
    return values;
}
