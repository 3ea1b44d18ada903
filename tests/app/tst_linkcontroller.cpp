// The link controller against the simulated kit, without a widget: what its
// openings and closings send, what they tell the window and the panels, and
// which requests its states turn away.

#include <QtTest>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

#include "app/linkcontroller.h"
#include "firmware/bootloaderidentitystore.h"
#include "kitsim/kit/kit.h"
#include "link/usbhotplug.h"
#include "protocol/applicationinterface.h"
#include "tests/support/bytes.h"
#include "tests/support/bootloadertraffic.h"

namespace {

using kitsim::kit;

const QByteArray CoordinateQuery = bytes({0x01, 0x05, 0x04, 0x29, 0x01, 0x29, 0x01});

// Records, in order, what the controller tells the window and the panels.
class Observer : public QObject
{
public:
    explicit Observer(LinkController& link)
    {
        using LC = LinkController;
        connect(&link, &LC::transactionMessageSignal, this, [this](const QString& m) { messages << m; });
        connect(&link, &LC::errorMessageSignal, this, [this](const QString& t) { events << "error box: " + t; });
        connect(&link, &LC::linkOpenedSignal, this, [this] { events << "opened"; });
        connect(&link, &LC::linkClosedSignal, this, [this] { events << "closed"; });
        connect(&link, &LC::sensorControlsEnabledSignal, this,
                [this](bool on) { events << QString("sensor controls %1").arg(on ? "on" : "off"); });
        connect(&link, &LC::updateFirmwareEnabledSignal, this,
                [this](bool on) { events << QString("update firmware %1").arg(on ? "on" : "off"); });
        connect(&link, &LC::disableControllerCommandsSignal, this, [this] { events << "no controller commands"; });
        connect(&link, &LC::disableAxisInversionSignal, this, [this] { events << "no axis inversion"; });
        connect(&link, &LC::hideFilterSizeSignal, this, [this] { events << "no filter size"; });
        connect(&link, &LC::configureForDeviceModeSignal, this, [this] { events << "configure panels"; });
        connect(&link, &LC::applyPinConfigurationSignal, this, [this] { events << "pin configuration"; });
        connect(&link, &LC::stateChangedSignal, this, [this](LC::State s) { states << s; });
    }

    QStringList messages;
    QStringList events;
    QList<LinkController::State> states;
};

} // namespace

class TestLinkController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void openingByDeviceMode_data();
    void openingByDeviceMode();
    void openingWithTheControllerInItsBootloader_data();
    void openingWithTheControllerInItsBootloader();
    void statesOfOpeningAndClosing();
    void togglesDuringATransitionAreIgnored();
    void pinConfigurationReachesTheViewsOnlyWhileOpen();
    void shutdownRestoresAndStaysClosed();
    void bridgeLeavesAndComesBack();
    void unplugDuringOpeningEndsQuietly();
    void replugWhileAnOpeningWaitsOnTheUser();
    void bridgeGoneWithoutARemovalNotice();
    void otherDevicesChangeNothing();

private:
    QTemporaryDir home;
};

