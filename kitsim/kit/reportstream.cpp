/*
 * Cuts a queue of timed items into 64-byte input reports. The append calls add byte runs, one-byte
 * reads or verbatim reports, each with a due time, and takeReport hands out the head item once it
 * is due. Chunk sizes cycle through the fixed list when one is set, and otherwise come from a
 * seeded xorshift32 generator. pending counts only the stream bytes not yet taken.
 */
#include "kitsim/kit/reportstream.h"

namespace kitsim {

void ReportStream::clear()
{
    items.clear();
    pending = 0;
}

void ReportStream::setSeed(quint32 seed)
{
    rng = seed ? seed : 0x9E3779B9u; // xorshift must not start at 0
    fixedIndex = 0;
}

// Each size is held to 1..MaxChunk, so 0 becomes 1 and 100 becomes 62. An empty list hands sizing
// back to the generator.
void ReportStream::setChunkSizes(const QList<int>& sizes)
{
    fixedSizes.clear();
    for (int s : sizes)
        fixedSizes.append(qBound(1, s, MaxChunk));
    fixedIndex = 0;
}

int ReportStream::nextChunkSize()
{
    if (!fixedSizes.isEmpty()) {
        const int s = fixedSizes.at(fixedIndex);
        fixedIndex = (fixedIndex + 1) % fixedSizes.size();
        return s;
    }
    // xorshift32: small, and the same on every platform
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    // rng % 62 is 0..61, so a chunk is 1 to 62 bytes.
    return 1 + int(rng % MaxChunk);
}

void ReportStream::appendBytes(const QByteArray& bytes, qint64 due)
{
    if (bytes.isEmpty())
        return;
    items.push_back(Item{Kind::Bytes, bytes, 0, due});
    pending += bytes.size();
}

void ReportStream::appendOneByteRead(qint64 due)
{
    // Not counted in pending, which tracks stream bytes alone.
    items.push_back(Item{Kind::OneByte, QByteArray(1, 0x01), 0, due});
}

void ReportStream::appendRawReport(const QByteArray& report, qint64 due)
{
    items.push_back(Item{Kind::Raw, report, 0, due});
}

bool ReportStream::takeReport(qint64 now, QByteArray& report, qint64* nextDue)
{
    if (items.empty()) {
        *nextDue = -1;
        return false;
    }
    Item& head = items.front();
    if (head.due > now) {
        *nextDue = head.due;
        return false;
    }
    if (head.kind != Kind::Bytes) {
        report = head.bytes;
        items.pop_front();
        return true;
    }

    // Gather stream bytes across consecutive due byte items, up to one chunk.
    int want = nextChunkSize();
    QByteArray data;
    data.reserve(want);
    while (want > 0 && !items.empty()) {
        Item& it = items.front();
        if (it.kind != Kind::Bytes || it.due > now)
            break;
        const int take = qMin(want, it.bytes.size() - it.offset);
        data.append(it.bytes.constData() + it.offset, take);
        it.offset += take;
        want -= take;
        pending -= take;
        if (it.offset == it.bytes.size())
            items.pop_front();
    }
    // The bytes after the data stay 0. Byte 1 is at most 62, so it fits a char.
    report = QByteArray(ReportSize, 0);
    report[0] = 0x01;
    report[1] = char(data.size());
    report.replace(2, data.size(), data);
    return true;
}

}
