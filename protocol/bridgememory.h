#pragma once

#include <QByteArray>
#include <QtGlobal>

#include "link/bridgecommand.h"

// The bridge's own configuration memory, which is not controller registers:
// four 10-byte periodic job slots, and the byte from which the bridge derives
// the touch job's period in device mode 0. Header only.
struct BridgeMemory
{
    static constexpr quint8 TouchJobSlot = 0x20;
    static constexpr quint8 SelfRawJobSlot = 0x2A;
    static constexpr quint8 SelfNormalizedJobSlot = 0x34;
    static constexpr quint8 ApproachJobSlot = 0x3E;
    static constexpr quint8 JobSlotSize = 10;
    static constexpr quint8 ActivePeriodDivisorByte = 0x13;

    // The transactionID of the one-byte writes.
    static constexpr quint8 ByteWriteTransaction = 0xCE;

    // 01 05 04 CE 80 13 q: q is the low byte of activePeriod / 32.25.
    static QByteArray activePeriodCommand(quint32 activePeriod)
    {
        const quint16 period = quint16(qint64(double(activePeriod) / 32.25));
        return BridgeCommand::write(ByteWriteTransaction, BridgeCommand::WriteMemory, ActivePeriodDivisorByte,
                                    QByteArray(1, char(period & 0xFF)));
    }
};
