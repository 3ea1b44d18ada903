/*
 * Runs the tuning assistant dialog. Each frame from selfNormalizedDataSlot goes both to the signal
 * history panel and to the NoiseMeasurement, whose stepChanged and untouchedTooShort signals steer
 * the window. refresh derives everything shown from the measurement's current step and results:
 * the status text, the suggestion and rule labels, the table (fillTable) and the enabled buttons
 * (updateButtons). The dialog keeps only a little state of its own: m_problem, the two current
 * thresholds and the file chooser. While a step runs, a 200 ms timer calls refresh so the
 * countdown and the table move. Exports build the whole file in memory before handing it to
 * WholeFileWriter.
 */
#include "tuningassistant/tuningassistant.h"

#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QBuffer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "protocol/wholefilewriter.h"
#include "tuning/noisestatistics.h"
#include "tuningassistant/signalhistorypanel.h"
#include "tuning/tuningreport.h"

namespace {

// Column order of the result table. It must match the order of the header labels in buildLayout
// and of the tips array in setHeaderToolTips, and ColumnCount sizes both the table and that array.
enum Column {
    Channel,
    Mean,
    Deviation,
    PeakToPeak,
    Spikes,
    SpikeRate,
    Delta,
    Spread,
    Snr,
    Drift,
    Flags,
    Result,
    ColumnCount
};

// A wrapping label asks its window for a height to suit its width, and a
// window with such a child grows to its preferred height when shown, past
// the screen of a laptop. These labels wrap within the few lines of room
// they are given instead.
class WrappedLabel : public QLabel
{
public:
    explicit WrappedLabel(QWidget* parent)
        : QLabel(parent)
    {
        setWordWrap(true);
    }
    // With no height-for-width, the layout uses the label's plain size hint, and the fixed heights
    // set on m_status and m_rule decide its height, not the length of its wrapped text.
    bool hasHeightForWidth() const override { return false; }
};

// Used as the initial rule text, as the whole rule text before Done, and as the last line after
// the two axis explanations once Done.
QString ruleLine()
{
    return QStringLiteral("Rule: ") + ThresholdRule::ruleText();
}

// Dividing by 1000.0 keeps the fraction. For example 1500 gives "1.5", 12000 gives "12.0", and 999
// rounds to "1.0".
QString seconds(int ms)
{
    return QString::number(ms / 1000.0, 'f', 1);
}

} // namespace

TuningAssistant::TuningAssistant(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Tuning Assistant"));
    setObjectName(QStringLiteral("tuningAssistant"));
    buildLayout();
    // The default chooser opens a save dialog. setFileChooser can replace it, for example to
    // supply a path without a modal dialog; an empty result cancels the export.
    m_fileChooser = [](QWidget* parentWidget, const QString& title, const QString& filter) {
        return QFileDialog::getSaveFileName(parentWidget, title, QString(), filter);
    };
    // A step change starts or stops the refresh timer and redraws at once.
    connect(&m_measurement, &NoiseMeasurement::stepChanged, this, &TuningAssistant::stepChanged);
    // Sets m_problem to a message that replaces the step status until the next measurement starts.
    connect(&m_measurement, &NoiseMeasurement::untouchedTooShort, this, &TuningAssistant::untouchedTooShort);
    // The table and the countdown follow a running step a few times a second;
    // the frames themselves only feed the histograms.
    m_refreshTimer.setInterval(200);
    // Started and stopped only in stepChanged, so it runs only while the measurement reports
    // isRunning.
    connect(&m_refreshTimer, &QTimer::timeout, this, &TuningAssistant::refresh);
    // The widgets exist by now (buildLayout above), so the first refresh can fill in the Idle
    // status, the empty table and the button states.
    refresh();
}

