#include "app/activeperiodsample.h"

#include "config/registermap.h"

bool ActivePeriodSample::update(quint32 address, quint32 byteValue)
{
    const quint32 byte = byteValue & 0xFF;
    if (address == RegisterMap::ActivePeriodLow)
        sample = (sample & 0xFF00) | byte;
    else if (address == RegisterMap::ActivePeriodHigh)
        sample = (sample & 0x00FF) | (byte << 8);
    else
        return false;
    return true;
}

quint8 ActivePeriodSample::divisorByte(quint32 activePeriod)
{
    return quint8(quint16(activePeriod / 32.25));
}

QByteArray ActivePeriodSample::bridgeCommand() const
{
    QByteArray command("\x01\x05\x04\xCE\x80", 5);
    command.append(char(RegisterMap::ActivePeriodDivisorByte));
    command.append(char(divisorByte(sample)));
    return command;
}
