#pragma once

#include <QByteArray>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QVector>

#include <functional>

#include "quality/qualityanalysis.h"
#include "quality/qualitylimits.h"
#include "quality/qualityresult.h"
#include "quality/touchsample.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QThread;
class QualityPlotView;

// The guided touch quality test: the user enters the active area's size,
// starts, and follows the steps (each with a picture of what to do and its
// time); every touch report of the run is kept as samples, and the analysis
// (quality/) runs on a worker thread about once a second and at the end, so
// the table (metric, value, unit, limit, verdict, trials) and the plots
// follow live. The report exports as HTML and JSON, the capture as the JSON
// lines that padscope-cli monitor writes, so `padscope-cli quality` gives the
// same figures from it.
class QualityWindow : public QDialog
{
    Q_OBJECT

public:
    using FileChooser = std::function<QString(QWidget* parent, const QString& title, const QString& filter)>;

    struct Step
    {
        QString title;
        QString instruction;
        int seconds;
        bool quiet; // nobody touches: any touch-down is a ghost
    };

    explicit QualityWindow(QWidget* parent = nullptr);
    ~QualityWindow() override;

    static QVector<Step> steps();

    void setFileChooser(FileChooser chooser) { chooseFile = std::move(chooser); }
    // Milliseconds on a steady clock; a test sets its own.
    void setClock(std::function<qint64()> clock) { steadyMs = std::move(clock); }

    bool running() const { return isRunning; }
    int currentStep() const { return step; }
    const TouchSamples& samples() const { return captured; }
    const QualityResult& result() const { return shown; }
    QTableWidget* resultTable() const { return table; }
    // Whether an analysis is under way on the worker.
    bool analysing() const { return worker != nullptr; }

public slots:
    // A touch report (state, then 3 bytes per finger), as the processor delivers it.
    void touchDataSlot(QByteArray touch);
    void start();
    void nextStep();
    void stop();
    void exportHtml();
    void exportJson();
    void saveCapture();

signals:
    void analysed();

private:
    void tick();
    void showStep();
    void analyse();
    void showResult(const QualityResult& result);
    PadGeometry pad() const;
    QString choose(const QString& title, const QString& filter);
    void report(const QString& message);

    QVector<Step> stepList;
    int step = -1;
    qint64 stepStartMs = 0;
    // Since Start.
    qint64 elapsed() const { return steadyMs() - startedMs; }
    bool isRunning = false;
    qint64 startedMs = 0;
    QElapsedTimer monotonic;
    std::function<qint64()> steadyMs;
    QTimer ticker;
    TouchSamples captured;
    bool wasDown[2] = {false, false};
    QVector<QualityAnalysis::QuietStretch> quiet;
    QualityLimits limits;
    QualityResult shown;
    QThread* worker = nullptr;
    bool analyseAgain = false;
    qint64 lastAnalysisMs = 0;
    FileChooser chooseFile;

    QDoubleSpinBox* widthMm;
    QDoubleSpinBox* heightMm;
    QSpinBox* xRange;
    QSpinBox* yRange;
    QListWidget* stepView;
    QLabel* picture;
    QLabel* instruction;
    QLabel* feedback;
    QProgressBar* progress;
    QPushButton* startButton;
    QPushButton* nextButton;
    QPushButton* stopButton;
    QPushButton* limitsButton;
    QTableWidget* table;
    QComboBox* plotChoice;
    QualityPlotView* plot;
    QLabel* verdict;
    QLabel* status;
};
