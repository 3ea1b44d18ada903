/*
 * Turns the reader's packets into bridge transactions and sends them from a precise 4 ms timer.
 * play ties a session time (anchorMs) to an elapsed clock, and each tick sends, in a batch of at
 * most 128, every packet whose recorded time the clock, scaled by the speed, has passed. Seek,
 * step and speed changes move currentPacket or tie the clock to a new time. currentPacket is the
 * packet sent last (-1 before the first), and firstPacket and endPacket bound everything to the
 * chosen session, so nothing plays before setSession. At speed 0 the timer fires at 0 ms and
 * packets go out without waiting on time, held back only by the backlog probe.
 */
#include "replay/replaysource.h"

#include <QtGlobal>

namespace {
// transactionIDs of the bridge's jobs, which select the packet kind.
constexpr quint8 TouchTransaction = 0x00;
constexpr quint8 SelfRawTransaction = 0x01;
constexpr quint8 SelfNormalizedTransaction = 0x05;
constexpr quint8 ReadRegisters = 0x01;
// Where the touch job's read starts; nothing downstream reads it back.
constexpr quint8 TouchStartRegister = 0x10;
constexpr quint8 ChannelStartRegister = 0x00;
// A tick's worth at most, so that the event loop keeps turning at speed 0.
constexpr int BatchLimit = 128;
constexpr int TickMs = 4;

// Packs both coordinates into three bytes as 12-bit values: the top 8 bits of x, then the top 8
// bits of y, then x's low nibble over y's low nibble. For example, (0x123, 0x456) gives 0x12,
// 0x45, 0x36. Coordinates outside 0 to 4095 keep only their low 12 bits.
void appendPosition(QByteArray& data, const QPoint& p)
{
    const quint32 x = quint32(p.x()) & 0x0FFF;
    const quint32 y = quint32(p.y()) & 0x0FFF;
    data.append(char(x >> 4));
    data.append(char(y >> 4));
    data.append(char(((x & 0x0F) << 4) | (y & 0x0F)));
}
}

ReplaySource::ReplaySource(const RecordingReader& reader, QObject* parent)
    : QObject(parent)
    , reader(reader)
{
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &ReplaySource::tick);
}

ReplaySource::Transaction ReplaySource::transactionOf(const RecordingReader::Packet& packet)
{
    using Kind = RecordingReader::Kind;
    Transaction t;
    t.commandID = ReadRegisters;
    switch (packet.kind) {
    case Kind::OneFinger:
    case Kind::TwoFingers:
        t.transactionID = TouchTransaction;
        t.data.append(char(TouchStartRegister));
        t.data.append(char(packet.state));
        appendPosition(t.data, packet.first);
        if (packet.kind == Kind::TwoFingers)
            appendPosition(t.data, packet.second);
        // The gesture bytes come after the positions, so one finger makes 7 data bytes and two
        // fingers make 10.
        t.data.append(char(packet.gestureId));
        t.data.append(char(packet.gestureValue));
        break;
    case Kind::Raw:
        t.transactionID = SelfRawTransaction;
        t.data.append(char(ChannelStartRegister));
        // Two bytes per channel, low byte first; bits above 16 are dropped.
        for (quint32 value : packet.values) {
            t.data.append(char(value & 0xFF));
            t.data.append(char((value >> 8) & 0xFF));
        }
        break;
    case Kind::Normalized:
        t.transactionID = SelfNormalizedTransaction;
        t.data.append(char(ChannelStartRegister));
        // The char conversion keeps only each value's low 8 bits.
        for (quint32 value : packet.values)
            t.data.append(char(value));
        break;
    }
    return t;
}

int ReplaySource::firstPacket() const
{
    // With no session chosen, both bounds are 0, so the range of packets is empty.
    return sessionIndex < 0 ? 0 : reader.sessions().at(sessionIndex).firstPacket;
}

int ReplaySource::endPacket() const
{
    if (sessionIndex < 0)
        return 0;
    const RecordingReader::Session& s = reader.sessions().at(sessionIndex);
    return s.firstPacket + s.packetCount;
}

bool ReplaySource::setSession(int session)
{
    if (session < 0 || session >= reader.sessions().size())
        return false;
    // The timer is stopped before the session changes, so no tick sends from the old session's
    // range.
    pause();
    sessionIndex = session;
    currentPacket = -1;
    maxLag = 0;
    return true;
}

