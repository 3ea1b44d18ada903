// The remembered bootloader identities, per bridge, against settings files
// written by hand as an older version and as this one write them.

#include <QtTest>

#include <QTemporaryDir>

#include "firmware/bootloaderidentitystore.h"

class TestBootloaderIdentityStore : public QObject
{
    Q_OBJECT
private slots:
    void rememberedPerBridge_data();
    void rememberedPerBridge();
    void eachBridgeWritesItsOwn();
};

namespace {

// Both identities are in the same hex spelling the settings files below use, so file contents can
// be matched against these constants.
const QByteArray Bootloader = QByteArray::fromHex("010000b1");
const QByteArray Other = QByteArray::fromHex("020000b2");

}

void TestBootloaderIdentityStore::rememberedPerBridge_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("bridge");
    QTest::addColumn<bool>("remembered");

    // A file with only an "identities" key: these rows expect it to be remembered for any bridge,
    // the empty one included.
    const QByteArray older = "[bootloader]\nidentities=010000b1\n";
    QTest::newRow("older file, any bridge") << older << "KS0002" << true;
    QTest::newRow("older file, the serial link") << older << "" << true;
    // Entries are comma-separated pairs of a bridge key and an identity in hex.
    const QByteArray perBridge = "[bootloader]\nbridgeIdentities=KS0001 010000b1, /dev/hidraw3 020000b2\n";
    QTest::newRow("its own bridge") << perBridge << "KS0001" << true;
    QTest::newRow("another bridge") << perBridge << "KS0002" << false;
    QTest::newRow("the serial link") << perBridge << "" << false;
    // "S0001" is the tail of "KS0001" and must not match, so keys are compared whole.
    QTest::newRow("a key that ends another") << perBridge << "S0001" << false;
    // The key is everything before the identity, blanks included.
    QTest::newRow("a key with blanks") << QByteArray("[bootloader]\nbridgeIdentities=Lab kit 7 010000b1\n")
                                       << "Lab kit 7" << true;
    // "0100" is shorter than the identity, so nothing is remembered for this bridge.
    QTest::newRow("a hand-edited entry") << QByteArray("[bootloader]\nbridgeIdentities=KS0001 0100\n") << "KS0001"
                                         << false;
}

void TestBootloaderIdentityStore::rememberedPerBridge()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, bridge);
    QFETCH(bool, remembered);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("firmware-update.ini"));
    QFile settings(path);
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(file);
    settings.close();
    // One store per row, built on the written file and the row's bridge; the row names call an
    // empty bridge the serial link.
    QCOMPARE(BootloaderIdentityStore(path, bridge).contains(Bootloader), remembered);
}

void TestBootloaderIdentityStore::eachBridgeWritesItsOwn()
{
    QTemporaryDir dir;
    // The subfolder does not exist yet, so remember must create it for the write to succeed.
    const QString path = dir.filePath(QStringLiteral("padscope/firmware-update.ini"));
    QVERIFY(BootloaderIdentityStore(path, QStringLiteral("KS0001")).remember(Bootloader));
    // A second store writes to the same file, and the first bridge's entry must survive.
    QVERIFY(BootloaderIdentityStore(path, QStringLiteral("/dev/hidraw3")).remember(Other));
    QCOMPARE(BootloaderIdentityStore(path, QStringLiteral("KS0001")).identities(), QList<QByteArray>{Bootloader});
    QCOMPARE(BootloaderIdentityStore(path, QStringLiteral("/dev/hidraw3")).identities(), QList<QByteArray>{Other});
    // A store built without a bridge sees neither bridge's entry.
    QVERIFY(BootloaderIdentityStore(path).identities().isEmpty());
    // What the file holds, as a reader other than this store sees it.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Entries appear in the order they were written, separated by ", ".
    QVERIFY2(text.contains("bridgeIdentities=KS0001 010000b1, /dev/hidraw3 020000b2"), text.constData());
}

QTEST_GUILESS_MAIN(TestBootloaderIdentityStore)
#include "tst_bootloaderidentitystore.moc"
