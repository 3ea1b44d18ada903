// The real MainWindow in a working day: changing the link while it runs
// (bridge to a serial kit on a pseudo-terminal and back), the status bar,
// the shortcuts and tool tips, and the saved picture of the view.

#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <functional>
#include <memory>

#include "app/interfaceselection.h"
#include "app/linkstatusbar.h"
#include "app/mainwindow.h"
#include "app/replaycontrol.h"
#include "app/viewpicture.h"
#include "kitsim/kit/kit.h"
#include "kitsim/pty/ptykit.h"
#include "visual/gesturewindow.h"
#include "visual/sensorview.h"
#include "visual/touchview.h"
#include "tests/support/bytes.h"
#include "tests/support/modalanswerer.h"
#include "tests/support/pixels.h"
#include "tests/support/transactionlog.h"
#include "tests/support/widgetimage.h"

namespace {

using kitsim::kit;

const QList<int> JobSlots = {0x20, 0x2A, 0x34, 0x3E};

QByteArray slotRead(int slot)
{
    return bytes({0x01, 0x05, 0x04, 0xAA, 0x81, slot, 0x0A});
}

// Distinct slot contents, so that a restore can be told from a default.
QByteArray foundSlot(int slot)
{
    return bytes({0x00, 0x04, slot, 0x40, 0x08, 0x00, 0x00, 0x00, 0x00, slot ^ 0x5A});
}

InterfaceSelection::LinkChoice bridgeChoice()
{
    InterfaceSelection::LinkChoice choice;
    choice.linkKind = ApplicationInterface::UsbBridgeLink;
    return choice;
}

InterfaceSelection::LinkChoice serialChoice(const QString& port)
{
    InterfaceSelection::LinkChoice choice;
    choice.linkKind = ApplicationInterface::SerialPortLink;
    choice.serialSettings.portName = port;
    choice.serialSettings.baudRate = 115200;
    choice.serialSettings.baudRateText = QStringLiteral("115200");
    return choice;
}

// Answers the next file dialog with this path.
void answerFileDialog(const QString& path)
{
    QTimer::singleShot(0, [path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    });
}

// Pixels of the area as white as a view's background.
int whitePixels(const QImage& image, const QRect& area)
{
    return countPixels(image, area, [](QRgb c) { return qRed(c) >= 250 && qGreen(c) >= 250 && qBlue(c) >= 250; });
}

// Pixels of the area as dark as text.
int darkPixels(const QImage& image, const QRect& area)
{
    return countPixels(image, area, [](QRgb c) { return qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) < 80; });
}

QImage opaque(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestDailyUse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void linkSettingsFromBridgeToSerialAndBack();
    void linkSettingsForgetsAnEarlierSlotReadFailure();
    void linkSettingsClosedWithoutApplyChangesNothing();
    void connectionAfterNoChoiceAsksForTheInterface();
    void toolBarFitsTheDefaultWidth();
    void statusBarFollowsLinkAndRecording();
    void shortcutsAreNamedInToolTips();
    void shortcutSwitchesTab();
    void savedPictureShowsTheViewAndGestureWindow();
    void unplugGreysTheViewsAndReplugCountsDown();

private:
    // The window, its link chosen by `choices` in turn (the start-up choice
    // first); once they are used up, the real dialog answered with the bridge.
    void createWindow(const QList<InterfaceSelection::LinkChoice>& choices);
    QAction* action(const char* name) const { return window->findChild<QAction*>(name); }
    QLabel* statusLabel(const char* name) const { return window->statusBar()->findChild<QLabel*>(name); }

    QTemporaryDir temp;
    QList<InterfaceSelection::LinkChoice> pendingChoices;
    std::unique_ptr<ModalAnswerer> answerer;
    std::unique_ptr<MainWindow> window;
};

void TestDailyUse::initTestCase()
{
    QVERIFY(temp.isValid());
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", temp.path().toLocal8Bit());
}

