#pragma once

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QVector>
#include <memory>
#include <vector>

class QIODevice;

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
// The file is read once as a stream, in pieces of ChunkBytes, and stays
// open: the index keeps one entry per block of up to PacketsPerBlock packets
// (where its first line begins, its time, its line number), and a packet's
// values are read again from the file when it is asked for, a block at a
// time. So a recording of any size (beyond 2 GiB as well) costs a fixed
// buffer and an index of about a percent of the file, and playing it in
// order reads each block once.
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
        // line does not carry the state: its finger counts as lifted where
        // the line repeats the position of the session's one-finger line
        // before it within a run of that position lasting longer than
        // LiftAfterMs (a lifted finger leaves its last position in the
        // registers), and as down everywhere else. The gesture bit follows
        // whether a gesture line came with the touch line.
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

    // A one-finger position repeated over longer than this is a lifted
    // finger; over a shorter time, a finger moving slowly. A finger creeping
    // across the pad stays on one position for a few reports (up to 7 at the
    // kit's 2 ms pace, 14 ms), while a lift lasts for hundreds of reports and
    // even the kit's quickest lift between two taps lasts 100 ms: 40 ms keeps
    // both apart by a factor of about three. The run is measured in recorded
    // time, not in lines, so that the rule holds at any job period.
    static constexpr int LiftAfterMs = 40;

    // Packets whose place in the file one index entry keeps.
    static constexpr int PacketsPerBlock = 64;
    // The piece of the file read at a time while the index is built.
    static constexpr int ChunkBytes = 1 << 20;
    // No line a recording writes comes near this; a longer one is damaged and
    // is not kept in memory while it is skipped.
    static constexpr int MaxLineBytes = 64 * 1024;

    explicit RecordingReader(int sessionGapMs = DefaultSessionGapMs);
    ~RecordingReader();
    RecordingReader(RecordingReader&&) noexcept;
    RecordingReader& operator=(RecordingReader&&) noexcept;

    // Indexes the file and keeps it open to read packets from.
    Status load(const QString& path);
    // The same from bytes in memory (kept, to read packets from).
    Status read(const QByteArray& content);
    // Whether the file is a recording, from its first lines only (up to
    // MaxLineBytes): Read when one of them is a line that a recording
    // writes, NotARecording when none is, Empty for a file of blank lines.
    static Status probe(const QString& path);

    Status status() const { return state; }
    // Why the file could not be opened (CannotOpen).
    QString errorString() const { return openError; }
    int packetCount() const { return packets; }
    const QVector<Session>& sessions() const { return sessionList; }
    const QVector<DamagedLine>& damagedLines() const { return damaged; }
    int gestureCount() const { return gestures; }

    // The packet at index (0 <= index < packetCount()). A packet of a file
    // changed since it was read comes back as a lifted finger at 0, 0.
    Packet packet(int index) const;
    Kind kindAt(int index) const { return cached(index).kind; }
    qint64 msAt(int index) const { return cached(index).ms; }
    int sessionOf(int index) const;
    // The last packet of session at or before ms from its start (its first
    // packet for earlier times), or -1 for a session that does not exist.
    int packetAt(int session, qint64 ms) const;
    // The most normalized channels in one line of session (0 when it has none).
    int normalizedChannels(int session) const;

    // "HH:mm:ss:zzz" for ms since midnight (wrapping past midnight).
    static QString timeOfDayText(qint64 msOfDay);

    // The memory the index takes, in bytes (for the file's: a small fraction).
    qint64 indexBytes() const;

private:
    // Where a block of packets begins: enough to read its packets again
    // without the lines before it. A block never spans two sessions.
    struct Block
    {
        qint64 offset;         // of its first packet's line
        qint64 ms;             // its first packet's time from its session's start
        int firstPacket;
        int line;              // its first packet's line number
    };

    // One-finger packets from first to last (indexes) that repeat a
    // position held longer than LiftAfterMs: lifted fingers.
    struct LiftedRun
    {
        int first;
        int last;
    };

    Status index(QIODevice& device);
    bool lifted(int index) const;
    void clear();
    int blockOf(int index) const;
    // Reads the block holding index into the cache (once).
    const Packet& cached(int index) const;

    std::unique_ptr<QIODevice> device;
    std::vector<Block> blocks;
    std::vector<LiftedRun> liftedRuns;
    int packets = 0;
    mutable int cachedBlock = -1;
    mutable std::vector<Packet> blockPackets;
    // The line read past the end of the cached block (in lineBuffer): where
    // it began, where the device stood after it, and its length.
    struct CarriedLine
    {
        qint64 offset = -1;
        qint64 end = -1;
        qint64 length = 0;
    };
    mutable CarriedLine carried;
    mutable QByteArray lineBuffer;
    QVector<int> sessionChannels; // the most normalized channels per session
    QVector<Session> sessionList;
    QVector<DamagedLine> damaged;
    int gestures = 0;
    int sessionGap;
    Status state = Status::Empty;
    QString openError;
};
