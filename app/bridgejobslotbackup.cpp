#include "app/bridgejobslotbackup.h"

#include "protocol/bridgememory.h"

const QVector<quint8>& BridgeJobSlotBackup::slotAddresses()
{
    using BM = BridgeMemory;
    static const QVector<quint8> addresses = {BM::TouchJobSlot, BM::SelfRawJobSlot, BM::SelfNormalizedJobSlot,
                                              BM::ApproachJobSlot};
    return addresses;
}

int BridgeJobSlotBackup::indexOf(quint8 slot)
{
    return slotAddresses().indexOf(slot);
}

QByteArray BridgeJobSlotBackup::readCommand(quint8 slot)
{
    QByteArray command("\x01\x05\x04\xAA\x81", 5);
    command.append(char(slot));
    command.append(char(BridgeMemory::JobSlotSize));
    return command;
}

bool BridgeJobSlotBackup::storeAnswer(quint8 slot, const QByteArray& answer)
{
    const int index = indexOf(slot);
    if (index < 0 || answer.size() <= 4)
        return false;
    // The frame's two length bytes must describe what follows them: the bridge
    // takes exactly that many bytes, so a fixed count would cut the slot short.
    const QByteArray slotBytes = answer.mid(4, BridgeMemory::JobSlotSize);
    const int following = 4 + slotBytes.size();  // len, transactionID, commandID, address, bytes
    QByteArray command;
    command.append(char(0x01));
    command.append(char(following));
    command.append(char(following - 1));
    command.append(char(0xAA));
    command.append(char(0x80));
    command.append(char(slot));
    command.append(slotBytes);
    restoreCommands[index] = command;
    return true;
}

QByteArray BridgeJobSlotBackup::restoreCommand(quint8 slot) const
{
    const int index = indexOf(slot);
    return index < 0 ? QByteArray() : restoreCommands[index];
}
