// A recording of a million lines read and indexed, seeks into it, and a
// 1 kHz session replayed at 8x through the processor into
// ApplicationInterface's signals: how late the replay fell against its pace
// (the most a packet was sent after it was due) and whether every packet came
// through.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>

#include "protocol/applicationinterface.h"
#include "replay/recordingreader.h"
#include "replay/replaysource.h"

namespace {
QString timeOfDay(qint64 ms)
{
    return RecordingReader::timeOfDayText(ms);
}

// A kit at 1 kHz with the window's two jobs: a touch line (a gesture now and
// then) and a normalized line of 16 channels every other report.
QByteArray recording(int lines, qint64 startMs)
{
    QByteArray out;
    out.reserve(lines * 60);
    QRandomGenerator random(7);
    qint64 t = startMs;
    for (int i = 0; i < lines; ++t) {
        out += timeOfDay(t).toLatin1();
        out += ", Touch Status & Position, ";
        out += QByteArray::number(random.bounded(576)) + ", " + QByteArray::number(random.bounded(384)) + ",\n";
        ++i;
        if (i % 97 == 0 && i < lines) {
            out += timeOfDay(t).toLatin1() + ", Gesture ID 16, Gesture Value, 0\n";
            ++i;
        }
        if (t % 2 == 0 && i < lines) {
            out += timeOfDay(t).toLatin1() + ", Touch Channel Signal, ";
            for (int c = 0; c < 16; ++c)
                out += QByteArray::number(random.bounded(256)) + ", ";
            out += '\n';
            ++i;
        }
    }
    return out;
}
}

// The process's peak resident memory, in MiB (VmHWM).
double peakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// "big GIB [FOLDER]": a recording of that many GiB written to FOLDER (the
// system's temporary folder by default), then read and indexed: time, peak
// memory and the index's size against the file's.
int bigRecording(double gib, const QString& folder)
{
    QTemporaryDir dir(folder + QStringLiteral("/bench_replay-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("big.csv"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        // Ten minutes of the kit at a time, one session after another.
        const QByteArray piece = recording(1200000, 8 * 3600 * 1000);
        const qint64 target = qint64(gib * 1024 * 1024 * 1024);
        while (file.size() < target) {
            if (file.write(piece) != piece.size())
                return 1;
        }
    }
    const double before = peakMiB();
    const qint64 size = QFileInfo(path).size();
    RecordingReader reader;
    QElapsedTimer timer;
    timer.start();
    const RecordingReader::Status status = reader.load(path);
    const qint64 readMs = timer.elapsed();
    std::printf("big: %.2f GiB, status %d: read+index %lld ms, %d packets, %d sessions, index %lld bytes "
                "(%.3f %% of the file), peak memory %.0f MiB (%.0f MiB before reading)\n",
                size / 1073741824.0, int(status), static_cast<long long>(readMs), reader.packetCount(),
                int(reader.sessions().size()), static_cast<long long>(reader.indexBytes()),
                100.0 * reader.indexBytes() / qMax<qint64>(1, size), peakMiB(), before);
    if (reader.packetCount() > 0) {
        timer.restart();
        const int last = reader.packetCount() - 1;
        const RecordingReader::Packet packet = reader.packet(last);
        std::printf("big: the last packet (line %d) read in %lld us\n", packet.line,
                    static_cast<long long>(timer.nsecsElapsed() / 1000));
    }
    return 0;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() >= 3 && arguments.at(1) == QLatin1String("big"))
        return bigRecording(arguments.at(2).toDouble(),
                            arguments.size() >= 4 ? arguments.at(3) : QDir::tempPath());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.csv"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(recording(1000000, 23 * 3600 * 1000)); // crosses midnight
    }

    for (int run = 0; run < 3; ++run) {
        RecordingReader reader;
        QElapsedTimer timer;
        timer.start();
        const std::clock_t cpu = std::clock();
        reader.load(path);
        const qint64 readMs = timer.elapsed();
        // The processor time as well: on a loaded machine the wall time says
        // more about the other processes.
        const double cpuMs = double(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC;
        std::printf("read+index 1M lines: %lld ms wall, %.0f ms CPU (%d packets, %d sessions, %d damaged), "
                    "index %lld bytes for %lld of file, peak memory %.0f MiB\n",
                    static_cast<long long>(readMs), cpuMs, reader.packetCount(), int(reader.sessions().size()),
                    int(reader.damagedLines().size()), static_cast<long long>(reader.indexBytes()),
                    static_cast<long long>(QFileInfo(path).size()), peakMiB());
        if (run == 0) {
            const qint64 duration = reader.sessions().at(0).durationMs;
            QRandomGenerator random(3);
            qint64 worst = 0;
            qint64 total = 0;
            for (int i = 0; i < 1000; ++i) {
                QElapsedTimer seek;
                seek.start();
                const int index = reader.packetAt(0, qint64(random.bounded(int(duration))));
                const RecordingReader::Packet p = reader.packet(index);
                const qint64 ns = seek.nsecsElapsed();
                worst = qMax(worst, ns);
                total += ns + p.line * 0;
            }
            std::printf("seek + read the packet: mean %.1f us, worst %.1f us (1000 seeks)\n", total / 1000.0 / 1000.0,
                        worst / 1000.0);
        }
    }

    // 8x of a 1 kHz session, about 5 s of it, into the processor.
    RecordingReader session;
    session.read(recording(7500, 12 * 3600 * 1000));
    ApplicationInterface link;
    link.startReplay(1);
    ReplaySource source(session);
    source.setBacklogProbe([&link] { return link.replayBacklog(); });
    QObject::connect(&source, &ReplaySource::transactionSignal, &link, &ApplicationInterface::replayTransactionSlot);
    int received = 0;
    QObject::connect(&link, &ApplicationInterface::touchDataSignal, &app, [&received] { ++received; });
    QObject::connect(&link, &ApplicationInterface::selfNormalizedDataSignal, &app, [&received] { ++received; });
    QObject::connect(&source, &ReplaySource::finishedSignal, &app, [&app] { QTimer::singleShot(200, &app, &QCoreApplication::quit); });
    source.setSession(0);
    source.setSpeed(8);
    QElapsedTimer wall;
    wall.start();
    source.play();
    app.exec();
    const double recorded = session.sessions().at(0).durationMs;
    std::printf("replay at 8x of %.1f s recorded at 1 kHz: %lld ms wall (ideal %.0f ms), worst lag %lld ms, "
                "%d of %d packets signalled\n",
                recorded / 1000.0, static_cast<long long>(wall.elapsed() - 200), recorded / 8,
                static_cast<long long>(source.lagMs()), received, session.packetCount());
    return 0;
}
