/*
 * Drives the interface-selection dialog through its named child widgets, with a fake port list and
 * a conf.ini in a fresh temporary folder for every test. Each port entry is seven strings: name,
 * description, manufacturer, serial number, location, vendor identifier and product identifier.
 * Tests check what the constructor restores from or writes to the file, what Apply stores and
 * reports through linkKind and serialSettings, how a modal run ends, how configurationFilePathFor
 * picks the file's folder, and how the bridge presence label follows the simulated kit being
 * unplugged and plugged in again.
 */
#include "app/interfaceselection.h"
#include "kitsim/kit/kit.h"
#include "tests/support/children.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Every field is derived from the name, so COM3 gives description "Adapter on COM3", location
// /dev/COM3, vendor 403 and product 6001, which lets a test tell whose details a label shows.
QList<QStringList> portsNamed(const QStringList &names)
{
    QList<QStringList> entries;
    for (const QString &name : names)
        entries.append({name, QStringLiteral("Adapter on ") + name, QStringLiteral("Maker"),
                        QStringLiteral("SN-") + name, QStringLiteral("/dev/") + name,
                        QStringLiteral("403"), QStringLiteral("6001")});
    return entries;
}

// Returns a marker instead of failing when the file cannot be opened, so a comparison against
// expected contents still fails with readable output.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// A failed check here only returns from this helper; the caller carries on, but the test is
// already recorded as failed.
void writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(contents), qint64(contents.size()));
}

QString text(QWidget *dialog, const char *comboName)
{
    return child<QComboBox>(dialog, comboName)->currentText();
}

// Fails with the missing text in the message rather than setting index -1 and leaving the box
// blank.
void select(QWidget *dialog, const char *comboName, const QString &itemText)
{
    QComboBox *box = child<QComboBox>(dialog, comboName);
    const int index = box->findText(itemText);
    QVERIFY2(index >= 0, qPrintable(itemText));
    box->setCurrentIndex(index);
}

// Runs once the modal dialog's own event loop is turning.
void whenModal(const std::function<void(QWidget *)> &action, int attempts = 200)
{
    // Polls every 10 ms, about two seconds in all, because exec() starts the dialog's loop only
    // after this was scheduled; if no modal widget ever appears the action never runs, which the
    // caller detects.
    QTimer::singleShot(10, [action, attempts]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal)
            action(modal);
        else if (attempts > 0)
            whenModal(action, attempts - 1);
    });
}

} // namespace

class TestInterfaceSelection : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void firstRunCreatesDefaultFileThenRestoresIt();
    void restoresFromFile_data();
    void restoresFromFile();
    void devicePathFromFileIsOffered_data();
    void devicePathFromFileIsOffered();
    void detailLabelsFollowSelectedPort();
    void noPortsShowsNotAvailable();
    void applyWithUartStoresSettings_data();
    void applyWithUartStoresSettings();
    void applyWithUsbLeavesFileAlone();
    void runModally_data();
    void runModally();
    void configurationLocation_data();
    void configurationLocation();
    void fallbackFolderIsCreatedAndUsed();
    void bridgePresenceIsShown();

private:
    // Recreated by init before every test function and data row, so each starts with no conf.ini.
    QScopedPointer<QTemporaryDir> dir;
    QString confPath() const { return dir->filePath(QStringLiteral("conf.ini")); }
};

void TestInterfaceSelection::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
}

// With no file the constructor writes a default naming COM1, yet leaves the first listed port,
// COM0, selected and the warning empty, and linkKind reads 2 before any Apply. The second dialog,
// built after the first is gone, finds COM1 listed and restores it with baud 115200, 8 bits and no
// parity, without rewriting the file.
void TestInterfaceSelection::firstRunCreatesDefaultFileThenRestoresIt()
{
    {
        InterfaceSelection first(confPath(), portsNamed({"COM0", "COM1"}));
        QCOMPARE(readFile(confPath()), QByteArray("[System.Setting]\ncomport=COM1\n"));
        QCOMPARE(child<QLabel>(&first, "warningInterfaceSelect")->text(), QString());
        QCOMPARE(text(&first, "serialPortInfoListBox"), QStringLiteral("COM0"));
        QCOMPARE(first.linkKind(), 2);
    }

    InterfaceSelection second(confPath(), portsNamed({"COM0", "COM1"}));
    QCOMPARE(text(&second, "serialPortInfoListBox"), QStringLiteral("COM1"));
    QCOMPARE(child<QLabel>(&second, "warningInterfaceSelect")->text(),
             QStringLiteral("Last config was auto loaded"));
    QCOMPARE(text(&second, "baudRateBox"), QStringLiteral("115200"));
    QCOMPARE(text(&second, "dataBitsBox"), QStringLiteral("8"));
    QCOMPARE(text(&second, "parityBox"), QStringLiteral("None"));
    QCOMPARE(readFile(confPath()), QByteArray("[System.Setting]\ncomport=COM1\n"));
}

