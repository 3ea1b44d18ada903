// The signal history view rendered into images and checked at the pixels
// that carry meaning, and its panel of controls. The view is fed through
// appendFrame() with its own time stamps: 10 s of a 1 kHz job, 4 X and 3 Y
// channels, every channel at a steady baseline unless a test says otherwise.

#include "tuningassistant/signalhistorypanel.h"
#include "tuningassistant/signalhistoryview.h"
#include "tests/support/pixels.h"
#include "tests/support/widgetimage.h"

#include <QCheckBox>
#include <QImage>
#include <QLayout>
#include <QPushButton>
#include <QtTest>

namespace {

const int kX = 4;
const int kY = 3;
const qint64 kStart = 5000000;
const qint64 kPeriod = 1000;
const int kFrames = 10000;
const int kBaseline = 40;

// Frame n of the steady fixture.
qint64 frameTime(int n) { return kStart + n * kPeriod; }

void fillSteady(SignalHistoryView &view, int frames = kFrames, int baseline = kBaseline)
{
    quint8 values[kX + kY];
    std::fill(values, values + kX + kY, quint8(baseline));
    for (int n = 0; n < frames; ++n)
        view.appendFrame(frameTime(n), values, kX + kY);
}

void prepare(SignalHistoryView &view)
{
    view.resize(640, 420);
    view.setChannelCounts(kX, kY);
    view.setTouchThresholds(100, 120);
}

// Pixel row inside a chart of the given height where the view draws a value.
int rowOf(int value, int height) { return (255 - value) * (height - 1) / 255; }

// Column of a time stamp in the view's window, which ends at the newest frame.
int columnOf(qint64 t, qint64 newest, int columns)
{
    const qint64 to = newest + 1;
    const qint64 from = to - 10000000;
    return int((t - from) * columns / (to - from));
}

int countColour(const QImage &image, const QRect &area, QRgb colour)
{
    return countPixels(image, area, [colour](QRgb c) { return (c & 0xffffff) == (colour & 0xffffff); });
}

QRgb colourOf(int index)
{
    return SignalHistoryView::channelColour(index < kX ? index : index - kX).rgb();
}

} // namespace

class TestSignalHistoryView : public QObject
{
    Q_OBJECT

private slots:
    void singleSampleSpikeShowsInItsColumn_data();
    void singleSampleSpikeShowsInItsColumn();
    void thresholdLineAtItsValue_data();
    void thresholdLineAtItsValue();
    void hiddenChannelLeavesNoPixels_data();
    void hiddenChannelLeavesNoPixels();
    void pauseFreezesAndResumeCatchesUp();
    void slowJobIsJoinedButGapsAreNot();
    void channelCountChangeEmptiesHistory();
    void panelControls();
};

void TestSignalHistoryView::singleSampleSpikeShowsInItsColumn_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("value");
    QTest::newRow("X2 up, late") << 1 << 9500 << 230;
    QTest::newRow("X4 up, middle") << 3 << 6000 << 180;
    QTest::newRow("Y1 to full scale") << 4 << 7000 << 255;
    QTest::newRow("Y3 down to 0") << 6 << 8800 << 0;
    QTest::newRow("X1 in the newest frame") << 0 << kFrames - 1 << 250;
}

