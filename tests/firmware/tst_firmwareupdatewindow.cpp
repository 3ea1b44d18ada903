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
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "app/interfaceselection.h"
#include "app/mainwindow.h"
#include "app/firmwareupdatedialog.h"
#include "kitsim/kit/kit.h"
#include "tests/support/modalanswerer.h"
#include "tests/support/transactionlog.h"

class TestFirmwareUpdateWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void updateShowsTheNewVersionInTheAboutBox();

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

QTEST_MAIN(TestFirmwareUpdateWindow)
#include "tst_firmwareupdatewindow.moc"
