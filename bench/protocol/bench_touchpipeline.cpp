// Touch frames along the whole data path: a feeder thread hands 62-byte
// chunks to FrameAssembler the way the USB read thread does (on its own
// thread, as ApplicationInterface wires it), TransactionProcessor queues the
// transactions, its worker decodes them and ApplicationInterface re-emits
// touchDataSignal on the GUI thread, where they are counted. The feeder stays less than one queue length ahead of what the
// GUI thread has received, so the figure is the rate the path sustains while
// the backlog stays below the queue bound; packets lost there are printed too.
// Beside the rate (which a loaded machine lowers) it prints the CPU time per
// packet of the GUI thread and of the processor's worker, from their own
// clocks (the feeder, which stands in for the read thread, is left out).
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <unistd.h>

#include "link/frameassembler.h"
#include "protocol/applicationinterface.h"
#include "protocol/transactionprocessor.h"
#include "threadcpu.h"

namespace {
constexpr int ChunkSize = 62;           // stream bytes of one full input report
constexpr int MaxChunksInFlight = 128;  // like a read thread a few reports ahead
constexpr int FrameSize = 11;
// Packets the feeder may be ahead of the receiver: below the queue bound, with
// room for the frames of one chunk.
constexpr quint64 MaxPacketsAhead = 1025 - ChunkSize / FrameSize - 1;

// One-finger touch frame with a gesture: len 10, transactionID 0, commandID 1,
// status 0, start register 0x10, state, X/Y high bytes, low nibbles, gesture.
QByteArray touchStream(int frames)
{
    const char frame[] = {10, 0x00, 0x01, 0x00, 0x10, 0x01, 0x20, 0x18, 0x45, 0x00, 0x00};
    QByteArray stream;
    stream.reserve(frames * int(sizeof frame));
    for (int i = 0; i < frames; ++i)
        stream.append(frame, sizeof frame);
    return stream;
}

class Feeder : public QObject
{
    Q_OBJECT
public:
    std::atomic<int> inFlight{0};
    std::atomic<bool> done{false};
    std::atomic<quint64> received{0};
    QVector<QByteArray> chunks;

public slots:
    void run()
    {
        quint64 bytesSent = 0;
        for (const QByteArray& chunk : qAsConst(chunks)) {
            while (inFlight.load(std::memory_order_acquire) >= MaxChunksInFlight
                   || bytesSent / FrameSize > received.load(std::memory_order_acquire) + MaxPacketsAhead)
                QThread::usleep(20); // a read thread blocks between reports, too
            bytesSent += quint64(chunk.size());
            inFlight.fetch_add(1, std::memory_order_acq_rel);
            emit chunkSignal(chunk);
        }
        done.store(true, std::memory_order_release);
    }

signals:
    void chunkSignal(QByteArray chunk);
};

// Passes the chunk on, on the feeder's thread, and frees its slot.
class ChunkSink : public QObject
{
    Q_OBJECT
public:
    ChunkSink(Feeder* feeder, FrameAssembler* decoder)
        : feeder(feeder)
        , decoder(decoder)
    {
    }

public slots:
    void chunkSlot(QByteArray chunk)
    {
        decoder->appendStreamBytes(chunk);
        feeder->inFlight.fetch_sub(1, std::memory_order_acq_rel);
    }

private:
    Feeder* feeder;
    FrameAssembler* decoder;
};
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;

    FrameAssembler decoder;
    TransactionProcessor processor;
    ApplicationInterface link;
    QObject::connect(&decoder, &FrameAssembler::framesBeginSignal, &processor,
                     &TransactionProcessor::framesBeginSlot, Qt::DirectConnection);
    QObject::connect(&decoder, &FrameAssembler::frameAssembledSignal, &processor,
                     &TransactionProcessor::receivedDataSlot, Qt::DirectConnection);
    QObject::connect(&decoder, &FrameAssembler::framesEndSignal, &processor,
                     &TransactionProcessor::framesEndSlot, Qt::DirectConnection);
    QObject::connect(&processor, &TransactionProcessor::touchPacketSignal, &link, &ApplicationInterface::touchDataSlot);

    Feeder feeder;
    std::atomic<quint64>& received = feeder.received;
    QElapsedTimer timer;
    qint64 lastNs = 0;
    QObject::connect(&link, &ApplicationInterface::touchDataSignal, [&](const QByteArray& touch) {
        if (touch.size() == 4)
            received.fetch_add(1, std::memory_order_acq_rel);
        lastNs = timer.nsecsElapsed();
    });

    const QByteArray stream = touchStream(frames);
    for (int pos = 0; pos < stream.size(); pos += ChunkSize)
        feeder.chunks.append(stream.mid(pos, ChunkSize));
    ChunkSink sink(&feeder, &decoder);
    QThread feederThread;
    feederThread.setObjectName(QStringLiteral("feeder"));
    feeder.moveToThread(&feederThread);
    QObject::connect(&feeder, &Feeder::chunkSignal, &sink, &ChunkSink::chunkSlot, Qt::DirectConnection);
    QObject::connect(&feederThread, &QThread::started, &feeder, &Feeder::run);

    // Wakes the loop below now and then, so that it notices when nothing more comes.
    QTimer tick;
    tick.start(50);

    processor.startProcessing();
    const QMap<qint64, ThreadCpu::Thread> cpuBefore = ThreadCpu::sample();
    timer.start();
    feederThread.start();

    // Run until the last packet is in, or nothing has arrived for a second
    // (the rest was dropped).
    while (received.load() < quint64(frames)) {
        app.processEvents(QEventLoop::WaitForMoreEvents);
        if (feeder.done.load() && feeder.inFlight.load() == 0
            && timer.nsecsElapsed() - lastNs > 1000000000LL)
            break;
    }
    const double seconds = lastNs / 1e9;
    qint64 guiNs = 0;
    qint64 workerNs = 0;
    for (const ThreadCpu::Thread& thread : ThreadCpu::spent(cpuBefore, ThreadCpu::sample())) {
        if (thread.tid == getpid())
            guiNs += thread.cpuNs;
        else if (thread.name == QLatin1String("packet-decode"))
            workerNs += thread.cpuNs;
    }
    feederThread.quit();
    feederThread.wait();
    processor.stopProcessing();

    // The GUI thread's event dispatcher matters: every queued signal from the
    // worker wakes it, and the GLib dispatcher makes a system call per wake-up.
    std::printf("touch pipeline: %d frames of %d bytes in %d-byte chunks, GUI dispatcher %s\n", frames, FrameSize,
                ChunkSize, QAbstractEventDispatcher::instance()->metaObject()->className());
    std::printf("  received on the GUI thread: %llu packets in %.3f s = %.0f packets/s\n",
                static_cast<unsigned long long>(received.load()), seconds, received.load() / seconds);
    const double packets = double(qMax<quint64>(1, received.load()));
    std::printf("  CPU time per packet: GUI thread %.0f ns, worker thread %.0f ns\n", guiNs / packets,
                workerNs / packets);
    std::printf("  lost with the backlog below the %d-packet queue bound: %llu\n", TransactionProcessor::QueueLimit,
                static_cast<unsigned long long>(quint64(frames) - received.load()));
    return 0;
}

#include "bench_touchpipeline.moc"
