// The firmware update as the user reaches it: the real MainWindow against the
// simulated kit, its startBootloaderProcedureSlot (what Update Firmware
// calls), and the About box afterwards.
#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "app/interfaceselection.h"
#include "app/mainwindow.h"
#include "app/firmwareupdatedialog.h"
#include "kitsim/kit/kit.h"
#include "panels/touchsettingspanel.h"
#include "tests/support/modalanswerer.h"
#include "tests/support/transactionlog.h"

class TestFirmwareUpdateWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void updateShowsTheNewVersionInTheAboutBox();
    void unstoredParametersAreAskedAbout_data();
    void unstoredParametersAreAskedAbout();

private:
    QTemporaryDir temp;
};

void TestFirmwareUpdateWindow::initTestCase()
{
    QVERIFY(temp.isValid());
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", temp.path().toLocal8Bit());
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

QTEST_MAIN(TestFirmwareUpdateWindow)
#include "tst_firmwareupdatewindow.moc"
