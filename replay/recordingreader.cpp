#include "replay/recordingreader.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <cstring>

namespace {

// What one line of a recording says, before it is placed on the time line.
enum class LineType { OneFinger, TwoFingers, Gesture, Raw, Normalized };

// A raw or normalized packet has one length byte in its frame, of which the
// header and start register take four; no recorded line holds more values.
constexpr int MaxChannels = 255;
constexpr quint32 MaxCoordinate = 0x0FFF;

struct ParsedLine
{
    LineType type = LineType::OneFinger;
    int timeOfDay = 0;
    int count = 0;
    quint32 numbers[5] = {};
};

class Cursor
{
public:
    Cursor(const char* begin, const char* end) : p(begin), end(end) {}

    bool take(const char* text)
    {
        const size_t n = std::strlen(text);
        if (size_t(end - p) < n || std::memcmp(p, text, n) != 0)
            return false;
        p += n;
        return true;
    }
    void skipBlanks()
    {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
    }
    bool atEnd() const { return p >= end; }
    // An unsigned decimal. One of more than seven digits is beyond any value
    // recorded: it is taken whole and read as the largest value, so that it
    // counts as out of range rather than as no number.
    bool number(quint32& value)
    {
        const char* start = p;
        value = 0;
        while (p < end && *p >= '0' && *p <= '9') {
            value = p - start < 7 ? value * 10 + quint32(*p - '0') : 0xFFFFFFFFu;
            ++p;
        }
        return p > start;
    }
    bool twoDigits(int& value, int limit)
    {
        if (end - p < 2 || p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9')
            return false;
        value = (p[0] - '0') * 10 + (p[1] - '0');
        p += 2;
        return value < limit;
    }
    bool threeDigits(int& value)
    {
        if (end - p < 3)
            return false;
        value = 0;
        for (int i = 0; i < 3; ++i) {
            if (p[i] < '0' || p[i] > '9')
                return false;
            value = value * 10 + (p[i] - '0');
        }
        p += 3;
        return true;
    }

    // "a, b, c," or "a, b, c, ": every value followed by a comma. Values are
    // counted into count; those that fit go to out (up to capacity).
    const char* list(quint32 limit, quint32* out, int capacity, int& count, QVector<quint32>* values)
    {
        count = 0;
        for (;;) {
            skipBlanks();
            if (atEnd())
                return nullptr;
            quint32 value = 0;
            if (!number(value))
                return "a value is not a number";
            if (value > limit)
                return "a value is out of range";
            skipBlanks();
            if (!take(","))
                return "a value is not followed by a comma";
            if (count < capacity)
                out[count] = value;
            if (values)
                values->append(value);
            if (++count > MaxChannels)
                return "too many values for one packet";
        }
    }

private:
    const char* p;
    const char* end;
};

// Reads one line (without its line end). Returns nullptr, or why the line is
// not one that a recording writes. values, when given, receives the channel
// values of a raw or normalized line.
const char* parseLine(const char* begin, const char* end, ParsedLine& parsed, QVector<quint32>* values = nullptr)
{
    Cursor c(begin, end);
    int hours = 0, minutes = 0, seconds = 0, ms = 0;
    if (!c.twoDigits(hours, 24) || !c.take(":") || !c.twoDigits(minutes, 60) || !c.take(":")
        || !c.twoDigits(seconds, 60) || !c.take(":") || !c.threeDigits(ms))
        return "no time of day (HH:mm:ss:zzz) at its start";
    parsed.timeOfDay = ((hours * 60 + minutes) * 60 + seconds) * 1000 + ms;
    if (!c.take(", "))
        return "no comma after the time of day";

    if (c.take("Touch Status & Position, ")) {
        const char* why = c.list(MaxCoordinate, parsed.numbers, 5, parsed.count, nullptr);
        if (why)
            return why;
        if (parsed.count == 2)
            parsed.type = LineType::OneFinger;
        else if (parsed.count == 5 && parsed.numbers[0] <= 0x0F)
            parsed.type = LineType::TwoFingers;
        else
            return "a touch line holds neither one position nor a state and two";
        return nullptr;
    }
    if (c.take("Gesture ID ")) {
        quint32 id = 0, value = 0;
        if (!c.number(id) || id > 0xFF || !c.take(", Gesture Value, ") || !c.number(value) || value > 0xFF)
            return "a gesture line without its identifier and value";
        c.skipBlanks();
        if (!c.atEnd())
            return "text after the gesture value";
        parsed.type = LineType::Gesture;
        parsed.numbers[0] = id;
        parsed.numbers[1] = value;
        parsed.count = 2;
        return nullptr;
    }
    const bool raw = c.take("Raw Channel Signal, ");
    if (raw || c.take("Touch Channel Signal, ")) {
        parsed.type = raw ? LineType::Raw : LineType::Normalized;
        return c.list(raw ? 0xFFFF : 0xFF, parsed.numbers, 0, parsed.count, values);
    }
    // The raw and normalized lines of a packet without values end in a
    // blank after the comma, which a text editor may have trimmed.
    const bool trimmedRaw = c.take("Raw Channel Signal,");
    if (trimmedRaw || c.take("Touch Channel Signal,")) {
        c.skipBlanks();
        if (c.atEnd()) {
            parsed.type = trimmedRaw ? LineType::Raw : LineType::Normalized;
            parsed.count = 0;
            return nullptr;
        }
    }
    return "not a touch, gesture or channel signal line";
}

bool blank(const char* begin, const char* end)
{
    for (const char* p = begin; p < end; ++p) {
        if (*p != ' ' && *p != '\t')
            return false;
    }
    return true;
}

// A line of the file without its line end.
bool blankOrStrip(const char* begin, const char*& end)
{
    if (end > begin && end[-1] == '\r')
        --end;
    return blank(begin, end);
}

bool isTouch(RecordingReader::Kind kind)
{
    return kind == RecordingReader::Kind::OneFinger || kind == RecordingReader::Kind::TwoFingers;
}

} // namespace

RecordingReader::RecordingReader(int sessionGapMs)
    : sessionGap(sessionGapMs)
{
}

RecordingReader::~RecordingReader() = default;
RecordingReader::RecordingReader(RecordingReader&&) noexcept = default;
RecordingReader& RecordingReader::operator=(RecordingReader&&) noexcept = default;

void RecordingReader::clear()
{
    device.reset();
    blocks.clear();
    liftedRuns.clear();
    carried.offset = -1;
    packets = 0;
    cachedBlock = -1;
    blockPackets.clear();
    sessionChannels.clear();
    sessionList.clear();
    damaged.clear();
    gestures = 0;
    openError.clear();
}

RecordingReader::Status RecordingReader::load(const QString& path)
{
    clear();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        openError = file->errorString();
        state = Status::CannotOpen;
        return state;
    }
    index(*file);
    device = std::move(file);
    return state;
}

