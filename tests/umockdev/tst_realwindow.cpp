// The real main window, linked with the real backend (Debian's hidapi on
// hidraw, our hidraw additions, the udev hot-plug monitor) as `padscope` is,
// in this process under umockdev's preload library, against the bridge
// emulated at the kernel's interface. The window is driven here rather than
// the executable run: it reads no environment and has no options, and its
// modal dialogs and widgets can only be answered and looked at from inside.

#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>

#include <cerrno>
#include <memory>

#include "app/interfaceselection.h"
#include "app/mainwindow.h"
#include "emulatedbridge.h"
#include "kitsim/kit/kit.h"
#include "link/usbhotplug.h"
#include "panels/touchsettingspanel.h"
#include "tests/support/modalanswerer.h"
#include "tests/support/transactionlog.h"
#include "visual/touchview.h"

using kitsim::kit;

// Drives the real MainWindow in this process, with the real backend, against the emulated bridge.
// startWindow builds the bridge, the modal answerer and the window in that order, and cleanup
// destroys them in the reverse order after each test.
class TestRealWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void opensIdentifiesShowsTouchesAndWritesAPanel();
    void bridgeThisUserMayNotOpenIsNamedWithTheRule();
    void removalWithItsEventClosesTheLink();
    void failingReadsWithoutAnEventCloseTheLink_data();
    void failingReadsWithoutAnEventCloseTheLink();
    void arrivalOpensTheLinkAfterTheSettleTime();
    void otherDevicesArrivingChangeNothing();

private:
    // Returns false, after logging the bridge's failure, when the testbed could not be built. The
    // answerer exists before the window, whose constructor gets the modal interface chooser, so
    // the chooser is answered with the USB bridge.
    bool startWindow(const QByteArray& descriptor = EmulatedBridge::bridgeReportDescriptor());
    // Looks up an action of the window by object name; null when the window has none of that name.
    QAction* action(const char* name) const { return window->findChild<QAction*>(name); }

    QTemporaryDir temp;
    std::unique_ptr<EmulatedBridge> bridge;
    std::unique_ptr<ModalAnswerer> answerer;
    std::unique_ptr<MainWindow> window;
};

void TestRealWindow::initTestCase()
{
    QVERIFY(temp.isValid());
    // HOME is moved to the temporary folder and XDG_CONFIG_HOME is unset, so nothing the window
    // stores lands in the user's settings.
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", temp.path().toLocal8Bit());
    EmulatedBridge probe;
    if (!probe.unavailable().isEmpty())
        QSKIP(qPrintable(QStringLiteral("umockdev cannot run here: ") + probe.unavailable()));
    QVERIFY2(probe.failure().isEmpty(), qPrintable(probe.failure()));
}

void TestRealWindow::cleanup()
{
    // The window goes first, so it closes its link while the answerer and the bridge's node still
    // exist; the bridge goes last.
    window.reset();
    answerer.reset();
    bridge.reset();
}

bool TestRealWindow::startWindow(const QByteArray& descriptor)
{
    bridge = std::make_unique<EmulatedBridge>(descriptor);
    if (!bridge->failure().isEmpty()) {
        qWarning("%s", qPrintable(bridge->failure()));
        return false;
    }
    // Without noise the finger appears at the exact point set on the kit.
    kit().setSignalNoise(0);
    answerer = std::make_unique<ModalAnswerer>(InterfaceChoice::UsbBridge);
    // The chooser keeps its setting in a file under the temporary folder.
    window = std::make_unique<MainWindow>(InterfaceSelection::modalChooser(temp.filePath("conf.ini")), qApp);
    return true;
}

void TestRealWindow::opensIdentifiesShowsTouchesAndWritesAPanel()
{
    QVERIFY(startWindow());
    QVERIFY(window->applicationInterface().isConnected());
    QCOMPARE(window->applicationInterface().deviceMode(), 1);
    const QStringList log = transactionLog(*window);
    QVERIFY2(log.contains("Start touch successful"), qPrintable(log.join('\n')));
    // A message box shown while the window opened would mean a failed start, even with the link
    // up.
    QVERIFY(answerer->messageBoxTexts.isEmpty());

    auto* view = window->findChild<TouchView*>();
    kit().setFinger(300, 200);
    // The view shows Y upwards: the kit's Y counts down from the top.
    QTRY_VERIFY(view->fingerOnePoints().contains(QPoint(300, kit().yResolution() - 200)));

    auto* touch = window->findChild<TouchSettingsPanel*>();
    auto* threshold = touch->findChild<QSpinBox*>("touchThresholdXSpinBox");
    // The spin box starts with the kit's register 0x23. It is lowered by 9 and written with the
    // panel's button; the kit must then hold the new value, and the green background marks the
    // value as written.
    QCOMPARE(threshold->value(), int(kit().registerValue(0x23)));
    const int newThreshold = threshold->value() - 9;
    threshold->setValue(newThreshold);
    touch->findChild<QPushButton*>("writeToControllerPushButton")->click();
    QCOMPARE(int(kit().registerValue(0x23)), newThreshold);
    QCOMPARE(threshold->styleSheet(), QStringLiteral("background-color: rgb(0, 255, 0);"));
}

