// The real MainWindow against the simulated kit: start-up, the command
// sequences of opening and closing the link, its failure paths, tabs, the
// Information and Record actions. Modal dialogs are answered by the test.

#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/firmwareinformationdialog.h"
#include "app/interfaceselection.h"
#include "app/profileactions.h"
#include "app/profilecomparisondialog.h"
#include "app/mainwindow.h"
#include "app/transactionwindow.h"
#include "kitsim/kit/kit.h"
#include "tests/support/fullfilesystem.h"
#include "panels/gesturesettingspanel.h"
#include "panels/sensorsettingspanel.h"
#include "panels/touchsettingspanel.h"
#include "visual/gesturereplayview.h"
#include "visual/sensorview.h"
#include "visual/touchview.h"
#include "visual/gesturewindow.h"
#include "visual/gesturewindowwidget.h"
#include "tests/support/bytes.h"
#include "tests/support/modalanswerer.h"
#include "tests/support/transactionlog.h"

namespace {

using kitsim::kit;

QByteArray slotRead(int slot)
{
    return bytes({0x01, 0x05, 0x04, 0xAA, 0x81, slot, 0x0A});
}

QByteArray slotRestore(int slot, const QByteArray& slotBytes)
{
    return bytes({0x01, 0x0E, 0x0D, 0xAA, 0x80, slot}) + slotBytes;
}

// Distinct contents for the four bridge job slots, so that a restore can be
// told from a default and from another slot's.
QByteArray foundSlot(int slot)
{
    return bytes({0x00, 0x04, slot, 0x40, 0x08, 0x00, 0x00, 0x00, 0x00, slot ^ 0x5A});
}

const QList<int> JobSlots = {0x20, 0x2A, 0x34, 0x3E};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstOpeningSequence();
    void startUpWithoutLinkChoiceStaysDisconnected();
    void startUpWithoutBridgeSaysSo();
    void closingRestoresTheSlotsAsFound_data();
    void closingRestoresTheSlotsAsFound();
    void reopeningReadsTheSlotsAgain();
    void shutdownRestoresTheBridge();
    void bridgeRemovalDuringOpeningClosesTheLink_data();
    void bridgeRemovalDuringOpeningClosesTheLink();
    void slotReadFailureSkipsTheSequenceForGood();
    void identificationFailureStillLoadsAndStarts();
    void modeZeroOpeningStartsTouchWithTheActivePeriod();
    void modeZeroSampleStep();
    void viewsDrawInTheDeviceModeOfTheLink();
    void routedReportsReachTheTouchView();
    void routedReportsReachTheGesturesAndSensorViews();
    void demoGesturesReachTheGestureWindow();
    void modeSevenLogsEveryReport();
    void touchStreamReachesTheTouchView();
    void tabSwitching();
    void settingsAreWrittenAndReadBackAfterReconnecting_data();
    void settingsAreWrittenAndReadBackAfterReconnecting();
    void panelsFollowTheirContainers();
    void informationActionFillsTheDialog();
    void informationActionFailure();
    void recordActionLogsThePath();
    void recordActionFailureLeavesItUnchecked();
    void recordingStopsAtTheFirstFailedWrite();
    void unplugAndReplugWhileRecording();
    void profileSavedComparedAndLoaded();
    void profileSavedWithItsSuffix();
    void profileSaveOnAFullDiskKeepsTheOldFile();
    void profileLoadSaysWhatItDidNot_data();
    void profileLoadSaysWhatItDidNot();
    void profileCompareNamesAnotherFirmware();

private:
    std::unique_ptr<MainWindow> createWindow(InterfaceChoice choice = InterfaceChoice::UsbBridge);
    QList<QByteArray> commands() const { return kit().commandLog(); }
    void presetSlots();
    QAction* action(const char* name) const { return window->findChild<QAction*>(name); }

    QTemporaryDir temp;
    QString settingsPath;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<ModalAnswerer> answerer;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(temp.isValid());
    settingsPath = temp.filePath("conf.ini");
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", temp.path().toLocal8Bit());
}

void TestMainWindow::init()
{
    kit().reset();
    kit().setRealTime(false);
    kit().setDeviceMode(1);
}

void TestMainWindow::cleanup()
{
    window.reset();
    answerer.reset();
}

std::unique_ptr<MainWindow> TestMainWindow::createWindow(InterfaceChoice choice)
{
    answerer.reset(new ModalAnswerer(choice));
    return std::make_unique<MainWindow>(InterfaceSelection::modalChooser(settingsPath), qApp);
}

void TestMainWindow::presetSlots()
{
    for (int slot : JobSlots)
        kit().setConfigMemory(slot, foundSlot(slot));
}

