#pragma once

#include <QTimer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class RecordingReader;
class ReplaySource;

// The controls of a replay, below the window's panels: play and pause, the
// speed, a step either way, the seek slider with the time of day, the session
// list, loop and close. It drives the source and follows it; the position
// shown is refreshed a few times a second, not per packet, so a fast replay
// does not spend the GUI thread on the bar.
class ReplayBar : public QWidget
{
    Q_OBJECT
public:
    ReplayBar(const RecordingReader& reader, ReplaySource& source, QWidget* parent = nullptr);

    // The reader holds a new file: its sessions listed, the first chosen.
    void showRecording(const QString& fileName);

signals:
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void addKeys();
    // The file's name, cut in the middle to the label's width.
    void showFileName();
    void chooseSession(int session);
    void showPosition();

    const RecordingReader& reader;
    ReplaySource& source;
    QLabel* fileLabel;
    QString fileName;
    QPushButton* playButton;
    QPushButton* stepBackButton;
    QPushButton* stepForwardButton;
    QComboBox* speedBox;
    QSlider* seekSlider;
    QLabel* timeLabel;
    QComboBox* sessionBox;
    QCheckBox* loopBox;
    QPushButton* closeButton;
    QTimer refresh;
};
