// Touch frames as they come over the serial line (0xAD, length, payload,
// 0xDA) through SerialPortAppProcess's frame search and TamlinProcessor,
// fed in chunks of arbitrary size as a port's reads hand them over. Prints
// MB/s of line bytes; a 115200-baud line carries about 0.0115 MB/s.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <cstdio>

#include "link/serialportappprocess.h"
#include "link/tamlinprocessor.h"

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
    SerialPortAppProcess transport;
    TamlinProcessor decoder;
    QObject::connect(&transport, &SerialPortAppProcess::SerialPortDataProcessedSignal, &decoder,
                     &TamlinProcessor::processTamlinData);
    quint64 count = 0;
    QObject::connect(&decoder, &TamlinProcessor::tamlinProcessedSignal,
                     [&count](quint8, quint8, quint8, const QByteArray&) { ++count; });
    // Chunks are cut beforehand: the port hands over one array per read.
    QVector<QByteArray> chunks;
    QRandomGenerator random(1);
    for (int pos = 0; pos < stream.size();) {
        const int size = maxChunk ? 1 + int(random.bounded(quint32(maxChunk))) : fixed;
        chunks.append(stream.mid(pos, size));
        pos += size;
    }
    QElapsedTimer timer;
    timer.start();
    for (int r = 0; r < rounds; ++r)
        for (const QByteArray& c : chunks)
            transport.processSerialData(c);
    const double seconds = timer.nsecsElapsed() / 1e9;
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
        // Best of five: the machine is shared, the figure is what the code can do.
        double rate = 0;
        for (int attempt = 0; attempt < 5; ++attempt)
            rate = qMax(rate, run(stream, c.fixed, c.maxChunk, rounds, &frames));
        std::printf("%-20s %8.1f MB/s (%llu frames)\n", c.name, rate, static_cast<unsigned long long>(frames));
    }
    return 0;
}
