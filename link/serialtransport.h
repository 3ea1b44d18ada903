#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include "link/linktransport.h"

// Per-frame lines of the serial link. On by default like any debug line; a
// benchmark or a user drowning in touch frames turns it off with
// QT_LOGGING_RULES="padscope.link.serial.debug=false".
Q_DECLARE_LOGGING_CATEGORY(serialLinkLog)

// The serial (UART) counterpart of the USB transport. Commands go out as 0xAD
// followed by the command without the three header bytes that only the USB
// bridge reads. Frames come in as 0xAD, length N (0..127), N payload bytes,
// 0xDA; each is handed on as the length byte and the payload, which is the
// layout the frame decoder knows from the bridge. Lives on the GUI thread and
// is driven by the port's readyRead(). A port whose device goes away while
// open (unplugged adapter, hung-up line) is closed, then linkLostSignal is
// emitted from a queued call of this object.
class SerialTransport : public LinkTransport
{
    Q_OBJECT
public:
    static constexpr quint8 StartByte = 0xAD;
    static constexpr quint8 EndByte = 0xDA;
    static constexpr int MaxPayload = 127;
    // clear() is retried for at most this long after opening.
    static constexpr int ClearRetryMs = 100;
    // A frame's bytes follow each other closely; a start byte whose frame is
    // still incomplete after the line has been quiet this long was a false
    // one, and is dropped.
    static constexpr int FrameIdleMs = 20;

    explicit SerialTransport(QObject* parent = nullptr);
    ~SerialTransport() override;

    // The line that open() opens.
    void setLineSettings(const QString& portName, qint32 baudRate, QSerialPort::DataBits dataBits,
                         QSerialPort::Parity parity, QSerialPort::StopBits stopBits,
                         QSerialPort::FlowControl flowControl);
    // Opens the port with the line settings (already open: the result is
    // true, and settings given since apply to the open port).
    bool open() override;
    QString openError() const override { return lastOpenError; }
    // Applies the line settings and opens the port.
    bool open(const QString& portName, qint32 baudRate, QSerialPort::DataBits dataBits, QSerialPort::Parity parity,
              QSerialPort::StopBits stopBits, QSerialPort::FlowControl flowControl);
    // False once the port has gone away, even before the owner closes it.
    bool isOpen() const override;
    void close() override;
    QString portName() const;

    // Discards both directions of an open port. A port whose device vanished
    // while it was being opened never succeeds, so the retries are bounded by
    // ClearRetryMs.
    static bool clearPort(QSerialPort& port);

    // The frame search over received bytes; serial_read() feeds it whatever
    // the port has.
    void processSerialData(const QByteArray& received);
    int pendingSize() const { return receiveBuffer.size(); }

public slots:
    void writeCommand(QByteArray data) override;
    void serial_read();

private:
    void portError(QSerialPort::SerialPortError error);
    void emitFrame(const char* frame, int size);
    void dropStalledStartByte();

    QSerialPort* port;
    QByteArray receiveBuffer;
    QByteArray lastRead;
    // Runs while an incomplete frame waits and nothing arrives.
    QTimer idleTimer;
    // Set by a successful open, cleared by close: errors count as a loss of
    // the line only in between.
    bool linkUp = false;
    bool lost = false;
    QString lastOpenError;
};