void TestMainWindow::firstOpeningSequence()
{
    window = createWindow();
    QVERIFY(window->applicationInterface().isConnected());
    QCOMPARE(window->applicationInterface().deviceMode(), 1);

    const QList<QByteArray> expected = {
        slotRead(0x20), slotRead(0x2A), slotRead(0x34), slotRead(0x3E),
        bytes({0x01, 0x05, 0x04, 0xFF, 0x01, 0x00, 0x04}),                                     // identification
        bytes({0x01, 0x0D, 0x0C, 0xCC, 0x80, 0x3F, 0x00, 0x07, 0x07, 0x01, 0, 0, 0, 0, 0}),    // approach job
        bytes({0x01, 0x05, 0x04, 0xCE, 0x80, 0x3E, 0x0C}),
        bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x20, 0x0B}),                                     // GUI registers
        bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x37, 0x11}),
        bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x75, 0x16}),
        bytes({0x01, 0x0D, 0x0C, 0xCC, 0x80, 0x21, 0x00, 0x00, 0x10, 0x06, 0, 0, 0, 0, 0}),    // touch job
        bytes({0x01, 0x05, 0x04, 0xCE, 0x80, 0x20, 0x02}),
        bytes({0x01, 0x0D, 0x0C, 0xCC, 0x80, 0x35, 0x04, 0x05, 0x8C, 0x16, 0, 0, 0, 0, 0}),    // self normalized job
        bytes({0x01, 0x05, 0x04, 0xCE, 0x80, 0x34, 0x10}),
        bytes({0x01, 0x05, 0x04, 0xCE, 0x80, 0x2A, 0x00}),
    };
    QCOMPARE(commands(), expected);

    QCOMPARE(transactionLog(*window), QStringList({"Attempting to open communication port",
                                 "Found communication port closed, now opening",
                                 "Now communication port has been opened",
                                 "Start approach mode successful",
                                 "reading pin map registers",
                                 "Succesful in reading all GUI registers",
                                 "Start touch successful",
                                 "Start self normalized successful"}));
    QVERIFY(answerer->messageBoxTexts.isEmpty());
    // The opening shows the touch tab.
    QVERIFY(action("actionConfigure_Touch")->isChecked());
    QVERIFY(action("actionConfigure_Sensor")->isEnabled());
}

void TestMainWindow::startUpWithoutLinkChoiceStaysDisconnected()
{
    window = createWindow(InterfaceChoice::Nothing);
    QVERIFY(!window->applicationInterface().isConnected());
    QVERIFY(commands().isEmpty());
    QCOMPARE(transactionLog(*window), QStringList({"Attempting to open communication port",
                                 "Found communication port closed, now opening",
                                 "No interface was chosen",
                                 "Communication port is now closed"}));
    // No tab switch has happened yet: touch is bold but not checked.
    QAction* touch = action("actionConfigure_Touch");
    QVERIFY(touch->font().bold());
    QVERIFY(!touch->isChecked());
}

void TestMainWindow::startUpWithoutBridgeSaysSo()
{
    kit().unplug();
    window = createWindow(InterfaceChoice::UsbBridge);
    QVERIFY(!window->applicationInterface().isConnected());
    QCOMPARE(transactionLog(*window), QStringList({"Attempting to open communication port",
                                 "Found communication port closed, now opening",
                                 "No USB/I2C bridge found (vendor ID 0x1209, product ID 0x7300)",
                                 "Communication port is now closed"}));
}

void TestMainWindow::closingRestoresTheSlotsAsFound_data()
{
    QTest::addColumn<int>("deviceMode");
    QTest::addColumn<QList<QByteArray>>("expected");

    const QByteArray stopTouch = bytes({0x01, 0x05, 0x04, 0xCE, 0x80, 0x20, 0x00});
    const QList<QByteArray> restoreOthers = {slotRestore(0x2A, foundSlot(0x2A)), slotRestore(0x34, foundSlot(0x34)),
                                             slotRestore(0x3E, foundSlot(0x3E))};
    QTest::newRow("mode 1") << 1 << (QList<QByteArray>{slotRestore(0x20, foundSlot(0x20))} + restoreOthers);
    QTest::newRow("mode 4") << 4 << (QList<QByteArray>{slotRestore(0x20, foundSlot(0x20))} + restoreOthers);
    QTest::newRow("mode 0 stops touch") << 0 << (QList<QByteArray>{stopTouch} + restoreOthers);
    QTest::newRow("mode 7 only stops touch") << 7 << QList<QByteArray>{stopTouch};
    QTest::newRow("mode 5 sends nothing") << 5 << QList<QByteArray>{};
}

void TestMainWindow::closingRestoresTheSlotsAsFound()
{
    QFETCH(int, deviceMode);
    QFETCH(QList<QByteArray>, expected);
    kit().setDeviceMode(deviceMode);
    presetSlots();
    window = createWindow();
    QCOMPARE(window->applicationInterface().deviceMode(), deviceMode);
    kit().clearCommandLog();

    action("actionConnection")->trigger();

    QVERIFY(!window->applicationInterface().isConnected());
    QCOMPARE(commands(), expected);
    QVERIFY(transactionLog(*window).contains("Found communication port to be open, now closing"));
    if (deviceMode == 1 || deviceMode == 4) {
        for (int slot : JobSlots)
            QCOMPARE(kit().configMemory(slot, 10), foundSlot(slot));
    }
}

void TestMainWindow::reopeningReadsTheSlotsAgain()
{
    presetSlots();
    window = createWindow();
    action("actionConnection")->trigger();  // close
    QVERIFY(!window->applicationInterface().isConnected());

    // While closed, someone else sets the touch slot up differently.
    const QByteArray changed = bytes({0x00, 0x00, 0x00, 0x10, 0x06, 0, 0, 0, 0, 0x77});
    kit().setConfigMemory(0x20, changed);
    kit().clearCommandLog();
    action("actionConnection")->trigger();  // reopen
    QVERIFY(window->applicationInterface().isConnected());
    const QList<QByteArray> reopened = commands();
    QVERIFY(reopened.size() > 5);
    QCOMPARE(reopened.mid(0, 5), (QList<QByteArray>{slotRead(0x20), slotRead(0x2A), slotRead(0x34), slotRead(0x3E),
                                                    bytes({0x01, 0x05, 0x04, 0xFF, 0x01, 0x00, 0x04})}));

    kit().clearCommandLog();
    action("actionConnection")->trigger();  // close again: the latest values go back
    QCOMPARE(commands().value(0), slotRestore(0x20, changed));
    QCOMPARE(kit().configMemory(0x20, 10), changed);
}

