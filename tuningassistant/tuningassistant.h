#pragma once

#include <QByteArray>
#include <QDialog>
#include <QTimer>

#include <functional>

#include "tuning/noisemeasurement.h"

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class SignalHistoryPanel;

// The tuning assistant window: the channel signal history over the last
// seconds, and the guided noise and SNR measurement with its per-channel
// table, the suggested touch thresholds and their rule. "Apply suggested
// thresholds" only asks for the write (applyThresholdsRequested); the touch
// settings panel writes the two thresholds alone, each as its own write does,
// so the transaction log, the colours and the read-back are those of a manual
// write. The result exports as CSV and as a PNG of the window's chart and
// table.
class TuningAssistant : public QDialog
{
    Q_OBJECT

public:
    // Asks the user where to save; an empty string cancels.
    using FileChooser = std::function<QString(QWidget* parent, const QString& title, const QString& filter)>;

    explicit TuningAssistant(QWidget* parent = nullptr);

    void setChannelCounts(int xChannels, int yChannels);
    void setTouchThresholds(int x, int y);
    // One register report at a time, as the routing delivers them.
    void setNumberOfXChannels(int count) { setChannelCounts(count, m_measurement.yChannels()); }
    void setNumberOfYChannels(int count) { setChannelCounts(m_measurement.xChannels(), count); }
    void setTouchThresholdX(int value) { setTouchThresholds(value, m_thresholdY); }
    void setTouchThresholdY(int value) { setTouchThresholds(m_thresholdX, value); }
    void setFileChooser(FileChooser chooser);

    NoiseMeasurement& measurement() { return m_measurement; }
    SignalHistoryPanel* historyPanel() const { return m_history; }
    QTableWidget* resultTable() const { return m_table; }
    QString statusText() const;
    QString suggestionText() const;

    bool exportCsv(const QString& path, QString* error) const;
    bool exportPng(const QString& path, QString* error);

public slots:
    void selfNormalizedDataSlot(QByteArray frame);
    void measureUntouched();
    void measureTouched();
    void applySuggestedThresholds();

signals:
    // The suggested thresholds to write; -1 leaves that axis as it is.
    void applyThresholdsRequested(int x, int y);

private:
    void buildLayout();
    void setHeaderToolTips();
    void stepChanged(NoiseMeasurement::Step step);
    void untouchedTooShort(quint64 frames, int milliseconds);
    void refresh();
    void fillTable();
    void updateButtons();
    void exportCsvClicked();
    void exportPngClicked();

    NoiseMeasurement m_measurement;
    SignalHistoryPanel* m_history = nullptr;
    QSpinBox* m_untouchedSeconds = nullptr;
    QSpinBox* m_touchedSeconds = nullptr;
    QDoubleSpinBox* m_minimumSnr = nullptr;
    QPushButton* m_untouchedButton = nullptr;
    QPushButton* m_touchedButton = nullptr;
    QPushButton* m_finishButton = nullptr;
    QPushButton* m_applyButton = nullptr;
    QPushButton* m_csvButton = nullptr;
    QPushButton* m_pngButton = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_suggestion = nullptr;
    QLabel* m_rule = nullptr;
    QTableWidget* m_table = nullptr;
    QTimer m_refreshTimer;
    FileChooser m_fileChooser;
    int m_thresholdX = 100;
    int m_thresholdY = 100;
    QString m_problem;
};
