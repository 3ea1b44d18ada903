#pragma once

#include <QtGlobal>

// The controller registers that the panels show. Only these are read back
// after a register write, and only these are taken from a register report.
// Kept apart from the transports: the bridge's read-back and the decoding of
// every link need it, and the serial path must not need the USB transport.
namespace ShownRegisters {

struct Range
{
    int first;
    int last;
};

constexpr Range Ranges[] = {{0x20, 0x50}, {0xF0, 0xFE}, {0x75, 0x8B}};

constexpr bool contains(quint32 address)
{
    for (const Range& range : Ranges) {
        if (address >= quint32(range.first) && address <= quint32(range.last))
            return true;
    }
    return false;
}

} // namespace ShownRegisters
