#pragma once

#include <QByteArray>
#include <QtGlobal>

#include "protocol/packetdecodeworker.h"
#include "replay/recordingreader.h"

class QTextStream;

// Prints a recording's touch packets as `replay` shows them: each packet is
// framed as the bridge's job delivered it and decoded by the processor's own
// decoder, here on the calling thread, and every touch report and gesture
// it gives is written as one JSON line (the same lines as monitor's), stamped
// with the packet's time in its session.
//
// A file has no bridge whose pace a worker thread must keep up with, and a
// hop to a worker and back for each packet cost far more than the printing;
// the lines are formatted into one buffer that is reused, and the stream
// writes them out in large pieces.
class ReplayPrinter : private PacketDecodeWorker::Owner
{
public:
    explicit ReplayPrinter(QTextStream& out);

    // Decodes and prints one touch packet.
    void print(const RecordingReader::Packet& packet);
    // Touch reports printed so far.
    int printed() const { return touchReports; }

private:
    bool takePacket(QByteArray&) override { return false; }
    void deliver(PacketDecodeWorker::Delivery&& delivery) override;
    bool awaitsAnswer(const QByteArray&) const override { return false; }
    bool recordingWanted() const override { return false; }
    void writeRecordLines(const QString&) override {}

    void appendNumber(qint64 value);

    QTextStream& out;
    PacketDecodeWorker decoder;
    QByteArray frame;  // the packet as the bridge framed it
    QByteArray line;   // the JSON line being written
    qint64 ms = 0;     // the time of the packet being printed
    int touchReports = 0;
};
