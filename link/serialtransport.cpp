#include "link/serialtransport.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>

#include <cstring>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <unistd.h>
#endif

namespace {
// The subsystem's debug log: off in the utility unless turned on (README.md).
Q_LOGGING_CATEGORY(linkLog, "padscope.link")
}

Q_LOGGING_CATEGORY(serialLinkLog, "padscope.link.serial")

namespace {
// Why the port did not open, as the user can act on it. Qt reports a port
// that another program holds (its lock file, or the line opened for
// exclusive use) as a permission error, which sends the user after the
// device's mode; where the device itself may be read and written, it is the
// other program.
QString openFailureReason(const QSerialPort& port)
{
#ifdef Q_OS_UNIX
    // The device as QSerialPort opens it (pseudo-terminals are in no port list).
    const QString name = port.portName();
    const QByteArray path = (name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name).toLocal8Bit();
    if (port.error() == QSerialPort::PermissionError && ::access(path.constData(), R_OK | W_OK) == 0)
        return QStringLiteral("locked by another program (%1)").arg(port.errorString());
#endif
    return port.errorString();
}

// The USB bridge's header bytes in front of every command (report ID and the
// two length bytes); the serial kit reads the start byte instead.
constexpr int UsbHeaderSize = 3;
constexpr int ClearRetryPauseMs = 10;
constexpr int ReceiveBufferReserve = 4096;

#ifdef Q_OS_UNIX
// A terminal that was hung up (its adapter unplugged, the other end of a
// pseudo-terminal closed) reads as end of file. QSerialPort reports that as
// a read error with whatever errno was left over, so ask the line itself.
bool lineHungUp(qintptr handle)
{
    if (handle < 0)
        return true;
    pollfd line{int(handle), POLLIN, 0};
    if (::poll(&line, 1, 0) < 0)
        return false;
    return (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}
#endif
}

SerialTransport::SerialTransport(QObject* parent)
    : LinkTransport(parent)
    , port(new QSerialPort(this))
{
    // Reserved once: emptying and cutting the buffer keep its storage.
    receiveBuffer.reserve(ReceiveBufferReserve);
    port->setBaudRate(QSerialPort::Baud38400, QSerialPort::AllDirections);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setFlowControl(QSerialPort::NoFlowControl);
    port->setStopBits(QSerialPort::OneStop);
    connect(port, &QSerialPort::errorOccurred, this, &SerialTransport::portError);
    idleTimer.setSingleShot(true);
    idleTimer.setInterval(FrameIdleMs);
    connect(&idleTimer, &QTimer::timeout, this, &SerialTransport::dropStalledStartByte);
}

SerialTransport::~SerialTransport()
{
    close();
}

void SerialTransport::setLineSettings(const QString& portName, qint32 baudRate, QSerialPort::DataBits dataBits,
                                      QSerialPort::Parity parity, QSerialPort::StopBits stopBits,
                                      QSerialPort::FlowControl flowControl)
{
    port->setBaudRate(baudRate, QSerialPort::AllDirections);
    port->setDataBits(dataBits);
    port->setParity(parity);
    port->setFlowControl(flowControl);
    port->setStopBits(stopBits);
    port->setPortName(portName);
}

bool SerialTransport::open(const QString& portName, qint32 baudRate, QSerialPort::DataBits dataBits,
                           QSerialPort::Parity parity, QSerialPort::StopBits stopBits,
                           QSerialPort::FlowControl flowControl)
{
    setLineSettings(portName, baudRate, dataBits, parity, stopBits, flowControl);
    return open();
}

bool SerialTransport::open()
{
    const QString portName = port->portName();
    if (port->isOpen()) {
        if (!lost)
            return true;
        // The device went away under the open port: open it afresh.
        close();
    }

    lastOpenError.clear();
    if (!port->open(QIODevice::ReadWrite)) {
        lastOpenError = openFailureReason(*port);
        qCDebug(linkLog) << "Serial port" << portName << "did not open:" << port->errorString();
        return false;
    }
    if (!clearPort(*port)) {
        lastOpenError = port->errorString();
        qCDebug(linkLog) << "Serial port" << portName << "went away while opening:" << port->errorString();
        port->close();
        return false;
    }
    receiveBuffer.resize(0);
    lost = false;
    emit clearFrameAssemblerDataSignal();
    qCDebug(linkLog) << "Seiral port opened";
    // Lines without modem control (pseudo-terminals, some adapters) refuse
    // this; the link works without it.
    port->setDataTerminalReady(true);
    connect(port, &QSerialPort::readyRead, this, &SerialTransport::serial_read, Qt::UniqueConnection);
    linkUp = true;
    return true;
}

bool SerialTransport::isOpen() const
{
    return port->isOpen() && !lost;
}

void SerialTransport::close()
{
    linkUp = false;
    idleTimer.stop();
    if (port->isOpen())
        port->close();
}

QString SerialTransport::portName() const
{
    return port->portName();
}

bool SerialTransport::clearPort(QSerialPort& port)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (port.clear(QSerialPort::AllDirections))
            return true;
        if (timer.elapsed() >= ClearRetryMs)
            return false;
        QThread::msleep(ClearRetryPauseMs);
    }
}

