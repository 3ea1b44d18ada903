// Replaying a recording in the real main window, with the simulated kit
// attached: the kit's link closes and stays silent, the recorded packets reach
// the views, the gesture window and the tuning assistant, the bar steps and
// seeks, and closing the replay goes back to the interface choice and the kit.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include "app/mainwindow.h"
#include "app/replaycontrol.h"
#include "kitsim/kit/kit.h"
#include "protocol/touchposition.h"
#include "tuningassistant/tuningassistant.h"
#include "visual/gesturereplayview.h"
#include "visual/gesturewindowwidget.h"
#include "visual/sensorview.h"
#include "visual/touchview.h"
#include "tests/support/pixels.h"
#include "tests/support/widgetimage.h"

namespace {
kitsim::Kit& kit()
{
    return kitsim::kit();
}

InterfaceSelection::LinkChoice usbBridge(int* asked)
{
    ++*asked;
    InterfaceSelection::LinkChoice choice;
    choice.linkKind = ApplicationInterface::UsbBridgeLink;
    return choice;
}

// A finger moving right for 200 ms with a gesture on its last report, and a
// normalized line every 20 ms.
QByteArray recording(int channels)
{
    QByteArray out;
    for (int i = 0; i < 20; ++i) {
        const QByteArray time = RecordingReader::timeOfDayText(13 * 3600000 + i * 10).toLatin1();
        out += time + ", Touch Status & Position, " + QByteArray::number(100 + i * 10) + ", 200,\n";
        if (i == 19)
            out += time + ", Gesture ID 16, Gesture Value, 0\n";
        if (channels > 0 && i % 2 == 0) {
            out += time + ", Touch Channel Signal, ";
            for (int c = 0; c < channels; ++c)
                out += QByteArray::number(10 + (c + i) % 3) + ", ";
            out += "\n";
        }
    }
    return out;
}
}

class TestReplayWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void replayInTheWindow();
    void recordingJustMadeIsReplayedWhole();
    void replayWithTheLinkClosedDrawsInItsMode();
    void keysAndClicksOfAMediaPlayer();

private:
    QTemporaryDir temp;
};

void TestReplayWindow::initTestCase()
{
    QVERIFY(temp.isValid());
    qputenv("HOME", temp.path().toLocal8Bit());
    kit().reset();
    kit().setRealTime(false);
    kit().setDeviceMode(1);
}

