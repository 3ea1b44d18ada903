#include "protocol/transactionprocessor.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaType>
#include <QMutexLocker>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <cerrno>

#include "protocol/packetdecodeworker.h"
#include "protocol/wholefilewriter.h"

namespace {
// The subsystem's debug log: off in the utility unless turned on (README.md).
Q_LOGGING_CATEGORY(protocolLog, "padscope.protocol")
// Every command sent and packet received: a line per packet, so off unless
// turned on (the tool's --verbose, QT_LOGGING_RULES), also where nothing
// set the rules.
Q_LOGGING_CATEGORY(packetLog, "padscope.protocol.packets", QtInfoMsg)
}

namespace {
const char recordingFileName[] = "Dazudi_Didarozi.csv";
constexpr quint8 WriteRegistersCommand = 0x00;
constexpr quint8 ReadRegistersCommand = 0x01;
constexpr quint8 WriteMemoryCommand = 0x80;
constexpr quint8 ReadMemoryCommand = 0x81;
}

TransactionProcessor::TransactionProcessor(QObject* parent)
    : QObject(parent)
    , answerDecoder(std::make_unique<PacketDecodeWorker>(this))
    , recordingFile(defaultRecordingFilePath())
{
    // Channel values travel from the worker thread to the GUI by queued signal.
    qRegisterMetaType<QVector<quint32>>("QVector<quint32>");
    gatherTimer = new QTimer(this);
    gatherTimer->setSingleShot(true);
    gatherTimer->setInterval(GatherMs);
    // The link times a take to come just before the timer: it must not
    // fire a millisecond early or late, as a coarse timer may.
    gatherTimer->setTimerType(Qt::PreciseTimer);
    connect(gatherTimer, &QTimer::timeout, this, &TransactionProcessor::deliverPacketsSlot);
}

TransactionProcessor::~TransactionProcessor()
{
    stopProcessing();
    abortWaitingCommands();
    stopRecording();
}

QString TransactionProcessor::defaultRecordingFilePath()
{
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        desktop = QDir::homePath() + QStringLiteral("/Desktop");
    return QDir(desktop).filePath(QString::fromLatin1(recordingFileName));
}

void TransactionProcessor::receivedDataSlot(quint8 transactionID, quint8 commandID, quint8 i2cStatus,
                                        QByteArray processedData)
{
    QByteArray packet;
    packet.reserve(3 + processedData.size());
    packet.append(char(transactionID));
    packet.append(char(commandID));
    packet.append(char(i2cStatus));
    packet.append(processedData);
    // Answers and the jobs' reports alike, as they came (transaction ID,
    // command ID, status, data).
    qCDebug(packetLog).noquote() << "Received" << packet.toHex(' ');

    if (decodeAnswerAtOnce(packet))
        return;
    {
        QMutexLocker lock(&queueMutex);
        // A stalled worker or GUI thread must not let the backlog grow
        // without bound: the oldest packets make room for the newest. What is
        // decoded but not yet delivered counts, so the views never lag the
        // kit by more than the bound.
        while (!queue.isEmpty()
               && queue.size() + queuedDeliveries.load(std::memory_order_acquire) >= QueueLimit) {
            queue.removeFirst();
            dropped.fetch_add(1, std::memory_order_relaxed);
        }
        queue.append(packet);
        if (holdingWakeUps)
            return;
    }
    queueCondition.wakeOne();
}

void TransactionProcessor::framesBeginSlot()
{
    QMutexLocker lock(&queueMutex);
    holdingWakeUps = true;
}

void TransactionProcessor::framesEndSlot()
{
    {
        QMutexLocker lock(&queueMutex);
        holdingWakeUps = false;
        if (queue.isEmpty())
            return;
    }
    queueCondition.wakeOne();
}

bool TransactionProcessor::takePacket(QByteArray& packet)
{
    QMutexLocker lock(&queueMutex);
    // The worker comes back here when it has delivered the last packet.
    workerBusy = false;
    // The empty test and the wait happen under the same lock that
    // receivedDataSlot queues under, so no packet is left behind.
    while (queue.isEmpty() && running.load(std::memory_order_acquire))
        queueCondition.wait(&queueMutex);
    if (!running.load(std::memory_order_acquire))
        return false;
    packet = queue.takeFirst();
    workerBusy = true;
    return true;
}

