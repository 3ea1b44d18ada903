#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>
#include <QStringList>

#include "compat/qtcompat.h"

class QCoreApplication;

// Tells when a HID-class device (the kit's bridge among them) arrives or
// leaves, with its USB vendor and product ID, and when a serial port (a
// USB-serial adapter, say) does, with the names it goes by. On Windows it registers for the
// HID interface notifications of the main window and reads them from the
// native message stream; elsewhere a monitor of the platform, chosen when the
// executable is linked (udev for a real bridge, the simulated kit for the
// demo and the tests), reports them through report().
class USBHotplug : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // Installs itself as a native event filter on the application (if any)
    // and starts the platform's monitor.
    explicit USBHotplug(QCoreApplication* application = nullptr);
    ~USBHotplug() override;

    // The window that the Windows notifications are addressed to (its WId).
    void setWindowHandle(quintptr handle) { windowHandle = handle; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, QtCompat::NativeEventResult* result) override;

    // Called by the platform's monitor, on the GUI thread.
    void report(bool arrival, quint16 vendorID, quint16 productID);
    // names: the port's device node ("/dev/ttyUSB0", "COM3") first, then the
    // other names the system made for it (links such as /dev/serial/by-id/...).
    void reportSerialPort(bool arrival, const QStringList& names);
    // Why no monitor runs (empty when one does): hot-plug is then off, and
    // the link is only opened and closed by hand.
    void setUnavailable(const QString& reason) { unavailableReason = reason; }
    QString unavailable() const { return unavailableReason; }

signals:
    void attached(quint16 vendorID, quint16 productID);
    void detached(quint16 vendorID, quint16 productID);
    void serialPortAttached(const QStringList& names);
    void serialPortDetached(const QStringList& names);

private:
    quintptr windowHandle = 0;
    QObject* monitor = nullptr;
    QString unavailableReason;
};