RecordingReader::Status RecordingReader::read(const QByteArray& content)
{
    clear();
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(content);
    buffer->open(QIODevice::ReadOnly);
    index(*buffer);
    device = std::move(buffer);
    return state;
}

RecordingReader::Status RecordingReader::probe(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::CannotOpen;
    const QByteArray head = file.read(MaxLineBytes);
    // A line cut by the end of what was read is not judged.
    const bool whole = file.atEnd();
    bool anyLine = false;
    qint64 start = 0;
    ParsedLine parsed;
    while (start < head.size()) {
        const char* begin = head.constData() + start;
        const char* newline = static_cast<const char*>(std::memchr(begin, '\n', size_t(head.size() - start)));
        if (!newline && !whole)
            break;
        const char* end = newline ? newline : head.constData() + head.size();
        start = (end - head.constData()) + 1;
        if (blankOrStrip(begin, end))
            continue;
        anyLine = true;
        if (!parseLine(begin, end, parsed))
            return Status::Read;
    }
    return anyLine ? Status::NotARecording : Status::Empty;
}

RecordingReader::Status RecordingReader::index(QIODevice& in)
{
    bool anyLine = false;
    int previousTime = -1;      // time of day of the last line placed
    qint64 dayOffset = 0;       // days crossed within the session
    qint64 sessionStart = 0;    // time of day of the session's first line
    int previousLine = 0;       // the line of the last packet or gesture placed
    // The session's newest run of one-finger lines at one position (-1
    // before one): its position, the packets of its first and last lines and
    // their times. Whether its repeats are a lift is known once it ends.
    qint64 runPosition = -1;
    int runFirst = 0, runLast = 0;
    qint64 runFirstMs = 0, runLastMs = 0;
    int lineNumber = 0;
    int blockFill = 0;          // packets in the newest block
    bool lastTakesGesture = false; // the newest packet is a touch without a gesture line yet
    ParsedLine parsed;

    const auto endRun = [&] {
        if (runPosition >= 0 && runLast > runFirst && runLastMs - runFirstMs > LiftAfterMs)
            liftedRuns.push_back({runFirst + 1, runLast});
        runPosition = -1;
    };

    const auto startSession = [&](int timeOfDay, int line) {
        endRun();
        Session session;
        session.firstPacket = packets;
        session.startTimeOfDay = timeOfDay;
        session.firstLine = line;
        sessionList.append(session);
        sessionChannels.append(0);
        sessionStart = timeOfDay;
        dayOffset = 0;
        blockFill = PacketsPerBlock; // a block never spans two sessions
    };

    const auto takeLine = [&](const char* begin, const char* end, qint64 offset, bool tooLong) {
        ++lineNumber;
        if (!tooLong && blankOrStrip(begin, end))
            return;
        anyLine = true;
        const char* why = tooLong ? "far too long for a line that a recording writes" : parseLine(begin, end, parsed);
        if (why) {
            damaged.append({lineNumber, why});
            return;
        }
        if (parsed.type == LineType::Gesture) {
            // The processor writes a gesture line right after the touch line
            // of its packet; anywhere else it belongs to no packet.
            if (!lastTakesGesture || previousLine != lineNumber - 1) {
                damaged.append({lineNumber, "a gesture line that does not follow a touch line"});
                return;
            }
            lastTakesGesture = false;
            ++gestures;
            previousLine = lineNumber;
            return;
        }

        // Place the line on its session's time line.
        const int t = parsed.timeOfDay;
        if (previousTime < 0) {
            startSession(t, lineNumber);
        } else {
            const int delta = t - previousTime;
            if (delta < 0 && delta + DayMs <= sessionGap) {
                dayOffset += DayMs;     // the session went on past midnight
            } else if (delta < 0 || delta > sessionGap) {
                sessionList.last().packetCount = packets - sessionList.last().firstPacket;
                startSession(t, lineNumber);
            }
        }
        previousTime = t;
        previousLine = lineNumber;
        const qint64 ms = dayOffset + t - sessionStart;
        if (blockFill == PacketsPerBlock) {
            blocks.push_back({offset, ms, packets, lineNumber});
            blockFill = 0;
        }
        ++blockFill;
        ++packets;
        sessionList.last().durationMs = ms;
        lastTakesGesture = parsed.type == LineType::OneFinger || parsed.type == LineType::TwoFingers;
        if (parsed.type == LineType::OneFinger) {
            const qint64 position = qint64(parsed.numbers[0]) << 16 | parsed.numbers[1];
            if (position != runPosition) {
                endRun();
                runPosition = position;
                runFirst = packets - 1;
                runFirstMs = ms;
            }
            runLast = packets - 1;
            runLastMs = ms;
        } else if (parsed.type == LineType::Normalized)
            sessionChannels.last() = qMax(sessionChannels.last(), parsed.count);
    };

    // The file in pieces; a line cut by the end of a piece is carried over
    // (a line longer than any a recording writes only counted, not kept).
    QByteArray chunk(ChunkBytes, Qt::Uninitialized);
    QByteArray carry;
    qint64 carryOffset = 0;
    bool skippingLong = false;
    qint64 chunkOffset = 0;
    for (;;) {
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n <= 0)
            break;
        const char* const data = chunk.constData();
        const char* p = data;
        const char* const end = data + n;
        while (p < end) {
            const char* newline = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (!newline) {
                if (carry.isEmpty() && !skippingLong)
                    carryOffset = chunkOffset + (p - data);
                if (!skippingLong && carry.size() + (end - p) > MaxLineBytes) {
                    skippingLong = true;
                    carry.clear();
                } else if (!skippingLong) {
                    carry.append(p, int(end - p));
                }
                break;
            }
            if (skippingLong) {
                takeLine(nullptr, nullptr, carryOffset, true);
                skippingLong = false;
            } else if (!carry.isEmpty()) {
                if (carry.size() + (newline - p) > MaxLineBytes) {
                    takeLine(nullptr, nullptr, carryOffset, true);
                } else {
                    carry.append(p, int(newline - p));
                    takeLine(carry.constData(), carry.constData() + carry.size(), carryOffset, false);
                }
                carry.clear();
            } else {
                takeLine(p, newline, chunkOffset + (p - data), newline - p > MaxLineBytes);
            }
            p = newline + 1;
        }
        chunkOffset += n;
    }
    if (skippingLong)
        takeLine(nullptr, nullptr, carryOffset, true);
    else if (!carry.isEmpty())
        takeLine(carry.constData(), carry.constData() + carry.size(), carryOffset, false);

    endRun();
    if (!sessionList.isEmpty())
        sessionList.last().packetCount = packets - sessionList.last().firstPacket;
    blocks.shrink_to_fit();
    liftedRuns.shrink_to_fit();
    damaged.squeeze();
    if (packets > 0)
        state = Status::Read;
    else
        state = anyLine ? Status::NotARecording : Status::Empty;
    return state;
}

