// The firmware update dialog against the simulated kit: every command goes
// through the real ApplicationInterface, USB transport, frame decoder and
// processor to the kit's bootloader model.
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "firmware/heximage.h"
#include "firmware/rid7300ezivuviridevizaz.h"
#include "kitsim/kit/bootloader.h"
#include "kitsim/kit/kit.h"
#include "protocol/applicationinterface.h"

namespace {

kitsim::Kit& kit()
{
    return kitsim::kit();
}

const QString NewImage = QStringLiteral(FIRMWARE_FIXTURES "/firmware-3.0.hex");

QString information(const char* heading, int major, int minor, int identifier)
{
    return QStringLiteral("%1\nFirmware Version: %2.%3\nApplication ID: %4")
        .arg(QLatin1String(heading))
        .arg(major)
        .arg(minor)
        .arg(identifier);
}

// The kit in device mode 1 (identifier 0x0020) with its factory firmware 2.16.
const QString FactoryInformation = information("Firmware Information:", 2, 16, 0x20);
const QString BootloaderInformation = information("Bootloader Firmware Information:", 1, 0, 0xB1);

const QStringList LinesUpToTheFile = {
    QStringLiteral("Starting bootloading procedure:"),
    FactoryInformation,
    QStringLiteral("Reading current firmware information complete"),
    QStringLiteral("Entered bootloader complete"),
    BootloaderInformation,
    QStringLiteral("Checking firmware information complete complete"),
};

QByteArray littleEndian(quint32 value)
{
    QByteArray bytes;
    for (int k = 0; k < 4; ++k)
        bytes.append(char(value >> (8 * k)));
    return bytes;
}

QList<int> percents(const QStringList& lines, const QString& what)
{
    const QRegularExpression pattern(QStringLiteral("^%1 memory (\\d+) percent complete$").arg(what));
    QList<int> found;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = pattern.match(line);
        if (m.hasMatch())
            found.append(m.captured(1).toInt());
    }
    return found;
}

}

class TestFirmwareUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void updateProgramsTheImageAndTheNewVersionRuns();
    void failedRowsAreRetried();
    void rowFailures_data();
    void rowFailures();
    void ignoredEntrySequence();
    void abandonPath_data();
    void abandonPath();
    void retryAfterAbandonUpdates();
    void retryCancelsThePendingClose();
    void retryFinishesAnInterruptedUpdate();
    void windowStaysOpenWhileRunning();
    void unplugInTheMiddle();
    void bootloaderRegisters();

private:
    QStringList lines() const;
    QListWidget* list() const;
    QPushButton* retryButton() const;

    QTemporaryDir dir;
    std::unique_ptr<ApplicationInterface> link;
    std::unique_ptr<RID7300EzivuviridEvizaz> dialog;
    // Every line the progress list has shown, in order, including those
    // replaced later.
    QStringList added;
    QString chosenPath;
    int chooserCalls = 0;
    QByteArray factoryFlash;
};

void TestFirmwareUpdate::initTestCase()
{
    QVERIFY(dir.isValid());
}

void TestFirmwareUpdate::init()
{
    kit().reset();
    kit().setRealTime(false);
    kit().setFingerMotion(kitsim::FingerMotion::Still);
    kit().setDeviceMode(1);
    factoryFlash = kit().flashImage();

    link.reset(new ApplicationInterface);
    link->setLinkKind(ApplicationInterface::UsbBridgeLink);
    QVERIFY(link->connectDevice());
    QByteArray identification;
    QVERIFY(link->identifyController(identification));

    dialog.reset(new RID7300EzivuviridEvizaz(link.get()));
    added.clear();
    chosenPath = NewImage;
    chooserCalls = 0;
    dialog->setFileChooser([this](QWidget* parent) {
        ++chooserCalls;
        return parent == dialog.get() ? chosenPath : QString();
    });
    connect(list()->model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row)
            added.append(list()->item(row)->text());
    });
    connect(list()->model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last) {
                for (int row = first.row(); row <= last.row(); ++row)
                    added.append(list()->item(row)->text());
            });
}

void TestFirmwareUpdate::cleanup()
{
    dialog.reset();
    link.reset();
}

QListWidget* TestFirmwareUpdate::list() const
{
    return dialog->findChild<QListWidget*>(QStringLiteral("bootloaderProgressInformationListWidget"));
}

QPushButton* TestFirmwareUpdate::retryButton() const
{
    return dialog->findChild<QPushButton*>(QStringLiteral("retryBootloaderPushButton"));
}

