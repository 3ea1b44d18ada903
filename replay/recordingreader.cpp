#include "replay/recordingreader.h"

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
    // An unsigned decimal of at most seven digits (beyond any value recorded).
    bool number(quint32& value)
    {
        const char* start = p;
        value = 0;
        while (p < end && *p >= '0' && *p <= '9' && p - start < 7)
            value = value * 10 + quint32(*p++ - '0');
        return p > start && (p >= end || *p < '0' || *p > '9');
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

} // namespace

RecordingReader::RecordingReader(int sessionGapMs)
    : sessionGap(sessionGapMs)
{
}

void RecordingReader::clear()
{
    bytes.clear();
    entries.clear();
    sessionList.clear();
    damaged.clear();
    gestures = 0;
    openError.clear();
}

RecordingReader::Status RecordingReader::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        clear();
        openError = file.errorString();
        state = Status::CannotOpen;
        return state;
    }
    return read(file.readAll());
}

RecordingReader::Status RecordingReader::read(const QByteArray& content)
{
    clear();
    bytes = content;
    const char* const data = bytes.constData();
    const qint64 size = bytes.size();
    // A file of short lines has about one packet per 40 bytes.
    entries.reserve(size_t(size / 40 + 1));

    bool anyLine = false;
    int previousTime = -1;      // time of day of the last line placed
    qint64 dayOffset = 0;       // days crossed within the session
    qint64 sessionStart = 0;    // time of day of the session's first line
    int previousLine = 0;       // the line of the last packet placed
    // The position of the session's last one-finger line, -1 before one.
    qint64 lastOneFinger = -1;
    qint64 lineStart = 0;
    int lineNumber = 0;
    ParsedLine parsed;

    const auto startSession = [&](int timeOfDay, int line) {
        Session session;
        session.firstPacket = int(entries.size());
        session.startTimeOfDay = timeOfDay;
        session.firstLine = line;
        sessionList.append(session);
        sessionStart = timeOfDay;
        dayOffset = 0;
        lastOneFinger = -1;
    };

    while (lineStart < size) {
        const char* begin = data + lineStart;
        const char* newline = static_cast<const char*>(std::memchr(begin, '\n', size_t(size - lineStart)));
        const char* lineEnd = newline ? newline : data + size;
        const qint64 next = newline ? (newline - data) + 1 : size;
        ++lineNumber;
        const char* end = lineEnd;
        if (end > begin && end[-1] == '\r')
            --end;
        const qint64 offset = lineStart;
        lineStart = next;
        if (blank(begin, end))
            continue;
        anyLine = true;

        const char* why = parseLine(begin, end, parsed);
        if (why) {
            damaged.append({lineNumber, why});
            continue;
        }

        if (parsed.type == LineType::Gesture) {
            // The processor writes a gesture line right after the touch line
            // of its packet; anywhere else it belongs to no packet.
            Entry* touch = entries.empty() ? nullptr : &entries.back();
            if (!touch || previousLine != lineNumber - 1 || touch->gestureOffset >= 0
                || (Kind(touch->kind) != Kind::OneFinger && Kind(touch->kind) != Kind::TwoFingers)) {
                damaged.append({lineNumber, "a gesture line that does not follow a touch line"});
                continue;
            }
            touch->gestureOffset = offset;
            touch->gestureLength = int(end - begin);
            ++gestures;
            previousLine = lineNumber;
            continue;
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
                sessionList.last().packetCount = int(entries.size()) - sessionList.last().firstPacket;
                startSession(t, lineNumber);
            }
        }
        previousTime = t;
        previousLine = lineNumber;

        Entry entry;
        entry.ms = dayOffset + t - sessionStart;
        entry.offset = offset;
        entry.gestureOffset = -1;
        entry.length = int(end - begin);
        entry.gestureLength = 0;
        entry.line = lineNumber;
        entry.timeOfDay = t;
        entry.channels = quint16(parsed.type == LineType::Raw || parsed.type == LineType::Normalized ? parsed.count : 0);
        entry.state = 0;
        switch (parsed.type) {
        case LineType::OneFinger: {
            entry.kind = quint8(Kind::OneFinger);
            // The registers keep a lifted finger's last position and the line
            // has no state: a line that repeats the one before is a finger
            // that has gone.
            const qint64 position = qint64(parsed.numbers[0]) << 16 | parsed.numbers[1];
            entry.state = position == lastOneFinger ? 0x00 : 0x01;
            lastOneFinger = position;
            break;
        }
        case LineType::TwoFingers:
            entry.kind = quint8(Kind::TwoFingers);
            entry.state = quint8(parsed.numbers[0]);
            break;
        case LineType::Raw:
            entry.kind = quint8(Kind::Raw);
            break;
        default:
            entry.kind = quint8(Kind::Normalized);
            break;
        }
        entries.push_back(entry);
        sessionList.last().durationMs = entry.ms;
    }
    if (!sessionList.isEmpty())
        sessionList.last().packetCount = int(entries.size()) - sessionList.last().firstPacket;

    if (!entries.empty())
        state = Status::Read;
    else
        state = anyLine ? Status::NotARecording : Status::Empty;
    return state;
}

