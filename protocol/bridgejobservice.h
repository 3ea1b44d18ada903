#pragma once

#include <QByteArray>
#include <QtGlobal>

#include "protocol/bridgejobslotbackup.h"
#include "protocol/devicemodetraits.h"

class ApplicationInterface;

// The bridge's four periodic job slots for every caller (the link control,
// the command-line tool, the firmware update): saved as found, the streams of
// the identified device mode started with their periods, and put back. The
// commands themselves are the application interface's.
class BridgeJobService
{
public:
    explicit BridgeJobService(ApplicationInterface& link);

    // Reads the four slots, one read each in the order touch, self raw, self
    // normalized, approach, keeping each one read. The first failing read
    // ends it: false, with the slot and its answer.
    bool saveSlots();
    quint8 failedSlot() const { return lastFailedSlot; }
    QByteArray failedAnswer() const { return lastFailedAnswer; }
    // All four slots are kept.
    bool allSlotsSaved() const;
    // Nothing kept any more: a later restore puts nothing back.
    void forgetSlots();

    struct Started
    {
        // The controller's active period could be read (or was not needed).
        bool activePeriodRead = true;
        bool touch = false;
        bool selfNormalized = false;
    };
    // Starts the streams the device mode needs: its touch job, then its self
    // normalized job. A mode whose touch job follows the controller's active
    // period gets activePeriod; a negative one is read from the controller
    // first, and if that fails nothing is started (failedAnswer() holds its
    // answer).
    Started startStreams(qint64 activePeriod = -1);

    // Puts the slots back as `how` says (for the link control, the device
    // mode's own way; the command-line tool puts all four back). Every slot
    // is tried; a slot never read is skipped. false when a write failed, with
    // the first failing slot and its answer.
    bool restoreSlots(DeviceModeTraits::SlotRestore how);

private:
    ApplicationInterface& link;
    BridgeJobSlotBackup backup;
    quint8 lastFailedSlot = 0;
    QByteArray lastFailedAnswer;
};