void TestInterfaceSelection::restoresFromFile_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("bits");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<QString>("label");

    // Compared as the exact warning text whenever the stored port is found and loaded.
    const QString loaded = QStringLiteral("Last config was auto loaded");
    // Stop bits and flow control are stored but never restored: rows set them
    // to non-default values and the boxes must stay at "1" and "None".
    QTest::newRow("everything restored")
        << QByteArray("[System.Setting]\ncomport=COM2\nbaud=9600\nbits=7\nparity=2\nstopbits=2\nflowcontrol=1\n")
        << "COM2" << "9600" << "7" << "Even" << loaded;
    // Parity is stored as a number, here 3 for Odd and 2 for Even.
    QTest::newRow("odd parity")
        << QByteArray("[System.Setting]\ncomport=COM1\nparity=3\n")
        << "COM1" << "115200" << "8" << "Odd" << loaded;
    // A stored port is honoured only when a listed name matches exactly, case included; otherwise
    // none of the stored values is applied and the warning stays empty.
    QTest::newRow("stored port not present")
        << QByteArray("[System.Setting]\ncomport=COM9\nbaud=9600\nbits=7\nparity=2\n")
        << "COM1" << "115200" << "8" << "None" << QString();
    QTest::newRow("port name differs in case")
        << QByteArray("[System.Setting]\ncomport=com2\nbaud=9600\n")
        << "COM1" << "115200" << "8" << "None" << QString();
    // A missing port key, the marker "r" or keys outside System.Setting leave the warning reading
    // "temp" and every box at its default.
    QTest::newRow("no port key")
        << QByteArray("[System.Setting]\nbaud=9600\nbits=7\n")
        << "COM1" << "115200" << "8" << "None" << "temp";
    QTest::newRow("port key holds the absent marker")
        << QByteArray("[System.Setting]\ncomport=r\nbaud=9600\n")
        << "COM1" << "115200" << "8" << "None" << "temp";
    QTest::newRow("keys in another group")
        << QByteArray("[Other]\ncomport=COM2\nbaud=9600\n")
        << "COM1" << "115200" << "8" << "None" << "temp";
    // A value matching no item leaves just that box at its default while the port and the rest
    // still load.
    QTest::newRow("values matching no item")
        << QByteArray("[System.Setting]\ncomport=COM2\nbaud=12345\nbits=9\nparity=7\n")
        << "COM2" << "115200" << "8" << "None" << loaded;
    QTest::newRow("parity not a number")
        << QByteArray("[System.Setting]\ncomport=COM2\nbaud=57600\nparity=Even\n")
        << "COM2" << "57600" << "8" << "None" << loaded;
}

void TestInterfaceSelection::restoresFromFile()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, port);
    QFETCH(QString, baud);
    QFETCH(QString, bits);
    QFETCH(QString, parity);
    QFETCH(QString, label);

    writeFile(confPath(), contents);
    InterfaceSelection dialog(confPath(), portsNamed({"COM1", "COM2", "COM3"}));

    QCOMPARE(text(&dialog, "serialPortInfoListBox"), port);
    QCOMPARE(text(&dialog, "baudRateBox"), baud);
    QCOMPARE(text(&dialog, "dataBitsBox"), bits);
    QCOMPARE(text(&dialog, "parityBox"), parity);
    QCOMPARE(text(&dialog, "stopBitsBox"), QStringLiteral("1"));
    QCOMPARE(text(&dialog, "flowControlBox"), QStringLiteral("None"));
    QCOMPARE(child<QLabel>(&dialog, "warningInterfaceSelect")->text(), label);
    // Reading must never rewrite the user's file.
    QCOMPARE(readFile(confPath()), contents);
}

