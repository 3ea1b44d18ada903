#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>
#include <QWaitCondition>
#include <atomic>
#include <deque>
#include <memory>

#include "link/streamlooktime.h"
#include "protocol/packetdecodeworker.h"

class QThread;
class QTimer;

// Turns the bridge's transactions into typed packets. receivedDataSlot queues
// each transaction (GUI thread); a worker (PacketDecodeWorker) decodes it
// on its own thread and records it, and the decoded values come back to the
// GUI thread in order, where the packet signals are emitted. The processor
// also carries the command/answer exchange of sendCommandAndWait.
class TransactionProcessor : public QObject, public PacketDecodeWorker::Owner
{
    Q_OBJECT
public:
    // The queue keeps at most this many packets; the oldest make room.
    static constexpr int QueueLimit = 1025;
    // Deliveries the worker may be ahead of the GUI thread; beyond this it
    // waits. Queued deliveries count against the packet queue's bound, so the
    // views are never more than QueueLimit packets behind the kit.
    static constexpr int DeliveryLimit = 256;
    // A command waits this many rounds of at most 1 ms for its answer.
    static constexpr int AnswerTimeoutRounds = 3000;
    // A command given up on stays listed, nobody waiting, until its answer
    // comes or a later answer shows that it was lost; at most this many such
    // entries are kept (the oldest go first).
    static constexpr int UnclaimedLimit = 64;
    // While the kit streams, the GUI thread takes the decoded packets in
    // gatherings this many milliseconds apart instead of waking for each
    // one (a job at 1 kHz would wake it a thousand times a second). The
    // first packet after a quiet spell and every command's answer are taken
    // at once. One display frame apart: the views repaint at most once per
    // frame, so each gathering is shown in the wake-up that takes it, and a
    // shorter interval would only add wake-ups that repaint nothing.
    static constexpr int GatherMs = 16;
    // Where answers arrive on another thread, a waiting command first sleeps
    // this long on the answer alone, without turning the event loop: the
    // answer then wakes it directly instead of through the event loop.
    static constexpr int QuickAnswerWaitMs = 2;
    // A command answered without a turn of the event loop takes one on its
    // way out if the last was at least this many milliseconds ago.
    static constexpr int EventTurnMs = 16;

    explicit TransactionProcessor(QObject* parent = nullptr);
    ~TransactionProcessor() override;

    // Sends command (byte 3 is its transactionID) and waits for the
    // transaction with that ID while the GUI event loop keeps turning.
    // The answer packet is appended to response.
    bool sendCommandAndWait(QByteArray command, QByteArray& response);
    // How long a command waits for its answer (AnswerTimeoutRounds unless
    // set); GUI thread.
    void setAnswerTimeoutMs(int ms) { answerTimeout = ms; }
    int answerTimeoutMs() const { return answerTimeout; }
    // Every command still waiting fails at once, and no answer still on its
    // way is anyone's. GUI thread.
    void abortWaitingCommands();
    // What a new link starts from: the worker stopped (startProcessing
    // starts it again), no command waiting, and nothing of the old link's
    // stream left to decode (counted as dropped) and no answer of it left to
    // hand out, so that none is taken by a command sent on the new link.
    // GUI thread.
    void startOver();

    // Packets dropped so far because the backlog reached QueueLimit.
    quint64 droppedPackets() const { return dropped.load(std::memory_order_relaxed); }
    // Packets queued or decoded but not yet signalled: what a source that can
    // wait (a replay) keeps low, so that the queue never has to drop.
    int backlog() const;

    // Set when the transport reads on a thread of its own (the USB bridge);
    // a serial port delivers its bytes through the GUI thread's event loop,
    // which a waiting command must then keep turning.
    void setAnswersArriveOffThread(bool offThread) { answersOffThread = offThread; }
    // Where the processor publishes when its gathering looks next, so that
    // the link can take its reports just before; GUI thread, before start.
    void setLookTime(std::shared_ptr<StreamLookTime> time) { lookTime = std::move(time); }

    void startProcessing();
    void stopProcessing();
    bool isProcessing() const { return running.load(std::memory_order_acquire); }

