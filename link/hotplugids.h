#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// Vendor and product ID of a HID device named in a hot-plug notification, as
// each platform names it. Pure functions: no device is touched.
namespace HotplugIds {

struct Ids
{
    quint16 vendorID = 0;
    quint16 productID = 0;
    bool operator==(const Ids& other) const
    {
        return vendorID == other.vendorID && productID == other.productID;
    }
};

// A Windows device-interface path, narrowed to 8-bit characters: upper-cased,
// then the four characters after the first "VID_" and after the first "PID_",
// read as hexadecimal as far as they go. A missing marker gives 0.
Ids fromInterfacePath(const QByteArray& path);

// The HID_ID property of a Linux HID device, "bus:vendor:product" in
// hexadecimal ("0003:00001209:00007300"). False when it is not of that form.
bool fromHidId(const QByteArray& hidId, Ids& ids);

// A Linux device path below a HID device, whose own name is
// "bus:vendor:product.instance" ("/devices/.../0003:1209:7300.0001/hidraw/
// hidraw0"). A removed device can no longer be asked for its parent, but the
// path in its removal event still names it. False when no such part exists.
bool fromDevicePath(const QByteArray& devicePath, Ids& ids);

// What the udev monitor reads of the device in one event. The parents are
// asked on an arrival only: a removed device has none left to ask, and their
// fields stay empty.
struct UdevDevice
{
    QByteArray devicePath;   // DEVPATH, below /sys
    QByteArray hidId;        // the device's own HID_ID property, if any
    QByteArray parentHidId;  // HID_ID of the HID device above it
    QByteArray usbVendor;    // idVendor of the USB device above it
    QByteArray usbProduct;   // idProduct of the USB device above it
};

// The IDs of a hidraw node's device: the HID device above it knows them; the
// USB device above that, failing it; a removal only has the node's own
// properties and its path. False when none of them names the IDs.
bool fromUdevDevice(const UdevDevice& device, Ids& ids);

} // namespace HotplugIds
