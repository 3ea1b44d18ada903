#pragma once

#include <QtGlobal>

// What the utility knows about each device mode (the classification of the
// controller firmware by its application identifier), as data: the register
// layout, the bridge jobs that stream its data and their periods, whether the
// coordinate resolution is asked for, how its Y channels run, the controls
// and panel rows it shows, and which of its registers are loaded, routed and
// written. Every decision that depends on the device mode reads this table,
// so that a firmware's knowledge sits in one row instead of in comparisons
// spread over the code.
class DeviceModeTraits
{
public:
    static constexpr int Count = 9;
    // Device mode before identification, after disconnecting, and for a
    // firmware whose identifier nobody knows.
    static constexpr int Unknown = 8;

    // The three register layouts; device modes without a layout of their own
    // (2, 3 and unknown) are read as layout B.
    enum class Layout { A, B, C };

    // The order in which a firmware lists its Y channels and counts Y.
    enum class YOrientation {
        TopDown,
        // Y counted from the other edge: the view flips it.
        BottomUp,
    };

    // Which gesture codes and pictures a firmware reports.
    enum class GestureTable { None, A, B };

    // The rows the gesture settings panel shows.
    enum class GestureRows {
        Unchanged,      // the panel keeps what it showed
        A,              // layout A's rows
        B,              // layout B's rows, no thresholds
        BThresholds,    // layout B's rows with the pinch zoom threshold
        C,              // layout C's rows, palm detection named "Palm Cover Threshold"
    };

    // Where 0x43 and 0x44 of layout B hold what (the common invert-axis
    // registers elsewhere).
    enum class AxisRegisters {
        InvertAxis,             // the touch panel's axis inversion, not reported back
        InvertAxisReported,     // the axis inversion, reported and routed to the touch panel
        GestureThresholds,      // pinch zoom and palm detection thresholds
    };

    // How the bridge's job slots are put back when the link closes.
    enum class SlotRestore {
        // The four slots as the first opening found them.
        AllSlots,
        // The touch job is stopped instead of restored; the other three slots
        // as found.
        StopTouchThenOtherSlots,
        // Only the touch job is stopped (a stop the firmware may not need,
        // see touchJobStops).
        StopTouchOnly,
    };

    // A control of the main window or a panel that an opening may change.
    enum class Change { Keep, Enable, Disable };

    // One periodic read job of the bridge as a device mode starts it: bytes
    // 0 to 4 of its 10-byte slot (the other five are zero).
    struct BridgeJob
    {
        // Byte 0, the control byte: how many bridge ticks between two reads;
        // 0 when the mode has no such job.
        quint8 period;
        quint8 selector;
        // The transactionID that the job's frames carry.
        quint8 transaction;
        quint8 startRegister;
        quint8 count;

        bool exists() const { return period != 0; }
    };

    int deviceMode;
    // The application identifier that names this firmware (0 for none), and
    // whether the fallback identification (the large read behind register
    // 0xFF) recognises it too.
    quint16 applicationIdentifier;
    bool identifiedByFallback;

    Layout layout;
    // The firmware has register entries of its own in its layout; the others
    // are only read as their layout and name just the common registers.
    bool layoutOfItsOwn;

    // The bridge jobs that stream the mode's data, started with their active
    // periods; a job whose period is 0 does not exist in the mode.
    BridgeJob touchJob;
    BridgeJob selfRawJob;
    BridgeJob selfNormalizedJob;
    BridgeJob approachJob;
    // The bridge derives the touch job's timing from the controller's active
    // period (registers 0x25 and 0x26), written to its configuration byte
    // 0x13 before the job starts and whenever the controller reports it.
    bool touchJobFollowsActivePeriod;
    // Stopping the touch job sends its stop; false where the firmware's touch
    // stream is not the bridge's to stop.
    bool touchJobStops;
    // The approach job is started after identification.
    bool startsApproachJob;
    SlotRestore slotRestore;

    // The coordinate resolution (register 0x29) is asked for when the views
    // take the pin configuration.
    bool asksCoordinates;
    YOrientation yOrientation;
    // The channel signals list the Y channels from the last one back.
    bool yChannelsListedBackwards;
    // The views draw the finger trace from coordinates rather than channels.
    bool tracesCoordinates;
    // The touch report may carry a second finger.
    bool twoFingers;
    // The views draw controller Y growing upwards from the pad's lower edge;
    // the position itself is shown as reported.
    bool drawsYUpwards;
    // The gesture view replays the recogniser (edge band, tap and swipe
    // boxes) over the finger's path.
    bool drawsGestureRecogniser;
    // The recogniser's tap timers count whole periods, and a running timer
    // runs on rather than restarting.
    bool gestureTimersInWholePeriods;
    GestureTable gestureTable;

    // Register reports are routed to the panels (else dropped), and every
    // report is put on the debug log.
    bool routesReports;
    bool logsEveryReport;
    AxisRegisters axisRegisters;
    // Force Baseline writes its own baseline register instead of the command
    // register.
    bool baselineRegisterOfItsOwn;
    // Configure Controller reads the pin map back.
    bool configureReadsPinMap;

    // What an opening does to the controls.
    Change sensorControls;
    Change updateFirmware;
    bool disablesControllerCommands;
    bool disablesAxisInversion;
    bool hidesFilterSize;
    // The touch settings panel: the axis inversion rows, and one contact
    // threshold (X) kept in both threshold registers.
    bool showsAxisInversion;
    bool oneContactThreshold;
    GestureRows gestureRows;

    // Bit n set: device mode n's row satisfies the predicate.
    template <typename Predicate>
    static quint16 modesWhere(Predicate predicate)
    {
        quint16 modes = 0;
        for (int mode = 0; mode < Count; ++mode)
            if (predicate(of(mode)))
                modes |= quint16(1u << mode);
        return modes;
    }

    // The row of a device mode; any number outside 0 to 8 gets the unknown
    // mode's row.
    static const DeviceModeTraits& of(int deviceMode);
    // The mode that an application identifier names (Unknown when none), by
    // the full identification or by the fallback one.
    static int modeForIdentifier(quint16 identifier);
    static int modeForFallbackIdentifier(quint16 identifier);
    // A controller that has just left its bootloader runs the firmware that
    // has one, whatever it was identified as before.
    static constexpr int AfterBootloaderMode = 1;
};
