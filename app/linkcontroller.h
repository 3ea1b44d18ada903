#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "app/activeperiodsample.h"
#include "protocol/bridgejobservice.h"
#include "protocol/serialsettings.h"
#include "app/registerrouter.h"

class USBHotplug;

class ApplicationInterface;

// The link's life, without a widget: opening and closing the link with the
// bridge's job slots saved at the first opening and put back at every
// closing, the after-open sequence of the device mode, the GUI register load,
// the routing of reported registers to the panels, the mode-0 active period
// sample, the reactions to the bridge or serial port coming and going, and
// the restore at shutdown. What the user sees of it leaves as signals: the
// main window and the panels connect to them.
class LinkController : public QObject
{
    Q_OBJECT
public:
    enum class State {
        Closed,
        Opening,
        Open,
        Closing,
        // The window goes away: the bridge is restored and no request opens
        // the link again.
        ShuttingDown
    };
    Q_ENUM(State)

    static const QString ReceiveErrorText;
    // A bridge announces itself before it can be opened: the opening follows
    // its arrival this much later, without holding up the window meanwhile.
    static constexpr int BridgeSettleMs = 3000;
    static constexpr int StatusMessageMs = 2000;

    // Plugging and unplugging, of the bridge and of serial ports, reach the
    // link from here on.
    void followHotplug(USBHotplug& hotplug);

    explicit LinkController(ApplicationInterface& applicationInterface, QObject* parent = nullptr);

    State state() const { return currentState; }
    // False until an interface was chosen (the start-up dialog may be dismissed).
    bool hasLinkChoice() const;
    // A bridge arrived; the link opens after the settle time if it is closed
    // by then (or as soon as an opening or closing under way has ended closed).
    bool openingScheduled() const { return bridgeSettleTimer.isActive() || openWhenTransitionEnds; }
    // What is left of the settle time, or -1 when no bridge is settling.
    int settleRemainingMs() const { return bridgeSettleTimer.isActive() ? bridgeSettleTimer.remainingTime() : -1; }
    // The panels plug their sinks in here.
    RegisterRouter& router() { return registerRouter; }

    // Restores the bridge and closes the link for good.
    void shutDown();

    // Another link chosen while the utility runs: an open link is closed as
    // the Connection action closes it (the job slots put back), and the
    // chosen one is opened as the first opening of a run opens it (its job
    // slots read afresh; a slot read that failed on the earlier link does not
    // hold for this one). False, with nothing changed, while an opening or
    // closing is under way or the window shuts down, or when no link kind
    // was chosen.
    bool changeLink(int linkKind, const SerialSettings& settings);

signals:
    void stateChangedSignal(LinkController::State state);
    // A line for the transaction window.
    void transactionMessageSignal(QString message);
    // A link failure the user must acknowledge: an "Error" box with this text.
    void errorMessageSignal(QString text);
    void linkOpenedSignal();
    // However the link ended (closed, failed to open, its device gone).
    void linkClosedSignal();
    // The link's device went away (unplugged, or the transport lost it):
    // what the views show is from before.
    void linkLostSignal();
    // A bridge began or ended its settle time (settleRemainingMs()).
    void bridgeSettlingSignal(bool settling);
    // The controls that depend on the identified firmware.
    void sensorControlsEnabledSignal(bool enabled);
    void updateFirmwareEnabledSignal(bool enabled);
    void disableControllerCommandsSignal();
    void disableAxisInversionSignal();
    void hideFilterSizeSignal();
    // Emitted before the GUI registers are read, so that the settings panels
    // show the controls of the current device mode.
    void configureForDeviceModeSignal();
    // The controller's coordinate bits, asked once per opening just before
    // the views first take the pin configuration (0 where the device mode has
    // none or the kit did not answer). The views derive their full scale from
    // it rather than each asking the kit, a wait of up to 3 s on a silent one.
    void coordinateBitsSignal(quint32 bits);
    // The device mode of the controller on the link, whenever it changes
    // (the views draw by it).
    void deviceModeSignal(int deviceMode);
    // The views take the sensor pin configuration; reaches them only while
    // the link is open.
    void applyPinConfigurationSignal();
    // For the touch view's status line; a single blank clears it.
    void statusMessageSignal(QString message);
    void loadGUIRegistersSignal();

public slots:
    // Opens the link when it is closed, closes it when it is open; ignored
    // while an opening or closing is under way or the window shuts down.
    void searchForDevice();
    void loadGUIRegistersSlot();
    void updateParameterSlot(quint32 address, quint32 value);
    // A panel asks for the pin configuration to be applied (passed on only
    // while the link is open).
    void applyPinConfigurationSlot();
    void USBAttached(quint16 vendorID, quint16 productID);
    void USBDetached(quint16 vendorID, quint16 productID);
    // A serial port (a tty) arrived or left, named by its device node and
    // the other names it goes by. Only the port that the serial link holds
    // counts.
    void serialPortAttached(const QStringList& names);
    void serialPortDetached(const QStringList& names);
    void timeOutWarning();

private slots:
    void linkLostSlot();
    void bridgeSettled();

private:
    void setState(State state);
    void stopSettling();
    void log(const QString& message);
    void openLink();
    void closeLink();
    void runAfterOpenSequence();
    void applyDeviceModeControls(int deviceMode);
    void reportUnfinishedFirmwareUpdate(const QByteArray& identity);
    void connectPinConfiguration();
    void restoreBridge();
    void sendUnchecked(const QByteArray& command);
    void dropLink();
    // True when the device went away while the opening waited: the opening
    // then ends without a word to the user (the loss has been reported).
    bool lostDuringOpening();
    bool namesHeldSerialPort(const QStringList& names) const;

    ApplicationInterface& appInterface;
    State currentState = State::Closed;
    // Set once a bridge slot read failed: every later opening skips the
    // identification, the GUI register load and the start commands.
    bool readFailed = false;
    // The next successful opening reads the bridge's job slots.
    bool firstOpen = true;
    // The pin configuration reaches the views: from the end of an opening to
    // the closing.
    bool pinConfigurationConnected = false;
    BridgeJobService jobService;
    ActivePeriodSample activePeriodSample;
    RegisterRouter registerRouter;
    // Runs between a bridge's arrival and its opening; its removal stops it.
    QTimer bridgeSettleTimer;
    // The bridge settled while an opening or closing was under way: the link
    // opens once that has ended closed.
    bool openWhenTransitionEnds = false;
    // The user closed the serial link: no port arrival opens it again.
    bool closedByUser = false;
    // The device node that the serial port's name led to when the link
    // opened; a removal names the node, and by then a link to it is gone.
    QString heldSerialNode;
};
