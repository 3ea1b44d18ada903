// The link control over the serial line: the whole opening sequence runs
// against the kit on a pseudo-terminal, and a port that goes away while
// open leaves the link closed and says so.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>


#include "app/linkcontroller.h"
#include "kitsim/pty/ptykit.h"
#include "protocol/applicationinterface.h"

class TestSerialLinkController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void openingSequenceAndLoss();
    void portLeavesAndComesBack();
    void portNamedWithoutItsFolder_data();
    void portNamedWithoutItsFolder();
};

void TestSerialLinkController::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("padscope.link.serial.debug=false"));
}

void TestSerialLinkController::openingSequenceAndLoss()
{
    kitsim::PtyKit kit(1);
    QString error;
    QVERIFY2(kit.start(&error), qPrintable(error));

    ApplicationInterface appInterface;
    appInterface.setLinkKind(ApplicationInterface::SerialPortLink);
    SerialSettings settings;
    settings.portName = kit.path();
    appInterface.setSerialSettings(settings);
    LinkController link(appInterface);
    QStringList messages;
    QStringList errors;
    connect(&link, &LinkController::transactionMessageSignal, [&messages](const QString& m) { messages << m; });
    connect(&link, &LinkController::errorMessageSignal, [&errors](const QString& t) { errors << t; });
    QSignalSpy closed(&link, &LinkController::linkClosedSignal);

    link.searchForDevice();
    QCOMPARE(link.state(), LinkController::State::Open);
    QCOMPARE(errors, QStringList());
    QCOMPARE(appInterface.deviceMode(), 1);
    for (const char* line : {"Now communication port has been opened", "Start approach mode successful",
                             "Succesful in reading all GUI registers", "Start touch successful",
                             "Start self normalized successful"})
        QVERIFY2(messages.contains(QLatin1String(line)), line);

    // The job slots were read for the restore; the touch and self
    // normalized jobs were not touched, the kit streams on its own.
    const QList<QByteArray> commands = kit.commandLog();
    QCOMPARE(commands.value(0), QByteArray::fromHex("ADAA81200A"));
    for (const QByteArray& command : commands) {
        const bool touchJob = command.startsWith(QByteArray::fromHex("ADCE8020"))
            || command.startsWith(QByteArray::fromHex("ADCC8021"));
        const bool normalizedJob = command.startsWith(QByteArray::fromHex("ADCE8034"))
            || command.startsWith(QByteArray::fromHex("ADCC8035"));
        QVERIFY2(!touchJob && !normalizedJob, command.toHex(' ').constData());
    }

    // Another device leaving says nothing about a port the system does not
    // list: the link to the kit stays open.
    link.USBDetached(0x0A0B, 0x0001);
    QCOMPARE(link.state(), LinkController::State::Open);
    QVERIFY(appInterface.isConnected());

    // Unplugged while open.
    messages.clear();
    kit.hangUp();
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 3000);
    QCOMPARE(link.state(), LinkController::State::Closed);
    QCOMPARE(messages, QStringList{QStringLiteral("Communication port is now closed")});
    QVERIFY(!appInterface.isConnected());
}