bool TransactionProcessor::decodeAnswerAtOnce(const QByteArray& packet)
{
    {
        QMutexLocker lock(&queueMutex);
        // Only where the worker has delivered everything before this packet,
        // so the deliveries stay in the order the packets came; and only for
        // an answer, which its command waits for, while the stream's packets
        // keep to the worker, which spares the reading thread their decoding.
        // The read thread is the only one that queues behind it meanwhile.
        if (!running.load(std::memory_order_acquire) || workerBusy || !queue.isEmpty()
            || answeredEntry(packet) < 0)
            return false;
    }
    // A packet makes at most a few deliveries; the delivery queue must not
    // be near its bound, where deliver() would hold the read thread back.
    if (queuedDeliveries.load(std::memory_order_acquire) > DeliveryLimit / 2)
        return false;
    answerDecoder->processPacket(packet);
    return true;
}

void TransactionProcessor::deliver(Delivery&& delivery)
{
    bool wake = false;
    {
        QMutexLocker lock(&deliveryMutex);
        // A GUI thread that falls behind holds the worker back here; the
        // packet queue then fills and drops its oldest, as it is meant to.
        while (int(deliveries.size()) >= DeliveryLimit && running.load(std::memory_order_acquire))
            deliverySpace.wait(&deliveryMutex, 100);
        // A command's answer is taken at once: its caller waits for it. So
        // is a backlog half way to the bound, which a burst reaches before
        // the gathering's timer comes round.
        wake = (deliveries.empty() && !gathering) || delivery.kind == Delivery::Answer;
        deliveries.push_back(std::move(delivery));
        if (int(deliveries.size()) == DeliveryLimit / 2)
            wake = true;
        queuedDeliveries.store(int(deliveries.size()), std::memory_order_release);
        // A command sleeping for its answer takes the deliveries itself as
        // soon as it wakes, and the event loop need not be bothered.
        if (quickWaiters > 0) {
            answerArrived.wakeAll();
            wake = false;
        }
    }
    if (wake)
        QMetaObject::invokeMethod(this, &TransactionProcessor::deliverPacketsSlot, Qt::QueuedConnection);
}

void TransactionProcessor::deliverPacketsSlot()
{
    for (;;) {
        int delivered = 0;
        if (!deliverPendingPackets(&delivered))
            return;
        QMutexLocker lock(&deliveryMutex);
        if (delivered > 0) {
            // More is likely to follow: the next look is the timer's, and
            // until then the worker queues without waking this thread.
            gathering = true;
            lock.unlock();
            gatherTimer->start();
            if (lookTime)
                lookTime->set(StreamLookTime::nowNs() + qint64(GatherMs) * 1000000);
            return;
        }
        // A quiet spell: the next packet wakes this thread again. One queued
        // after the look above, while gathering was still set, woke nobody.
        gathering = false;
        if (lookTime)
            lookTime->clear();
        if (deliveries.empty())
            return;
    }
}

bool TransactionProcessor::deliverPendingPackets(int* delivered)
{
    // A receiver may close the link, and so delete this processor, from
    // inside a signal.
    QPointer<TransactionProcessor> self(this);
    for (;;) {
        Delivery delivery;
        {
            QMutexLocker lock(&deliveryMutex);
            if (deliveries.empty())
                return true;
            delivery = std::move(deliveries.front());
            deliveries.pop_front();
            queuedDeliveries.store(int(deliveries.size()), std::memory_order_release);
            if (int(deliveries.size()) == DeliveryLimit - 1)
                deliverySpace.wakeOne();
        }
        if (delivered)
            ++*delivered;
        switch (delivery.kind) {
        case Delivery::ApproachMode:
            emit approachModeSignal(delivery.values.value(0));
            break;
        case Delivery::FirmwareInformation:
            emit firmwareInformationPacketSignal(delivery.bytes);
            break;
        case Delivery::Gesture:
            emit gesturePacketSignal(delivery.bytes);
            break;
        case Delivery::SelfADC:
            emit selfADCPacketSignal(delivery.values);
            break;
        case Delivery::SelfNormalized:
            emit selfNormalizedPacketSignal(delivery.bytes);
            break;
        case Delivery::SelfRaw:
            emit selfRawPacketSignal(delivery.values);
            break;
        case Delivery::Touch:
            emit touchPacketSignal(delivery.bytes);
            break;
        case Delivery::Parameters:
            for (int i = 0; i + 1 < delivery.values.size() && self; i += 2)
                emit updateParameterSignal(delivery.values.at(i), delivery.values.at(i + 1));
            break;
        case Delivery::Answer:
            deliverAnswer(delivery.bytes);
            break;
        }
        if (!self)
            return false;
    }
}