RecordingReader::Packet RecordingReader::packet(int index) const
{
    const Entry& entry = entries[size_t(index)];
    Packet packet;
    packet.kind = Kind(entry.kind);
    packet.ms = entry.ms;
    packet.timeOfDay = entry.timeOfDay;
    packet.line = entry.line;

    const char* begin = bytes.constData() + entry.offset;
    ParsedLine parsed;
    const bool channels = packet.kind == Kind::Raw || packet.kind == Kind::Normalized;
    if (channels)
        packet.values.reserve(entry.channels);
    // The line was read whole when the index was built.
    parseLine(begin, begin + entry.length, parsed, channels ? &packet.values : nullptr);
    if (packet.kind == Kind::OneFinger) {
        packet.state = entry.state;
        packet.first = QPoint(int(parsed.numbers[0]), int(parsed.numbers[1]));
    } else if (packet.kind == Kind::TwoFingers) {
        packet.state = quint8(parsed.numbers[0]);
        packet.first = QPoint(int(parsed.numbers[1]), int(parsed.numbers[2]));
        packet.second = QPoint(int(parsed.numbers[3]), int(parsed.numbers[4]));
    }
    if (entry.gestureOffset >= 0) {
        const char* g = bytes.constData() + entry.gestureOffset;
        ParsedLine gesture;
        parseLine(g, g + entry.gestureLength, gesture);
        packet.gesture = true;
        packet.gestureId = quint8(gesture.numbers[0]);
        packet.gestureValue = quint8(gesture.numbers[1]);
    }
    // The gesture bit says whether the packet carried a gesture, and the
    // gesture line is what shows it was.
    if (packet.kind == Kind::OneFinger || packet.kind == Kind::TwoFingers)
        packet.state = quint8((packet.state & ~0x02) | (packet.gesture ? 0x02 : 0));
    return packet;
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
    const auto first = entries.cbegin() + s.firstPacket;
    const auto last = first + s.packetCount;
    const auto after = std::upper_bound(first, last, ms, [](qint64 t, const Entry& e) { return t < e.ms; });
    return after == first ? s.firstPacket : int(after - entries.cbegin()) - 1;
}

int RecordingReader::normalizedChannels(int session) const
{
    if (session < 0 || session >= sessionList.size())
        return 0;
    const Session& s = sessionList.at(session);
    int most = 0;
    for (int i = s.firstPacket; i < s.firstPacket + s.packetCount; ++i) {
        const Entry& e = entries[size_t(i)];
        if (Kind(e.kind) == Kind::Normalized)
            most = qMax(most, int(e.channels));
    }
    return most;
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
