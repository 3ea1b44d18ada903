// The three settings panels against the simulated kit: their write
// sequences per device mode, failures part-way, the status marks, the
// controls each device mode shows, the 16-bit pairs and the pin table.

#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <memory>

#include "panels/gesturesettingspanel.h"
#include "panels/sensorsettingspanel.h"
#include "panels/touchsettingspanel.h"
#include "config/registermap.h"
#include "kitsim/kit/kit.h"
#include "protocol/applicationinterface.h"
#include "tests/support/kitlink.h"

namespace {

using kitsim::kit;

// Style sheets the panels set on a control after a write, compared verbatim: green for a success,
// red for a failure. An empty style sheet means the control carries no mark.
const QString Green = QStringLiteral("background-color: rgb(0, 255, 0);");
const QString Red = QStringLiteral("background-color: rgb(255, 0, 0);");
// Non-zero status the kit is told to answer with when a write must fail; the expected failure line
// shows it as "0xe5".
constexpr quint8 FailStatus = 0xE5;

// The register writes the kit saw (commandID 0x00), without the read-backs.
QList<QByteArray> registerWrites()
{
    // Collected in log order, so comparing this list with a list of expected frames also checks
    // the order of the writes.
    QList<QByteArray> writes;
    for (const QByteArray& command : kit().commandLog()) {
        // The size check guards the at(4) read and also requires an address byte after the command
        // byte, so a 5-byte command is skipped.
        if (command.size() > 5 && quint8(command.at(4)) == 0x00)
            writes << command;
    }
    return writes;
}

// Builds the bytes the kit is expected to log for one register write: start byte 0x01, two length
// bytes, transaction ID, command 0x00, register address, then the data. For one data byte to 0x22
// with ID 0x22 that is 01 05 04 22 00 22 followed by the byte.
QByteArray writeFrame(quint8 transactionID, quint8 address, const QByteArray& data)
{
    QByteArray frame;
    frame.append(char(0x01));
    // The two length bytes are four and three above the data size, so multi-byte writes such as
    // the two-byte gesture mask get their own counts.
    frame.append(char(data.size() + 4));
    frame.append(char(data.size() + 3));
    frame.append(char(transactionID));
    frame.append(char(0x00));
    frame.append(char(address));
    return frame + data;
}

// Every spin box gets a value of its own, so that a control written to the
// wrong register shows; the 16-bit ones get two different bytes.
void fillDistinctValues(QWidget* panel)
{
    // 8-bit boxes receive 11, 12, 13 and so on in findChildren order, each capped at the box's
    // maximum, so two controls swapped in a write table usually show as different bytes.
    int next = 11;
    const auto spinBoxes = panel->findChildren<QSpinBox*>();
    for (QSpinBox* spinBox : spinBoxes) {
        // Boxes wider than a byte take a fixed pair whose high and low bytes differ, so a .lo/.hi
        // mix-up changes the frame.
        if (spinBox->maximum() > 0xFF)
            spinBox->setValue(spinBox->objectName() == "gestureMaskSpinBox" ? 0xBEEF : 0x1234);
        else
            spinBox->setValue(qMin(spinBox->maximum(), next++));
    }
    // Clicked as the user does, at least once, so that each box holds a
    // value the user set even where it already showed it.
    const auto setByUser = [panel](const char* name, bool checked) {
        // A box missing from the panel is skipped without error, so the helper serves both the
        // touch and the gesture panel.
        if (auto* box = panel->findChild<QCheckBox*>(name)) {
            // The first click marks the box as set by the user; the second click runs only when
            // the first left it in the wrong state, so the end state does not depend on the start
            // state.
            box->click();
            if (box->isChecked() != checked)
                box->click();
        }
    };
    // Opposite states for the two axes, so swapping the two inversion registers in a write table
    // would show in the frames.
    setByUser("invertXAxisCheckBox", true);
    setByUser("invertYAxisCheckBox", false);
}

// The marks stay for the status reset delay (1250 ms) after a sequence. A
// clock started after the sequence returned can only be behind the panel's
// timer; 1000 ms leaves room for a slow machine and still catches marks that
// go (nearly) at once.
constexpr qint64 MarksAtLeastMs = 1000;

// One expected write: "3c=tapHoldTimeSpinBox.lo" sends the low byte of that
// control to 0x3c; ".hi" the high byte, ".both" both bytes in one write.
struct ExpectedWrite
{
    // Register the write goes to, parsed from the hex text before '='.
    quint8 address;
    // Bytes expected in the frame: one byte, or low then high for ".both".
    QByteArray data;
    // The control expected to be marked after the write; both entries of a 16-bit pair share one
    // control.
    QWidget* control;
};

// Turns table entries into expected writes from the panel's current control values, so it must run
// after the values are filled and before they change. For a box holding 0x1234, ".lo" gives 0x34,
// ".hi" gives 0x12 and ".both" gives 0x34 0x12. A name not found in the panel gives a null control
// and the value 0.
QList<ExpectedWrite> expectedWrites(QWidget* panel, const QStringList& entries)
{
    QList<ExpectedWrite> out;
    for (const QString& entry : entries) {
        // parts.at(0) is the hex address and parts.at(1) the control name with its optional
        // suffix.
        const QStringList parts = entry.split('=');
        const QStringList control = parts.at(1).split('.');
        QWidget* widget = panel->findChild<QWidget*>(control.at(0));
        int value = 0;
        if (auto* spinBox = qobject_cast<QSpinBox*>(widget))
            value = spinBox->value();
        else if (auto* box = qobject_cast<QCheckBox*>(widget))
            value = box->isChecked() ? 1 : 0;
        // control.value(1) yields an empty string for an entry without a suffix, which takes the
        // low-byte branch below.
        const QString part = control.value(1);
        QByteArray data;
        if (part == "hi")
            data.append(char(value >> 8));
        else
            data.append(char(value & 0xFF));
        // ".both" starts with the low byte from the else branch above and appends the high byte
        // after it.
        if (part == "both")
            data.append(char(value >> 8));
        // toUInt with base 16 reads "3c" as 0x3c.
        out << ExpectedWrite{quint8(parts.at(0).toUInt(nullptr, 16)), data, widget};
    }
    return out;
}

// Chooses which panel makePanel builds; registered with the meta-type system below so it can be a
// QTest data column.
enum class Panel { Touch, Gestures };

// Builds a parentless panel, attaches the link, lays it out for the connected device mode and
// appends each transaction message to the caller's list. The caller owns the panel. The lambda
// keeps a raw pointer to the list, so each test declares its list before the unique_ptr holding
// the panel, which destroys the panel first.
QWidget* makePanel(Panel kind, ApplicationInterface* link, QList<QString>* messages)
{
    if (kind == Panel::Touch) {
        auto* panel = new TouchSettingsPanel;
        panel->setApplicationInterface(link);
        panel->configureForDeviceMode();
        QObject::connect(panel, &TouchSettingsPanel::transactionMessageSignal,
                         [messages](const QString& line) { *messages << line; });
        return panel;
    }
    auto* panel = new GestureSettingsPanel;
    panel->setApplicationInterface(link);
    panel->configureForDeviceMode();
    QObject::connect(panel, &GestureSettingsPanel::transactionMessageSignal,
                     [messages](const QString& line) { *messages << line; });
    return panel;
}

// Touch registers 0x22 to 0x24 plus the two axis-inversion boxes at 0x43 and 0x44, in the order
// the panel is expected to write them.
const QStringList TouchWithInversion = {"22=scanCountSpinBox", "23=touchThresholdXSpinBox",
                                        "24=touchThresholdYSpinBox", "43=invertXAxisCheckBox",
                                        "44=invertYAxisCheckBox"};
// mid(0, 3) keeps the scan count and both thresholds and drops the inversion entries.
const QStringList TouchThresholdsOnly = TouchWithInversion.mid(0, 3);
// Gesture layout A, used by device mode 0; tap hold time is 16-bit and goes out as two one-byte
// writes, low byte first.
const QStringList GestureA = {"37=horizontalSwipeDistanceSpinBox", "38=verticalSwipeDistanceSpinBox",
                              "39=swipeHoldBoundarySpinBox", "3a=tapDistanceSpinBox",
                              "3b=distanceBetweenTapsSpinBox", "3c=tapHoldTimeSpinBox.lo",
                              "3d=tapHoldTimeSpinBox.hi", "3e=gestureClickTimeSpinBox",
                              "3f=swipeHoldThresholdSpinBox", "40=minimumSwipeVelocitySpinBox",
                              "41=horizontalGestureAngleSpinBox", "42=verticalGestureAngleSpinBox"};
// Gesture layout B. Its expected order is not by address (0x3a and 0x3b first, 0x37 later), so the
// frame comparison also pins down the panel's write order.
const QStringList GestureB = {"3a=xSwipeDistanceThresholdSpinBox", "3b=ySwipeDistanceThresholdSpinBox",
                              "39=swipeTimeoutSpinBox", "3d=tapDistanceThresholdSpinBox",
                              "3e=multiTapDistanceThresholdSpinBox", "37=tapTimeoutSpinBox",
                              "38=tapHoldTimeoutSpinBox", "3f=edgeAreaBoundarySpinBox",
                              "40=wheelPostscalerSpinBox", "41=wheelStartQuadrantCountSpinBox",
                              "42=wheelReverseQuadrantCountSpinBox"};
// Pinch zoom at 0x43 and palm detection at 0x44; modes 4 to 6 expect only the first, unknown
// firmware both.
const QStringList GestureBThresholds = {"43=pinchZoomThresholdSpinBox", "44=palmDetectionThresholdSpinBox"};
// Layout C for device mode 7: tap hold time as two writes, but the gesture mask as a single
// two-byte write to 0x2a near the end.
const QStringList GestureC = {"2d=horizontalSwipeDistanceSpinBox", "2e=verticalSwipeDistanceSpinBox",
                              "2f=swipeHoldBoundarySpinBox", "30=tapDistanceSpinBox",
                              "31=tapHoldTimeSpinBox.lo", "32=tapHoldTimeSpinBox.hi",
                              "33=horizontalGestureAngleSpinBox", "34=verticalGestureAngleSpinBox",
                              "38=gestureClickTimeSpinBox", "39=gestureCoverTimeSpinBox",
                              "2a=gestureMaskSpinBox.both", "36=palmDetectionThresholdSpinBox"};

} // namespace

