#pragma once

#include <QByteArray>
#include <QObject>

class UsbHidTransport;

// The read loop of one USB transport; lives in the transport's read thread.
class UsbHidReadLoop : public QObject
{
    Q_OBJECT
public:
    explicit UsbHidReadLoop(UsbHidTransport* processor);

    // The stream bytes of one input report (byte 1 counts them), clipped to
    // what the report can hold.
    static QByteArray streamBytes(const unsigned char* report, int reportLength);

public slots:
    void readDataThread();

private:
    UsbHidTransport* processor;
};