void TuningAssistant::buildLayout()
{
    m_history = new SignalHistoryPanel(this);

    auto* measureBox = new QGroupBox(QStringLiteral("Noise and SNR measurement"), this);
    m_untouchedSeconds = new QSpinBox(measureBox);
    // Whole seconds; measureUntouched passes value * 1000, so the default 3 becomes 3000 ms.
    m_untouchedSeconds->setRange(1, 60);
    m_untouchedSeconds->setValue(3);
    m_untouchedSeconds->setSuffix(QStringLiteral(" s"));
    m_touchedSeconds = new QSpinBox(measureBox);
    // The touched step is an upper bound ("at most"); Finish step can end it earlier.
    m_touchedSeconds->setRange(2, 120);
    m_touchedSeconds->setValue(20);
    m_touchedSeconds->setSuffix(QStringLiteral(" s"));
    m_minimumSnr = new QDoubleSpinBox(measureBox);
    m_minimumSnr->setRange(1.0, 50.0);
    m_minimumSnr->setSingleStep(0.5);
    m_minimumSnr->setDecimals(1);
    // Set before the valueChanged connection at the end of buildLayout, so this initial value does
    // not call setMinimumSnr.
    m_minimumSnr->setValue(NoiseStatistics::DefaultMinimumSnr);
    m_untouchedButton = new QPushButton(QStringLiteral("1. Measure untouched"), measureBox);
    m_touchedButton = new QPushButton(QStringLiteral("2. Measure touched"), measureBox);
    m_finishButton = new QPushButton(QStringLiteral("Finish step"), measureBox);
    m_status = new WrappedLabel(measureBox);
    // Fixed heights: the window keeps its layout while the texts change.
    m_status->setFixedHeight(4 * fontMetrics().lineSpacing());
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Untouched for"), m_untouchedSeconds);
    form->addRow(QStringLiteral("Touch for at most"), m_touchedSeconds);
    form->addRow(QStringLiteral("Minimum SNR"), m_minimumSnr);
    auto* stepButtons = new QHBoxLayout;
    stepButtons->addWidget(m_untouchedButton);
    stepButtons->addWidget(m_touchedButton);
    stepButtons->addWidget(m_finishButton);
    auto* measureLayout = new QVBoxLayout(measureBox);
    measureLayout->addLayout(form);
    measureLayout->addLayout(stepButtons);
    measureLayout->addWidget(m_status);
    measureLayout->addStretch(1);

    // Starts with no rows; fillTable sets the row count from the measurement's results.
    m_table = new QTableWidget(0, ColumnCount, this);
    // Two-line headers keep the figures narrow, so that the result fits.
    m_table->setHorizontalHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Level"), QStringLiteral("Sigma"),
                                        QStringLiteral("Noise\np-p"), QStringLiteral("Spikes"),
                                        QStringLiteral("Spike\nrate"), QStringLiteral("Touch\ndelta"),
                                        QStringLiteral("Touch\nspread"), QStringLiteral("SNR"),
                                        QStringLiteral("Drift\n/min"), QStringLiteral("Flags"),
                                        QStringLiteral("Result")});
    // Needs the header items created by setHorizontalHeaderLabels just above; horizontalHeaderItem
    // returns null for a column without one.
    setHeaderToolTips();
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The other columns fit their contents, and Result takes the rest, since its verdict text is
    // the longest.
    m_table->horizontalHeader()->setSectionResizeMode(Result, QHeaderView::Stretch);
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // Room for about six rows of the default height set on the line above, so the table does not
    // shrink to nothing beside the measure box.
    m_table->setMinimumHeight(6 * (fontMetrics().height() + 4));

    // The suggestion spans the window, so that the rule and the figures
    // behind it read as a few long lines.
    auto* suggestionBox = new QGroupBox(QStringLiteral("Suggested touch thresholds"), this);
    m_suggestion = new QLabel(suggestionBox);
    QFont big = m_suggestion->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.2);
    m_suggestion->setFont(big);
    m_rule = new WrappedLabel(suggestionBox);
    m_rule->setText(ruleLine());
    m_rule->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont small = m_rule->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    m_rule->setFont(small);
    // Eight lines hold the X explanation, the Y explanation and the rule line that refresh writes
    // after Done.
    m_rule->setFixedHeight(8 * QFontMetrics(small).lineSpacing());
    m_rule->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_applyButton = new QPushButton(QStringLiteral("Apply suggested thresholds"), suggestionBox);
    m_csvButton = new QPushButton(QStringLiteral("Export CSV..."), suggestionBox);
    m_pngButton = new QPushButton(QStringLiteral("Export PNG..."), suggestionBox);
    auto* closeButton = new QPushButton(QStringLiteral("Close"), suggestionBox);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_suggestion);
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_applyButton);
    buttonRow->addSpacing(12);
    buttonRow->addWidget(m_csvButton);
    buttonRow->addWidget(m_pngButton);
    buttonRow->addSpacing(12);
    buttonRow->addWidget(closeButton);
    auto* suggestionLayout = new QVBoxLayout(suggestionBox);
    suggestionLayout->addLayout(buttonRow);
    suggestionLayout->addWidget(m_rule);

    // Fixed width for the controls; the table beside it takes the remaining width with stretch 1.
    measureBox->setFixedWidth(420);
    auto* middle = new QHBoxLayout;
    middle->addWidget(measureBox, 0);
    middle->addWidget(m_table, 1);

    auto* layout = new QVBoxLayout(this);
    // The history chart, the measure/table row and the suggestion box share the height 3:2:0, so
    // only the first two grow.
    layout->addWidget(m_history, 3);
    layout->addLayout(middle, 2);
    layout->addWidget(suggestionBox, 0);
    resize(1100, 860);

    connect(m_untouchedButton, &QPushButton::clicked, this, &TuningAssistant::measureUntouched);
    connect(m_touchedButton, &QPushButton::clicked, this, &TuningAssistant::measureTouched);
    // Finish goes straight to the measurement; its outcome reaches the window through stepChanged.
    connect(m_finishButton, &QPushButton::clicked, &m_measurement, &NoiseMeasurement::finishStep);
    connect(m_applyButton, &QPushButton::clicked, this, &TuningAssistant::applySuggestedThresholds);
    connect(m_csvButton, &QPushButton::clicked, this, &TuningAssistant::exportCsvClicked);
    connect(m_pngButton, &QPushButton::clicked, this, &TuningAssistant::exportPngClicked);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    // The minimum SNR enters the SNR tooltip text and the verdicts, so both the tips and the whole
    // view are rebuilt on each change.
    connect(m_minimumSnr, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this](double value) {
        m_measurement.setMinimumSnr(value);
        setHeaderToolTips();
        refresh();
    });
}

