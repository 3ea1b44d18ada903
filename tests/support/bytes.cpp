/*
 * Builds byte strings from int lists or from hex text with its spaces dropped; hexList gives hex
 * of each text in order.
 */
#include "tests/support/bytes.h"

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QList<QByteArray> hexList(std::initializer_list<const char*> texts)
{
    QList<QByteArray> out;
    for (const char* text : texts)
        out.append(hex(text));
    return out;
}
