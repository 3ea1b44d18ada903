#pragma once

#include <QByteArray>

// Which commands may go out while the controller runs its bootloader. The
// bootloader answers at the application's bus address with a register file
// of its own, so an application command would land in it: a settings write
// to 0x20 is the bootloader's command register (0x01 leaves it, 0x04 erases
// the row set last), and the transport's read-back of a write reads
// registers that mean something else there. So the sender decides as much as
// the bytes. What passes: from the firmware update, reads of the
// bootloader's registers (its identity, error, command, row address and row
// data) and writes to the registers it takes (command, row address, row
// data); from anyone, reads of the bridge's configuration memory and writes
// to it that start no job (a job would have the bridge poll application
// registers). No other controller command passes.
class BootloaderCommandFilter
{
public:
    enum class Sender { Anyone, FirmwareUpdate };
    // command as ApplicationInterface sends it (the bridge's command frame).
    static bool passes(const QByteArray& command, Sender sender);
};
