#pragma once

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QVector>
#include <vector>

// Reads the CSV lines that the processor's recording writes (touch with one or
// two positions, the gesture line after its touch line, raw and normalized
// channel signals, each stamped with the time of day as HH:mm:ss:zzz) back
// into packets on a time line.
//
// A recording file is appended to by every recording, so it holds many
// sessions one after another: a session ends where the time of day jumps back
// or forward by more than the session gap. A jump back from just before
// midnight to just after it is the same session going on. Lines that cannot
// be read are counted with their line numbers and skipped; nothing in a file
// stops the reading.
//
// Only an index is kept per packet (its place in the file and its time); a
// packet's values are read from the file's bytes when it is asked for, so a
// file of a million lines costs little more memory than its own size.
class RecordingReader
{
public:
    enum class Status {
        Read,           // at least one packet
        Empty,          // no line at all (blank lines only)
        NotARecording,  // lines, but none that a recording writes
        CannotOpen
    };

    enum class Kind : quint8 { OneFinger, TwoFingers, Raw, Normalized };

    struct Packet
    {
        Kind kind = Kind::OneFinger;
        qint64 ms = 0;          // from the start of its session
        int timeOfDay = 0;      // ms since midnight, as recorded
        int line = 0;           // 1-based line number in the file
        // Touch: the state's low nibble as recorded (two fingers). A one-finger
        // line does not carry the state: its finger counts as down unless the
        // line repeats the position of the session's one-finger line before
        // it (a lifted finger leaves its last position in the registers). The
        // gesture bit follows whether a gesture line came with the touch line.
        quint8 state = 0;
        QPoint first;
        QPoint second;
        bool gesture = false;
        quint8 gestureId = 0;
        quint8 gestureValue = 0;
        // Raw: one 16-bit value per channel; normalized: one byte each.
        QVector<quint32> values;
    };

    struct Session
    {
        int firstPacket = 0;
        int packetCount = 0;
        int startTimeOfDay = 0; // ms since midnight
        qint64 durationMs = 0;  // time of its last packet
        int firstLine = 0;
    };

    struct DamagedLine
    {
        int line;
        const char* reason;
    };

    // Two reports of a running kit are milliseconds apart; a pause longer
    // than this is another recording.
    static constexpr int DefaultSessionGapMs = 3000;
    static constexpr int DayMs = 24 * 60 * 60 * 1000;

    explicit RecordingReader(int sessionGapMs = DefaultSessionGapMs);

    Status load(const QString& path);
    Status read(const QByteArray& content);

    Status status() const { return state; }
    // Why the file could not be opened (CannotOpen).
    QString errorString() const { return openError; }
    int packetCount() const { return int(entries.size()); }
    const QVector<Session>& sessions() const { return sessionList; }
    const QVector<DamagedLine>& damagedLines() const { return damaged; }
    int gestureCount() const { return gestures; }

    // The packet at index (0 <= index < packetCount()).
    Packet packet(int index) const;
    Kind kindAt(int index) const { return Kind(entries[size_t(index)].kind); }
    qint64 msAt(int index) const { return entries[size_t(index)].ms; }
    int sessionOf(int index) const;
    // The last packet of session at or before ms from its start (its first
    // packet for earlier times), or -1 for a session that does not exist.
    int packetAt(int session, qint64 ms) const;
    // The most normalized channels in one line of session (0 when it has none).
    int normalizedChannels(int session) const;

    // "HH:mm:ss:zzz" for ms since midnight (wrapping past midnight).
    static QString timeOfDayText(qint64 msOfDay);

private:
    struct Entry
    {
        qint64 ms;
        qint64 offset;           // of the packet's line
        qint64 gestureOffset;    // of its gesture line, -1 without one
        int length;
        int gestureLength;
        int line;
        int timeOfDay;
        quint16 channels;        // values in a raw or normalized line
        quint8 kind;
        quint8 state;
    };

    void clear();

    QByteArray bytes;
    std::vector<Entry> entries;
    QVector<Session> sessionList;
    QVector<DamagedLine> damaged;
    int gestures = 0;
    int sessionGap;
    Status state = Status::Empty;
    QString openError;
};