void TestMainWindow::shutdownRestoresTheBridge()
{
    presetSlots();
    window = createWindow();
    QVERIFY(kit().configMemory(0x20, 10) != foundSlot(0x20));  // the touch job runs now
    kit().clearCommandLog();
    window.reset();
    QCOMPARE(commands().value(0), slotRestore(0x20, foundSlot(0x20)));
    for (int slot : JobSlots)
        QCOMPARE(kit().configMemory(slot, 10), foundSlot(slot));
    QCOMPARE(kit().openHandleCount(), 0);
}

void TestMainWindow::bridgeRemovalDuringOpeningClosesTheLink_data()
{
    QTest::addColumn<QByteArray>("removedWhileWaitingFor");
    QTest::addColumn<bool>("slotsReadAgain");
    QTest::newRow("slot read") << slotRead(0x2A) << true;
    QTest::newRow("GUI register load") << bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x20, 0x0B}) << false;
}

void TestMainWindow::bridgeRemovalDuringOpeningClosesTheLink()
{
    QFETCH(QByteArray, removedWhileWaitingFor);
    QFETCH(bool, slotsReadAgain);
    window = createWindow();
    QAction* connection = action("actionConnection");
    connection->trigger();  // closed: the next opening reads the slots again
    QVERIFY(!window->applicationInterface().isConnected());

    // Slow answers keep the waits turning events, as with a real bridge; the
    // removal is reported while the command waits for its answer.
    kit().setAnswerDelay(20);
    bool removed = false;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, [&] {
        if (!removed && commands().contains(removedWhileWaitingFor)) {
            removed = true;
            kit().unplug();
            window->linkController().USBDetached(BridgeVendorId, BridgeProductId);
        }
    });
    kit().clearCommandLog();
    watcher.start(1);
    connection->trigger();
    watcher.stop();
    QVERIFY(removed);
    QCOMPARE(commands().last(), removedWhileWaitingFor);  // removed while this one waited
    QVERIFY(!window->applicationInterface().isConnected());
    QVERIFY(connection->isEnabled());
    // Not a kit fault: no error box, and no read failure held for later.
    QVERIFY(answerer->messageBoxTexts.isEmpty());
    QCOMPARE(transactionLog(*window).filter("Communication port is now closed").size(), 1);

    // The replugged bridge opens with the whole sequence. The kit's own
    // notices of the unplug and replug are taken first, as they would be.
    kit().setAnswerDelay(0);
    kit().replug();
    QCoreApplication::processEvents();
    kit().clearCommandLog();
    connection->trigger();
    QVERIFY(window->applicationInterface().isConnected());
    QCOMPARE(commands().value(0), slotsReadAgain ? slotRead(0x20) : bytes({0x01, 0x05, 0x04, 0xFF, 0x01, 0x00, 0x04}));
    QCOMPARE(transactionLog(*window).last(), QString("Start self normalized successful"));
}

void TestMainWindow::slotReadFailureSkipsTheSequenceForGood()
{
    kit().failNextCommands(1, 0x05);
    window = createWindow();
    QVERIFY(window->applicationInterface().isConnected());
    QCOMPARE(answerer->messageBoxTexts, QStringList({"Error: Unable to receive data: Try restarting the kit"}));
    // One failed read, then nothing: no identification, load or start.
    QCOMPARE(commands(), QList<QByteArray>({slotRead(0x20)}));

    // Closing has nothing saved to put back; reopening reads the slots but the
    // failure still holds for the rest of the run.
    kit().clearCommandLog();
    action("actionConnection")->trigger();
    QVERIFY(commands().isEmpty());
    action("actionConnection")->trigger();
    QCOMPARE(commands(), QList<QByteArray>({slotRead(0x20), slotRead(0x2A), slotRead(0x34), slotRead(0x3E)}));
    QCOMPARE(answerer->messageBoxTexts.size(), 1);
}

void TestMainWindow::identificationFailureStillLoadsAndStarts()
{
    // Slow answers keep every wait turning events, so the watcher sees the
    // last slot read go out and fails the two identification reads after it.
    kit().setAnswerDelay(20);
    QTimer watcher;
    bool armed = false;
    connect(&watcher, &QTimer::timeout, [&] {
        if (!armed && commands().contains(slotRead(0x3E))) {
            kit().failNextCommands(2, 0x05);
            armed = true;
        }
    });
    watcher.start(1);

    window = createWindow();
    QVERIFY(armed);
    QCOMPARE(window->applicationInterface().deviceMode(), 8);
    QCOMPARE(answerer->messageBoxTexts, QStringList({"Error: Unable to receive data: Try restarting the kit"}));
    const QStringList lines = transactionLog(*window);
    QVERIFY(lines.contains("Failed firmware information command"));
    QVERIFY(lines.contains("Succesful in reading all GUI registers"));  // read as layout B
    QVERIFY(lines.contains("Start touch successful"));
    QVERIFY(lines.contains("Failed to start self normalized"));  // no self normalized job in mode 8
    QVERIFY(!lines.contains("Start approach mode successful"));
    const QList<QByteArray> sent = commands();
    QVERIFY(sent.contains(bytes({0x01, 0x05, 0x04, 0xFF, 0x01, 0xFF, 0x43})));  // the fallback read
    QVERIFY(sent.contains(bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x75, 0x16})));
}