void TestSignalHistoryView::singleSampleSpikeShowsInItsColumn()
{
    QFETCH(int, channel);
    QFETCH(int, frame);
    QFETCH(int, value);

    SignalHistoryView view;
    prepare(view);
    quint8 values[kX + kY];
    std::fill(values, values + kX + kY, quint8(kBaseline));
    for (int n = 0; n < kFrames; ++n) {
        values[channel] = quint8(n == frame ? value : kBaseline);
        view.appendFrame(frameTime(n), values, kX + kY);
    }

    const QImage image = render(view);
    const QRect plot = view.plotRect(channel < kX ? SignalHistoryView::XGroup : SignalHistoryView::YGroup);
    const int column = columnOf(frameTime(frame), frameTime(kFrames - 1), plot.width());
    const int x = plot.left() + column;
    const int y = plot.top() + rowOf(value, plot.height());
    const QRgb colour = colourOf(channel);
    // About 16 samples share a pixel; the one spike still reaches its value.
    QCOMPARE(image.pixel(x, y) & 0xffffff, colour & 0xffffff);
    // ... in its own column only.
    QVERIFY(image.pixel(x - 2, y) != image.pixel(x, y));
    if (column + 2 < plot.width())
        QVERIFY(image.pixel(x + 2, y) != image.pixel(x, y));
    // And the baseline is drawn left of it.
    QCOMPARE(image.pixel(x - 30, plot.top() + rowOf(kBaseline, plot.height())) & 0xffffff,
             colourOf(channel < kX ? kX - 1 : kX + kY - 1) & 0xffffff);

    // The cursor box there reads the spike's column.
    const QStringList readout = view.readoutAt(QPoint(x, plot.center().y()));
    const QString name = SignalHistoryView::channelName(channel, kX);
    const QString expected = value > kBaseline ? QStringLiteral("%1  %2..%3").arg(name).arg(kBaseline).arg(value)
                                               : QStringLiteral("%1  %2..%3").arg(name).arg(value).arg(kBaseline);
    QVERIFY2(readout.contains(expected), qPrintable(readout.join(" | ")));
    // Its time: the middle of the column, within a column of the spike's age.
    QVERIFY2(readout.first().endsWith(" s"), qPrintable(readout.first()));
    const double shownAge = -readout.first().chopped(2).toDouble();
    const double age = double(frameTime(kFrames - 1) - frameTime(frame)) / 1e6;
    QVERIFY2(qAbs(shownAge - age) <= 10.0 / plot.width(), qPrintable(readout.first()));
}

void TestSignalHistoryView::thresholdLineAtItsValue_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("threshold");
    QTest::newRow("X 100") << int(SignalHistoryView::XGroup) << 100;
    QTest::newRow("X 10") << int(SignalHistoryView::XGroup) << 10;
    QTest::newRow("Y 200") << int(SignalHistoryView::YGroup) << 200;
    QTest::newRow("Y 255") << int(SignalHistoryView::YGroup) << 255;
}

void TestSignalHistoryView::thresholdLineAtItsValue()
{
    QFETCH(int, group);
    QFETCH(int, threshold);

    SignalHistoryView view;
    prepare(view);
    fillSteady(view);
    if (group == SignalHistoryView::XGroup)
        view.setTouchThresholds(threshold, 77);
    else
        view.setTouchThresholds(77, threshold);
    QCOMPARE(view.touchThreshold(SignalHistoryView::Group(group)), threshold);

    const QImage image = render(view);
    const QRect plot = view.plotRect(SignalHistoryView::Group(group));
    const QRgb colour = group == SignalHistoryView::XGroup ? QColor(Qt::darkRed).rgb() : QColor(128, 0, 128).rgb();
    const int y = plot.top() + rowOf(threshold, plot.height());
    // The right half of the line, clear of its value label: a dashed line
    // leaves about half of its pixels in its colour.
    const QRect rightHalf(plot.center().x(), y, plot.width() / 2 - 1, 1);
    QVERIFY2(countColour(image, rightHalf, colour) > rightHalf.width() / 3,
             qPrintable(QString::number(countColour(image, rightHalf, colour))));
    for (int dy : {-3, 3})
        QCOMPARE(countColour(image, rightHalf.translated(0, dy), colour), 0);
    // The other pane's line is elsewhere.
    const QRect other = view.plotRect(SignalHistoryView::Group(1 - group));
    QCOMPARE(countColour(image, QRect(other.center().x(), other.top(), 10, other.height()), colour), 0);
}

void TestSignalHistoryView::hiddenChannelLeavesNoPixels_data()
{
    QTest::addColumn<QList<int>>("hidden");
    QTest::newRow("X1") << QList<int>{0};
    QTest::newRow("Y2") << QList<int>{kX + 1};
    QTest::newRow("all X") << QList<int>{0, 1, 2, 3};
}