// Lets QFETCH and the data columns carry the Panel enum.
Q_DECLARE_METATYPE(Panel)

class TestSettingsPanels : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void writeSequences_data();
    void writeSequences();
    void unheldControlsAreNotWritten_data();
    void unheldControlsAreNotWritten();
    void loadedValuesAreWrittenAsLoaded();
    void aNewControllerForgetsTheOldValues_data();
    void aNewControllerForgetsTheOldValues();
    void failureEndsTheSequence_data();
    void failureEndsTheSequence();
    void noInterfaceWritesNothing();
    void successWording_data();
    void successWording();

    void touchRowsByDeviceMode_data();
    void touchRowsByDeviceMode();
    void gestureRowsByDeviceMode_data();
    void gestureRowsByDeviceMode();
    void sixteenBitPairsInEitherOrder_data();
    void sixteenBitPairsInEitherOrder();

    void controlsAgreeWithTheRegisterMap();
    void reportsReachTheControlTheMapNames();
    void writeTablesAgreeWithTheRegisterMap();

    void pinTableFollowsTheChannelCounts();
    void sensorWriteSequence();
    void sensorFailures_data();
    void sensorFailures();
};

// Runs before each test function, so every case starts from a reset kit and none sees another's
// registers, command log or armed failures.
void TestSettingsPanels::init()
{
    kit().reset();
    kit().setRealTime(false);
}

void TestSettingsPanels::writeSequences_data()
{
    QTest::addColumn<Panel>("panel");
    QTest::addColumn<int>("deviceMode");
    QTest::addColumn<QStringList>("expected");

    // Each row names a panel, the device mode the kit reports and the write table that a click
    // must produce exactly.
    QTest::newRow("touch, mode 0: the hidden inversion rows left alone") << Panel::Touch << 0 << TouchThresholdsOnly;
    QTest::newRow("touch, mode 1") << Panel::Touch << 1 << TouchWithInversion;
    QTest::newRow("touch, mode 4: 0x43/0x44 hold gesture thresholds") << Panel::Touch << 4 << TouchThresholdsOnly;
    QTest::newRow("touch, mode 5") << Panel::Touch << 5 << TouchThresholdsOnly;
    // In mode 6 the single contact threshold control feeds both 0x23 and 0x24, so both frames
    // carry the same byte.
    QTest::newRow("touch, mode 6: contact threshold to both")
        << Panel::Touch << 6 << QStringList{"22=scanCountSpinBox", "23=touchThresholdXSpinBox", "24=touchThresholdXSpinBox"};
    QTest::newRow("touch, mode 7") << Panel::Touch << 7 << TouchWithInversion;
    QTest::newRow("gestures, mode 0") << Panel::Gestures << 0 << GestureA;
    // Device mode 1 keeps its pinch zoom threshold at 0x45, but the row is
    // hidden there; modes 4 to 6 hide the palm detection row (0x44).
    QTest::newRow("gestures, mode 1: hidden pinch zoom and inversion left alone")
        << Panel::Gestures << 1 << GestureB;
    QTest::newRow("gestures, mode 4") << Panel::Gestures << 4 << (GestureB + GestureBThresholds.mid(0, 1));
    QTest::newRow("gestures, mode 5") << Panel::Gestures << 5 << (GestureB + GestureBThresholds.mid(0, 1));
    QTest::newRow("gestures, mode 6") << Panel::Gestures << 6 << (GestureB + GestureBThresholds.mid(0, 1));
    QTest::newRow("gestures, mode 7") << Panel::Gestures << 7 << GestureC;
    // A device mode the panels do not know falls back to layout B with both thresholds written.
    QTest::newRow("gestures, unknown firmware: layout B")
        << Panel::Gestures << kitsim::Kit::UnknownDeviceMode << (GestureB + GestureBThresholds);
}

