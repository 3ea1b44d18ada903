// The tuning assistant inside the real window against the simulated kit:
// the kit is set to a known noise and touch delta, the measurement has to
// find them, and its suggested thresholds go out through the touch settings
// panel's own write.

#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QListWidget>
#include <QRegularExpression>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include "app/interfaceselection.h"
#include "app/mainwindow.h"
#include "panels/touchsettingspanel.h"
#include "kitsim/kit/kit.h"
#include "tuningassistant/tuningassistant.h"
#include "visual/touchview.h"
#include "tests/support/modalanswerer.h"
#include "tests/support/transactionlog.h"

using kitsim::kit;

namespace {

constexpr double Sigma = 2.0;
constexpr int WeakChannel = 2;  // X3
constexpr double WeakGain = 0.2;
constexpr int SelfNormalizedJobSlot = 0x34;


QPushButton* button(QWidget* parent, const QString& text)
{
    for (QPushButton* b : parent->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

class TestTuningAssistant : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void measuresTheKitsNoiseAndAppliesTheThresholds();
    void noFramesIsSaid();
    void tooShortAnUntouchedStepIsSaid();
    void thresholdWriteWritesOnlyWhatItIsGiven_data();
    void thresholdWriteWritesOnlyWhatItIsGiven();

private:
    std::unique_ptr<MainWindow> createWindow();
    // Moves the kit's clock while the frames it streams reach the window.
    void run(int ms);

    QTemporaryDir temp;
    std::unique_ptr<ModalAnswerer> answerer;
    std::unique_ptr<MainWindow> window;
};

void TestTuningAssistant::initTestCase()
{
    QVERIFY(temp.isValid());
    qputenv("HOME", temp.path().toLocal8Bit());
}

void TestTuningAssistant::init()
{
    kit().reset();
    kit().setRealTime(false);
    kit().setDeviceMode(1);
    kit().setSignalNoise(Sigma);
    kit().setSpikeRate(0.0);
    kit().setWeakChannel(WeakChannel, WeakGain);
    kit().setUntouchedLevel(10);
    kit().liftFinger();
}

void TestTuningAssistant::cleanup()
{
    window.reset();
    answerer.reset();
}

std::unique_ptr<MainWindow> TestTuningAssistant::createWindow()
{
    answerer = std::make_unique<ModalAnswerer>();
    return std::make_unique<MainWindow>(InterfaceSelection::modalChooser(temp.filePath("conf.ini")), qApp);
}

void TestTuningAssistant::run(int ms)
{
    // The job sends a frame every millisecond of the kit's clock; each step
    // waits (bounded) until the measurement has them, so that the window's
    // delivery bound never has to drop frames of a clock that runs ahead.
    const NoiseMeasurement& measurement = window->tuningAssistant().measurement();
    for (int t = 0; t < ms; t += 10) {
        const quint64 expected = measurement.framesInStep() + 10;
        kit().advance(10);
        QElapsedTimer waited;
        waited.start();
        while (measurement.framesInStep() < expected && waited.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void TestTuningAssistant::measuresTheKitsNoiseAndAppliesTheThresholds()
{
    window = createWindow();
    QVERIFY(window->applicationInterface().isConnected());
    TuningAssistant& assistant = window->tuningAssistant();
    NoiseMeasurement& measurement = assistant.measurement();
    const int nx = measurement.xChannels();
    const int ny = measurement.yChannels();
    QCOMPARE(nx, 9);
    QCOMPARE(ny, 6);
    // The fastest rate the bridge runs a job at: a frame every millisecond.
    kit().setConfigMemory(SelfNormalizedJobSlot, QByteArray(1, char(1)));

    measurement.startUntouched(600000);
    run(4000);
    measurement.finishStep();
    QVERIFY2(measurement.framesInStep() > 3000, qPrintable(QString::number(measurement.framesInStep())));

    // The finger rests on the middle of each channel in turn.
    QVERIFY(measurement.startTouched(600000));
    const int xRes = kit().xResolution();
    const int yRes = kit().yResolution();
    for (int k = 0; k < nx; ++k) {
        kit().setFinger(int((k + 0.5) / nx * xRes), int((k % ny + 0.5) / ny * yRes));
        run(60);
    }
    for (int k = 0; k < ny; ++k) {
        kit().setFinger(int((k + 0.5) / nx * xRes), int((k + 0.5) / ny * yRes));
        run(60);
    }
    kit().liftFinger();
    run(20);
    measurement.finishStep();

    // The kit's noise has a sigma of Sigma (not held at a few sigma: over
    // 4000 frames it spans some 7.5 sigma, which the SNR must not take for
    // its noise); a centred finger lifts a channel by 200 counts, the weak
    // one by gain x 200.
    const double expectedSnr = 200.0 / (6.0 * Sigma);
    const QVector<ChannelResult> results = measurement.results();
    QCOMPARE(results.size(), nx + ny);
    for (int k = 0; k < results.size(); ++k) {
        const ChannelResult& r = results.at(k);
        const QString what = QStringLiteral("%1: mean %2, p-p %3, delta %4, SNR %5")
                                 .arg(r.name)
                                 .arg(r.noise.mean)
                                 .arg(r.noise.peakToPeak())
                                 .arg(r.delta)
                                 .arg(r.snr);
        QVERIFY2(qAbs(r.noise.mean - 10.0) < 0.5, qPrintable(what));
        const double expected = k == WeakChannel ? expectedSnr * WeakGain : expectedSnr;
        QVERIFY2(qAbs(r.snr - expected) <= 0.1 * expected, qPrintable(what));
        QVERIFY2(r.passes() == (k != WeakChannel), qPrintable(what));
    }
    QVERIFY(assistant.statusText().contains(QStringLiteral("X3 (SNR below 5.0)")));
    // The frames of each step stay in the result, and each figure's column
    // says how it is defined.
    QVERIFY2(assistant.statusText().contains(QStringLiteral("untouched %1 frames at ").arg(measurement.untouchedFrames())),
             qPrintable(assistant.statusText()));
    QVERIFY(assistant.statusText().contains(QStringLiteral("touched %1 frames at ").arg(measurement.touchedFrames())));
    QTableWidget* table = assistant.resultTable();
    QStringList tips;
    for (int column = 0; column < table->columnCount(); ++column)
        tips << table->horizontalHeaderItem(column)->toolTip();
    QVERIFY(tips.join(QLatin1Char('\n')).contains(QStringLiteral("Noise p-p: 6 x sigma, a fixed basis")));
    QVERIFY(tips.join(QLatin1Char('\n')).contains(QStringLiteral("SNR = touch delta / (6 x sigma)")));

    const ThresholdSuggestion x = measurement.suggestion(true);
    const ThresholdSuggestion y = measurement.suggestion(false);
    QVERIFY(x.valid && y.valid);
    QCOMPARE(x.excluded, QStringList{QStringLiteral("X3")});
    // X3's touch (a fifth of the others') stays below the threshold, and the
    // suggestion says so rather than counting it among the touches.
    QCOMPARE(x.belowThreshold, QStringList{QStringLiteral("X3")});
    QVERIFY2(x.explanation.contains(QRegularExpression(QStringLiteral("Left out: X3 \\(SNR [0-9.]+; touched at [0-9.]+, "
                                                                      "highest [0-9]+: never reached %1\\)$")
                                                           .arg(x.threshold))),
             qPrintable(x.explanation));
    QVERIFY(y.excluded.isEmpty());
    // Half of a ~200 count delta above an untouched level of 10.
    QVERIFY2(x.threshold >= 105 && x.threshold <= 118, qPrintable(x.explanation));
    QVERIFY2(y.threshold >= 105 && y.threshold <= 118, qPrintable(y.explanation));

    // Apply: the two thresholds, each written as the touch panel writes it
    // (log line, colour), and the read-back that moves the touch view's
    // threshold lines. The panel's other values, an unsaved edit among
    // them, are neither written nor marked.
    auto* panel = window->findChild<TouchSettingsPanel*>();
    auto* scanCount = panel->findChild<QSpinBox*>("scanCountSpinBox");
    auto* invertX = panel->findChild<QCheckBox*>("invertXAxisCheckBox");
    const quint8 scanCountBefore = kit().registerValue(0x22);
    const quint8 invertXBefore = kit().registerValue(0x43);
    scanCount->setValue(scanCountBefore + 3);
    invertX->setChecked(!invertX->isChecked());
    const int logBefore = transactionLog(*window).size();
    QPushButton* apply = button(&assistant, QStringLiteral("Apply suggested thresholds"));
    QVERIFY(apply && apply->isEnabled());
    apply->click();
    QCOMPARE(int(kit().registerValue(0x23)), x.threshold);
    QCOMPARE(int(kit().registerValue(0x24)), y.threshold);
    QCOMPARE(transactionLog(*window).mid(logBefore), (QStringList{QStringLiteral("Wrote 1 byte to address 0x23"),
                                                QStringLiteral("Wrote 1 byte to address 0x24")}));
    QCOMPARE(kit().registerValue(0x22), scanCountBefore);
    QCOMPARE(kit().registerValue(0x43), invertXBefore);
    QCOMPARE(scanCount->value(), scanCountBefore + 3);
    QCOMPARE(scanCount->styleSheet(), QString());
    QCOMPARE(invertX->styleSheet(), QString());
    auto* spin = panel->findChild<QSpinBox*>("touchThresholdXSpinBox");
    QCOMPARE(spin->value(), x.threshold);
    QCOMPARE(spin->styleSheet(), QStringLiteral("background-color: rgb(0, 255, 0);"));
    auto* view = window->findChild<TouchView*>();
    QTRY_COMPARE(int(view->touchThresholdX()), x.threshold);
    QTRY_COMPARE(int(view->touchThresholdY()), y.threshold);

    // Exports: the table and the suggestion as CSV, the window as PNG; a
    // path that cannot be written is refused with its reason.
    QString error;
    QVERIFY(assistant.exportCsv(temp.filePath("noise.csv"), &error));
    QFile csv(temp.filePath("noise.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    QVERIFY(text.startsWith(QStringLiteral("Channel,Untouched samples,Mean,")));
    QVERIFY(text.contains(QStringLiteral(",SNR below 5.0\n")));
    QVERIFY(text.contains(QStringLiteral("Suggested touch threshold X,%1,").arg(x.threshold)));
    QVERIFY(text.contains(QStringLiteral(",Noise p-p (6 sigma),")));
    QVERIFY(text.contains(QStringLiteral("\nUntouched step,%1 frames,").arg(measurement.untouchedFrames())));
    QVERIFY(text.contains(QStringLiteral("\nDefinition,\"Noise p-p: 6 x sigma, a fixed basis")));
    QVERIFY(assistant.exportPng(temp.filePath("noise.png"), &error));
    QVERIFY(!QImage(temp.filePath("noise.png")).isNull());
    QVERIFY(!assistant.exportCsv(temp.filePath("missing/noise.csv"), &error));
    QVERIFY(error.contains(QStringLiteral("noise.csv")));
}

void TestTuningAssistant::noFramesIsSaid()
{
    kit().unplug();
    window = createWindow();
    TuningAssistant& assistant = window->tuningAssistant();
    assistant.measurement().startUntouched(1);
    QTRY_COMPARE(assistant.measurement().step(), NoiseMeasurement::Step::Idle);
    QVERIFY(assistant.statusText().startsWith(QStringLiteral("No signal frames arrived")));
    QVERIFY(!button(&assistant, QStringLiteral("2. Measure touched"))->isEnabled());
}

// Six frames and "Finish step" once passed every channel with a noise of
// one count. The window holds the step until a noise figure can be had and
// says why; a step whose time runs out before says so and offers nothing
// to go on with.
void TestTuningAssistant::tooShortAnUntouchedStepIsSaid()
{
    TuningAssistant assistant;
    assistant.setChannelCounts(2, 1);
    QPushButton* untouched = button(&assistant, QStringLiteral("1. Measure untouched"));
    QPushButton* finish = button(&assistant, QStringLiteral("Finish step"));
    QPushButton* touched = button(&assistant, QStringLiteral("2. Measure touched"));
    QVERIFY(assistant.statusText().contains(QStringLiteral("at least 100 frames")));
    untouched->click();
    const QByteArray frame("\x0a\x0b\x0a", 3);
    for (int i = 0; i < 6; ++i)
        assistant.selfNormalizedDataSlot(frame);
    QTRY_VERIFY(assistant.statusText().contains(QStringLiteral("6 frames")));
    QVERIFY(assistant.statusText().contains(QStringLiteral("needs at least 100 frames: the step cannot finish")));
    QVERIFY(!finish->isEnabled());
    finish->click();
    QCOMPARE(assistant.measurement().step(), NoiseMeasurement::Step::Untouched);
    for (int i = 6; i < 100; ++i)
        assistant.selfNormalizedDataSlot(frame);
    QTRY_VERIFY(finish->isEnabled());
    finish->click();
    QCOMPARE(assistant.measurement().step(), NoiseMeasurement::Step::UntouchedDone);
    QVERIFY(touched->isEnabled());

    // The spin box's shortest step, with frames coming too slowly.
    assistant.measurement().startUntouched(1000);
    for (int i = 0; i < 6; ++i)
        assistant.selfNormalizedDataSlot(frame);
    QTRY_COMPARE_WITH_TIMEOUT(assistant.measurement().step(), NoiseMeasurement::Step::Idle, 30000);
    QCOMPARE(assistant.statusText(), QStringLiteral("Only 6 frames arrived in 1.0 s; a noise figure needs at least "
                                                    "100. Measure untouched for longer, with the channel signals "
                                                    "streaming (touch tab)."));
    QVERIFY(!touched->isEnabled());
    QVERIFY(!button(&assistant, QStringLiteral("Apply suggested thresholds"))->isEnabled());
}

void TestTuningAssistant::thresholdWriteWritesOnlyWhatItIsGiven_data()
{
    QTest::addColumn<int>("deviceMode");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("registerX");  // -1: as it was
    QTest::addColumn<int>("registerY");
    QTest::addColumn<QStringList>("logged");

    const QString wroteX = QStringLiteral("Wrote 1 byte to address 0x23");
    const QString wroteY = QStringLiteral("Wrote 1 byte to address 0x24");
    QTest::newRow("both") << 1 << 77 << 88 << 77 << 88 << QStringList{wroteX, wroteY};
    QTest::newRow("Y alone") << 1 << -1 << 88 << -1 << 88 << QStringList{wroteY};
    // Device mode 6 keeps its one contact threshold in both registers.
    QTest::newRow("one contact threshold") << 6 << 77 << 88 << 77 << 77 << QStringList{wroteX, wroteY};
}

void TestTuningAssistant::thresholdWriteWritesOnlyWhatItIsGiven()
{
    QFETCH(int, deviceMode);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, registerX);
    QFETCH(int, registerY);
    QFETCH(QStringList, logged);

    kit().setDeviceMode(deviceMode);
    window = createWindow();
    QVERIFY(window->applicationInterface().isConnected());
    const int before[2] = {kit().registerValue(0x23), kit().registerValue(0x24)};
    const int logBefore = transactionLog(*window).size();
    window->findChild<TouchSettingsPanel*>()->writeTouchThresholds(x, y);
    QCOMPARE(transactionLog(*window).mid(logBefore), logged);
    QCOMPARE(int(kit().registerValue(0x23)), registerX < 0 ? before[0] : registerX);
    QCOMPARE(int(kit().registerValue(0x24)), registerY < 0 ? before[1] : registerY);
}

QTEST_MAIN(TestTuningAssistant)
#include "tst_tuningassistant.moc"
