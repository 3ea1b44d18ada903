/*
 * Reads each thread's CPU time from /proc/self/task, subtracts two readings per thread id, and
 * formats the result as a table with separate totals for kit and utility threads. A caller samples
 * before and after the measured span, passes both to spent(), then hands that to report() with the
 * span's wall time.
 */
#include "threadcpu.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <unistd.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable file comes back empty, which threadcpu then treats as absent.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Nanoseconds the thread has run: schedstat counts them exactly; without
// it, utime + stime of stat in clock ticks.
qint64 threadCpuNs(const QString& task)
{
    const QByteArray schedstat = readFile(task + QStringLiteral("/schedstat"));
    if (!schedstat.isEmpty()) {
        bool ok = false;
        // The first blank-separated field of schedstat is run time in ns; if it does not parse,
        // the tick count from stat is used instead.
        const qint64 ns = schedstat.split(' ').value(0).toLongLong(&ok);
        if (ok)
            return ns;
    }
    const QByteArray stat = readFile(task + QStringLiteral("/stat"));
    // The name in field 2 may hold blanks: count the fields after its ')'.
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    // The +2 skips the ')' and the blank after it, so field 3 of the line lands at index 0.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // Fields 14 and 15 of the whole line are 12 and 13 after the name.
    const qint64 ticks = fields.value(11).toLongLong() + fields.value(12).toLongLong();
    // Ticks become ns: for example, 25 ticks at 100 ticks per second give 250,000,000 ns.
    return ticks * 1000000000LL / sysconf(_SC_CLK_TCK);
}

double shareOfOneCore(qint64 cpuNs, qint64 wallNs)
{
    // 50 ms of CPU over 200 ms of wall gives 25.0; a zero wall time gives 0 rather than a division
    // by zero.
    return wallNs > 0 ? 100.0 * double(cpuNs) / double(wallNs) : 0.0;
}

}

QMap<qint64, ThreadCpu::Thread> ThreadCpu::sample()
{
    QMap<qint64, Thread> threads;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& entry : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString task = tasks.filePath(entry);
        Thread thread;
        thread.tid = entry.toLongLong();
        thread.name = QString::fromLocal8Bit(readFile(task + QStringLiteral("/comm"))).trimmed();
        thread.cpuNs = threadCpuNs(task);
        threads.insert(thread.tid, thread);
    }
    return threads;
}

QVector<ThreadCpu::Thread> ThreadCpu::spent(const QMap<qint64, Thread>& before, const QMap<qint64, Thread>& after)
{
    QVector<Thread> threads;
    for (const Thread& now : after) {
        Thread thread = now;
        // value() of an unknown tid returns a default Thread with cpuNs 0, so a thread that
        // started in between keeps its whole time.
        thread.cpuNs -= before.value(now.tid).cpuNs;
        threads.append(thread);
    }
    return threads;
}

QString ThreadCpu::report(const QVector<Thread>& threads, qint64 wallNs, qint64 mainTid)
{
    QVector<Thread> sorted = threads;
    std::sort(sorted.begin(), sorted.end(), [](const Thread& a, const Thread& b) { return a.cpuNs > b.cpuNs; });
    QString text;
    qint64 utility = 0;
    qint64 kit = 0;
    for (const Thread& thread : sorted) {
        const bool ofKit = isKitThread(thread);
        (ofKit ? kit : utility) += thread.cpuNs;
        const QString name = thread.tid == mainTid ? QStringLiteral("GUI (%1)").arg(thread.name) : thread.name;
        text += QStringLiteral("  %1 %2 %3 %\n")
                    .arg(ofKit ? QStringLiteral("kit    ") : QStringLiteral("utility"))
                    .arg(name, -24)
                    .arg(shareOfOneCore(thread.cpuNs, wallNs), 5, 'f', 2);
    }
    text += QStringLiteral("utility threads: %1 % of one core\n").arg(shareOfOneCore(utility, wallNs), 0, 'f', 1);
    text += QStringLiteral("kit threads: %1 % of one core\n").arg(shareOfOneCore(kit, wallNs), 0, 'f', 1);
    return text;
}