QStringList TestFirmwareUpdate::lines() const
{
    QStringList result;
    for (int row = 0; row < list()->count(); ++row)
        result.append(list()->item(row)->text());
    return result;
}

void TestFirmwareUpdate::updateProgramsTheImageAndTheNewVersionRuns()
{
    HexImage expected;
    QVERIFY(expected.load(NewImage).ok());
    QSignalSpy reload(dialog.get(), &RID7300EzivuviridEvizaz::loadGUIRegistersSignal);
    kit().clearCommandLog();

    dialog->show();
    dialog->runBootloaderProcedure();

    const QStringList expectedLines = LinesUpToTheFile + QStringList{
        QStringLiteral("Parsing .hex file complete"),
        QStringLiteral("Unlocked flash control complete"),
        QStringLiteral("Erasing memory 100 percent complete"),
        QStringLiteral("Writing memory 100 percent complete"),
        QStringLiteral("Exit bootloader complete"),
        information("Firmware Information:", 3, 0, 0x20),
        QStringLiteral("Reading firmware information complete"),
        QStringLiteral("All steps complete - firmware updated successfully"),
        QStringLiteral("Closing window in 5 seconds"),
    };
    QCOMPARE(lines(), expectedLines);
    // Each percentage shown once, only as it grows, 0 to 100 with none left out.
    QList<int> all;
    for (int p = 0; p <= 100; ++p)
        all.append(p);
    QCOMPARE(percents(added, QStringLiteral("Erasing")), all);
    QCOMPARE(percents(added, QStringLiteral("Writing")), all);

    // The flash holds the image's range exactly; the bootloader's rows are untouched.
    const QByteArray flash = kit().flashImage();
    QCOMPARE(flash.mid(0x7C0), expected.image().mid(0x7C0, 0x4000 - 0x7C0));
    QCOMPARE(flash.left(0x7C0), factoryFlash.left(0x7C0));
    QVERIFY(!kit().inBootloader());
    QCOMPARE(kit().registers(0x00, 2), QByteArray::fromHex("0300"));

    // One row address command per row and pass, in the bridge's register
    // write form; the streams run again and the panels are asked to reload.
    int rowCommands = 0;
    for (const QByteArray& command : kit().commandLog())
        rowCommands += command.startsWith(QByteArray::fromHex("010807AA0021")) ? 1 : 0;
    QCOMPARE(rowCommands, 2 * 225);
    QVERIFY(kit().commandLog().contains(QByteArray::fromHex("010807AA0021C0070000")));
    QVERIFY(kit().configValue(0x20) != 0);
    QVERIFY(kit().configValue(0x34) != 0);
    QCOMPARE(reload.count(), 1);
    QVERIFY(retryButton()->isEnabled());

    // The window empties and closes itself five seconds later.
    QVERIFY(dialog->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 6000);
    QCOMPARE(list()->count(), 0);
}

void TestFirmwareUpdate::failedRowsAreRetried()
{
    // Code 1 fails a row without a line of its own; three checksum
    // mismatches on one row still leave it a fourth try.
    kit().failBootloaderCommand(kitsim::BootloaderCommand::EraseRow, 0x800, 1, 1);
    for (int attempt = 1; attempt <= 3; ++attempt)
        kit().failBootloaderCommand(kitsim::BootloaderCommand::WriteRow, 0x1000, attempt, 7);

    dialog->runBootloaderProcedure();

    QCOMPARE(lines().last(), QStringLiteral("Closing window in 5 seconds"));
    HexImage expected;
    QVERIFY(expected.load(NewImage).ok());
    QCOMPARE(kit().flashImage().mid(0x7C0), expected.image().mid(0x7C0, 0x4000 - 0x7C0));

    const int eraseFailure = added.indexOf(QStringLiteral(" "));
    QVERIFY(eraseFailure > 0);
    QVERIFY(added.at(eraseFailure - 1).startsWith(QLatin1String("Erasing memory")));
    const int firstMismatch = added.indexOf(QStringLiteral("Checksum mismatch error detected"));
    QVERIFY(firstMismatch > eraseFailure);
    QCOMPARE(added.mid(firstMismatch, 6), (QStringList{
        QStringLiteral("Checksum mismatch error detected"), QStringLiteral(" "),
        QStringLiteral("Checksum mismatch error detected"), QStringLiteral(" "),
        QStringLiteral("Checksum mismatch error detected"), QStringLiteral(" ")}));
    QCOMPARE(added.count(QStringLiteral(" ")), 4);
}