void TestLinkController::initTestCase()
{
    QVERIFY(home.isValid());
    qputenv("HOME", home.path().toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
}

void TestLinkController::init()
{
    kit().reset();
    kit().setRealTime(false);
}

void TestLinkController::openingByDeviceMode_data()
{
    QTest::addColumn<int>("deviceMode");
    QTest::addColumn<QStringList>("events");

    const QString pin = "pin configuration";
    QTest::newRow("mode 0") << 0
                            << QStringList{"opened", "sensor controls off", "update firmware off", "configure panels", pin};
    QTest::newRow("mode 1") << 1
                            << QStringList{"opened", "sensor controls on", "update firmware on", "configure panels", pin};
    for (int mode : {4, 5, 6})
        QTest::newRow(qPrintable(QString("mode %1").arg(mode)))
            << mode
            << QStringList{"opened",           "sensor controls off", "no controller commands",
                           "no axis inversion", "no filter size",      "configure panels", pin};
    QTest::newRow("mode 7") << 7 << QStringList{"opened", "configure panels", pin};
}

// Each opening tells the controls of its device mode, loads the panels and
// hands the pin configuration to the views exactly once, with the
// controller's coordinate bits asked for once (a wait of up to 3 s on a
// silent kit) for all the views.
void TestLinkController::openingByDeviceMode()
{
    QFETCH(int, deviceMode);
    QFETCH(QStringList, events);
    kit().setDeviceMode(deviceMode);

    ApplicationInterface appInterface;
    appInterface.setLinkKind(ApplicationInterface::UsbBridgeLink);
    LinkController link(appInterface);
    Observer observer(link);
    QSignalSpy coordinateBits(&link, &LinkController::coordinateBitsSignal);

    link.searchForDevice();
    QCOMPARE(link.state(), LinkController::State::Open);
    QCOMPARE(appInterface.deviceMode(), deviceMode);
    QCOMPARE(observer.events, events);
    const bool asks = deviceMode >= 4 && deviceMode <= 6;
    QCOMPARE(kit().commandLog().count(CoordinateQuery), asks ? 1 : 0);
    QCOMPARE(coordinateBits.count(), 1);
    QCOMPARE(coordinateBits.first().first().toUInt(), asks ? uint(kit().registerValue(0x29)) : 0u);
    // The register panel's Apply and a reload hand the pin configuration on
    // again; the answer of the opening still holds.
    link.applyPinConfigurationSlot();
    link.loadGUIRegistersSlot();
    QCOMPARE(kit().commandLog().count(CoordinateQuery), asks ? 1 : 0);
    QCOMPARE(coordinateBits.count(), 1);
    QVERIFY(observer.messages.contains("Succesful in reading all GUI registers"));
}

// A firmware update that did not finish leaves the controller in its
// bootloader (here: the first application row erased, the kit powered up
// again). Where an update remembered that bootloader's identity, the opening
// says so once and offers Update Firmware, which finishes it.
void TestLinkController::openingWithTheControllerInItsBootloader_data()
{
    QTest::addColumn<bool>("remembered");
    QTest::newRow("identity remembered") << true;
    QTest::newRow("nothing remembered") << false;
}

void TestLinkController::openingWithTheControllerInItsBootloader()
{
    QFETCH(bool, remembered);
    const QString storeFile = BootloaderIdentityStore::defaultFilePath();
    QFile::remove(storeFile);
    if (remembered)
        QVERIFY(BootloaderIdentityStore().remember(QByteArray::fromHex("010000B1")));
    kit().setDeviceMode(1);
    QByteArray flash = kit().flashImage();
    flash.replace(0x7C0, 64, QByteArray(64, char(0xFF)));
    kit().setFlashImage(flash);
    kit().unplug();
    kit().replug();
    QVERIFY(kit().inBootloader());

    ApplicationInterface appInterface;
    appInterface.setLinkKind(ApplicationInterface::UsbBridgeLink);
    LinkController link(appInterface);
    Observer observer(link);
    kit().clearCommandLog();
    link.searchForDevice();
    QFile::remove(storeFile);
    // A remembered identity tells the link where the controller is: the
    // opening's register load and stream starts do not reach the bootloader.
    QCOMPARE(appInterface.isControllerInBootloader(), remembered);
    if (remembered)
        QCOMPARE(applicationCommandsInBootloader(kit().answerLog()), QStringList());

    QCOMPARE(link.state(), LinkController::State::Open);
    const QString box = "error box: A firmware update did not finish: the controller is waiting in its bootloader "
                        "and has no working program.\nChoose Update Firmware to finish the update.";
    QCOMPARE(observer.events.count(box), remembered ? 1 : 0);
    QCOMPARE(observer.events.contains("update firmware on"), remembered);
    QCOMPARE(observer.messages.count("The controller is waiting in its bootloader: a firmware update did not finish"),
             remembered ? 1 : 0);
}

void TestLinkController::statesOfOpeningAndClosing()
{
    kit().setDeviceMode(1);
    ApplicationInterface appInterface;
    appInterface.setLinkKind(ApplicationInterface::UsbBridgeLink);
    LinkController link(appInterface);
    Observer observer(link);
    using S = LinkController::State;

    link.searchForDevice();
    link.searchForDevice();
    QCOMPARE(observer.states, (QList<S>{S::Opening, S::Open, S::Closing, S::Closed}));
    QCOMPARE(observer.events.last(), QString("closed"));

    // An opening that finds no bridge ends closed and says so.
    kit().unplug();
    observer.states.clear();
    observer.events.clear();
    link.searchForDevice();
    QCOMPARE(observer.states, (QList<S>{S::Opening, S::Closed}));
    QCOMPARE(observer.events, QStringList{"closed"});
    QCOMPARE(observer.messages.last(), QString("Communication port is now closed"));
}

// The command waits let events through: a Connection click or a bridge
// arrival in the middle of an opening must not start another one.
void TestLinkController::togglesDuringATransitionAreIgnored()
{
    kit().setDeviceMode(1);
    kit().setAnswerDelay(5);
    ApplicationInterface appInterface;
    appInterface.setLinkKind(ApplicationInterface::UsbBridgeLink);
    LinkController link(appInterface);
    Observer observer(link);

    int requests = 0;
    int linkChanges = 0;
    QTimer intruder;
    connect(&intruder, &QTimer::timeout, &link, [&] {
        if (link.state() != LinkController::State::Opening)
            return;
        ++requests;
        link.searchForDevice();
        link.USBAttached(BridgeVendorId, BridgeProductId);
        // Another link chosen now would pull the link objects out from
        // under the waiting command.
        if (link.changeLink(ApplicationInterface::SerialPortLink, SerialSettings()))
            ++linkChanges;
    });
    intruder.start(1);
    link.searchForDevice();
    intruder.stop();

    QVERIFY(requests > 0);
    QCOMPARE(linkChanges, 0);
    QCOMPARE(appInterface.linkKind(), int(ApplicationInterface::UsbBridgeLink));
    QCOMPARE(link.state(), LinkController::State::Open);
    QCOMPARE(observer.messages.count("Found communication port closed, now opening"), 1);
    QCOMPARE(observer.messages.count("Found communication port to be open, now closing"), 0);
    QCOMPARE(observer.events.count("pin configuration"), 1);
}

void TestLinkController::pinConfigurationReachesTheViewsOnlyWhileOpen()
{
    kit().setDeviceMode(1);
    ApplicationInterface appInterface;
    appInterface.setLinkKind(ApplicationInterface::UsbBridgeLink);
    LinkController link(appInterface);
    QSignalSpy applied(&link, &LinkController::applyPinConfigurationSignal);

    link.applyPinConfigurationSlot();  // closed: nowhere to go
    QCOMPARE(applied.count(), 0);
    link.searchForDevice();
    QCOMPARE(applied.count(), 1);
    link.applyPinConfigurationSlot();  // the register panel asks while open
    QCOMPARE(applied.count(), 2);
    link.loadGUIRegistersSlot();  // a reload ends with it too
    QCOMPARE(applied.count(), 3);
    link.searchForDevice();
    link.applyPinConfigurationSlot();
    QCOMPARE(applied.count(), 3);
}

void TestLinkController::shutdownRestoresAndStaysClosed()
{
    kit().setDeviceMode(1);
    const QByteArray found = bytes({0x00, 0x04, 0x20, 0x40, 0x08, 0, 0, 0, 0, 0x7A});
    kit().setConfigMemory(0x20, found);
    ApplicationInterface appInterface;
    appInterface.setLinkKind(ApplicationInterface::UsbBridgeLink);
    LinkController link(appInterface);
    link.searchForDevice();
    QVERIFY(kit().configMemory(0x20, 10) != found);

    link.shutDown();
    QCOMPARE(kit().configMemory(0x20, 10), found);
    QVERIFY(!appInterface.isConnected());
    QCOMPARE(link.state(), LinkController::State::ShuttingDown);

    // Nothing opens the link again.
    kit().clearCommandLog();
    link.searchForDevice();
    link.USBAttached(BridgeVendorId, BridgeProductId);
    QVERIFY(!appInterface.isConnected());
    QVERIFY(kit().commandLog().isEmpty());
}

// The kit's unplug and replug reach the controller through USBHotplug, as
// udev's notices do for a real bridge.
void TestLinkController::bridgeLeavesAndComesBack()
{
    kit().setDeviceMode(1);
    ApplicationInterface appInterface;
    appInterface.setLinkKind(ApplicationInterface::UsbBridgeLink);
    LinkController link(appInterface);
    USBHotplug hotplug;
    connect(&hotplug, &USBHotplug::attached, &link, &LinkController::USBAttached);
    connect(&hotplug, &USBHotplug::detached, &link, &LinkController::USBDetached);
    Observer observer(link);
    link.searchForDevice();
    QCOMPARE(link.state(), LinkController::State::Open);

    // Removal: closed, and nothing is sent to a device that is gone.
    kit().clearCommandLog();
    kit().unplug();
    QTRY_COMPARE(link.state(), LinkController::State::Closed);
    QVERIFY(kit().writeAttempts().isEmpty());
    QCOMPARE(observer.messages.last(), QString("Communication port is now closed"));

    // Arrival: the opening follows after the settle time, while the event
    // loop keeps turning. A removal in the meantime calls it off.
    kit().replug();
    QTRY_VERIFY(link.openingScheduled());
    QTest::qWait(500);
    kit().unplug();
    QTRY_VERIFY(!link.openingScheduled());
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    QElapsedTimer waited;
    waited.start();
    kit().replug();
    ticker.start(50);
    QTRY_VERIFY(link.openingScheduled());
    QTRY_COMPARE_WITH_TIMEOUT(link.state(), LinkController::State::Open, 8000);
    QVERIFY2(waited.elapsed() >= LinkController::BridgeSettleMs - 100, qPrintable(QString::number(waited.elapsed())));
    QVERIFY2(ticks >= 30, qPrintable(QString("%1 ticks").arg(ticks)));
    QCOMPARE(observer.messages.count("Found communication port closed, now opening"), 2);
}

// Pulled out while the opening waits for the identification, plugged back at
// once: the opening ends without an error box (nothing is wrong with the
// kit), and the bridge that came back is opened after its settle time.
void TestLinkController::unplugDuringOpeningEndsQuietly()
{
    kit().setDeviceMode(1);
    // Long enough for the intruder below to act while the identification waits.
    kit().setAnswerDelay(500);
    ApplicationInterface appInterface;
    appInterface.setLinkKind(ApplicationInterface::UsbBridgeLink);
    LinkController link(appInterface);
    USBHotplug hotplug;
    connect(&hotplug, &USBHotplug::attached, &link, &LinkController::USBAttached);
    connect(&hotplug, &USBHotplug::detached, &link, &LinkController::USBDetached);
    Observer observer(link);

    bool pulled = false;
    QTimer intruder;
    connect(&intruder, &QTimer::timeout, &link, [&] {
        if (pulled || link.state() != LinkController::State::Opening)
            return;
        const QList<QByteArray> commands = kit().commandLog();
        // The identification is the only command with transactionID 0xFF.
        if (std::none_of(commands.begin(), commands.end(),
                         [](const QByteArray& c) { return c.size() > 3 && quint8(c.at(3)) == 0xFF; }))
            return;
        pulled = true;
        kit().unplug();
        kit().replug();
    });
    intruder.start(1);
    link.searchForDevice();
    intruder.stop();

    QVERIFY(pulled);
    QCOMPARE(link.state(), LinkController::State::Closed);
    QVERIFY(!observer.messages.contains("Failed firmware information command"));
    QVERIFY(!observer.messages.contains("Failed to start touch"));
    // The arrival came while the link was being opened; it still counts.
    QTRY_VERIFY(link.openingScheduled());
    kit().setAnswerDelay(0);
    QTRY_COMPARE_WITH_TIMEOUT(link.state(), LinkController::State::Open, 8000);
    QCOMPARE(observer.messages.count("Found communication port closed, now opening"), 2);
    QVERIFY2(observer.events.filter("error box").isEmpty(), qPrintable(observer.events.join(", ")));
}

// An error box holds the opening up for as long as the user leaves it open;
// a bridge pulled out and plugged back in meanwhile is opened once the
// opening has ended, even if its settle time ran out while the box was up.
void TestLinkController::replugWhileAnOpeningWaitsOnTheUser()
{
    kit().setDeviceMode(1);
    kit().failNextCommands(1, 0xE1);  // the first job slot read: "Unable to receive data"
    ApplicationInterface appInterface;
    appInterface.setLinkKind(ApplicationInterface::UsbBridgeLink);
    LinkController link(appInterface);
    USBHotplug hotplug;
    connect(&hotplug, &USBHotplug::attached, &link, &LinkController::USBAttached);
    connect(&hotplug, &USBHotplug::detached, &link, &LinkController::USBDetached);
    Observer observer(link);
    connect(&link, &LinkController::errorMessageSignal, &link, [&link] {
        // What the modal box does: the event loop turns until the user answers.
        kit().unplug();
        kit().replug();
        QTest::qWait(LinkController::BridgeSettleMs + 1000);
        QCOMPARE(link.state(), LinkController::State::Opening);
    });

    link.searchForDevice();
    QCOMPARE(observer.events.count("error box: " + LinkController::ReceiveErrorText), 1);
    QTRY_COMPARE_WITH_TIMEOUT(link.state(), LinkController::State::Open, 5000);
    QVERIFY(appInterface.isConnected());
    QCOMPARE(observer.messages.count("Found communication port closed, now opening"), 2);
}

// No removal notice reaches the link (no hot-plug monitor here): the bridge's
// failing reads end the link the way a removal does, instead of it showing
// open while every command waits out its time.
void TestLinkController::bridgeGoneWithoutARemovalNotice()
{
    kit().setDeviceMode(1);
    ApplicationInterface appInterface;
    appInterface.setLinkKind(ApplicationInterface::UsbBridgeLink);
    LinkController link(appInterface);
    Observer observer(link);
    link.searchForDevice();
    QCOMPARE(link.state(), LinkController::State::Open);

    kit().clearCommandLog();
    observer.events.clear();
    kit().unplug();
    QTRY_COMPARE_WITH_TIMEOUT(link.state(), LinkController::State::Closed, 5000);
    QVERIFY(!appInterface.isConnected());
    QCOMPARE(observer.messages.last(), QString("Communication port is now closed"));
    QCOMPARE(observer.events, QStringList{"closed"});
    QVERIFY(kit().writeAttempts().isEmpty());

    // Plugged back in: it opens as after any removal.
    kit().replug();
    link.USBAttached(BridgeVendorId, BridgeProductId);
    QTRY_COMPARE_WITH_TIMEOUT(link.state(), LinkController::State::Open, 8000);
}

void TestLinkController::otherDevicesChangeNothing()
{
    kit().setDeviceMode(1);
    ApplicationInterface appInterface;
    appInterface.setLinkKind(ApplicationInterface::UsbBridgeLink);
    LinkController link(appInterface);
    link.searchForDevice();
    kit().clearCommandLog();

    // A mouse comes and goes, the bridge "arrives" again: the open link
    // stays, also once the arrival's settle time is over.
    link.USBAttached(0x046D, 0xC077);
    link.USBDetached(0x046D, 0xC077);
    link.USBAttached(BridgeVendorId, BridgeProductId);
    QTRY_VERIFY_WITH_TIMEOUT(!link.openingScheduled(), LinkController::BridgeSettleMs + 5000);
    QCOMPARE(link.state(), LinkController::State::Open);
    QVERIFY(kit().writeAttempts().isEmpty());

    // Closed by hand, a mouse arriving opens nothing.
    link.searchForDevice();
    link.USBAttached(0x046D, 0xC077);
    QVERIFY(!link.openingScheduled());
    QCOMPARE(link.state(), LinkController::State::Closed);
}

QTEST_GUILESS_MAIN(TestLinkController)
#include "tst_linkcontroller.moc"
