#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The hexadecimal fields of register reads and writes (address, count, data
// bytes), shared by the register panel and the command-line tool so that both
// accept and refuse the same input. A field holds one byte: a value above
// 0xFF would reach another register than the one typed once cut to its byte,
// so it is refused rather than truncated.
namespace HexInput {

// One hexadecimal number no larger than 0xFF; blanks around it are ignored.
bool parseByte(const QString& text, quint8& value);

// The number of registers a read asks for, 1 to ff. A read of none is
// answered with the start address alone, which is no answer to show, so it
// is refused as input rather than sent.
bool parseCount(const QString& text, quint8& count);

enum class BytesResult {
    Ok,
    Empty,      // no parts at all: nothing to write
    NotAByte,   // a part that is not hexadecimal or is above 0xFF
    TooMany     // more bytes than one register write carries
};

// Data bytes separated by blanks (any number of them). bytes holds the
// parsed bytes only when the result is Ok. maxBytes: the longest data part
// of one write (ApplicationInterface::maxWriteBytes()).
BytesResult parseBytes(const QString& text, int maxBytes, QByteArray& bytes);

}
