#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

// The worker of one TransactionProcessor: lives in the processor's worker
// thread, takes the queued packets, decodes them, writes their CSV lines and
// hands the decoded values to its owner, which signals them on the GUI thread.
class PacketDecodeWorker : public QObject
{
    Q_OBJECT
public:
    // What the worker hands its owner for one packet: the decoded values of
    // one signal, or the packet as a command's answer.
    struct Delivery
    {
        enum Kind : quint8 {
            ApproachMode,
            FirmwareInformation,
            Gesture,
            SelfADC,
            SelfNormalized,
            SelfRaw,
            Touch,
            Parameters, // values holds address, value pairs
            Answer
        };
        Kind kind = Answer;
        QByteArray bytes;
        QVector<quint32> values;
    };

    // What the worker needs of its owner, called on the worker's thread. The
    // packets come through a blocking queue and the deliveries leave through
    // a bounded one, so that a stalled GUI holds the worker back rather than
    // letting signals pile up; that is why these are calls and not signals.
    class Owner
    {
    public:
        // Blocks until a packet is queued or processing stops, then takes the
        // oldest packet out of the queue. False once stopped.
        virtual bool takePacket(QByteArray& packet) = 0;
        // Queues a delivery for the GUI thread, in order.
        virtual void deliver(Delivery&& delivery) = 0;
        // Whether a waiting command or a read-back takes packet as its answer.
        virtual bool awaitsAnswer(const QByteArray& packet) const = 0;
        // Cheap test before a CSV line is formatted.
        virtual bool recordingWanted() const = 0;
        // Writes one packet's lines and flushes them, if the file is still open.
        virtual void writeRecordLines(const QString& lines) = 0;

    protected:
        ~Owner() = default;
    };

    explicit PacketDecodeWorker(Owner* owner);

    // Decodes one packet: records it, queues its signals, then queues it as an
    // answer, so a command returns only after the packet's values have been
    // signalled.
    void processPacket(const QByteArray& packet);

public slots:
    void processQueueThread();

private:
    void processTouch(const QByteArray& packet);
    void processRegisterReport(const QByteArray& packet);
    static QVector<quint32> channelValues(const QByteArray& packet);

    Owner* owner;
};
