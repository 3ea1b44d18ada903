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
    void roundTripAgainstTheKit_data();
    void roundTripAgainstTheKit();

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
    QTest::newRow("out of range") << replaced(good, "\"address\": \"0x23\", \"width\": 1, \"value\": 5",
                                              "\"address\": \"0x23\", \"width\": 1, \"value\": 300")
                                  << QString("Parameter \"touch threshold X\": 300 is outside its range 0 to 255.");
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

void TestParameterProfile::roundTripAgainstTheKit_data()
{
    QTest::addColumn<int>("deviceMode");
    for (int mode : {0, 1, 4, 5, 6, 7})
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

QTEST_GUILESS_MAIN(TestParameterProfile)
#include "tst_parameterprofile.moc"
