#pragma once

#include <QByteArray>
#include <QObject>

class USBHIDCommunicationProcessor;

// The read loop of one USB transport; lives in the transport's read thread.
class USBHIDCommunicationProcessorThread : public QObject
{
    Q_OBJECT
public:
    explicit USBHIDCommunicationProcessorThread(USBHIDCommunicationProcessor* processor);

    // The stream bytes of one input report (byte 1 counts them), clipped to
    // what the report can hold.
    static QByteArray streamBytes(const unsigned char* report, int reportLength);

public slots:
    void readDataThread();

private:
    USBHIDCommunicationProcessor* processor;
};
