// The controls that talk to the controller, in the real main window against
// the simulated kit: disabled, with the reason in their tool tips, while a
// recording is replayed and while the controller sits in its bootloader; as
// before with the link merely closed. What the kit received is the oracle
// that nothing was sent.
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "app/controllerlockout.h"
#include "app/firmwareupdatedialog.h"
#include "app/mainwindow.h"
#include "app/replaycontrol.h"
#include "kitsim/kit/kit.h"
#include "replay/recordingreader.h"
#include "tests/support/transactionlog.h"
#include "visual/touchview.h"

namespace {
kitsim::Kit& kit()
{
    return kitsim::kit();
}

InterfaceSelection::LinkChoice usbBridge(QWidget*)
{
    InterfaceSelection::LinkChoice choice;
    choice.linkKind = ApplicationInterface::UsbBridgeLink;
    return choice;
}

// A finger moving right for 200 ms, with a channel line every 20 ms.
QByteArray recording(int channels)
{
    QByteArray out;
    for (int i = 0; i < 20; ++i) {
        const QByteArray time = RecordingReader::timeOfDayText(13 * 3600000 + i * 10).toLatin1();
        out += time + ", Touch Status & Position, " + QByteArray::number(100 + i * 10) + ", 200,\n";
        if (i % 2 == 0) {
            out += time + ", Touch Channel Signal, ";
            for (int c = 0; c < channels; ++c)
                out += QByteArray::number(10 + (c + i) % 3) + ", ";
            out += "\n";
        }
    }
    return out;
}

// The controls the lockout covers, by their object names.
struct Control {
    const char* name;
    // Stays usable in the bootloader: the way out of it.
    bool wayOutOfBootloader;
};
const Control Controls[] = {
    {"registerReadWriteBodyFrame", false},     {"forceBaselinePushButton", false},
    {"configureControllerPushButton", false},  {"storeParametersToFlashPushButton", false},
    {"restoreDefaultParametersPushButton", false}, {"updateFirmwarePushButton", true},
};

// Each control's enabled state and tool tip, the panels' three Write To
// Controller buttons last.
struct Look {
    QList<bool> enabled;
    QList<QString> toolTips;
};

template <typename T>
QList<T> repeated(int count, const T& value)
{
    QList<T> list;
    for (int i = 0; i < count; ++i)
        list << value;
    return list;
}

Look lookOf(const QWidget& window)
{
    Look look;
    for (const Control& control : Controls) {
        auto* widget = window.findChild<QWidget*>(QLatin1String(control.name));
        look.enabled << (widget && widget->isEnabled());
        look.toolTips << (widget ? widget->toolTip() : QStringLiteral("missing"));
    }
    const QList<QPushButton*> writes = window.findChildren<QPushButton*>(QStringLiteral("writeToControllerPushButton"));
    if (writes.size() != 3)
        qFatal("expected three Write To Controller buttons, found %d", int(writes.size()));
    for (QPushButton* write : writes) {
        look.enabled << write->isEnabled();
        look.toolTips << write->toolTip();
    }
    return look;
}
} // namespace

class TestControllerLockout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void replayLocksOutTheController();
    void bootloaderLocksOutAllButTheUpdate();

private:
    QTemporaryDir temp;
};

void TestControllerLockout::initTestCase()
{
    QVERIFY(temp.isValid());
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", temp.path().toLocal8Bit());
    kit().reset();
    kit().setRealTime(false);
    kit().setDeviceMode(1);
}

