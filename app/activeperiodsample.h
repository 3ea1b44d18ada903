#pragma once

#include <QByteArray>
#include <QtGlobal>

// The controller's active period as last reported while the device mode is 0
// (register 0x25 low byte, 0x26 high byte). The bridge's touch job in that
// mode needs the period divided by 32.25 in its configuration byte 0x13, so
// every report of either byte yields the bridge write that keeps it current.
class ActivePeriodSample
{
public:
    quint32 value() const { return sample; }

    // Replaces the byte that address names; false for any other address.
    bool update(quint32 address, quint32 byteValue);

    // 01 05 04 CE 80 13 q: q is the low byte of the period / 32.25.
    QByteArray bridgeCommand() const;

private:
    quint32 sample = 0;
};