void TestRealWindow::bridgeThisUserMayNotOpenIsNamedWithTheRule()
{
    // The bridge is built here rather than in startWindow, so access is denied before the window's
    // constructor tries to open the node.
    bridge = std::make_unique<EmulatedBridge>();
    QVERIFY2(bridge->failure().isEmpty(), qPrintable(bridge->failure()));
    QVERIFY2(bridge->denyAccess(), qPrintable(bridge->failure()));
    QElapsedTimer clock;
    clock.start();
    answerer = std::make_unique<ModalAnswerer>(InterfaceChoice::UsbBridge);
    window = std::make_unique<MainWindow>(InterfaceSelection::modalChooser(temp.filePath("conf.ini")), qApp);
    // The window must give up on the refused node within 3 s rather than keep retrying while it is
    // being built.
    QVERIFY(clock.elapsed() < 3000);
    QVERIFY(!window->applicationInterface().isConnected());
    const QStringList log = transactionLog(*window);
    QVERIFY2(log.contains("The USB/I2C bridge at /dev/hidraw0 cannot be opened: permission denied. The udev rule "
                          "70-padscope-bridge.rules grants access to the user at the seat; install it (README, "
                          "\"Access to the bridge\") and plug the bridge in again"),
             qPrintable(log.join('\n')));
}

void TestRealWindow::removalWithItsEventClosesTheLink()
{
    QVERIFY(startWindow());
    QVERIFY(window->applicationInterface().isConnected());
    // The monitor exists before the bridge is pulled out, so its spy catches the "remove" event;
    // the event must name the bridge's vendor 0x1209 and product 0x7300.
    USBHotplug monitor;
    QSignalSpy detached(&monitor, &USBHotplug::detached);
    bridge->pullOut(true);
    QTRY_VERIFY(!window->applicationInterface().isConnected());
    QCOMPARE(transactionLog(*window).last(), QStringLiteral("Communication port is now closed"));
    QTRY_COMPARE(detached.count(), 1);
    QCOMPARE(detached.at(0), (QList<QVariant>{QVariant::fromValue<quint16>(0x1209), QVariant::fromValue<quint16>(0x7300)}));
}

void TestRealWindow::failingReadsWithoutAnEventCloseTheLink_data()
{
    QTest::addColumn<int>("error");
    QTest::newRow("EIO") << EIO;
    QTest::newRow("ENODEV") << ENODEV;
}

void TestRealWindow::failingReadsWithoutAnEventCloseTheLink()
{
    QFETCH(int, error);
    QVERIFY(startWindow());
    QVERIFY(window->applicationInterface().isConnected());
    // Reads fail with the row's error, with no udev event and the node left in place, so the
    // window can learn of the loss only from the failing reads.
    bridge->failReads(error);
    QTRY_VERIFY_WITH_TIMEOUT(!window->applicationInterface().isConnected(), 5000);
    QTRY_COMPARE(transactionLog(*window).last(), QStringLiteral("Communication port is now closed"));
}

void TestRealWindow::arrivalOpensTheLinkAfterTheSettleTime()
{
    QVERIFY(startWindow());
    bridge->pullOut(true);
    QTRY_VERIFY(!window->applicationInterface().isConnected());
    // The count of openings is taken before the bridge returns, so a higher count later shows that
    // the window opened the new node itself.
    const int opened = bridge->clientsOpened();
    QElapsedTimer clock;
    clock.start();
    bridge->plugIn(true);
    QVERIFY2(bridge->failure().isEmpty(), qPrintable(bridge->failure()));
    QTRY_VERIFY_WITH_TIMEOUT(window->applicationInterface().isConnected(), 10000);
    // The bridge is given its settle time before it is opened.
    QVERIFY2(clock.elapsed() >= 2900, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(bridge->clientsOpened() > opened);
    // After reopening, the window's last log entry must be the successful start of self-normalized
    // mode.
    QTRY_COMPARE(transactionLog(*window).last(), QStringLiteral("Start self normalized successful"));
    kit().setFinger(500, 100);
    auto* view = window->findChild<TouchView*>();
    QTRY_VERIFY(view->fingerOnePoints().contains(QPoint(500, kit().yResolution() - 100)));
}

void TestRealWindow::otherDevicesArrivingChangeNothing()
{
    QVERIFY(startWindow());
    bridge->pullOut(true);
    QTRY_VERIFY(!window->applicationInterface().isConnected());
    const QStringList logBefore = transactionLog(*window);
    const int opened = bridge->clientsOpened();
    // The monitor and spies exist before the devices arrive, so their events are seen here as well
    // as by the window.
    USBHotplug monitor;
    QSignalSpy attached(&monitor, &USBHotplug::attached);
    QSignalSpy serialAttached(&monitor, &USBHotplug::serialPortAttached);
    bridge->addUnrelatedDevices();
    // The events did arrive, each as what it is (umockdev may hand the
    // monitor more than one event of the same device).
    QTRY_VERIFY(attached.count() >= 1);
    // Every "attached" signal must carry the other vendor's IDs; none may carry the bridge's.
    for (const QList<QVariant>& ids : qAsConst(attached))
        QCOMPARE(ids, (QList<QVariant>{QVariant::fromValue<quint16>(0x046D), QVariant::fromValue<quint16>(0xC52B)}));
    QTRY_VERIFY(serialAttached.count() >= 1);
    QVERIFY(serialAttached.at(0).at(0).toStringList().contains(QStringLiteral("/dev/ttyUSB0")));
    // Past the bridge's settle time, the window has not stirred.
    QTest::qWait(3500);
    QVERIFY(!window->applicationInterface().isConnected());
    // An unchanged log and no new openings of the node show that the window took neither device
    // for the bridge.
    QCOMPARE(transactionLog(*window), logBefore);
    QCOMPARE(bridge->clientsOpened(), opened);
}

QTEST_MAIN(TestRealWindow)
#include "tst_realwindow.moc"
