// HexImage: file names, record layout, the programmable range, address
// records, and the checks that keep a damaged file from being flashed.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "firmware/heximage.h"

namespace {

// One record with its checksum, as a toolchain writes it.
QByteArray record(quint16 address, quint8 type, const QByteArray& data)
{
    // The body follows the Intel HEX record layout: one count byte taken from data.size(), the
    // 16-bit address high byte first, the type, then the data; the checksum comes after.
    QByteArray body;
    body.append(char(data.size()));
    body.append(char(address >> 8));
    body.append(char(address & 0xFF));
    body.append(char(type));
    body.append(data);
    // The checksum is the two's complement of the byte sum modulo 256, so all of a record's bytes
    // add to zero. For example, data(0x0800, "01") sums 01+08+00+00+01 = 0x0A, so 0xF6 is
    // appended, giving ":0108000001F6".
    quint8 sum = 0;
    for (char c : body)
        sum = quint8(sum + quint8(c));
    body.append(char(quint8(-sum)));
    // toHex writes lower-case digits; toUpper gives the upper-case form toolchains usually emit,
    // which the case-insensitive rows then lower again on purpose.
    return ":" + body.toHex().toUpper() + "\n";
}

// A type 0x00 data record. hexBytes is hex text, so data(0x0800, "AABB") places 0xAA at 0x800 and
// 0xBB at 0x801.
QByteArray data(quint16 address, const char* hexBytes)
{
    return record(address, 0x00, QByteArray::fromHex(hexBytes));
}

// A type 0x04 extended linear address record, which sets the upper 16 bits of later addresses. The
// value is padded to four digits so fromHex always yields exactly two bytes: 0x0001 becomes
// "0001", then 00 01, which moves later records to 0x10000 and up.
QByteArray linear(quint16 upper)
{
    return record(0, 0x04, QByteArray::fromHex(QByteArray::number(upper, 16).rightJustified(4, '0')));
}

// A type 0x02 extended segment address record. Its base times 16 is added to later addresses, so
// 0x0080 shifts them by 0x800.
QByteArray segment(quint16 base)
{
    return record(0, 0x02, QByteArray::fromHex(QByteArray::number(base, 16).rightJustified(4, '0')));
}

// A type 0x01 record with no data and checksum 0xFF. records() searches for this exact text to
// tell whether a file is complete.
const QByteArray endOfFile = ":00000001FF\n";

}

// Checks HexImage::load against hand-built records and against srec_cat. srec_cat reads the same
// files and is the reference for which bytes a file puts in the programmable range 0x7C0 to
// 0x3FFF.
class TestHexImage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void records_data();
    void records();
    void fileNames_data();
    void fileNames();
    void failedLoadKeepsThePreviousImage();
    void sampleImages_data();
    void sampleImages();
    void startability_data();
    void startability();

private:
    // Writes content under name in dir, replacing any earlier file, and returns the path. On open
    // failure it returns a null string, which the callers test with isEmpty.
    QString write(const QString& name, const QByteArray& content);
    // srec_cat with these arguments; its standard error, or a null string
    // when it failed.
    QString srecCat(const QStringList& arguments);
    // The file's bytes in the programmable range as srec_cat reads them, in
    // a 64 KiB image filled with 0xFF.
    QByteArray reference(const QString& path, const QString& format = QStringLiteral("-intel"));
    // Set once in initTestCase. If it is empty, the whole test case stops there.
    QString srecCatProgram;
    // Holds every written variant and reference.bin, and is removed together with the test object.
    QTemporaryDir dir;
};

void TestHexImage::initTestCase()
{
    QVERIFY(dir.isValid());
    // findExecutable searches PATH, so the tests depend on the machine that runs them.
    srecCatProgram = QStandardPaths::findExecutable(QStringLiteral("srec_cat"));
    QVERIFY2(!srecCatProgram.isEmpty(), "srec_cat (Debian package srecord) is the reference reader of these tests");
}

