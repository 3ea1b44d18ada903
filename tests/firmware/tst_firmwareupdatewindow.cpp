// The firmware update as the user reaches it: the real MainWindow against the
// simulated kit, its startBootloaderProcedureSlot (what Update Firmware
// calls), and the About box afterwards.
#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "app/interfaceselection.h"
#include "app/mainwindow.h"
#include "app/firmwareupdatedialog.h"
#include "kitsim/kit/bootloader.h"
#include "kitsim/kit/kit.h"
#include "panels/touchsettingspanel.h"
#include "tests/support/modalanswerer.h"
#include "tests/support/transactionlog.h"

class TestFirmwareUpdateWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void updateShowsTheNewVersionInTheAboutBox();
    void unstoredParametersAreAskedAbout_data();
    void unstoredParametersAreAskedAbout();
    void rowsAndOutcomeShown_data();
    void rowsAndOutcomeShown();

private:
    QTemporaryDir temp;
};

void TestFirmwareUpdateWindow::initTestCase()
{
    QVERIFY(temp.isValid());
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", temp.path().toLocal8Bit());
}

void TestFirmwareUpdateWindow::init()
{
    kitsim::kit().reset();
    kitsim::kit().setRealTime(false);
    kitsim::kit().setDeviceMode(1);
}

void TestFirmwareUpdateWindow::updateShowsTheNewVersionInTheAboutBox()
{
    // The start-up interface dialog is answered with the USB bridge.
    auto answerer = std::make_unique<ModalAnswerer>();
    MainWindow window(InterfaceSelection::modalChooser(temp.filePath(QStringLiteral("conf.ini"))), qApp);
    answerer.reset();
    QVERIFY(window.applicationInterface().isConnected());

    // The dialog exists from start-up on, hidden until used.
    auto* dialog = window.findChild<FirmwareUpdateDialog*>();
    QVERIFY(dialog);
    QVERIFY(!dialog->isVisible());
    dialog->setFileChooser([](QWidget*) { return QStringLiteral(FIRMWARE_FIXTURES "/firmware-2.17.hex"); });
    const int loadsBefore = transactionLog(window).count(QStringLiteral("Succesful in reading all GUI registers"));

    window.startBootloaderProcedureSlot();

    QVERIFY(dialog->isVisible());
    auto* progress = dialog->findChild<QListWidget*>(QStringLiteral("bootloaderProgressInformationListWidget"));
    QCOMPARE(progress->item(progress->count() - 1)->text(), QStringLiteral("Closing window in 5 seconds"));
    // The panels were asked to read the controller's registers again.
    QCOMPARE(transactionLog(window).count(QStringLiteral("Succesful in reading all GUI registers")), loadsBefore + 1);
    // The status bar names the new firmware.
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("statusFirmwareLabel"))->text(),
             QStringLiteral("Firmware 2.17, ID 0x20"));

    window.findChild<QAction*>(QStringLiteral("actionInformation"))->trigger();
    auto* about = window.findChild<QLabel*>(QStringLiteral("controllerInformationLabel"));
    QVERIFY(about);
    QTRY_VERIFY(about->text().contains(QLatin1String("Firmware Version: 2.17\n")));
}

// Thresholds written in the window and not stored would be lost by the
// controller's restart into its bootloader: before anything is sent the user
// is asked to store them first, go on, or cancel. The kit's RAM and flash
// registers tell what each answer did (the file is then cancelled, so the
// update restarts the controller on the abandon path without changing its
// firmware).
void TestFirmwareUpdateWindow::unstoredParametersAreAskedAbout_data()
{
    // The register panel's command clicked after the write (none: "").
    QTest::addColumn<QString>("commandBefore");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("updateRan");
    QTest::addColumn<bool>("storedAfter");
    QTest::addColumn<bool>("keptInRam");

    const QString none;
    QTest::newRow("store them first") << none << QStringLiteral("Store Them First") << true << true << true << true;
    QTest::newRow("go on") << none << QStringLiteral("Go On Without Them") << true << true << false << false;
    QTest::newRow("cancel") << none << QStringLiteral("Cancel") << true << false << false << true;
    QTest::newRow("stored with the panel's button")
        << QStringLiteral("storeParametersToFlashPushButton") << none << false << true << true << true;
    QTest::newRow("defaults restored with the panel's button")
        << QStringLiteral("restoreDefaultParametersPushButton") << none << false << true << false << false;
}

