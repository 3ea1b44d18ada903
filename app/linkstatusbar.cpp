/*
 * Keeps five status-bar labels in step with the link controller, the application interface and the
 * recording control. Link state changes rewrite the link and mode texts and reset the firmware
 * text. A settling bridge runs a 100 ms countdown timer that rewrites the link text, and firmware
 * information fills the firmware label. Each data packet only bumps a counter. A one-second sample
 * timer turns that counter into a rate and refreshes the recording line count. The constructor
 * calls linkStateChanged and sample once, so every label has text before any signal arrives.
 */
#include "app/linkstatusbar.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>

#include "app/bridgepresence.h"
#include "app/linkcontroller.h"
#include "app/recordingcontrol.h"
#include "protocol/applicationinterface.h"
#include "protocol/devicemodetraits.h"

namespace {

// The link on the left, taking what is free; the rest from the right.
enum class Place { Stretching, Right };

// The label is owned by the bar, with 4 px of margin on the left and 8 px on the right. QStatusBar
// keeps Right labels in its permanent area at the right edge, in the order they were added.
QLabel* addLabel(QStatusBar* bar, const char* name, Place place)
{
    auto* label = new QLabel(bar);
    label->setObjectName(QLatin1String(name));
    label->setContentsMargins(4, 0, 8, 0);
    if (place == Place::Stretching) {
        // A long serial path must not push the rest out of the window: the
        // link's part gives way, and its tool tip keeps all of it.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Stretch factor 1 gives this label whatever width the permanent labels leave.
        bar->addWidget(label, 1);
    } else {
        bar->addPermanentWidget(label);
    }
    return label;
}

QString layoutName(DeviceModeTraits::Layout layout)
{
    switch (layout) {
    case DeviceModeTraits::Layout::A:
        return QStringLiteral("A");
    case DeviceModeTraits::Layout::B:
        return QStringLiteral("B");
    case DeviceModeTraits::Layout::C:
        return QStringLiteral("C");
    }
    // Reached only for a value outside the three cases; the mode text then ends with an empty
    // layout name.
    return QString();
}

} // namespace

LinkStatusBar::LinkStatusBar(QStatusBar* statusBar, ApplicationInterface& appInterface, LinkController& link,
                             RecordingControl& recordingControl)
    : QObject(statusBar)
    , appInterface(appInterface)
    , link(link)
    , linkLabel(addLabel(statusBar, "statusLinkLabel", Place::Stretching))
    , modeLabel(addLabel(statusBar, "statusDeviceModeLabel", Place::Right))
    , firmwareLabel(addLabel(statusBar, "statusFirmwareLabel", Place::Right))
    , rateLabel(addLabel(statusBar, "statusPacketRateLabel", Place::Right))
    , recordingLabel(addLabel(statusBar, "statusRecordingLabel", Place::Right))
{
    statusBar->setSizeGripEnabled(false);
    // linkStateChanged reads the controller's state itself, so the signal's argument is not
    // needed.
    connect(&link, &LinkController::stateChangedSignal, this, &LinkStatusBar::linkStateChanged);
    connect(&link, &LinkController::bridgeSettlingSignal, this, &LinkStatusBar::bridgeSettling);
    countdownTimer.setInterval(CountdownMs);
    connect(&countdownTimer, &QTimer::timeout, this, &LinkStatusBar::showSettling);
    connect(&link, &LinkController::deviceModeSignal, this, &LinkStatusBar::showDeviceMode);
    connect(&recordingControl, &RecordingControl::recordingChangedSignal, this, &LinkStatusBar::setRecording);
    connect(&appInterface, &ApplicationInterface::firmwareInformationDataSignal, this,
            &LinkStatusBar::firmwareInformation);
    // Every packet the kit's jobs send reaches the panels as one of these.
    connect(&appInterface, &ApplicationInterface::touchDataSignal, this, &LinkStatusBar::countPacket);
    connect(&appInterface, &ApplicationInterface::selfNormalizedDataSignal, this, &LinkStatusBar::countPacket);
    connect(&appInterface, &ApplicationInterface::selfRawDataSignal, this, &LinkStatusBar::countPacket);
    connect(&appInterface, &ApplicationInterface::selfADCDataSignal, this, &LinkStatusBar::countPacket);
    connect(&appInterface, &ApplicationInterface::approachModeValueSignal, this, &LinkStatusBar::countPacket);
    sampleTimer.setInterval(SampleMs);
    connect(&sampleTimer, &QTimer::timeout, this, &LinkStatusBar::sample);
    sampleTimer.start();
    sinceSample.start();
    // Fills the link and mode labels from the current state before any stateChangedSignal arrives.
    linkStateChanged();
    firmwareLabel->setText(QStringLiteral("Firmware: unknown"));
    // Shows "0 packets/s" at once and restarts sinceSample, so the first timed interval starts
    // here.
    sample();
}

