// A recording of a million lines read and indexed, seeks into it, and a
// 1 kHz session replayed at 8x through the processor into
// ApplicationInterface's signals: how late the replay fell against its pace
// (the most a packet was sent after it was due) and whether every packet came
// through.
#include <QCoreApplication>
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

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
        std::printf("read+index 1M lines: %lld ms wall, %.0f ms CPU (%d packets, %d sessions, %d damaged)\n",
                    static_cast<long long>(readMs), cpuMs, reader.packetCount(), int(reader.sessions().size()),
                    int(reader.damagedLines().size()));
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
