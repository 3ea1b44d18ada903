#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class ApplicationInterface;
class LinkController;
class QLabel;
class QStatusBar;
class RecordingControl;

// The main window's status bar: the link (bridge or serial port, with its
// path), the device mode and its register layout, the firmware version, the
// packets per second the kit sends, and while recording the file and its
// line count. The link's parts follow its state; the rate and the line count
// are sampled once a second. While a bridge that arrived settles before the
// link opens it, the link's part counts the seconds down.
class LinkStatusBar : public QObject
{
    Q_OBJECT

public:
    static constexpr int SampleMs = 1000;
    // The settle countdown's refresh: a second's change shows at once.
    static constexpr int CountdownMs = 100;

    LinkStatusBar(QStatusBar* statusBar, ApplicationInterface& appInterface, LinkController& link,
                  RecordingControl& recordingControl);

    // Recording started (true) or ended.
    void setRecording(bool recording);

public slots:
    // Takes the rate and the line count now.
    void sample();
    // Shows the firmware that data (version major, minor, application ID
    // high, low) names: the identification's, or a firmware update's.
    void firmwareInformation(const QByteArray& data);

private:
    void linkStateChanged();
    void bridgeSettling(bool settling);
    void showSettling();
    void showDeviceMode();
    void countPacket() { ++packets; }
    void showRecording();

    ApplicationInterface& appInterface;
    LinkController& link;
    QLabel* linkLabel;
    QLabel* modeLabel;
    QLabel* firmwareLabel;
    QLabel* rateLabel;
    QLabel* recordingLabel;
    QTimer sampleTimer;
    QTimer countdownTimer;
    QElapsedTimer sinceSample;
    quint64 packets = 0;
    bool recording = false;
};
