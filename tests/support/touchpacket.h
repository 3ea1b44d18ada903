#pragma once
// The controller's single-finger touch report as the views receive it.

#include <QByteArray>
#include <QtGlobal>

// Flags, then X and Y as 12-bit values: their high eight bits in bytes 1 and
// 2, their low nibbles together in byte 3 (X high, Y low).
QByteArray touchPacket(quint8 flags, int x, int y);
