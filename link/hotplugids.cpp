/*
 * Pulls USB vendor and product IDs out of the text that hot-plug notifications carry. leadingHex()
 * is lenient: it reads hex digits until the first non-hex character. isHexField() is strict: the
 * whole field must be hex and within the digit limits. fromUdevDevice() tries its sources in a
 * fixed order: the parent's HID_ID, then the USB idVendor and idProduct, then the node's own
 * HID_ID, then the device path. It returns at the first that parses.
 */
#include "link/hotplugids.h"

#include <QList>

namespace {

// Reads up to maxDigits hexadecimal digits from text at position, as "%x"
// would, stopping at the first character that is not one.
quint32 leadingHex(const QByteArray& text, int position, int maxDigits)
{
    quint32 value = 0;
    // It reads at most maxDigits digits. "12AB&" gives 0x12AB, and "1G" gives 1 because it stops
    // at the G.
    for (int i = position; i < text.size() && i < position + maxDigits; ++i) {
        const char c = text.at(i);
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * 16 + quint32(digit);
    }
    return value;
}

bool isHexField(const QByteArray& field, int minDigits, int maxDigits)
{
    if (field.size() < minDigits || field.size() > maxDigits)
        return false;
    for (char c : field) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

} // namespace

namespace HotplugIds {

Ids fromInterfacePath(const QByteArray& path)
{
    // Upper-casing makes the search for "VID_" and "PID_" case-insensitive.
    const QByteArray upperCasePath = path.toUpper();
    Ids ids;
    const int vendor = upperCasePath.indexOf("VID_");
    if (vendor >= 0)
        ids.vendorID = quint16(leadingHex(upperCasePath, vendor + 4, 4));
    const int product = upperCasePath.indexOf("PID_");
    if (product >= 0)
        ids.productID = quint16(leadingHex(upperCasePath, product + 4, 4));
    return ids;
}

bool fromHidId(const QByteArray& hidId, Ids& ids)
{
    // With "0003:00001209:00007300" the three fields pass, and the vendor and product become
    // 0x1209 and 0x7300. An empty string splits into one field and fails.
    const QList<QByteArray> fields = hidId.trimmed().split(':');
    if (fields.size() != 3 || !isHexField(fields.at(0), 1, 8) || !isHexField(fields.at(1), 1, 8)
        || !isHexField(fields.at(2), 1, 8))
        return false;
    ids.vendorID = quint16(fields.at(1).toUInt(nullptr, 16));
    ids.productID = quint16(fields.at(2).toUInt(nullptr, 16));
    return true;
}

bool fromDevicePath(const QByteArray& devicePath, Ids& ids)
{
    // The deepest component of the form BBBB:VVVV:PPPP.NNNN names the HID
    // device that the node belongs to.
    const QList<QByteArray> components = devicePath.split('/');
    // The search starts from the last component, so the deepest matching name wins.
    for (int i = components.size() - 1; i >= 0; --i) {
        const QByteArray& name = components.at(i);
        const int dot = name.indexOf('.');
        if (dot < 0)
            continue;
        // A name such as "1-1:1.0" splits into only two fields and is skipped.
        // "0003:1209:7300.0001" gives bus, vendor and product, each four digits, plus instance
        // "0001".
        const QList<QByteArray> fields = name.left(dot).split(':');
        if (fields.size() == 3 && isHexField(fields.at(0), 4, 4) && isHexField(fields.at(1), 4, 4)
            && isHexField(fields.at(2), 4, 4) && isHexField(name.mid(dot + 1), 1, 8)) {
            ids.vendorID = quint16(fields.at(1).toUInt(nullptr, 16));
            ids.productID = quint16(fields.at(2).toUInt(nullptr, 16));
            return true;
        }
    }
    return false;
}

bool fromUdevDevice(const UdevDevice& device, Ids& ids)
{
    if (fromHidId(device.parentHidId, ids))
        return true;
    // Both values are trimmed before the check, and each must have one to four hex digits.
    if (isHexField(device.usbVendor.trimmed(), 1, 4) && isHexField(device.usbProduct.trimmed(), 1, 4)) {
        ids.vendorID = quint16(device.usbVendor.trimmed().toUInt(nullptr, 16));
        ids.productID = quint16(device.usbProduct.trimmed().toUInt(nullptr, 16));
        return true;
    }
    // On a removal the parent fields are empty, so both checks above fail and only these two
    // remain.
    return fromHidId(device.hidId, ids) || fromDevicePath(device.devicePath, ids);
}

} // namespace HotplugIds
