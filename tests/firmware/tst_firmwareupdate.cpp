// The firmware update dialog against the simulated kit: every command goes
// through the real ApplicationInterface, USB transport, frame decoder and
// processor to the kit's bootloader model.
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "firmware/bootloaderidentitystore.h"
#include "firmware/firmwareupdateprocedure.h"
#include "firmware/heximage.h"
#include "app/firmwareupdatedialog.h"
#include "kitsim/kit/bootloader.h"
#include "kitsim/kit/kit.h"
#include "protocol/applicationinterface.h"
#include "tests/support/bootloadertraffic.h"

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

const QString ResumeLine =
    QStringLiteral("The controller was already waiting in its bootloader: the update goes on from there");
const QString NewFirmwareNotStarted =
    QStringLiteral("The controller is still in its bootloader: the new firmware did not start");
const QString OldFirmwareNotStarted =
    QStringLiteral("The controller is still in its bootloader: its firmware did not start");
const QString NoProgramStart = QStringLiteral("The controller has no working program until a firmware update completes: ");
const QString DialogNoProgram = NoProgramStart
    + QStringLiteral("click the 'Retry Bootloader' button, or choose Update Firmware at any later time, to finish it");
// The sample's reset vector and configuration bytes.
const QString NotProgrammedLine =
    QStringLiteral("Not programmed, outside 0x7c0 to 0x3fff: 4 bytes from 0x0 to 0x3 (the bootloader's rows), 4 bytes "
                   "from 0x300000 to 0x300003 (outside program memory)");
const QString NoEndRecordWarning =
    QStringLiteral("Warning: The .hex file has no end-of-file record: it may be cut short");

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
    void retryAfterAnAbandonedRetry();
    void windowStaysOpenWhileRunning();
    void unplugInTheMiddle();
    void interruptedAndRefusedUpdates_data();
    void interruptedAndRefusedUpdates();
    void stopRequests_data();
    void stopRequests();
    void bootloaderRegisters();
    void skippedPausesAreAnsweredAsFailures_data();
    void skippedPausesAreAnsweredAsFailures();
    void failedUpdateKeepsTheLinkToTheBootloader_data();
    void failedUpdateKeepsTheLinkToTheBootloader();

private:
    // The first rows erased, then the erase fails at 0x1000: the controller
    // is left in its bootloader with no working program.
    void interruptUpdate();

    QStringList lines() const;
    QListWidget* list() const;
    QPushButton* retryButton() const;

    QTemporaryDir dir;
    std::unique_ptr<ApplicationInterface> link;
    std::unique_ptr<FirmwareUpdateDialog> dialog;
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
    // The remembered bootloader identities go to the user's settings.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
}

