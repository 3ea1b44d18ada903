// Touch frames as they come over the serial line (0xAD, length, payload,
// 0xDA) through SerialTransport's frame search and FrameAssembler,
// fed in chunks of arbitrary size as a port's reads hand them over. Prints
// MB/s of line bytes per second of CPU time (best of five runs); a
// 115200-baud line carries about 0.0115 MB/s.
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <cstdio>
#include <ctime>

#include "link/serialtransport.h"
#include "link/frameassembler.h"

// The thread's own CPU time: the machine is shared, and time spent waiting
// for a core says nothing about the code.
static double cpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

static QByteArray touchStream(int bytes)
{
    // Two-finger touch report: transactionID 0, commandID 1, status 0, start
    // register 0x10 and nine register values, framed for the serial line.
    const char frame[] = {char(0xAD), 13, 0x00, 0x01, 0x00, 0x10, 0x05, 0x20, 0x18, 0x45,
                          0x31, 0x22, 0x13, 0x00, 0x00, char(0xDA)};
    QByteArray stream;
    stream.reserve(bytes + int(sizeof frame));
    while (stream.size() < bytes)
        stream.append(frame, sizeof frame);
    return stream;
}

// maxChunk 0: every chunk is `fixed` bytes; otherwise 1..maxChunk, seeded.
static double run(const QByteArray& stream, int fixed, int maxChunk, int rounds, quint64* frames)
{
    SerialTransport transport;
    FrameAssembler decoder;
    QObject::connect(&transport, &SerialTransport::streamBytesSignal, &decoder,
                     &FrameAssembler::appendStreamBytes);
    quint64 count = 0;
    QObject::connect(&decoder, &FrameAssembler::frameAssembledSignal,
                     [&count](quint8, quint8, quint8, const QByteArray&) { ++count; });
    // Chunks are cut beforehand: the port hands over one array per read.
    QVector<QByteArray> chunks;
    QRandomGenerator random(1);
    for (int pos = 0; pos < stream.size();) {
        const int size = maxChunk ? 1 + int(random.bounded(quint32(maxChunk))) : fixed;
        chunks.append(stream.mid(pos, size));
        pos += size;
    }
    const double start = cpuSeconds();
    for (int r = 0; r < rounds; ++r)
        for (const QByteArray& c : chunks)
            transport.processSerialData(c);
    const double seconds = cpuSeconds() - start;
    *frames = count;
    return double(stream.size()) * rounds / seconds / 1e6;
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The per-frame debug line is for people watching a live link.
    QLoggingCategory::setFilterRules(QStringLiteral("padscope.link.serial.debug=false"));
    const QByteArray stream = touchStream(1 << 20);
    const int rounds = 10;
    quint64 frames = 0;
    run(stream, 0, 64, 2, &frames); // warm-up
    struct Case
    {
        const char* name;
        int fixed;
        int maxChunk;
    } cases[] = {{"1..64-byte chunks", 0, 64},
                 {"1..4096-byte chunks", 0, 4096},
                 {"7-byte chunks", 7, 0},
                 {"64 KiB chunks", 64 * 1024, 0}};
    for (const Case& c : cases) {
        double rate = 0;
        for (int attempt = 0; attempt < 5; ++attempt)
            rate = qMax(rate, run(stream, c.fixed, c.maxChunk, rounds, &frames));
        std::printf("%-20s %8.1f MB/s (%llu frames)\n", c.name, rate, static_cast<unsigned long long>(frames));
    }
    return 0;
}
