#pragma once

#include <QString>

// Which USB/I2C bridge is plugged in, as the HID enumeration that the link
// opens it through lists it. Asking costs one enumeration and opens nothing,
// so it may run while a link is open.
class BridgePresence
{
public:
    // The first bridge found: its maker and product name as it reports them
    // ("Tarvex USB/I2C Bridge") and its device path; both empty when none is
    // plugged in.
    struct Bridge
    {
        QString productName;
        QString path;
        bool present() const { return !path.isEmpty(); }
    };

    static Bridge find();
};