void TuningAssistant::setHeaderToolTips()
{
    // Indexed by Column; the Channel column has no tip.
    const QString tips[ColumnCount] = {
        QString(),
        QStringLiteral("Untouched level: the level of the fitted noise (a level clipped at 0 is not lifted by the "
                       "clipping)."),
        NoiseStatistics::definitionOfNoise(),
        NoiseStatistics::definitionOfPeakToPeak(),
        QStringLiteral("Spikes: untouched samples further than 6 robust sigma (and 8 counts) from the median; set "
                       "aside up to 1 % of the samples."),
        QStringLiteral("Spike rate: the spikes' share of the untouched samples, rounded up."),
        NoiseStatistics::definitionOfDelta(),
        QStringLiteral("Touch spread: the touched blocks' levels, 10th to 90th percentile: how much the touches "
                       "differed."),
        NoiseStatistics::definitionOfSnr(m_measurement.minimumSnr()) + QStringLiteral(" Shown with its standard error."),
        QStringLiteral("Drift: the untouched level's slope over both steps, counts per minute."),
        NoiseStatistics::definitionOfFlags(),
        QStringLiteral("Result: pass, fail with the reason, or record longer with the untouched frames that would "
                       "decide it."),
    };
    // Every header item exists because buildLayout sets all ColumnCount labels before calling
    // this.
    for (int column = 0; column < ColumnCount; ++column)
        m_table->horizontalHeaderItem(column)->setToolTip(tips[column]);
}

