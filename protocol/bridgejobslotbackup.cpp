#include "protocol/bridgejobslotbackup.h"

#include "protocol/applicationinterface.h"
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

void BridgeJobSlotBackup::storeAnswer(quint8 slot, const QByteArray& answer)
{
    const int index = indexOf(slot);
    if (index < 0)
        return;
    savedBytes[index] = answer.mid(4);
    saved[index] = true;
}

QByteArray BridgeJobSlotBackup::restoreCommand(quint8 slot) const
{
    const int index = indexOf(slot);
    if (index < 0 || !saved[index])
        return QByteArray();
    // The frame's length bytes follow what is sent: the bridge takes exactly
    // that many bytes, so a fixed count would cut a slot short.
    return ApplicationInterface::writeBridgeMemoryCommand(slot, savedBytes[index]);
}
