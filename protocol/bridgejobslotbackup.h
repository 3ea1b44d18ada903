#pragma once

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

// What the bridge's four periodic job slots held when the link was first
// opened, kept as the configuration writes that put them back, so that the
// bridge is left as it was found when the link closes.
class BridgeJobSlotBackup
{
public:
    // Slot addresses in the order they are read and restored: touch, self
    // raw, self normalized, approach.
    static const QVector<quint8>& slotAddresses();

    // Keeps the slot bytes of a successful slot read: the answer from byte 4
    // on (transactionID, commandID, i2cStatus and start address come first).
    void storeAnswer(quint8 slot, const QByteArray& answer);

    // The bridge memory write of the saved bytes; empty until a read of the
    // slot succeeded, so that nothing unknown is ever written back.
    QByteArray restoreCommand(quint8 slot) const;

private:
    static int indexOf(quint8 slot);
    QByteArray savedBytes[4];
    bool saved[4] = {false, false, false, false};
};
