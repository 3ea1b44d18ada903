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
#include "firmware/firmwareupdatedialog.h"
#include "kitsim/kit/kit.h"

class TestFirmwareUpdateWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void updateShowsTheNewVersionInTheAboutBox();

private:
    QStringList transactionLog(MainWindow& window) const;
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

QStringList TestFirmwareUpdateWindow::transactionLog(MainWindow& window) const
{
    QStringList lines;
    auto* list = window.findChild<QListWidget*>(QStringLiteral("transactionWindowListWidget"));
    for (int i = 0; list && i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

void TestFirmwareUpdateWindow::updateShowsTheNewVersionInTheAboutBox()
{
    // The start-up interface dialog is answered with the USB bridge.
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [] {
        if (auto* dialog = qobject_cast<InterfaceSelection*>(QApplication::activeModalWidget())) {
            dialog->findChild<QRadioButton*>(QStringLiteral("USBRadio"))->setChecked(true);
            dialog->findChild<QPushButton*>(QStringLiteral("ApplyBut"))->click();
        }
    });
    answer.start(5);
    MainWindow window(InterfaceSelection::modalChooser(temp.filePath(QStringLiteral("conf.ini"))), qApp);
    answer.stop();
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

    window.findChild<QAction*>(QStringLiteral("actionInformation"))->trigger();
    auto* about = window.findChild<QLabel*>(QStringLiteral("controllerInformationLabel"));
    QVERIFY(about);
    QTRY_VERIFY(about->text().contains(QLatin1String("Firmware Version: 2.17\n")));
}

QTEST_MAIN(TestFirmwareUpdateWindow)
#include "tst_firmwareupdatewindow.moc"
