/*
 * Data-driven tests of HexInput's three parsers: each `_data` function builds a table of input
 * text and expected outcome, and the matching slot fetches one row, calls the parser and compares.
 * Every slot seeds its output with a sentinel before the call. For `parseByte` and `parseCount`, a
 * rejected input must leave that sentinel untouched, while `parseBytes` must empty its output on
 * any failure.
 */
#include <QtTest>

#include "protocol/hexinput.h"

// The register fields as the register panel and the command-line tool read them.
class TestHexInput : public QObject
{
    Q_OBJECT
private slots:
    void parseByte_data();
    void parseByte();
    void parseCount_data();
    void parseCount();
    void parseBytes_data();
    void parseBytes();
};

void TestHexInput::parseByte_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("value");
    QTest::newRow("two digits") << "20" << true << 0x20;
    QTest::newRow("upper case") << "FF" << true << 0xFF;
    QTest::newRow("one digit") << "b" << true << 0x0B;
    QTest::newRow("blanks around") << "  7f " << true << 0x7F;
    // Leading zeros are accepted while "1ff" is not, so the limit is on the value (at most 0xFF),
    // not on the number of digits.
    QTest::newRow("leading zeros") << "00ff" << true << 0xFF;
    QTest::newRow("above a byte") << "1ff" << false << 0;
    QTest::newRow("not hexadecimal") << "G1" << false << 0;
    QTest::newRow("negative") << "-1" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    // Only blanks around the number are ignored; a blank inside splits it into two numbers, which
    // a single byte refuses.
    QTest::newRow("two numbers") << "1 2" << false << 0;
}

void TestHexInput::parseByte()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(int, value);
    // 0x5A is a sentinel: on a refusal the output must keep it, which proves `parseByte` writes
    // only on success.
    quint8 parsed = 0x5A;
    QCOMPARE(HexInput::parseByte(text, parsed), accepted);
    if (accepted)
        QCOMPARE(int(parsed), value);
    else
        QCOMPARE(int(parsed), 0x5A);
}

void TestHexInput::parseCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("value");
    QTest::newRow("one") << "1" << true << 1;
    QTest::newRow("ff") << "ff" << true << 0xFF;
    // Zero is refused however it is written ("0" or "00"); "ff" (255) is the largest count, and
    // "100" (256) no longer fits a byte.
    QTest::newRow("zero") << "0" << false << 0;
    QTest::newRow("zero, two digits") << "00" << false << 0;
    QTest::newRow("above a byte") << "100" << false << 0;
    QTest::newRow("not hexadecimal") << "x" << false << 0;
}

// Counts are bytes too, but a read of no registers is refused.
void TestHexInput::parseCount()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(int, value);
    quint8 count = 0x5A;
    QCOMPARE(HexInput::parseCount(text, count), accepted);
    // The same sentinel rule as `parseByte`, in one comparison: a refused count leaves 0x5A in
    // place.
    QCOMPARE(int(count), accepted ? value : 0x5A);
}

void TestHexInput::parseBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("bytes");
    using R = HexInput::BytesResult;
    // A run of blanks separates parts just as one blank does; a limit of 58 is far above every
    // row's count except the limit rows.
    QTest::newRow("one and two blanks") << "1 2  ff" << 58 << int(R::Ok) << QByteArray("\x01\x02\xff", 3);
    QTest::newRow("tabs and ends") << "\t0a 0b \n" << 58 << int(R::Ok) << QByteArray("\x0a\x0b", 2);
    // The limit is inclusive: three bytes pass with maxBytes 3, and the fourth byte in the next
    // row gives TooMany.
    QTest::newRow("exactly the limit") << "1 2 3" << 3 << int(R::Ok) << QByteArray("\x01\x02\x03", 3);
    QTest::newRow("one over the limit") << "1 2 3 4" << 3 << int(R::TooMany) << QByteArray();
    QTest::newRow("nothing") << "   " << 58 << int(R::Empty) << QByteArray();
    // One bad part fails the whole line, and no bytes parsed before it are kept.
    QTest::newRow("second part not hex") << "1 zz 3" << 58 << int(R::NotAByte) << QByteArray();
    QTest::newRow("part above a byte") << "1 100" << 58 << int(R::NotAByte) << QByteArray();
}

void TestHexInput::parseBytes()
{
    QFETCH(QString, text);
    QFETCH(int, maxBytes);
    QFETCH(int, result);
    QFETCH(QByteArray, bytes);
    // Unlike the byte parsers, the output is expected to be replaced: every failing row expects an
    // empty array, not "stale".
    QByteArray parsed("stale");
    QCOMPARE(int(HexInput::parseBytes(text, maxBytes, parsed)), result);
    QCOMPARE(parsed, bytes);
}

QTEST_GUILESS_MAIN(TestHexInput)
#include "tst_hexinput.moc"
