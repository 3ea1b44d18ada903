/*
 * Looks up the first attached bridge through one HID enumeration and reports its name and path
 * without opening it.
 */
#include "app/bridgepresence.h"

#include <hidapi.h>

#include "link/bridgeids.h"

BridgePresence::Bridge BridgePresence::find()
{
    Bridge bridge;
    hid_device_info* devices = hid_enumerate(BridgeVendorId, BridgeProductId);
    for (hid_device_info* info = devices; info; info = info->next) {
        // The enumeration may list other devices despite the filter.
        if (info->vendor_id != BridgeVendorId || info->product_id != BridgeProductId || !info->path)
            continue;
        const QString maker = info->manufacturer_string ? QString::fromWCharArray(info->manufacturer_string)
                                                        : QString();
        const QString product = info->product_string ? QString::fromWCharArray(info->product_string) : QString();
        // Trimming drops the joining space when maker or product is missing; an empty result gets
        // a generic name instead.
        bridge.productName = (maker + QLatin1Char(' ') + product).trimmed();
        if (bridge.productName.isEmpty())
            bridge.productName = QStringLiteral("USB/I2C Bridge");
        bridge.path = QString::fromLocal8Bit(info->path);
        break;
    }
    // Freed once, after the loop, whether or not a bridge matched; the strings were copied out
    // before this.
    hid_free_enumeration(devices);
    return bridge;
}
