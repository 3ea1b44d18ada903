#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <deque>

namespace kitsim {

// The bridge's outbound side: transaction frames queue up as one byte stream
// and leave in 64-byte input reports (byte 0 report identifier, byte 1 the
// number of stream bytes N, bytes 2..N+1 the stream). Where the stream is
// cut into reports is chosen by a seeded generator (1..62 bytes a report),
// or by a fixed list of sizes, so frames straddle reports as they may on a
// real bridge. Special reads (a one-byte read, a verbatim report) keep their
// place in the queue. Not thread-safe: the kit calls it under its lock.
class ReportStream
{
public:
    static constexpr int ReportSize = 64;
    static constexpr int MaxChunk = ReportSize - 2;

    void clear();
    void setSeed(quint32 seed);
    void setChunkSizes(const QList<int>& sizes);

    // due: wall-clock millisecond from which the item may be read.
    void appendBytes(const QByteArray& bytes, qint64 due);
    void appendOneByteRead(qint64 due);
    void appendRawReport(const QByteArray& report, qint64 due);

    // The next report if the head of the queue is due at `now`; otherwise
    // false, with *nextDue set to when it will be (or -1 when empty).
    bool takeReport(qint64 now, QByteArray& report, qint64* nextDue);

    int pendingBytes() const { return pending; }
    bool isEmpty() const { return items.empty(); }

private:
    enum class Kind { Bytes, OneByte, Raw };
    struct Item
    {
        Kind kind;
        QByteArray bytes;
        int offset;
        qint64 due;
    };
    int nextChunkSize();

    std::deque<Item> items;
    int pending = 0;
    quint32 rng = 1;
    QList<int> fixedSizes;
    int fixedIndex = 0;
};

}
