// Hot-plug on Linux: a udev monitor of the "hidraw" subsystem, read on the
// GUI thread through a socket notifier. Each hidraw node that arrives or
// leaves is reported with the IDs of the HID device behind it.

#include <libudev.h>

#include <QDebug>
#include <QObject>
#include <QSocketNotifier>

#include "link/hotplugids.h"
#include "link/hotplugmonitor.h"
#include "link/usbhotplug.h"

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
        HotplugIds::Ids ids;
        if (!idsOf(device, arrival, ids)) {
            qDebug() << "Hot-plug: no device IDs for" << udev_device_get_devpath(device);
            return;
        }
        hotplug->report(arrival, ids.vendorID, ids.productID);
    }

    static bool idsOf(udev_device* device, bool arrival, HotplugIds::Ids& ids)
    {
        if (arrival) {
            // The HID device above the node knows its IDs; failing that, the
            // USB device above it.
            if (udev_device* hid = udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr)) {
                if (const char* hidId = udev_device_get_property_value(hid, "HID_ID"))
                    if (HotplugIds::fromHidId(hidId, ids))
                        return true;
            }
            if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device")) {
                const char* vendor = udev_device_get_sysattr_value(usb, "idVendor");
                const char* product = udev_device_get_sysattr_value(usb, "idProduct");
                bool vendorOk = false;
                bool productOk = false;
                if (vendor && product) {
                    ids.vendorID = quint16(QByteArray(vendor).toUInt(&vendorOk, 16));
                    ids.productID = quint16(QByteArray(product).toUInt(&productOk, 16));
                    if (vendorOk && productOk)
                        return true;
                }
            }
        }
        // A removed device has no parents left to ask; its event still names
        // the HID device in its path.
        if (const char* hidId = udev_device_get_property_value(device, "HID_ID"))
            if (HotplugIds::fromHidId(hidId, ids))
                return true;
        const char* devicePath = udev_device_get_devpath(device);
        return devicePath && HotplugIds::fromDevicePath(devicePath, ids);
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
        || udev_monitor_enable_receiving(monitor) < 0 || udev_monitor_get_fd(monitor) < 0) {
        if (monitor)
            udev_monitor_unref(monitor);
        udev_unref(context);
        hotplug->setUnavailable(QStringLiteral("the udev monitor could not be set up"));
        return nullptr;
    }
    return new UdevHotplugMonitor(hotplug, context, monitor);
}