void TestMainWindow::modeZeroOpeningStartsTouchWithTheActivePeriod()
{
    kit().setDeviceMode(0);
    kit().setRegister(0x25, 0x99);  // active period 3225: 3225 / 32.25 = 100
    kit().setRegister(0x26, 0x0C);
    window = createWindow();
    QVERIFY(!action("actionConfigure_Sensor")->isEnabled());
    QVERIFY(!action("actionApproachMode")->isEnabled());
    // The sample step writes the bridge byte from inside the first load read's
    // wait, once per reported byte (the high byte is still 0 at the first);
    // each write gets its own answer, so the load goes on with its second read.
    const QList<QByteArray> expected = {
        slotRead(0x20), slotRead(0x2A), slotRead(0x34), slotRead(0x3E),
        bytes({0x01, 0x05, 0x04, 0xFF, 0x01, 0x00, 0x04}),                                     // identification
        bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x20, 0x0B}),                                     // GUI registers
        bytes({0x01, 0x05, 0x04, 0xCE, 0x80, 0x13, 0x04}),                                     // 0x0099 / 32.25
        bytes({0x01, 0x05, 0x04, 0xCE, 0x80, 0x13, 0x64}),                                     // 0x0C99 / 32.25
        bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x37, 0x0C}),
        bytes({0x01, 0x05, 0x04, 0xCE, 0x80, 0x13, 0x64}),                                     // touch job
        bytes({0x01, 0x0D, 0x0C, 0xCC, 0x80, 0x21, 0x00, 0x00, 0x10, 0x07, 0, 0, 0, 0, 0}),
        bytes({0x01, 0x05, 0x04, 0xCE, 0x80, 0x20, 0x10}),
        bytes({0x01, 0x0D, 0x0C, 0xCC, 0x80, 0x35, 0x00, 0x05, 0x80, 0x0F, 0, 0, 0, 0, 0}),    // self normalized job
        bytes({0x01, 0x05, 0x04, 0xCE, 0x80, 0x34, 0x0C}),
        bytes({0x01, 0x05, 0x04, 0xCE, 0x80, 0x2A, 0x00}),
    };
    QCOMPARE(commands(), expected);
    QCOMPARE(kit().configValue(0x13), quint8(0x64));
    const QStringList lines = transactionLog(*window);
    QVERIFY(lines.contains("Succesful in reading all GUI registers"));
    QVERIFY(lines.contains("Start touch successful"));
    QVERIFY(lines.contains("Start self normalized successful"));
}

void TestMainWindow::modeZeroSampleStep()
{
    kit().setDeviceMode(0);
    kit().setRegister(0x25, 0x00);
    kit().setRegister(0x26, 0x00);
    window = createWindow();
    kit().clearCommandLog();

    window->linkController().updateParameterSlot(0x25, 0x40);  // 64 / 32.25 = 1.98
    window->linkController().updateParameterSlot(0x26, 0x1F);  // 8000 / 32.25 = 248.06
    QCOMPARE(commands(), QList<QByteArray>({bytes({0x01, 0x05, 0x04, 0xCE, 0x80, 0x13, 0x01}),
                                            bytes({0x01, 0x05, 0x04, 0xCE, 0x80, 0x13, 0xF8})}));
    QCOMPARE(kit().configValue(0x13), quint8(0xF8));

    // Other device modes have no sample step.
    kit().setDeviceMode(1);
    action("actionConnection")->trigger();
    action("actionConnection")->trigger();
    QCOMPARE(window->applicationInterface().deviceMode(), 1);
    kit().clearCommandLog();
    window->linkController().updateParameterSlot(0x25, 0x40);
    QVERIFY(commands().isEmpty());
}

// The views are handed the device mode by the link controller: the one
// identified at each opening, and none while the link is closed.
void TestMainWindow::viewsDrawInTheDeviceModeOfTheLink()
{
    window = createWindow();
    const auto viewModes = [this] {
        return QList<int>{window->findChild<TouchView*>()->deviceMode(),
                          window->findChild<GestureReplayView*>()->deviceMode(),
                          window->findChild<SensorView*>()->deviceMode(),
                          window->findChild<GestureWindowWidget*>()->deviceMode()};
    };
    QCOMPARE(window->applicationInterface().deviceMode(), 1);
    QCOMPARE(viewModes(), QList<int>({1, 1, 1, 1}));

    action("actionConnection")->trigger();
    QCOMPARE(viewModes(), QList<int>({8, 8, 8, 8}));

    kit().setDeviceMode(7);
    action("actionConnection")->trigger();
    QCOMPARE(window->applicationInterface().deviceMode(), 7);
    QCOMPARE(viewModes(), QList<int>({7, 7, 7, 7}));
}

void TestMainWindow::routedReportsReachTheTouchView()
{
    kit().setRegister(0x20, 12);
    kit().setRegister(0x21, 8);
    window = createWindow();
    auto* view = window->findChild<TouchView*>();
    // Loaded, routed, and applied by the pin configuration at the end of the opening.
    QCOMPARE(view->numberOfXChannels(), 12u);
    QCOMPARE(view->numberOfYChannels(), 8u);
    QCOMPARE(view->xResolution(), 12u * 64);

    // Device mode 4 routes nothing: the view keeps what it has.
    kit().setDeviceMode(4);
    kit().setRegister(0x20, 5);
    action("actionConnection")->trigger();
    action("actionConnection")->trigger();
    QCOMPARE(window->applicationInterface().deviceMode(), 4);
    QCOMPARE(view->numberOfXChannels(), 12u);
}

void TestMainWindow::routedReportsReachTheGesturesAndSensorViews()
{
    kit().setRegister(0x25, 101); // active period 101
    kit().setRegister(0x26, 0);
    kit().setRegister(0x37, 10);  // tap timeout
    kit().setRegister(0x38, 20);  // tap hold timeout
    kit().setRegister(0x75, 5);   // channel 0 on AN05
    kit().setRegister(0x7E, 12);  // channel 9 on AN12
    window = createWindow();

    // The pin map is loaded, routed and applied at the end of the opening.
    auto* sensor = window->findChild<SensorView*>();
    QCOMPARE(sensor->channelLabel(0), QStringLiteral("0\nAN05"));
    QCOMPARE(sensor->channelLabel(9), QStringLiteral("9\nAN12"));

    // The gesture parameters time the tap area: ceil(100 x 31 / 1000 x 10) = 31 ms
    // and x 20 = 62 ms.
    auto* gestures = window->findChild<GestureReplayView*>();
    QCOMPARE(gestures->activePeriod(), 101u);
    gestures->touchDataSlot(QByteArray::fromHex("05101010"));
    gestures->touchDataSlot(QByteArray::fromHex("01101010"));
    QCOMPARE(gestures->tapTimer()->interval(), 31);
    QCOMPARE(gestures->tapHoldTimer()->interval(), 62);
}