// The stored port may be a path; it is offered as an extra item only when absolute and naming an
// existing device, directly or through a symbolic link. A regular file, a missing path or a
// relative name, even one that resolves from the working folder, is dropped and the whole file
// ignored, so baud falls back to 115200.
void TestInterfaceSelection::devicePathFromFileIsOffered_data()
{
    QTest::addColumn<QString>("stored");  // {dir} stands for the test's folder
    QTest::addColumn<bool>("offered");

    // The system's port list never holds a pseudo-terminal; conf.ini can
    // still name one, or any terminal, by its path.
    QTest::newRow("device by its path") << "/dev/null" << true;
    QTest::newRow("link to a device") << "{dir}/kit" << true;
    QTest::newRow("regular file") << "{dir}/conf.ini" << false;
    QTest::newRow("path that is not there") << "/dev/padscope-no-such-port" << false;
    QTest::newRow("relative path") << "kit" << false;
}

void TestInterfaceSelection::devicePathFromFileIsOffered()
{
    QFETCH(QString, stored);
    QFETCH(bool, offered);
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), dir->filePath(QStringLiteral("kit"))));
    const QString workingDirectory = QDir::currentPath();
    // Restores the working folder even when a check returns early, since the change outlives this
    // test and the folder is deleted on the next init.
    const auto restore = qScopeGuard([&workingDirectory] { QDir::setCurrent(workingDirectory); });
    // Makes the relative row meaningful: "kit" exists from here, so rejecting it shows relative
    // names are refused, not merely missing.
    QVERIFY(QDir::setCurrent(dir->path()));
    const QString port = QString(stored).replace(QLatin1String("{dir}"), dir->path());
    writeFile(confPath(), "[System.Setting]\ncomport=" + port.toUtf8() + "\nbaud=57600\n");

    InterfaceSelection dialog(confPath(), portsNamed({"COM1"}));
    QComboBox *ports = child<QComboBox>(&dialog, "serialPortInfoListBox");
    // The offered path joins COM1 as a second item and becomes the selection.
    QCOMPARE(ports->count(), offered ? 2 : 1);
    QCOMPARE(ports->currentText(), offered ? port : QStringLiteral("COM1"));
    QCOMPARE(text(&dialog, "baudRateBox"), offered ? QStringLiteral("57600") : QStringLiteral("115200"));
    QCOMPARE(child<QLabel>(&dialog, "warningInterfaceSelect")->text(),
             offered ? QStringLiteral("Last config was auto loaded") : QString());
    if (!offered)
        return;
    QCOMPARE(child<QLabel>(&dialog, "descriptionLabel")->text(),
             QStringLiteral("Description: Serial device named in conf.ini"));
    // The location shows the resolved device, /dev/null, even when the stored path is the link.
    QCOMPARE(child<QLabel>(&dialog, "locationLabel")->text(), QStringLiteral("Location: /dev/null"));

    // Apply keeps the path, so that the next start offers it again.
    QTest::mouseClick(child<QPushButton>(&dialog, "ApplyBut"), Qt::LeftButton);
    QCOMPARE(dialog.serialSettings().portName, port);
    // A separate QSettings reads back what Apply wrote to disk, apart from the dialog's state.
    QSettings storedAgain(confPath(), QSettings::IniFormat);
    QCOMPARE(storedAgain.value("System.Setting/comport").toString(), port);
}

// The first port's fields are blanked except name and location, showing that an empty field prints
// its label prefix with nothing after, unlike the N/A used when no port exists; changing the index
// must refresh every label.
void TestInterfaceSelection::detailLabelsFollowSelectedPort()
{
    writeFile(confPath(), "[System.Setting]\ncomport=COM3\n");
    QList<QStringList> ports = portsNamed({"COM1", "COM3"});
    ports[0] = QStringList{"COM1", "", "", "", "/dev/ttyS0", "", ""};
    InterfaceSelection dialog(confPath(), ports);

    QCOMPARE(child<QLabel>(&dialog, "descriptionLabel")->text(), QStringLiteral("Description: Adapter on COM3"));
    QCOMPARE(child<QLabel>(&dialog, "locationLabel")->text(), QStringLiteral("Location: /dev/COM3"));
    QCOMPARE(child<QLabel>(&dialog, "vidLabel")->text(), QStringLiteral("Vendor Identifier: 403"));

    child<QComboBox>(&dialog, "serialPortInfoListBox")->setCurrentIndex(0);
    QCOMPARE(child<QLabel>(&dialog, "descriptionLabel")->text(), QStringLiteral("Description: "));
    QCOMPARE(child<QLabel>(&dialog, "serialNumberLabel")->text(), QStringLiteral("Serial number: "));
    QCOMPARE(child<QLabel>(&dialog, "locationLabel")->text(), QStringLiteral("Location: /dev/ttyS0"));
    QCOMPARE(child<QLabel>(&dialog, "pidLabel")->text(), QStringLiteral("Product Identifier: "));
}