// Exactly the table's writes in order, each tagged with its register, each
// control green, and the kit's registers holding the values afterwards.
void TestSettingsPanels::writeSequences()
{
    QFETCH(Panel, panel);
    QFETCH(int, deviceMode);
    QFETCH(QStringList, expected);

    auto link = connectKit(deviceMode);
    QVERIFY(link);
    QList<QString> messages;
    std::unique_ptr<QWidget> widget(makePanel(panel, link.get(), &messages));
    // Values are filled before the command log is cleared, so only the button's writes reach the
    // comparison.
    fillDistinctValues(widget.get());
    kit().clearCommandLog();

    widget->findChild<QPushButton*>("writeToControllerPushButton")->click();

    // Expected bytes are taken from the controls as they stand after the click.
    const QList<ExpectedWrite> writes = expectedWrites(widget.get(), expected);
    QList<QByteArray> frames;
    // Each write frame is expected to carry its register address as its transaction ID as well.
    for (const ExpectedWrite& write : writes)
        frames << writeFrame(write.address, write.address, write.data);
    // Comparing whole lists checks count, order, addresses and data at once; a stray write of a
    // hidden control fails here.
    QCOMPARE(registerWrites(), frames);
    // One transaction message per write, so a 16-bit control written in two frames yields two
    // messages.
    QCOMPARE(messages.size(), writes.size());
    for (const ExpectedWrite& write : writes) {
        // The kit's register file must hold the bytes afterwards, which shows the write was
        // applied and not only logged.
        QCOMPARE(kit().registers(write.address, write.data.size()), write.data);
        // Checked straight after the click, well inside the time the marks stay.
        QCOMPARE(write.control->styleSheet(), Green);
    }
}

void TestSettingsPanels::unheldControlsAreNotWritten_data()
{
    QTest::addColumn<Panel>("panel");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("address");
    // Device mode 4 reports nothing to the panels: the controls keep their
    // start-up values (scan count 0, Y threshold 0, palm box hidden).
    QTest::newRow("touch") << Panel::Touch << "touchThresholdXSpinBox" << 0x23;
    // Each row names a control that holds nothing at start-up in mode 4, and the register a typed
    // value for it goes to.
    QTest::newRow("gestures") << Panel::Gestures << "pinchZoomThresholdSpinBox" << 0x43;
}

// A control that holds nothing loaded from the controller or typed for it
// is not written; what the user types is.
void TestSettingsPanels::unheldControlsAreNotWritten()
{
    QFETCH(Panel, panel);
    QFETCH(QString, typed);
    QFETCH(int, address);

    // Mode 4 reports nothing to the panels, so no control starts out held.
    auto link = connectKit(4);
    QVERIFY(link);
    QList<QString> messages;
    std::unique_ptr<QWidget> widget(makePanel(panel, link.get(), &messages));
    // Snapshot of all 256 registers, to prove the first click changes none of them.
    const QByteArray before = kit().registers(0, 256);
    kit().clearCommandLog();
    auto* write = widget->findChild<QPushButton*>("writeToControllerPushButton");

    // First click: nothing is held, so no frame, no message and no register change may follow.
    write->click();
    QCOMPARE(registerWrites(), QList<QByteArray>());
    QVERIFY(messages.isEmpty());
    QCOMPARE(kit().registers(0, 256), before);

    auto* control = widget->findChild<QSpinBox*>(typed);
    // stepUp counts as the user typing a value, which makes only this control eligible for
    // writing.
    control->stepUp();
    write->click();
    // Exactly one frame for the stepped control, carrying its new value; the other start-up values
    // stay unwritten.
    QCOMPARE(registerWrites(),
             QList<QByteArray>{writeFrame(quint8(address), quint8(address), QByteArray(1, char(control->value())))});
    QCOMPARE(messages.size(), 1);
}

// A value loaded from the controller is written even where the control
// already showed it; the controls not loaded are not.
void TestSettingsPanels::loadedValuesAreWrittenAsLoaded()
{
    auto link = connectKit(1);
    QVERIFY(link);
    QList<QString> messages;
    std::unique_ptr<QWidget> touch(makePanel(Panel::Touch, link.get(), &messages));
    auto* touchPanel = static_cast<TouchSettingsPanel*>(touch.get());
    // Reads the value the box already shows, so that loading it changes nothing visible.
    const int shown = touch->findChild<QSpinBox*>("scanCountSpinBox")->value();
    // Loading the same value still marks the control as loaded, and that alone makes it writable.
    touchPanel->setScanCount(shown);
    kit().clearCommandLog();
    touch->findChild<QPushButton*>("writeToControllerPushButton")->click();
    // Only the scan count is written; the other touch controls were neither loaded nor typed.
    QCOMPARE(registerWrites(), QList<QByteArray>{writeFrame(0x22, 0x22, QByteArray(1, char(shown)))});

    // Either byte of a 16-bit parameter loads the whole control.
    link.reset();
    // A second connection in device mode 7 gives the new gesture panel layout C.
    link = connectKit(7);
    QVERIFY(link);
    std::unique_ptr<QWidget> gestures(makePanel(Panel::Gestures, link.get(), &messages));
    auto* gesturePanel = static_cast<GestureSettingsPanel*>(gestures.get());
    // Only the high byte, register 0x32, is reported; the control counts as loaded as a whole.
    gesturePanel->setTapHoldTimeByte(0x32, 0x01);
    kit().clearCommandLog();
    gestures->findChild<QPushButton*>("writeToControllerPushButton")->click();
    // Both halves go out: the low byte 0x00 from what the box held and the reported high byte
    // 0x01.
    QCOMPARE(registerWrites(), (QList<QByteArray>{writeFrame(0x31, 0x31, QByteArray(1, 0x00)),
                                                 writeFrame(0x32, 0x32, QByteArray(1, 0x01))}));
}

void TestSettingsPanels::aNewControllerForgetsTheOldValues_data()
{
    QTest::addColumn<int>("deviceMode");
    // Device mode 7 shows the inversion rows but does not report them; mode 0
    // hides them.
    QTest::newRow("mode 7") << 7;
    QTest::newRow("mode 0") << 0;
}