QString TestHexImage::srecCat(const QStringList& arguments)
{
    QProcess process;
    process.start(srecCatProgram, arguments);
    // A run that times out after 10 s, crashes or exits non-zero returns null. Callers therefore
    // use isNull alone to mean failure.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    // Not null, even when srec_cat said nothing; its lines are wrapped.
    const QString said = QString::fromUtf8(process.readAllStandardError()).simplified();
    // fromUtf8 of empty output can give a null string. Replacing it with an empty literal keeps
    // null reserved for failure.
    return said.isNull() ? QStringLiteral("") : said;
}

QByteArray TestHexImage::reference(const QString& path, const QString& format)
{
    // The old binary is removed first so that a file left by an earlier call is never read as this
    // file's reference.
    const QString binary = dir.filePath(QStringLiteral("reference.bin"));
    QFile::remove(binary);
    // -crop keeps 0x7C0 up to, but not including, 0x4000. -fill then pads 0 to 0x10000 with 0xFF,
    // so the result has the same 64 KiB size as HexImage::image() and compares byte for byte.
    if (srecCat({path, format, QStringLiteral("-crop"), QStringLiteral("0x7C0"), QStringLiteral("0x4000"),
                 QStringLiteral("-fill"), QStringLiteral("0xFF"), QStringLiteral("0"), QStringLiteral("0x10000"),
                 QStringLiteral("-o"), binary, QStringLiteral("-binary")})
            .isNull())
        return QByteArray();
    QFile file(binary);
    // An unreadable result gives an empty array, which can never equal a full-size image.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString TestHexImage::write(const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(content);
    return path;
}