// A row that fails four times ends the erase or the write, with the error
// code's line (if it has one) and a blank line after each failure. The
// controller stays in its bootloader.
void TestFirmwareUpdate::rowFailures_data()
{
    QTest::addColumn<int>("command");  // kitsim::BootloaderCommand
    QTest::addColumn<int>("code");     // -1: the bootloader stops answering
    QTest::addColumn<QString>("failureLine");

    const int erase = int(kitsim::BootloaderCommand::EraseRow);
    const int write = int(kitsim::BootloaderCommand::WriteRow);
    QTest::newRow("erase, code 1") << erase << 1 << QString();
    QTest::newRow("erase, code 5") << erase << 5 << QString();
    const char* codeLines[] = {"Flash Erase Fail error detected", "Checksum mismatch error detected",
                               "Error block error detected", "Error flash write error detected",
                               "Address out of range error detected", "Bootloader locked error detected",
                               "Unrecognized command error detected", "Invalid number of bytes error detected",
                               "Invalid HEX file error detected"};
    for (int code = 6; code <= 14; ++code)
        QTest::addRow("erase, code %d", code) << erase << code << QString::fromLatin1(codeLines[code - 6]);
    QTest::newRow("erase, code 15") << erase << 15 << QString();
    QTest::newRow("erase, no answer") << erase << -1 << QStringLiteral("Failed to set row to erase");
    QTest::newRow("write, code 9") << write << 9 << QStringLiteral("Error flash write error detected");
    QTest::newRow("write, code 3") << write << 3 << QString();
    QTest::newRow("write, no answer") << write << -1 << QStringLiteral("Failed to set address of row to write");
}

void TestFirmwareUpdate::rowFailures()
{
    QFETCH(int, command);
    QFETCH(int, code);
    QFETCH(QString, failureLine);

    const auto bootloaderCommand = kitsim::BootloaderCommand(command);
    const bool erase = bootloaderCommand == kitsim::BootloaderCommand::EraseRow;
    if (code >= 0) {
        kit().failBootloaderCommand(bootloaderCommand, 0x7C0, 0, quint8(code));
    } else {
        // Check, unlock and its error read; then three transfers per erased row.
        kit().stopBootloaderAnswersAfter(erase ? 3 : 3 + 225 * 3);
    }

    dialog->runBootloaderProcedure();

    QStringList expected;
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (!failureLine.isEmpty())
            expected.append(failureLine);
        expected.append(QStringLiteral(" "));
    }
    expected.append(erase ? QStringLiteral("Failed to complete erasing memory")
                          : QStringLiteral("Failed to complete writing memory"));
    const QString passStart = erase ? QStringLiteral("Erasing memory 0 percent complete")
                                    : QStringLiteral("Writing memory 0 percent complete");
    const QStringList shown = lines();
    QCOMPARE(shown.mid(shown.indexOf(passStart) + 1), expected);
    QVERIFY(kit().inBootloader());
    QVERIFY(retryButton()->isEnabled());
    QVERIFY(!dialog->isRunning());
    if (erase)
        QCOMPARE(kit().flashImage(), factoryFlash);
}

void TestFirmwareUpdate::ignoredEntrySequence()
{
    kit().setBootloaderEntryIgnored(true);
    dialog->runBootloaderProcedure();

    QCOMPARE(lines(), (QStringList{
        QStringLiteral("Starting bootloading procedure:"),
        FactoryInformation,
        QStringLiteral("Reading current firmware information complete"),
        QStringLiteral("Entered bootloader complete"),
        QStringLiteral("Failed to enter bootloader"),
        QStringLiteral("Failed to complete verify firmware information"),
    }));
    QCOMPARE(chooserCalls, 0);
    QCOMPARE(kit().flashImage(), factoryFlash);
    QVERIFY(retryButton()->isEnabled());
}

// The HEX file cannot be used: the controller leaves its bootloader with its
// flash untouched, and the streams and the panels come back.
void TestFirmwareUpdate::abandonPath_data()
{
    QTest::addColumn<QString>("name");  // empty: the selection is cancelled
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    QFile sample(NewImage);
    QVERIFY(sample.open(QIODevice::ReadOnly));
    QList<QByteArray> records = sample.readAll().split('\n');
    // One data byte changed in line 100: the checksum no longer adds up.
    records[99][12] = records[99][12] == '0' ? '1' : '0';
    const QByteArray corrupt = records.join('\n');

    QTest::newRow("selection cancelled") << QString() << QByteArray() << "Canceled filed selection";
    QTest::newRow("corrupt record") << "corrupt.hex" << corrupt << "Invalid HEX record at line 100";
    QTest::newRow("no data in range") << "boot.hex" << QByteArray(":0400000000010203F6\n:00000001FF\n")
                                      << "No firmware data between 0x7C0 and 0x3FFF";
    QTest::newRow("not a .hex name") << "image.bin" << QByteArray(":01080000AA4D\n") << "Invalid file chosen";
}