// The inversion boxes loaded from a device mode 1 controller are not written
// to the next controller, which never filled them.
void TestSettingsPanels::aNewControllerForgetsTheOldValues()
{
    QFETCH(int, deviceMode);
    auto link = connectKit(1);
    QVERIFY(link);
    QList<QString> messages;
    std::unique_ptr<QWidget> widget(makePanel(Panel::Touch, link.get(), &messages));
    auto* panel = static_cast<TouchSettingsPanel*>(widget.get());
    // Loads both inversion boxes and the scan count from the mode 1 controller, making them
    // writable there.
    panel->setInvertXAxis(1);
    panel->setInvertYAxis(1);
    panel->setScanCount(7);

    // The old link is released before the kit is connected again in the row's device mode.
    link.reset();
    link = connectKit(deviceMode);
    QVERIFY(link);
    // Attaching the new interface and laying the panel out again must drop what was loaded from
    // the previous controller.
    panel->setApplicationInterface(link.get());
    panel->configureForDeviceMode();
    // What the routing reports of the new controller.
    panel->setScanCount(kit().registerValue(0x22));
    panel->setTouchThresholdX(kit().registerValue(0x23));
    panel->setTouchThresholdY(kit().registerValue(0x24));
    // Inversion registers as the new controller holds them, kept to show the click leaves them
    // untouched.
    const QByteArray inversion = kit().registers(0x43, 2);
    kit().clearCommandLog();

    widget->findChild<QPushButton*>("writeToControllerPushButton")->click();
    // Only the three freshly reported registers are written, each with the new controller's own
    // value.
    QCOMPARE(registerWrites(), (QList<QByteArray>{writeFrame(0x22, 0x22, kit().registers(0x22, 1)),
                                                 writeFrame(0x23, 0x23, kit().registers(0x23, 1)),
                                                 writeFrame(0x24, 0x24, kit().registers(0x24, 1))}));
    // Neither inversion register changed, both in mode 7 where the rows are shown and in mode 0
    // where they are hidden.
    QCOMPARE(kit().registers(0x43, 2), inversion);
}

void TestSettingsPanels::failureEndsTheSequence_data()
{
    QTest::addColumn<Panel>("panel");
    QTest::addColumn<int>("deviceMode");
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<int>("failing");  // 1-based

    // Failing at write 1 takes the path where the failure is armed before the click.
    QTest::newRow("touch, first write") << Panel::Touch << 1 << TouchWithInversion << 1;
    QTest::newRow("touch, threshold X") << Panel::Touch << 1 << TouchWithInversion << 2;
    // Write 6 of layout A is the low byte of tap hold time, so the high-byte entry after it shares
    // the failed control.
    QTest::newRow("gestures A, tap hold time low byte") << Panel::Gestures << 0 << GestureA << 6;
    // Write 11 of layout C is the single two-byte gesture mask write.
    QTest::newRow("gestures C, gesture mask") << Panel::Gestures << 7 << GestureC << 11;
    // Eleven layout B entries plus pinch zoom make 12, so the last write of the sequence fails.
    QTest::newRow("gestures B, last write") << Panel::Gestures << 5 << (GestureB + GestureBThresholds.mid(0, 1)) << 12;
}

// The Nth write answered with a non-zero status: N-1 green controls and log
// lines, the failure line, a red control, nothing written after it, and
// every mark gone once the reset delay has passed.
void TestSettingsPanels::failureEndsTheSequence()
{
    QFETCH(Panel, panel);
    QFETCH(int, deviceMode);
    QFETCH(QStringList, table);
    QFETCH(int, failing);

    auto link = connectKit(deviceMode);
    QVERIFY(link);
    QList<QString> messages;
    std::unique_ptr<QWidget> widget(makePanel(panel, link.get(), &messages));
    fillDistinctValues(widget.get());
    // Expected writes are taken from the filled values before the click.
    const QList<ExpectedWrite> writes = expectedWrites(widget.get(), table);
    // Register snapshot used later to prove that the failed write and every write after it left
    // their registers as they were.
    const QByteArray before = kit().registers(0, 256);

    // The kit fails the command that follows the (N-1)th success.
    if (failing == 1)
        kit().failNextCommands(1, FailStatus);
    // The lambda below arms a failure after the (N-1)th success message. With N = 1 that count is
    // zero, which ++*seen never equals, hence the separate arming above.
    const int successes = failing - 1;
    // Held in a shared_ptr so the non-mutable lambda can increment it while the connection owns
    // the lambda's copy.
    auto seen = std::make_shared<int>(0);
    if (panel == Panel::Touch)
        connect(static_cast<TouchSettingsPanel*>(widget.get()),
                &TouchSettingsPanel::transactionMessageSignal, [seen, successes](const QString&) {
                    // Arms one failure, so only the command after the (N-1)th success is answered
                    // with FailStatus.
                    if (++*seen == successes)
                        kit().failNextCommands(1, FailStatus);
                });
    else
        connect(static_cast<GestureSettingsPanel*>(widget.get()),
                &GestureSettingsPanel::transactionMessageSignal, [seen, successes](const QString&) {
                    if (++*seen == successes)
                        kit().failNextCommands(1, FailStatus);
                });
    // Cleared after filling and arming, so registerWrites sees only the sequence.
    kit().clearCommandLog();

    widget->findChild<QPushButton*>("writeToControllerPushButton")->click();
    // Started as soon as the click returns, so the elapsed time can only lag the panel's own reset
    // timer.
    QElapsedTimer sinceSequence;
    sinceSequence.start();

    // N frames reach the kit: N-1 successes and the failed one; nothing is sent after the failure.
    QCOMPARE(registerWrites().size(), failing);
    // N messages: N-1 success lines plus the failure line.
    QCOMPARE(messages.size(), failing);
    const ExpectedWrite& failed = writes.at(failing - 1);
    // The failure line gives the address in lower-case hex without padding and the status as
    // "0xe5".
    QCOMPARE(messages.last(), QStringLiteral("Unknown status of writing bytes to address 0x%1. Communication error: 0xe5.")
                                  .arg(failed.address, 0, 16));
    for (int i = 0; i < writes.size(); ++i) {
        const ExpectedWrite& write = writes.at(i);
        // Writes before the failure stay green.
        if (i < successes) {
            QCOMPARE(write.control->styleSheet(), Green);
        } else if (i == failing - 1) {
            // The failed write's control turns red.
            QCOMPARE(write.control->styleSheet(), Red);
        } else if (write.control != failed.control) {
            QVERIFY2(write.control->styleSheet().isEmpty(), qPrintable(write.control->objectName()));
        }
        // From the failed write on, each register must still hold its value from before the click.
        if (i >= successes)
            QCOMPARE(kit().registers(write.address, write.data.size()), before.mid(write.address, write.data.size()));
    }

    // Waits up to 3000 ms for the red mark to clear, leaving room over the 1250 ms reset delay.
    QTRY_VERIFY_WITH_TIMEOUT(failed.control->styleSheet().isEmpty(), 3000);
    // Rejects marks that clear too early; the margin is explained at MarksAtLeastMs.
    QVERIFY2(sinceSequence.elapsed() >= MarksAtLeastMs,
             qPrintable(QStringLiteral("the marks went after %1 ms").arg(sinceSequence.elapsed())));
    // After the delay no spin box or check box in the panel keeps a mark, green ones included.
    for (QWidget* control : widget->findChildren<QWidget*>()) {
        if (qobject_cast<QSpinBox*>(control) || qobject_cast<QCheckBox*>(control))
            QVERIFY2(control->styleSheet().isEmpty(), qPrintable(control->objectName()));
    }
}