// "checks": address=value pairs in hex that the loaded image must hold.
void TestHexImage::records_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("checks");

    // The statuses are stored as ints because the test columns and QCOMPARE compare them that way.
    const int loaded = int(HexImage::Status::Loaded);
    const int invalid = int(HexImage::Status::InvalidRecord);
    const int noData = int(HexImage::Status::NoDataInRange);

    // 0xAA falls at 0x7BF, below the range, and is dropped; 0xBB lands on 0x7C0. Dropping part of
    // a record is not an error.
    QTest::newRow("record straddling the start keeps only its byte at 0x7C0")
        << data(0x07BF, "AABB") + endOfFile << loaded << QString() << "7BF=FF 7C0=BB 7C1=FF";
    // 0xDD would land at 0x4000 and is dropped. The record at 0x1000 shows that records after it
    // are still read.
    QTest::newRow("record straddling the end keeps only its byte at 0x3FFF")
        << data(0x3FFF, "CCDD") + data(0x1000, "01") + endOfFile << loaded << QString()
        << "3FFF=CC 4000=FF 1000=01";
    // After linear(0x0001), the record at 0x0900 addresses 0x10900, which is outside the range, so
    // 0x900 stays 0xFF. linear(0x0000) puts 0xA00 back in range.
    QTest::newRow("linear address 0x0001 moves data above 64 KiB, 0x0000 brings it back")
        << data(0x0800, "11") + linear(0x0001) + data(0x0900, "22") + linear(0x0000) + data(0x0A00, "33") + endOfFile
        << loaded << QString() << "800=11 900=FF A00=33";
    // 0x80 × 16 = 0x800, plus the record's 0x10, gives 0x810. The file has no end-of-file record,
    // so it also carries the warning.
    QTest::newRow("segment address 0x0080 adds 0x800")
        << segment(0x0080) + data(0x0010, "44") << loaded << QString() << "810=44 10=FF";
    // The garbage line after the end of file would be an invalid record if it were read.
    QTest::newRow("records after the end of file are neither used nor checked")
        << data(0x0800, "55") + endOfFile + data(0x0900, "66") + ":10GARBAGE\n" << loaded << QString()
        << "800=55 900=FF";
    QTest::newRow("no end-of-file record") << data(0x0800, "77") << loaded << QString() << "800=77";
    QTest::newRow("CRLF line ends, upper- and lower-case digits")
        << data(0x0800, "8899").replace("\n", "\r\n").toLower() + QByteArray(endOfFile).replace("\n", "\r\n")
        << loaded << QString() << "800=88 801=99";
    // Types 0x05 and 0x03 carry start addresses. Their data, 0x7C0 and 0x800, must not be stored
    // as program bytes.
    QTest::newRow("blank lines, white space around records and unknown record types are harmless")
        << "\n \t\r\n  " + data(0x0800, "AA") + "\t" + data(0x0801, "BB").replace("\n", "  \n")
               + record(0, 0x05, QByteArray::fromHex("000007C0")) + record(0, 0x03, QByteArray::fromHex("00000800"))
               + endOfFile
        << loaded << QString() << "800=AA 801=BB";

    // Lines are counted from 1 across the whole file, blank lines included.
    QTest::newRow("a comment line") << data(0x0800, "01") + "; built by hand\n" + data(0x0801, "02") + endOfFile
                                    << int(HexImage::Status::NotARecord) << "Line 2 is not a HEX record" << QString();
    QTest::newRow("a record with another start code")
        << data(0x0800, "01") + "\n" + data(0x0801, "02").replace(':', ';') + endOfFile
        << int(HexImage::Status::NotARecord) << "Line 3 is not a HEX record" << QString();
    QTest::newRow("S-records") << QByteArray("S00600004844521B\nS1070800010203049E\nS9030000FC\n")
                               << int(HexImage::Status::NotIntelHex)
                               << "Not an Intel HEX file (line 1 is an S-record)" << QString();
    QTest::newRow("an S-record line after Intel records")
        << data(0x0800, "01") + "S1070800010203049E\n" << int(HexImage::Status::NotARecord)
        << "Line 2 is not a HEX record" << QString();

    // For body 01 08 00 00 02 the right checksum is 0xF5; 0xF7 fails.
    QTest::newRow("bad checksum") << data(0x0800, "01") + ":0108000002F7\n" + endOfFile << invalid
                                  << "Invalid HEX record at line 2" << QString();
    QTest::newRow("non-hexadecimal digit") << data(0x0800, "01") + data(0x0810, "02") + ":01082000G0D7\n" << invalid
                                           << "Invalid HEX record at line 3" << QString();
    QTest::newRow("record shorter than its byte count")
        << "\n" + data(0x0800, "01") + ":10080000000102030405060708090A0B0C0D0E5A\n" << invalid
        << "Invalid HEX record at line 3" << QString();
    // The count says one byte, but four follow before the final byte.
    QTest::newRow("record longer than its byte count") << QByteArray(":0108000001020300F1\n") << invalid
                                                       << "Invalid HEX record at line 1" << QString();
    QTest::newRow("truncated line") << data(0x0800, "01") + ":0008\n" << invalid << "Invalid HEX record at line 2"
                                    << QString();
    QTest::newRow("odd number of digits") << QByteArray(":010800000FE\n") << invalid << "Invalid HEX record at line 1" << QString();
    // record() gives this a correct checksum, so only the single data byte, where an address
    // record needs two, makes it invalid.
    QTest::newRow("address record with one byte") << record(0, 0x04, QByteArray::fromHex("01")) + data(0x800, "01")
                                                  << invalid << "Invalid HEX record at line 1" << QString();

    const QString noDataMessage = QStringLiteral("No firmware data between 0x7c0 and 0x3fff");
    // The bytes at 0 and 0x7B0 to 0x7B3 all lie below 0x7C0, so nothing lands in range.
    QTest::newRow("data only below the range") << data(0x0000, "EF07F003") + data(0x07B0, "01020304") + endOfFile
                                               << noData << noDataMessage << QString();
    // 0x4000 is past the end, and linear(0x0030) moves 0x0800 up to 0x300800.
    QTest::newRow("data only above the range") << data(0x4000, "01") + linear(0x0030) + data(0x0800, "01") + endOfFile
                                               << noData << noDataMessage << QString();
    QTest::newRow("empty file") << QByteArray() << noData << noDataMessage << QString();
}

