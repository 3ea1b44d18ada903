// The register panel against the simulated kit: parsing of the hexadecimal
// fields, reads and writes, the controller commands and their texts, and
// parameters that survive a power cycle once stored to flash.

#include <QtTest>

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <memory>

#include "app/registerpanel.h"
#include "panels/touchsettingspanel.h"
#include "kitsim/kit/kit.h"
#include "protocol/applicationinterface.h"
#include "tests/support/bytes.h"
#include "tests/support/kitlink.h"

namespace {

using kitsim::kit;

// Marks are compared as exact style sheet strings, so these must match the panel's text character
// for character; the command buttons use a spelling without blanks, kept apart in CommandGreen and
// CommandRed.
const QString Green = QStringLiteral("background-color: rgb(0, 255, 0);");
const QString Red = QStringLiteral("background-color: rgb(255, 0, 0);");
const QString Yellow = QStringLiteral("background-color: rgb(255, 255, 0);");
const QString CommandGreen = QStringLiteral("background-color:rgb(0,255,0);");
const QString CommandRed = QStringLiteral("background-color:rgb(255,0,0);");

// The commands the panel sent, without the read-backs the transport adds.
QList<QByteArray> panelCommands()
{
    QList<QByteArray> out;
    for (const QByteArray& command : kit().commandLog()) {
        // A read-back follows its write and reads registers the write wrote.
        const bool readBack = command.size() == 7 && quint8(command.at(4)) == 0x01 && !out.isEmpty()
                              && quint8(out.last().at(4)) == 0x00 && quint8(command.at(5)) >= quint8(out.last().at(5))
                              && quint8(command.at(5)) < quint8(out.last().at(5)) + out.last().size() - 6;
        if (!readBack)
            out << command;
    }
    return out;
}

} // namespace

// Each slot runs on the panel made fresh by init; slots that need a link open it themselves with
// connectKit and give the panel a raw pointer to it.
class TestRegisterPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readAndWrite_data();
    void readAndWrite();
    void failedReadAndWriteSayWhy_data();
    void failedReadAndWriteSayWhy();
    void marksClearAfterTheDelay();

    void controllerCommands_data();
    void controllerCommands();
    void controllerCommandFailure();
    void updateFirmware();
    void controllerCommandsCanBeDisabled();

    void storedParametersSurviveAPowerCycle();

private:
    // Looks widgets up by object name; an unknown name gives null, which the tests then
    // dereference, so these names must match the panel's form.
    QLineEdit* field(const char* name) const { return panel->findChild<QLineEdit*>(name); }
    QPushButton* button(const char* name) const { return panel->findChild<QPushButton*>(name); }

    // Only set by tests that connect; the panel receives link.get() and does not own the
    // interface.
    std::unique_ptr<ApplicationInterface> link;
    std::unique_ptr<RegisterPanel> panel;
    // Spies on transactionMessageSignal; the tests read the first argument of each emission as the
    // message text.
    std::unique_ptr<QSignalSpy> messages;
};

void TestRegisterPanel::init()
{
    // Every slot reaches the same kit through kit(), and panelCommands and updateFirmware read its
    // command log as holding only the current test's traffic, so the kit is reset before each
    // test.
    kit().reset();
    kit().setRealTime(false);
    panel = std::make_unique<RegisterPanel>();
    // The spy exists before any click so that it also counts the messages of parse failures that
    // never reach the kit.
    messages = std::make_unique<QSignalSpy>(panel.get(),
                                            &RegisterPanel::transactionMessageSignal);
}

void TestRegisterPanel::cleanup()
{
    // Torn down in dependency order: the spy watching the panel goes first, then the panel holding
    // the raw interface pointer, and only then the interface itself.
    messages.reset();
    panel.reset();
    link.reset();
}