    // Opens the CSV file for appending; false (and not recording) when it
    // cannot be opened.
    bool startRecording();
    void stopRecording();
    // Read without the file lock, which the worker holds while it flushes.
    bool isRecording() const { return recordingOpen.load(std::memory_order_acquire); }
    QString recordingFilePath() const { return recordingFile.fileName(); }
    // Empty while every line reached the file, else why the first failed
    // (a full disk), which ended the recording; kept until the next
    // startRecording.
    QString recordingError() const;
    // Lines written to the file since startRecording.
    quint64 recordedLines() const { return recordedLineCount.load(std::memory_order_relaxed); }
    // Takes effect for the next startRecording; ignored while recording.
    void setRecordingFilePath(const QString& path);
    // "Dazudi_Didarozi.csv" in the user's desktop folder.
    static QString defaultRecordingFilePath();

signals:
    void approachModeSignal(quint32 approachModeValue);
    void firmwareInformationPacketSignal(QByteArray firmwareInformationPacket);
    void gesturePacketSignal(QByteArray gesturePacket);
    void selfADCPacketSignal(QVector<quint32> selfADCPacket);
    void selfNormalizedPacketSignal(QByteArray selfNormalizedPacket);
    void selfRawPacketSignal(QVector<quint32> selfRawPacket);
    void touchPacketSignal(QByteArray touchPacket);
    void updateParameterSignal(quint32 address, quint32 value);
    void writeCommandSignal(QByteArray commandToWrite);
    // A line did not reach the recording's file, and the recording ended
    // there (recordingError() says why). Emitted on the worker's thread.
    void recordingFailedSignal();

public slots:
    void receivedDataSlot(quint8 transactionID, quint8 commandID, quint8 i2cStatus, QByteArray processedData);
    // Frames that arrive together: the worker is woken once, at the end,
    // instead of for each packet (it decodes a packet faster than the read
    // thread assembles the next, and so slept between them, at the cost of
    // a wake-up for each of thousands of packets a second).
    void framesBeginSlot();
    void framesEndSlot();
    // The transport is about to send readCommand on its own, to read written
    // registers back. Its answer comes back as a register report like any
    // other, but it is no command's answer: a read sent later with the same
    // transactionID must not take it. Called on the GUI thread, before the
    // command goes out.
    void readBackRequestedSlot(QByteArray readCommand);
    // The read-back announced for readCommand did not go out: no answer will
    // come for it, and the entry must not wait for the answer of a read
    // sent later with the same bytes.
    void readBackNotSentSlot(QByteArray readCommand);

private slots:
    void deliverPacketsSlot();

private:
    using Delivery = PacketDecodeWorker::Delivery;

    // The worker's side of the processor (PacketDecodeWorker::Owner). The
    // GUI thread is woken only when it has nothing queued, so a busy stream
    // costs one wake-up per batch rather than one per signal.
    bool takePacket(QByteArray& packet) override;
    void deliver(Delivery&& delivery) override;
    // Both waiting commands and read-backs are registered before they leave.
    bool awaitsAnswer(const QByteArray& packet) const override;
    bool recordingWanted() const override { return recordingOpen.load(std::memory_order_acquire); }
    // Under the file lock.
    void writeRecordLines(const QString& lines) override;

    // GUI thread: emits the queued deliveries in order and hands answers to
    // their commands. Returns false if the processor was deleted meanwhile;
    // delivered (if given) counts what was taken.
    bool deliverPendingPackets(int* delivered = nullptr);
    // GUI thread: hands packet to the oldest listed entry that takes it;
    // true if a waiting command took it (false when an entry nobody waits
    // for, a read-back or a command given up on, took it).
    bool deliverAnswer(const QByteArray& packet);
    // Under queueMutex: drops the oldest entries nobody waits for beyond
    // UnclaimedLimit.
    void keepUnclaimedBounded();
    // Under queueMutex: the index in pendingCommands of the entry that
    // packet answers (the oldest that takes it), or -1.
    int answeredEntry(const QByteArray& packet) const;

    // One command in sendCommandAndWait. Owned by the waiting call; the list
    // below only points at it, so a processor deleted during the wait leaves
    // nothing dangling on the caller's side.
    struct PendingCommand
    {
        // The command's fields that its answer must echo, from its bytes.
        explicit PendingCommand(const QByteArray& command);
        // Whether packet is this command's answer.
        bool takes(const QByteArray& packet) const;
        // Whether the two commands' answers look alike.
        bool sameAnswerAs(const PendingCommand& other) const;
        // Listed only so that its answer is told apart; nobody waits for it.
        bool unclaimed() const { return readBack || givenUp; }

