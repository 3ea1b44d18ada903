#pragma once

#include <QtGlobal>

#include "protocol/controllerregisters.h"

// The registers that a firmware update uses, beside the register map: the
// application's own (its identity, and the command register that takes the
// entry sequence) and those of the bootloader, which answers at the same bus
// address once it runs, with a register file of its own that only the update
// procedure reads and writes (and the link lets nothing else through while the
// controller runs it: BootloaderCommandFilter).
struct BootloaderRegisters
{
    // In the application and in the bootloader alike: the firmware information
    // (the bootloader answers with its own identity).
    static constexpr quint8 FirmwareInformation = 0x00;
    // Version major, minor, identifier high, low.
    static constexpr int FirmwareInformationCount = 4;
    // The application's command register; the entry sequence is written here.
    static constexpr quint8 ApplicationCommand = ControllerRegisters::Command;

    // The bootloader's.
    static constexpr quint8 Error = 0x0F;
    static constexpr quint8 Command = 0x20;
    // Four bytes, the row's flash address, low byte first.
    static constexpr quint8 RowAddress = 0x21;
    static constexpr int RowAddressCount = 4;
    // A row's 64 bytes, written in two halves of 32.
    static constexpr quint8 RowData = 0x28;
    static constexpr quint8 RowDataSecondHalf = 0x48;
    static constexpr int RowDataCount = 64;

    // What the bootloader's command register takes.
    static constexpr quint8 ExitCommand = 0x01;
    static constexpr quint8 EraseRowCommand = 0x04;
    static constexpr quint8 WriteRowCommand = 0x08;
    static constexpr quint8 UnlockFlashCommand = 0x10;
};
