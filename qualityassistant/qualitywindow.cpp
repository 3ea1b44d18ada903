/*
 * A dialog that leads the user through four timed touch steps, records the run's touch reports as
 * samples, and keeps an analysis, a table of metrics, a verdict and a plot up to date. start
 * resets the capture and starts a 100 ms ticker. touchDataSlot appends samples while a run is
 * going, and tick updates progress and moves on when a step's time runs out. nextStep and stop
 * turn a finished quiet step into a quiet stretch. analyse runs QualityAnalysis on copies in one
 * worker thread at a time, and showResult fills the table and plot and keeps that result for the
 * exports.
 */
#include "qualityassistant/qualitywindow.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

#include "protocol/touchposition.h"
#include "quality/capturewriter.h"
#include "quality/qualityreport.h"
#include "qualityassistant/qualityplotview.h"

namespace {

// What to do in a step, drawn: the pad, and the finger's part on it.
QPixmap stepPicture(int step, const QPalette& palette)
{
    // 220 x 140 px, the same as the picture label's fixed size.
    QPixmap pixmap(220, 140);
    pixmap.fill(palette.color(QPalette::Window));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pad(10, 10, 200, 120);
    p.setPen(QPen(Qt::darkGray, 2));
    p.setBrush(QColor(235, 240, 245));
    p.drawRoundedRect(pad, 8, 8);
    const QColor finger(220, 150, 120);
    const auto fingerAt = [&](QPointF c) {
        p.setPen(QPen(finger.darker(130), 1.5));
        p.setBrush(finger);
        p.drawEllipse(c, 11, 11);
    };
    const auto arrow = [&](QPointF from, QPointF to) {
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(from, to);
        // Unit direction and its normal. from and to must differ, or the division is by zero. The
        // head is a triangle 9 px back from the tip and 5 px to either side.
        const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
        const QPointF n(-d.y(), d.x());
        QPainterPath head(to);
        head.lineTo(to - d * 9 + n * 5);
        head.lineTo(to - d * 9 - n * 5);
        head.closeSubpath();
        p.setBrush(Qt::black);
        p.drawPath(head);
    };
    switch (step) {
    case 0:
        fingerAt(pad.center());
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(pad.center(), 20, 20);
        p.drawText(QRectF(pad.left(), pad.bottom() - 22, pad.width(), 18), Qt::AlignCenter, QStringLiteral("3 s, still"));
        break;
    case 1:
        p.setPen(QPen(Qt::darkGray, 1));
        p.setBrush(QColor(250, 230, 150));
        // A yellow strip under the finger's path stands for the ruler.
        p.drawRect(QRectF(pad.left() + 12, pad.center().y() + 14, pad.width() - 24, 12));
        fingerAt(QPointF(pad.left() + 30, pad.center().y()));
        arrow(QPointF(pad.left() + 46, pad.center().y()), QPointF(pad.right() - 16, pad.center().y()));
        break;
    case 2:
        fingerAt(QPointF(pad.center().x() - 50, pad.center().y()));
        fingerAt(QPointF(pad.center().x() + 50, pad.center().y()));
        arrow(QPointF(pad.center().x() - 34, pad.center().y() - 8), QPointF(pad.center().x() - 6, pad.center().y() - 8));
        arrow(QPointF(pad.center().x() + 34, pad.center().y() - 8), QPointF(pad.center().x() + 6, pad.center().y() - 8));
        arrow(QPointF(pad.center().x() - 6, pad.center().y() + 10), QPointF(pad.center().x() - 34, pad.center().y() + 10));
        arrow(QPointF(pad.center().x() + 6, pad.center().y() + 10), QPointF(pad.center().x() + 34, pad.center().y() + 10));
        break;
    // Every other step number, including the quiet step, gets the crossed circle and "60 s".
    default:
        p.setPen(QPen(QColor(200, 40, 40), 4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(pad.center(), 32, 32);
        p.drawLine(pad.center() + QPointF(-22, -22), pad.center() + QPointF(22, 22));
        p.setPen(Qt::black);
        p.drawText(QRectF(pad.left(), pad.bottom() - 22, pad.width(), 18), Qt::AlignCenter, QStringLiteral("60 s"));
        break;
    }
    return pixmap;
}

// A NoData value is meaningless, so it shows "-". Other values get four significant digits:
// 0.123456 shows "0.1235".
QString value(const QualityResult::Row& row)
{
    return row.verdict == QualityResult::Verdict::NoData ? QStringLiteral("-") : QString::number(row.value, 'g', 4);
}

}

QVector<QualityWindow::Step> QualityWindow::steps()
{
    // The list's order is also the step number that stepPicture draws. The third value is the
    // step's length in seconds, which tick uses to end it. The true flag marks the quiet step,
    // whose time becomes a quiet stretch in which any touch is a ghost.
    return {{tr("Hold still 3 s at the centre"),
             tr("Put one finger on the centre of the pad and hold it still until the step ends."), 5, false},
            {tr("Draw a straight line left to right with a ruler"),
             tr("Lay a ruler across the middle and draw one slow, straight line along it from the left edge to the "
                "right edge."),
             6, false},
            {tr("Two fingers together, then apart"),
             tr("Put two fingers far apart, bring them together until they touch, then take them apart again."), 8,
             false},
            {tr("Don't touch for 60 s"), tr("Take your hands off the pad and away from it. Any touch now is a ghost."),
             60, true}};
}

QualityWindow::QualityWindow(QWidget* parent)
    : QDialog(parent)
    , stepList(steps())
{
    setObjectName(QStringLiteral("qualityWindow"));
    setWindowTitle(tr("Touch quality"));

    widthMm = new QDoubleSpinBox(this);
    heightMm = new QDoubleSpinBox(this);
    for (QDoubleSpinBox* box : {widthMm, heightMm}) {
        box->setRange(1, 1000);
        box->setDecimals(1);
        box->setSuffix(QStringLiteral(" mm"));
    }
    widthMm->setObjectName(QStringLiteral("qualityWidth"));
    heightMm->setObjectName(QStringLiteral("qualityHeight"));
    // Defaults of 100 x 60 mm and a full scale of 4095 on both axes. All four boxes are locked
    // during a run, so one run sees one geometry.
    widthMm->setValue(100);
    heightMm->setValue(60);
    xRange = new QSpinBox(this);
    yRange = new QSpinBox(this);
    for (QSpinBox* box : {xRange, yRange}) {
        box->setRange(1, 4095);
        box->setValue(4095);
    }
    limitsButton = new QPushButton(tr("Limits…"), this);
    limitsButton->setToolTip(tr("Load a JSON file of limits over the defaults"));
    auto* size = new QGroupBox(tr("Sensor"), this);
    auto* sizeForm = new QFormLayout(size);
    auto* area = new QHBoxLayout;
    area->addWidget(widthMm);
    area->addWidget(new QLabel(QStringLiteral("x"), this));
    area->addWidget(heightMm);
    sizeForm->addRow(tr("Active area"), area);
    auto* range = new QHBoxLayout;
    range->addWidget(xRange);
    range->addWidget(new QLabel(QStringLiteral("x"), this));
    range->addWidget(yRange);
    sizeForm->addRow(tr("Coordinates' full scale"), range);
    sizeForm->addRow(limitsButton);

    stepView = new QListWidget(this);
    for (const Step& s : qAsConst(stepList))
        stepView->addItem(QStringLiteral("%1 (%2 s)").arg(s.title).arg(s.seconds));
    stepView->setSelectionMode(QAbstractItemView::NoSelection);
    stepView->setMaximumHeight(90);
    picture = new QLabel(this);
    picture->setFixedSize(220, 140);
    instruction = new QLabel(tr("Enter the active area's size, then Start and follow the steps."), this);
    instruction->setWordWrap(true);
    feedback = new QLabel(this);
    feedback->setObjectName(QStringLiteral("qualityFeedback"));
    feedback->setWordWrap(true);
    progress = new QProgressBar(this);
    startButton = new QPushButton(tr("Start"), this);
    nextButton = new QPushButton(tr("Next step"), this);
    stopButton = new QPushButton(tr("Stop"), this);
    nextButton->setEnabled(false);
    stopButton->setEnabled(false);
    auto* exportHtmlButton = new QPushButton(tr("Export HTML…"), this);
    auto* exportJsonButton = new QPushButton(tr("Export JSON…"), this);
    auto* saveCaptureButton = new QPushButton(tr("Save capture…"), this);
    saveCaptureButton->setToolTip(tr("The touches of the run as padscope-cli monitor writes them"));

    auto* stepBox = new QGroupBox(tr("Steps"), this);
    auto* stepLayout = new QVBoxLayout(stepBox);
    stepLayout->addWidget(stepView);
    auto* stepRow = new QHBoxLayout;
    stepRow->addWidget(picture);
    auto* stepText = new QVBoxLayout;
    stepText->addWidget(instruction);
    stepText->addWidget(feedback);
    stepText->addWidget(progress);
    stepText->addStretch();
    stepRow->addLayout(stepText, 1);
    stepLayout->addLayout(stepRow);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(startButton);
    buttons->addWidget(nextButton);
    buttons->addWidget(stopButton);
    buttons->addStretch();
    stepLayout->addLayout(buttons);

    table = new QTableWidget(0, 6, this);
    table->setObjectName(QStringLiteral("qualityTable"));
    table->setHorizontalHeaderLabels({tr("Metric"), tr("Value"), tr("Unit"), tr("Limit"), tr("Verdict"), tr("Trials")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    verdict = new QLabel(this);
    verdict->setObjectName(QStringLiteral("qualityVerdict"));
    plotChoice = new QComboBox(this);
    plotChoice->addItems({tr("Resting points"), tr("Residual along each line"), tr("Interval histogram"),
                          tr("Two-finger distance"), tr("Paths over the pad")});
    // Index 4 is the paths plot, matching QualityPlotView's default. The item order must follow
    // the Plot enum, because the index is cast to Plot.
    plotChoice->setCurrentIndex(4);
    plot = new QualityPlotView(this);
    status = new QLabel(this);

    auto* left = new QVBoxLayout;
    left->addWidget(size);
    left->addWidget(stepBox);
    left->addWidget(verdict);
    left->addWidget(table, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(plotChoice);
    right->addWidget(plot, 1);
    auto* exports = new QHBoxLayout;
    exports->addWidget(exportHtmlButton);
    exports->addWidget(exportJsonButton);
    exports->addWidget(saveCaptureButton);
    right->addLayout(exports);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);
    auto* whole = new QVBoxLayout(this);
    whole->addLayout(columns, 1);
    whole->addWidget(status);
    resize(1080, 700);

    connect(startButton, &QPushButton::clicked, this, &QualityWindow::start);
    connect(nextButton, &QPushButton::clicked, this, &QualityWindow::nextStep);
    connect(stopButton, &QPushButton::clicked, this, &QualityWindow::stop);
    connect(exportHtmlButton, &QPushButton::clicked, this, &QualityWindow::exportHtml);
    connect(exportJsonButton, &QPushButton::clicked, this, &QualityWindow::exportJson);
    connect(saveCaptureButton, &QPushButton::clicked, this, &QualityWindow::saveCapture);
    connect(plotChoice, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { plot->setPlot(QualityPlotView::Plot(index)); });
    connect(limitsButton, &QPushButton::clicked, this, [this] {
        // The chooseFile hook replaces the open dialog when it is set. An empty path means the
        // choice was cancelled.
        const QString path = chooseFile ? chooseFile(this, tr("Limits"), tr("JSON (*.json)"))
                                        : QFileDialog::getOpenFileName(this, tr("Limits"), QString(), tr("JSON (*.json)"));
        if (path.isEmpty())
            return;
        QualityLimits loaded;
        QString error;
        // A failed load keeps the old limits and shows the error. A successful one re-runs the
        // analysis so the table reflects the new limits.
        if (!loaded.load(path, error))
            return report(error);
        limits = loaded;
        report(tr("Limits from %1").arg(path));
        analyse();
    });
    monotonic.start();
    // steadyMs is the clock that start reads, by default the window's own monotonic timer started
    // just above.
    steadyMs = [this] { return monotonic.elapsed(); };
    connect(&ticker, &QTimer::timeout, this, &QualityWindow::tick);
    ticker.setInterval(100);
    showStep();
    // An empty result makes showResult analyse no samples, so the table shows its rows before any
    // run.
    showResult(QualityResult());
}

QualityWindow::~QualityWindow()
{
    // The worker holds copies only; it is waited for so that it does not
    // outlive the window's thread affinity (bounded: one analysis of a long
    // run takes well under a second).
    if (worker) {
        // Disconnecting first keeps the finished handler, which uses this, from running on a
        // half-destroyed window. The worker is then waited on for up to 5 s and deleted.
        worker->disconnect(this);
        worker->wait(5000);
        delete worker;
    }
}

PadGeometry QualityWindow::pad() const
{
    return {widthMm->value(), heightMm->value(), double(xRange->value()), double(yRange->value())};
}

void QualityWindow::touchDataSlot(QByteArray touch)
{
    // Reports are taken only during a run. An empty report has no state byte to read.
    if (!running() || touch.isEmpty())
        return;
    // Whole milliseconds, as monitor stamps its lines: a saved capture gives
    // padscope-cli quality exactly these samples.
    const double ms = double(elapsed());
    // Byte 0 holds the state: 0x01 for the first finger, 0x04 for the second. Positions of
    // TouchPosition::Size bytes follow from offset 1, one per slot.
    const int state = quint8(touch.at(0));
    for (int slot = 0; slot < 2; ++slot) {
        const int offset = 1 + slot * TouchPosition::Size;
        // A finger counts as down only if its bit is set and the report is long enough to hold its
        // position.
        const bool down = (state & (slot == 0 ? 0x01 : 0x04)) && offset + TouchPosition::Size <= touch.size();
        // Samples are recorded while a finger is down, plus once with down = false on the report
        // where it lifts. A state of 0x05 with room for both positions gives two samples at the
        // same ms.
        if (down || wasDown[slot]) {
            // A lift sample takes the position bytes of that report when present, and (0, 0)
            // otherwise.
            const QPoint at = offset + TouchPosition::Size <= touch.size() ? TouchPosition::decode(touch, offset) : QPoint();
            captured.append({ms, slot, double(at.x()), double(at.y()), down});
        }
        wasDown[slot] = down;
    }
}

void QualityWindow::start()
{
    captured.clear();
    quiet.clear();
    // Clearing wasDown keeps the first report from recording a lift left over from the last run.
    wasDown[0] = wasDown[1] = false;
    step = 0;
    // Step times count from startedMs, so the first step begins at 0.
    stepStartMs = 0;
    startedMs = steadyMs();
    isRunning = true;
    ticker.start();
    startButton->setEnabled(false);
    nextButton->setEnabled(true);
    stopButton->setEnabled(true);
    for (QWidget* w : {static_cast<QWidget*>(widthMm), static_cast<QWidget*>(heightMm), static_cast<QWidget*>(xRange),
                       static_cast<QWidget*>(yRange), static_cast<QWidget*>(limitsButton)})
        w->setEnabled(false);
    showStep();
}

void QualityWindow::nextStep()
{
    if (!running())
        return;
    const qint64 now = elapsed();
    // Leaving a quiet step records its time as a quiet stretch from its start to now.
    if (stepList.at(step).quiet)
        quiet.append({double(stepStartMs), double(now)});
    // Past the last step the run ends through stop, with step already equal to the list's size.
    if (++step >= stepList.size())
        return stop();
    stepStartMs = now;
    showStep();
    analyse();
}

void QualityWindow::stop()
{
    if (!running())
        return;
    // The bound check matters when nextStep has just moved past the end: the last quiet stretch
    // was recorded there and must not be added a second time.
    if (step >= 0 && step < stepList.size() && stepList.at(step).quiet)
        quiet.append({double(stepStartMs), double(elapsed())});
    ticker.stop();
    isRunning = false;
    // A step of -1 marks the idle state that showStep and analyse check.
    step = -1;
    startButton->setEnabled(true);
    nextButton->setEnabled(false);
    stopButton->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(widthMm), static_cast<QWidget*>(heightMm), static_cast<QWidget*>(xRange),
                       static_cast<QWidget*>(yRange), static_cast<QWidget*>(limitsButton)})
        w->setEnabled(true);
    showStep();
    analyse();
}

void QualityWindow::tick()
{
    if (!running())
        return;
    const qint64 now = elapsed();
    const Step& s = stepList.at(step);
    const qint64 inStep = now - stepStartMs;
    // Progress runs in tenths of a second. A 5 s step has a range of 0 to 50, and 2345 ms into it
    // the value is 23.
    progress->setRange(0, s.seconds * 10);
    progress->setValue(int(qMin<qint64>(inStep / 100, s.seconds * 10)));
    const int fingers = int(wasDown[0]) + int(wasDown[1]);
    int reports = 0;
    // Counts samples from the end back to the step's start. Two fingers give two samples per
    // report, so this counts samples, not reports.
    for (int i = captured.size() - 1; i >= 0 && captured.at(i).ms >= stepStartMs; --i)
        ++reports;
    QString text = tr("%1 s of %2 s · %3 finger samples in this step · fingers down now: %4")
                       .arg(QString::number(inStep / 1000.0, 'f', 1))
                       .arg(s.seconds)
                       .arg(reports)
                       .arg(fingers);
    if (s.quiet && fingers > 0)
        text += tr(" · a touch now is a ghost touch");
    feedback->setText(text);
    // When a step's time is up it ends here. nextStep runs its own analysis, so the once-a-second
    // analysis below is skipped.
    if (inStep >= s.seconds * 1000)
        return nextStep();
    if (now - lastAnalysisMs >= 1000)
        analyse();
}

// Bolds the current step. A step below 0 is the idle state, which shows the first picture and a
// text that depends on whether a run was captured.
void QualityWindow::showStep()
{
    for (int i = 0; i < stepView->count(); ++i) {
        QFont font = stepView->item(i)->font();
        font.setBold(i == step);
        stepView->item(i)->setFont(font);
    }
    if (step < 0) {
        picture->setPixmap(stepPicture(0, palette()));
        instruction->setText(captured.isEmpty() ? tr("Enter the active area's size, then Start and follow the steps.")
                                                : tr("Done. Start again for a new run, or export the report."));
        feedback->clear();
        progress->setValue(0);
        return;
    }
    const Step& s = stepList.at(step);
    picture->setPixmap(stepPicture(step, palette()));
    // The instruction label renders HTML because of the <b> tags, so the titles and texts are
    // escaped.
    instruction->setText(QStringLiteral("<b>%1. %2</b><br>%3").arg(step + 1).arg(s.title.toHtmlEscaped(), s.instruction.toHtmlEscaped()));
}

void QualityWindow::analyse()
{
    // Recording the time of each request makes tick's one-second limit count from the latest
    // analysis.
    if (running())
        lastAnalysisMs = elapsed();
    if (worker) {
        // One at a time; the newest samples are analysed when it is done.
        analyseAgain = true;
        return;
    }
    analyseAgain = false;
    // The worker works on copies: the samples are shared until the next
    // report appends (one copy a second), the rest is small.
    const TouchSamples samples = captured;
    const PadGeometry geometry = pad();
    const QualityLimits used = limits;
    QVector<QualityAnalysis::QuietStretch> stretches = quiet;
    // A quiet step still in progress gets an open stretch up to now, so ghost touches count before
    // the step ends.
    if (running() && stepList.at(step).quiet)
        stretches.append({double(stepStartMs), double(elapsed())});
    // Shared by the worker and the finished handler, so the result lives until whichever finishes
    // last.
    auto out = std::make_shared<QualityResult>();
    worker = QThread::create([out, samples, geometry, used, stretches] {
        *out = QualityAnalysis::analyse(samples, geometry, used, stretches);
    });
    // finished is emitted from the worker thread. With this as the context, the handler runs in
    // the window's thread, where it can touch the widgets and clear worker.
    connect(worker, &QThread::finished, this, [this, out] {
        worker->deleteLater();
        worker = nullptr;
        showResult(*out);
        emit analysed();
        if (analyseAgain)
            analyse();
    });
    worker->start();
}

void QualityWindow::showResult(const QualityResult& result)
{
    shown = result;
    // An empty result is replaced by the analysis of no samples with the current geometry and
    // limits. The table therefore always lists the metrics, and the exports use this same result.
    if (result.rows.isEmpty())
        shown = QualityAnalysis::analyse({}, pad(), limits);
    table->setRowCount(shown.rows.size());
    for (int r = 0; r < shown.rows.size(); ++r) {
        const QualityResult::Row& row = shown.rows.at(r);
        const QStringList cells{row.metric, value(row), row.unit, row.limit,
                                QString::fromLatin1(QualityResult::verdictText(row.verdict)), QString::number(row.trials)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells.at(c));
            // Only the verdict column is coloured: red for fail, green for pass, amber for warn.
            // Info and no data keep the default colour.
            if (c == 4) {
                if (row.verdict == QualityResult::Verdict::Fail)
                    item->setForeground(QColor(190, 0, 0));
                else if (row.verdict == QualityResult::Verdict::Pass)
                    item->setForeground(QColor(30, 120, 30));
                else if (row.verdict == QualityResult::Verdict::Warn)
                    item->setForeground(QColor(170, 120, 0));
            }
            QString tip = row.note;
            if (!row.source.isEmpty())
                tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + tr("Limit from: %1").arg(row.source);
            item->setToolTip(tip);
            table->setItem(r, c, item);
        }
    }
    table->resizeColumnsToContents();
    verdict->setText(tr("<b>Verdict: %1</b> · %2 s captured").arg(QString::fromLatin1(QualityResult::verdictText(shown.overall)),
                                                               QString::number(shown.seconds, 'f', 1)));
    plot->setResult(shown);
}

QString QualityWindow::choose(const QString& title, const QString& filter)
{
    // The chooseFile hook replaces the save dialog when set. An empty path means the choice was
    // cancelled, and the callers then return.
    return chooseFile ? chooseFile(this, title, filter) : QFileDialog::getSaveFileName(this, title, QString(), filter);
}

void QualityWindow::report(const QString& message)
{
    status->setText(message);
}

void QualityWindow::exportHtml()
{
    const QString path = choose(tr("Export the report as HTML"), tr("HTML (*.html)"));
    if (path.isEmpty())
        return;
    QString error;
    // Exports the result last shown, which may be up to one analysis behind the newest samples
    // during a run.
    const QByteArray page = QualityReport::toHtml(shown, limits, {tr("live run"), tr("the kit's touch reports"), QString()}).toUtf8();
    report(QualityReport::write(path, page, error) ? tr("Report written to %1").arg(path) : error);
}

void QualityWindow::exportJson()
{
    const QString path = choose(tr("Export the report as JSON"), tr("JSON (*.json)"));
    if (path.isEmpty())
        return;
    QString error;
    const QByteArray json =
        QJsonDocument(QualityReport::toJson(shown, limits, {tr("live run"), tr("the kit's touch reports"), QString()}))
            .toJson(QJsonDocument::Indented);
    report(QualityReport::write(path, json, error) ? tr("Report written to %1").arg(path) : error);
}

void QualityWindow::saveCapture()
{
    const QString path = choose(tr("Save the capture"), tr("Monitor lines (*.jsonl)"));
    if (path.isEmpty())
        return;
    QString error;
    // Writes the raw samples, not the report. captured is kept after stop, so the last run can be
    // saved until the next start.
    report(QualityReport::write(path, CaptureWriter::monitorLines(captured), error) ? tr("Capture written to %1").arg(path)
                                                                                     : error);
}