void TestHexImage::records()
{
    QFETCH(QByteArray, file);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, checks);

    // These records are read as a forced load reads them: whether the image
    // would start is checked by startability().
    HexImage hex;
    // A forced load, so a missing end-of-file record still loads.
    const HexImage::Result result = hex.load(write(QStringLiteral("image.hex"), file), HexImage::Load::Forced);
    QCOMPARE(int(result.status), status);
    QCOMPARE(result.message, message);
    QCOMPARE(result.ok(), status == int(HexImage::Status::Loaded));
    // The image stays at ImageSize whatever the status, including on failure.
    QCOMPARE(hex.image().size(), int(HexImage::ImageSize));
    // A file without an end-of-file record loads only with a warning that it may be cut short.
    const bool complete = file.toUpper().contains(":00000001FF");
    QCOMPARE(result.warning.contains(QStringLiteral("Warning: The .hex file has no end-of-file record")),
             result.ok() && !complete);

    // stored counts the checked bytes that are not 0xFF. For example, "7BF=FF 7C0=BB 7C1=FF" gives
    // 1, so the image must hold exactly one byte other than 0xFF.
    int stored = 0;
    for (const QString& check : checks.split(' ', Qt::SkipEmptyParts)) {
        const QStringList parts = check.split('=');
        const int address = parts.at(0).toInt(nullptr, 16);
        QCOMPARE(QString::number(quint8(hex.image().at(address)), 16).toUpper().rightJustified(2, QLatin1Char('0')), parts.at(1));
        if (parts.at(1) != QLatin1String("FF"))
            ++stored;
    }
    // Nothing else was stored.
    QCOMPARE(hex.image().count(char(0xFF)), int(HexImage::ImageSize) - stored);
}

void TestHexImage::fileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("create");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    QTest::newRow("lower case") << "fw.hex" << true << int(HexImage::Status::Loaded) << QString();
    QTest::newRow("upper case") << "FW.HEX" << true << int(HexImage::Status::Loaded) << QString();
    QTest::newRow("no .hex in the name") << "fw.ihx" << true << int(HexImage::Status::InvalidFileName)
                                         << "Invalid file chosen";
    QTest::newRow("cancelled selection") << QString() << false << int(HexImage::Status::Cancelled)
                                         << "Canceled filed selection";
    QTest::newRow("missing file") << "missing.hex" << false << int(HexImage::Status::CannotOpen)
                                  << "Unable to open .hex file";
}

void TestHexImage::fileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, create);
    QFETCH(int, status);
    QFETCH(QString, message);

    // For the cancelled row, path stays a null string. For the missing row, it names a file that
    // was never written.
    QString path;
    if (create)
        path = write(name, data(0x0800, "42") + endOfFile);
    else if (!name.isEmpty())
        path = dir.filePath(name);
    HexImage hex;
    const HexImage::Result result = hex.load(path, HexImage::Load::Forced);
    QCOMPARE(int(result.status), status);
    QCOMPARE(result.message, message);
    // A fresh image is all 0xFF, and a failed load leaves it that way.
    QCOMPARE(quint8(hex.image().at(0x800)), quint8(result.ok() ? 0x42 : 0xFF));
}

void TestHexImage::failedLoadKeepsThePreviousImage()
{
    HexImage hex;
    // good.hex has no end-of-file record; the forced load accepts it with only a warning.
    QVERIFY(hex.load(write(QStringLiteral("good.hex"), data(0x0800, "42")), HexImage::Load::Forced).ok());
    const HexImage::Result bad = hex.load(write(QStringLiteral("bad.hex"), data(0x0900, "43") + ":0108000002F7\n"),
                                          HexImage::Load::Forced);
    QCOMPARE(bad.line, 2);
    QCOMPARE(quint8(hex.image().at(0x800)), quint8(0x42));
    QCOMPARE(quint8(hex.image().at(0x900)), quint8(0xFF));
}

// The images the project ships: program bytes over the whole range, the
// version block at the end, and nothing from the reset vector or the
// configuration bytes outside the range.
void TestHexImage::sampleImages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::newRow("2.17") << "firmware-2.17.hex" << 2 << 17;
    QTest::newRow("3.0") << "firmware-3.0.hex" << 3 << 0;
}