void TestInterfaceSelection::noPortsShowsNotAvailable()
{
    // An empty port list leaves the box empty and every detail label at N/A.
    InterfaceSelection dialog(confPath(), {});
    QCOMPARE(child<QComboBox>(&dialog, "serialPortInfoListBox")->count(), 0);
    const QStringList expected{"descriptionLabel=Description: N/A", "manufacturerLabel=Manufacturer: N/A",
                               "serialNumberLabel=Serial number: N/A", "locationLabel=Location: N/A",
                               "vidLabel=Vendor Identifier: N/A", "pidLabel=Product Identifier: N/A"};
    for (const QString &pair : expected) {
        const QString name = pair.section('=', 0, 0);
        QCOMPARE(child<QLabel>(&dialog, qPrintable(name))->text(), pair.section('=', 1));
    }

    // Apply still accepts as a serial link, storing an empty port name and the default baud of
    // 115200.
    QTest::mouseClick(child<QPushButton>(&dialog, "ApplyBut"), Qt::LeftButton);
    QCOMPARE(dialog.linkKind(), 1);
    QCOMPARE(dialog.serialSettings().portName, QString());
    QSettings stored(confPath(), QSettings::IniFormat);
    // Asking with "r" as the default proves the key was written, with an empty value, rather than
    // missing.
    QCOMPARE(stored.value("System.Setting/comport", "r").toString(), QString());
    QCOMPARE(stored.value("System.Setting/baud").toInt(), 115200);
}

// The numbers column holds the stored integers: parity None 0, Even 2, Odd 3; stop bits 1 as 1, 2
// as 2, 1.5 as 3; flow control None 0, RTS/CTS 1, XON/XOFF 2.
void TestInterfaceSelection::applyWithUartStoresSettings_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("bits");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<QString>("stopBits");
    QTest::addColumn<QString>("flowControl");
    QTest::addColumn<QList<int>>("numbers"); // baud, bits, parity, stop bits, flow control

    QTest::newRow("COM3 115200 8E1.5 RTS/CTS")
        << "COM3" << "115200" << "8" << "Even" << "1.5" << "RTS/CTS" << QList<int>{115200, 8, 2, 3, 1};
    QTest::newRow("COM1 9600 5O2 XON/XOFF")
        << "COM1" << "9600" << "5" << "Odd" << "2" << "XON/XOFF" << QList<int>{9600, 5, 3, 2, 2};
    QTest::newRow("COM2 38400 6N1 none")
        << "COM2" << "38400" << "6" << "None" << "1" << "None" << QList<int>{38400, 6, 0, 1, 0};
}