void TestMainWindow::demoGesturesReachTheGestureWindow()
{
    kit().setFingerMotion(kitsim::FingerMotion::Demo);
    window = createWindow();
    auto* gestureWindow = window->findChild<GestureWindow*>();
    QVERIFY(gestureWindow && gestureWindow->isVisibleTo(window.get()));
    // The demo routine taps once within its first four seconds.
    for (int step = 0; step < 40 && !transactionLog(*window).contains(QStringLiteral("Found gesture: 0x91")); ++step) {
        kit().advance(100);
        QTest::qWait(5);
    }
    // The gesture window announced it on the transaction log.
    QVERIFY(transactionLog(*window).contains(QStringLiteral("Found gesture: 0x91")));
}

void TestMainWindow::modeSevenLogsEveryReport()
{
    kit().setDeviceMode(7);
    window = createWindow();
    QCOMPARE(window->applicationInterface().deviceMode(), 7);
    // Routed or not, each report goes to the debug log first.
    QTest::ignoreMessage(QtDebugMsg, "address: 41 ,  value: 5");
    window->linkController().updateParameterSlot(0x29, 5);
    QTest::ignoreMessage(QtDebugMsg, "address: 35 ,  value: 200");
    window->linkController().updateParameterSlot(0x23, 200);
}

void TestMainWindow::touchStreamReachesTheTouchView()
{
    window = createWindow();
    auto* view = window->findChild<TouchView*>();
    kit().setFinger(300, 200);
    kit().advance(20);
    QTRY_VERIFY(!view->fingerOnePoints().isEmpty());
    QCOMPARE(view->fingerOnePoints().first().x(), 300);
}

void TestMainWindow::tabSwitching()
{
    kit().unplug();
    window = createWindow();
    window->show();
    QWidget* touchView = window->findChild<QWidget*>(QStringLiteral("ConfigureTouchTabMainVisualization"));
    QAction* touch = action("actionConfigure_Touch");
    QAction* gestures = action("actionConfigure_Gestures");
    QAction* sensor = action("actionConfigure_Sensor");
    QVERIFY(touchView->isVisible());

    QWidget* gesturesView = window->findChild<QWidget*>(QStringLiteral("ConfigureGesturesTabMainVisualization"));
    QWidget* sensorView = window->findChild<QWidget*>(QStringLiteral("ConfigureSensorTabMainVisualization"));
    QWidget* gestureWindow = window->findChild<GestureWindow*>();
    QVERIFY(gestureWindow->isVisible() && !gesturesView->isVisible() && !sensorView->isVisible());

    struct Step
    {
        QAction* trigger;
        bool touchViewVisible;
    };
    const Step steps[] = {{sensor, false}, {touch, true}, {gestures, false}, {touch, true}};
    for (const Step& step : steps) {
        step.trigger->trigger();
        for (QAction* a : {touch, gestures, sensor}) {
            const bool own = a == step.trigger;
            QCOMPARE(a->isChecked(), own);
            QCOMPARE(a->font().bold(), own);
        }
        QCOMPARE(touchView->isVisible(), step.touchViewVisible);
        QCOMPARE(touchView->size(), touchView->parentWidget()->size());
        // Each tab shows its own settings panel in the left column.
        const QMap<QAction*, QWidget*> settings = {{touch, window->findChild<TouchSettingsPanel*>()},
                                                   {gestures, window->findChild<GestureSettingsPanel*>()},
                                                   {sensor, window->findChild<SensorSettingsPanel*>()}};
        for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
            QCOMPARE(it.value()->isVisible(), it.key() == step.trigger);
            QCOMPARE(it.value()->size(), it.value()->parentWidget()->size());
        }
        QCOMPARE(gesturesView->isVisible(), step.trigger == gestures);
        QCOMPARE(sensorView->isVisible(), step.trigger == sensor);
        QCOMPARE(gestureWindow->isVisible(), step.trigger != sensor);
    }

    // The freeze and web-link actions never reach the tool bar; the web page
    // is one entry of the tool button's menu.
    QWidget* toolBar = window->findChild<QWidget*>("mainToolBar");
    QVERIFY(!toolBar->actions().contains(action("actionFreeze_Visualizations")));
    QVERIFY(!toolBar->actions().contains(action("actionWebLink")));
    QVERIFY(toolBar->actions().contains(action("actionConnection")));
}

void TestMainWindow::settingsAreWrittenAndReadBackAfterReconnecting_data()
{
    QTest::addColumn<int>("deviceMode");
    QTest::addColumn<QString>("gestureControl");
    QTest::addColumn<int>("gestureRegister");
    QTest::addColumn<bool>("routed");

    QTest::newRow("mode 0") << 0 << "tapDistanceSpinBox" << 0x3A << true;
    QTest::newRow("mode 1") << 1 << "tapTimeoutSpinBox" << 0x37 << true;
    QTest::newRow("mode 2: nothing routed") << 2 << "tapTimeoutSpinBox" << 0x37 << false;
    QTest::newRow("mode 4: nothing routed") << 4 << "tapTimeoutSpinBox" << 0x37 << false;
    QTest::newRow("mode 5") << 5 << "pinchZoomThresholdSpinBox" << 0x43 << true;
    QTest::newRow("mode 6") << 6 << "swipeTimeoutSpinBox" << 0x39 << true;
    QTest::newRow("mode 7") << 7 << "tapDistanceSpinBox" << 0x30 << true;
}