        quint8 transactionID = 0;
        quint8 commandID = 0;
        int start = -1;         // the start address of a read or a write
        int readCount = -1;     // the number of values a read asks for
        // A read-back the transport sent on its own: nobody waits for it;
        // it is listed only so that its answer is told apart.
        bool readBack = false;
        // Below: written and read under queueMutex (the answer before
        // answered).
        // The command timed out; its answer may still come, late, and is
        // then nobody's.
        bool givenUp = false;
        bool answered = false;
        bool aborted = false;
        QByteArray answer;
        // An answer an older entry nobody waits for took, but which may have
        // been this command's (see deliverAnswer); empty when none.
        QByteArray possibleAnswer;
    };

    // GUI thread, in sendCommandAndWait: takes deliveries and sleeps until
    // pending ends, a delivery comes or QuickAnswerWaitMs have passed since
    // waited started. True if pending ended; false if the processor was
    // deleted meanwhile (gone set) or the time is up.
    bool waitQuicklyForAnswer(const std::shared_ptr<PendingCommand>& pending, const QElapsedTimer& waited,
                              bool& gone);
    // Read thread: decodes packet at once, in place of the worker, when it
    // answers a waiting command and nothing is queued before it; true if it
    // did. Saves the answer a thread hand-over.
    bool decodeAnswerAtOnce(const QByteArray& packet);

    // Shared between the GUI thread and the worker:
    // Set by start/stopProcessing (release), read by the worker (acquire);
    // cleared under queueMutex so that the worker's wait cannot miss it.
    std::atomic<bool> running{false};
    mutable QMutex queueMutex;
    QWaitCondition queueCondition;          // with queueMutex
    QList<QByteArray> queue;                // guarded by queueMutex
    std::atomic<quint64> dropped{0};        // counted under queueMutex, read relaxed
    // Commands waiting for their answer and the transport's read-backs, in
    // the order they were sent; guarded by queueMutex.
    QList<std::shared_ptr<PendingCommand>> pendingCommands;
    // Set while the worker decodes a packet it took; guarded by queueMutex.
    bool workerBusy = false;
    // Set between framesBeginSlot and framesEndSlot; guarded by queueMutex.
    bool holdingWakeUps = false;
    // Decodes answers on the read thread (decodeAnswerAtOnce); it keeps no
    // state of its own, so the worker's decoding never conflicts with it.
    std::unique_ptr<PacketDecodeWorker> answerDecoder;
    // Since the last turn of the event loop after an answer; GUI thread only.
    QElapsedTimer eventsTaken;
    // Set by setAnswersArriveOffThread; GUI thread only.
    bool answersOffThread = false;
    // GUI thread only.
    int answerTimeout = AnswerTimeoutRounds;

    QMutex deliveryMutex;
    QWaitCondition deliverySpace;           // with deliveryMutex
    std::deque<Delivery> deliveries;        // guarded by deliveryMutex
    // deliveries.size(), for the GUI thread's drop test under queueMutex;
    // stored under deliveryMutex (release), loaded with acquire.
    std::atomic<int> queuedDeliveries{0};
    // Set while gatherTimer is due to take the deliveries: the worker then
    // queues streamed packets without waking the GUI thread. Guarded by
    // deliveryMutex.
    bool gathering = false;
    // Commands sleeping on answerArrived; while there are any, deliveries
    // wake them instead of posting to the GUI thread's event loop. Guarded
    // by deliveryMutex.
    int quickWaiters = 0;
    QWaitCondition answerArrived;           // with deliveryMutex
    // GUI thread only.
    QTimer* gatherTimer = nullptr;
    // When gatherTimer is due, or cleared while no gathering is; GUI thread
    // writes it.
    std::shared_ptr<StreamLookTime> lookTime;

    mutable QMutex fileMutex;
    QFile recordingFile;                    // guarded by fileMutex
    // Whether recordingFile is open: stored under fileMutex (release), read
    // without it (acquire) by the worker's cheap test and by isRecording().
    std::atomic<bool> recordingOpen{false};
    QString recordingFailure;               // guarded by fileMutex
    std::atomic<quint64> recordedLineCount{0};

    // GUI thread only.
    QThread* workerThread = nullptr;
};
