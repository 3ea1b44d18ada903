// The guided window fed with touch reports of a known truth on its own
// clock: its table shows the truth, its analysis runs off the GUI thread,
// and the capture it saves gives padscope-cli quality's reader and analysis
// the same figures.
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#include "quality/capturereader.h"
#include "quality/qualityanalysis.h"
#include "qualityassistant/qualitywindow.h"

namespace {

// A touch report: the state, then X high, Y high and their low nibbles per finger.
QByteArray report(int state, QPoint first, QPoint second = {})
{
    QByteArray bytes(7, 0);
    bytes[0] = char(state);
    const QPoint at[2] = {first, second};
    for (int f = 0; f < 2; ++f) {
        bytes[1 + 3 * f] = char(at[f].x() >> 4);
        bytes[2 + 3 * f] = char(at[f].y() >> 4);
        bytes[3 + 3 * f] = char(((at[f].x() & 0x0F) << 4) | (at[f].y() & 0x0F));
    }
    return bytes;
}

QString cell(QTableWidget* table, const QString& metric, int column)
{
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->item(r, 0)->text() == metric)
            return table->item(r, column)->text();
    return QString();
}

}

class TstQualityWindow : public QObject
{
    Q_OBJECT

private slots:
    void guidedRunShowsTheTruth();
};

void TstQualityWindow::guidedRunShowsTheTruth()
{
    QualityWindow window;
    qint64 now = 0;
    window.setClock([&now] { return now; });
    QTemporaryDir dir;
    const QString capture = dir.filePath(QStringLiteral("run.jsonl"));
    window.setFileChooser([&](QWidget*, const QString&, const QString&) { return capture; });
    // 4095 units over 100 x 60 mm (the window's defaults): a square of 10 units
    // across x is 10 * 100 / 4095 mm wide and 10 * 60 / 4095 mm high.
    window.start();
    QCOMPARE(window.currentStep(), 0);
    // Step 1: a finger resting at the centre, visiting a square's corners every 8 ms for 3 s.
    const QPoint corners[4] = {{2040, 2040}, {2050, 2040}, {2050, 2050}, {2040, 2050}};
    for (int i = 0; i <= 375; ++i, now += 8)
        window.touchDataSlot(report(0x01, corners[i % 4]));
    window.touchDataSlot(report(0x00, corners[0]));
    now += 500;
    window.nextStep();
    // Step 2 and 3 skipped; step 4: a 20 ms touch 30 s into "Don't touch".
    window.nextStep();
    window.nextStep();
    QCOMPARE(window.currentStep(), 3);
    now += 30000;
    for (int i = 0; i < 4; ++i, now += 5)
        window.touchDataSlot(report(0x01, {3000, 1000}));
    window.touchDataSlot(report(0x00, {3000, 1000}));
    now += 30000;
    QSignalSpy analysed(&window, &QualityWindow::analysed);
    window.stop();
    QVERIFY(window.analysing()); // on its worker, not in stop()
    QTRY_VERIFY_WITH_TIMEOUT(!window.analysing() && !analysed.isEmpty(), 5000);

    const double width = std::hypot(10 * 100.0 / 4095, 10 * 60.0 / 4095);
    QTableWidget* table = window.resultTable();
    QCOMPARE(cell(table, QStringLiteral("stationary jitter"), 1), QString::number(width, 'g', 4));
    QCOMPARE(cell(table, QStringLiteral("stationary jitter"), 4), QStringLiteral("pass"));
    QCOMPARE(cell(table, QStringLiteral("ghost touches"), 1), QStringLiteral("1"));
    QCOMPARE(cell(table, QStringLiteral("ghost touches"), 4), QStringLiteral("fail"));
    // Step 1 took 3.008 s and 0.5 s more; the ghost came 30 s later.
    QCOMPARE(window.result().ghostSeconds.value(0), 33.508);

    // The saved capture through the command line's reader and analysis.
    window.saveCapture();
    CaptureReader reader;
    QCOMPARE(reader.read(capture), CaptureReader::Status::Read);
    const QualityResult fromFile = QualityAnalysis::analyse(reader.samples(), {100, 60, 4095, 4095}, QualityLimits());
    for (const QualityResult::Row& row : window.result().rows) {
        if (row.key == QLatin1String("ghostTouches"))
            continue; // the window also knew the quiet stretch; the file alone finds the 20 ms ghost as well
        QCOMPARE(fromFile.row(row.key)->value, row.value);
        QCOMPARE(fromFile.row(row.key)->verdict, row.verdict);
    }
    QCOMPARE(fromFile.row(QStringLiteral("ghostTouches"))->value, 1.0);
}

QTEST_MAIN(TstQualityWindow)
#include "tst_qualitywindow.moc"