// The serial port named by a stable path (as a user names the kit's link in
// conf.ini, /dev/serial/by-id/...): the hot-plug events of that port close
// and reopen the link; those of other devices change nothing, and the link
// the user closed stays closed. The kit keeps its line up throughout, so
// that only the removal event can close the link.
void TestSerialLinkController::portLeavesAndComesBack()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString port = folder.filePath(QStringLiteral("padscope-kit"));
    kitsim::PtyKit first(1);
    QString error;
    QVERIFY2(first.start(&error), qPrintable(error));
    QVERIFY(QFile::link(first.path(), port));

    ApplicationInterface appInterface;
    appInterface.setLinkKind(ApplicationInterface::SerialPortLink);
    SerialSettings settings;
    settings.portName = port;
    appInterface.setSerialSettings(settings);
    LinkController link(appInterface);
    QStringList status;
    connect(&link, &LinkController::statusMessageSignal, [&status](const QString& m) { status << m; });
    link.searchForDevice();
    QCOMPARE(link.state(), LinkController::State::Open);

    // Other devices arriving and leaving while the link is open change nothing.
    link.USBAttached(0x046D, 0xC077);
    link.serialPortAttached({QStringLiteral("/dev/ttyUSB7")});
    link.serialPortDetached({QStringLiteral("/dev/ttyUSB7"), QStringLiteral("/dev/serial/by-id/usb-other")});
    link.USBDetached(0x046D, 0xC077);
    QCOMPARE(link.state(), LinkController::State::Open);
    QVERIFY(appInterface.isConnected());

    // The port goes. By then udev has taken the link to its node away, and
    // the removal names only the node.
    QFile::remove(port);
    link.serialPortDetached({first.path()});
    QCOMPARE(link.state(), LinkController::State::Closed);
    QVERIFY(!appInterface.isConnected());
    QCOMPARE(status.value(0), QStringLiteral("Serial Port Disconnected"));

    // The port is back. Another device arriving opens nothing, nor does a
    // HID device (a mouse, a keyboard), though the port is there.
    kitsim::PtyKit second(1);
    QVERIFY2(second.start(&error), qPrintable(error));
    QVERIFY(QFile::link(second.path(), port));
    link.serialPortAttached({QStringLiteral("/dev/ttyUSB7")});
    link.USBAttached(0x046D, 0xC077);
    QCOMPARE(link.state(), LinkController::State::Closed);

    // Its own arrival opens the link and says so for 2 s.
    link.serialPortAttached({second.path(), port});
    QCOMPARE(link.state(), LinkController::State::Open);
    QVERIFY(status.contains(QStringLiteral("Serial Port Connected")));
    QTRY_COMPARE_WITH_TIMEOUT(status.last(), QStringLiteral(" "), 3000);

    // Closed by hand, the port leaving and coming back leaves it closed.
    link.searchForDevice();
    QCOMPARE(link.state(), LinkController::State::Closed);
    link.serialPortDetached({second.path()});
    link.serialPortAttached({second.path(), port});
    QCOMPARE(link.state(), LinkController::State::Closed);
    QVERIFY(!appInterface.isConnected());
}

// A port named as the system lists it ("ttyUSB0") is the node of that name
// in /dev; a removal of a like-named node elsewhere is another port.
void TestSerialLinkController::portNamedWithoutItsFolder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("held");
    QTest::newRow("node") << QStringList{"/dev/ttyPadscope9"} << true;
    QTest::newRow("bare name") << QStringList{"ttyPadscope9"} << true;
    QTest::newRow("node elsewhere") << QStringList{"/tmp/ttyPadscope9"} << false;
    QTest::newRow("another node") << QStringList{"/dev/ttyPadscope1", "/dev/serial/by-id/x"} << false;
    QTest::newRow("nothing") << QStringList{QString()} << false;
}

void TestSerialLinkController::portNamedWithoutItsFolder()
{
    QFETCH(QStringList, names);
    QFETCH(bool, held);
    ApplicationInterface appInterface;
    appInterface.setLinkKind(ApplicationInterface::SerialPortLink);
    SerialSettings settings;
    settings.portName = QStringLiteral("ttyPadscope9");
    appInterface.setSerialSettings(settings);
    LinkController link(appInterface);
    QStringList messages;
    connect(&link, &LinkController::transactionMessageSignal, [&messages](const QString& m) { messages << m; });

    // The port does not exist: an arrival that names it leads to an opening
    // attempt (which fails), any other to nothing.
    link.serialPortAttached(names);
    QCOMPARE(messages.contains(QStringLiteral("Found communication port closed, now opening")), held);
    QCOMPARE(link.state(), LinkController::State::Closed);
}

QTEST_GUILESS_MAIN(TestSerialLinkController)
#include "tst_seriallinkcontroller.moc"