void TestDailyUse::init()
{
    kit().reset();
    kit().setRealTime(false);
    kit().setDeviceMode(1);
    for (int slot : JobSlots)
        kit().setConfigMemory(slot, foundSlot(slot));
}

void TestDailyUse::cleanup()
{
    window.reset();
    answerer.reset();
}

void TestDailyUse::createWindow(const QList<InterfaceSelection::LinkChoice>& choices)
{
    pendingChoices = choices;
    answerer.reset(new ModalAnswerer(InterfaceChoice::UsbBridge));
    const QString settingsPath = temp.filePath(QStringLiteral("conf.ini"));
    window = std::make_unique<MainWindow>(
        [this, settingsPath](QWidget* parent) {
            if (!pendingChoices.isEmpty())
                return pendingChoices.takeFirst();
            return InterfaceSelection::modalChooser(settingsPath)(parent);
        },
        qApp);
}

void TestDailyUse::linkSettingsFromBridgeToSerialAndBack()
{
    kitsim::PtyKit serialKit(1);
    QString error;
    QVERIFY2(serialKit.start(&error), qPrintable(error));

    createWindow({bridgeChoice(), serialChoice(serialKit.path())});
    ApplicationInterface& appInterface = window->applicationInterface();
    QVERIFY(appInterface.isConnected());
    QCOMPARE(appInterface.linkKind(), int(ApplicationInterface::UsbBridgeLink));
    auto* view = window->findChild<TouchView*>();

    // To the serial kit: the bridge gets its slots back as the first opening
    // found them, and the serial kit's slots are read afresh.
    kit().clearCommandLog();
    action("actionLinkSettings")->trigger();
    QCOMPARE(appInterface.linkKind(), int(ApplicationInterface::SerialPortLink));
    QVERIFY(appInterface.isConnected());
    QCOMPARE(window->linkController().state(), LinkController::State::Open);
    for (int slot : JobSlots)
        QCOMPARE(kit().configMemory(slot, 10), foundSlot(slot));
    QVERIFY(kit().commandLog().size() >= JobSlots.size());
    QCOMPARE(serialKit.commandLog().value(0), QByteArray::fromHex("ADAA81200A"));
    QVERIFY(transactionLog(*window).contains(QStringLiteral("Start touch successful")));
    QCOMPARE(statusLabel("statusLinkLabel")->text(),
             QStringLiteral("UART %1 (115200 baud): open").arg(serialKit.path()));

    // The new link is live: the serial kit's finger reaches the view.
    view->clearGraph();
    serialKit.setFinger(300, 200);
    QTRY_VERIFY_WITH_TIMEOUT(!view->fingerOnePoints().isEmpty() && view->fingerOnePoints().last().x() == 300, 5000);

    // And back through the real dialog, answered with the bridge: the serial
    // kit's slots go back, the bridge's are read afresh.
    serialKit.clearCommandLog();
    kit().clearCommandLog();
    action("actionLinkSettings")->trigger();
    QCOMPARE(appInterface.linkKind(), int(ApplicationInterface::UsbBridgeLink));
    QVERIFY(appInterface.isConnected());
    bool serialSlotRestored = false;
    for (const QByteArray& command : serialKit.commandLog())
        serialSlotRestored |= command.startsWith(QByteArray::fromHex("ADAA8020"));
    QVERIFY2(serialSlotRestored, "the serial kit's touch slot is written back");
    QCOMPARE(kit().commandLog().mid(0, 4),
             (QList<QByteArray>{slotRead(0x20), slotRead(0x2A), slotRead(0x34), slotRead(0x3E)}));

    view->clearGraph();
    kit().setFinger(123, 77);
    kit().advance(40);
    QTRY_VERIFY(!view->fingerOnePoints().isEmpty());
    QCOMPARE(view->fingerOnePoints().last().x(), 123);
    QVERIFY(answerer->messageBoxTexts.isEmpty());
}

