#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QIODevice;

// The controller's program memory as an Intel HEX file describes it: a 64 KiB
// image, indexed by the file's byte address, of which only the range that the
// bootloader may program (start to end) is filled; every other byte keeps the
// erased value 0xFF. No widgets: the firmware update dialog asks the user for
// the path and hands it here.
//
// Every line is checked before any of it is used, as a flasher must: a
// damaged file would otherwise erase the controller and write garbage into
// it. A record is a line that starts with ':' (white space around it is
// harmless); it must hold hexadecimal digits only, as many data bytes as its
// byte count says, and a checksum that brings the sum of its bytes to zero.
// Blank lines are skipped; any other line is refused with its number (a file
// of S-records as not an Intel HEX file), since a record lost from the image
// leaves a hole in the flash. Records of types other than data (00), end of
// file (01), extended segment address (02) and extended linear address (04)
// are skipped. Reading stops at the end-of-file record.
//
// The image must also hold what the bootloader needs to start it: its first
// row (start to start + 63) and its firmware information block (the last four
// bytes of the range, which the controller reports its version from), all in
// a file that ends with its end-of-file record and puts nothing above the
// range (a program that does not fit). Each of these refuses the load unless
// the caller forces it, when it becomes a warning. Data below the range (the
// bootloader's rows) or beyond program memory (configuration bytes), which a
// compiler writes too, is never programmed and is named in a warning.
class HexImage
{
public:
    static constexpr quint32 ImageSize = 0x10000;
    static constexpr quint32 DefaultStart = 0x7C0;
    static constexpr quint32 DefaultEnd = 0x4000;
    static constexpr char ErasedValue = char(0xFF);

    enum class Status {
        Loaded,
        Cancelled,        // no file name: the user cancelled the selection
        InvalidFileName,  // the name does not contain ".hex"
        CannotOpen,
        InvalidRecord,    // line names the first bad record
        NotARecord,       // line names the first line that is neither blank nor a record
        NotIntelHex,      // S-records
        NoDataInRange,    // no byte lands between start and end
        // The image would not start; a forced load goes on with a warning.
        NoEndOfFile,
        DataAboveRange,
        NoFirstRow,
        NoInformationBlock
    };
    // Whether a load may go on despite the status (Load::Forced).
    static bool forceable(Status status);

    enum class Load {
        Checked,  // an image the bootloader would not start is refused
        Forced    // it loads, with a warning for each problem
    };

    struct Result
    {
        Status status = Status::Loaded;
        int line = 0;  // 1-based line of the bad line (InvalidRecord, NotARecord, NotIntelHex)
        QString message;  // the progress line for a failure; empty when loaded
        // Lines to show with a loaded image: what is not programmed, and the
        // problems a forced load went on despite. Empty when there are none.
        QString warning;
        bool ok() const { return status == Status::Loaded; }
    };

    explicit HexImage(quint32 start = DefaultStart, quint32 end = DefaultEnd);

    // Loads the file at path (an empty path means the user cancelled). The
    // image changes only when the load succeeds.
    Result load(const QString& path, Load mode = Load::Checked);
    // Parses an open device as a HEX file (no file name checks).
    Result parse(QIODevice& device, Load mode = Load::Checked);

    const QByteArray& image() const { return bytes; }
    quint32 start() const { return first; }
    quint32 end() const { return pastLast; }

private:
    Result failure(Status status, int line = 0, const QString& detail = QString()) const;

    quint32 first;
    quint32 pastLast;
    QByteArray bytes;
};