TransactionProcessor::PendingCommand::PendingCommand(const QByteArray& command)
{
    // Bytes 3 and 4 are the transactionID and commandID; a read or a write
    // carries its start address in byte 5, a read its count in byte 6.
    transactionID = command.size() > 3 ? quint8(command.at(3)) : 0;
    commandID = command.size() > 4 ? quint8(command.at(4)) : 0;
    const bool read = commandID == ReadRegistersCommand || commandID == ReadMemoryCommand;
    const bool write = commandID == WriteRegistersCommand || commandID == WriteMemoryCommand;
    if (read && command.size() > 6) {
        start = quint8(command.at(5));
        readCount = quint8(command.at(6));
    } else if (write && command.size() > 5) {
        start = quint8(command.at(5));
    }
}

bool TransactionProcessor::PendingCommand::takes(const QByteArray& packet) const
{
    // The bridge copies the transactionID and commandID into the answer, and
    // the answer of a read or a write starts with the command's start
    // address; a read's goes on with the values asked for. Many commands
    // share a transactionID (the bridge reads written registers back with
    // the one the register panel uses), so the start address and a read's
    // length must match too. An answer that reports a failed transfer
    // carries no values.
    if (packet.size() < 3 || quint8(packet.at(0)) != transactionID || quint8(packet.at(1)) != commandID)
        return false;
    if (start < 0)
        return true;
    if (packet.size() < 4 || quint8(packet.at(3)) != start)
        return false;
    if (readCount < 0)
        return true; // a write: what follows its start address is not examined
    return quint8(packet.at(2)) != 0 || packet.size() == 4 + readCount;
}

bool TransactionProcessor::PendingCommand::sameAnswerAs(const PendingCommand& other) const
{
    return transactionID == other.transactionID && commandID == other.commandID && start == other.start
           && readCount == other.readCount;
}

int TransactionProcessor::answeredEntry(const QByteArray& packet) const
{
    // The bridge answers commands in the order they were sent, so when two
    // entries would take the packet (a read-back and a read of the same
    // registers), it belongs to the older one.
    for (int i = 0; i < pendingCommands.size(); ++i) {
        if (pendingCommands.at(i)->takes(packet))
            return i;
    }
    return -1;
}

bool TransactionProcessor::awaitsAnswer(const QByteArray& packet) const
{
    QMutexLocker lock(&queueMutex);
    return answeredEntry(packet) >= 0;
}

bool TransactionProcessor::deliverAnswer(const QByteArray& packet)
{
    QMutexLocker lock(&queueMutex);
    const int index = answeredEntry(packet);
    if (index < 0)
        return false;
    const std::shared_ptr<PendingCommand> entry = pendingCommands.takeAt(index);
    // Answers come in order: entries nobody waits for that were sent before
    // this one and whose answers have not come were lost, and must not take
    // a later command's answer.
    int later = index;
    for (int i = index - 1; i >= 0; --i) {
        if (pendingCommands.at(i)->unclaimed()) {
            pendingCommands.removeAt(i);
            --later;
        }
    }
    // Nor can a packet that came before this answer be the answer of a
    // command sent after this entry.
    for (int i = later; i < pendingCommands.size(); ++i)
        pendingCommands.at(i)->possibleAnswer.clear();
    if (entry->unclaimed()) {
        // A waiting command sent later that would take the packet too cannot
        // tell from its bytes whether it is the late answer of the entry
        // (its own then follows) or its own, the entry's having been lost.
        // The first is taken to be so; the command keeps the packet and, if
        // no answer of its own comes in its time, it was this one.
        for (const std::shared_ptr<PendingCommand>& later : qAsConst(pendingCommands)) {
            if (!later->unclaimed() && later->possibleAnswer.isEmpty() && later->takes(packet)) {
                later->possibleAnswer = packet;
                break;
            }
        }
        return false;
    }
    // The answer is complete before answered is set, and both are read by
    // the waiting GUI thread under the same mutex.
    entry->answer = packet;
    entry->answered = true;
    return true;
}

