#include "firmware/heximage.h"

#include <QFile>

namespace {

enum RecordType : quint8 {
    DataRecord = 0x00,
    EndOfFileRecord = 0x01,
    ExtendedSegmentAddressRecord = 0x02,
    ExtendedLinearAddressRecord = 0x04
};

// Byte count, address (2), type, checksum.
constexpr int RecordOverhead = 5;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes the digits after the ':' of one line into the record's bytes.
// False for anything that is not a whole, consistent record.
bool decodeRecord(const QByteArray& line, QByteArray& record)
{
    int end = line.size();
    // Line ends (LF or CRLF) and trailing blanks are not part of the record.
    while (end > 1 && (line.at(end - 1) == '\n' || line.at(end - 1) == '\r' || line.at(end - 1) == ' '
                       || line.at(end - 1) == '\t'))
        --end;
    const int digits = end - 1;
    if (digits < 2 * RecordOverhead || digits % 2 != 0)
        return false;
    record.resize(digits / 2);
    quint8 sum = 0;
    for (int i = 0; i < record.size(); ++i) {
        const int high = hexDigit(line.at(1 + 2 * i));
        const int low = hexDigit(line.at(2 + 2 * i));
        if (high < 0 || low < 0)
            return false;
        const quint8 value = quint8(high << 4 | low);
        record[i] = char(value);
        sum = quint8(sum + value);
    }
    const int count = quint8(record.at(0));
    if (record.size() != count + RecordOverhead)
        return false;
    const quint8 type = quint8(record.at(3));
    // The address records carry exactly one 16-bit value.
    if ((type == ExtendedSegmentAddressRecord || type == ExtendedLinearAddressRecord) && count != 2)
        return false;
    return sum == 0;
}

}

HexImage::HexImage(quint32 start, quint32 end)
    : first(start)
    , pastLast(qMin(end, ImageSize))
    , bytes(int(ImageSize), ErasedValue)
{
}

HexImage::Result HexImage::failure(Status status, int line) const
{
    Result result;
    result.status = status;
    result.line = line;
    switch (status) {
    case Status::Loaded:
        break;
    case Status::Cancelled:
        result.message = QStringLiteral("Canceled filed selection");
        break;
    case Status::InvalidFileName:
        result.message = QStringLiteral("Invalid file chosen");
        break;
    case Status::CannotOpen:
        result.message = QStringLiteral("Unable to open .hex file");
        break;
    case Status::InvalidRecord:
        result.message = QStringLiteral("Invalid HEX record at line %1").arg(line);
        break;
    case Status::NoDataInRange:
        result.message = QStringLiteral("No firmware data between 0x%1 and 0x%2")
                             .arg(QString::number(first, 16).toUpper(), QString::number(pastLast - 1, 16).toUpper());
        break;
    }
    return result;
}

HexImage::Result HexImage::load(const QString& path)
{
    if (path.isEmpty())
        return failure(Status::Cancelled);
    if (!path.contains(QLatin1String(".hex"), Qt::CaseInsensitive))
        return failure(Status::InvalidFileName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(Status::CannotOpen);
    return parse(file);
}

HexImage::Result HexImage::parse(QIODevice& device)
{
    QByteArray image(int(ImageSize), ErasedValue);
    bool anyInRange = false;
    // Offsets and addresses are added in 64 bits: a linear offset near 4 GiB
    // must not wrap round into the programmable range.
    quint64 offset = 0;
    QByteArray record;
    int lineNumber = 0;
    bool endOfFile = false;

    while (!device.atEnd()) {
        const QByteArray line = device.readLine();
        ++lineNumber;
        if (line.isEmpty() || line.at(0) != ':')
            continue;
        if (!decodeRecord(line, record))
            return failure(Status::InvalidRecord, lineNumber);

        const int count = quint8(record.at(0));
        const quint32 address = quint32(quint8(record.at(1))) << 8 | quint8(record.at(2));
        const quint8 type = quint8(record.at(3));
        if (type == EndOfFileRecord) {
            endOfFile = true;
            break;
        }
        if (type == DataRecord) {
            for (int i = 0; i < count; ++i) {
                const quint64 target = offset + address + quint64(i);
                if (target >= first && target < pastLast) {
                    image[int(target)] = record.at(4 + i);
                    anyInRange = true;
                }
            }
        } else if (type == ExtendedSegmentAddressRecord || type == ExtendedLinearAddressRecord) {
            const quint64 value = quint64(quint8(record.at(4))) << 8 | quint8(record.at(5));
            offset = type == ExtendedSegmentAddressRecord ? value * 16 : value * 65536;
        }
    }

    // A file that programs nothing would only erase the controller's program.
    if (!anyInRange)
        return failure(Status::NoDataInRange);
    bytes = image;
    Result loaded;
    if (!endOfFile)
        loaded.warning = QStringLiteral("Warning: the .hex file has no end-of-file record and may be incomplete");
    return loaded;
}
