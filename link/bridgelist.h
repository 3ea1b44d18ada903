#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include "link/bridgeids.h"

// The USB/I2C bridges present, as the HID enumeration lists them, and the
// choice of one of them by serial number or device path. With several kits on
// one desk the link opens the bridge chosen here by its path, never "the first
// one hidapi finds": that may be another kit than the one the user meant.
// Asking costs one enumeration and opens nothing.
class BridgeList
{
public:
    struct Bridge
    {
        QString path;
        QString serialNumber;  // empty where the bridge reports none
        QString manufacturer;
        QString product;
        quint16 release = 0;   // the bridge's USB release number (bcdDevice)

        // What names this bridge in the user's settings: its serial number,
        // or its path where it has none (a path names a USB port, not a kit).
        QString key() const { return serialNumber.isEmpty() ? path : serialNumber; }
        // "KS0001 at /dev/hidraw3" (or the path alone), for messages.
        QString shortText() const;
    };

    enum class Outcome {
        Chosen,     // bridge holds the one
        NoneFound,  // no bridge present, none named
        NotFound,   // none is the one named
        Ambiguous   // several present and none named, or the name fits several
    };
    struct Choice
    {
        Outcome outcome = Outcome::NoneFound;
        Bridge bridge;
    };

    static QList<Bridge> present(quint16 vendorID = BridgeVendorId, quint16 productID = BridgeProductId);

    // selector: a device path or a serial number (a path is looked for
    // first); empty: the one bridge present, which several make ambiguous.
    static Choice choose(const QList<Bridge>& bridges, const QString& selector);

    // "serial number KS0001, path /dev/hidraw3; serial number ..." for a
    // refusal that lists what the user can name.
    static QString listText(const QList<Bridge>& bridges);
};
