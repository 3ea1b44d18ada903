#include "link/usbhidtransport.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QThread>
#include <cstring>

#include "link/bridgecommand.h"
#include "link/shownregisters.h"
#include "link/usbhidreadloop.h"

namespace {
// The subsystem's debug log: off in the utility unless turned on (README.md).
Q_LOGGING_CATEGORY(linkLog, "padscope.link")
}

namespace {
constexpr quint8 readBackTransactionID = 0xAA;
}

UsbHidTransport::UsbHidTransport(QObject* parent)
    : LinkTransport(parent)
{
}

UsbHidTransport::~UsbHidTransport()
{
    close();
    hid_exit();
}

void UsbHidTransport::setDeviceIds(quint16 vendorID, quint16 productID)
{
    vendorIdValue = vendorID;
    productIdValue = productID;
}

bool UsbHidTransport::openDevice(quint16 vendorID, quint16 productID)
{
    if (device.load()) {
        if (!lost.load(std::memory_order_acquire)) {
            startReading();
            return true;
        }
        // The device went away under the handle: open it afresh.
        close();
    }

    openFailureText.clear();
    openedBridgeValue = BridgeList::Bridge();
    const QList<BridgeList::Bridge> present = BridgeList::present(vendorID, productID);
    hid_device* handle = nullptr;
    const auto openPath = [&](const QString& path) {
        handle = hid_open_path(path.toLocal8Bit().constData());
        // A bridge that is there but refused to this user: the system's
        // default leaves hidraw nodes to root until the udev rule gives the
        // seat's user access.
        if (!handle && hid_path_access_denied(path.toLocal8Bit().constData()) == 1)
            openFailureText = QStringLiteral("the USB/I2C bridge at %1 cannot be opened: permission denied. "
                                             "The udev rule %2 grants access to the user at the seat; install it "
                                             "(README, \"Access to the bridge\") and plug the bridge in again")
                                  .arg(path, QLatin1String(UdevRuleName));
    };
    if (!selectorValue.isEmpty() || present.size() > 1) {
        // Several kits on the desk, or one named: the enumerated bridge is
        // opened by its path. hid_open() by IDs would take whichever bridge
        // hidapi lists first.
        const BridgeList::Choice choice = BridgeList::choose(present, selectorValue);
        switch (choice.outcome) {
        case BridgeList::Outcome::Chosen:
            openPath(choice.bridge.path);
            if (handle)
                openedBridgeValue = choice.bridge;
            break;
        case BridgeList::Outcome::NoneFound:
            break;
        case BridgeList::Outcome::NotFound:
            openFailureText = present.isEmpty()
                ? QStringLiteral("no bridge with the serial number or path %1: no bridge found").arg(selectorValue)
                : QStringLiteral("no bridge with the serial number or path %1 (present: %2)")
                      .arg(selectorValue, BridgeList::listText(present));
            break;
        case BridgeList::Outcome::Ambiguous:
            openFailureText = selectorValue.isEmpty()
                ? QStringLiteral("several bridges are plugged in; choose one (%1)").arg(BridgeList::listText(present))
                : QStringLiteral("several bridges have the serial number %1; choose one by its path (%2)")
                      .arg(selectorValue, BridgeList::listText(present));
            break;
        }
    } else {
        handle = hid_open(vendorID, productID, nullptr);
        if (!handle) {
            hid_device_info* devices = hid_enumerate(0, 0);
            for (hid_device_info* info = devices; info; info = info->next) {
                if (info->vendor_id == BridgeVendorId && info->product_id == BridgeProductId) {
                    openPath(QString::fromLocal8Bit(info->path));
                    break;
                }
            }
            hid_free_enumeration(devices);
        }
        if (handle && present.size() == 1)
            openedBridgeValue = present.first();
    }
    if (!handle)
        return false;

    hid_set_nonblocking(handle, 1);
    // What writes need of the device is taken now, before the read thread
    // starts: asked for later, on this thread, it would race with the reads.
    if (hid_prepare_device(handle) < 0)
        qCDebug(linkLog) << "The bridge's device node could not be found; its writes will fail";
    lost.store(false, std::memory_order_release);
    device.store(handle, std::memory_order_release);
    startReading();
    return true;
}