void TestRegisterPanel::readAndWrite_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("second");  // bytes to read, or the data to write
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("marks");  // field=colour after the action

    // The fields are hexadecimal: "0B" asks for 11 bytes, and the frame carries address 0x20 at
    // byte 5 and count 0x0B at byte 6; the result field is marked green too.
    QTest::newRow("read 0B from 20")
        << "read" << "20" << "0B" << hex("010504aa01200b") << "Read 11 bytes from address 0x20."
        << QStringList{"addressLineEdit=green", "bytesLineEdit=green", "readRegisterRAMLineEdit=green"};
    // A parse failure sends nothing and marks the failing field red; the count field, though valid
    // here, gets no mark at all.
    QTest::newRow("read, address G1")
        << "read" << "G1" << "1" << QByteArray() << "Unable to process starting address field."
        << QStringList{"addressLineEdit=red", "bytesLineEdit=none"};
    // 0x1FF is well-formed hexadecimal but exceeds a byte, so it is not a register address.
    QTest::newRow("read, address 1FF is not a register")
        << "read" << "1FF" << "1" << QByteArray() << "Unable to process starting address field."
        << QStringList{"addressLineEdit=red"};
    // Hexadecimal 100 is 256, one more than a byte holds.
    QTest::newRow("read, count 100 does not fit a byte")
        << "read" << "20" << "100" << QByteArray() << "Unable to process bytes to read field."
        << QStringList{"addressLineEdit=green", "bytesLineEdit=red"};
    // Answered with the start address alone, which was then logged as a
    // communication error.
    QTest::newRow("read, count 0 is no read")
        << "read" << "20" << "0" << QByteArray() << "Unable to process bytes to read field."
        << QStringList{"addressLineEdit=green", "bytesLineEdit=red", "readRegisterRAMPushButton=none"};
    // A count of only blanks is handled as empty rather than as a parse failure, and both fields
    // are marked red.
    QTest::newRow("read, blank count")
        << "read" << "20" << "  " << QByteArray() << "Starting address or bytes to read field is empty."
        << QStringList{"addressLineEdit=red", "bytesLineEdit=red"};
    // Blanks separate data bytes, and a run of two blanks makes no empty byte: three data bytes
    // follow the 0x30 address.
    QTest::newRow("write three bytes, one and two blanks apart")
        << "write" << "30" << "1 2  ff" << hex("010706aa0030 0102ff")
        << "Wrote 3 bytes to address 0x30."
        << QStringList{"addressLineEdit=green", "writeRegisterRAMLineEdit=green", "writeRegisterRAMPushButton=green"};
    QTest::newRow("write, second part not hexadecimal")
        << "write" << "30" << "1 zz 3" << QByteArray() << "Unable to process writing bytes field."
        << QStringList{"writeRegisterRAMLineEdit=red"};
    QTest::newRow("write, data part 1FF is not a byte")
        << "write" << "30" << "1 1FF" << QByteArray() << "Unable to process writing bytes field."
        << QStringList{"writeRegisterRAMLineEdit=red"};
    QTest::newRow("write, address 130 is not a register")
        << "write" << "130" << "1" << QByteArray() << "Unable to process starting address field."
        << QStringList{"addressLineEdit=red"};
    QTest::newRow("write, empty address")
        << "write" << "" << "1" << QByteArray() << "Starting address field is empty."
        << QStringList{"addressLineEdit=red"};
    // An empty data field is a yellow warning, not an error, and the write button gets no mark.
    QTest::newRow("write, empty data field sends nothing")
        << "write" << "30" << "" << QByteArray() << "Writing bytes field is empty: nothing written to address 0x30."
        << QStringList{"writeRegisterRAMLineEdit=yellow", "writeRegisterRAMPushButton=none"};
    // The loop runs from 0 to maxWriteBytes inclusive, giving one entry more than a single command
    // carries.
    QString tooMany;
    for (int i = 0; i <= ApplicationInterface::maxWriteBytes(); ++i)
        tooMany += "1 ";
    QTest::newRow("write, more bytes than one command carries")
        << "write" << "30" << tooMany << QByteArray() << "Unable to process writing bytes field."
        << QStringList{"writeRegisterRAMLineEdit=red"};
}

