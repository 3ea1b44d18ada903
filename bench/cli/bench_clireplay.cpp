// `padscope-cli-demo replay --speed 0` of a recording of about a million
// lines in 256 sessions into /dev/null, as a whole process: its CPU time
// (user and system), wall time, peak memory and the bytes it read, beside the
// file's size; then the same with `--session 200`, which should read little
// beyond the index.
//
//   bench_clireplay [runs] [--tool PATH] [--keep FILE]
//
// --tool times another build of the tool (an older one, for a before and
// after); --keep writes the recording to FILE (reused when it exists).
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "replay/recordingreader.h"

namespace {

// 256 sessions of a kit at its 2 ms touch pace with a normalized line of 16
// channels every other report: a finger that moves, slows, lifts and comes
// back, a gesture now and then; sessions 10 s apart.
void writeRecording(const QString& path, int lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QRandomGenerator random(40);
    const int sessions = 256;
    const int perSession = lines / sessions;
    QByteArray out;
    out.reserve(1 << 20);
    qint64 t = 9 * 3600 * 1000;
    for (int s = 0; s < sessions; ++s) {
        int x = 300, y = 200;
        int written = 0;
        for (int report = 0; written < perSession; ++report, t += 2) {
            const QByteArray time = RecordingReader::timeOfDayText(t).toLatin1();
            if (report % 400 > 100)           // moving (now and then slowly)
                x = (x + random.bounded(report % 50 < 10 ? 1 : 4)) % 576, y = (y + random.bounded(3)) % 384;
            out += time + ", Touch Status & Position, " + QByteArray::number(x) + ", " + QByteArray::number(y) + ",\n";
            ++written;
            if (report % 97 == 0) {
                out += time + ", Gesture ID 16, Gesture Value, 0\n";
                ++written;
            }
            if (report % 2 == 0) {
                out += time + ", Touch Channel Signal, ";
                for (int c = 0; c < 16; ++c)
                    out += QByteArray::number(random.bounded(256)) + ", ";
                out += '\n';
                ++written;
            }
            if (out.size() > (1 << 20) - 4096) {
                file.write(out);
                out.clear();
            }
        }
        t += 10000;
    }
    file.write(out);
}

struct Run
{
    double wall = 0, user = 0, system = 0, peakMiB = 0;
    long long bytesRead = 0;
    int exitCode = -1;
};

// The child's read bytes come from its /proc entry while it is a zombie
// (waited for without being reaped), its times and peak from wait4.
Run runTool(const QByteArray& tool, const QList<QByteArray>& arguments)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.constData()));
    for (const QByteArray& a : arguments)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        setenv("KITSIM_UNPLUGGED", "1", 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Run run;
    siginfo_t info{};
    waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT);
    clock_gettime(CLOCK_MONOTONIC, &end);
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (io.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : io.readAll().split('\n')) {
            if (line.startsWith("rchar:"))
                run.bytesRead = line.mid(6).trimmed().toLongLong();
        }
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.wall = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
    run.user = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6;
    run.system = double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    return run;
}

void report(const char* what, std::vector<Run> runs, double fileMiB)
{
    std::sort(runs.begin(), runs.end(),
              [](const Run& a, const Run& b) { return a.user + a.system < b.user + b.system; });
    const Run& m = runs[runs.size() / 2];
    std::printf("%s (median of %zu by CPU): exit %d, CPU %.2f s (user %.2f, system %.2f), wall %.2f s, "
                "peak %.1f MiB (%.0f %% of the file), read %.2f MiB (%+.2f MiB beside the file once)\n",
                what, runs.size(), m.exitCode, m.user + m.system, m.user, m.system, m.wall, m.peakMiB,
                100.0 * m.peakMiB / fileMiB, double(m.bytesRead) / (1 << 20), double(m.bytesRead) / (1 << 20) - fileMiB);
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 3;
    QByteArray tool = PADSCOPE_CLI_DEMO;
    QString keep;
    const QStringList arguments = app.arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--tool") && i + 1 < arguments.size())
            tool = arguments.at(++i).toLocal8Bit();
        else if (arguments.at(i) == QLatin1String("--keep") && i + 1 < arguments.size())
            keep = arguments.at(++i);
        else
            runs = std::max(1, arguments.at(i).toInt());
    }
    QTemporaryDir dir;
    const QString path = keep.isEmpty() ? dir.filePath(QStringLiteral("million.csv")) : keep;
    if (!QFileInfo::exists(path))
        writeRecording(path, 1002112);
    const double fileMiB = double(QFileInfo(path).size()) / (1 << 20);
    RecordingReader reader;
    reader.load(path);
    std::printf("%s: %.1f MiB, %d packets in %d sessions; tool %s\n", qPrintable(path), fileMiB,
                reader.packetCount(), int(reader.sessions().size()), tool.constData());
    if (reader.sessions().size() > 200) {
        const RecordingReader::Session& s = reader.sessions().at(199);
        const int end = s.firstPacket + s.packetCount;
        // The session's lines: from its first line to the next session's.
        const qint64 from = reader.packet(s.firstPacket).line;
        const qint64 to = end < reader.packetCount() ? reader.packet(end).line : -1;
        std::printf("session 200: %d packets, lines %lld to %lld\n", s.packetCount, static_cast<long long>(from),
                    static_cast<long long>(to - 1));
    }

    const QByteArray file = QFile::encodeName(path);
    std::vector<Run> all, one, tiny;
    for (int i = 0; i < runs; ++i) {
        all.push_back(runTool(tool, {"replay", file, "--speed", "0"}));
        one.push_back(runTool(tool, {"replay", file, "--speed", "0", "--session", "200"}));
        tiny.push_back(runTool(tool, {"--version"}));
    }
    report("replay --speed 0 > /dev/null", all, fileMiB);
    report("replay --speed 0 --session 200", one, fileMiB);
    report("--version (start-up alone)", tiny, fileMiB);
    return 0;
}
