#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "kitsim/kit/bridge.h"
#include "kitsim/kit/controller.h"
#include "kitsim/kit/kit.h"
#include "kitsim/kit/reportstream.h"

namespace kitsim {

// Everything the kit holds, behind one lock, and the host-side operations
// that kitsim_hid maps the hidapi calls onto. A handle is known by the plug
// generation it was opened in: unplugging or resetting the kit starts a new
// generation, which kills every older handle at once.
class KitState
{
public:
    // number: the bridge's place on the desk, from 1.
    explicit KitState(int number = 1);
    // Stops the clock thread.
    ~KitState();

    // The kit's own setting `name`: for the second and later bridges
    // name_<number> where that is set, otherwise name, as for the first.
    static QByteArray setting(const char* name, int number);
    const int number;

    // Host side; each takes the lock.
    bool bridgeListed();
    quint32 open(bool byPath);  // generation of the new handle, 0 on failure
    void close(quint32 generation);
    bool alive(quint32 generation);
    int write(quint32 generation, const unsigned char* data, size_t length);
    // A write refused before it reached the bridge (no handle); logged so
    // that tests see every write the host attempted.
    void refuseWrite(const unsigned char* data, size_t length);
    int read(quint32 generation, unsigned char* data, size_t length, int milliseconds);

    // Below: with the lock held.
    qint64 wallMs() const;
    bool aliveLocked(quint32 generation) const;
    void catchUpLocked();
    void runTicksLocked(qint64 ms);
    void powerCycleLocked();
    void unplugLocked();
    // Called without the lock after an unplug fault has unplugged the kit.
    std::function<void()> unplugNotice;
    void resetLocked();
    // Something the clock thread goes by has changed (the jobs, the plug,
    // the open handles, the mode): it looks again.
    void clockChangedLocked() { clockChanged.notify_all(); }

    static constexpr int StreamLimit = 256 * 1024; // a bridge's buffer, generously
    static constexpr qint64 MaxCatchUpMs = 50;

    mutable std::mutex mutex;
    // The stream or the kit's state changed: readers and drain waits look again.
    mutable std::condition_variable changed;
    // For the clock thread alone, so that a read does not wake it.
    std::condition_variable clockChanged;

    Controller controller;
    Bridge bridge{controller};
    ReportStream stream;

    bool realTime = true;
    qint64 clock = 0;
    qint64 lastWall = 0;
    const std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();

    bool plugged = true;
    QString serialNumber;
    quint32 generation = 1;
    bool openFails = false;
    bool openPathFails = false;
    int openHandles = 0;
    int openCalls = 0;
    int openAttempts = 0;

    int dropAnswers = 0;
    int failCommands = 0;
    quint8 failStatus = 0;
    int answerDelayMs = 0;
    int duplicateAnswers = 0;
    int dropAnswerIn = 0;   // answers until the lost one, 0 = none
    int refuseWriteIn = 0;  // writes until the refused one, 0 = none
    // When the last answer queued can be read: a later one waits behind it.
    qint64 lastAnswerDue = 0;
    // Stream bytes no host read: dropped when the last handle closed or the
    // kit was unplugged.
    qint64 discardedStreamBytes = 0;

    // In real-time mode the bridge's jobs run on a thread of the kit's own
    // ("kitsim-clock"), as they run on the bridge's own processor: a read
    // only takes the reports they queued, so the host's read thread does no
    // work of the kit's. Started by the first opening.
    void startClockLocked();
    void runClock();
    std::thread clockThread;
    bool clockStop = false;

    QList<QByteArray> commandLog;
    // Every command the bridge executed, with its answer; cleared with the
    // command log.
    QList<Kit::Answer> answerLog;
    // Every job frame queued for the host; cleared with the command log.
    QList<QByteArray> jobFrameLog;
    bool logJobFrames = false;
    // Every write attempted, in order, refused ones marked.
    QList<QPair<QByteArray, bool>> writeAttempts;
};

}