// What a user does: change a threshold and a gesture parameter, write them,
// see the marks and the log lines, reconnect, and find the values read back.
void TestMainWindow::settingsAreWrittenAndReadBackAfterReconnecting()
{
    QFETCH(int, deviceMode);
    QFETCH(QString, gestureControl);
    QFETCH(int, gestureRegister);
    QFETCH(bool, routed);
    kit().setDeviceMode(deviceMode);
    window = createWindow();
    QCOMPARE(window->applicationInterface().deviceMode(), deviceMode);

    auto* touch = window->findChild<TouchSettingsPanel*>();
    auto* threshold = touch->findChild<QSpinBox*>("touchThresholdXSpinBox");
    if (routed)
        QCOMPARE(threshold->value(), int(kit().registerValue(0x23)));
    const int newThreshold = kit().registerValue(0x23) - 9;
    threshold->setValue(newThreshold);
    touch->findChild<QPushButton*>("writeToControllerPushButton")->click();
    QCOMPARE(threshold->styleSheet(), QStringLiteral("background-color: rgb(0, 255, 0);"));
    QVERIFY(transactionLog(*window).contains("Wrote 1 byte to address 0x23"));

    action("actionConfigure_Gestures")->trigger();
    auto* gestures = window->findChild<GestureSettingsPanel*>();
    auto* parameter = gestures->findChild<QSpinBox*>(gestureControl);
    QVERIFY(!parameter->isHidden());
    const int newValue = kit().registerValue(gestureRegister) + 3;
    parameter->setValue(newValue);
    gestures->findChild<QPushButton*>("writeToControllerPushButton")->click();
    QCOMPARE(parameter->styleSheet(), QStringLiteral("background-color: rgb(0, 255, 0);"));
    QCOMPARE(int(kit().registerValue(0x23)), newThreshold);
    QCOMPARE(int(kit().registerValue(gestureRegister)), newValue);

    // Reconnect with the boxes showing something else: the load fills them.
    action("actionConnection")->trigger();
    threshold->setValue(0);
    parameter->setValue(0);
    action("actionConnection")->trigger();
    QVERIFY(window->applicationInterface().isConnected());
    QCOMPARE(threshold->value(), routed ? newThreshold : 0);
    QCOMPARE(parameter->value(), routed ? newValue : 0);
    QTRY_VERIFY_WITH_TIMEOUT(threshold->styleSheet().isEmpty(), 2000);
}

void TestMainWindow::panelsFollowTheirContainers()
{
    kit().unplug();
    window = createWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    action("actionConfigure_Sensor")->trigger();  // the touch view is hidden now
    window->resize(1300, 800);
    QWidget* touchView = window->findChild<QWidget*>(QStringLiteral("ConfigureTouchTabMainVisualization"));
    QWidget* central = window->findChild<QWidget*>("centralContentsWidget");
    QWidget* right = window->findChild<QWidget*>("rightContentsWidget");
    // The side columns keep their width; the view's column takes the rest.
    QTRY_VERIFY(central->width() > 549 + 250);
    QCOMPARE(right->width(), 225);
    QCOMPARE(touchView->size(), central->size());
    QCOMPARE(window->findChild<TransactionWindow*>()->size(), right->size());
}

void TestMainWindow::informationActionFillsTheDialog()
{
    window = createWindow();
    QVERIFY(!window->findChild<FirmwareInformationDialog*>());
    action("actionInformation")->trigger();
    auto* dialog = window->findChild<FirmwareInformationDialog*>();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(transactionLog(*window).last(), QString("Read version information successful!"));
    auto* label = dialog->findChild<QLabel*>("controllerInformationLabel");
    QTRY_VERIFY(label->text().contains("Firmware Application ID: 0x20"));

    // Used again, the same dialog is kept.
    action("actionInformation")->trigger();
    QCOMPARE(window->findChildren<FirmwareInformationDialog*>().size(), 1);
}

void TestMainWindow::informationActionFailure()
{
    window = createWindow();
    kit().failNextCommands(1, 0x05);
    action("actionInformation")->trigger();
    QCOMPARE(transactionLog(*window).last(), QString("Read version information failed"));
    QVERIFY(window->findChild<FirmwareInformationDialog*>()->isVisible());
}

void TestMainWindow::recordActionLogsThePath()
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    window = createWindow();
    QAction* record = action("actionRecord_Data");
    record->trigger();
    const QString path = home.filePath("Desktop/Dazudi_Didarozi.csv");
    QVERIFY(record->isChecked());
    QCOMPARE(transactionLog(*window).last(), QString("Recording to %1").arg(path));
    QVERIFY(QFileInfo::exists(path));
    record->trigger();
    QVERIFY(!record->isChecked());
    QVERIFY(!window->applicationInterface().isRecording());

    // Closing the link ends a recording, and the action says so.
    record->trigger();
    QVERIFY(window->applicationInterface().isRecording());
    action("actionConnection")->trigger();
    QVERIFY(!record->isChecked());
    qputenv("HOME", temp.path().toLocal8Bit());
}