// A failed slot read holds for the rest of a run of the same link (the
// Connection action reopens without the sequence); a link chosen anew starts
// as a first opening does.
void TestDailyUse::linkSettingsForgetsAnEarlierSlotReadFailure()
{
    kit().failNextCommands(1, 0x05);
    createWindow({bridgeChoice(), bridgeChoice()});
    QCOMPARE(answerer->messageBoxTexts, QStringList({"Error: Unable to receive data: Try restarting the kit"}));
    QCOMPARE(kit().commandLog(), QList<QByteArray>({slotRead(0x20)}));

    kit().clearCommandLog();
    action("actionLinkSettings")->trigger();
    QVERIFY(window->applicationInterface().isConnected());
    const QList<QByteArray> commands = kit().commandLog();
    QCOMPARE(commands.mid(0, 5), (QList<QByteArray>{slotRead(0x20), slotRead(0x2A), slotRead(0x34), slotRead(0x3E),
                                                    bytes({0x01, 0x05, 0x04, 0xFF, 0x01, 0x00, 0x04})}));
    QVERIFY(transactionLog(*window).contains(QStringLiteral("Start touch successful")));
    QCOMPARE(answerer->messageBoxTexts.size(), 1);
}

void TestDailyUse::linkSettingsClosedWithoutApplyChangesNothing()
{
    createWindow({bridgeChoice(), InterfaceSelection::LinkChoice()});
    kit().clearCommandLog();
    action("actionLinkSettings")->trigger();
    QVERIFY(window->applicationInterface().isConnected());
    QCOMPARE(window->applicationInterface().linkKind(), int(ApplicationInterface::UsbBridgeLink));
    QVERIFY(kit().commandLog().isEmpty());
}

// The start-up dialog dismissed (Escape): Ctrl+L then asks for the interface
// again instead of only saying that none was chosen; dismissed once more, it
// changes nothing.
void TestDailyUse::connectionAfterNoChoiceAsksForTheInterface()
{
    createWindow({InterfaceSelection::LinkChoice(), InterfaceSelection::LinkChoice(), bridgeChoice()});
    QVERIFY(!window->applicationInterface().isConnected());
    QAction* connection = action("actionConnection");
    QCOMPARE(connection->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));

    connection->trigger();
    QVERIFY(pendingChoices.size() == 1);
    QVERIFY(!window->applicationInterface().isConnected());
    QCOMPARE(transactionLog(*window).count(QStringLiteral("No interface was chosen")), 1);

    connection->trigger();
    QVERIFY(pendingChoices.isEmpty());
    QVERIFY(window->applicationInterface().isConnected());
    QCOMPARE(window->applicationInterface().linkKind(), int(ApplicationInterface::UsbBridgeLink));
    QVERIFY(transactionLog(*window).contains(QStringLiteral("Start touch successful")));
}

// At the window's default size every action of the tool bar has a button in
// the bar itself, none only in its overflow menu.
void TestDailyUse::toolBarFitsTheDefaultWidth()
{
    createWindow({bridgeChoice()});
    auto* replay = new ReplayControl(*window, [](QWidget*) { return bridgeChoice(); });
    Q_UNUSED(replay);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The default width; the height follows the platform's font.
    QCOMPARE(window->width(), 1000);
    auto* toolBar = window->findChild<QToolBar*>(QStringLiteral("mainToolBar"));
    for (QAction* a : toolBar->actions()) {
        if (a->isSeparator())
            continue;
        QWidget* shown = toolBar->widgetForAction(a);
        QVERIFY2(shown && shown->isVisible() && toolBar->rect().contains(shown->geometry()),
                 qPrintable(a->objectName() + QLatin1Char(' ') + a->text()));
    }
}