void TestFirmwareUpdate::abandonPath()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    chosenPath.clear();
    if (!name.isEmpty()) {
        chosenPath = dir.filePath(name);
        QFile file(chosenPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    QSignalSpy reload(dialog.get(), &RID7300EzivuviridEvizaz::loadGUIRegistersSignal);

    dialog->runBootloaderProcedure();

    QCOMPARE(chooserCalls, 1);
    const QStringList expectedLines = LinesUpToTheFile + QStringList{
        message,
        QStringLiteral("Failed to complete parsing of .hex file"),
        QStringLiteral("Exited bootloader"),
        FactoryInformation,
        QStringLiteral("Read additional registers"),
        QStringLiteral("Click the 'X' button to close this window"),
        QStringLiteral("Click the 'Retry Bootloader' button to restart the bootloader"),
    };
    QCOMPARE(lines(), expectedLines);
    QCOMPARE(kit().flashImage(), factoryFlash);
    QVERIFY(!kit().inBootloader());
    QCOMPARE(kit().registers(0x00, 2), QByteArray::fromHex("0210"));
    QCOMPARE(reload.count(), 1);
    QVERIFY(kit().configValue(0x20) != 0);
    QVERIFY(retryButton()->isEnabled());
}

void TestFirmwareUpdate::retryAfterAbandonUpdates()
{
    chosenPath.clear();
    dialog->runBootloaderProcedure();
    QCOMPARE(lines().last(), QStringLiteral("Click the 'Retry Bootloader' button to restart the bootloader"));

    chosenPath = NewImage;
    QTest::mouseClick(retryButton(), Qt::LeftButton);

    QCOMPARE(lines().last(), QStringLiteral("Closing window in 5 seconds"));
    QCOMPARE(lines().first(), QStringLiteral("Starting bootloading procedure:"));
    QCOMPARE(kit().registers(0x00, 2), QByteArray::fromHex("0300"));
}

// A success closes the window five seconds later; a new run started in
// those seconds must not be cut off by that close.
void TestFirmwareUpdate::retryCancelsThePendingClose()
{
    dialog->show();
    dialog->runBootloaderProcedure();
    auto* closeTimer = dialog->findChild<QTimer*>(QStringLiteral("closeTimer"));
    QVERIFY(closeTimer);
    QVERIFY(closeTimer->isActive());

    chosenPath.clear();
    QTest::mouseClick(retryButton(), Qt::LeftButton);
    QVERIFY(!closeTimer->isActive());
    QCOMPARE(lines().last(), QStringLiteral("Click the 'Retry Bootloader' button to restart the bootloader"));
    QVERIFY(dialog->isVisible());
}

// An erase that failed leaves the controller in its bootloader, which then
// answers the first read of the next run with its own identity; Retry must
// still get through to a programmed flash.
void TestFirmwareUpdate::retryFinishesAnInterruptedUpdate()
{
    for (int attempt = 1; attempt <= 4; ++attempt)
        kit().failBootloaderCommand(kitsim::BootloaderCommand::EraseRow, 0x1000, attempt, 6);
    dialog->runBootloaderProcedure();
    QCOMPARE(lines().last(), QStringLiteral("Failed to complete erasing memory"));
    QVERIFY(kit().inBootloader());

    QTest::mouseClick(retryButton(), Qt::LeftButton);

    QCOMPARE(lines().mid(0, 6), (QStringList{
        QStringLiteral("Starting bootloading procedure:"),
        information("Firmware Information:", 1, 0, 0xB1),
        QStringLiteral("Reading current firmware information complete"),
        QStringLiteral("Entered bootloader complete"),
        BootloaderInformation,
        QStringLiteral("Checking firmware information complete complete"),
    }));
    QCOMPARE(lines().last(), QStringLiteral("Closing window in 5 seconds"));
    QVERIFY(!kit().inBootloader());
    QCOMPARE(kit().registers(0x00, 2), QByteArray::fromHex("0300"));
}

// Closing the window (its 'X' or Escape) waits until the procedure has ended.
void TestFirmwareUpdate::windowStaysOpenWhileRunning()
{
    kit().setBootloaderEntryIgnored(true);
    dialog->show();
    bool closedWhileRunning = true;
    QTimer::singleShot(0, this, [&] {
        QVERIFY(dialog->isRunning());
        closedWhileRunning = dialog->close();
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
    });
    dialog->runBootloaderProcedure();
    QVERIFY(!closedWhileRunning);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->close());
}

