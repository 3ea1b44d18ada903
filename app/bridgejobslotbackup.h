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

    // 01 05 04 AA 81 slot 0A: read the slot's 10 bytes of bridge configuration.
    static QByteArray readCommand(quint8 slot);

    // Builds the slot's restore command from the answer to readCommand
    // (transactionID, commandID, i2cStatus, start address, then the slot
    // bytes). False, and the old restore command kept, when the answer
    // carries no slot bytes.
    bool storeAnswer(quint8 slot, const QByteArray& answer);

    // 01 N N-1 AA 80 slot, then the saved bytes; empty until a read succeeded.
    QByteArray restoreCommand(quint8 slot) const;

private:
    static int indexOf(quint8 slot);
    QByteArray restoreCommands[4];
};
