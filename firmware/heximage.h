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
// Every record is checked before any of it is used, as a flasher must: a
// damaged file would otherwise erase the controller and write garbage into
// it. A record is a line that starts with ':'; it must hold hexadecimal
// digits only, as many data bytes as its byte count says, and a checksum that
// brings the sum of its bytes to zero. Lines that do not start with ':' are
// not records and are skipped; so are records of types other than data (00),
// end of file (01), extended segment address (02) and extended linear
// address (04). Reading stops at the end-of-file record; a file without one
// loads up to its last line, with a warning: a file cut short (a copy that
// did not finish) may lack the rows that make the program start.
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
        InvalidRecord,    // line() names the first bad record
        NoDataInRange     // no byte lands between start and end
    };

    struct Result
    {
        Status status = Status::Loaded;
        int line = 0;  // 1-based line of the bad record (InvalidRecord)
        QString message;  // the progress line for a failure; empty when loaded
        // A line to show with a loaded image that may be incomplete (no
        // end-of-file record); empty otherwise.
        QString warning;
        bool ok() const { return status == Status::Loaded; }
    };

    explicit HexImage(quint32 start = DefaultStart, quint32 end = DefaultEnd);

    // Loads the file at path (an empty path means the user cancelled). The
    // image changes only when the load succeeds.
    Result load(const QString& path);
    // Parses an open device as a HEX file (no file name checks).
    Result parse(QIODevice& device);

    const QByteArray& image() const { return bytes; }
    quint32 start() const { return first; }
    quint32 end() const { return pastLast; }

private:
    Result failure(Status status, int line = 0) const;

    quint32 first;
    quint32 pastLast;
    QByteArray bytes;
};