// Panels without an interface must send nothing and log nothing, and the sensor panel must not ask
// for the controller to be configured.
void TestSettingsPanels::noInterfaceWritesNothing()
{
    // A live kit connection exists, so any command a panel did send would show in the command log.
    auto link = connectKit(1);
    QVERIFY(link);
    kit().clearCommandLog();
    QList<QString> messages;
    // nullptr as the link; makePanel still lays the panel out and connects its messages.
    std::unique_ptr<QWidget> touch(makePanel(Panel::Touch, nullptr, &messages));
    std::unique_ptr<QWidget> gestures(makePanel(Panel::Gestures, nullptr, &messages));
    SensorSettingsPanel sensor;
    QSignalSpy highlight(&sensor, &SensorSettingsPanel::highlightConfigureControllerSignal);
    // The sensor panel, not built by makePanel, joins the same loop through a QWidget pointer.
    for (QWidget* panel : {touch.get(), gestures.get(), static_cast<QWidget*>(&sensor)})
        panel->findChild<QPushButton*>("writeToControllerPushButton")->click();
    QVERIFY(kit().commandLog().isEmpty());
    QVERIFY(messages.isEmpty());
    QCOMPARE(highlight.count(), 0);
}

void TestSettingsPanels::successWording_data()
{
    QTest::addColumn<int>("deviceMode");
    QTest::addColumn<QStringList>("lines");
    // Builds the ten one-byte success lines layout B is expected to log, in write order.
    QStringList layoutB;
    for (const char* a : {"3a", "3b", "39", "3d", "3e", "37", "38", "3f", "40", "41"})
        layoutB << QStringLiteral("Wrote 1 byte to address 0x%1").arg(a);
    // Mode 5 writes layout B plus pinch zoom; the expected lines for 0x42 and 0x43 use the verb
    // "Write" where the others use "Wrote", and the comparison is exact.
    QTest::newRow("B, mode 5") << 5
                               << (layoutB + QStringList{"Write 1 byte to address 0x42", "Write 1 byte to address 0x43"});
    QStringList layoutC;
    for (const char* a : {"2d", "2e", "2f", "30", "31", "32", "33", "34", "38", "39"})
        layoutC << QStringLiteral("Wrote 1 byte to address 0x%1").arg(a);
    // Layout C logs one two-byte line for the gesture mask at 0x2a, followed by the line for palm
    // detection at 0x36.
    QTest::newRow("C") << 7
                       << (layoutC + QStringList{"Wrote 2 byte to address 0x2a", "Write 1 byte to address 0x36"});
}

void TestSettingsPanels::successWording()
{
    QFETCH(int, deviceMode);
    QFETCH(QStringList, lines);
    auto link = connectKit(deviceMode);
    QVERIFY(link);
    QList<QString> messages;
    std::unique_ptr<QWidget> widget(makePanel(Panel::Gestures, link.get(), &messages));
    fillDistinctValues(widget.get());
    widget->findChild<QPushButton*>("writeToControllerPushButton")->click();
    // The whole message list is compared, so wording, order and count must all match.
    QCOMPARE(QStringList(messages), lines);
}

void TestSettingsPanels::touchRowsByDeviceMode_data()
{
    QTest::addColumn<QList<int>>("modes");  // identified one after the other
    QTest::addColumn<bool>("inversion");
    QTest::addColumn<bool>("thresholdY");
    QTest::addColumn<QString>("thresholdXLabel");
    // The label texts include their trailing spaces, since the text comparison is exact.
    const QString hor = QStringLiteral("Touch Threshold HOR   ");
    const QString contact = QStringLiteral("Contact Threshold        ");
    QTest::newRow("mode 0") << QList<int>{0} << false << true << hor;
    QTest::newRow("mode 1") << QList<int>{1} << true << true << hor;
    QTest::newRow("mode 5") << QList<int>{5} << false << true << hor;
    QTest::newRow("mode 6") << QList<int>{6} << false << false << contact;
    QTest::newRow("mode 7") << QList<int>{7} << true << true << hor;
    // Connecting mode 6 and then mode 1 on one panel: the inversion rows appear, but the Y
    // threshold row stays hidden and the X label keeps its contact wording.
    QTest::newRow("mode 6, then 1: the contact threshold stays")
        << QList<int>{6, 1} << true << false << contact;
}

void TestSettingsPanels::touchRowsByDeviceMode()
{
    QFETCH(QList<int>, modes);
    QFETCH(bool, inversion);
    QFETCH(bool, thresholdY);
    QFETCH(QString, thresholdXLabel);
    TouchSettingsPanel panel;
    std::unique_ptr<ApplicationInterface> link;
    // Each mode in turn gets a fresh link and reconfigures the same panel, so a later mode is laid
    // out on top of the earlier one.
    for (int mode : modes) {
        // The previous link is released before connecting again.
        link.reset();
        link = connectKit(mode);
        QVERIFY(link);
        panel.setApplicationInterface(link.get());
        panel.configureForDeviceMode();
    }
    // Each inversion box and its label must be shown exactly when the row expects inversion.
    for (const char* name : {"invertXAxisCheckBox", "invertXAxisLabel", "invertYAxisCheckBox", "invertYAxisLabel"})
        QCOMPARE(!panel.findChild<QWidget*>(name)->isHidden(), inversion);
    QCOMPARE(!panel.findChild<QWidget*>("touchThresholdYSpinBox")->isHidden(), thresholdY);
    QCOMPARE(!panel.findChild<QWidget*>("touchThresholdYLabel")->isHidden(), thresholdY);
    QCOMPARE(panel.findChild<QLabel*>("touchThresholdXLabel")->text(), thresholdXLabel);
}

void TestSettingsPanels::gestureRowsByDeviceMode_data()
{
    QTest::addColumn<int>("deviceMode");
    QTest::addColumn<QStringList>("shown");  // spin boxes, by stem, in form order

    const QStringList groupB = {"xSwipeDistanceThreshold", "ySwipeDistanceThreshold", "swipeTimeout",
                                "tapDistanceThreshold", "multiTapDistanceThreshold", "tapTimeout", "tapHoldTimeout",
                                "edgeAreaBoundary", "wheelPostscaler", "wheelStartQuadrantCount",
                                "wheelReverseQuadrantCount"};
    // -1 stands for no controller: the panel as built shows layout B's boxes plus mask, pinch
    // zoom, palm detection and cover time.
    QTest::newRow("before any controller")
        << -1 << (QStringList{"gestureMask"} + groupB + QStringList{"pinchZoomThreshold", "palmDetectionThreshold", "gestureCoverTime"});
    QTest::newRow("mode 0") << 0
                            << QStringList{"horizontalSwipeDistance", "verticalSwipeDistance", "swipeHoldBoundary",
                                           "tapDistance", "distanceBetweenTaps", "tapHoldTime", "gestureClickTime",
                                           "swipeHoldThreshold", "minimumSwipeVelocity", "horizontalGestureAngle",
                                           "verticalGestureAngle"};
    QTest::newRow("mode 1") << 1 << groupB;
    QTest::newRow("mode 4") << 4 << (groupB + QStringList{"pinchZoomThreshold"});
    QTest::newRow("mode 6") << 6 << (groupB + QStringList{"pinchZoomThreshold"});
    QTest::newRow("mode 7") << 7
                            << QStringList{"gestureMask", "palmDetectionThreshold", "horizontalSwipeDistance",
                                           "verticalSwipeDistance", "swipeHoldBoundary", "tapDistance", "tapHoldTime",
                                           "gestureClickTime", "gestureCoverTime", "horizontalGestureAngle",
                                           "verticalGestureAngle"};
}

