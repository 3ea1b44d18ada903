// Parameter profiles: what a profile file must hold to be loaded, and a round
// trip against the simulated kit in every device mode it presents.

#include <QtTest>

#include <QTemporaryDir>

#include "config/parameterprofile.h"
#include "kitsim/kit/kit.h"
#include "protocol/applicationinterface.h"

namespace {

using kitsim::kit;

// A good profile of device mode 1, as text, so that rows can damage it.
QByteArray goodProfile()
{
    ParameterProfile profile;
    profile.deviceMode = 1;
    profile.applicationId = 0x0020;
    profile.firmwareVersion = QStringLiteral("1.2");
    profile.parameters = ParameterProfile::parametersOf(1);
    for (ParameterProfile::Parameter& parameter : profile.parameters)
        parameter.value = qMax(parameter.minimum, qMin(parameter.maximum, 5));
    return profile.toJson();
}

QByteArray replaced(QByteArray text, const QByteArray& from, const QByteArray& to)
{
    return text.replace(from, to);
}

} // namespace

class TestParameterProfile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loading_data();
    void loading();
    void fileIsStableAndDiffable();
    void readsTheEarlierForm();
    void writeRefusal_data();
    void writeRefusal();
    void roundTripAgainstTheKit_data();
    void roundTripAgainstTheKit();
    void loadWritesAsThePanels_data();
    void loadWritesAsThePanels();
    void readingSkipsAnEarlierWritesReadBack();

private:
    QTemporaryDir home;
};

void TestParameterProfile::initTestCase()
{
    QVERIFY(home.isValid());
    qputenv("HOME", home.path().toLocal8Bit());
}

void TestParameterProfile::loading_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");  // empty: loads

    const QByteArray good = goodProfile();
    QTest::newRow("good") << good << QString();
    QTest::newRow("damaged JSON") << good.left(good.size() / 2) << QString("The file is not a parameter profile (");
    QTest::newRow("not a profile") << QByteArray("{\"name\": \"x\"}") << QString("The file is not a parameter profile.");
    QTest::newRow("unknown version") << replaced(good, "\"version\": 1", "\"version\": 7")
                                     << QString("Unknown profile format version 7");
    QTest::newRow("another layout") << replaced(good, "\"layout\": \"B\"", "\"layout\": \"C\"")
                                    << QString("The profile's layout C does not belong to device mode 1 (layout B).");
    QTest::newRow("beyond its register") << replaced(good, "\"address\": \"0x23\", \"width\": 1, \"value\": 5",
                                                     "\"address\": \"0x23\", \"width\": 1, \"value\": 300")
                                         << QString("Parameter \"touch threshold X\": 300 is outside its range 0 to 255.");
    QTest::newRow("negative") << replaced(good, "\"address\": \"0x23\", \"width\": 1, \"value\": 5",
                                          "\"address\": \"0x23\", \"width\": 1, \"value\": -1")
                              << QString("Parameter \"touch threshold X\": -1 is outside its range 0 to 255.");
    // What a controller reported is kept, inside the panels' ranges or not
    // (a fresh controller's zero channel count, device mode 2's register
    // contents under the common names).
    QTest::newRow("outside the panel's range") << replaced(good, "\"address\": \"0x20\", \"width\": 1, \"value\": 5",
                                                           "\"address\": \"0x20\", \"width\": 1, \"value\": 0")
                                               << QString();
    QTest::newRow("16-bit value") << replaced(good, "\"address\": \"0x25\", \"width\": 2, \"value\": 5",
                                              "\"address\": \"0x25\", \"width\": 2, \"value\": 65535")
                                  << QString();
    QTest::newRow("name and address disagree")
        << replaced(good, "{\"name\": \"touch threshold X\"", "{\"name\": \"scan count\"")
        << QString("Parameter \"scan count\" at 0x23 disagrees with the register map");
    QTest::newRow("extra parameter")
        << replaced(good, "\"parameters\": [\n", "\"parameters\": [\n    {\"name\": \"x\", \"address\": \"0x10\", "
                                                   "\"width\": 1, \"value\": 1},\n")
        << QString("Parameter \"x\" at 0x10 is not in the register map of device mode 1.");
    QByteArray missing = good;
    const int line = missing.indexOf("{\"name\": \"scan count\"");
    missing.remove(line, missing.indexOf('\n', line) - line + 1);
    QTest::newRow("missing parameter") << missing << QString("The profile lacks parameter \"scan count\" (0x22).");
    // Register numbers in messages are lower-case hexadecimal, as the file has them.
    QByteArray missingLettered = good;
    const int letteredLine = missingLettered.indexOf("\"address\": \"0x3a\"");
    const int letteredStart = missingLettered.lastIndexOf('\n', letteredLine) + 1;
    missingLettered.remove(letteredStart, missingLettered.indexOf('\n', letteredLine) - letteredStart + 1);
    QTest::newRow("missing parameter at a lettered address")
        << missingLettered << QString("The profile lacks parameter \"X swipe distance threshold\" (0x3a).");
}