int RecordingReader::blockOf(int index) const
{
    const auto after = std::upper_bound(blocks.cbegin(), blocks.cend(), index,
                                        [](int i, const Block& b) { return i < b.firstPacket; });
    return int(after - blocks.cbegin()) - 1;
}

const RecordingReader::Packet& RecordingReader::cached(int index) const
{
    const int b = blockOf(index);
    if (b == cachedBlock)
        return blockPackets[size_t(index - blocks[size_t(b)].firstPacket)];

    const Block& block = blocks[size_t(b)];
    const int count = (size_t(b) + 1 < blocks.size() ? blocks[size_t(b) + 1].firstPacket : packets) - block.firstPacket;
    blockPackets.clear();
    blockPackets.reserve(size_t(count));
    cachedBlock = b;

    // The lines again, from the block's first packet line on, taken as the
    // index took them: blank and damaged lines skipped, a gesture line kept
    // with the touch line right before it.
    const int blockFirst = block.firstPacket;
    int lineNumber = block.line - 1;
    int previousLine = 0;
    int previousTime = -1;
    qint64 ms = block.ms;
    ParsedLine parsed;
    // Played in order, a block begins where the one before stopped reading,
    // or at the line that it read one too many: taken as it is, since a seek
    // back would throw away what the device has read ahead.
    bool ok = device != nullptr;
    bool fromCarried = false;
    if (ok && device->pos() != block.offset) {
        fromCarried = carried.offset == block.offset && device->pos() == carried.end;
        if (!fromCarried)
            ok = device->seek(block.offset);
    }
    carried.offset = -1;
    if (lineBuffer.size() < MaxLineBytes + 3)
        lineBuffer.resize(MaxLineBytes + 3);
    char* const line = lineBuffer.data();
    while (ok && !(int(blockPackets.size()) == count && lineNumber > previousLine)) {
        const qint64 lineStart = fromCarried ? block.offset : device->pos();
        qint64 length = 0;
        if (fromCarried) {
            length = carried.length;
            fromCarried = false;
        } else {
            length = device->readLine(line, MaxLineBytes + 3);
        }
        if (length <= 0)
            break;
        ++lineNumber;
        const bool lineEnd = line[length - 1] == '\n';
        if (!lineEnd && !device->atEnd()) {
            // Too long for a recording's line: skipped to its end.
            while (!device->atEnd() && !device->readLine(MaxLineBytes).endsWith('\n')) {
            }
            continue;
        }
        const char* begin = line;
        const char* end = begin + length - (lineEnd ? 1 : 0);
        if (end - begin > MaxLineBytes)
            continue;
        if (blankOrStrip(begin, end))
            continue;
        QVector<quint32> values;
        if (parseLine(begin, end, parsed, &values))
            continue;
        if (parsed.type == LineType::Gesture) {
            if (blockPackets.empty() || previousLine != lineNumber - 1 || blockPackets.back().gesture
                || !isTouch(blockPackets.back().kind))
                continue;
            Packet& touch = blockPackets.back();
            touch.gesture = true;
            touch.gestureId = quint8(parsed.numbers[0]);
            touch.gestureValue = quint8(parsed.numbers[1]);
            previousLine = lineNumber;
            continue;
        }
        if (int(blockPackets.size()) == count) {
            // The next block's first line, kept for it.
            carried = {lineStart, device->pos(), length};
            break;
        }
        if (previousTime >= 0) {
            const int delta = parsed.timeOfDay - previousTime;
            ms += delta < 0 ? delta + DayMs : delta;
        }
        previousTime = parsed.timeOfDay;
        previousLine = lineNumber;

        Packet packet;
        packet.ms = ms;
        packet.timeOfDay = parsed.timeOfDay;
        packet.line = lineNumber;
        switch (parsed.type) {
        case LineType::OneFinger: {
            packet.kind = Kind::OneFinger;
            packet.first = QPoint(int(parsed.numbers[0]), int(parsed.numbers[1]));
            // The line has no state: the index knows the runs of one
            // position that were too long for a finger still touching.
            packet.state = lifted(blockFirst + int(blockPackets.size())) ? 0x00 : 0x01;
            break;
        }
        case LineType::TwoFingers:
            packet.kind = Kind::TwoFingers;
            packet.state = quint8(parsed.numbers[0]);
            packet.first = QPoint(int(parsed.numbers[1]), int(parsed.numbers[2]));
            packet.second = QPoint(int(parsed.numbers[3]), int(parsed.numbers[4]));
            break;
        case LineType::Raw:
            packet.kind = Kind::Raw;
            packet.values = values;
            break;
        default:
            packet.kind = Kind::Normalized;
            packet.values = values;
            break;
        }
        blockPackets.push_back(packet);
    }
    // A file cut or changed since it was read: its missing packets are
    // lifted fingers, so that every index still has a packet.
    while (int(blockPackets.size()) < count) {
        Packet missing;
        missing.ms = ms;
        blockPackets.push_back(missing);
    }
    // The gesture bit says whether the packet carried a gesture, and the
    // gesture line is what shows it was.
    for (Packet& packet : blockPackets) {
        if (isTouch(packet.kind))
            packet.state = quint8((packet.state & ~0x02) | (packet.gesture ? 0x02 : 0));
    }
    return blockPackets[size_t(index - block.firstPacket)];
}

