#pragma once

#include <QObject>
#include <QString>

#include "app/interfaceselection.h"
#include "app/replaysetupdialog.h"
#include "replay/recordingreader.h"
#include "replay/replaysource.h"

class QAction;
class QToolBar;
class MainWindow;
class ReplayBar;

// Replaying a recording in the main window: the "Open Recording…" action,
// the replay bar, and the link's side of it. Opening a recording closes the
// kit's link (no opening follows while the replay runs, so nothing reaches a
// device) and feeds the recorded packets to ApplicationInterface, which hands
// them to the views, the gesture window and the tuning assistant as it does a
// kit's. Closing the replay asks for the interface again and opens the link.
class ReplayControl : public QObject
{
    Q_OBJECT
public:
    // chooseLink is asked for the interface when the replay closes; the
    // window's action and bar are added to window.
    ReplayControl(MainWindow& window, const InterfaceSelection::LinkChooser& chooseLink);

    // Reads path and starts its replay, paused on the first packet of its
    // first session. False, with the user told why, when it is no recording
    // or the setup was cancelled.
    bool open(const QString& path);
    void close();
    bool isReplaying() const;

    QAction* openAction() const { return openRecordingAction; }
    ReplaySource& source() { return replaySource; }
    const RecordingReader& reader() const { return recording; }

signals:
    void logMessageSignal(QString message);

private:
    void chooseFile();
    // The device mode and channel split: the last used where the recording
    // fits them, else asked. False when the user cancelled.
    bool settle(int channels, ReplaySetupDialog::Setup& setup);
    void applyChannels(const ReplaySetupDialog::Setup& setup);
    void offerRecording(bool offered);

    MainWindow& window;
    InterfaceSelection::LinkChooser chooseLink;
    RecordingReader recording;
    ReplaySource replaySource{recording};
    QAction* openRecordingAction = nullptr;
    QToolBar* barHolder = nullptr;
    ReplayBar* bar = nullptr;
    // What the last replay or the last identified kit used.
    ReplaySetupDialog::Setup lastSetup;
    bool setupKnown = false;
};
