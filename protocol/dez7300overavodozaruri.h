#pragma once

#include <QByteArray>
#include <QObject>
#include <QVector>

#include "protocol/doz7300izarivozu.h"

// The worker of one DOZ7300Izarivozu: lives in the processor's worker thread,
// takes the queued packets, decodes them, writes their CSV lines and hands the
// decoded values to the processor, which signals them on the GUI thread.
class DEZ7300OveravodoZaruri : public QObject
{
    Q_OBJECT
public:
    explicit DEZ7300OveravodoZaruri(DOZ7300Izarivozu* processor);

    // Decodes one packet: records it, queues its signals, then queues it as an
    // answer, so a command returns only after the packet's values have been
    // signalled.
    void processPacket(const QByteArray& packet);

public slots:
    void processQueueThread();

private:
    using Delivery = DOZ7300Izarivozu::Delivery;

    void processTouch(const QByteArray& packet);
    void processRegisterReport(const QByteArray& packet);
    static QVector<quint32> channelValues(const QByteArray& packet);

    DOZ7300Izarivozu* processor;
};
