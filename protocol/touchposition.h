#pragma once

#include <QByteArray>
#include <QPoint>

// A finger position in a touch report: 12 bits per axis, the high bytes of X
// and Y at offset and offset + 1, their two low nibbles packed into
// offset + 2 (X high nibble, Y low nibble). The decoder, the views and the
// command-line tool all read positions through this one function; the caller
// makes sure the three bytes are there.
namespace TouchPosition {

constexpr int Size = 3;

inline QPoint decode(const QByteArray &data, int offset)
{
    const quint32 high = quint8(data.at(offset));
    const quint32 highY = quint8(data.at(offset + 1));
    const quint32 low = quint8(data.at(offset + 2));
    return QPoint(int((high << 4) | (low >> 4)), int((highY << 4) | (low & 0x0F)));
}

} // namespace TouchPosition