void TestMainWindow::recordActionFailureLeavesItUnchecked()
{
    QTemporaryDir home;
    // A file where the desktop folder should be: the recording cannot be opened.
    QFile blocker(home.filePath("Desktop"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("HOME", home.path().toLocal8Bit());
    window = createWindow();
    QAction* record = action("actionRecord_Data");
    record->trigger();
    QVERIFY(!record->isChecked());
    QVERIFY(!window->applicationInterface().isRecording());
    QCOMPARE(transactionLog(*window).last(),
             QString("Recording not started: unable to open %1").arg(home.filePath("Desktop/Dazudi_Didarozi.csv")));

    // Without a link there is nothing to record from.
    action("actionConnection")->trigger();
    record->trigger();
    QVERIFY(!record->isChecked());
    QCOMPARE(transactionLog(*window).last(), QString("Recording not started: the communication port is closed"));
    qputenv("HOME", temp.path().toLocal8Bit());
}

// A full disk ends the recording at its first failed line: the action goes
// off on its own, and the log and an error box say how many lines reached
// the file and why the rest did not.
void TestMainWindow::recordingStopsAtTheFirstFailedWrite()
{
    window = createWindow();
    window->applicationInterface().setRecordingFilePath(QStringLiteral("/dev/full"));
    QAction* record = action("actionRecord_Data");
    record->trigger();
    QVERIFY(record->isChecked());
    kit().setFinger(300, 200);
    kit().advance(10);
    QTRY_VERIFY(!record->isChecked());
    QVERIFY(!window->applicationInterface().isRecording());
    const QString expected = QStringLiteral("0 lines recorded to /dev/full before: No space left on device");
    QTRY_VERIFY2(transactionLog(*window).contains(expected), qPrintable(transactionLog(*window).join('\n')));
    QTRY_VERIFY2(answerer->messageBoxTexts.join('\n').contains(expected),
                 qPrintable(answerer->messageBoxTexts.join('\n')));
}

// The kit pulled out and plugged back in: the window follows on its own, and
// the recording keeps every line written before the bridge went.
void TestMainWindow::unplugAndReplugWhileRecording()
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    window = createWindow();
    QAction* record = action("actionRecord_Data");
    record->trigger();
    QVERIFY(record->isChecked());
    int touches = 0;
    // Counts for this test only: the window outlives it, and packets it
    // delivers while it closes must not reach the counter.
    QObject counting;
    connect(&window->applicationInterface(), &ApplicationInterface::touchDataSignal, &counting,
            [&touches] { ++touches; });
    const auto touchLines = [&home] {
        QFile csv(home.filePath("Desktop/Dazudi_Didarozi.csv"));
        if (!csv.open(QIODevice::ReadOnly | QIODevice::Text))
            return -1;
        return int(QString::fromUtf8(csv.readAll()).count("Touch Status & Position"));
    };
    kit().setFinger(300, 200);
    for (int i = 0; i < 10; ++i) {
        kit().advance(10);
        QTest::qWait(5);
    }
    // Everything the kit sent has arrived: each touch shown has its line.
    QVERIFY(kit().waitUntilDrained(5000));
    QTRY_VERIFY(touches >= 10);
    QTRY_COMPARE(touchLines(), touches);
    const int touchesBefore = touches;

    kit().unplug();
    QTRY_VERIFY(!window->applicationInterface().isConnected());
    QVERIFY(!record->isChecked());
    // Each touch is written before it is shown, so every touch shown, those
    // still on their way when the bridge went included, has its line; a touch
    // written just before the link objects went may never be shown.
    QCoreApplication::processEvents();
    QVERIFY(touches >= touchesBefore);
    QVERIFY2(touchLines() >= touches, qPrintable(QString("%1 lines for %2 touches shown").arg(touchLines()).arg(touches)));

    kit().replug();
    QTRY_VERIFY_WITH_TIMEOUT(window->applicationInterface().isConnected(), 8000);
    QCOMPARE(transactionLog(*window).last(), QString("Start self normalized successful"));
    qputenv("HOME", temp.path().toLocal8Bit());
}

// Save a profile, change two parameters on the controller, compare (two rows
// differ), load it back: only those two are written and the controller holds
// the saved values again.
void TestMainWindow::profileSavedComparedAndLoaded()
{
    window = createWindow();
    const QString path = temp.filePath("tuned.json");
    window->profileActions().setFileChooser([path](bool) { return path; });
    QAction* save = window->findChild<QAction*>("actionSave_Profile");
    QVERIFY(save->isEnabled());
    save->trigger();
    QVERIFY(QFile::exists(path));
    QVERIFY(transactionLog(*window).last().startsWith("Saved "));

    const quint8 thresholdX = kit().registers(0x23, 1).at(0);
    const quint8 scanCount = kit().registers(0x22, 1).at(0);
    kit().setRegister(0x23, quint8(thresholdX + 7));
    kit().setRegister(0x22, quint8(scanCount + 1));
    window->findChild<QAction*>("actionCompare_Profile")->trigger();
    QCOMPARE(answerer->profileDifferences, QList<int>({2}));

    kit().clearCommandLog();
    window->findChild<QAction*>("actionLoad_Profile")->trigger();
    QCOMPARE(answerer->profileDifferences, QList<int>({2, 2}));
    QCOMPARE(quint8(kit().registers(0x23, 1).at(0)), thresholdX);
    QCOMPARE(quint8(kit().registers(0x22, 1).at(0)), scanCount);
    int writes = 0;
    for (const QByteArray& command : commands())
        writes += command.size() > 4 && command.at(4) == 0x00 ? 1 : 0;
    QCOMPARE(writes, 2);
    QVERIFY(transactionLog(*window).contains(QString("Loaded %1").arg(path)));

    // Closed, the entries are off.
    action("actionConnection")->trigger();
    QVERIFY(!save->isEnabled());
}

// A name typed without the suffix gets it, so that Compare and Load, which
// show *.json files, find the profile.
void TestMainWindow::profileSavedWithItsSuffix()
{
    window = createWindow();
    const QString typed = temp.filePath("tuned");
    window->profileActions().setFileChooser([typed](bool) { return typed; });
    window->findChild<QAction*>("actionSave_Profile")->trigger();
    QVERIFY(QFile::exists(typed + ".json"));
    QVERIFY(!QFile::exists(typed));
    QVERIFY(transactionLog(*window).last().endsWith(QStringLiteral(" parameters to %1.json").arg(typed)));
}

// The profile does not fit on the disk: the file saved before stays as it
// was, and the error says why in the system's words.
void TestMainWindow::profileSaveOnAFullDiskKeepsTheOldFile()
{
    FullFileSystem disk;
    if (!disk.usable())
        QSKIP(qPrintable(disk.skipReason()));
    const QByteArray old = "{ \"an older profile\": true }\n";
    const QString path = disk.filePath(QStringLiteral("keep.json"));
    QVERIFY(disk.put(QStringLiteral("keep.json"), old));
    QVERIFY(disk.fill());
    window = createWindow();
    window->profileActions().setFileChooser([path](bool) { return path; });
    window->findChild<QAction*>("actionSave_Profile")->trigger();
    const QString expected = QStringLiteral("Unable to save %1: No space left on device").arg(path);
    QVERIFY2(answerer->messageBoxTexts.join('\n').contains(expected), qPrintable(answerer->messageBoxTexts.join('\n')));
    QCOMPARE(transactionLog(*window).last(), expected);
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), old);
    QCOMPARE(disk.names(), QStringList{QStringLiteral("keep.json")});
}