void TestFirmwareUpdateWindow::unstoredParametersAreAskedAbout()
{
    QFETCH(QString, commandBefore);
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    QFETCH(bool, updateRan);
    QFETCH(bool, storedAfter);
    QFETCH(bool, keptInRam);

    kitsim::kit().reset();
    kitsim::kit().setRealTime(false);
    kitsim::kit().setDeviceMode(1);
    const QByteArray factory = kitsim::kit().flashRegisters();
    auto answerer = std::make_unique<ModalAnswerer>();
    MainWindow window(InterfaceSelection::modalChooser(temp.filePath(QStringLiteral("conf.ini"))), qApp);
    QVERIFY(window.applicationInterface().isConnected());
    auto* dialog = window.findChild<FirmwareUpdateDialog*>();
    dialog->setFileChooser([](QWidget*) { return QString(); });

    auto* touch = window.findChild<TouchSettingsPanel*>();
    touch->findChild<QSpinBox*>(QStringLiteral("touchThresholdXSpinBox"))->setValue(110);
    touch->findChild<QSpinBox*>(QStringLiteral("touchThresholdYSpinBox"))->setValue(88);
    QTest::mouseClick(touch->findChild<QPushButton*>(QStringLiteral("writeToControllerPushButton")), Qt::LeftButton);
    QCOMPARE(kitsim::kit().registerValue(0x23), quint8(110));
    QCOMPARE(kitsim::kit().registerValue(0x24), quint8(88));
    if (!commandBefore.isEmpty())
        QTest::mouseClick(window.findChild<QPushButton*>(commandBefore), Qt::LeftButton);

    answerer->messageBoxTexts.clear();
    answerer->clickButton = answer;
    kitsim::kit().clearCommandLog();
    window.startBootloaderProcedureSlot();

    QVERIFY2(answerer->messageBoxTexts.size() == (asked ? 1 : 0), qPrintable(answerer->messageBoxTexts.join(QLatin1Char('\n'))));
    if (asked)
        QVERIFY2(answerer->messageBoxTexts.first().contains(QLatin1String("not stored")),
                 qPrintable(answerer->messageBoxTexts.first()));
    QCOMPARE(dialog->isVisible(), updateRan);
    QCOMPARE(kitsim::kit().bootloaderTransfers() > 0, updateRan);
    if (!updateRan)
        QCOMPARE(kitsim::kit().commandLog(), QList<QByteArray>());
    QVERIFY(!kitsim::kit().inBootloader());
    const QByteArray thresholds = QByteArray::fromHex("6e58");
    QCOMPARE(kitsim::kit().flashRegisters().mid(0x23, 2), storedAfter ? thresholds : factory.mid(0x23, 2));
    QCOMPARE(kitsim::kit().registers(0x23, 2), keptInRam ? thresholds : factory.mid(0x23, 2));
    dialog->close();
}

namespace {
// The kit's program flash: the bootloader below 0x7C0, the application's
// 64-byte rows from there to the end of its 16 KiB.
constexpr int ApplicationStart = 0x7C0;
constexpr int FlashRowSize = 64;

// The application's rows, from the first, that hold the image's bytes.
int rowsHolding(const QByteArray& flash, const QByteArray& image)
{
    int rows = 0;
    for (int at = ApplicationStart; at + FlashRowSize <= flash.size(); at += FlashRowSize, ++rows) {
        if (flash.mid(at, FlashRowSize) != image.mid(at, FlashRowSize))
            break;
    }
    return rows;
}
} // namespace

