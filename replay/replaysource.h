#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

#include "replay/recordingreader.h"

// Plays one session of a recording as a kit would have sent it: each packet
// leaves as the transaction the bridge's job delivered (transactionID,
// commandID, i2cStatus, start register and register values), at its recorded
// pace times the speed, so that it can enter the processor where a kit's
// transactions do.
//
// The source never runs ahead of its receiver: with a backlog probe set, it
// holds the next packets back while that many are still unhandled, so a fast
// replay falls behind its pace (see lagMs) instead of losing packets from the
// processor's bounded queue.
class ReplaySource : public QObject
{
    Q_OBJECT
public:
    // One packet as the bridge would have framed it.
    struct Transaction
    {
        quint8 transactionID = 0;
        quint8 commandID = 0;
        quint8 i2cStatus = 0;
        QByteArray data; // start register, then the register values
    };

    static constexpr double MinSpeed = 0.25;
    static constexpr double MaxSpeed = 8.0;
    // Unhandled packets at which the source waits for its receiver.
    static constexpr int BacklogLimit = 256;

    explicit ReplaySource(const RecordingReader& reader, QObject* parent = nullptr);

    static Transaction transactionOf(const RecordingReader::Packet& packet);

    // Chooses the session and goes to before its first packet, paused.
    // False for a session that does not exist.
    bool setSession(int session);
    int session() const { return sessionIndex; }
    // 0 means no pauses at all; other factors are kept within MinSpeed to
    // MaxSpeed.
    void setSpeed(double factor);
    double speed() const { return speedFactor; }
    void setLoop(bool on) { looping = on; }
    bool loops() const { return looping; }
    // How many sent packets the receiver has not handled yet.
    void setBacklogProbe(std::function<int()> probe) { backlog = std::move(probe); }

    bool isPlaying() const { return timer.isActive(); }
    // The index (in the reader) of the packet sent last, -1 before the first.
    int current() const { return currentPacket; }
    // The session's time of the packet sent last (0 before the first).
    qint64 currentMs() const;
    // The most that a sent packet was late against its pace, in ms.
    qint64 lagMs() const { return maxLag; }

public slots:
    void play();
    void pause();
    // Sends the next packet, or the one before the last sent; paused.
    void stepForward();
    void stepBack();
    // Sends the packet at ms from the session's start (the last one at or
    // before it); playing goes on from there.
    void seek(qint64 ms);

signals:
    void transactionSignal(quint8 transactionID, quint8 commandID, quint8 i2cStatus, QByteArray processedData);
    // After every packet sent: its index and its time in the session.
    void positionChangedSignal(int packet, qint64 ms);
    void playingChangedSignal(bool playing);
    // The session's last packet was sent and the replay does not loop.
    void finishedSignal();

private slots:
    void tick();

private:
    int firstPacket() const;
    int endPacket() const;
    void send(int index);
    void anchorAt(qint64 ms);

    const RecordingReader& reader;
    QTimer timer;
    QElapsedTimer clock;
    std::function<int()> backlog;
    int sessionIndex = -1;
    int currentPacket = -1;
    qint64 anchorMs = 0;   // session time at the moment clock started
    double speedFactor = 1.0;
    bool looping = false;
    qint64 maxLag = 0;
};
