#include "app/recordingcontrol.h"

#include "app/maintoolbar.h"
#include "protocol/applicationinterface.h"

RecordingControl::RecordingControl(ApplicationInterface& appInterface, MainToolBar& toolBar, QObject* parent)
    : QObject(parent)
    , appInterface(appInterface)
    , toolBar(toolBar)
{
    connect(&appInterface, &ApplicationInterface::recordingFailedSignal, this, &RecordingControl::recordingFailed);
}

// A line did not reach the file: the recording has ended there, and the user
// hears how much of it the file holds and why the rest is not there.
void RecordingControl::recordingFailed()
{
    if (!recording)
        return;
    show(false);
    const quint64 lines = appInterface.recordedLines();
    const QString text = QStringLiteral("%1 %2 recorded to %3 before: %4")
                             .arg(lines)
                             .arg(lines == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
                             .arg(appInterface.recordingFilePath(), appInterface.recordingError());
    emit logMessageSignal(text);
    emit recordingIncompleteSignal(text);
}

void RecordingControl::show(bool on)
{
    recording = on;
    toolBar.setRecording(on);
    emit recordingChangedSignal(on);
}

void RecordingControl::toggle(bool start)
{
    if (!start) {
        appInterface.stopRecording();
        show(false);
        if (!reportLostLines(QStringLiteral("Recording stopped")))
            emit logMessageSignal(QStringLiteral("Recording stopped"));
        return;
    }
    if (appInterface.startRecording()) {
        show(true);
        emit logMessageSignal(QStringLiteral("Recording to %1").arg(appInterface.recordingFilePath()));
        return;
    }
    show(false);
    if (!appInterface.isConnected())
        emit logMessageSignal(QStringLiteral("Recording not started: the communication port is closed"));
    else
        emit logMessageSignal(
            QStringLiteral("Recording not started: unable to open %1").arg(appInterface.recordingFilePath()));
}

// The processor that wrote the recording went with the link.
void RecordingControl::linkClosed()
{
    if (!recording)
        return;
    show(false);
    if (!reportLostLines(QStringLiteral("Recording stopped: the communication port was closed")))
        emit logMessageSignal(QStringLiteral("Recording stopped: the communication port was closed"));
}

// The last lines, written as the file closes, may still fail; a recording is
// not reported as whole when it is not.
bool RecordingControl::reportLostLines(const QString& stopLine)
{
    const QString failure = appInterface.recordingError();
    if (failure.isEmpty())
        return false;
    const QString text = QStringLiteral("%1, but not every line reached %2: %3")
                             .arg(stopLine, appInterface.recordingFilePath(), failure);
    emit logMessageSignal(text);
    emit recordingIncompleteSignal(text);
    return true;
}