void TestRegisterPanel::readAndWrite()
{
    QFETCH(QString, action);
    QFETCH(QString, address);
    QFETCH(QString, second);
    QFETCH(QByteArray, sent);
    QFETCH(QString, message);
    QFETCH(QStringList, marks);

    // connectKit's argument is the device mode, as controllerCommands passes its deviceMode
    // column; these rows use mode 1.
    link = connectKit(1);
    QVERIFY(link);
    panel->setApplicationInterface(link.get());
    field("addressLineEdit")->setText(address);
    if (action == "read") {
        field("bytesLineEdit")->setText(second);
        button("readRegisterRAMPushButton")->click();
    } else {
        field("writeRegisterRAMLineEdit")->setText(second);
        button("writeRegisterRAMPushButton")->click();
    }

    // Each row sends exactly its one frame or, when sent is empty, nothing at all.
    QCOMPARE(panelCommands(), sent.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{sent});
    // Each click yields exactly one message, whether the action succeeds or fails.
    QCOMPARE(messages->count(), 1);
    QCOMPARE(messages->at(0).at(0).toString(), message);
    // "none" maps to an empty QString, so such a mark asserts that the widget has no style sheet
    // at all.
    const QMap<QString, QString> colours = {{"green", Green}, {"red", Red}, {"yellow", Yellow}, {"none", QString()}};
    for (const QString& mark : marks) {
        const QStringList parts = mark.split('=');
        // findChild gives null for an unknown name, so a mistyped mark crashes the test instead of
        // failing it.
        QCOMPARE(panel->findChild<QWidget*>(parts.at(0))->styleSheet(), colours.value(parts.at(1)));
    }
    if (action == "read" && !sent.isEmpty()) {
        // The result shows one group per byte. Splitting on single blanks leaves empty strings
        // where blanks repeat, and these are removed before the 11 groups of a 0x0B read are
        // counted.
        QStringList groups = field("readRegisterRAMLineEdit")->text().split(' ');
        groups.removeAll(QString());
        QCOMPARE(groups.size(), 11);
        // The first group is "0x" plus the value of register 0x20 in lower-case hexadecimal
        // without padding, as arg formats it with width 0 and base 16.
        QCOMPARE(groups.at(0), QStringLiteral("0x%1").arg(kit().registerValue(0x20), 0, 16));
    }
    // A successful write must land in the kit's registers, not merely be sent.
    if (action == "write" && !sent.isEmpty())
        QCOMPARE(kit().registers(0x30, 3), hex("0102ff"));
}

void TestRegisterPanel::failedReadAndWriteSayWhy_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("message");

    QTest::newRow("read, kit reports a status")
        << "read" << true << "Unknown status of reading from address 0x20. Communication error: 0xe2.";
    QTest::newRow("write, kit reports a status")
        << "write" << true << "Unknown status of writing bytes to address 0x20. Communication error: 0xe2.";
    QTest::newRow("read, link closed") << "read" << false << "Unknown status of reading from address 0x20. No response found.";
    QTest::newRow("write, link closed")
        << "write" << false << "Unknown status of writing bytes to address 0x20. No response found.";
}

void TestRegisterPanel::failedReadAndWriteSayWhy()
{
    QFETCH(QString, action);
    QFETCH(bool, connected);
    QFETCH(QString, message);
    link = connectKit(1);
    QVERIFY(link);
    // Closing the link right after connecting makes the request go unanswered, so the armed kit
    // failure is never reached and the message says no response was found.
    if (!connected)
        link->disconnectDevice();
    panel->setApplicationInterface(link.get());
    // Arms the kit so that the next command fails with status 0xE2, which the panel's message
    // prints in lower case.
    kit().failNextCommands(1, 0xE2);
    // All three fields are filled, so either button has valid input and only the armed status or
    // the closed link can make it fail.
    field("addressLineEdit")->setText("20");
    field("bytesLineEdit")->setText("2");
    field("writeRegisterRAMLineEdit")->setText("7");
    button(action == "read" ? "readRegisterRAMPushButton" : "writeRegisterRAMPushButton")->click();
    QCOMPARE(messages->count(), 1);
    QCOMPARE(messages->at(0).at(0).toString(), message);
    // A failed transaction marks the pressed button red.
    QCOMPARE(button(action == "read" ? "readRegisterRAMPushButton" : "writeRegisterRAMPushButton")->styleSheet(), Red);
}

void TestRegisterPanel::marksClearAfterTheDelay()
{
    // No interface is set: the invalid address fails in parsing before any link is needed.
    field("addressLineEdit")->setText("G1");
    field("bytesLineEdit")->setText("1");
    button("readRegisterRAMPushButton")->click();
    QCOMPARE(field("addressLineEdit")->styleSheet(), Red);
    // The mark is still there after one second, and the retry lets it clear within one further
    // second, which bounds the delay to between one and about two seconds.
    QTest::qWait(1000);
    QCOMPARE(field("addressLineEdit")->styleSheet(), Red);
    QTRY_VERIFY_WITH_TIMEOUT(field("addressLineEdit")->styleSheet().isEmpty(), 1000);
}