void TestSettingsPanels::gestureRowsByDeviceMode()
{
    QFETCH(int, deviceMode);
    QFETCH(QStringList, shown);
    GestureSettingsPanel panel;
    std::unique_ptr<ApplicationInterface> link;
    // A negative mode skips connecting, so the panel is checked as constructed.
    if (deviceMode >= 0) {
        link = connectKit(deviceMode);
        QVERIFY(link);
        panel.setApplicationInterface(link.get());
        panel.configureForDeviceMode();
    }
    // Form order: by grid row.
    QMap<int, QString> byRow;
    // The spin boxes sit in sub-layouts of this grid; the grid row of each sub-layout gives the
    // form order.
    auto* grid = panel.findChild<QGridLayout*>("primarySettingsBodyFrameGridLayout");
    for (QSpinBox* spinBox : panel.findChildren<QSpinBox*>()) {
        // chopped(7) strips "SpinBox" from the object name, leaving the stem shared with the
        // matching "Label".
        const QString stem = spinBox->objectName().chopped(7);
        // A box and its label must be shown or hidden together.
        QCOMPARE(!panel.findChild<QLabel*>(stem + "Label")->isHidden(), !spinBox->isHidden());
        if (spinBox->isHidden())
            continue;
        int row = -1, column, rowSpan, columnSpan;
        // Scans every grid item for the sub-layout that holds the box and reads that item's grid
        // row.
        for (int i = 0; i < grid->count(); ++i) {
            if (auto* layout = grid->itemAt(i)->layout(); layout && layout->indexOf(spinBox) >= 0)
                grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        }
        // QMap keeps the stems sorted by row, so values() comes out in form order; two boxes on
        // one row would keep only the later one.
        byRow.insert(row, stem);
    }
    QCOMPARE(QStringList(byRow.values()), shown);
    // In mode 7 the palm detection row also carries the cover wording on its label.
    if (deviceMode == 7)
        QCOMPARE(panel.findChild<QLabel*>("palmDetectionThresholdLabel")->text(), QStringLiteral("Palm Cover Threshold"));
}

void TestSettingsPanels::sixteenBitPairsInEitherOrder_data()
{
    QTest::addColumn<int>("deviceMode");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QList<int>>("reports");  // address << 8 | value, in arrival order
    QTest::addColumn<int>("value");

    // 0x3C2C is register 0x3C with byte 0x2C, and 0x3D01 gives the high byte 0x01, so the box must
    // end at 0x012C = 300 in either order.
    QTest::newRow("A tap hold time, low first") << 0 << "tapHoldTimeSpinBox" << QList<int>{0x3C2C, 0x3D01} << 300;
    QTest::newRow("A tap hold time, high first") << 0 << "tapHoldTimeSpinBox" << QList<int>{0x3D01, 0x3C2C} << 300;
    // Layout C's pair sits at 0x31 and 0x32: high byte 0x03 and low byte 0xE8 give 0x03E8 = 1000.
    QTest::newRow("C tap hold time, high first") << 7 << "tapHoldTimeSpinBox" << QList<int>{0x3203, 0x31E8} << 1000;
    // Gesture mask bytes at 0x2A (low, 0xEF) and 0x2B (high, 0xBE) join to 0xBEEF.
    QTest::newRow("C gesture mask, low first") << 7 << "gestureMaskSpinBox" << QList<int>{0x2AEF, 0x2BBE} << 0xBEEF;
    QTest::newRow("C gesture mask, high first") << 7 << "gestureMaskSpinBox" << QList<int>{0x2BBE, 0x2AEF} << 0xBEEF;
}

void TestSettingsPanels::sixteenBitPairsInEitherOrder()
{
    QFETCH(int, deviceMode);
    QFETCH(QString, control);
    QFETCH(QList<int>, reports);
    QFETCH(int, value);
    auto link = connectKit(deviceMode);
    QVERIFY(link);
    GestureSettingsPanel panel;
    panel.setApplicationInterface(link.get());
    auto* spinBox = panel.findChild<QSpinBox*>(control);
    // A start value unrelated to either byte (QSpinBox clamps it to the box's range), so a byte
    // the panel did not replace shows in the result.
    spinBox->setValue(0x5A5A);  // whatever the box held before
    // Each packed report is split back into its register (bits above 8) and its byte (low 8 bits)
    // and handed to the panel's byte setter.
    for (int report : reports) {
        if (control == "gestureMaskSpinBox")
            panel.setGestureMaskByte(quint32(report >> 8), quint32(report & 0xFF));
        else
            panel.setTapHoldTimeByte(quint32(report >> 8), quint32(report & 0xFF));
    }
    // The result must be the same whichever byte arrived first.
    QCOMPARE(spinBox->value(), value);
}

// Every control the register map names exists in its panel with the map's range.
void TestSettingsPanels::controlsAgreeWithTheRegisterMap()
{
    // Panels are built without a link; only their child widgets are inspected.
    TouchSettingsPanel touch;
    GestureSettingsPanel gestures;
    SensorSettingsPanel sensor;
    int checked = 0;
    // Walks the common register table and the three layout tables in turn.
    for (const auto* table : {&RegisterMap::commonRegisters(), &RegisterMap::layoutRegisters(RegisterMap::Layout::A),
                              &RegisterMap::layoutRegisters(RegisterMap::Layout::B),
                              &RegisterMap::layoutRegisters(RegisterMap::Layout::C)}) {
        for (const RegisterMap::Register& entry : *table) {
            QWidget* panel = nullptr;
            switch (entry.panel) {
            case RegisterMap::Panel::TouchSettings:
                panel = &touch;
                break;
            case RegisterMap::Panel::GesturesSettings:
                panel = &gestures;
                break;
            case RegisterMap::Panel::SensorSettings:
                panel = &sensor;
                break;
            // An entry for no panel is skipped; continue here moves on to the next entry of the
            // table.
            case RegisterMap::Panel::None:
                continue;
            }
            // The map's control name must name a child of the panel the map assigns.
            QWidget* control = panel->findChild<QWidget*>(entry.control);
            QVERIFY2(control, entry.control);
            if (auto* spinBox = qobject_cast<QSpinBox*>(control)) {
                QCOMPARE(spinBox->minimum(), entry.minimum);
                QCOMPARE(spinBox->maximum(), entry.maximum);
            } else if (qobject_cast<QCheckBox*>(control)) {
                // A check box entry must have a maximum of 1.
                QCOMPARE(entry.maximum, 1);
            } else {
                // Any other control must be the pin table; the map's maximum must equal the number
                // in the last of the 24 pin names, after its two-letter prefix.
                auto* pins = qobject_cast<QTableWidget*>(control);
                QVERIFY2(pins, entry.control);
                QCOMPARE(SensorSettingsPanel::pinNames().size(), 24);
                QCOMPARE(SensorSettingsPanel::pinNames().last().mid(2).toInt(), entry.maximum);
            }
            ++checked;
        }
    }
    // Guards against a near-empty map passing: more than 40 entries must have been checked.
    QVERIFY(checked > 40);
}

