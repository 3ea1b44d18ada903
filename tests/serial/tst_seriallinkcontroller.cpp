// The link control over the serial line: the whole opening sequence runs
// against the kit on a pseudo-terminal, and a port that goes away while
// open leaves the link closed and says so.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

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
// conf.ini): devices coming and going close the link only when that port is
// gone, and reopen it when the port is back.
void TestSerialLinkController::portLeavesAndComesBack()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString port = folder.filePath(QStringLiteral("padscope-kit"));
    auto first = std::make_unique<kitsim::PtyKit>(1);
    QString error;
    QVERIFY2(first->start(&error), qPrintable(error));
    QVERIFY(QFile::link(first->path(), port));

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

    // A device arriving while the link is open changes nothing.
    link.USBAttached(0x046D, 0xC077);
    QCOMPARE(link.state(), LinkController::State::Open);

    // The port goes: its removal closes the link.
    first->hangUp();
    QFile::remove(port);
    link.USBDetached(0x0A0B, 0x0001);
    QTRY_COMPARE(link.state(), LinkController::State::Closed);
    QVERIFY(!appInterface.isConnected());

    // Another device arriving while the port is away opens nothing.
    link.USBAttached(0x046D, 0xC077);
    QCOMPARE(link.state(), LinkController::State::Closed);

    // The port is back: an arrival opens the link and says so for 2 s.
    kitsim::PtyKit second(1);
    QVERIFY2(second.start(&error), qPrintable(error));
    QVERIFY(QFile::link(second.path(), port));
    link.USBAttached(0x0A0B, 0x0001);
    QCOMPARE(link.state(), LinkController::State::Open);
    QVERIFY(status.contains(QStringLiteral("Serial Port Connected")));
    QTRY_COMPARE_WITH_TIMEOUT(status.last(), QStringLiteral(" "), 3000);
    link.searchForDevice();
}

QTEST_GUILESS_MAIN(TestSerialLinkController)
#include "tst_seriallinkcontroller.moc"