// The progress bar counts the rows the kit's flash has taken while the
// write runs; the main log's last line names the version the kit runs
// afterwards (the version its flashed image carries), or the failure; Retry
// is offered only when there is something left to finish.
void TestFirmwareUpdateWindow::rowsAndOutcomeShown_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("failingWriteCode");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("retryOffered");

    QTest::newRow("updated") << QStringLiteral(FIRMWARE_FIXTURES "/firmware-3.0.hex") << 0
                             << QStringLiteral("Firmware updated to %1.%2") << false;
    QTest::newRow("write refused")
        << QStringLiteral(FIRMWARE_FIXTURES "/firmware-3.0.hex") << 9
        << QStringLiteral("Firmware update failed: Failed to complete writing memory; the controller has no "
                          "working program until an update completes")
        << true;
    QTest::newRow("no file") << QString() << 0
                             << QStringLiteral("Firmware not updated: no usable HEX file; firmware %1.%2 runs as before")
                             << true;
}

void TestFirmwareUpdateWindow::rowsAndOutcomeShown()
{
    QFETCH(QString, file);
    QFETCH(int, failingWriteCode);
    QFETCH(QString, outcome);
    QFETCH(bool, retryOffered);

    auto answerer = std::make_unique<ModalAnswerer>();
    MainWindow window(InterfaceSelection::modalChooser(temp.filePath(QStringLiteral("conf.ini"))), qApp);
    answerer.reset();
    QVERIFY(window.applicationInterface().isConnected());
    if (failingWriteCode)
        kitsim::kit().failBootloaderCommand(kitsim::BootloaderCommand::WriteRow, kitsim::Bootloader::AnyRow, 0,
                                            quint8(failingWriteCode));
    auto* dialog = window.findChild<FirmwareUpdateDialog*>();
    dialog->setFileChooser([file](QWidget*) { return file; });
    auto* bar = dialog->findChild<QProgressBar*>(QStringLiteral("bootloaderRowsProgressBar"));
    QVERIFY(bar);

    // What the bar says while the procedure turns the event loop, beside
    // what the kit's flash holds at that moment.
    struct Sample {
        int value, maximum, flashRows;
        QString text;
    };
    QList<Sample> writing;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, [&] {
        if (bar->isVisible() && bar->format().startsWith(QLatin1String("Writing")))
            writing.append({bar->value(), bar->maximum(), rowsHolding(kitsim::kit().flashImage(), dialog->image()),
                            bar->text()});
    });
    sampler.start(0);
    window.startBootloaderProcedureSlot();
    sampler.stop();

    const int applicationRows = (kitsim::kit().flashImage().size() - ApplicationStart) / FlashRowSize;
    QCOMPARE(applicationRows, 225);
    if (!file.isEmpty()) {
        // Every row written shows (the write's pauses turn the event loop).
        QVERIFY(!writing.isEmpty());
        if (!failingWriteCode)
            QVERIFY2(writing.size() > applicationRows / 2, qPrintable(QString::number(writing.size())));
        for (const Sample& s : writing) {
            QCOMPARE(s.maximum, applicationRows);
            // A row counts once the bootloader has confirmed it: the flash
            // may hold the row under way already.
            QVERIFY2(s.flashRows == s.value || s.flashRows == s.value + 1,
                     qPrintable(QStringLiteral("bar %1, flash %2 rows").arg(s.value).arg(s.flashRows)));
            QCOMPARE(s.text, QStringLiteral("Writing: %1 of %2 rows").arg(s.value).arg(applicationRows));
        }
        QCOMPARE(bar->value(), failingWriteCode ? 0 : applicationRows);
    } else {
        QVERIFY(!bar->isVisible());
    }

    if (outcome.contains(QLatin1String("%1")))
        outcome = outcome.arg(kitsim::kit().registerValue(0)).arg(kitsim::kit().registerValue(1));
    QCOMPARE(transactionLog(window).last(), outcome);
    if (!failingWriteCode && !file.isEmpty())
        QCOMPARE(outcome, QStringLiteral("Firmware updated to 3.0"));
    QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("retryBootloaderPushButton"))->isEnabled(), retryOffered);
}

QTEST_MAIN(TestFirmwareUpdateWindow)
#include "tst_firmwareupdatewindow.moc"