void TuningAssistant::setChannelCounts(int xChannels, int yChannels)
{
    // Read before the measurement gets the new counts, so they describe the measurement as it was.
    const bool wasMeasured = m_measurement.step() != NoiseMeasurement::Step::Idle;
    const bool changed = xChannels != m_measurement.xChannels() || yChannels != m_measurement.yChannels();
    m_measurement.setChannelCounts(xChannels, yChannels);
    m_history->setChannelCounts(xChannels, yChannels);
    // Any step other than Idle counts as measured. The message replaces the status and keeps the
    // touched button disabled (updateButtons requires an empty m_problem) until a new untouched
    // step clears it. Repeating the same counts only refreshes.
    if (changed && wasMeasured)
        m_problem = QStringLiteral("The number of channels changed: measure again.");
    refresh();
}

void TuningAssistant::setTouchThresholds(int x, int y)
{
    // Kept here for the "(now N)" part of the suggestion text.
    m_thresholdX = x;
    m_thresholdY = y;
    m_history->setTouchThresholds(x, y);
    refresh();
}

void TuningAssistant::setFileChooser(FileChooser chooser)
{
    m_fileChooser = std::move(chooser);
}

void TuningAssistant::selfNormalizedDataSlot(QByteArray frame)
{
    // The same frame goes to the chart and to the measurement, so both see identical data.
    m_history->selfNormalizedDataSlot(frame);
    m_measurement.selfNormalizedDataSlot(frame);
}

void TuningAssistant::measureUntouched()
{
    // Clearing the problem lets the new step's status show again and re-enables the touched button
    // once noise is measured.
    m_problem.clear();
    m_measurement.startUntouched(m_untouchedSeconds->value() * 1000);
}

void TuningAssistant::measureTouched()
{
    m_problem.clear();
    // Example: the default 20 s becomes a limit of 20000 ms.
    m_measurement.startTouched(m_touchedSeconds->value() * 1000);
}

void TuningAssistant::applySuggestedThresholds()
{
    // Suggestions exist only after both steps; earlier clicks do nothing (the button is disabled
    // then too).
    if (m_measurement.step() != NoiseMeasurement::Step::Done)
        return;
    const ThresholdSuggestion x = m_measurement.suggestion(true);
    const ThresholdSuggestion y = m_measurement.suggestion(false);
    // Same test as the enable rule in updateButtons: nothing is sent when neither axis has a valid
    // suggestion.
    if (!x.valid && !y.valid)
        return;
    // An axis without a suggestion keeps the threshold it has.
    emit applyThresholdsRequested(x.valid ? x.threshold : -1, y.valid ? y.threshold : -1);
}

void TuningAssistant::untouchedTooShort(quint64 frames, int milliseconds)
{
    // Zero frames means no data reached the window at all, so that message points to the link and
    // streaming rather than to the duration.
    if (frames == 0)
        m_problem = QStringLiteral("No signal frames arrived: open the link and keep the channel signals "
                                   "streaming (touch tab), then measure again.");
    else
        m_problem = QStringLiteral("Only %1 frames arrived in %2 s; a noise figure needs at least %3. Measure "
                                   "untouched for longer, with the channel signals streaming (touch tab).")
                        .arg(frames)
                        .arg(seconds(milliseconds))
                        .arg(NoiseMeasurement::MinimumUntouchedFrames);
}

void TuningAssistant::stepChanged(NoiseMeasurement::Step step)
{
    // The current step is read from m_measurement inside refresh, so the argument itself is not
    // needed.
    Q_UNUSED(step)
    if (m_measurement.isRunning())
        m_refreshTimer.start();
    else
        m_refreshTimer.stop();
    // Redraws at once so a step change shows without waiting for the next tick.
    refresh();
}

// The status as last written by refresh, including any problem text.
QString TuningAssistant::statusText() const
{
    return m_status->text();
}

QString TuningAssistant::suggestionText() const
{
    return m_suggestion->text();
}

