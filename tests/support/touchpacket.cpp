/*
 * Packs a touch report: x 0x123 and y 0x456 give bytes 12 45 36 after the flags.
 */
#include "tests/support/touchpacket.h"

QByteArray touchPacket(quint8 flags, int x, int y)
{
    QByteArray packet(4, '\0');
    packet[0] = char(flags);
    packet[1] = char((x >> 4) & 0xFF);
    packet[2] = char((y >> 4) & 0xFF);
    packet[3] = char(((x & 0x0F) << 4) | (y & 0x0F));
    return packet;
}