// The router hands a report to a panel by the control name the map gives it:
// every name the map uses reaches its control, each byte of a 16-bit
// parameter and each pin-map row by its place in the entry.
void TestSettingsPanels::reportsReachTheControlTheMapNames()
{
    TouchSettingsPanel touch;
    GestureSettingsPanel gestures;
    SensorSettingsPanel sensor;
    int checked = 0;
    for (const auto* table : {&RegisterMap::commonRegisters(), &RegisterMap::layoutRegisters(RegisterMap::Layout::A),
                              &RegisterMap::layoutRegisters(RegisterMap::Layout::B),
                              &RegisterMap::layoutRegisters(RegisterMap::Layout::C)}) {
        for (const RegisterMap::Register& entry : *table) {
            // Feeds one part of this entry to the panel the map assigns, through the name-based
            // setter the router uses.
            const auto feed = [&entry, &touch, &gestures, &sensor](int part, quint32 value) {
                if (entry.panel == RegisterMap::Panel::TouchSettings)
                    touch.setRegisterValue(entry.control, part, value);
                else if (entry.panel == RegisterMap::Panel::GesturesSettings)
                    gestures.setRegisterValue(entry.control, part, value);
                else
                    sensor.setRegisterValue(entry.control, part, value);
            };
            // An entry for no panel gives nullptr and is skipped below.
            QWidget* panel = entry.panel == RegisterMap::Panel::TouchSettings      ? static_cast<QWidget*>(&touch)
                             : entry.panel == RegisterMap::Panel::GesturesSettings ? static_cast<QWidget*>(&gestures)
                             : entry.panel == RegisterMap::Panel::SensorSettings   ? static_cast<QWidget*>(&sensor)
                                                                                   : nullptr;
            if (!panel)
                continue;
            QWidget* control = panel->findChild<QWidget*>(entry.control);
            QVERIFY2(control, entry.control);
            if (auto* spinBox = qobject_cast<QSpinBox*>(control)) {
                // A value inside the range that no control starts with.
                const int value = entry.width == 2 ? 0x0203 : entry.minimum + 4;
                // Resets the box to its minimum first, so a value left by an earlier entry with
                // the same control cannot pass the check.
                spinBox->setValue(entry.minimum);
                // Part 0 carries the low byte and part 1 the high byte.
                feed(0, quint32(value & 0xFF));
                if (entry.width == 2)
                    feed(1, quint32(value >> 8));
                QVERIFY2(spinBox->value() == value, entry.control);
            } else if (auto* checkBox = qobject_cast<QCheckBox*>(control)) {
                checkBox->setChecked(false);
                // Part 0 with the value 1 must tick the box.
                feed(0, 1);
                QVERIFY2(checkBox->isChecked(), entry.control);
            } else {
                auto* pins = qobject_cast<QTableWidget*>(control);
                QVERIFY2(pins && pins->rowCount() > 1, entry.control);
                // For the pin map the part is the table row: row 1 is given pin number 10.
                feed(1, 10);
                auto* row = qobject_cast<QComboBox*>(pins->cellWidget(1, 1));
                QVERIFY(row);
                // The row's combo box must select the index pinIndexForNumber gives for pin 10.
                QCOMPARE(row->currentIndex(), SensorSettingsPanel::pinIndexForNumber(10));
            }
            ++checked;
        }
    }
    QVERIFY(checked > 40);
}

// Each panel writes exactly the registers the map marks as written for its
// device mode, each from the control the map puts there.
void TestSettingsPanels::writeTablesAgreeWithTheRegisterMap()
{
    // The device modes checked are 0, 1 and 4 to 7.
    for (int mode : {0, 1, 4, 5, 6, 7}) {
        QSet<QString> fromTables;
        // All write steps of a device mode: touch, gestures and the sensor panel's channel counts.
        const auto steps = RegisterMap::touchWrites(mode) + RegisterMap::gestureWrites(mode)
                           + RegisterMap::channelCountWrites();
        for (const RegisterMap::WriteStep& step : steps) {
            bool found = false;
            // A step passes when any written map entry at its address names the same control.
            for (const auto* entry : RegisterMap::entriesAt(mode, step.address))
                found = found || (entry->written && QByteArray(entry->control) == step.control);
            QVERIFY2(found, qPrintable(QStringLiteral("mode %1: %2 at 0x%3").arg(mode).arg(step.control).arg(step.address, 0, 16)));
            // Records each control@address pair written; the address is formatted in decimal on
            // both sides, so the later lookup matches.
            fromTables << QStringLiteral("%1@%2").arg(step.control).arg(step.address);
            // A two-byte step also covers the next address, where its high byte goes.
            if (step.part == RegisterMap::WritePart::BothBytes)
                fromTables << QStringLiteral("%1@%2").arg(step.control).arg(step.address + 1);
        }
        // Reverse check: every written map entry below the pin map must come from some write step.
        for (int address = 0; address <= 0xFF; ++address) {
            for (const auto* entry : RegisterMap::entriesAt(mode, quint8(address))) {
                if (!entry->written || entry->address >= RegisterMap::PinMapFirst)
                    continue;  // the pin map's rows are the table's rows
                QVERIFY2(fromTables.contains(QStringLiteral("%1@%2").arg(entry->control).arg(address)),
                         qPrintable(QStringLiteral("mode %1: 0x%2 not written").arg(mode).arg(address, 0, 16)));
            }
        }
    }
}

// The rows follow the X plus Y channel counts up to 22, and pins reported for rows not yet shown
// are kept until those rows appear.
void TestSettingsPanels::pinTableFollowsTheChannelCounts()
{
    SensorSettingsPanel panel;
    auto* table = panel.findChild<QTableWidget*>("configurePinsTableWidget");
    const auto pinText = [table](int row) {
        return qobject_cast<QComboBox*>(table->cellWidget(row, 1))->currentText();
    };
    // The panel as built shows 22 rows.
    QCOMPARE(table->rowCount(), 22);
    QCOMPARE(pinText(0), QStringLiteral("AN00"));
    QCOMPARE(pinText(3), QStringLiteral("AN10"));
    QCOMPARE(pinText(21), QStringLiteral("AN28"));

    // Pins reported for rows the table does not have yet are kept for them.
    const QList<int> reported = {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 40, 1, 5, 0x8B};
    // Reports sixteen pin-map registers from 0x75 on, one per row, more rows than the later 12-
    // and 15-row tables show.
    for (int row = 0; row < reported.size(); ++row)
        panel.setPinMapRegister(0x75 + row, reported.at(row));
    // Row 12 was given pin 40.
    QCOMPARE(pinText(12), QStringLiteral("AN40"));
    QCOMPARE(pinText(14), QStringLiteral("AN00"));  // 5 names no pin

    // 9 X channels plus 3 Y channels make 12 rows.
    panel.setNumberOfXChannels(9);  // Y still 3
    QCOMPARE(table->rowCount(), 12);
    // 9 + 6 make 15 rows, bringing back rows 12 to 14 with their reported pins.
    panel.setNumberOfYChannels(6);
    QCOMPARE(table->rowCount(), 15);
    QCOMPARE(pinText(12), QStringLiteral("AN40"));
    // Row 13 was reported as 1.
    QCOMPARE(pinText(13), QStringLiteral("AN01"));
    QCOMPARE(pinText(14), QStringLiteral("AN00"));
    // Column 0 shows the row index as text and is enabled but neither selectable nor editable.
    QCOMPARE(table->item(14, 0)->text(), QStringLiteral("14"));
    QCOMPARE(table->item(14, 0)->flags(), Qt::ItemIsEnabled);

    // A user's choice in a removed row gives way to the reported pin.
    qobject_cast<QComboBox*>(table->cellWidget(13, 1))->setCurrentIndex(5);
    // 9 + 4 make 13 rows, dropping row 13 together with the user's choice in it.
    panel.setNumberOfYChannels(4);
    QCOMPARE(table->rowCount(), 13);
    panel.setNumberOfYChannels(6);
    // When row 13 comes back it shows the reported pin, not the user's choice.
    QCOMPARE(pinText(13), QStringLiteral("AN01"));

    // 22 + 22 would make 44 rows, but the table stops at 22.
    panel.setNumberOfXChannels(22);
    panel.setNumberOfYChannels(22);
    QCOMPARE(table->rowCount(), 22);
    QCOMPARE(pinText(15), QStringLiteral("AN00"));  // reported 0x8B: no pin of that number
}

