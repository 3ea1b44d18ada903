#pragma once
// Byte strings written the way the protocol is read in a capture: as a list
// of byte values, or as hexadecimal text.

#include <QByteArray>
#include <QList>

#include <initializer_list>

// {0x01, 0x05, 0x04, 0xAA, ...} as bytes; values above 0x7F are kept as bytes.
QByteArray bytes(std::initializer_list<int> values);

// "AD CC 80 3F" or "adcc803f": spaces between the bytes are for the reader.
QByteArray hex(const char* text);

// hex() of each text, in order.
QList<QByteArray> hexList(std::initializer_list<const char*> texts);