void TestRegisterPanel::controllerCommands_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<int>("deviceMode");
    QTest::addColumn<QList<QByteArray>>("sent");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("reloads");
    QTest::addColumn<int>("pinConfigurations");

    // Each controller command is a single one-byte write. The rows' frames address register 0x04
    // in modes 0 and 1 and register 0x07 in mode 7, with a value that depends on the button.
    QTest::newRow("force baseline") << "forceBaselinePushButton" << 1 << QList<QByteArray>{hex("010504aa000401")}
                                    << QStringList{"Baselined controller."} << 0 << 0;
    QTest::newRow("force baseline, mode 7") << "forceBaselinePushButton" << 7
                                            << QList<QByteArray>{hex("010504aa000720")}
                                            << QStringList{"Baselined controller."} << 0 << 0;
    // In mode 1, configuring also reads 0x16 (22) registers from 0x75; in mode 0 only the write
    // goes out. In both modes the pin configuration signal fires once.
    QTest::newRow("configure, mode 1 reads the pin map")
        << "configureControllerPushButton" << 1 << QList<QByteArray>{hex("010504aa000420"), hex("010504aa017516")}
        << QStringList{"Configured controller.", "Read all pin map values"} << 0 << 1;
    QTest::newRow("configure, mode 0") << "configureControllerPushButton" << 0
                                       << QList<QByteArray>{hex("010504aa000420")}
                                       << QStringList{"Configured controller."} << 0 << 1;
    QTest::newRow("store to flash") << "storeParametersToFlashPushButton" << 1
                                    << QList<QByteArray>{hex("010504aa000480")}
                                    << QStringList{"Stored parameters to flash."} << 0 << 0;
    // Restoring defaults asks the GUI to reload its registers once and adds a second message line.
    QTest::newRow("restore defaults") << "restoreDefaultParametersPushButton" << 1
                                      << QList<QByteArray>{hex("010504aa000440")}
                                      << QStringList{"Restored default parameters.",
                                                     "Hotplug controller to complete restoration."}
                                      << 1 << 0;
}

void TestRegisterPanel::controllerCommands()
{
    QFETCH(QString, buttonName);
    QFETCH(int, deviceMode);
    QFETCH(QList<QByteArray>, sent);
    QFETCH(QStringList, lines);
    QFETCH(int, reloads);
    QFETCH(int, pinConfigurations);
    link = connectKit(deviceMode);
    QVERIFY(link);
    panel->setApplicationInterface(link.get());
    // The spies start before the click, so they count only this command's signals.
    QSignalSpy reload(panel.get(), &RegisterPanel::loadGUIRegistersSignal);
    QSignalSpy pins(panel.get(), &RegisterPanel::applyPinConfigurationSignal);
    // Configure is highlighted first to show which commands leave that highlight in place.
    panel->highlightConfigureControllerSlot();

    QPushButton* pressed = button(qPrintable(buttonName));
    pressed->click();

    QCOMPARE(panelCommands(), sent);
    QStringList actual;
    for (const auto& message : *messages)
        actual << message.at(0).toString();
    QCOMPARE(actual, lines);
    // Success marks the pressed button with the blank-free green.
    QCOMPARE(pressed->styleSheet(), CommandGreen);
    QCOMPARE(reload.count(), reloads);
    QCOMPARE(pins.count(), pinConfigurations);
    // The pressed button's mark must clear within two seconds.
    QTRY_VERIFY_WITH_TIMEOUT(pressed->styleSheet().isEmpty(), 2000);
    // The configure highlight stays until the configure command's own timer.
    QCOMPARE(button("configureControllerPushButton")->styleSheet().isEmpty(),
             buttonName == "configureControllerPushButton");
}

