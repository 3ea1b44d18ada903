#pragma once

#include <QByteArray>
#include <QObject>
#include <QVector>

#include "protocol/transactionprocessor.h"

// The worker of one TransactionProcessor: lives in the processor's worker thread,
// takes the queued packets, decodes them, writes their CSV lines and hands the
// decoded values to the processor, which signals them on the GUI thread.
class PacketDecodeWorker : public QObject
{
    Q_OBJECT
public:
    explicit PacketDecodeWorker(TransactionProcessor* processor);

    // Decodes one packet: records it, queues its signals, then queues it as an
    // answer, so a command returns only after the packet's values have been
    // signalled.
    void processPacket(const QByteArray& packet);

public slots:
    void processQueueThread();

private:
    using Delivery = TransactionProcessor::Delivery;

    void processTouch(const QByteArray& packet);
    void processRegisterReport(const QByteArray& packet);
    static QVector<quint32> channelValues(const QByteArray& packet);

    TransactionProcessor* processor;
};