void LinkStatusBar::linkStateChanged()
{
    const LinkController::State state = link.state();
    const bool open = state == LinkController::State::Open;
    QString where;
    // The description is built even while closed, so a closed link still names its target. The
    // bridge path is looked up only while open; otherwise the text is just "USB/I2C Bridge".
    if (appInterface.linkKind() == ApplicationInterface::UsbBridgeLink) {
        // The path the link opens the bridge by is the one its enumeration lists.
        const QString path = open ? BridgePresence::find().path : QString();
        where = path.isEmpty() ? QStringLiteral("USB/I2C Bridge") : QStringLiteral("USB/I2C Bridge %1").arg(path);
    } else if (appInterface.linkKind() == ApplicationInterface::SerialPortLink) {
        const QString port = appInterface.serialSettings().portName;
        // A bare name such as ttyUSB0 becomes /dev/ttyUSB0, while an absolute path is kept as it
        // is. toNativeSeparators then shows it with the platform's separators.
        const QString path = QDir::isAbsolutePath(port) ? port : QStringLiteral("/dev/") + port;
        where = QStringLiteral("UART %1 (%2 baud)").arg(QDir::toNativeSeparators(path))
                    .arg(appInterface.serialSettings().baudRate);
    } else {
        where = QStringLiteral("No interface chosen");
    }
    // The tool tip keeps the whole description, because the label's Ignored size policy may cut
    // its text.
    linkLabel->setToolTip(where);
    switch (state) {
    case LinkController::State::Open:
        linkLabel->setText(QStringLiteral("%1: open").arg(where));
        break;
    case LinkController::State::Opening:
        linkLabel->setText(QStringLiteral("%1: opening").arg(where));
        break;
    case LinkController::State::Closing:
    case LinkController::State::ShuttingDown:
        linkLabel->setText(QStringLiteral("%1: closing").arg(where));
        break;
    case LinkController::State::Closed:
        linkLabel->setText(QStringLiteral("%1: closed").arg(where));
        break;
    }
    // The mode label depends on the link being open, so it is redone on every state change.
    showDeviceMode();
    // What the next opening reports is another controller's, maybe.
    if (state == LinkController::State::Opening || state == LinkController::State::Closed)
        firmwareLabel->setText(QStringLiteral("Firmware: unknown"));
}

// true starts the 100 ms refresh and shows the countdown at once rather than after the first tick.
// false stops the refresh and restores the ordinary state text.
void LinkStatusBar::bridgeSettling(bool settling)
{
    if (settling) {
        countdownTimer.start();
        showSettling();
    } else {
        countdownTimer.stop();
        linkStateChanged();
    }
}

// Only a closed link is opened when the time is up; an open one stays as it is.
void LinkStatusBar::showSettling()
{
    // A negative remainder means no countdown is running.
    const int remainingMs = link.settleRemainingMs();
    if (remainingMs < 0 || link.state() != LinkController::State::Closed)
        return;
    // Rounds up to whole seconds: 1500 ms gives 2 s and 1 ms gives 1 s. qMax keeps 0 ms from
    // showing as 0 s.
    const int seconds = (remainingMs + 999) / 1000;
    linkLabel->setText(QStringLiteral("USB/I2C Bridge arrived: opening the link in %1 s").arg(qMax(seconds, 1)));
}

// The mode of the open link, or of the recording being replayed.
void LinkStatusBar::showDeviceMode()
{
    // A replay counts as open, so the recorded mode shows while the link is closed.
    const bool open = link.state() == LinkController::State::Open || appInterface.isReplaying();
    const int mode = appInterface.deviceMode();
    if (open && mode != ApplicationInterface::UnidentifiedDeviceMode)
        modeLabel->setText(QStringLiteral("Device mode %1, layout %2")
                               .arg(mode)
                               .arg(layoutName(DeviceModeTraits::of(mode).layout)));
    else
        modeLabel->setText(open ? QStringLiteral("Device mode unknown") : QString());
    // The label is hidden while its text is empty (closed and not replaying), leaving no blank gap
    // in the bar.
    modeLabel->setVisible(!modeLabel->text().isEmpty());
}

void LinkStatusBar::firmwareInformation(const QByteArray& data)
{
    // Data shorter than four bytes is ignored and the previous text stays.
    if (data.size() < 4)
        return;
    // The cast to quint8 makes bytes above 127 read as 128 to 255 rather than as negative values.
    const auto byte = [&data](int i) { return quint8(data.at(i)); };
    // Bytes 2, 5, 0x12, 0x34 give "Firmware 2.5, ID 0x1234". The ID has no zero padding, so 0x00
    // 0x0A shows as 0xa.
    firmwareLabel->setText(QStringLiteral("Firmware %1.%2, ID 0x%3")
                               .arg(byte(0))
                               .arg(byte(1))
                               .arg((byte(2) << 8) | byte(3), 0, 16));
}

void LinkStatusBar::setRecording(bool on)
{
    recording = on;
    // Shown at once rather than waiting up to a second for the next sample.
    showRecording();
}

void LinkStatusBar::showRecording()
{
    // When not recording, the label is hidden and its tool tip is cleared; its old text stays but
    // is not seen.
    recordingLabel->setVisible(recording);
    if (recording)
        recordingLabel->setText(QStringLiteral("Recording %1: %2 lines")
                                    .arg(QFileInfo(appInterface.recordingFilePath()).fileName())
                                    .arg(appInterface.recordedLines()));
    recordingLabel->setToolTip(recording ? QDir::toNativeSeparators(appInterface.recordingFilePath()) : QString());
}

void LinkStatusBar::sample()
{
    // restart() returns the milliseconds since the last sample. qMax makes the interval at least
    // 1, so the division never divides by zero.
    const qint64 elapsed = qMax<qint64>(1, sinceSample.restart());
    // Packets per second, rounded to the nearest whole number. For example, 37 packets in 1003 ms
    // give (37000 + 501) / 1003 = 37.
    const quint64 rate = (packets * 1000 + quint64(elapsed) / 2) / quint64(elapsed);
    packets = 0;
    rateLabel->setText(QStringLiteral("%1 packets/s").arg(rate));
    // The recorded line count grows while recording, so it is refreshed together with the rate.
    showRecording();
}
