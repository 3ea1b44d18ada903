#include "app/replaycontrol.h"

#include <QAction>
#include <QFileDialog>
#include <QMessageBox>
#include <QStyle>
#include <QToolBar>

#include "app/mainwindow.h"
#include "app/replaybar.h"
#include "app/transactionwindow.h"
#include "protocol/devicemodetraits.h"
#include "tuningassistant/tuningassistant.h"
#include "visual/gesturereplayview.h"
#include "visual/sensorview.h"
#include "visual/touchview.h"

namespace {
constexpr int DefaultDeviceMode = 1;
}

ReplayControl::ReplayControl(MainWindow& window, const InterfaceSelection::LinkChooser& chooseLink)
    : QObject(&window)
    , window(window)
    , chooseLink(chooseLink)
{
    setObjectName(QStringLiteral("replayControl"));
    ApplicationInterface& link = window.applicationInterface();
    replaySource.setBacklogProbe([&link] { return link.replayBacklog(); });
    connect(&replaySource, &ReplaySource::transactionSignal, &link, &ApplicationInterface::replayTransactionSlot);

    openRecordingAction = new QAction(QStringLiteral("Open Recording\u2026"), this);
    openRecordingAction->setObjectName(QStringLiteral("actionOpen_Recording"));
    openRecordingAction->setShortcut(QKeySequence::Open);
    // Shown by its icon, as the bar's other actions of our own, so that the
    // bar fits the window's default width.
    openRecordingAction->setIcon(window.style()->standardIcon(QStyle::SP_DialogOpenButton));
    openRecordingAction->setToolTip(QStringLiteral("Replay a recorded CSV file in the views (%1)")
                                        .arg(openRecordingAction->shortcut().toString(QKeySequence::NativeText)));
    connect(openRecordingAction, &QAction::triggered, this, &ReplayControl::chooseFile);
    if (auto* toolBar = window.findChild<QToolBar*>(QStringLiteral("mainToolBar")))
        toolBar->addAction(openRecordingAction);

    barHolder = new QToolBar(QStringLiteral("Replay"), &window);
    barHolder->setObjectName(QStringLiteral("replayToolBar"));
    barHolder->setMovable(false);
    bar = new ReplayBar(recording, replaySource, barHolder);
    barHolder->addWidget(bar);
    window.addToolBar(Qt::BottomToolBarArea, barHolder);
    barHolder->hide();
    connect(bar, &ReplayBar::closeRequested, this, &ReplayControl::close);

    if (auto* log = window.findChild<TransactionWindow*>())
        connect(this, &ReplayControl::logMessageSignal, log, &TransactionWindow::addMessageSlot);
    // The kit's device mode and channel counts are the first proposal.
    connect(&window.linkController(), &LinkController::linkOpenedSignal, this, [this] { setupKnown = false; });
}

bool ReplayControl::isReplaying() const
{
    return window.applicationInterface().isReplaying();
}

void ReplayControl::chooseFile()
{
    const QString path = QFileDialog::getOpenFileName(&window, QStringLiteral("Open Recording"), QString(),
                                                      QStringLiteral("Recordings (*.csv);;All files (*)"));
    if (!path.isEmpty())
        open(path);
}