void TestSignalHistoryView::hiddenChannelLeavesNoPixels()
{
    QFETCH(QList<int>, hidden);

    SignalHistoryView view;
    prepare(view);
    // Every channel on its own level, so no trace covers another.
    quint8 values[kX + kY];
    for (int n = 0; n < kFrames; ++n) {
        for (int c = 0; c < kX + kY; ++c)
            values[c] = quint8(30 + 30 * c + (n / 200) % 5);
        view.appendFrame(frameTime(n), values, kX + kY);
    }
    for (int index : hidden)
        view.setChannelVisible(index, false);

    const QImage image = render(view);
    for (int index = 0; index < kX + kY; ++index) {
        QCOMPARE(view.isChannelVisible(index), !hidden.contains(index));
        // X1 and Y1 share a colour in their own panes; the legend above the
        // pane belongs to it.
        const QRect plot = view.plotRect(index < kX ? SignalHistoryView::XGroup : SignalHistoryView::YGroup);
        const QRect pane(0, index < kX ? 0 : view.plotRect(SignalHistoryView::XGroup).bottom() + 1, view.width(),
                         plot.bottom() + 1 - (index < kX ? 0 : view.plotRect(SignalHistoryView::XGroup).bottom() + 1));
        const int pixels = countColour(image, pane, colourOf(index));
        if (hidden.contains(index))
            QVERIFY2(pixels == 0, qPrintable(QStringLiteral("channel %1: %2 pixels").arg(index).arg(pixels)));
        else
            QVERIFY2(pixels > plot.width() / 2, qPrintable(QStringLiteral("channel %1: %2 pixels").arg(index).arg(pixels)));
    }
    // A hidden channel is left out of the cursor box as well.
    const QStringList readout = view.readoutAt(view.plotRect(SignalHistoryView::YGroup).center());
    QCOMPARE(readout.size(), 1 + kY - int(std::count_if(hidden.begin(), hidden.end(), [](int i) { return i >= kX; })));
}

void TestSignalHistoryView::pauseFreezesAndResumeCatchesUp()
{
    SignalHistoryView view;
    prepare(view);
    fillSteady(view);
    QSignalSpy paused(&view, &SignalHistoryView::pausedChanged);
    view.setPaused(true);
    QCOMPARE(paused.count(), 1);
    const QImage before = render(view);

    // Two seconds more while paused, the last frame a spike in X1.
    quint8 values[kX + kY];
    std::fill(values, values + kX + kY, quint8(kBaseline));
    for (int n = kFrames; n < kFrames + 2000; ++n) {
        values[0] = quint8(n == kFrames + 1999 ? 250 : kBaseline);
        view.appendFrame(frameTime(n), values, kX + kY);
    }
    QCOMPARE(view.history().newestTime(), frameTime(kFrames + 1999));
    const QImage during = render(view);
    const QRect plot = view.plotRect(SignalHistoryView::XGroup);
    // Everything outside the "Paused" tag is as it was; the tag is new.
    QCOMPARE(during.copy(plot.adjusted(0, plot.height() / 4, 0, 0)), before.copy(plot.adjusted(0, plot.height() / 4, 0, 0)));
    QCOMPARE(countColour(during, plot, colourOf(0)), countColour(before, plot, colourOf(0)));

    view.setPaused(false);
    QCOMPARE(paused.count(), 2);
    const QImage after = render(view);
    QCOMPARE(after.pixel(plot.right(), plot.top() + rowOf(250, plot.height())) & 0xffffff, colourOf(0) & 0xffffff);
}

void TestSignalHistoryView::slowJobIsJoinedButGapsAreNot()
{
    // A 20 Hz job leaves most columns empty: its samples are joined by a
    // line. A second of silence (job stopped) is left open.
    SignalHistoryView view;
    prepare(view);
    // The dashed threshold line is drawn over the traces: above the ramp, so
    // that where the two would meet the count does not hang on the dashes'
    // phase (which moves with the width of the scale's labels).
    view.setTouchThresholds(250, 250);
    quint8 values[kX + kY];
    const qint64 newest = kStart + 10000000;
    for (qint64 t = kStart; t <= newest; t += 50000) {
        const bool silent = t > kStart + 3000000 && t < kStart + 4000000;
        if (silent)
            continue;
        // X1 ramps from 20 to 220 over the 10 s.
        std::fill(values, values + kX + kY, quint8(20 + (t - kStart) * 200 / 10000000));
        view.appendFrame(t, values, kX + kY);
    }
    view.setChannelVisible(1, false);
    view.setChannelVisible(2, false);
    view.setChannelVisible(3, false);
    const QImage image = render(view);
    const QRect plot = view.plotRect(SignalHistoryView::XGroup);
    int drawnColumns = 0;
    for (int x = plot.left(); x <= plot.right(); ++x)
        drawnColumns += countColour(image, QRect(x, plot.top(), 1, plot.height()), colourOf(0)) > 0 ? 1 : 0;
    // 10 s over the chart, less the second of silence (and the empty edge
    // of the window before the first frame).
    const int silenceColumns = plot.width() / 10;
    QVERIFY2(drawnColumns > plot.width() - silenceColumns - 4 && drawnColumns < plot.width() - silenceColumns + 4,
             qPrintable(QStringLiteral("%1 of %2 columns").arg(drawnColumns).arg(plot.width())));
    const int silent = plot.left() + columnOf(kStart + 3500000, newest, plot.width());
    QCOMPARE(countColour(image, QRect(silent, plot.top(), 1, plot.height()), colourOf(0)), 0);
}