void TestDailyUse::statusBarFollowsLinkAndRecording()
{
    createWindow({bridgeChoice()});
    ApplicationInterface& appInterface = window->applicationInterface();
    auto* status = window->findChild<LinkStatusBar*>();
    QVERIFY(status);

    QCOMPARE(statusLabel("statusLinkLabel")->text(), QStringLiteral("USB/I2C Bridge kitsim:bridge: open"));
    QCOMPARE(statusLabel("statusDeviceModeLabel")->text(), QStringLiteral("Device mode 1, layout B"));
    const auto reg = [](int address) { return int(kit().registerValue(address)); };
    QTRY_COMPARE(statusLabel("statusFirmwareLabel")->text(),
                 QStringLiteral("Firmware %1.%2, ID 0x%3")
                     .arg(reg(0))
                     .arg(reg(1))
                     .arg((reg(2) << 8) | reg(3), 0, 16));

    // Frames flow: the rate is above 0.
    status->sample();
    auto* view = window->findChild<TouchView*>();
    view->clearGraph();
    kit().setFinger(200, 100);
    kit().advance(200);
    QTRY_VERIFY(!view->fingerOnePoints().isEmpty());
    status->sample();
    const QString rate = statusLabel("statusPacketRateLabel")->text();
    QVERIFY2(rate.endsWith(QLatin1String(" packets/s")) && !rate.startsWith(QLatin1String("0 ")), qPrintable(rate));

    // Recording: the file and its line count.
    QLabel* recordingLabel = statusLabel("statusRecordingLabel");
    QVERIFY(!recordingLabel->isVisibleTo(window.get()));
    appInterface.setRecordingFilePath(temp.filePath(QStringLiteral("day.csv")));
    action("actionRecord_Data")->trigger();
    QVERIFY(appInterface.isRecording());
    QVERIFY(recordingLabel->isVisibleTo(window.get()));
    QVERIFY(recordingLabel->text().startsWith(QLatin1String("Recording day.csv: ")));
    kit().advance(200);
    QTRY_VERIFY(appInterface.recordedLines() > 0);
    status->sample();
    const QRegularExpression linesShown(QStringLiteral("^Recording day\\.csv: (\\d+) lines$"));
    const QRegularExpressionMatch match = linesShown.match(recordingLabel->text());
    QVERIFY2(match.hasMatch(), qPrintable(recordingLabel->text()));
    QVERIFY(match.captured(1).toULongLong() > 0);
    QVERIFY(match.captured(1).toULongLong() <= appInterface.recordedLines());
    // At the window's start-up width everything but the link's part shows
    // all of its text, and that part keeps it as its tool tip.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    for (const char* name : {"statusDeviceModeLabel", "statusFirmwareLabel", "statusPacketRateLabel",
                             "statusRecordingLabel"}) {
        QLabel* label = statusLabel(name);
        QVERIFY2(label->width() >= label->sizeHint().width(), name);
        QVERIFY2(window->rect().contains(label->mapTo(window.get(), label->rect().bottomRight())), name);
    }
    QCOMPARE(statusLabel("statusLinkLabel")->toolTip(), QStringLiteral("USB/I2C Bridge kitsim:bridge"));

    // Closed: the recording ends with it, and nothing of the controller is left.
    action("actionConnection")->trigger();
    QVERIFY(!recordingLabel->isVisibleTo(window.get()));
    QCOMPARE(statusLabel("statusLinkLabel")->text(), QStringLiteral("USB/I2C Bridge: closed"));
    QVERIFY(!statusLabel("statusDeviceModeLabel")->isVisibleTo(window.get()));
    QCOMPARE(statusLabel("statusFirmwareLabel")->text(), QStringLiteral("Firmware: unknown"));
    status->sample();
    status->sample();
    QCOMPARE(statusLabel("statusPacketRateLabel")->text(), QStringLiteral("0 packets/s"));
}