void TestRegisterPanel::controllerCommandFailure()
{
    link = connectKit(1);
    QVERIFY(link);
    panel->setApplicationInterface(link.get());
    QSignalSpy reload(panel.get(), &RegisterPanel::loadGUIRegistersSignal);
    // Status 0x21 makes the restore fail. The button turns red, yet the reload signal is still
    // emitted once, just as on success.
    kit().failNextCommands(1, 0x21);
    button("restoreDefaultParametersPushButton")->click();
    QCOMPARE(messages->count(), 1);
    QCOMPARE(messages->at(0).at(0).toString(),
             QStringLiteral("Unknown status of restoring default parameters. Communication error: 0x21."));
    QCOMPARE(button("restoreDefaultParametersPushButton")->styleSheet(), CommandRed);
    QCOMPARE(reload.count(), 1);
}

void TestRegisterPanel::updateFirmware()
{
    QSignalSpy update(panel.get(), &RegisterPanel::updateFirmwareSignal);
    // With no interface, the panel reports the closed port, marks the button red and emits
    // nothing.
    button("updateFirmwarePushButton")->click();  // no interface yet
    QCOMPARE(update.count(), 0);
    QCOMPARE(messages->at(0).at(0).toString(), QStringLiteral("Communication port is closed, cannot update firmware."));
    QCOMPARE(button("updateFirmwarePushButton")->styleSheet(), CommandRed);

    link = connectKit(1);
    QVERIFY(link);
    panel->setApplicationInterface(link.get());
    button("updateFirmwarePushButton")->click();
    // Once an interface is set, the click emits the update signal, adds no second message and
    // leaves the kit's command log empty, so the panel itself sends nothing to the kit.
    QCOMPARE(update.count(), 1);
    QCOMPARE(messages->count(), 1);
    QVERIFY(kit().commandLog().isEmpty());
}

void TestRegisterPanel::controllerCommandsCanBeDisabled()
{
    // The button goes off here and is then enabled again, so the check that follows proves that
    // disableControllerCommands disables it by itself.
    panel->setUpdateFirmwareEnabled(false);
    QVERIFY(!button("updateFirmwarePushButton")->isEnabled());
    panel->setUpdateFirmwareEnabled(true);
    panel->disableControllerCommands();
    for (const char* name : {"updateFirmwarePushButton", "restoreDefaultParametersPushButton",
                             "configureControllerPushButton", "storeParametersToFlashPushButton"})
        QVERIFY(!button(name)->isEnabled());
    // Forcing a baseline stays available when the other controller commands are turned off.
    QVERIFY(button("forceBaselinePushButton")->isEnabled());
}

// A threshold written from the touch panel and stored to flash comes back
// from the kit after a reconnect and a power cycle; restoring the defaults
// brings the firmware's own value back.
void TestRegisterPanel::storedParametersSurviveAPowerCycle()
{
    link = connectKit(1);
    QVERIFY(link);
    panel->setApplicationInterface(link.get());
    // Read before any write, so this is the firmware's own value of 0x23, the register that
    // touchThresholdXSpinBox writes in this test.
    const quint8 factory = kit().registerValue(0x23);
    TouchSettingsPanel touch;
    touch.setApplicationInterface(link.get());
    touch.findChild<QSpinBox*>("touchThresholdXSpinBox")->setValue(factory + 7);
    touch.findChild<QPushButton*>("writeToControllerPushButton")->click();
    // Stored after the write, so flash holds the changed threshold.
    button("storeParametersToFlashPushButton")->click();

    // The link is closed before the unplug and reopened after the replug, so the next read answers
    // from the kit after its power cycle.
    link->disconnectDevice();
    kit().unplug();
    kit().replug();
    QVERIFY(link->connectDevice());
    QByteArray answer;
    QVERIFY(link->readRegisters(0x23, 1, answer));
    // The register value sits at index 4, after the answer's four header bytes; both sides are
    // compared as quint8.
    QCOMPARE(quint8(answer.at(4)), quint8(factory + 7));

    // Defaults are restored over the open link, and the value is read back without another replug.
    button("restoreDefaultParametersPushButton")->click();
    answer.clear();
    QVERIFY(link->readRegisters(0x23, 1, answer));
    QCOMPARE(quint8(answer.at(4)), factory);
}

// QTEST_MAIN creates the application object that the panels' widgets need.
QTEST_MAIN(TestRegisterPanel)
#include "tst_registerpanel.moc"