void TestReplayWindow::replayInTheWindow()
{
    int asked = 0;
    const auto chooser = [&asked](QWidget*) { return usbBridge(&asked); };
    MainWindow window(chooser);
    auto* replay = new ReplayControl(window, chooser);
    ApplicationInterface& link = window.applicationInterface();
    QVERIFY(link.isConnected());
    QCOMPARE(asked, 1);

    // As many channels as the kit reported: the split needs no question.
    const TouchView* view = window.findChild<TouchView*>();
    QVERIFY(view);
    const int channels = int(view->numberOfXChannels() + view->numberOfYChannels());
    QVERIFY(channels > 0);
    const QString path = temp.filePath(QStringLiteral("swipe.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(recording(channels));
    file.close();

    QSignalSpy touches(&link, &ApplicationInterface::touchDataSignal);
    QSignalSpy gestures(&link, &ApplicationInterface::gestureDataSignal);
    QVERIFY(replay->open(path));
    QVERIFY(!link.isConnected());
    QVERIFY(link.isReplaying());
    QCOMPARE(link.deviceMode(), 1);
    QVERIFY(window.findChild<QToolBar*>(QStringLiteral("replayToolBar"))->isVisibleTo(&window));
    kit().clearCommandLog();
    // Opening shows the first packet and waits.
    QTRY_COMPARE(touches.count(), 1);
    QCOMPARE(TouchPosition::decode(touches.last().at(0).toByteArray(), 1), QPoint(100, 200));

    // Steps: forward to the second report (a normalized line lies between).
    auto* forward = window.findChild<QPushButton*>(QStringLiteral("replayStepForwardPushButton"));
    auto* back = window.findChild<QPushButton*>(QStringLiteral("replayStepBackPushButton"));
    QTest::mouseClick(forward, Qt::LeftButton);
    QTest::mouseClick(forward, Qt::LeftButton);
    QTRY_COMPARE(touches.count(), 2);
    QCOMPARE(TouchPosition::decode(touches.last().at(0).toByteArray(), 1), QPoint(110, 200));
    QTest::mouseClick(back, Qt::LeftButton);
    QTest::mouseClick(back, Qt::LeftButton);
    QTRY_COMPARE(touches.count(), 3);
    QCOMPARE(TouchPosition::decode(touches.last().at(0).toByteArray(), 1), QPoint(100, 200));
    // Seeking by the slider lands on the report at that time.
    auto* slider = window.findChild<QSlider*>(QStringLiteral("replaySeekSlider"));
    QCOMPARE(slider->maximum(), 190);
    slider->setSliderPosition(105);
    slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(slider->sliderPosition(), 115);
    QTRY_COMPARE(touches.count(), 4);
    QCOMPARE(TouchPosition::decode(touches.last().at(0).toByteArray(), 1), QPoint(210, 200));
    QCOMPARE(replay->source().currentMs(), qint64(110));

    // Played to its end at the fastest speed, with the tuning assistant
    // measuring the untouched noise from the replayed channel signals.
    window.tuningAssistant().measureUntouched();
    const quint64 framesBefore = window.tuningAssistant().measurement().framesInStep();
    replay->source().seek(0); // the first normalized line
    auto* speed = window.findChild<QComboBox*>(QStringLiteral("replaySpeedComboBox"));
    speed->setCurrentIndex(speed->count() - 1);
    QSignalSpy finished(&replay->source(), &ReplaySource::finishedSignal);
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("replayPlayPushButton")), Qt::LeftButton);
    QVERIFY(finished.wait(10000));
    QTRY_COMPARE(gestures.count(), 1);
    QCOMPARE(gestures.last().at(0).toByteArray(), QByteArray::fromHex("1000"));
    QTRY_COMPARE(window.tuningAssistant().measurement().framesInStep() - framesBefore, quint64(10));
    // Nothing went to the kit meanwhile.
    QCOMPARE(kit().commandLog(), QList<QByteArray>());
    // The kit's coming back does not open the link under the replay.
    window.linkController().searchForDevice();
    QVERIFY(!link.isConnected());

    // A recording whose lines hold fewer values than the kit's channels: the
    // counts are asked, and the views take the answer.
    const QString narrow = temp.filePath(QStringLiteral("narrow.csv"));
    QFile narrowFile(narrow);
    QVERIFY(narrowFile.open(QIODevice::WriteOnly));
    narrowFile.write(recording(4));
    narrowFile.close();
    bool answered = false;
    QTimer::singleShot(0, this, [&answered] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        QWidget* dialog = QApplication::activeModalWidget();
        auto* x = dialog->findChild<QSpinBox*>(QStringLiteral("replayXChannelsSpinBox"));
        auto* y = dialog->findChild<QSpinBox*>(QStringLiteral("replayYChannelsSpinBox"));
        QVERIFY(x && y);
        QCOMPARE(x->maximum(), 4);
        x->setValue(3);
        QCOMPARE(y->maximum(), 1);
        y->setValue(1);
        answered = true;
        static_cast<QDialog*>(dialog)->accept();
    });
    QVERIFY(replay->open(narrow));
    QVERIFY(answered);
    QCOMPARE(view->numberOfXChannels(), 3u);
    QCOMPARE(view->numberOfYChannels(), 1u);

    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("replayClosePushButton")), Qt::LeftButton);
    QCOMPARE(asked, 2);
    QVERIFY(!link.isReplaying());
    QVERIFY(link.isConnected());
    QVERIFY(!window.findChild<QToolBar*>(QStringLiteral("replayToolBar"))->isVisibleTo(&window));
}

// Recorded in the window and opened while the link still writes it: the
// replay holds every line the recording ended with, the last ones too.
void TestReplayWindow::recordingJustMadeIsReplayedWhole()
{
    kit().reset();
    kit().setDeviceMode(1);
    kit().setRealTime(true);
    int asked = 0;
    const auto chooser = [&asked](QWidget*) { return usbBridge(&asked); };
    MainWindow window(chooser);
    auto* replay = new ReplayControl(window, chooser);
    ApplicationInterface& link = window.applicationInterface();
    QVERIFY(link.isConnected());
    const QString path = temp.filePath(QStringLiteral("just-made.csv"));
    link.setRecordingFilePath(path);
    auto* record = window.findChild<QAction*>(QStringLiteral("actionRecord_Data"));
    QVERIFY(record);
    record->trigger();
    QVERIFY(link.isRecording());
    QTRY_VERIFY(link.recordedLines() > 20);

    QVERIFY(replay->open(path));
    kit().setRealTime(false);
    QVERIFY(!link.isRecording());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    int packets = 0;
    for (const QByteArray& line : lines)
        packets += !line.isEmpty() && !line.contains("Gesture ID");
    QCOMPARE(replay->reader().packetCount(), packets);
    QCOMPARE(replay->reader().damagedLines().size(), 0);

    // While it plays, recording is not offered: the replayed packets would
    // go, stamped with today's time, into the very file being replayed.
    QVERIFY(!record->isEnabled());
    QVERIFY(!link.startRecording());
    const qint64 size = QFileInfo(path).size();
    int shown = 0;
    QObject counting;
    connect(&link, &ApplicationInterface::touchDataSignal, &counting, [&shown] { ++shown; });
    replay->source().setSpeed(8);
    replay->source().play();
    QTRY_VERIFY(shown > 10);
    replay->source().pause();
    QVERIFY(!link.isRecording());
    QCOMPARE(QFileInfo(path).size(), size);
    replay->close();
    QVERIFY(record->isEnabled());
}