void TestParameterProfile::loading()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    ParameterProfile profile;
    QString reason;
    const bool loaded = ParameterProfile::fromJson(file, profile, reason);
    QCOMPARE(loaded, error.isEmpty());
    if (!loaded)
        QVERIFY2(reason.startsWith(error), qPrintable(reason));
    else
        QCOMPARE(profile.toJson(), file);
}

void TestParameterProfile::fileIsStableAndDiffable()
{
    const QByteArray text = goodProfile();
    QCOMPARE(goodProfile(), text);
    // One parameter per line.
    const int parameters = ParameterProfile::parametersOf(1).size();
    QCOMPARE(text.count("{\"name\": "), parameters);
    QCOMPARE(text.count('\n'), parameters + 10);
    // The sensor pin map is one row per register.
    QVERIFY(text.contains("{\"name\": \"pin map 21\", \"address\": \"0x8a\""));
    QCOMPARE(ParameterProfile().mismatchWith(7),
             QString("The profile is for device mode 8 (layout B); the controller is in device mode 7 (layout C)."));
}

// Files written before the identifier took the command-line tool's name
// and addresses their lower case still load, and are written in the
// current form.
void TestParameterProfile::readsTheEarlierForm()
{
    QByteArray earlier = replaced(goodProfile(), "\"applicationIdentifier\": \"0x20\"", "\"applicationId\": \"0x0020\"");
    earlier.replace("\"address\": \"0x8a\"", "\"address\": \"0x8A\"");
    QVERIFY(earlier.contains("\"applicationId\": \"0x0020\"") && earlier.contains("0x8A"));
    ParameterProfile profile;
    QString error;
    QVERIFY2(ParameterProfile::fromJson(earlier, profile, error), qPrintable(error));
    QCOMPARE(profile.applicationId, quint16(0x0020));
    QCOMPARE(profile.toJson(), goodProfile());
}