// Every action the tool bar shows names its shortcut in its tool tip, and the
// shortcuts are distinct.
void TestDailyUse::shortcutsAreNamedInToolTips()
{
    createWindow({bridgeChoice()});
    QList<QAction*> shown;
    const auto toolBarActions = window->findChild<QToolBar*>(QStringLiteral("mainToolBar"))->actions();
    for (QAction* a : toolBarActions) {
        if (auto* widgetAction = qobject_cast<QWidgetAction*>(a)) {
            if (auto* button = qobject_cast<QToolButton*>(widgetAction->defaultWidget()); button && button->defaultAction())
                shown << button->defaultAction();
        } else if (!a->isSeparator()) {
            shown << a;
        }
    }
    QStringList names;
    QList<QKeySequence> keys;
    for (QAction* a : shown) {
        names << a->objectName();
        if (a->shortcut().isEmpty())
            continue;
        QVERIFY2(!keys.contains(a->shortcut()), qPrintable(a->objectName()));
        keys << a->shortcut();
        QVERIFY2(a->toolTip().endsWith(QStringLiteral("(%1)").arg(a->shortcut().toString(QKeySequence::NativeText))),
                 qPrintable(a->objectName() + ": " + a->toolTip()));
    }
    const QList<QPair<const char*, QString>> expected = {
        {"actionConfigure_Touch", "Ctrl+1"}, {"actionConfigure_Gestures", "Ctrl+2"},
        {"actionConfigure_Sensor", "Ctrl+3"}, {"actionRecord_Data", "Ctrl+R"},
        {"actionConnection", "Ctrl+L"},      {"actionInformation", "Ctrl+I"},
        {"actionTuning", "Ctrl+T"}};
    for (const auto& [name, key] : expected) {
        QVERIFY2(names.contains(QLatin1String(name)), name);
        QCOMPARE(action(name)->shortcut(), QKeySequence(key));
    }
    for (const char* name : {"actionLinkSettings", "actionSavePicture"}) {
        QVERIFY2(names.contains(QLatin1String(name)), name);
        QVERIFY2(!action(name)->shortcut().isEmpty(), name);
    }
    // The approach LED has no key, but says what it shows.
    QVERIFY(!action("actionApproachMode")->toolTip().isEmpty());
}

void TestDailyUse::shortcutSwitchesTab()
{
    createWindow({bridgeChoice()});
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_3, Qt::ControlModifier);
    QVERIFY(action("actionConfigure_Sensor")->isChecked());
    QVERIFY(window->findChild<SensorView*>()->isVisible());
    QTest::keyClick(window.get(), Qt::Key_1, Qt::ControlModifier);
    QVERIFY(action("actionConfigure_Touch")->isChecked());
    QVERIFY(!action("actionConfigure_Sensor")->isChecked());
}

void TestDailyUse::savedPictureShowsTheViewAndGestureWindow()
{
    createWindow({bridgeChoice()});
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto* view = window->findChild<TouchView*>();
    auto* gestureWindow = window->findChild<GestureWindow*>();
    view->clearGraph();
    kit().setFinger(300, 200);
    kit().advance(40);
    QTRY_VERIFY(!view->fingerOnePoints().isEmpty());

    const QString path = temp.filePath(QStringLiteral("touch"));
    answerFileDialog(path);
    action("actionSavePicture")->trigger();
    QVERIFY(transactionLog(*window).contains(QStringLiteral("Picture saved to %1.png").arg(path)));
    const QImage picture = opaque(QImage(path + QStringLiteral(".png")));
    QVERIFY(!picture.isNull());

    // The view at the left, the gesture window beside it, at the screen's
    // pixel ratio.
    const qreal ratio = view->devicePixelRatioF();
    const QSize expected(view->width() + gestureWindow->width(), qMax(view->height(), gestureWindow->height()));
    QCOMPARE(picture.size(), (QSizeF(expected) * ratio).toSize());
    const QImage viewPixels = opaque(view->grab().toImage());
    const QImage gesturePixels = opaque(gestureWindow->grab().toImage());
    QCOMPARE(picture.copy(QRect(QPoint(0, 0), viewPixels.size())), viewPixels);
    QCOMPARE(picture.copy(QRect(QPoint(viewPixels.width(), 0), gesturePixels.size())), gesturePixels);
    // The finger is in the picture where the view draws it.
    const QRect viewArea(QPoint(0, 0), viewPixels.size());
    const int fingerPixels = countPixels(picture, viewArea, isBlue);
    QVERIFY(fingerPixels > 0);
    QCOMPARE(fingerPixels, countPixels(viewPixels, viewPixels.rect(), isBlue));

    // Without a finger there is no blue in the picture. The reports still on
    // their way carry the finger: wait until a lifted one has been shown, the
    // stream keeps its order, before clearing the trail.
    kit().liftFinger();
    kit().advance(40);
    QTRY_COMPARE(view->fingerState(), 0u);
    view->clearGraph();
    QCoreApplication::processEvents();
    const QImage lifted = opaque(window->findChild<ViewPicture*>()->picture());
    QCOMPARE(countPixels(lifted, viewArea, isBlue), 0);

    // The sensor tab has no gesture window: the view alone.
    action("actionConfigure_Sensor")->trigger();
    auto* sensor = window->findChild<SensorView*>();
    const QImage sensorPicture = window->findChild<ViewPicture*>()->picture();
    QCOMPARE(sensorPicture.size(), (QSizeF(sensor->size()) * ratio).toSize());
}



