/*
 * Reads an Intel HEX file into a buffer of ImageSize bytes, starting from ErasedValue, and keeps
 * only the bytes from first up to but not including pastLast. load checks the path and opens the
 * file, then parse decodes each line with decodeRecord, follows the extended address records, and
 * tallies the bytes that fall below, above or beyond the range in Outside counters. It reads until
 * the end-of-file record, then needs at least one byte in range and collects the problems that
 * would keep the bootloader from starting the image. In Checked mode the first problem fails the
 * load; otherwise the problems become warnings, and only a successful parse replaces bytes.
 */
#include "firmware/heximage.h"

#include <QFile>
#include <QStringList>
#include <QVector>

namespace {

// Records of any other type pass decodeRecord's checks, but parse ignores them.
enum RecordType : quint8 {
    DataRecord = 0x00,
    EndOfFileRecord = 0x01,
    ExtendedSegmentAddressRecord = 0x02,
    ExtendedLinearAddressRecord = 0x04
};

// Byte count, address (2), type, checksum.
constexpr int RecordOverhead = 5;

// Used only to test whether the first application row holds any data.
constexpr quint32 RowSize = 64;
// The firmware information block: the last four bytes of the range.
constexpr int InformationBlockSize = 4;

// Addresses as the tool and its documentation write them: lower case.
QString hexAddress(quint64 address)
{
    return QStringLiteral("0x") + QString::number(address, 16);
}

// The bytes of a file that fall on one side of the range, to name them.
struct Outside
{
    // lowest and highest mean something only once count is above zero.
    quint64 count = 0;
    quint64 lowest = 0;
    quint64 highest = 0;
    void add(quint64 address)
    {
        // The first address sets both bounds, since their starting 0 would otherwise always stay
        // the minimum. For example, adding 0x10 and then 0x8 gives lowest 0x8, highest 0x10 and
        // count 2.
        lowest = count == 0 ? address : qMin(lowest, address);
        highest = count == 0 ? address : qMax(highest, address);
        ++count;
    }
    QString text() const
    {
        // For example "3 bytes from 0x100 to 0x102", or "1 byte from …" for a single byte.
        return QStringLiteral("%1 byte%2 from %3 to %4")
            .arg(count)
            .arg(count == 1 ? "" : "s")
            .arg(hexAddress(lowest), hexAddress(highest));
    }
};

// -1 marks a character that is not a hex digit; decodeRecord then rejects the line.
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
    // end never drops below 1, so the ':' at index 0 always stays.
    int end = line.size();
    // Line ends (LF or CRLF) and trailing blanks are not part of the record.
    while (end > 1 && (line.at(end - 1) == '\n' || line.at(end - 1) == '\r' || line.at(end - 1) == ' '
                       || line.at(end - 1) == '\t'))
        --end;
    // The digits exclude the ':'. The shortest record, ":00000001FF", has 10 digits, which is 2 ×
    // RecordOverhead.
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
        // The sum wraps modulo 256 and includes the checksum byte. For ":00000001FF",
        // 00+00+00+01+FF = 0x100, which wraps to 0, so the record is valid.
        sum = quint8(sum + value);
    }
    // The byte count must match the decoded length, for example 0 data bytes giving 5 record bytes
    // for the end-of-file record.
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

// pastLast is clamped to ImageSize so that the range never runs past the buffer, which always has
// ImageSize bytes whatever start is.
HexImage::HexImage(quint32 start, quint32 end)
    : first(start)
    , pastLast(qMin(end, ImageSize))
    , bytes(int(ImageSize), ErasedValue)
{
}

// These are the statuses that parse collects as problems; outside Checked mode they become
// warnings instead of failures.
bool HexImage::forceable(Status status)
{
    return status == Status::NoEndOfFile || status == Status::DataAboveRange || status == Status::NoFirstRow
        || status == Status::NoInformationBlock;
}

// Loaded keeps an empty message. Only the record-level statuses put the line number into their
// text.
HexImage::Result HexImage::failure(Status status, int line, const QString& detail) const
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
    case Status::NotARecord:
        result.message = QStringLiteral("Line %1 is not a HEX record").arg(line);
        break;
    case Status::NotIntelHex:
        result.message = QStringLiteral("Not an Intel HEX file (line %1 is an S-record)").arg(line);
        break;
    case Status::NoDataInRange:
        // pastLast - 1 is the last address in the range.
        result.message = QStringLiteral("No firmware data between %1 and %2").arg(hexAddress(first), hexAddress(pastLast - 1));
        break;
    case Status::NoEndOfFile:
        result.message = QStringLiteral("The .hex file has no end-of-file record: it may be cut short");
        break;
    case Status::DataAboveRange:
        result.message = QStringLiteral("The .hex file holds data above %1 (%2), which the program flash cannot hold")
                             .arg(hexAddress(pastLast - 1), detail);
        break;
    case Status::NoFirstRow:
        result.message = QStringLiteral("The .hex file holds no first application row (%1 to %2): the bootloader "
                                        "would not start it")
                             .arg(hexAddress(first), hexAddress(first + RowSize - 1));
        break;
    case Status::NoInformationBlock:
        result.message = QStringLiteral("The .hex file holds no firmware information block (%1 to %2): the "
                                        "bootloader would not start it")
                             .arg(hexAddress(pastLast - InformationBlockSize), hexAddress(pastLast - 1));
        break;
    }
    return result;
}

