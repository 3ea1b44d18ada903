// The link control over the serial line: the whole opening sequence runs
// against the kit on a pseudo-terminal, and a port that goes away while
// open leaves the link closed and says so.
#include <QSignalSpy>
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

QTEST_GUILESS_MAIN(TestSerialLinkController)
#include "tst_seriallinkcontroller.moc"
