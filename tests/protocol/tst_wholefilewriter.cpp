#include <QtTest>

#include "protocol/wholefilewriter.h"
#include "tests/support/fullfilesystem.h"

// Saving over a file on a file system with no space left: the old file stays
// as it was, the reason is the system's, and nothing is left beside it.
class TestWholeFileWriter : public QObject
{
    Q_OBJECT
private slots:
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
};

void TestWholeFileWriter::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("text");
    // A file small enough to sit in the file device's buffer until the end
    // (as a profile or a log does), and one that is written out on the way.
    QTest::newRow("small, kept in the buffer") << 2000 << false;
    QTest::newRow("small, text") << 2000 << true;
    QTest::newRow("larger than the disk") << 64 * 1024 << false;
}

void TestWholeFileWriter::fullDiskKeepsTheOldFile()
{
    QFETCH(int, bytes);
    QFETCH(bool, text);
    FullFileSystem disk;
    if (!disk.usable())
        QSKIP(qPrintable(disk.skipReason()));
    const QByteArray old = "{ \"the old profile\": 1 }\n";
    QVERIFY(disk.put(QStringLiteral("keep.json"), old));
    QVERIFY(disk.fill());

    const QByteArray contents(bytes, 'n');
    QString reason;
    QVERIFY(!WholeFileWriter::write(disk.filePath(QStringLiteral("keep.json")), contents, reason, text));
    QCOMPARE(reason, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    QFile kept(disk.filePath(QStringLiteral("keep.json")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), old);
    kept.close();
    QCOMPARE(disk.names(), QStringList{QStringLiteral("keep.json")});

    // With room again the same save replaces it: the space was what failed.
    disk.empty();
    if (bytes < 8 * 1024) {
        QVERIFY2(WholeFileWriter::write(disk.filePath(QStringLiteral("keep.json")), contents, reason, text),
                 qPrintable(reason));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), contents);
    }
}

QTEST_GUILESS_MAIN(TestWholeFileWriter)
#include "tst_wholefilewriter.moc"
