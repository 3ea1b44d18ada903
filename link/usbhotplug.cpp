/*
 * Turns device arrivals and removals into the attached/detached and
 * serialPortAttached/serialPortDetached signals. The constructor hooks the object into the
 * application's native event stream and asks createHotplugMonitor for a platform monitor, which
 * calls report() and reportSerialPort() directly. On Windows, nativeEventFilter registers the
 * window from setWindowHandle for HID interface notifications on the first message it sees once
 * that handle is set. It then decodes WM_DEVICECHANGE messages: interface paths become vendor and
 * product IDs through HotplugIds, and port broadcasts become port names. setWindowHandle must
 * therefore be called before device messages arrive for the registration to happen.
 */
#include "link/usbhotplug.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLoggingCategory>

#include "link/hotplugids.h"
#include "link/hotplugmonitor.h"

namespace {
// The subsystem's debug log: off in the utility unless turned on (README.md).
Q_LOGGING_CATEGORY(linkLog, "padscope.link")
}

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <dbt.h>

#include <cwchar>

namespace {
// One registration per process, kept until the process ends.
bool registrationAttempted = false;
HDEVNOTIFY notificationHandle = nullptr;

// {4D1E55B2-F16F-11CF-88CB-001111000030}
const GUID HidInterfaceClass = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr int MaxPathUnits = 405;
} // namespace
#endif

USBHotplug::USBHotplug(QCoreApplication* application)
{
    if (application)
        application->installNativeEventFilter(this);
    // The reason is set only through setUnavailable, so a null monitor is logged only if something
    // called it before this check.
    monitor = createHotplugMonitor(this);
    if (!monitor && !unavailableReason.isEmpty())
        qCDebug(linkLog).noquote() << "Hot-plug notification is off:" << unavailableReason;
}

USBHotplug::~USBHotplug()
{
    // Uses the current instance rather than the constructor's argument, so nothing is touched once
    // the application object is gone.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

void USBHotplug::report(bool arrival, quint16 vendorID, quint16 productID)
{
    if (arrival)
        emit attached(vendorID, productID);
    else
        emit detached(vendorID, productID);
}

void USBHotplug::reportSerialPort(bool arrival, const QStringList& names)
{
    if (arrival)
        emit serialPortAttached(names);
    else
        emit serialPortDetached(names);
}

bool USBHotplug::nativeEventFilter(const QByteArray& eventType, void* message, QtCompat::NativeEventResult* result)
{
    Q_UNUSED(eventType)
    Q_UNUSED(result)
#ifdef Q_OS_WIN
    const MSG* msg = static_cast<const MSG*>(message);
    // The flag is file-scope, so only the first USBHotplug instance that sees a message with a
    // window handle set registers; messages seen before setWindowHandle pass without registering.
    if (!registrationAttempted && windowHandle != 0) {
        registrationAttempted = true;
        DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
        filter.dbcc_size = 32;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_reserved = 0;
        filter.dbcc_classguid = HidInterfaceClass;
        filter.dbcc_name[0] = 0;
        notificationHandle = RegisterDeviceNotificationW(reinterpret_cast<HWND>(windowHandle), &filter,
                                                         DEVICE_NOTIFY_WINDOW_HANDLE);
        if (!notificationHandle) {
            MessageBoxA(nullptr, "Error registring device notifier", "", MB_OK);
            MessageBoxA(nullptr, "Error registering", "", MB_OK);
            ExitProcess(1);
        }
    }
    if (msg->message == WM_CREATE)
        return true;
    if (msg->message != WM_DEVICECHANGE)
        return false;
    const bool arrival = msg->wParam == DBT_DEVICEARRIVAL;
    const bool removal = msg->wParam == DBT_DEVICEREMOVECOMPLETE;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(msg->lParam);
    if ((arrival || removal) && header && header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
        const auto* device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
        // Narrowed to 8 bits per unit; longer paths are cut, which keeps the
        // markers the IDs are read from.
        QByteArray path;
        // wcsnlen stops at MaxPathUnits, so the loop reads at most that many units even when no
        // terminator comes sooner; masking with 0xFF leaves ASCII characters unchanged, e.g. L'V'
        // (0x0056) becomes 'V'.
        const size_t units = wcsnlen(device->dbcc_name, MaxPathUnits);
        path.reserve(int(units));
        for (size_t i = 0; i < units; ++i)
            path.append(char(device->dbcc_name[i] & 0xFF));
        const HotplugIds::Ids ids = HotplugIds::fromInterfacePath(path);
        report(arrival, ids.vendorID, ids.productID);
    } else if ((arrival || removal) && header && header->dbch_devicetype == DBT_DEVTYP_PORT) {
        // Serial ports are announced to every top-level window without a
        // registration, named as the serial link names them ("COM3").
        const auto* port = reinterpret_cast<const DEV_BROADCAST_PORT_W*>(header);
        const QString name = QString::fromWCharArray(port->dbcp_name, int(wcsnlen(port->dbcp_name, MaxPathUnits)));
        reportSerialPort(arrival, QStringList{name});
    }
    // Returning true marks every device-change message as handled, including ones that match
    // neither branch.
    return true;
#else
    // The notifications come from the platform's monitor instead.
    Q_UNUSED(message)
    return false;
#endif
}
