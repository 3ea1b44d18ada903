/*
 * Style sheets for the status colours, and log texts for failed writes built from the answer the
 * command returned.
 */
#include "panels/panelstatus.h"

QString PanelStatus::success()
{
    return QStringLiteral("background-color: rgb(0, 255, 0);");
}

QString PanelStatus::failure()
{
    return QStringLiteral("background-color: rgb(255, 0, 0);");
}

QString PanelStatus::attention()
{
    return QStringLiteral("background-color: rgb(255, 255, 0);");
}

QString PanelStatus::failureReason(const QByteArray& answer)
{
    if (answer.isEmpty())
        return QStringLiteral("No response found.");
    if (answer.size() < 4)
        return QStringLiteral("Invalid response.");
    // Example: a 5-byte answer with 0x1f at index 2 gives "Communication error: 0x1f."; the hex is
    // lowercase with no padding.
    return QStringLiteral("Communication error: 0x%1.").arg(quint8(answer.at(2)), 0, 16);
}

QString PanelStatus::writeFailure(quint32 address, const QByteArray& answer)
{
    return QStringLiteral("Unknown status of writing bytes to address 0x%1. ").arg(address, 0, 16)
           + failureReason(answer);
}
