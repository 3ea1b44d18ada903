#pragma once

#include <QtGlobal>

// USB vendor and product ID of the kit's USB/I2C bridge: the link opens the
// device with this pair, and hot-plug events are matched against it.
constexpr quint16 BridgeVendorId = 0x1209;
constexpr quint16 BridgeProductId = 0x7300;