// The cable is pulled while rows are erased; the link reacts as the main
// window's hot-plug handling does, by closing. The procedure ends without
// hanging, and the controller, its program half erased, comes up in its
// bootloader when plugged in again.
void TestFirmwareUpdate::unplugInTheMiddle()
{
    kit().unplugAfterBootloaderTransfers(100);
    QTimer hotplug;
    connect(&hotplug, &QTimer::timeout, this, [this] {
        if (!kit().isPlugged() && link->isConnected())
            link->disconnectDevice();
    });
    hotplug.start(1);

    QElapsedTimer elapsed;
    elapsed.start();
    dialog->runBootloaderProcedure();
    hotplug.stop();

    // No command sat out its 3 s answer time-out: the closed link fails them at once.
    QVERIFY(elapsed.elapsed() < 3000);
    QCOMPARE(lines().last(), QStringLiteral("Failed to complete erasing memory"));
    QVERIFY(!dialog->isRunning());
    QVERIFY(retryButton()->isEnabled());
    QVERIFY(!kit().isPlugged());

    kit().replug();
    QVERIFY(kit().inBootloader());
    QCOMPARE(kit().flashImage().mid(0x7C0, 64), QByteArray(64, char(0xFF)));
}

// The bootloader model on its own terms, driven register by register.
void TestFirmwareUpdate::bootloaderRegisters()
{
    auto errorRegister = [this] {
        QByteArray response;
        return link->readRegisters(0x0F, 1, response) ? int(quint8(response.at(4))) : -1;
    };
    auto command = [&](quint32 row, quint8 value) {
        if (!link->writeRegisters(0x21, littleEndian(row)) || !link->writeRegister(0x20, value))
            return -1;
        return errorRegister();
    };

    // The entry sequence is not taken as application commands (0xEB holds
    // the store, restore, configure and baseline bits).
    link->setBootloaderMode(true);
    for (quint8 value : {0x10, 0xEB, 0x94, 0x60, 0x92})
        QVERIFY(link->writeRegister(0x04, value));
    QVERIFY(kit().inBootloader());
    QCOMPARE(kit().configureCount(), 0);
    QCOMPARE(kit().baselineCount(), 0);
    QByteArray identity;
    QVERIFY(link->readRegisters(0x00, 4, identity));
    QCOMPARE(identity.mid(4), QByteArray::fromHex("010000B1"));

    QCOMPARE(command(0x800, 0x04), 11);  // locked
    QCOMPARE(command(0x800, 0x08), 11);
    QCOMPARE(kit().flashImage(), factoryFlash);
    QCOMPARE(command(0, 0x10), 0);        // unlock
    QCOMPARE(command(0x780, 0x04), 10);   // the bootloader's own row
    QCOMPARE(command(0x801, 0x04), 10);   // not a row boundary
    QCOMPARE(command(0x4000, 0x04), 10);
    QCOMPARE(command(0x800, 0x55), 12);
    QCOMPARE(command(0x800, 0x04), 0);
    QCOMPARE(kit().flashImage().mid(0x800, 64), QByteArray(64, char(0xFF)));

    // Writing clears bits only: a row that was not erased keeps its zeros.
    QByteArray row(64, char(0x0F));
    QVERIFY(link->writeRegisters(0x28, row.left(32)));
    QVERIFY(link->writeRegisters(0x48, row.mid(32)));
    QCOMPARE(command(0x800, 0x08), 0);
    QCOMPARE(command(0x840, 0x08), 0);
    QCOMPARE(kit().flashImage().mid(0x800, 64), row);
    QByteArray anded = factoryFlash.mid(0x840, 64);
    for (char& c : anded)
        c = char(quint8(c) & 0x0F);
    QCOMPARE(kit().flashImage().mid(0x840, 64), anded);

    QCOMPARE(command(0, 0x01), 0);  // exit: the application runs again
    QVERIFY(!kit().inBootloader());
    QVERIFY(link->readRegisters(0x00, 4, identity = QByteArray()));
    QCOMPARE(identity.mid(4), QByteArray::fromHex("02100020"));
}

QTEST_MAIN(TestFirmwareUpdate)
#include "tst_firmwareupdate.moc"