// Rebuilds every visible text from the measurement; called on each timer tick, step change, SNR
// change and register report.
void TuningAssistant::refresh()
{
    using Step = NoiseMeasurement::Step;
    const QVector<ChannelResult> results = m_measurement.results();
    const int channels = results.size();
    int touched = 0;
    int passing = 0;
    QStringList failing;
    QStringList flagged;
    // One pass collects the counts for the Touched and Done texts, plus the names and reasons of
    // failing and flagged channels.
    for (const ChannelResult& r : results) {
        if (r.flags)
            flagged << QStringLiteral("%1 %2").arg(r.name, NoiseStatistics::flagsText(r));
        if (r.touchSeen())
            ++touched;
        if (r.passes())
            ++passing;
        else
            failing << QStringLiteral("%1 (%2)").arg(r.name, NoiseStatistics::verdictText(r, m_measurement.minimumSnr()));
    }

    QString status;
    switch (m_measurement.step()) {
    case Step::Idle:
        status = QStringLiteral("Step 1: keep every finger off the pad, then press \"1. Measure untouched\". A noise "
                                "figure needs at least %1 frames.")
                     .arg(NoiseMeasurement::MinimumUntouchedFrames);
        break;
    case Step::Untouched:
        status = QStringLiteral("Measuring the untouched noise: keep fingers off the pad. %1 s left, %2 frames.")
                     .arg(seconds(m_measurement.remainingMs()))
                     .arg(m_measurement.framesInStep());
        // While too few frames have arrived, the note explains why Finish step stays disabled.
        if (!m_measurement.canFinishStep())
            status += QStringLiteral(" A noise figure needs at least %1 frames: the step cannot finish before.")
                          .arg(NoiseMeasurement::MinimumUntouchedFrames);
        break;
    case Step::UntouchedDone:
        status = QStringLiteral("Untouched noise measured over %1 frames (%2 frames/s). Step 2: press \"2. Measure "
                                "touched\", then touch each channel in turn (or the whole pad); \"Finish step\" ends it.")
                     .arg(m_measurement.untouchedFrames())
                     .arg(m_measurement.untouchedRate(), 0, 'f', 0);
        break;
    case Step::Touched:
        status = QStringLiteral("Touch each channel in turn, or the whole pad: %1 of %2 channels touched, %3 s left.")
                     .arg(touched)
                     .arg(channels)
                     .arg(seconds(m_measurement.remainingMs()));
        break;
    case Step::Done:
        status = QStringLiteral("Done: %1 of %2 channels pass (minimum SNR %3, spike rate at most %4); untouched %5 "
                                "frames at %6 frames/s, touched %7 frames at %8 frames/s.")
                     .arg(passing)
                     .arg(channels)
                     .arg(m_measurement.minimumSnr(), 0, 'f', 1)
                     .arg(NoiseStatistics::percent(UntouchedNoise::MaxSpikePercent / 100.0))
                     .arg(m_measurement.untouchedFrames())
                     .arg(m_measurement.untouchedRate(), 0, 'f', 0)
                     .arg(m_measurement.touchedFrames())
                     .arg(m_measurement.touchedRate(), 0, 'f', 0);
        // Failing channels are joined with commas. Flags are joined with semicolons, since each
        // flag entry may itself contain a list.
        if (!failing.isEmpty())
            status += QStringLiteral(" Failing: %1.").arg(failing.join(QStringLiteral(", ")));
        if (!flagged.isEmpty())
            status += QStringLiteral(" Flags: %1.").arg(flagged.join(QStringLiteral("; ")));
        break;
    }
    // A pending problem overrides the step's text whatever the step is.
    if (!m_problem.isEmpty())
        status = m_problem;
    m_status->setText(status);

    if (m_measurement.step() == Step::Done) {
        const ThresholdSuggestion x = m_measurement.suggestion(true);
        const ThresholdSuggestion y = m_measurement.suggestion(false);
        // Example: threshold 85 with the current value 100 reads "X: 85 (now 100)"; with no valid
        // suggestion it reads "X: none (now 100)".
        auto axisText = [](const QString& axis, const ThresholdSuggestion& s, int now) {
            return QStringLiteral("%1: %2 (now %3)").arg(axis, s.valid ? QString::number(s.threshold) : QStringLiteral("none"))
                .arg(now);
        };
        m_suggestion->setText(axisText(QStringLiteral("X"), x, m_thresholdX) + QStringLiteral("     ")
                              + axisText(QStringLiteral("Y"), y, m_thresholdY));
        // Both axes' explanations come first and the rule last, filling the eight-line label.
        m_rule->setText(x.explanation + QLatin1Char('\n') + y.explanation + QLatin1Char('\n')
                        + ruleLine());
    } else {
        m_suggestion->setText(QStringLiteral("Run both steps to get a suggestion."));
        m_rule->setText(ruleLine());
    }
    // Run after the texts, with the same step, so the table and the buttons agree with the status.
    fillTable();
    updateButtons();
}