// Saved, then the controller changed (before or after the save): what the
// load leaves undone is said, and only a whole load is logged as loaded.
void TestMainWindow::profileLoadSaysWhatItDidNot_data()
{
    QTest::addColumn<int>("deviceMode");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("savedValue");    // -1: as the kit holds it
    QTest::addColumn<int>("changedValue");  // on the controller after the save
    QTest::addColumn<QString>("error");     // "%1" the file; empty: loaded
    QTest::addColumn<int>("writes");
    QTest::addColumn<bool>("configure");    // Configure Controller named and marked
    QTest::newRow("filter size, which no panel writes")
        << 7 << 0x27 << -1 << 7
        << "Error: %1 is not loaded: the controller still differs in filter size (7 instead of %2)" << 0 << false;
    QTest::newRow("a fresh controller's zero channel count")
        << 1 << 0x20 << 0 << 9
        << "Error: %1 is not loaded, nothing was written: number of X channels: 0 is outside its range 3 to 22" << 0
        << false;
    QTest::newRow("channel count") << 1 << 0x20 << -1 << 8 << QString() << 1 << true;
    QTest::newRow("pin") << 1 << 0x76 << -1 << 40 << QString() << 1 << true;
}

void TestMainWindow::profileLoadSaysWhatItDidNot()
{
    QFETCH(int, deviceMode);
    QFETCH(int, address);
    QFETCH(int, savedValue);
    QFETCH(int, changedValue);
    QFETCH(QString, error);
    QFETCH(int, writes);
    QFETCH(bool, configure);
    kit().setDeviceMode(deviceMode);
    if (savedValue >= 0)
        kit().setRegister(address, quint8(savedValue));
    window = createWindow();
    const QString path = temp.filePath("undone.json");
    window->profileActions().setFileChooser([path](bool) { return path; });
    window->findChild<QAction*>("actionSave_Profile")->trigger();
    QVERIFY(transactionLog(*window).last().startsWith("Saved "));
    const int saved = quint8(kit().registers(address, 1).at(0));
    kit().setRegister(address, quint8(changedValue));

    kit().clearCommandLog();
    window->findChild<QAction*>("actionLoad_Profile")->trigger();
    int sent = 0;
    for (const QByteArray& command : commands())
        sent += command.size() > 4 && command.at(4) == 0x00 ? 1 : 0;
    QCOMPARE(sent, writes);
    if (error.isEmpty()) {
        QVERIFY2(transactionLog(*window).contains(QString("Loaded %1").arg(path)),
                 qPrintable(transactionLog(*window).join('\n') + answerer->messageBoxTexts.join('\n')));
        QCOMPARE(quint8(kit().registers(address, 1).at(0)), quint8(saved));
    } else {
        QVERIFY(!transactionLog(*window).contains(QString("Loaded %1").arg(path)));
        QVERIFY2(answerer->messageBoxTexts.contains(error.arg(path).arg(saved)),
                 qPrintable(answerer->messageBoxTexts.join('\n')));
    }
    QCOMPARE(transactionLog(*window).contains("The channel counts and pin map take effect with Configure Controller."), configure);
    QCOMPARE(window->findChild<QPushButton*>("configureControllerPushButton")->styleSheet().isEmpty(), !configure);
}

// Saved from another firmware of the device mode: the comparison says so in
// the log and still compares the parameters.
void TestMainWindow::profileCompareNamesAnotherFirmware()
{
    window = createWindow();
    const QString path = temp.filePath("older.json");
    window->profileActions().setFileChooser([path](bool) { return path; });
    window->findChild<QAction*>("actionSave_Profile")->trigger();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    text.replace("\"firmwareVersion\": \"2.16\"", "\"firmwareVersion\": \"2.10\"");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    window->findChild<QAction*>("actionCompare_Profile")->trigger();
    QCOMPARE(answerer->profileDifferences, QList<int>({0}));
    QVERIFY2(transactionLog(*window).contains("The controller's identification differs from the profile's: firmware version 2.16 "
                            "(profile 2.10)"),
             qPrintable(transactionLog(*window).join('\n')));
    QCOMPARE(transactionLog(*window).last(), QString("0 parameters differ from %1").arg(path));
    kit().setRegister(0x22, quint8(kit().registers(0x22, 1).at(0) + 1));
    window->findChild<QAction*>("actionCompare_Profile")->trigger();
    QCOMPARE(transactionLog(*window).last(), QString("1 parameter differs from %1").arg(path));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
