#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVector>

// CPU time of each thread of this process, from the threads' own clocks in
// /proc/self/task: what one thread costs, whatever else the machine runs.
// The simulated kit names its threads "kitsim..."; every other thread (the
// GUI thread, the USB read thread, the processor worker, Qt's own) is the
// utility's.
class ThreadCpu
{
public:
    struct Thread
    {
        qint64 tid = 0;
        QString name;
        qint64 cpuNs = 0;
    };

    // The threads alive now, with their CPU time so far.
    static QMap<qint64, Thread> sample();

    // What each thread spent between two samples; a thread that started in
    // between counts from zero, one that ended in between is missing.
    static QVector<Thread> spent(const QMap<qint64, Thread>& before, const QMap<qint64, Thread>& after);

    static bool isKitThread(const Thread& thread) { return thread.name.startsWith(QLatin1String("kitsim")); }

    // The table of threads (name, share of one core), then the two totals
    // as the last two lines:
    //   utility threads: N.N % of one core
    //   kit threads: N.N % of one core
    static QString report(const QVector<Thread>& threads, qint64 wallNs, qint64 mainTid);
};
