/*
 * Builds a 16-bit active period from two separately reported register bytes and turns the current
 * value into the bridge write that carries it.
 */
#include "app/activeperiodsample.h"

#include "config/registermap.h"
#include "protocol/bridgememory.h"

bool ActivePeriodSample::update(quint32 address, quint32 byteValue)
{
    const quint32 byte = byteValue & 0xFF;
    // Each branch replaces one byte and keeps the other.
    if (address == RegisterMap::ActivePeriodLow)
        sample = (sample & 0xFF00) | byte;
    else if (address == RegisterMap::ActivePeriodHigh)
        sample = (sample & 0x00FF) | (byte << 8);
    else
        return false;
    return true;
}

QByteArray ActivePeriodSample::bridgeCommand() const
{
    return BridgeMemory::activePeriodCommand(sample);
}
