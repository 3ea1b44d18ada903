#include "protocol/bootloadercommandfilter.h"

#include "link/bridgecommand.h"
#include "protocol/bootloaderregisters.h"
#include "protocol/bridgememory.h"

namespace {

using BR = BootloaderRegisters;

struct Block
{
    int first;
    int count;
    bool writable;
};

// The bootloader's register file; a command must stay inside one block.
const Block Blocks[] = {
    {BR::FirmwareInformation, BR::FirmwareInformationCount, false},
    {BR::Error, 1, false},
    // The command register and the row address follow each other.
    {BR::Command, 1 + BR::RowAddressCount, true},
    {BR::RowData, BR::RowDataCount, true},
};

bool insideOneBlock(int first, int count, bool write)
{
    if (count < 1)
        return false;
    for (const Block& block : Blocks) {
        if (first >= block.first && first + count <= block.first + block.count)
            return block.writable || !write;
    }
    return false;
}

bool startsNoJob(int first, const QByteArray& bytes)
{
    for (int slot : {BridgeMemory::TouchJobSlot, BridgeMemory::SelfRawJobSlot, BridgeMemory::SelfNormalizedJobSlot,
                     BridgeMemory::ApproachJobSlot}) {
        // Byte 0 of a slot is its control byte: non-zero runs the job.
        const int at = slot - first;
        if (at >= 0 && at < bytes.size() && bytes.at(at) != 0)
            return false;
    }
    return true;
}

}

bool BootloaderCommandFilter::passes(const QByteArray& command, Sender sender)
{
    // Report ID, two length bytes, transactionID, commandID, address, then
    // the data of a write or the count of a read.
    if (command.size() < BridgeCommand::HeaderSize + 1)
        return false;
    const quint8 commandID = quint8(command.at(4));
    const int address = quint8(command.at(5));
    const QByteArray data = command.mid(BridgeCommand::HeaderSize);
    switch (commandID) {
    case BridgeCommand::ReadRegisters:
        return sender == Sender::FirmwareUpdate && insideOneBlock(address, quint8(data.at(0)), false);
    case BridgeCommand::WriteRegisters:
        return sender == Sender::FirmwareUpdate && insideOneBlock(address, data.size(), true);
    case BridgeCommand::ReadMemory:
        return true;
    case BridgeCommand::WriteMemory:
        return startsNoJob(address, data);
    default:
        return false;
    }
}