void ReplaySource::setSpeed(double factor)
{
    // Re-anchored where the replay is now, so the pace changes from here on.
    const qint64 now = isPlaying() ? anchorMs + qint64(clock.elapsed() * speedFactor) : 0;
    // Zero and negative factors become 0, and others are clamped: 10 becomes 8, and 0.1 becomes
    // 0.25.
    speedFactor = factor <= 0 ? 0 : qBound(MinSpeed, factor, MaxSpeed);
    if (isPlaying()) {
        // At speed 0, ticks ignore the clock, so the anchor is set to the last sent packet's time.
        anchorAt(speedFactor > 0 ? now : currentMs());
        timer.start(speedFactor > 0 ? TickMs : 0);
    }
}

qint64 ReplaySource::currentMs() const
{
    return currentPacket < 0 ? 0 : reader.msAt(currentPacket);
}

void ReplaySource::anchorAt(qint64 ms)
{
    anchorMs = ms;
    clock.start();
}

void ReplaySource::play()
{
    if (sessionIndex < 0 || isPlaying())
        return;
    // A replay that has sent its session's last packet starts over on play.
    if (currentPacket + 1 >= endPacket())
        currentPacket = -1; // from the start again
    // The next packet follows the last one sent after their recorded gap.
    anchorAt(currentPacket < 0 ? reader.msAt(firstPacket()) : currentMs());
    timer.start(speedFactor > 0 ? TickMs : 0);
    emit playingChangedSignal(true);
}

void ReplaySource::pause()
{
    if (!isPlaying())
        return;
    timer.stop();
    emit playingChangedSignal(false);
}

void ReplaySource::send(int index)
{
    const RecordingReader::Packet packet = reader.packet(index);
    const Transaction t = transactionOf(packet);
    // Set before the signals, so a receiver calling current() sees this packet.
    currentPacket = index;
    emit transactionSignal(t.transactionID, t.commandID, t.i2cStatus, t.data);
    emit positionChangedSignal(index, packet.ms);
}

void ReplaySource::stepForward()
{
    pause();
    if (sessionIndex < 0)
        return;
    const int next = currentPacket < 0 ? firstPacket() : currentPacket + 1;
    if (next < endPacket())
        send(next);
}

void ReplaySource::stepBack()
{
    pause();
    // Nothing happens before the first packet is sent or at the session's first packet.
    if (sessionIndex < 0 || currentPacket <= firstPacket())
        return;
    send(currentPacket - 1);
}

void ReplaySource::seek(qint64 ms)
{
    if (sessionIndex < 0)
        return;
    // Returns -1 only for a session that does not exist; earlier times give the first packet.
    const int index = reader.packetAt(sessionIndex, ms);
    if (index < 0)
        return;
    send(index);
    if (isPlaying())
        anchorAt(reader.msAt(index));
}

void ReplaySource::tick()
{
    const int end = endPacket();
    // -1 marks speed 0: no packet waits for its time.
    const qint64 due = speedFactor > 0 ? anchorMs + qint64(clock.elapsed() * speedFactor) : -1;
    for (int sent = 0; sent < BatchLimit; ++sent) {
        const int next = currentPacket < 0 ? firstPacket() : currentPacket + 1;
        if (next >= end) {
            // Looping needs a non-empty session. The replay goes back to before the first packet,
            // and the next tick sends it.
            if (looping && end > firstPacket()) {
                currentPacket = -1;
                anchorAt(reader.msAt(firstPacket()));
                return;
            }
            pause();
            emit finishedSignal();
            return;
        }
        // The next packet is not due yet, so this batch ends.
        if (due >= 0 && reader.msAt(next) > due)
            return;
        // The receiver has BacklogLimit packets still unhandled, so sending waits for a later tick
        // and lag grows.
        if (backlog && backlog() >= BacklogLimit)
            return;
        // For example, with due at 1000 ms and the packet recorded at 940 ms, this packet went out
        // 60 ms late.
        if (due >= 0)
            maxLag = qMax(maxLag, due - reader.msAt(next));
        send(next);
        // A receiver of the signals may have paused the replay, so the batch stops there.
        if (!isPlaying())
            return; // a receiver paused the replay
    }
}