void TestParameterProfile::writeRefusal_data()
{
    QTest::addColumn<int>("deviceMode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("refusal");  // empty: a panel could send it
    QTest::newRow("channel count") << 1 << "number of X channels" << 22 << QString();
    QTest::newRow("zero channel count") << 1 << "number of X channels" << 0
                                        << "number of X channels: 0 is outside its range 3 to 22";
    QTest::newRow("axis inversion of device mode 2") << 2 << "invert X axis" << 30
                                                     << "invert X axis: 30 is outside its range 0 to 1";
    QTest::newRow("gesture mask") << 7 << "gesture mask" << 65535 << QString();
    for (int pin : {0, 2, 10, 29, 40})
        QTest::newRow(qPrintable(QString("pin %1").arg(pin))) << 1 << "pin map 0" << pin << QString();
    for (int pin : {3, 5, 9, 30, 39, 41, 255})
        QTest::newRow(qPrintable(QString("pin %1").arg(pin)))
            << 1 << "pin map 21" << pin
            << QString("pin map 21: %1 is not a sensor pin the sensor panel offers (0, 1, 2, 10 to 29, 40)").arg(pin);
}

void TestParameterProfile::writeRefusal()
{
    QFETCH(int, deviceMode);
    QFETCH(QString, name);
    QFETCH(int, value);
    QFETCH(QString, refusal);
    for (ParameterProfile::Parameter parameter : ParameterProfile::parametersOf(deviceMode)) {
        if (parameter.name != name)
            continue;
        parameter.value = value;
        QCOMPARE(ParameterProfile::writeRefusal(parameter), refusal);
        return;
    }
    QFAIL("no such parameter");
}

void TestParameterProfile::roundTripAgainstTheKit_data()
{
    QTest::addColumn<int>("deviceMode");
    for (int mode : {0, 1, 2, 4, 5, 6, 7, 8})
        QTest::newRow(qPrintable(QString("mode %1").arg(mode))) << mode;
}

// Saved from the controller, two registers changed on it: the comparison
// names those two and no other; put back, nothing differs.
void TestParameterProfile::roundTripAgainstTheKit()
{
    QFETCH(int, deviceMode);
    kit().reset();
    kit().setRealTime(false);
    kit().setDeviceMode(deviceMode);
    ApplicationInterface link;
    link.setLinkKind(ApplicationInterface::UsbBridgeLink);
    QVERIFY(link.connectDevice());
    QByteArray identification;
    QVERIFY(link.identifyController(identification));

    ParameterProfile saved;
    // A fresh controller's channel counts, below what the panel offers.
    kit().setRegister(0x20, 0);
    QString error;
    QVERIFY2(ParameterProfile::fromController(link, saved, error), qPrintable(error));
    QCOMPARE(saved.deviceMode, deviceMode);
    QVERIFY(saved.parameters.size() > 5);
    ParameterProfile reloaded;
    QVERIFY2(ParameterProfile::fromJson(saved.toJson(), reloaded, error), qPrintable(error));
    QCOMPARE(reloaded.parameters, saved.parameters);

    // Two writable one-byte parameters change on the controller.
    QVector<ParameterProfile::Parameter> changed;
    for (const ParameterProfile::Parameter& parameter : saved.parameters) {
        if (parameter.writable && parameter.width == 1 && parameter.maximum >= 2 && changed.size() < 2)
            changed.append(parameter);
    }
    QCOMPARE(changed.size(), 2);
    for (const ParameterProfile::Parameter& parameter : changed)
        kit().setRegister(parameter.address, quint8(parameter.value == 1 ? 2 : 1));

    QMap<quint8, quint8> registers;
    QVERIFY(ParameterProfile::readController(link, registers));
    const auto differences = saved.differencesFrom(registers);
    QCOMPARE(differences.size(), 2);
    QCOMPARE(differences.at(0).parameter.name, changed.at(0).name);
    QCOMPARE(differences.at(1).parameter.name, changed.at(1).name);

    for (const auto& difference : differences)
        QVERIFY(link.writeRegister(difference.parameter.address, quint8(difference.parameter.value)));
    registers.clear();
    QVERIFY(ParameterProfile::readController(link, registers));
    QVERIFY(saved.differencesFrom(registers).isEmpty());
    link.disconnectDevice();
}

// Loading writes the parameters as their panels do: the touch panel's
// table first, then the gesture panel's in its own order, then the sensor
// panel's; layout C's gesture mask in one write of both bytes, the tap hold
// time as two one-byte writes.
void TestParameterProfile::loadWritesAsThePanels_data()
{
    QTest::addColumn<int>("deviceMode");
    QTest::addColumn<QStringList>("changed");  // names, in the file's order
    QTest::addColumn<QStringList>("writes");   // "address:bytes" as sent, in order
    QTest::newRow("layout B") << 1
                              << QStringList{"number of X channels", "scan count", "tap timeout",
                                             "X swipe distance threshold", "pin map 2"}
                              << QStringList{"22:1", "3a:1", "37:1", "20:1", "77:1"};
    QTest::newRow("layout C") << 7 << QStringList{"gesture mask", "tap hold time", "palm cover threshold"}
                              << QStringList{"31:1", "32:1", "2a:2", "36:1"};
}

void TestParameterProfile::loadWritesAsThePanels()
{
    QFETCH(int, deviceMode);
    QFETCH(QStringList, changed);
    QFETCH(QStringList, writes);
    kit().reset();
    kit().setRealTime(false);
    kit().setDeviceMode(deviceMode);
    ApplicationInterface link;
    link.setLinkKind(ApplicationInterface::UsbBridgeLink);
    QVERIFY(link.connectDevice());
    QByteArray identification;
    QVERIFY(link.identifyController(identification));
    ParameterProfile profile;
    QString error;
    QVERIFY2(ParameterProfile::fromController(link, profile, error), qPrintable(error));
    for (ParameterProfile::Parameter& parameter : profile.parameters) {
        if (changed.contains(parameter.name))
            parameter.value = parameter.name.startsWith("pin map") ? (parameter.value == 40 ? 10 : 40)
                                                                   : (parameter.value == 3 ? 4 : 3) | (parameter.width == 2 ? 0x0100 : 0);
    }
    QMap<quint8, quint8> registers;
    QVERIFY(ParameterProfile::readController(link, registers));
    const auto differences = ParameterProfile::inWriteOrder(profile.differencesFrom(registers), deviceMode);
    QCOMPARE(differences.size(), changed.size());

    kit().clearCommandLog();
    for (const ParameterProfile::Difference& difference : differences) {
        QVERIFY(ParameterProfile::writeRefusal(difference.parameter).isEmpty());
        QVERIFY(ParameterProfile::writeParameter(link, difference.parameter));
    }
    QStringList sent;
    for (const QByteArray& command : kit().commandLog()) {
        if (command.size() > 6 && command.at(4) == 0x00)
            sent << QString("%1:%2").arg(quint8(command.at(5)), 0, 16).arg(quint8(command.at(1)) - 4);
    }
    QCOMPARE(sent, writes);
    registers.clear();
    QVERIFY(ParameterProfile::readController(link, registers));
    QVERIFY(profile.differencesFrom(registers).isEmpty());
    link.disconnectDevice();
}

// The read-back of a write at 0x20 carries the transactionID, commandID and
// start register of the parameter read that follows it: arriving while that
// read waits, it must not be taken for the read's answer (the registers
// after 0x20 would be missing and compare as 0).
void TestParameterProfile::readingSkipsAnEarlierWritesReadBack()
{
    kit().reset();
    kit().setRealTime(true);
    kit().setDeviceMode(1);
    ApplicationInterface link;
    link.setLinkKind(ApplicationInterface::UsbBridgeLink);
    QVERIFY(link.connectDevice());
    QByteArray identification;
    QVERIFY(link.identifyController(identification));
    const QByteArray expected = kit().registers(0x20, 11);

    // The read's own answer comes late; a read-back frame of the one
    // register 0x20 (same transactionID and start register, fewer values)
    // comes while it waits and must not be taken for it.
    kit().setAnswerDelay(200);
    QTimer::singleShot(50, [] {
        kit().injectStream(QByteArray::fromHex("05aa0100") + kit().registers(0x20, 1).prepend(char(0x20)));
    });
    QMap<quint8, quint8> registers;
    QVERIFY(ParameterProfile::readController(link, registers));
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(int(registers.value(quint8(0x20 + i), 0xFF)), int(quint8(expected.at(i))));
    kit().setAnswerDelay(0);
    link.disconnectDevice();
}

QTEST_GUILESS_MAIN(TestParameterProfile)
#include "tst_parameterprofile.moc"