// Opened with no link at all (the start-up dialog dismissed): the views, the
// gesture window and the status bar take the recording's mode, so the gesture
// picture is drawn, as it is while a kit streams.
void TestReplayWindow::replayWithTheLinkClosedDrawsInItsMode()
{
    const auto noLink = [](QWidget*) { return InterfaceSelection::LinkChoice(); };
    MainWindow window(noLink);
    window.resize(1000, 658);
    auto* replay = new ReplayControl(window, noLink);
    ApplicationInterface& link = window.applicationInterface();
    QVERIFY(!link.isConnected());
    auto* pictures = window.findChild<GestureWindowWidget*>();
    QVERIFY(pictures);
    const QImage blank = render(*pictures);

    const QString path = temp.filePath(QStringLiteral("closed.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(recording(0));
    file.close();
    QSignalSpy gestures(&link, &ApplicationInterface::gestureDataSignal);
    QVERIFY(replay->open(path));
    QCOMPARE(link.deviceMode(), 1);
    QCOMPARE((QList<int>{window.findChild<TouchView*>()->deviceMode(),
                         window.findChild<GestureReplayView*>()->deviceMode(),
                         window.findChild<SensorView*>()->deviceMode(), pictures->deviceMode()}),
             QList<int>({1, 1, 1, 1}));
    auto* mode = window.statusBar()->findChild<QLabel*>(QStringLiteral("statusDeviceModeLabel"));
    QVERIFY(mode->text().startsWith(QStringLiteral("Device mode 1, layout")));

    auto* speed = window.findChild<QComboBox*>(QStringLiteral("replaySpeedComboBox"));
    speed->setCurrentIndex(speed->count() - 1);
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("replayPlayPushButton")), Qt::LeftButton);
    QTRY_COMPARE(gestures.count(), 1);
    // The gesture's picture now fills a good part of the panel that was blank.
    QTRY_VERIFY(largestDifference(render(*pictures), blank) > 64);
    const QImage shown = render(*pictures);
    int changed = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            changed += shown.pixel(x, y) != blank.pixel(x, y);
    QVERIFY2(changed > shown.width() * shown.height() / 20, qPrintable(QString::number(changed)));
}

// Open Recording has a key; while the bar shows, Space plays and pauses, the
// arrows step, Home and End go to the ends, and a click on the slider's
// track jumps to that time instead of a page further.
void TestReplayWindow::keysAndClicksOfAMediaPlayer()
{
    const auto noLink = [](QWidget*) { return InterfaceSelection::LinkChoice(); };
    MainWindow window(noLink);
    auto* replay = new ReplayControl(window, noLink);
    QCOMPARE(window.findChild<QAction*>(QStringLiteral("actionOpen_Recording"))->shortcut(),
             QKeySequence(QKeySequence::Open));
    const QString path = temp.filePath(QStringLiteral("keys.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(recording(0));
    file.close();
    ApplicationInterface& link = window.applicationInterface();
    QSignalSpy touches(&link, &ApplicationInterface::touchDataSignal);
    QVERIFY(replay->open(path));
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_COMPARE(touches.count(), 1);
    ReplaySource& source = replay->source();

    QTest::keyClick(&window, Qt::Key_Right);
    QTRY_COMPARE(touches.count(), 2);
    QCOMPARE(TouchPosition::decode(touches.last().at(0).toByteArray(), 1), QPoint(110, 200));
    QTest::keyClick(&window, Qt::Key_Left);
    QTRY_COMPARE(touches.count(), 3);
    QCOMPARE(TouchPosition::decode(touches.last().at(0).toByteArray(), 1), QPoint(100, 200));
    QTest::keyClick(&window, Qt::Key_End);
    QCOMPARE(source.currentMs(), qint64(190));
    QTest::keyClick(&window, Qt::Key_Home);
    QCOMPARE(source.currentMs(), qint64(0));
    QTest::keyClick(&window, Qt::Key_Space);
    QVERIFY(source.isPlaying());
    QTest::keyClick(&window, Qt::Key_Space);
    QVERIFY(!source.isPlaying());

    // Three quarters along the track of a 190 ms session: about 142 ms, where
    // a page step from the start would reach 10 ms.
    source.seek(0);
    auto* slider = window.findChild<QSlider*>(QStringLiteral("replaySeekSlider"));
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
    QVERIFY2(source.currentMs() >= 120 && source.currentMs() <= 165, qPrintable(QString::number(source.currentMs())));
}

QTEST_MAIN(TestReplayWindow)
#include "tst_replaywindow.moc"