void TransactionProcessor::keepUnclaimedBounded()
{
    int unclaimed = 0;
    for (const std::shared_ptr<PendingCommand>& entry : qAsConst(pendingCommands))
        unclaimed += entry->unclaimed() ? 1 : 0;
    for (int i = 0; i < pendingCommands.size() && unclaimed > UnclaimedLimit;) {
        if (pendingCommands.at(i)->unclaimed()) {
            pendingCommands.removeAt(i);
            --unclaimed;
        } else {
            ++i;
        }
    }
}

void TransactionProcessor::readBackRequestedSlot(QByteArray readCommand)
{
    auto readBack = std::make_shared<PendingCommand>(readCommand);
    readBack->readBack = true;
    QMutexLocker lock(&queueMutex);
    pendingCommands.append(readBack);
    keepUnclaimedBounded();
}

void TransactionProcessor::readBackNotSentSlot(QByteArray readCommand)
{
    const PendingCommand notSent(readCommand);
    QMutexLocker lock(&queueMutex);
    for (int i = pendingCommands.size() - 1; i >= 0; --i) {
        const PendingCommand& entry = *pendingCommands.at(i);
        if (entry.readBack && entry.sameAnswerAs(notSent)) {
            pendingCommands.removeAt(i);
            return;
        }
    }
}

bool TransactionProcessor::waitQuicklyForAnswer(const std::shared_ptr<PendingCommand>& pending,
                                                const QElapsedTimer& waited, bool& gone)
{
    for (;;) {
        // Deliveries are taken here too: a command sent from inside a signal
        // of an earlier delivery must still see the ones queued behind it.
        if (!deliverPendingPackets()) {
            gone = true;
            return false;
        }
        {
            QMutexLocker lock(&queueMutex);
            if (pending->answered || pending->aborted)
                return true;
        }
        const qint64 leftNs = qint64(QuickAnswerWaitMs) * 1000000 - waited.nsecsElapsed();
        if (leftNs <= 0)
            return false;
        QMutexLocker lock(&deliveryMutex);
        // A delivery queued since the look above is taken at once; one queued
        // while this thread sleeps wakes it (deliver()). Once it no longer
        // sleeps here, deliveries post to the event loop again, and whatever
        // came in between is taken by the look at the top.
        if (!deliveries.empty())
            continue;
        ++quickWaiters;
        QDeadlineTimer deadline(Qt::PreciseTimer);
        deadline.setPreciseRemainingTime(0, leftNs, Qt::PreciseTimer);
        answerArrived.wait(&deliveryMutex, deadline);
        --quickWaiters;
    }
}

void TransactionProcessor::abortWaitingCommands()
{
    QMutexLocker lock(&queueMutex);
    for (const std::shared_ptr<PendingCommand>& command : qAsConst(pendingCommands))
        command->aborted = true;
    pendingCommands.clear();
}

void TransactionProcessor::startOver()
{
    stopProcessing();
    abortWaitingCommands();
    {
        QMutexLocker lock(&queueMutex);
        dropped.fetch_add(quint64(queue.size()), std::memory_order_relaxed);
        queue.clear();
    }
    QMutexLocker lock(&deliveryMutex);
    // The stream's decoded values may still be shown; its answers are no
    // one's.
    deliveries.erase(std::remove_if(deliveries.begin(), deliveries.end(),
                                    [](const Delivery& d) { return d.kind == Delivery::Answer; }),
                     deliveries.end());
    queuedDeliveries.store(int(deliveries.size()), std::memory_order_release);
}