bool ReplayControl::open(const QString& path)
{
    const auto refuse = [this, &path](const QString& why) {
        QMessageBox::warning(&window, QStringLiteral("Open Recording"), QStringLiteral("%1\n\n%2").arg(path, why));
        return false;
    };
    LinkController& link = window.linkController();
    if (link.state() != LinkController::State::Open && link.state() != LinkController::State::Closed)
        return refuse(QStringLiteral("The link is being opened or closed; try again in a moment."));

    RecordingReader candidate;
    switch (candidate.load(path)) {
    case RecordingReader::Status::CannotOpen:
        return refuse(QStringLiteral("The file cannot be read: %1").arg(candidate.errorString()));
    case RecordingReader::Status::Empty:
        return refuse(QStringLiteral("The file is empty."));
    case RecordingReader::Status::NotARecording:
        return refuse(QStringLiteral("This is not a recording: none of its lines is one that recording writes."));
    case RecordingReader::Status::Read:
        break;
    }
    int channels = 0;
    for (int s = 0; s < candidate.sessions().size(); ++s)
        channels = qMax(channels, candidate.normalizedChannels(s));
    ReplaySetupDialog::Setup setup;
    if (!settle(channels, setup))
        return false;

    replaySource.pause();
    // The kit's link closes (its job slots put back) before the replay takes
    // the processor's place.
    if (link.state() == LinkController::State::Open) {
        link.searchForDevice();
        // The file may be the recording the link was writing: read again
        // now that the closing has ended it, so that its last lines count.
        if (candidate.load(path) != RecordingReader::Status::Read)
            return refuse(QStringLiteral("The file changed while the link closed and is no recording now."));
    }
    ApplicationInterface& appInterface = window.applicationInterface();
    // A recording opened over another starts afresh.
    appInterface.stopReplay();
    if (!appInterface.startReplay(setup.deviceMode))
        return refuse(QStringLiteral("The kit's link could not be closed."));
    recording = std::move(candidate);
    offerRecording(false);
    lastSetup = setup;
    setupKnown = true;
    applyChannels(setup);

    const QVector<RecordingReader::DamagedLine>& damaged = recording.damagedLines();
    emit logMessageSignal(QStringLiteral("Replaying %1: %2 packets in %3 sessions")
                              .arg(path)
                              .arg(recording.packetCount())
                              .arg(recording.sessions().size()));
    if (!damaged.isEmpty())
        emit logMessageSignal(QStringLiteral("Skipped %1 unreadable lines (the first: line %2, %3)")
                                  .arg(damaged.size())
                                  .arg(damaged.first().line)
                                  .arg(QLatin1String(damaged.first().reason)));
    bar->showRecording(path);
    barHolder->show();
    return true;
}

bool ReplayControl::settle(int channels, ReplaySetupDialog::Setup& setup)
{
    if (!setupKnown) {
        // The views hold what the last kit reported.
        const TouchView* view = window.findChild<TouchView*>();
        const int mode = window.applicationInterface().deviceMode();
        lastSetup.deviceMode = mode != DeviceModeTraits::Unknown ? mode : DefaultDeviceMode;
        lastSetup.xChannels = view ? int(view->numberOfXChannels()) : 0;
        lastSetup.yChannels = view ? int(view->numberOfYChannels()) : 0;
    }
    setup = lastSetup;
    // The counts need asking where the last ones do not fit in the lines the
    // recording holds; a recording without channel signals keeps them.
    const int counted = setup.xChannels + setup.yChannels;
    if (channels == 0 || (counted > 0 && counted <= channels))
        return true;
    setup.xChannels = channels / 2;
    setup.yChannels = channels - setup.xChannels;
    ReplaySetupDialog dialog(channels, setup, &window);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    setup = dialog.setup();
    return true;
}

void ReplayControl::applyChannels(const ReplaySetupDialog::Setup& setup)
{
    if (setup.xChannels + setup.yChannels > 0) {
        for (ChannelPadWidget* view : window.findChildren<ChannelPadWidget*>()) {
            view->setNumberOfXChannels(quint32(setup.xChannels));
            view->setNumberOfYChannels(quint32(setup.yChannels));
        }
        window.tuningAssistant().setNumberOfXChannels(setup.xChannels);
        window.tuningAssistant().setNumberOfYChannels(setup.yChannels);
    }
    // As the link controller has the views take a new pin configuration.
    if (auto* v = window.findChild<TouchView*>())
        v->applyPinConfigurationSlot();
    if (auto* v = window.findChild<GestureReplayView*>())
        v->applyPinConfigurationSlot();
    if (auto* v = window.findChild<SensorView*>())
        v->applyPinConfigurationSlot();
}

// A replay's packets are no data of today, and the file they come from may be
// the recording itself: Record Data waits until the replay has closed.
void ReplayControl::offerRecording(bool offered)
{
    if (auto* record = window.findChild<QAction*>(QStringLiteral("actionRecord_Data")))
        record->setEnabled(offered);
}

void ReplayControl::close()
{
    if (!isReplaying())
        return;
    replaySource.pause();
    window.applicationInterface().stopReplay();
    offerRecording(true);
    barHolder->hide();
    emit logMessageSignal(QStringLiteral("Replay closed"));
    // Back to the kit, the way the window starts: the interface first.
    const InterfaceSelection::LinkChoice choice =
        chooseLink ? chooseLink(&window) : InterfaceSelection::LinkChoice();
    ApplicationInterface& appInterface = window.applicationInterface();
    appInterface.setLinkKind(choice.linkKind);
    if (choice.linkKind == ApplicationInterface::SerialPortLink)
        appInterface.setSerialSettings(choice.serialSettings);
    window.linkController().searchForDevice();
}