void TestHexImage::sampleImages()
{
    QFETCH(QString, name);
    QFETCH(int, major);
    QFETCH(int, minor);

    HexImage hex;
    // A checked load, the default, so any warning comes with a Loaded status.
    const HexImage::Result result = hex.load(QStringLiteral(FIRMWARE_FIXTURES "/") + name);
    QVERIFY(result.ok());
    const QByteArray& image = hex.image();
    QCOMPARE(image.left(0x7C0), QByteArray(0x7C0, char(0xFF)));
    QCOMPARE(image.mid(0x4000), QByteArray(0xC000, char(0xFF)));
    // The last four bytes of the range are the version block: "FV", then major, then minor as raw
    // bytes.
    QCOMPARE(image.mid(0x3FFC, 4), QByteArray("FV") + char(major) + char(minor));
    // The first application row is not blank.
    QVERIFY(image.mid(0x7C0, 64) != QByteArray(64, char(0xFF)));
    // Every byte must match srec_cat's reading of the file, not just the bytes checked above.
    QCOMPARE(image, reference(QStringLiteral(FIRMWARE_FIXTURES "/") + name));
    // The reset vector and the configuration bytes the sample holds (see
    // scripts/make-sample-firmware.py) are named, not dropped in silence.
    QCOMPARE(result.warning, QStringLiteral("Not programmed, outside 0x7c0 to 0x3fff: 4 bytes from 0x0 to 0x3 (the "
                                            "bootloader's rows), 4 bytes from 0x300000 to 0x300003 (outside program "
                                            "memory)"));
}

// The damaged and incomplete images a user may pick, each made from the
// sample by srec_cat or by one edited line. A checked load refuses each
// problem; where the problem is one a forced load goes on despite, that load
// programs exactly what srec_cat reads from the file.
void TestHexImage::startability_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    const int loaded = int(HexImage::Status::Loaded);
    // Appended to the first-row and information-block messages.
    const QString wontStart = QStringLiteral(": the bootloader would not start it");
    QTest::newRow("the sample") << "sample" << loaded << QString();
    QTest::newRow("indented record") << "indented" << loaded << QString();
    QTest::newRow("';' start code") << "semicolon" << int(HexImage::Status::NotARecord)
                                    << "Line 100 is not a HEX record";
    QTest::newRow("S-records") << "motorola" << int(HexImage::Status::NotIntelHex)
                               << "Not an Intel HEX file (line 1 is an S-record)";
    QTest::newRow("no end-of-file record") << "noeof" << int(HexImage::Status::NoEndOfFile)
                                           << "The .hex file has no end-of-file record: it may be cut short";
    QTest::newRow("no first row") << "nofirstrow" << int(HexImage::Status::NoFirstRow)
                                  << "The .hex file holds no first application row (0x7c0 to 0x7ff)" + wontStart;
    QTest::newRow("no information block")
        << "noblock" << int(HexImage::Status::NoInformationBlock)
        << "The .hex file holds no firmware information block (0x3ffc to 0x3fff)" + wontStart;
    QTest::newRow("data above the range")
        << "above" << int(HexImage::Status::DataAboveRange)
        << "The .hex file holds data above 0x3fff (16 bytes from 0x4000 to 0x400f), which the program flash "
           "cannot hold";
}