void TestInterfaceSelection::applyWithUartStoresSettings()
{
    QFETCH(QString, port);
    QFETCH(QString, baud);
    QFETCH(QString, bits);
    QFETCH(QString, parity);
    QFETCH(QString, stopBits);
    QFETCH(QString, flowControl);
    QFETCH(QList<int>, numbers);

    InterfaceSelection dialog(confPath(), portsNamed({"COM1", "COM2", "COM3"}));
    select(&dialog, "serialPortInfoListBox", port);
    select(&dialog, "baudRateBox", baud);
    select(&dialog, "dataBitsBox", bits);
    select(&dialog, "parityBox", parity);
    select(&dialog, "stopBitsBox", stopBits);
    select(&dialog, "flowControlBox", flowControl);
    QTest::mouseClick(child<QPushButton>(&dialog, "ApplyBut"), Qt::LeftButton);

    // Apply through the serial radio reports linkKind 1 and accepts the dialog.
    QCOMPARE(dialog.linkKind(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const SerialSettings s = dialog.serialSettings();
    QCOMPARE(s.portName, port);
    QCOMPARE(s.baudRate, numbers[0]);
    QCOMPARE(s.baudRateText, baud);
    QCOMPARE(int(s.dataBits), numbers[1]);
    QCOMPARE(s.dataBitsText, bits);
    QCOMPARE(int(s.parity), numbers[2]);
    QCOMPARE(s.parityText, parity);
    QCOMPARE(int(s.stopBits), numbers[3]);
    QCOMPARE(s.stopBitsText, stopBits);
    QCOMPARE(int(s.flowControl), numbers[4]);
    QCOMPARE(s.flowControlText, flowControl);

    QSettings stored(confPath(), QSettings::IniFormat);
    // Exactly one group with six keys, so Apply writes no stray group or key.
    QCOMPARE(stored.childGroups(), QStringList{"System.Setting"});
    stored.beginGroup("System.Setting");
    QCOMPARE(stored.value("comport").toString(), port);
    QCOMPARE(stored.value("baud").toString(), QString::number(numbers[0]));
    QCOMPARE(stored.value("bits").toString(), QString::number(numbers[1]));
    QCOMPARE(stored.value("parity").toString(), QString::number(numbers[2]));
    QCOMPARE(stored.value("stopbits").toString(), QString::number(numbers[3]));
    QCOMPARE(stored.value("flowcontrol").toString(), QString::number(numbers[4]));
    QCOMPARE(stored.childKeys().size(), 6);
    stored.endGroup();

    // What was applied is what the next start offers.
    InterfaceSelection next(confPath(), portsNamed({"COM1", "COM2", "COM3"}));
    QCOMPARE(text(&next, "serialPortInfoListBox"), port);
    QCOMPARE(text(&next, "baudRateBox"), baud);
    QCOMPARE(text(&next, "dataBitsBox"), bits);
    QCOMPARE(text(&next, "parityBox"), parity);
}

// Choosing USB unchecks the serial radio; Apply then reports linkKind 0 and leaves the serial
// settings empty, even though the baud box was changed, and the file byte for byte as written.
void TestInterfaceSelection::applyWithUsbLeavesFileAlone()
{
    const QByteArray contents("[System.Setting]\ncomport=COM2\nbaud=9600\n");
    writeFile(confPath(), contents);
    InterfaceSelection dialog(confPath(), portsNamed({"COM1", "COM2"}));
    select(&dialog, "baudRateBox", "57600");
    QTest::mouseClick(child<QRadioButton>(&dialog, "USBRadio"), Qt::LeftButton);
    QVERIFY(!child<QRadioButton>(&dialog, "ComportRadio")->isChecked());
    QTest::mouseClick(child<QPushButton>(&dialog, "ApplyBut"), Qt::LeftButton);

    QCOMPARE(dialog.linkKind(), 0);
    QCOMPARE(dialog.serialSettings().portName, QString());
    QCOMPARE(dialog.serialSettings().baudRateText, QString());
    QCOMPARE(readFile(confPath()), contents);
}

// linkKind 0 is the USB bridge and 1 the serial port; 2 remains when the dialog closes without
// Apply, which exec reports as Rejected.
void TestInterfaceSelection::runModally_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("linkKind");
    QTest::addColumn<int>("result");

    QTest::newRow("USB bridge applied") << "usb" << 0 << int(QDialog::Accepted);
    QTest::newRow("UART applied") << "uart" << 1 << int(QDialog::Accepted);
    QTest::newRow("closed without Apply") << "close" << 2 << int(QDialog::Rejected);
}

void TestInterfaceSelection::runModally()
{
    QFETCH(QString, action);
    QFETCH(int, linkKind);
    QFETCH(int, result);

    InterfaceSelection dialog(confPath(), portsNamed({"COM1"}));
    dialog.setModal(true);
    bool answered = false;
    // Captures by reference, which holds because exec below keeps this frame running until the
    // dialog closes.
    whenModal([&](QWidget *modal) {
        answered = true;
        if (action == "close") {
            modal->close();
            return;
        }
        if (action == "usb")
            QTest::mouseClick(child<QRadioButton>(modal, "USBRadio"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(modal, "ApplyBut"), Qt::LeftButton);
    });
    // A guard so that a dialog nobody answered cannot hang the run.
    QTimer::singleShot(5000, &dialog, &QDialog::reject);

    QCOMPARE(dialog.exec(), result);
    // In the close row the guard's reject would give the same result, so answered is what proves
    // the scripted action ran.
    QVERIFY(answered);
    QCOMPARE(dialog.linkKind(), linkKind);
}

// The file goes beside the executable only when that path exists, is a folder and can be written;
// otherwise into the user folder. bin is created and notAFolder written as a file for each row, so
// a missing folder, a file in its place and a path under a file all fall back.
void TestInterfaceSelection::configurationLocation_data()
{
    QTest::addColumn<QString>("applicationFolder"); // relative to the temporary folder
    QTest::addColumn<bool>("besideExecutable");

    QTest::newRow("writable program folder") << "bin" << true;
    QTest::newRow("program folder missing") << "missing/bin" << false;
    QTest::newRow("file in place of the folder") << "notAFolder" << false;
    QTest::newRow("under a file, cannot be created") << "notAFolder/bin" << false;
}

void TestInterfaceSelection::configurationLocation()
{
    QFETCH(QString, applicationFolder);
    QFETCH(bool, besideExecutable);

    QVERIFY(QDir(dir->path()).mkpath("bin"));
    writeFile(dir->filePath("notAFolder"), "a file, not a folder");
    const QString applicationPath = dir->filePath(applicationFolder);
    const QString userPath = dir->filePath("user/config");

    const QString chosen = InterfaceSelection::configurationFilePathFor(applicationPath, userPath);
    QCOMPARE(chosen, QDir(besideExecutable ? applicationPath : userPath).filePath("conf.ini"));
    // The writability probe leaves nothing behind.
    QCOMPARE(QDir(dir->filePath("bin")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

// The fallback user folder does not exist yet, so the constructor must create it to write the
// default, which again names COM1 though only COM4 is listed; Apply stores COM4 and a later start
// restores it.
void TestInterfaceSelection::fallbackFolderIsCreatedAndUsed()
{
    writeFile(dir->filePath("installed"), "not a folder");
    const QString userFolder = dir->filePath("home/.config/padscope");
    const QString path = InterfaceSelection::configurationFilePathFor(dir->filePath("installed"), userFolder);
    QCOMPARE(path, userFolder + "/conf.ini");

    InterfaceSelection dialog(path, portsNamed({"COM4"}));
    QCOMPARE(readFile(path), QByteArray("[System.Setting]\ncomport=COM1\n"));
    QTest::mouseClick(child<QPushButton>(&dialog, "ApplyBut"), Qt::LeftButton);

    QSettings stored(path, QSettings::IniFormat);
    QCOMPARE(stored.value("System.Setting/comport").toString(), QStringLiteral("COM4"));
    InterfaceSelection next(path, portsNamed({"COM1", "COM4"}));
    QCOMPARE(text(&next, "serialPortInfoListBox"), QStringLiteral("COM4"));
}

// The serial port stays the default choice; beside it the dialog says
// whether the bridge is plugged in, as the HID enumeration lists it, and
// follows it being unplugged and plugged in again.
void TestInterfaceSelection::bridgePresenceIsShown()
{
    // Starts from a freshly reset simulated kit whose bridge is listed; the guard plugs it back in
    // even if a check fails, so later tests see it present.
    kitsim::kit().reset();
    auto replug = qScopeGuard([] { kitsim::kit().replug(); });
    InterfaceSelection dialog(confPath(), portsNamed({"ttyS0"}));
    QLabel *presence = child<QLabel>(&dialog, "bridgePresenceLabel");
    QVERIFY(child<QRadioButton>(&dialog, "ComportRadio")->isChecked());
    QCOMPARE(presence->text(), QStringLiteral("USB/I2C Bridge present: Tarvex USB/I2C Bridge (simulated)"));
    // A tooltip with details is set only while a bridge is listed and cleared once it is gone.
    QVERIFY(!presence->toolTip().isEmpty());

    kitsim::kit().unplug();
    // Makes the dialog look again at once rather than waiting for its own timer.
    dialog.refreshBridgePresence();
    QCOMPARE(presence->text(), QStringLiteral("No USB/I2C Bridge is plugged in"));
    QVERIFY(presence->toolTip().isEmpty());

    // The dialog looks again by itself while it is open.
    kitsim::kit().replug();
    // Waits up to five refresh periods, so one late tick still passes while a dialog that never
    // looks again times out.
    QTRY_COMPARE_WITH_TIMEOUT(presence->text(),
                              QStringLiteral("USB/I2C Bridge present: Tarvex USB/I2C Bridge (simulated)"),
                              InterfaceSelection::BridgePresenceRefreshMs * 5);
    // The presence changes nothing of the choice.
    QVERIFY(child<QRadioButton>(&dialog, "ComportRadio")->isChecked());
}

QTEST_MAIN(TestInterfaceSelection)
#include "tst_interfaceselection.moc"