void TuningAssistant::fillTable()
{
    using Step = NoiseMeasurement::Step;
    const QVector<ChannelResult> results = m_measurement.results();
    // Noise figures exist once the untouched step has ended: UntouchedDone, Touched and Done.
    const bool noiseKnown = m_measurement.step() != Step::Idle && m_measurement.step() != Step::Untouched;
    // Touch figures build up during the touched step, so they are already shown while it runs.
    const bool touchKnown = m_measurement.step() == Step::Touched || m_measurement.step() == Step::Done;
    // Changing the row count keeps the items of the remaining rows, so the lambda below creates
    // each cell's item only once, with its alignment; later calls only change the text.
    m_table->setRowCount(results.size());
    auto set = [this](int row, int column, const QString& text) {
        QTableWidgetItem* item = m_table->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            item->setTextAlignment(column == Channel || column == Result ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                                                         : int(Qt::AlignRight | Qt::AlignVCenter));
            m_table->setItem(row, column, item);
        }
        item->setText(text);
        return item;
    };
    for (int row = 0; row < results.size(); ++row) {
        const ChannelResult& r = results.at(row);
        const bool noise = noiseKnown && r.noise.valid();
        // Touch figures also need valid noise and at least one touched sample, because delta and
        // SNR are measured against the untouched level.
        const bool touch = touchKnown && noise && r.touchSamples > 0;
        set(row, Channel, r.name);
        set(row, Mean, noise ? QString::number(r.noise.level, 'f', 1) : QString());
        set(row, Deviation, noise ? QString::number(r.noise.standardDeviation, 'f', 2) : QString());
        set(row, PeakToPeak, noise ? QString::number(r.noise.peakToPeak(), 'f', 1) : QString());
        set(row, Spikes, noise ? QString::number(r.noise.spikes) : QString());
        set(row, SpikeRate, noise ? NoiseStatistics::spikeRateText(r.noise) : QString());
        set(row, Delta, touch ? QString::number(r.delta, 'f', 1) : QString());
        set(row, Spread, touch ? QStringLiteral("%1..%2").arg(r.touchLow, 0, 'f', 0).arg(r.touchHigh, 0, 'f', 0)
                               : QString());
        set(row, Snr, touch ? QStringLiteral("%1 \u00b1 %2").arg(NoiseStatistics::snrText(r.snr)).arg(r.snrError, 0, 'f', 1)
                            : QString());
        set(row, Drift, noise && touchKnown ? QString::number(r.driftPerMinute, 'f', 1) : QString());
        set(row, Flags, noise ? NoiseStatistics::flagsText(r) : QString());

        QString verdict;
        QColor background;
        // Green marks a pass. Amber marks RecordLonger and FingerUntouched, which are undecided
        // and shown without the FAIL prefix. Red marks any other failure.
        if (m_measurement.step() == Step::Done) {
            const bool undecided = r.verdict == ChannelResult::Verdict::RecordLonger
                                   || r.verdict == ChannelResult::Verdict::FingerUntouched;
            verdict = r.passes()   ? QStringLiteral("pass")
                      : undecided ? NoiseStatistics::verdictText(r, m_measurement.minimumSnr())
                                  : QStringLiteral("FAIL: ") + NoiseStatistics::verdictText(r, m_measurement.minimumSnr());
            background = r.passes() ? QColor(200, 240, 200) : undecided ? QColor(250, 235, 180) : QColor(250, 200, 200);
        } else if (m_measurement.step() == Step::Touched) {
            // During the touched step the column shows each channel's progress instead of a
            // verdict.
            verdict = r.touchSeen() ? QStringLiteral("touched") : QStringLiteral("not touched yet");
        }
        QTableWidgetItem* item = set(row, Result, verdict);
        // Items are reused, so an invalid colour must reset the background with an empty brush, or
        // an earlier Done colour would remain.
        item->setBackground(background.isValid() ? QBrush(background) : QBrush());
    }
}