void TestFirmwareUpdate::init()
{
    QFile::remove(BootloaderIdentityStore::defaultFilePath());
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

    dialog.reset(new FirmwareUpdateDialog(link.get()));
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
    QSignalSpy reload(dialog.get(), &FirmwareUpdateDialog::loadGUIRegistersSignal);
    kit().clearCommandLog();

    dialog->show();
    dialog->runBootloaderProcedure();

    const QStringList expectedLines = LinesUpToTheFile + QStringList{
        NotProgrammedLine,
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
    // Nothing is left to finish: Retry comes back only after a failure.
    QVERIFY(!retryButton()->isEnabled());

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
    // Once a row has been erased, the program is gone until an update
    // completes; a bootloader that refused every erase of the first row, or
    // never took one, still holds it (the flash is compared below).
    if (!erase)
        expected.append(DialogNoProgram);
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
                                      << "No firmware data between 0x7c0 and 0x3fff";
    // Images the bootloader would not start, or that would leave a hole.
    QList<QByteArray> edited = sample.reset() ? sample.readAll().split('\n') : QList<QByteArray>();
    QVERIFY(edited.size() > 100);
    edited[99][0] = ';';
    QTest::newRow("';' start code") << "semicolon.hex" << edited.join('\n') << "Line 100 is not a HEX record";
    QTest::newRow("S-records") << "srecords.hex" << QByteArray("S00600004844521B\nS1070800010203049E\nS9030000FC\n")
                               << "Not an Intel HEX file (line 1 is an S-record)";
    edited[99][0] = ':';
    const int endRecord = edited.indexOf(":00000001FF");
    QVERIFY(endRecord > 0);
    QTest::newRow("no end-of-file record") << "cut.hex" << edited.mid(0, endRecord).join('\n')
                                           << "The .hex file has no end-of-file record: it may be cut short";
    QList<QByteArray> noFirstRow = edited;
    for (int line = 0; line < noFirstRow.size(); ++line) {
        // The four records of 16 bytes from 0x7C0 to 0x7FF.
        if (noFirstRow[line].startsWith(":1007C0") || noFirstRow[line].startsWith(":1007D0")
            || noFirstRow[line].startsWith(":1007E0") || noFirstRow[line].startsWith(":1007F0"))
            noFirstRow[line].clear();
    }
    QTest::newRow("no first row") << "nofirstrow.hex" << noFirstRow.join('\n')
                                  << "The .hex file holds no first application row (0x7c0 to 0x7ff): the bootloader "
                                     "would not start it";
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
    QSignalSpy reload(dialog.get(), &FirmwareUpdateDialog::loadGUIRegistersSignal);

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
// those seconds (Update Firmware again: Retry is off after a success) must
// not be cut off by that close.
void TestFirmwareUpdate::retryCancelsThePendingClose()
{
    dialog->show();
    dialog->runBootloaderProcedure();
    auto* closeTimer = dialog->findChild<QTimer*>(QStringLiteral("closeTimer"));
    QVERIFY(closeTimer);
    QVERIFY(closeTimer->isActive());
    QVERIFY(!retryButton()->isEnabled());

    chosenPath.clear();
    dialog->runBootloaderProcedure();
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
    QCOMPARE(lines().mid(lines().size() - 2),
             (QStringList{QStringLiteral("Failed to complete erasing memory"), DialogNoProgram}));
    QVERIFY(kit().inBootloader());

    QTest::mouseClick(retryButton(), Qt::LeftButton);

    QCOMPARE(lines().mid(0, 7), (QStringList{
        QStringLiteral("Starting bootloading procedure:"),
        information("Firmware Information:", 1, 0, 0xB1),
        QStringLiteral("Reading current firmware information complete"),
        QStringLiteral("Entered bootloader complete"),
        ResumeLine,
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
    QCOMPARE(lines().mid(lines().size() - 2),
             (QStringList{QStringLiteral("Failed to complete erasing memory"), DialogNoProgram}));
    QVERIFY(!dialog->isRunning());
    QVERIFY(retryButton()->isEnabled());
    QVERIFY(!kit().isPlugged());

    kit().replug();
    QVERIFY(kit().inBootloader());
    QCOMPARE(kit().flashImage().mid(0x7C0, 64), QByteArray(64, char(0xFF)));
}

// The bootloader model on its own terms, driven register by register.
// A stop asked for (the tool's Ctrl+C) ends the update where the controller
// is in a known state: untouched before the bootloader, back in its program
// before the first erase, in its bootloader after the row under way once
// erasing has begun; the exit and the last read are not cut short.
void TestFirmwareUpdate::stopRequests_data()
{
    QTest::addColumn<int>("step");  // FirmwareUpdateProcedure::Step where the stop is asked
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("stopLine");
    QTest::addColumn<bool>("inBootloader");

    using O = FirmwareUpdateProcedure::Outcome;
    using S = FirmwareUpdateProcedure::Step;
    QTest::newRow("reading the firmware information") << int(S::ReadFirmwareInformation) << 0 << int(O::Interrupted)
                                                      << "Stopped before entering the bootloader" << false;
    QTest::newRow("checking the bootloader") << int(S::CheckBootloader) << 0 << int(O::Interrupted)
                                             << "Stopped before erasing: leaving the bootloader" << false;
    QTest::newRow("unlocking") << int(S::UnlockFlash) << 0 << int(O::Interrupted)
                               << "Stopped before erasing: leaving the bootloader" << false;
    QTest::newRow("erasing") << int(S::EraseMemory) << 30 << int(O::Interrupted) << "Stopped at row 0x" << true;
    QTest::newRow("writing") << int(S::WriteMemory) << 50 << int(O::Interrupted) << "Stopped at row 0x" << true;
    QTest::newRow("leaving the bootloader") << int(S::ExitBootloader) << 0 << int(O::Updated) << QString() << false;
}

void TestFirmwareUpdate::stopRequests()
{
    QFETCH(int, step);
    QFETCH(int, percent);
    QFETCH(int, outcome);
    QFETCH(QString, stopLine);
    QFETCH(bool, inBootloader);

    FirmwareUpdateProcedure procedure(link.get());
    procedure.setImageSource([](HexImage& image) { return image.load(NewImage); });
    bool stop = false;
    procedure.setStopRequest([&stop] { return stop; });
    connect(&procedure, &FirmwareUpdateProcedure::stepProgressSignal, this,
            [&](FirmwareUpdateProcedure::Step running, int reached) {
                if (int(running) == step && reached >= percent)
                    stop = true;
            });
    QStringList shown;
    connect(&procedure, &FirmwareUpdateProcedure::lineAddedSignal, this, [&](const QString& line) { shown << line; });

    QCOMPARE(int(procedure.run()), outcome);
    QCOMPARE(kit().inBootloader(), inBootloader);
    QCOMPARE(procedure.stillInBootloader(), inBootloader);
    QCOMPARE(procedure.leftWithoutProgram(), inBootloader);
    if (!stopLine.isEmpty()) {
        const bool said = std::any_of(shown.cbegin(), shown.cend(),
                                      [&stopLine](const QString& line) { return line.startsWith(stopLine); });
        QVERIFY2(said, qPrintable(shown.join(QLatin1Char('|'))));
    }
    if (outcome == int(FirmwareUpdateProcedure::Outcome::Updated)) {
        QCOMPARE(kit().registers(0x00, 2), QByteArray::fromHex("0300"));
    } else if (!inBootloader) {
        // Back in the program it had, its flash untouched.
        QCOMPARE(kit().flashImage(), factoryFlash);
        QCOMPARE(kit().registers(0x00, 2), QByteArray::fromHex("0210"));
    } else {
        // Stopped between rows: neither the old program nor the new one.
        HexImage expected;
        QVERIFY(expected.load(NewImage).ok());
        QVERIFY(kit().flashImage() != factoryFlash);
        QVERIFY(kit().flashImage().mid(0x7C0) != expected.image().mid(0x7C0, 0x4000 - 0x7C0));
        QVERIFY(shown.last().startsWith(NoProgramStart));
    }
}

void TestFirmwareUpdate::bootloaderRegisters()
{
    auto errorRegister = [this] {
        QByteArray response;
        return link->readRegisters(0x0F, 1, response) ? int(quint8(response.at(4))) : -1;
    };
    // Each command is given the longest of the bootloader's pauses before its result is read.
    auto command = [&](quint32 row, quint8 value) {
        if (!link->writeRegisters(0x21, littleEndian(row)) || !link->writeRegister(0x20, value))
            return -1;
        QTest::qWait(10);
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
    QTest::qWait(kitsim::Bootloader::StartBusyMs + 10);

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

// Sends the bootloader entry sequence as the procedure does.
static bool enterBootloader(ApplicationInterface& link)
{
    link.setBootloaderMode(true);
    for (quint8 value : {0x10, 0xEB, 0x94, 0x60, 0x92}) {
        if (!link.writeRegister(0x04, value))
            return false;
    }
    return true;
}

// A command written to the bootloader, or a read of its error register, that
// comes sooner than the pause the update prescribes is answered as a failure
// (code 1), and a command that came too soon is not carried out: a procedure
// that skips a pause sees its rows fail.
void TestFirmwareUpdate::skippedPausesAreAnsweredAsFailures_data()
{
    QTest::addColumn<int>("first");      // bootloader command, or -1: the bootloader's start
    QTest::addColumn<quint32>("row");    // row of the first command
    QTest::addColumn<int>("busyMs");
    QTest::addColumn<int>("next");       // command written next, or -1: the error register read

    using B = kitsim::Bootloader;
    QTest::newRow("unlock sooner than 200 ms after the start") << -1 << 0u << int(B::StartBusyMs) << 0x10;
    QTest::newRow("error read sooner than 5 ms after the unlock") << 0x10 << 0u << int(B::UnlockBusyMs) << -1;
    QTest::newRow("error read sooner than 5 ms after a row erase") << 0x04 << 0x800u << int(B::EraseBusyMs) << -1;
    QTest::newRow("row erase sooner than 5 ms after a row erase") << 0x04 << 0x800u << int(B::EraseBusyMs) << 0x04;
    QTest::newRow("error read sooner than 1 ms after a row write") << 0x08 << 0x800u << int(B::WriteBusyMs) << -1;
    QTest::newRow("error read sooner than 100 ms after the last row's write")
        << 0x08 << quint32(B::LastRow) << int(B::LastRowWriteBusyMs) << -1;
}

void TestFirmwareUpdate::skippedPausesAreAnsweredAsFailures()
{
    QFETCH(int, first);
    QFETCH(quint32, row);
    QFETCH(int, busyMs);
    QFETCH(int, next);

    auto errorRegister = [this] {
        QByteArray response;
        return link->readRegisters(0x0F, 1, response) ? int(quint8(response.at(4))) : -1;
    };
    auto write = [this](quint32 address, quint8 value) {
        return link->writeRegisters(0x21, littleEndian(address)) && link->writeRegister(0x20, value);
    };

    QElapsedTimer sinceFirst;
    if (first < 0) {
        sinceFirst.start();
        QVERIFY(enterBootloader(*link));
    } else {
        QVERIFY(enterBootloader(*link));
        QTest::qWait(kitsim::Bootloader::StartBusyMs + 10);
        if (first != 0x10) {
            QVERIFY(write(0, 0x10));
            QTest::qWait(10);
            QVERIFY(write(row, 0x04));  // a write takes an erased row
            QTest::qWait(10);
            QCOMPARE(errorRegister(), 0);
        }
        QVERIFY(link->writeRegisters(0x21, littleEndian(row)));
        sinceFirst.start();
        QVERIFY(link->writeRegister(0x20, quint8(first)));
    }
    const QByteArray flashBefore = kit().flashImage();
    int code = -1;
    if (next < 0) {
        code = errorRegister();
    } else {
        QVERIFY(write(row + 0x40, quint8(next)));
    }
    // On a machine too busy to send the next request within the pause, the
    // kit rightly takes it; there is nothing to check then.
    if (sinceFirst.elapsed() >= busyMs)
        QSKIP("the next request did not leave within the pause");
    if (next < 0) {
        QCOMPARE(code, 1);
        QTest::qWait(busyMs + 10);
        QCOMPARE(errorRegister(), 0);  // the command itself went through
    } else {
        QTest::qWait(busyMs + 10);
        QCOMPARE(errorRegister(), 1);
        QCOMPARE(kit().flashImage(), flashBefore);
        if (next == 0x10) {
            // The unlock that came too soon was not carried out.
            QVERIFY(write(0x800, 0x04));
            QTest::qWait(10);
            QCOMPARE(errorRegister(), 11);
        }
    }
}

void TestFirmwareUpdate::interruptUpdate()
{
    for (int attempt = 1; attempt <= 4; ++attempt)
        kit().failBootloaderCommand(kitsim::BootloaderCommand::EraseRow, 0x1000, attempt, 6);
    dialog->runBootloaderProcedure();
    QVERIFY(lines().contains(QStringLiteral("Failed to complete erasing memory")));
    QCOMPARE(kit().flashImage().mid(0x7C0, 64), QByteArray(64, char(0xFF)));
}

namespace {
enum Scenario {
    ImageNotStarted,
    UnlockFails,
    ExitFails,
    ResumeAssertedToTheApplication,
    AbandonedAfterInterruption,
    FinishedOnANewLink,
    NothingRemembered,
    ResumeAsserted
};
}

// Runs through the procedure that must not end in a success while the
// controller is in its bootloader, and interrupted updates finished (or
// refused) later by a new procedure on a new link, after the cable was
// pulled and plugged back.
void TestFirmwareUpdate::interruptedAndRefusedUpdates_data()
{
    QTest::addColumn<int>("scenario");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("tail");  // the run's last lines
    QTest::addColumn<bool>("inBootloader");

    using O = FirmwareUpdateProcedure::Outcome;
    const QString noProgram = NoProgramStart + QStringLiteral("run it again");
    const QStringList updated{QStringLiteral("Reading firmware information complete"),
                              QStringLiteral("All steps complete - firmware updated successfully")};
    const QStringList notStarted{QStringLiteral("Writing memory 100 percent complete"), NewFirmwareNotStarted,
                                 QStringLiteral("Failed to complete exit bootloader"), noProgram};

    QTest::newRow("image the bootloader does not start") << int(ImageNotStarted) << int(O::Failed) << notStarted << true;
    QTest::newRow("unlock fails") << int(UnlockFails) << int(O::Failed)
                                  << QStringList{QStringLiteral("Bootloader locked error detected"),
                                                 QStringLiteral("Failed to complete unlocking of flash control")}
                                  << true;
    QTest::newRow("exit not taken") << int(ExitFails) << int(O::Failed) << notStarted << true;
    QTest::newRow("resume asserted, the application ignores the entry")
        << int(ResumeAssertedToTheApplication) << int(O::Failed)
        << QStringList{QStringLiteral("Failed to enter bootloader"),
                       QStringLiteral("Failed to complete verify firmware information")}
        << false;
    QTest::newRow("abandoned after an interrupted update")
        << int(AbandonedAfterInterruption) << int(O::Failed)
        << QStringList{QStringLiteral("Canceled filed selection"),
                       QStringLiteral("Failed to complete parsing of .hex file"), OldFirmwareNotStarted, noProgram}
        << true;
    QTest::newRow("interrupted update finished on a new link") << int(FinishedOnANewLink) << int(O::Updated) << updated
                                                               << false;
    QTest::newRow("interrupted, nothing remembered")
        << int(NothingRemembered) << int(O::Failed)
        << QStringList{QStringLiteral("Failed to enter bootloader"),
                       QStringLiteral("Failed to complete verify firmware information")}
        << true;
    QTest::newRow("interrupted, nothing remembered, resume asserted") << int(ResumeAsserted) << int(O::Updated)
                                                                       << updated << false;
}

void TestFirmwareUpdate::interruptedAndRefusedUpdates()
{
    QFETCH(int, scenario);
    QFETCH(int, outcome);
    QFETCH(QStringList, tail);
    QFETCH(bool, inBootloader);

    const bool afterInterruption = scenario >= AbandonedAfterInterruption;
    if (afterInterruption) {
        interruptUpdate();
        // The cable pulled and plugged back, the program started again; the
        // kit keeps its half-erased flash, without the fault that stopped the
        // erase.
        dialog.reset();
        link.reset();
        const QByteArray flash = kit().flashImage();
        kit().reset();
        kit().setRealTime(false);
        kit().setFingerMotion(kitsim::FingerMotion::Still);
        kit().setDeviceMode(1);
        kit().setFlashImage(flash);
        kit().unplug();
        kit().replug();
        QVERIFY(kit().inBootloader());
        link.reset(new ApplicationInterface);
        link->setLinkKind(ApplicationInterface::UsbBridgeLink);
        QVERIFY(link->connectDevice());
        QByteArray identification;
        QVERIFY(link->identifyController(identification));
        if (scenario == NothingRemembered || scenario == ResumeAsserted)
            QVERIFY(QFile::remove(BootloaderIdentityStore::defaultFilePath()));
    }
    if (scenario == UnlockFails)
        kit().failBootloaderCommand(kitsim::BootloaderCommand::Unlock, 0, 0, 11);
    if (scenario == ExitFails)
        kit().failBootloaderCommand(kitsim::BootloaderCommand::Exit, 0, 0, 12);
    if (scenario == ResumeAssertedToTheApplication)
        kit().setBootloaderEntryIgnored(true);

    // The first 450 lines of the image: no end-of-file record, and no
    // firmware information block at its end.
    QFile sample(NewImage);
    QVERIFY(sample.open(QIODevice::ReadOnly));
    const QList<QByteArray> records = sample.readAll().split('\n');
    const QString truncated = dir.filePath(QStringLiteral("truncated.hex"));
    QFile cut(truncated);
    QVERIFY(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cut.write(records.mid(0, 450).join('\n') + '\n');
    cut.close();
    const QString path = scenario == ImageNotStarted ? truncated
        : scenario == AbandonedAfterInterruption     ? QString()
                                                     : NewImage;

    FirmwareUpdateProcedure procedure(link.get());
    procedure.setFinishHint(QStringLiteral("run it again"));
    procedure.setResume(scenario == ResumeAsserted || scenario == ResumeAssertedToTheApplication);
    // The image cut short is flashed as a forced load flashes it.
    procedure.setImageSource([path, scenario](HexImage& image) {
        return image.load(path, scenario == ImageNotStarted ? HexImage::Load::Forced : HexImage::Load::Checked);
    });
    QStringList shown;
    connect(&procedure, &FirmwareUpdateProcedure::lineAddedSignal, this, [&](const QString& line) { shown << line; });
    connect(&procedure, &FirmwareUpdateProcedure::lastLineReplacedSignal, this,
            [&](const QString& line) { shown.last() = line; });

    QCOMPARE(int(procedure.run()), outcome);

    QCOMPARE(shown.mid(shown.size() - tail.size()), tail);
    QCOMPARE(kit().inBootloader(), inBootloader);
    QCOMPARE(procedure.leftWithoutProgram(), tail.last().startsWith(NoProgramStart));
    QVERIFY(!shown.contains(QStringLiteral("Exited bootloader")));
    QCOMPARE(shown.contains(NoEndRecordWarning), scenario == ImageNotStarted);
    QCOMPARE(shown.contains(ResumeLine), afterInterruption && scenario != NothingRemembered);
    if (outcome == int(FirmwareUpdateProcedure::Outcome::Updated)) {
        HexImage expected;
        QVERIFY(expected.load(NewImage).ok());
        QCOMPARE(kit().flashImage().mid(0x7C0), expected.image().mid(0x7C0, 0x4000 - 0x7C0));
        QCOMPARE(kit().registers(0x00, 2), QByteArray::fromHex("0300"));
    }
}

// The fault as a user met it: a Retry whose file selection is cancelled
// claimed to have left the bootloader, and every later Retry then stopped
// at "Failed to enter bootloader".
void TestFirmwareUpdate::retryAfterAnAbandonedRetry()
{
    interruptUpdate();

    chosenPath.clear();
    QTest::mouseClick(retryButton(), Qt::LeftButton);
    QCOMPARE(lines().mid(lines().size() - 2), (QStringList{OldFirmwareNotStarted, DialogNoProgram}));
    QVERIFY(!lines().contains(QStringLiteral("Exited bootloader")));
    QVERIFY(kit().inBootloader());

    chosenPath = NewImage;
    QTest::mouseClick(retryButton(), Qt::LeftButton);
    QVERIFY(lines().contains(ResumeLine));
    QCOMPARE(lines().last(), QStringLiteral("Closing window in 5 seconds"));
    QVERIFY(!kit().inBootloader());
    QCOMPARE(kit().registers(0x00, 2), QByteArray::fromHex("0300"));
}

// An erase that fails four times leaves the controller in its bootloader.
// The link must not take it for the application again: the device mode
// stays unknown, and what the panels send (a write with its read-back, a
// read, a controller command, a stream start) is refused unsent. The kit's
// own log of what it received is the oracle. The next update finishes from
// there with the bootloader's commands alone.
void TestFirmwareUpdate::failedUpdateKeepsTheLinkToTheBootloader_data()
{
    QTest::addColumn<quint32>("failingRow");
    QTest::newRow("every erase of the first row refused") << quint32(0x7C0);
    QTest::newRow("rows erased, then one fails") << quint32(0x1000);
}

void TestFirmwareUpdate::failedUpdateKeepsTheLinkToTheBootloader()
{
    QFETCH(quint32, failingRow);
    for (int attempt = 1; attempt <= 4; ++attempt)
        kit().failBootloaderCommand(kitsim::BootloaderCommand::EraseRow, failingRow, attempt, 6);
    QSignalSpy bootloaderSpy(link.get(), &ApplicationInterface::controllerInBootloaderSignal);
    dialog->runBootloaderProcedure();
    QVERIFY(lines().contains(QStringLiteral("Failed to complete erasing memory")));
    QVERIFY(kit().inBootloader());
    QCOMPARE(link->deviceMode(), int(ApplicationInterface::UnidentifiedDeviceMode));
    QCOMPARE(bootloaderSpy.count(), 1);
    QCOMPARE(bootloaderSpy.at(0).at(0).toBool(), true);

    kit().clearCommandLog();
    QByteArray response;
    // 0x20 is the bootloader's command register: 0x01 there would leave it.
    QVERIFY(!link->writeRegister(0x20, 0x01));
    QCOMPARE(link->commandRefusal(), ApplicationInterface::bootloaderRefusalText());
    QVERIFY(!link->writeRegisters(0x23, QByteArray::fromHex("6e58")));
    QVERIFY(!link->readRegisters(0x10, 6, response));
    QVERIFY(!link->sendControllerCommand(ApplicationInterface::ControllerCommand::StoreToFlash));
    QVERIFY(!link->startTouch(0));
    for (const QByteArray& command : kit().commandLog())
        QVERIFY2(quint8(command.at(4)) >= 0x80, command.toHex(' ').constData());  // the bridge's memory only
    for (quint8 slot : {0x20, 0x2A, 0x34, 0x3E})
        QCOMPARE(int(kit().configValue(slot)), 0);
    QVERIFY(kit().inBootloader());
    // The same read from the firmware update goes out.
    QVERIFY(!link->readRegisters(0x0F, 1, response));
    QVERIFY(link->readRegistersForUpdate(0x0F, 1, response));
    QVERIFY(link->commandRefusal().isEmpty());

    // Retry: straight on in the bootloader, nothing else sent to it.
    kit().clearCommandLog();
    QTest::mouseClick(retryButton(), Qt::LeftButton);
    QCOMPARE(lines().last(), QStringLiteral("Closing window in 5 seconds"));
    QCOMPARE(applicationCommandsInBootloader(kit().answerLog()), QStringList());
    QVERIFY(!kit().inBootloader());
    QCOMPARE(link->deviceMode(), 1);
    QVERIFY(!link->isControllerInBootloader());
    QVERIFY(link->writeRegister(0x23, 0x40));
    QCOMPARE(kit().registerValue(0x23), quint8(0x40));
}

QTEST_MAIN(TestFirmwareUpdate)
#include "tst_firmwareupdate.moc"
