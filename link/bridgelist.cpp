/*
 * Lists the present bridges from a HID enumeration filtered by vendor and product ID, copying each
 * device's path and strings into Bridge records before the enumeration is freed. choose() picks
 * one record by exact path first and by serial number second, and listText() formats the records
 * for messages.
 */
#include "link/bridgelist.h"

#include <hidapi.h>

#include <QStringList>

namespace {

QString text(const wchar_t* s)
{
    // hidapi leaves absent strings null; they become empty strings here.
    return s ? QString::fromWCharArray(s) : QString();
}

}

QString BridgeList::Bridge::shortText() const
{
    return serialNumber.isEmpty() ? path : QStringLiteral("%1 at %2").arg(serialNumber, path);
}

QList<BridgeList::Bridge> BridgeList::present(quint16 vendorID, quint16 productID)
{
    QList<Bridge> bridges;
    hid_device_info* devices = hid_enumerate(vendorID, productID);
    for (hid_device_info* info = devices; info; info = info->next) {
        // The enumeration may list other devices despite the filter.
        if (info->vendor_id != vendorID || info->product_id != productID || !info->path)
            continue;
        Bridge bridge;
        bridge.path = QString::fromLocal8Bit(info->path);
        // Trimmed so a serial number with surrounding blanks still matches a selector without
        // them.
        bridge.serialNumber = text(info->serial_number).trimmed();
        bridge.manufacturer = text(info->manufacturer_string);
        bridge.product = text(info->product_string);
        bridge.release = info->release_number;
        bridges.append(bridge);
    }
    hid_free_enumeration(devices);
    return bridges;
}

BridgeList::Choice BridgeList::choose(const QList<Bridge>& bridges, const QString& selector)
{
    Choice choice;
    if (selector.isEmpty()) {
        // Without a selector only a lone bridge is chosen: none gives NoneFound, two or more give
        // Ambiguous.
        if (bridges.size() == 1) {
            choice.outcome = Outcome::Chosen;
            choice.bridge = bridges.first();
        } else {
            choice.outcome = bridges.isEmpty() ? Outcome::NoneFound : Outcome::Ambiguous;
        }
        return choice;
    }
    for (const Bridge& bridge : bridges) {
        // The first bridge with this exact path is taken, before any serial number is compared.
        if (bridge.path == selector) {
            choice.outcome = Outcome::Chosen;
            choice.bridge = bridge;
            return choice;
        }
    }
    // Two bridges that report one serial number (a maker who gives every
    // unit the same) cannot be told apart by it: neither is taken.
    int matches = 0;
    for (const Bridge& bridge : bridges) {
        // A bridge without a serial number never matches by serial number.
        if (!bridge.serialNumber.isEmpty() && bridge.serialNumber == selector) {
            ++matches;
            choice.bridge = bridge;
        }
    }
    choice.outcome = matches == 1 ? Outcome::Chosen : matches == 0 ? Outcome::NotFound : Outcome::Ambiguous;
    if (choice.outcome != Outcome::Chosen)
        choice.bridge = Bridge();
    return choice;
}

QString BridgeList::listText(const QList<Bridge>& bridges)
{
    QStringList lines;
    for (const Bridge& bridge : bridges)
        lines.append(bridge.serialNumber.isEmpty()
                         ? QStringLiteral("path %1 (no serial number)").arg(bridge.path)
                         : QStringLiteral("serial number %1, path %2").arg(bridge.serialNumber, bridge.path));
    // An empty list gives an empty string.
    return lines.join(QStringLiteral("; "));
}