void SerialTransport::writeCommand(QByteArray data)
{
    if (!isOpen())
        return;
    QByteArray frame;
    frame.reserve(1 + qMax(0, data.size() - UsbHeaderSize));
    frame.append(char(StartByte));
    if (data.size() > UsbHeaderSize)
        frame.append(data.constData() + UsbHeaderSize, data.size() - UsbHeaderSize);
    port->write(frame);
    // Out now rather than when the event loop next turns: the kit takes a
    // command without a length as ending where the line goes quiet, so two
    // commands must not leave glued together.
    port->flush();
}

void SerialTransport::serial_read()
{
    if (!isOpen())
        return;
    processSerialData(port->readAll());
}

void SerialTransport::processSerialData(const QByteArray& received)
{
    // When nothing is pending the received bytes are searched where they are;
    // otherwise they join the pending bytes. Either way the pending buffer is
    // cut once per read, in place, never once per frame.
    const bool direct = receiveBuffer.isEmpty();
    if (!direct)
        receiveBuffer.append(received);
    const QByteArray& buffer = direct ? received : receiveBuffer;

    const int size = buffer.size();
    const char* bytes = buffer.constData();
    int pos = 0;
    while (pos < size) {
        if (quint8(bytes[pos]) != StartByte) {
            // Noise before a start byte: never kept, however it was cut.
            const void* start = std::memchr(bytes + pos, StartByte, size_t(size - pos));
            pos = start ? int(static_cast<const char*>(start) - bytes) : size;
            continue;
        }
        if (size - pos < 2)
            break; // a start byte alone: its length is on its way
        const int length = quint8(bytes[pos + 1]);
        if (length > MaxPayload) {
            // No frame is that long: a false start.
            ++pos;
            continue;
        }
        if (length + 2 >= size - pos)
            break; // the rest of the frame is still on its way
        if (quint8(bytes[pos + length + 2]) != EndByte) {
            // A false start; a real frame may begin inside it.
            ++pos;
            continue;
        }
        emitFrame(bytes + pos + 1, length + 1);
        pos += length + 3;
    }
    if (direct)
        receiveBuffer.append(bytes + pos, size - pos);
    else
        receiveBuffer.remove(0, pos);
    // What is left is a start byte with an incomplete frame behind it: the
    // quiet time counts from the latest bytes.
    if (receiveBuffer.isEmpty())
        idleTimer.stop();
    else
        idleTimer.start();
}

// A start byte whose length points past everything that has arrived holds
// back every frame behind it until that many more bytes come; on a quiet
// line they never come (noise before an answer would make the command wait
// out its time). After the quiet time the start byte is taken for a false
// one and the search goes on from the next byte, as for a start byte without
// its end byte.
void SerialTransport::dropStalledStartByte()
{
    if (receiveBuffer.isEmpty())
        return;
    qCDebug(serialLinkLog) << "Incomplete frame after" << FrameIdleMs << "ms of quiet; start byte dropped";
    receiveBuffer.remove(0, 1);
    processSerialData(QByteArray());
}

void SerialTransport::emitFrame(const char* frame, int size)
{
    // Reused for every frame: the decoder is done with the previous one once
    // the signal has returned, so its storage is taken again without an
    // allocation (a receiver that keeps a frame just makes this a copy).
    lastRead.resize(size);
    std::memcpy(lastRead.data(), frame, size_t(size));
    qCDebug(serialLinkLog) << lastRead.toHex(' ') << size;
    emit streamBytesSignal(lastRead);
}

void SerialTransport::portError(QSerialPort::SerialPortError error)
{
    // Errors while opening are the opening's business; after a loss the port
    // keeps reporting until it is closed.
    if (!linkUp || lost)
        return;
    bool hungUp = false;
#ifdef Q_OS_UNIX
    if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError)
        hungUp = lineHungUp(port->handle());
#endif
    if (error != QSerialPort::ResourceError && !hungUp)
        return;
    lost = true;
    // QSerialPort's text for a hung-up line comes from a left-over errno.
    qCDebug(linkLog) << "Serial port" << port->portName() << "went away:"
             << (hungUp ? QStringLiteral("the line hung up") : port->errorString());
    // The error comes from inside the port's own read handling: close it, and
    // tell the owner, only once that has returned.
    QMetaObject::invokeMethod(
        this,
        [this] {
            close();
            emit linkLostSignal();
        },
        Qt::QueuedConnection);
}