void TuningAssistant::updateButtons()
{
    using Step = NoiseMeasurement::Step;
    const Step step = m_measurement.step();
    const bool running = m_measurement.isRunning();
    // A problem message blocks the touched step even after the untouched noise has been measured.
    const bool noiseMeasured = (step == Step::UntouchedDone || step == Step::Done) && m_problem.isEmpty();
    // Not disabled after Done, so a new untouched step can start the measurement again.
    m_untouchedButton->setEnabled(!running);
    m_touchedButton->setEnabled(noiseMeasured);
    m_finishButton->setEnabled(m_measurement.canFinishStep());
    m_untouchedSeconds->setEnabled(!running);
    m_touchedSeconds->setEnabled(!running);
    const bool done = step == Step::Done;
    // Same condition that applySuggestedThresholds checks before emitting.
    m_applyButton->setEnabled(done && (m_measurement.suggestion(true).valid || m_measurement.suggestion(false).valid));
    // The PNG button is never disabled here, because a picture of the window is possible at any
    // step.
    m_csvButton->setEnabled(done);
}

bool TuningAssistant::exportCsv(const QString& path, QString* error) const
{
    // The frame counts and rates of both steps go into the report next to the per-channel results.
    RecordedSteps steps;
    steps.untouchedFrames = m_measurement.untouchedFrames();
    steps.untouchedRate = m_measurement.untouchedRate();
    steps.touchedFrames = m_measurement.touchedFrames();
    steps.touchedRate = m_measurement.touchedRate();
    const QByteArray contents = TuningReport::csv(m_measurement.results(), m_measurement.suggestion(true),
                                                  m_measurement.suggestion(false), m_measurement.minimumSnr(), steps);
    QString reason;
    // The whole file is written in one call; on failure the writer fills reason.
    if (WholeFileWriter::write(path, contents, reason))
        return true;
    if (error)
        *error = QStringLiteral("Could not write %1: %2").arg(QFileInfo(path).fileName(), reason);
    return false;
}

bool TuningAssistant::exportPng(const QString& path, QString* error)
{
    // Encoded first and saved whole, as the CSV is.
    QByteArray png;
    QBuffer buffer(&png);
    // Preset for the case where the buffer cannot open or the encoding fails; those checks
    // short-circuit before the writer can replace the reason.
    QString reason = QStringLiteral("the picture could not be encoded");
    // grab renders the whole dialog (chart, table, status and suggestion) as it currently looks.
    if (buffer.open(QIODevice::WriteOnly) && grab().toImage().save(&buffer, "PNG")
        && WholeFileWriter::write(path, png, reason))
        return true;
    if (error)
        *error = QStringLiteral("Could not write %1: %2").arg(QFileInfo(path).fileName(), reason);
    return false;
}

void TuningAssistant::exportCsvClicked()
{
    const QString path = m_fileChooser(this, QStringLiteral("Export measurement as CSV"),
                                       QStringLiteral("CSV files (*.csv)"));
    // An empty path means the chooser was cancelled, so nothing is written and no warning appears.
    if (path.isEmpty())
        return;
    QString error;
    if (!exportCsv(path, &error))
        QMessageBox::warning(this, QStringLiteral("Export CSV"), error);
}

void TuningAssistant::exportPngClicked()
{
    const QString path = m_fileChooser(this, QStringLiteral("Export chart and table as PNG"),
                                       QStringLiteral("PNG images (*.png)"));
    // Cancelled chooser: nothing to do.
    if (path.isEmpty())
        return;
    QString error;
    if (!exportPng(path, &error))
        QMessageBox::warning(this, QStringLiteral("Export PNG"), error);
}
