// Feeds 1 MiB of touch frames to FrameAssembler in 62-byte chunks (one
// report's worth) and in 64 KiB bursts, and prints MB/s for each.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "link/frameassembler.h"

static QByteArray touchStream(int bytes)
{
    // A touch job frame: len 13, transactionID 0, commandID 1, status 0,
    // start register 0x10 and nine register values.
    const char frame[] = {13, 0x00, 0x01, 0x00, 0x10, 0x01, 0x20, 0x18, 0x45, 0x00, 0x00, 0x00, 0x00, 0x00};
    QByteArray stream;
    stream.reserve(bytes + int(sizeof frame));
    while (stream.size() < bytes)
        stream.append(frame, sizeof frame);
    return stream;
}

static double run(const QByteArray& stream, int chunk, int rounds, quint64* frames)
{
    FrameAssembler processor;
    quint64 count = 0;
    QObject::connect(&processor, &FrameAssembler::frameAssembledSignal,
                     [&count](quint8, quint8, quint8, const QByteArray&) { ++count; });
    // Chunks are prepared beforehand: the transport hands over one array per report.
    QVector<QByteArray> chunks;
    for (int pos = 0; pos < stream.size(); pos += chunk)
        chunks.append(stream.mid(pos, chunk));
    QElapsedTimer timer;
    timer.start();
    for (int r = 0; r < rounds; ++r)
        for (const QByteArray& c : chunks)
            processor.appendStreamBytes(c);
    const double seconds = timer.nsecsElapsed() / 1e9;
    *frames = count;
    return double(stream.size()) * rounds / seconds / 1e6;
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray stream = touchStream(1 << 20);
    const int rounds = 20;
    quint64 frames = 0;
    run(stream, 62, 2, &frames); // warm-up
    const double chunked = run(stream, 62, rounds, &frames);
    std::printf("62-byte chunks: %8.1f MB/s (%llu frames)\n", chunked, static_cast<unsigned long long>(frames));
    const double burst = run(stream, 64 * 1024, rounds, &frames);
    std::printf("64 KiB bursts:  %8.1f MB/s (%llu frames)\n", burst, static_cast<unsigned long long>(frames));
    std::printf("burst/chunked:  %8.2f\n", burst / chunked);
    return 0;
}
