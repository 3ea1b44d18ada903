#pragma once

#include "tuningassistant/signalhistoryview.h"

#include <QByteArray>
#include <QVector>
#include <QWidget>

class QCheckBox;
class QGridLayout;
class QPushButton;

// The signal history view with its controls above it: per group an "All X" /
// "All Y" check box and one check box per channel ("X1".."X22", following
// the channel counts, each with its trace colour), and a "Pause" button that
// reads "Resume" while paused. A group's boxes take as many lines as the
// width asks for (22 + 22 channels take two lines per group at 1000 pixels).
//
// Setters and the data slot are handed on to the view.
class SignalHistoryPanel : public QWidget
{
    Q_OBJECT

public:
    explicit SignalHistoryPanel(QWidget *parent = nullptr);

    SignalHistoryView *view() const { return m_view; }

    void setChannelCounts(int xChannels, int yChannels);
    void setTouchThresholds(int x, int y);
    void setChannelVisible(int index, bool visible);
    void setPaused(bool paused);
    void setWindowSeconds(int seconds);
    void clear();

    // The box of channel index (X channels first), or nullptr.
    QCheckBox *channelCheckBox(int index) const;
    QCheckBox *allCheckBox(SignalHistoryView::Group group) const { return m_all[group]; }
    QPushButton *pauseButton() const { return m_pause; }

public slots:
    void selfNormalizedDataSlot(QByteArray selfNormalizedData);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuildChannelBoxes();
    int boxesPerLine() const;
    void placeControls();
    void channelToggled(int index, bool visible);
    void allToggled(SignalHistoryView::Group group);
    void updateAllBox(SignalHistoryView::Group group);
    void pausedChanged(bool paused);

    SignalHistoryView *m_view;
    QWidget *m_controlsBox;
    QGridLayout *m_controls = nullptr;
    QCheckBox *m_all[2];
    QPushButton *m_pause;
    QVector<QCheckBox *> m_channelBoxes;
    // The channel counts the boxes were made for.
    int m_boxesX = -1;
    int m_boxesY = -1;
    int m_boxesPerLine = 0;
};