// The name check only needs ".hex" somewhere in the path, in any case, so "fw.HEX" passes.
HexImage::Result HexImage::load(const QString& path, Load mode)
{
    if (path.isEmpty())
        return failure(Status::Cancelled);
    if (!path.contains(QLatin1String(".hex"), Qt::CaseInsensitive))
        return failure(Status::InvalidFileName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(Status::CannotOpen);
    return parse(file, mode);
}

HexImage::Result HexImage::parse(QIODevice& device, Load mode)
{
    // The image is built in a local buffer, so a failed parse leaves the bytes of the previous
    // load as they were.
    QByteArray image(int(ImageSize), ErasedValue);
    bool anyInRange = false;
    // Offsets and addresses are added in 64 bits: a linear offset near 4 GiB
    // must not wrap round into the programmable range.
    quint64 offset = 0;
    QByteArray record;
    int lineNumber = 0;
    bool endOfFile = false;
    bool anyRecord = false;
    Outside below;
    Outside above;
    Outside beyond;

    while (!device.atEnd()) {
        // Blank lines are skipped but still counted, so the reported line numbers match the file.
        const QByteArray line = device.readLine().trimmed();
        ++lineNumber;
        if (line.isEmpty())
            continue;
        if (line.at(0) != ':') {
            // A toolchain's other format, given the wrong name: said as such,
            // not as a damaged line.
            const bool sRecord = line.size() >= 2 && line.at(0) == 'S' && line.at(1) >= '0' && line.at(1) <= '9';
            // An S-record line is reported as NotIntelHex only when no ':' record has come before
            // it; otherwise it counts as NotARecord.
            return failure(sRecord && !anyRecord ? Status::NotIntelHex : Status::NotARecord, lineNumber);
        }
        if (!decodeRecord(line, record))
            return failure(Status::InvalidRecord, lineNumber);
        anyRecord = true;

        const int count = quint8(record.at(0));
        // The 16-bit load address, high byte first.
        const quint32 address = quint32(quint8(record.at(1))) << 8 | quint8(record.at(2));
        const quint8 type = quint8(record.at(3));
        if (type == EndOfFileRecord) {
            endOfFile = true;
            // Any lines after the end-of-file record are not read.
            break;
        }
        if (type == DataRecord) {
            for (int i = 0; i < count; ++i) {
                // For example, a linear address record with value 0x0001 sets offset to 0x10000,
                // so a data byte at address 0x0010 lands at target 0x10010.
                const quint64 target = offset + address + quint64(i);
                if (target >= first && target < pastLast) {
                    image[int(target)] = record.at(4 + i);
                    anyInRange = true;
                } else if (target < first) {
                    below.add(target);
                } else if (target < ImageSize) {
                    above.add(target);
                } else {
                    beyond.add(target);
                }
            }
        } else if (type == ExtendedSegmentAddressRecord || type == ExtendedLinearAddressRecord) {
            const quint64 value = quint64(quint8(record.at(4))) << 8 | quint8(record.at(5));
            // A segment value is multiplied by 16 and a linear value by 65536. For example,
            // segment 0x1000 gives an offset of 0x10000.
            offset = type == ExtendedSegmentAddressRecord ? value * 16 : value * 65536;
        }
    }

    // A file that programs nothing would only erase the controller's program.
    if (!anyInRange)
        return failure(Status::NoDataInRange);

    // What the bootloader needs to start the image, checked in the order the
    // file would have been damaged.
    QVector<Result> problems;
    // The order of these checks decides which problem Checked mode reports.
    if (!endOfFile)
        problems << failure(Status::NoEndOfFile);
    if (above.count > 0)
        problems << failure(Status::DataAboveRange, 0, above.text());
    const QByteArray erasedRow(int(RowSize), ErasedValue);
    // The first row counts as missing when all 64 of its bytes still hold ErasedValue.
    if (image.mid(int(first), int(RowSize)) == erasedRow)
        problems << failure(Status::NoFirstRow);
    // The information block is compared with four erased bytes at the top of the range.
    if (image.mid(int(pastLast - InformationBlockSize), InformationBlockSize) == erasedRow.left(InformationBlockSize))
        problems << failure(Status::NoInformationBlock);
    if (!problems.isEmpty() && mode == Load::Checked)
        return problems.first();

    QStringList warnings;
    for (const Result& problem : qAsConst(problems))
        warnings << QStringLiteral("Warning: ") + problem.message;
    QStringList outside;
    // Bytes below or beyond the range only ever produce a warning, never a problem.
    if (below.count > 0)
        outside << QStringLiteral("%1 (the bootloader's rows)").arg(below.text());
    if (beyond.count > 0)
        outside << QStringLiteral("%1 (outside program memory)").arg(beyond.text());
    if (!outside.isEmpty())
        warnings << QStringLiteral("Not programmed, outside %1 to %2: %3")
                        .arg(hexAddress(first), hexAddress(pastLast - 1), outside.join(QStringLiteral(", ")));

    // This is the only place where a parse changes the stored image.
    bytes = image;
    Result loaded;
    // The warning is empty when there is nothing to warn about.
    loaded.warning = warnings.join(QLatin1Char('\n'));
    return loaded;
}