void TestControllerLockout::replayLocksOutTheController()
{
    MainWindow window(usbBridge);
    auto* replay = new ReplayControl(window, usbBridge);
    ApplicationInterface& link = window.applicationInterface();
    QVERIFY(link.isConnected());
    const Look open = lookOf(window);
    QVERIFY(!open.enabled.contains(false));
    QCOMPARE(open.toolTips, repeated(open.toolTips.size(), QString()));

    // Closed by the Connection action: the controls stay as they were.
    window.linkController().searchForDevice();
    QVERIFY(!link.isConnected());
    QCOMPARE(lookOf(window).enabled, open.enabled);
    QCOMPARE(lookOf(window).toolTips, open.toolTips);
    window.linkController().searchForDevice();
    QVERIFY(link.isConnected());

    const int channels = int(window.findChild<TouchView*>()->numberOfXChannels()
                             + window.findChild<TouchView*>()->numberOfYChannels());
    const QString path = temp.filePath(QStringLiteral("swipe.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(recording(channels));
    file.close();
    QVERIFY(replay->open(path));
    QVERIFY(link.isReplaying());
    kit().clearCommandLog();
    const int logLines = transactionLog(window).size();

    const Look replaying = lookOf(window);
    QCOMPARE(replaying.enabled, repeated(open.enabled.size(), false));
    QCOMPARE(replaying.toolTips, repeated(open.toolTips.size(), ControllerLockout::ReplayingText));
    // The user's clicks reach nothing: no line about a failed write, and the
    // kit got no command at all.
    window.findChild<QLineEdit*>(QStringLiteral("addressLineEdit"))->setText(QStringLiteral("23"));
    window.findChild<QLineEdit*>(QStringLiteral("bytesLineEdit"))->setText(QStringLiteral("1"));
    window.findChild<QLineEdit*>(QStringLiteral("writeRegisterRAMLineEdit"))->setText(QStringLiteral("6e"));
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        const QString name = button->objectName();
        if (name == QLatin1String("writeToControllerPushButton") || name == QLatin1String("writeRegisterRAMPushButton")
            || name == QLatin1String("readRegisterRAMPushButton") || name == QLatin1String("storeParametersToFlashPushButton")
            || name == QLatin1String("forceBaselinePushButton") || name == QLatin1String("configureControllerPushButton")
            || name == QLatin1String("restoreDefaultParametersPushButton")) {
            QVERIFY2(!button->isEnabled(), qPrintable(name));
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    QCoreApplication::processEvents();
    QCOMPARE(QStringList(transactionLog(window).mid(logLines)), QStringList());
    QCOMPARE(kit().commandLog(), QList<QByteArray>());

    // Closed, the replay gives the controls back as the kit's link has them.
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("replayClosePushButton")), Qt::LeftButton);
    QVERIFY(!link.isReplaying());
    QVERIFY(link.isConnected());
    QCOMPARE(lookOf(window).enabled, open.enabled);
    QCOMPARE(lookOf(window).toolTips, open.toolTips);
}

// While the update has the controller in its bootloader (here: when the
// procedure asks for the file), everything but Update Firmware is locked;
// the update taken back to the application gives it all back.
void TestControllerLockout::bootloaderLocksOutAllButTheUpdate()
{
    kit().reset();
    kit().setRealTime(false);
    kit().setDeviceMode(1);
    MainWindow window(usbBridge);
    QVERIFY(window.applicationInterface().isConnected());
    const Look before = lookOf(window);
    QVERIFY(!before.enabled.contains(false));

    auto* dialog = window.findChild<FirmwareUpdateDialog*>();
    QVERIFY(dialog);
    Look asked;
    bool kitInBootloader = false;
    dialog->setFileChooser([&](QWidget*) {
        asked = lookOf(window);
        kitInBootloader = kit().inBootloader();
        return QString();
    });
    window.startBootloaderProcedureSlot();
    QVERIFY(kitInBootloader);
    QCOMPARE(asked.enabled.size(), before.enabled.size());
    int control = 0;
    for (const Control& c : Controls) {
        QCOMPARE(asked.enabled.at(control), c.wayOutOfBootloader);
        QCOMPARE(asked.toolTips.at(control), c.wayOutOfBootloader ? QString() : ControllerLockout::InBootloaderText);
        ++control;
    }
    for (; control < asked.enabled.size(); ++control) {
        QVERIFY(!asked.enabled.at(control));
        QCOMPARE(asked.toolTips.at(control), ControllerLockout::InBootloaderText);
    }

    // Cancelling the file took the controller back to its application.
    QVERIFY(!kit().inBootloader());
    QCOMPARE(lookOf(window).enabled, before.enabled);
    QCOMPARE(lookOf(window).toolTips, before.toolTips);
    dialog->close();
}

QTEST_MAIN(TestControllerLockout)
#include "tst_controllerlockout.moc"