// The kit pulled out: the view column keeps its picture under a grey veil
// that says "link closed" (its white background is gone, dark text sits in
// its middle). Plugged back in: the status bar counts the settle time down
// by the wall clock, and the opened link takes the veil away.
void TestDailyUse::unplugGreysTheViewsAndReplugCountsDown()
{
    createWindow({bridgeChoice()});
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto* view = window->findChild<TouchView*>();
    view->clearGraph();
    kit().setFinger(300, 200);
    kit().advance(40);
    QTRY_VERIFY(!view->fingerOnePoints().isEmpty());
    QWidget* column = window->findChild<QWidget*>(QStringLiteral("centralContentsWidget"));
    const QImage live = render(*column);
    const QRect all = live.rect();
    const QRect middle(0, all.height() / 2 - 20, all.width(), 40);
    QVERIFY2(whitePixels(live, all) > all.width() * all.height() / 4, "the view draws on white");

    kit().unplug();
    QTRY_VERIFY(!window->applicationInterface().isConnected());
    QCoreApplication::processEvents();
    const QImage stale = render(*column);
    QVERIFY2(whitePixels(stale, all) < whitePixels(live, all) / 100,
             qPrintable(QStringLiteral("%1 white pixels left").arg(whitePixels(stale, all))));
    QVERIFY2(darkPixels(stale, middle) > darkPixels(live, middle) + 50, "no text over the view");

    QLabel* linkLabel = statusLabel("statusLinkLabel");
    QList<std::pair<qint64, QString>> shown;
    QElapsedTimer sinceReplug;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, [&] { shown.append({sinceReplug.elapsed(), linkLabel->text()}); });
    sinceReplug.start();
    kit().replug();
    sampler.start(50);
    QTRY_VERIFY_WITH_TIMEOUT(window->applicationInterface().isConnected(), 8000);
    sampler.stop();

    const QRegularExpression countdown(QStringLiteral("^USB/I2C Bridge arrived: opening the link in (\\d) s$"));
    QSet<int> seconds;
    for (const auto& [ms, text] : shown) {
        const QRegularExpressionMatch m = countdown.match(text);
        if (!m.hasMatch())
            continue;
        const int n = m.captured(1).toInt();
        seconds.insert(n);
        // The seconds left of the settle time, rounded up, as the clock
        // says; the arrival's notice and a sample may each come a little
        // late on a busy machine.
        const qint64 left = LinkController::BridgeSettleMs - ms;
        QVERIFY2(left <= n * 1000 + 200 && left >= (n - 1) * 1000 - 500,
                 qPrintable(QStringLiteral("%1 ms after the arrival: %2").arg(ms).arg(text)));
    }
    QCOMPARE(seconds, (QSet<int>{1, 2, 3}));
    QTRY_VERIFY(linkLabel->text().endsWith(QLatin1String(": open")));
    QTRY_VERIFY(whitePixels(render(*column), all) > whitePixels(live, all) / 2);
}

QTEST_MAIN(TestDailyUse)
#include "tst_dailyuse.moc"
