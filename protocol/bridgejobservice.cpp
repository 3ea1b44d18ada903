/*
 * Keeps the bridge's four job slots across a session. saveSlots reads each slot through the
 * application interface into the backup, startStreams starts the device mode's touch and self
 * normalized jobs, and restoreSlots writes the kept bytes back or stops the touch job, as the
 * mode's SlotRestore says. The backup and the last failure (slot and answer) are shared state. Run
 * saveSlots before restoreSlots: a slot never stored has an empty restore command and is skipped.
 */
#include "protocol/bridgejobservice.h"

#include <QDebug>
#include <QLoggingCategory>

#include "protocol/applicationinterface.h"
#include "protocol/bridgememory.h"

namespace {
// The subsystem's debug log: off in the utility unless turned on (README.md).
Q_LOGGING_CATEGORY(protocolLog, "padscope.protocol")
}

BridgeJobService::BridgeJobService(ApplicationInterface& link)
    : link(link)
{
}

bool BridgeJobService::saveSlots()
{
    for (quint8 slot : BridgeJobSlotBackup::slotAddresses()) {
        QByteArray answer;
        if (!link.readBridgeMemory(slot, BridgeMemory::JobSlotSize, answer)) {
            qCDebug(protocolLog).noquote() << QStringLiteral("Failed to read bridge job slot 0x%1").arg(slot, 0, 16);
            // The return below means slots after this one are not read in this call.
            lastFailedSlot = slot;
            lastFailedAnswer = answer;
            return false;
        }
        backup.storeAnswer(slot, answer);
    }
    return true;
}

bool BridgeJobService::allSlotsSaved() const
{
    for (quint8 slot : BridgeJobSlotBackup::slotAddresses())
        if (backup.restoreCommand(slot).isEmpty())
            return false;
    return true;
}

void BridgeJobService::forgetSlots()
{
    backup = BridgeJobSlotBackup();
}

BridgeJobService::Started BridgeJobService::startStreams(qint64 activePeriod)
{
    Started started;
    const DeviceModeTraits& traits = DeviceModeTraits::of(link.deviceMode());
    // Only modes whose touch job follows the active period read it, and only when the caller
    // passed a negative value.
    if (traits.touchJobFollowsActivePeriod && activePeriod < 0) {
        quint32 period = 0;
        if (!link.readActivePeriod(period, lastFailedAnswer)) {
            started.activePeriodRead = false;
            return started;
        }
        activePeriod = period;
    }
    // A negative period still gets here for modes that do not follow the active period, so it is
    // clamped to 0 before the unsigned cast.
    started.touch = link.startTouch(quint32(qMax<qint64>(activePeriod, 0)));
    started.selfNormalized = link.startSelfNormalized();
    return started;
}

bool BridgeJobService::restoreSlots(DeviceModeTraits::SlotRestore how)
{
    using R = DeviceModeTraits::SlotRestore;
    bool allPutBack = true;
    const auto putBack = [&](quint8 slot) {
        const QByteArray command = backup.restoreCommand(slot);
        // A slot whose read never succeeded has no restore command; there is
        // nothing known to put back, so nothing is sent.
        if (command.isEmpty())
            return;
        QByteArray answer;
        // Checking allPutBack keeps the first failing slot's details; later failures leave them as
        // they are.
        if (!link.sendCommand(command, answer) && allPutBack) {
            allPutBack = false;
            lastFailedSlot = slot;
            lastFailedAnswer = answer;
        }
    };
    // The stop's outcome is not checked, so this path always returns true and leaves the other
    // three slots untouched.
    if (how == R::StopTouchOnly) {
        link.stopTouch();
        return true;
    }
    if (how == R::StopTouchThenOtherSlots)
        link.stopTouch();
    else
        putBack(BridgeMemory::TouchJobSlot);
    putBack(BridgeMemory::SelfRawJobSlot);
    putBack(BridgeMemory::SelfNormalizedJobSlot);
    putBack(BridgeMemory::ApproachJobSlot);
    return allPutBack;
}
