#pragma once

#include <QObject>

class ApplicationInterface;
class MainToolBar;

// The Record Data action: starts and stops the processor's recording, keeps
// the action's look with it and says in the transaction log what happened.
// A recording ends with the link that fed it.
class RecordingControl : public QObject
{
    Q_OBJECT

public:
    RecordingControl(ApplicationInterface& appInterface, MainToolBar& toolBar, QObject* parent = nullptr);

    bool isRecording() const { return recording; }

    // The action was checked (start) or unchecked (stop).
    void toggle(bool start);
    void linkClosed();

signals:
    void logMessageSignal(QString message);
    // Recording started (true) or ended, however it ended.
    void recordingChangedSignal(bool recording);
    // The recording ended and lines of it did not reach the file (a failed
    // write ends it at once).
    void recordingIncompleteSignal(QString message);

private:
    void show(bool on);
    void recordingFailed();
    // Logs and signals stopLine with why lines were lost, if any were;
    // false if the recording is whole.
    bool reportLostLines(const QString& stopLine);

    ApplicationInterface& appInterface;
    MainToolBar& toolBar;
    bool recording = false;
};