bool TransactionProcessor::sendCommandAndWait(QByteArray command, QByteArray& response)
{
    auto pending = std::make_shared<PendingCommand>(command);
    {
        // Registered before the command leaves, so that even an answer that
        // comes back at once finds its command.
        QMutexLocker lock(&queueMutex);
        pendingCommands.append(pending);
    }
    const auto commandEnded = [this, &pending] {
        QMutexLocker lock(&queueMutex);
        return pending->answered || pending->aborted;
    };

    // Events delivered during the wait may close the link and delete this
    // processor; the pending record belongs to this call, so it outlives that.
    QPointer<TransactionProcessor> self(this);
    QElapsedTimer waited;
    waited.start();
    qCDebug(packetLog).noquote() << "Sent" << command.toHex(' ');
    emit writeCommandSignal(command);

    // An answer that arrives on the transport's own thread usually comes
    // within a fraction of a millisecond; it wakes the thread sleeping here
    // directly, which saves the event loop's wake-up and a timer per command.
    bool ended = false;
    if (answersOffThread) {
        bool gone = false;
        ended = waitQuicklyForAnswer(pending, waited, gone);
        if (gone) {
            qCDebug(protocolLog) << "HWIO failed, link closed while waiting";
            return false;
        }
    }

    // Then rounds of 1 ms, paced by a timer and measured on the clock, so
    // that a busy event loop that lets the timer slip does not stretch the
    // time-out. The thread sleeps in its event loop, so a round ends early
    // whenever something arrives: the worker's delivery of the answer's
    // packet wakes it at once (the serial transport's bytes arrive here too).
    // Waiting adds no latency of its own.
    if (!ended) {
        QTimer roundTimer;
        roundTimer.setTimerType(Qt::PreciseTimer);
        roundTimer.setInterval(1);
        roundTimer.start();

        while (!ended) {
            // Deliveries are taken here too: a command sent from inside a signal
            // of an earlier delivery must still see the ones queued behind it.
            if (!deliverPendingPackets()) {
                qCDebug(protocolLog) << "HWIO failed, link closed while waiting";
                return false;
            }
            ended = commandEnded();
            if (ended || waited.elapsed() >= answerTimeout)
                break;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (!self) {
                qCDebug(protocolLog) << "HWIO failed, link closed while waiting";
                return false;
            }
        }
    }

    if (!ended) {
        QMutexLocker lock(&queueMutex);
        // The answer may have come in after the last look.
        ended = pending->answered || pending->aborted;
        if (!ended && !pending->possibleAnswer.isEmpty()) {
            // No answer came after the one an older entry took: that one was
            // this command's, the older entry's having been lost.
            pendingCommands.removeOne(pending);
            pending->answer = pending->possibleAnswer;
            pending->answered = true;
            ended = true;
        } else if (!ended) {
            // Its answer may still come, late: it stays listed so that it
            // takes that answer, which no later command may take.
            pending->givenUp = true;
            keepUnclaimedBounded();
        }
    }
    if (!ended) {
        qCDebug(protocolLog) << "HWIO failed, time elapsed";
        return false;
    }
    if (pending->aborted) {
        qCDebug(protocolLog) << "HWIO failed, processing stopped while waiting";
        return false;
    }

    // The answer was handed over after its packet's signals were emitted; one
    // more turn of the event loop lets the GUI take what else is pending
    // before the caller goes on. A caller that sends command after command
    // gets such a turn at least once a display frame; more often would spend
    // the time between its commands on repaints, which its own pauses, if it
    // has any, take care of for free.
    if (!eventsTaken.isValid() || eventsTaken.elapsed() >= EventTurnMs) {
        QCoreApplication::processEvents();
        eventsTaken.start();
    }

    const QByteArray& answer = pending->answer;
    response.append(answer);
    if (answer.size() <= 4) {
        qCDebug(protocolLog) << "Received size is too small";
        return false;
    }
    const quint8 i2cStatus = quint8(answer.at(2));
    if (i2cStatus != 0) {
        qCDebug(protocolLog) << "I2C error detected:" << uint(i2cStatus);
        return false;
    }
    return true;
}