bool RecordingReader::lifted(int index) const
{
    const auto after = std::upper_bound(liftedRuns.cbegin(), liftedRuns.cend(), index,
                                        [](int i, const LiftedRun& run) { return i < run.first; });
    return after != liftedRuns.cbegin() && index <= (after - 1)->last;
}

RecordingReader::Packet RecordingReader::packet(int index) const
{
    return cached(index);
}

qint64 RecordingReader::indexBytes() const
{
    return qint64(blocks.capacity() * sizeof(Block)) + qint64(liftedRuns.capacity() * sizeof(LiftedRun))
        + qint64(sessionList.capacity()) * qint64(sizeof(Session))
        + qint64(sessionChannels.capacity()) * qint64(sizeof(int))
        + qint64(damaged.capacity()) * qint64(sizeof(DamagedLine));
}

int RecordingReader::sessionOf(int index) const
{
    const auto after = std::upper_bound(sessionList.cbegin(), sessionList.cend(), index,
                                        [](int i, const Session& s) { return i < s.firstPacket; });
    return int(after - sessionList.cbegin()) - 1;
}

int RecordingReader::packetAt(int session, qint64 ms) const
{
    if (session < 0 || session >= sessionList.size())
        return -1;
    const Session& s = sessionList.at(session);
    // The session's blocks by the time of their first packet, then the
    // packets of the one block that holds the time.
    const auto first = blocks.cbegin() + blockOf(s.firstPacket);
    const auto last = blocks.cbegin() + blockOf(s.firstPacket + s.packetCount - 1) + 1;
    const auto after = std::upper_bound(first, last, ms, [](qint64 t, const Block& b) { return t < b.ms; });
    if (after == first)
        return s.firstPacket;
    const Block& block = *(after - 1);
    const int end = after == last ? s.firstPacket + s.packetCount : after->firstPacket;
    int found = block.firstPacket;
    for (int i = block.firstPacket + 1; i < end && msAt(i) <= ms; ++i)
        found = i;
    return found;
}

int RecordingReader::normalizedChannels(int session) const
{
    return session < 0 || session >= sessionChannels.size() ? 0 : sessionChannels.at(session);
}

QString RecordingReader::timeOfDayText(qint64 msOfDay)
{
    const qint64 t = ((msOfDay % DayMs) + DayMs) % DayMs;
    return QStringLiteral("%1:%2:%3:%4")
        .arg(t / 3600000, 2, 10, QLatin1Char('0'))
        .arg(t / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(t / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(t % 1000, 3, 10, QLatin1Char('0'));
}