void TestSettingsPanels::sensorWriteSequence()
{
    // Mode 1 with 4 X and 3 Y channels below, so the pin table has 7 rows.
    auto link = connectKit(1);
    QVERIFY(link);
    SensorSettingsPanel panel;
    panel.setApplicationInterface(link.get());
    QSignalSpy highlight(&panel, &SensorSettingsPanel::highlightConfigureControllerSignal);
    QSignalSpy messages(&panel, &SensorSettingsPanel::transactionMessageSignal);
    panel.setNumberOfXChannels(4);
    panel.setNumberOfYChannels(3);
    auto* table = panel.findChild<QTableWidget*>("configurePinsTableWidget");
    // Changes only row 6's pin, so its write differs from the default.
    qobject_cast<QComboBox*>(table->cellWidget(6, 1))->setCurrentText("AN40");
    kit().clearCommandLog();

    panel.findChild<QPushButton*>("writeToControllerPushButton")->click();

    // The channel counts go to 0x20 and 0x21 with transaction ID 0xAA, before any pin write.
    QList<QByteArray> expected = {writeFrame(0xAA, 0x20, QByteArray(1, 4)), writeFrame(0xAA, 0x21, QByteArray(1, 3))};
    // Default pins of rows 0 to 5 plus the changed row 6.
    const QList<int> pins = {0, 1, 2, 10, 11, 12, 40};
    // Pin rows are written from 0x75 on, each with transaction ID 0x21, so row 6 lands at 0x7B.
    for (int row = 0; row < pins.size(); ++row)
        expected << writeFrame(0x21, quint8(0x75 + row), QByteArray(1, char(pins.at(row))));
    QCOMPARE(registerWrites(), expected);
    QCOMPARE(kit().registerValue(0x20), quint8(4));
    QCOMPARE(kit().registerValue(0x7B), quint8(40));
    // One message per write: two counts plus seven pins.
    QCOMPARE(messages.count(), 9);
    QCOMPARE(messages.at(8).at(0).toString(), QStringLiteral("Wrote 1 byte to address 0x7b"));
    // The configure-controller highlight is raised once after the sequence.
    QCOMPARE(highlight.count(), 1);
}

void TestSettingsPanels::sensorFailures_data()
{
    QTest::addColumn<int>("failing");  // 1-based write
    QTest::addColumn<int>("writes");
    QTest::addColumn<QString>("failedControl");

    // A failed X count ends the sequence after its one write.
    QTest::newRow("X count: nothing more") << 1 << 1 << "numberOfXChannelsSpinBox";
    // A failed Y count stops before any pin-map write.
    QTest::newRow("Y count: no pin map") << 2 << 2 << "numberOfYChannelsSpinBox";
    // Write 6 is row 3's pin, after the two counts and rows 0 to 2; the remaining three pins still
    // go out, 9 writes in all.
    QTest::newRow("pin of row 3: the others still written") << 6 << 9 << "row 3";
}

void TestSettingsPanels::sensorFailures()
{
    QFETCH(int, failing);
    QFETCH(int, writes);
    QFETCH(QString, failedControl);
    auto link = connectKit(1);
    QVERIFY(link);
    SensorSettingsPanel panel;
    panel.setApplicationInterface(link.get());
    // Y keeps its start value, which with 4 X channels gives 7 rows.
    panel.setNumberOfXChannels(4);  // 7 rows
    QSignalSpy highlight(&panel, &SensorSettingsPanel::highlightConfigureControllerSignal);
    auto seen = std::make_shared<int>(0);
    // Same arming scheme as failureEndsTheSequence: write 1 is armed before the click, since a
    // count of zero is never reached by the lambda.
    if (failing == 1)
        kit().failNextCommands(1, FailStatus);
    // Counts every transaction message and arms one failure once the (failing-1)th has arrived.
    connect(&panel, &SensorSettingsPanel::transactionMessageSignal, [seen, failing](const QString&) {
        if (++*seen == failing - 1)
            kit().failNextCommands(1, FailStatus);
    });
    kit().clearCommandLog();

    panel.findChild<QPushButton*>("writeToControllerPushButton")->click();
    QElapsedTimer sinceSequence;
    sinceSequence.start();

    QCOMPARE(registerWrites().size(), writes);
    // The highlight is raised once even when a write fails.
    QCOMPARE(highlight.count(), 1);
    auto* table = panel.findChild<QTableWidget*>("configurePinsTableWidget");
    // "row 3" picks the combo box in table row 3, otherwise the named control.
    QWidget* failed = failedControl == "row 3" ? table->cellWidget(3, 1) : panel.findChild<QWidget*>(failedControl);
    QCOMPARE(failed->styleSheet(), Red);
    // Pins of the other rows, written before and after the failure, stay green.
    if (failedControl == "row 3") {
        for (int row : {0, 1, 2, 4, 5, 6})
            QCOMPARE(table->cellWidget(row, 1)->styleSheet(), Green);
    }
    // The red mark must clear within 3000 ms, but not before MarksAtLeastMs.
    QTRY_VERIFY_WITH_TIMEOUT(failed->styleSheet().isEmpty(), 3000);
    QVERIFY2(sinceSequence.elapsed() >= MarksAtLeastMs,
             qPrintable(QStringLiteral("the marks went after %1 ms").arg(sinceSequence.elapsed())));
    // By then the X count control, written first, carries no mark in every row.
    QVERIFY(panel.findChild<QWidget*>("numberOfXChannelsSpinBox")->styleSheet().isEmpty());
}

QTEST_MAIN(TestSettingsPanels)
#include "tst_settingspanels.moc"