void TestHexImage::startability()
{
    QFETCH(QString, variant);
    QFETCH(int, status);
    QFETCH(QString, message);

    const QString sample = QStringLiteral(FIRMWARE_FIXTURES "/firmware-3.0.hex");
    QFile sampleFile(sample);
    QVERIFY(sampleFile.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = sampleFile.readAll().split('\n');
    const QString path = dir.filePath(variant + QStringLiteral(".hex"));
    QString format = QStringLiteral("-intel");
    // What srec_cat reads the programmable range as, where that differs
    // from the variant itself.
    QString readAs = path;
    // The text srec_cat printed about a variant, kept so a failed check can show it.
    QString srecordSays;
    if (variant == QLatin1String("sample")) {
        QVERIFY(QFile::copy(sample, path));
    } else if (variant == QLatin1String("indented") || variant == QLatin1String("semicolon")) {
        // "indented" surrounds the record with white space. "semicolon" replaces its ':' start
        // code with ';'.
        lines[99] = variant == QLatin1String("indented") ? "  \t" + lines[99] + " " : ";" + lines[99].mid(1);
        QVERIFY(!write(variant + QStringLiteral(".hex"), lines.join('\n')).isEmpty());
        // srec_cat takes neither line for a record: white space is forgiven
        // here, another start code is not.
        srecordSays = srecCat({path, format, QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-binary")});
        QVERIFY2(srecordSays.contains(QStringLiteral("100: warning: ignoring garbage lines")), qPrintable(srecordSays));
        // That is why the reference is the unedited sample: a HexImage load that succeeds must
        // still hold the edited record's bytes.
        readAs = sample;
    } else if (variant == QLatin1String("motorola")) {
        QVERIFY(!srecCat({sample, format, QStringLiteral("-o"), path, QStringLiteral("-motorola")}).isNull());
        // The same program, in another toolchain format.
        QCOMPARE(reference(path, QStringLiteral("-motorola")), reference(sample));
    } else if (variant == QLatin1String("noeof")) {
        // Splitting after the final newline leaves empty trailing entries. These are dropped so
        // that the last entry is the end-of-file record, which is checked before it is removed.
        while (lines.last().trimmed().isEmpty())
            lines.removeLast();
        QVERIFY(lines.last().startsWith(":00000001"));
        lines.removeLast();
        QVERIFY(!write(variant + QStringLiteral(".hex"), lines.join('\n') + '\n').isEmpty());
        srecordSays = srecCat({path, format, QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-binary")});
        // srec_cat also warns about a missing end-of-file record but still reads the file, which
        // is what a forced load is compared against.
        QVERIFY(srecordSays.contains(QStringLiteral("warning: no end-of-file record")));
    } else {
        QStringList edit;
        // -exclude drops the first application row, 0x7C0 to 0x7FF. The noblock edit drops the
        // version block, and the last edit generates 16 bytes of 0x55 at 0x4000 to 0x400F.
        if (variant == QLatin1String("nofirstrow"))
            edit = QStringList{QStringLiteral("-exclude"), QStringLiteral("0x7C0"), QStringLiteral("0x800")};
        else if (variant == QLatin1String("noblock"))
            edit = QStringList{QStringLiteral("-exclude"), QStringLiteral("0x3FFC"), QStringLiteral("0x4000")};
        else
            edit = QStringList{QStringLiteral("-generate"), QStringLiteral("0x4000"), QStringLiteral("0x4010"),
                               QStringLiteral("-constant"), QStringLiteral("0x55")};
        // Each edit is written back as Intel HEX, so only the named region differs from the
        // sample.
        QVERIFY(!srecCat(QStringList{sample, format} + edit + QStringList{QStringLiteral("-o"), path, format}).isNull());
    }

    HexImage checked;
    const HexImage::Result result = checked.load(path);
    QCOMPARE(int(result.status), status);
    QCOMPARE(result.message, message);
    QCOMPARE(result.line, status == int(HexImage::Status::NotARecord) ? 100
                              : status == int(HexImage::Status::NotIntelHex) ? 1 : 0);
    // A refused checked load leaves its fresh image all 0xFF.
    if (result.ok())
        QCOMPARE(checked.image(), reference(readAs));
    else
        QCOMPARE(checked.image(), QByteArray(int(HexImage::ImageSize), char(0xFF)));

    HexImage forced;
    const HexImage::Result forcedResult = forced.load(path, HexImage::Load::Forced);
    // HexImage::forceable decides which refusals a forced load overrides.
    QCOMPARE(forcedResult.ok(), status == int(HexImage::Status::Loaded) || HexImage::forceable(HexImage::Status(status)));
    if (forcedResult.ok()) {
        QCOMPARE(forced.image(), reference(readAs));
        // An overridden refusal is not silent: its message reappears in the warning after
        // "Warning: ".
        if (!result.ok())
            QVERIFY2(forcedResult.warning.contains(QStringLiteral("Warning: ") + message), qPrintable(forcedResult.warning));
    }
}

// These tests create no widgets, so they run without a GUI application.
QTEST_GUILESS_MAIN(TestHexImage)
#include "tst_heximage.moc"