void TransactionProcessor::startProcessing()
{
    running.store(true, std::memory_order_release);
    if (workerThread && workerThread->isRunning())
        return;
    if (!workerThread) {
        workerThread = new QThread(this);
        // The thread's name in a profiler and in /proc.
        workerThread->setObjectName(QStringLiteral("packet-decode"));
    }

    // A fresh worker for every start: the previous one deleted itself when the
    // thread finished.
    auto* worker = new PacketDecodeWorker(this);
    worker->moveToThread(workerThread);
    connect(workerThread, &QThread::started, worker, &PacketDecodeWorker::processQueueThread);
    connect(workerThread, &QThread::finished, worker, &QObject::deleteLater);
    workerThread->start(QThread::InheritPriority);
}

void TransactionProcessor::stopProcessing()
{
    if (!workerThread)
        return;
    {
        // Cleared under the queue lock: the worker tests running and goes to
        // sleep under that lock, so the wake-up below cannot slip in between.
        QMutexLocker lock(&queueMutex);
        running.store(false, std::memory_order_release);
        queueCondition.wakeAll();
    }
    {
        QMutexLocker lock(&deliveryMutex);
        deliverySpace.wakeAll();
    }
    // The worker never blocks while processing a packet, so this wait ends
    // after at most one packet.
    workerThread->wait();
    abortWaitingCommands();
}

bool TransactionProcessor::startRecording()
{
    QMutexLocker lock(&fileMutex);
    if (recordingFile.isOpen())
        return true;
    const QString folder = QFileInfo(recordingFile.fileName()).absolutePath();
    if (!QDir().mkpath(folder)) {
        qCDebug(protocolLog) << "Unable to create the recording folder" << folder;
        return false;
    }
    // Unbuffered: each packet's lines go to the system at once anyway, and
    // a write that fails then says so itself, with the system's reason.
    if (!recordingFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered)) {
        qCDebug(protocolLog) << "Unable to open the recording file" << recordingFile.fileName() << recordingFile.errorString();
        return false;
    }
    recordingFailure.clear();
    recordedLineCount.store(0, std::memory_order_relaxed);
    recordingOpen.store(true, std::memory_order_release);
    return true;
}

QString TransactionProcessor::recordingError() const
{
    QMutexLocker lock(&fileMutex);
    return recordingFailure;
}

void TransactionProcessor::setRecordingFilePath(const QString& path)
{
    QMutexLocker lock(&fileMutex);
    if (!recordingFile.isOpen())
        recordingFile.setFileName(path);
}

void TransactionProcessor::stopRecording()
{
    QMutexLocker lock(&fileMutex);
    recordingOpen.store(false, std::memory_order_release);
    if (recordingFile.isOpen()) {
        if (!recordingFile.flush() && recordingFailure.isEmpty())
            recordingFailure = recordingFile.errorString();
        recordingFile.close();
    }
}

void TransactionProcessor::writeRecordLines(const QString& lines)
{
    {
        QMutexLocker lock(&fileMutex);
        if (!recordingFile.isOpen())
            return;
        const QByteArray bytes = lines.toUtf8();
        const qint64 before = recordingFile.pos();
        errno = 0;
        if (recordingFile.write(bytes) == bytes.size()) {
            recordedLineCount.fetch_add(quint64(bytes.count('\n')), std::memory_order_relaxed);
            return;
        }
        // The first line that does not reach the file ends the recording:
        // whatever follows would leave a hole in it. The file is cut back to
        // its last whole line (where it can be: not a pipe), so that it ends
        // with the last packet recorded.
        recordingFailure = WholeFileWriter::reasonOf(recordingFile, errno);
        if (!recordingFile.isSequential() && recordingFile.size() > before)
            recordingFile.resize(before);
        recordingOpen.store(false, std::memory_order_release);
        recordingFile.close();
    }
    emit recordingFailedSignal();
}

int TransactionProcessor::backlog() const
{
    QMutexLocker lock(&queueMutex);
    return queue.size() + queuedDeliveries.load(std::memory_order_acquire);
}
