#pragma once

#include <QByteArray>
#include <QString>

// What the settings panels and the register panel show about a command:
// the status colours of their controls and the transaction-log texts of a
// failed command. The marks are cleared StatusResetDelayMs after the action
// that set them.
class PanelStatus
{
public:
    static constexpr int StatusResetDelayMs = 1250;

    static QString success();    // green
    static QString failure();    // red
    static QString attention();  // yellow

    // Why send-and-wait failed, from what it brought back: nothing, a
    // truncated answer, or an answer whose status byte (index 2) says why.
    static QString failureReason(const QByteArray& answer);

    // "Unknown status of writing bytes to address 0x..", then the reason.
    static QString writeFailure(quint32 address, const QByteArray& answer);
};
