#pragma once

#include <QByteArray>
#include <QObject>

// Reassembles the bridge's inbound byte stream into transaction frames:
// byte 0 len, then transactionID, commandID, i2cStatus and the payload.
// There is no checksum; the stream realigns only when the transport asks for
// clearPendingBytes() or a chunk happens to end on a frame boundary.
class FrameAssembler : public QObject
{
    Q_OBJECT
public:
    explicit FrameAssembler(QObject* parent = nullptr);

    int pendingSize() const { return pending.size(); }

public slots:
    void appendStreamBytes(QByteArray dataToProcess);
    void clearPendingBytes();

signals:
    // The frames of one chunk come between a begin and an end, so that a
    // receiver can hand them on together.
    void framesBeginSignal();
    void frameAssembledSignal(quint8 transactionID, quint8 commandID, quint8 i2cStatus, QByteArray processedData);
    void framesEndSignal();

private:
    QByteArray pending;
};
