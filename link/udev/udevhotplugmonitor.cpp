// Hot-plug on Linux: a udev monitor of the "hidraw" and "tty" subsystems,
// read on the GUI thread through a socket notifier. Each hidraw node that
// arrives or leaves is reported with the IDs of the HID device behind it;
// each tty with its device node and the links udev made to it, so that a
// USB-serial adapter of the serial link is seen coming and going.

#include <libudev.h>

#include <QDebug>
#include <QLoggingCategory>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>

#include "link/hotplugids.h"
#include "link/hotplugmonitor.h"
#include "link/usbhotplug.h"

namespace {
// The subsystem's debug log: off in the utility unless turned on (README.md).
Q_LOGGING_CATEGORY(linkLog, "padscope.link")
}

namespace {

class UdevHotplugMonitor : public QObject
{
public:
    UdevHotplugMonitor(USBHotplug* hotplug, udev* context, udev_monitor* monitor)
        : QObject(hotplug)
        , hotplug(hotplug)
        , context(context)
        , monitor(monitor)
        , notifier(udev_monitor_get_fd(monitor), QSocketNotifier::Read, this)
    {
        connect(&notifier, &QSocketNotifier::activated, this, &UdevHotplugMonitor::readEvents);
    }

    ~UdevHotplugMonitor() override
    {
        notifier.setEnabled(false);
        udev_monitor_unref(monitor);
        udev_unref(context);
    }

private:
    void readEvents()
    {
        // The monitor's socket is non-blocking: take what is there.
        while (udev_device* device = udev_monitor_receive_device(monitor)) {
            handle(device);
            udev_device_unref(device);
        }
    }

    void handle(udev_device* device)
    {
        const QByteArray action = udev_device_get_action(device);
        const bool arrival = action == "add";
        if (!arrival && action != "remove")
            return;
        const QByteArray subsystem = udev_device_get_subsystem(device);
        if (subsystem == "tty") {
            const char* node = udev_device_get_devnode(device);
            if (!node)
                return;
            QStringList names{QString::fromLocal8Bit(node)};
            udev_list_entry* link = nullptr;
            udev_list_entry_foreach(link, udev_device_get_devlinks_list_entry(device))
                names.append(QString::fromLocal8Bit(udev_list_entry_get_name(link)));
            hotplug->reportSerialPort(arrival, names);
            return;
        }
        HotplugIds::Ids ids;
        if (!HotplugIds::fromUdevDevice(propertiesOf(device, arrival), ids)) {
            qCDebug(linkLog) << "Hot-plug: no device IDs for" << udev_device_get_devpath(device);
            return;
        }
        hotplug->report(arrival, ids.vendorID, ids.productID);
    }

    static HotplugIds::UdevDevice propertiesOf(udev_device* device, bool arrival)
    {
        HotplugIds::UdevDevice properties;
        properties.devicePath = udev_device_get_devpath(device);
        properties.hidId = udev_device_get_property_value(device, "HID_ID");
        if (arrival) {
            if (udev_device* hid = udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr))
                properties.parentHidId = udev_device_get_property_value(hid, "HID_ID");
            if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device")) {
                properties.usbVendor = udev_device_get_sysattr_value(usb, "idVendor");
                properties.usbProduct = udev_device_get_sysattr_value(usb, "idProduct");
            }
        }
        return properties;
    }

    USBHotplug* hotplug;
    udev* context;
    udev_monitor* monitor;
    QSocketNotifier notifier;
};

} // namespace

QObject* createHotplugMonitor(USBHotplug* hotplug)
{
    udev* context = udev_new();
    if (!context) {
        hotplug->setUnavailable(QStringLiteral("udev is not available"));
        return nullptr;
    }
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0
        || udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr) < 0
        || udev_monitor_enable_receiving(monitor) < 0 || udev_monitor_get_fd(monitor) < 0) {
        if (monitor)
            udev_monitor_unref(monitor);
        udev_unref(context);
        hotplug->setUnavailable(QStringLiteral("the udev monitor could not be set up"));
        return nullptr;
    }
    return new UdevHotplugMonitor(hotplug, context, monitor);
}
