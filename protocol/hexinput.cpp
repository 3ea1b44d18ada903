/*
 * Parses hexadecimal input fields. parseByte is the single check, and parseCount and parseBytes
 * build on it, so all three refuse the same out-of-range text.
 */
#include "protocol/hexinput.h"

#include <QRegularExpression>
#include <QStringList>

namespace HexInput {

bool parseByte(const QString& text, quint8& value)
{
    bool ok = false;
    const uint parsed = text.trimmed().toUInt(&ok, 16);
    // For example, "1ff" parses to 511 and is refused here rather than cut to 0xFF.
    if (!ok || parsed > 0xFF)
        return false;
    value = quint8(parsed);
    return true;
}

bool parseCount(const QString& text, quint8& count)
{
    quint8 value = 0;
    if (!parseByte(text, value) || value == 0)
        return false;
    count = value;
    return true;
}

BytesResult parseBytes(const QString& text, int maxBytes, QByteArray& bytes)
{
    bytes.clear();
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Leading, trailing and repeated blanks give no parts, so blank-only text is Empty.
    const QStringList parts = text.split(blanks, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return BytesResult::Empty;
    QByteArray parsed;
    for (const QString& part : parts) {
        quint8 value = 0;
        if (!parseByte(part, value))
            return BytesResult::NotAByte;
        parsed.append(char(value));
    }
    // The length is checked only after all parts parsed, so bad input wins over TooMany.
    if (parsed.size() > maxBytes)
        return BytesResult::TooMany;
    bytes = parsed;
    return BytesResult::Ok;
}

}