void TestSignalHistoryView::channelCountChangeEmptiesHistory()
{
    SignalHistoryView view;
    prepare(view);
    fillSteady(view, 100);
    view.setChannelCounts(kX, kY);
    QCOMPARE(view.history().size(), 100);
    // Older frames were laid out for other counts: X5 would show Y1's data.
    view.setChannelCounts(kX + 1, kY);
    QCOMPARE(view.history().size(), 0);
    QVERIFY(view.isChannelVisible(kX + kY));
    QVERIFY(!view.isChannelVisible(kX + kY + 1));
}

void TestSignalHistoryView::panelControls()
{
    SignalHistoryPanel panel;
    panel.resize(1000, 620);
    panel.setChannelCounts(9, 6);
    QCOMPARE(panel.channelCheckBox(0)->text(), QStringLiteral("X1"));
    QCOMPARE(panel.channelCheckBox(9)->text(), QStringLiteral("Y1"));
    QCOMPARE(panel.channelCheckBox(15), nullptr);

    // A channel box hides its channel; "All X" then shows all again, and a
    // second click hides them all. The Y channels are not touched.
    SignalHistoryView *view = panel.view();
    panel.channelCheckBox(2)->click();
    QVERIFY(!view->isChannelVisible(2));
    QCOMPARE(panel.allCheckBox(SignalHistoryView::XGroup)->checkState(), Qt::PartiallyChecked);
    panel.allCheckBox(SignalHistoryView::XGroup)->click();
    for (int i = 0; i < 9; ++i)
        QVERIFY(view->isChannelVisible(i));
    QCOMPARE(panel.allCheckBox(SignalHistoryView::XGroup)->checkState(), Qt::Checked);
    panel.allCheckBox(SignalHistoryView::XGroup)->click();
    for (int i = 0; i < 9; ++i)
        QVERIFY(!view->isChannelVisible(i) && !panel.channelCheckBox(i)->isChecked());
    QVERIFY(view->isChannelVisible(9));
    panel.setChannelVisible(10, false);
    QVERIFY(!panel.channelCheckBox(10)->isChecked() && !view->isChannelVisible(10));

    // Pause and resume, from the button and from the setter.
    panel.pauseButton()->click();
    QVERIFY(view->isPaused());
    QCOMPARE(panel.pauseButton()->text(), QStringLiteral("Resume"));
    panel.setPaused(false);
    QCOMPARE(panel.pauseButton()->text(), QStringLiteral("Pause"));
    QVERIFY(!panel.pauseButton()->isChecked());

    // Data reach the view's ring.
    panel.selfNormalizedDataSlot(QByteArray(15, char(50)));
    QCOMPARE(view->history().size(), 1);
    QCOMPARE(view->history().channelCount(), 15);

    // The largest sensor's boxes still fit the panel at 1000 pixels, none
    // cut, in as few lines as there is room for; narrower, they wrap further.
    panel.setChannelCounts(22, 22);
    QCOMPARE(panel.channelCheckBox(43)->text(), QStringLiteral("Y22"));
    panel.show();
    for (int width : {1000, 700}) {
        panel.resize(width, 620);
        QApplication::sendPostedEvents();
        panel.layout()->activate();
        QRect controls;
        for (int i = 0; i < 44; ++i) {
            QCheckBox *box = panel.channelCheckBox(i);
            QVERIFY2(box->geometry().right() < width && box->width() >= box->sizeHint().width(),
                     qPrintable(QStringLiteral("%1 at %2 px").arg(box->text()).arg(width)));
            controls |= box->geometry();
        }
        QVERIFY2(panel.pauseButton()->geometry().right() < width, qPrintable(QStringLiteral("%1 at %2 px, panel %3").arg(panel.pauseButton()->geometry().right()).arg(width).arg(panel.width())));
        QVERIFY(!panel.pauseButton()->geometry().intersects(controls));
        QVERIFY(panel.view()->geometry().top() > controls.bottom());
        QVERIFY(panel.view()->height() > 300);
    }
}

QTEST_MAIN(TestSignalHistoryView)
#include "tst_signalhistoryview.moc"
