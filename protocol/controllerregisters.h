#pragma once

#include <QtGlobal>

// The controller registers that the protocol layer itself speaks: the command
// register behind the controller commands, the identity block, the active
// period that paces the bridge's jobs and the coordinate resolution that the
// touch reports are scaled by. They sit here rather than in the register map
// (config/registermap.h) because config/ is built on protocol/; the map takes
// the addresses it shares with this list from here, so each has one place.
struct ControllerRegisters
{
    // Writing a command's value here starts it.
    static constexpr quint8 Command = 0x04;
    // Layout C keeps its baseline trigger in a register of its own.
    static constexpr quint8 BaselineTrigger = 0x07;
    // The active period, low byte first.
    static constexpr quint8 ActivePeriodLow = 0x25;
    static constexpr quint8 ActivePeriodHigh = 0x26;
    static constexpr quint8 CoordinateResolution = 0x29;
    // Reading from here answers the firmware information block.
    static constexpr quint8 IdentityBlock = 0xFF;
};