void UsbHidTransport::startReading()
{
    hid_device* handle = device.load(std::memory_order_acquire);
    if (!handle)
        return;
    if (readThread && readThread->isRunning())
        return;
    if (!readThread) {
        readThread = new QThread(this);
        // The thread's name in a profiler and in /proc.
        readThread->setObjectName(QStringLiteral("usb-read"));
    }

    // A fresh loop for every start, on the handle now open; the previous one
    // ended with its thread.
    delete readLoop;
    readLoop = new UsbHidReadLoop(handle);
    readLoop->setLookTime(lookTime);
    readLoop->moveToThread(readThread);
    // Direct: passed on from the read thread as they come; receivers on other
    // threads get them queued, as from the transport itself.
    connect(readLoop, &UsbHidReadLoop::streamBytesSignal, this, &LinkTransport::streamBytesSignal,
            Qt::DirectConnection);
    connect(readLoop, &UsbHidReadLoop::streamRestartSignal, this, &LinkTransport::clearFrameAssemblerDataSignal,
            Qt::DirectConnection);
    // Direct: the device counts as gone from the moment the loop finds it so.
    connect(readLoop, &UsbHidReadLoop::deviceGoneSignal, this, &UsbHidTransport::deviceGone, Qt::DirectConnection);
    connect(readThread, &QThread::started, readLoop, &UsbHidReadLoop::readDataThread);
    readThread->start(QThread::InheritPriority);
}

void UsbHidTransport::deviceGone()
{
    if (lost.exchange(true, std::memory_order_acq_rel))
        return;
    emit linkLostSignal();
}

void UsbHidTransport::stopReadThread()
{
    if (!readThread)
        return;
    if (readLoop)
        readLoop->stop();
    // The loop looks at its flag after every read, and a read waits at most
    // ReadTimeoutMs, so this wait is bounded by one read time-out.
    readThread->wait();
    delete readLoop;
    readLoop = nullptr;
}

void UsbHidTransport::close()
{
    stopReadThread();
    if (hid_device* handle = device.exchange(nullptr))
        hid_close(handle);
}

void UsbHidTransport::writeCommand(QByteArray commandToWrite)
{
    if (!device.load())
        return;
    if (commandToWrite.size() > SendBufferSize) {
        qCDebug(linkLog) << "Command of" << commandToWrite.size() << "bytes exceeds the send buffer; not sent";
        return;
    }
    // The read loop stops resting before the command can be answered.
    if (readLoop)
        readLoop->commandWritten();
    writeReport(commandToWrite);

    const bool registerWrite =
        commandToWrite.size() > 4 && quint8(commandToWrite.at(4)) == BridgeCommand::WriteRegisters;
    if (registerWrite && !bootloaderMode)
        requestReadBack(commandToWrite);
}

bool UsbHidTransport::writeReport(const QByteArray& report)
{
    unsigned char sendBuffer[SendBufferSize];
    std::memset(sendBuffer, 0, sizeof sendBuffer);
    std::memcpy(sendBuffer, report.constData(), size_t(report.size()));
    return hid_write_timeout(device.load(), sendBuffer, size_t(report.size()), WriteTimeoutMs) >= 0;
}

void UsbHidTransport::requestReadBack(const QByteArray& command)
{
    // Byte 5 is the start register, one register per value byte from byte 6.
    if (command.size() < 7)
        return;
    const int start = quint8(command.at(5));
    const int count = command.size() - 6;
    for (const ShownRegisters::Range& group : ShownRegisters::Ranges) {
        int first = -1;
        int registers = 0;
        for (int i = 0; i < count; ++i) {
            const int reg = start + i;
            if (reg >= group.first && reg <= group.last) {
                if (first < 0)
                    first = reg;
                ++registers;
            }
        }
        if (registers == 0)
            continue;
        const QByteArray read =
            BridgeCommand::read(readBackTransactionID, BridgeCommand::ReadRegisters, quint8(first), quint8(registers));
        emit readBackRequestedSignal(read);
        if (!writeReport(read))
            emit readBackNotSentSignal(read);
    }
}
