/*
 * Reads a capture file into touch samples, choosing the reader by the file's first non-blank line:
 * one starting with '{' sends the whole file through the JSON-line reader, and anything else goes
 * to RecordingReader. Both readers append, for each slot, one sample per report while the finger
 * is down, plus one sample with down false at its last position when it lifts. A recording's
 * sessions are laid end to end on one time line.
 */
#include "quality/capturereader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointF>

#include "replay/recordingreader.h"

CaptureReader::Status CaptureReader::read(const QString& path)
{
    // Everything from a previous read is cleared first, so a failed read leaves no old samples,
    // count or error behind.
    list.clear();
    damaged = 0;
    error.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return state = Status::CannotOpen;
    }
    // Monitor lines are JSON objects; anything else may be a recording.
    QByteArray first;
    // Lines are read at most 64 KiB at a time; a file of only blank lines leaves first empty and
    // so goes to the recording reader.
    while (!file.atEnd() && first.isEmpty())
        first = file.readLine(64 * 1024).trimmed();
    if (first.startsWith('{')) {
        // Rewound so that readMonitorLines parses the first line as well.
        file.seek(0);
        kind = Format::MonitorLines;
        return state = readMonitorLines(file);
    }
    // RecordingReader is given the path, not this device.
    file.close();
    kind = Format::Recording;
    return state = readRecording(path);
}

CaptureReader::Status CaptureReader::readMonitorLines(QIODevice& device)
{
    QPointF last[2];
    bool wasDown[2] = {false, false};
    bool touches = false;
    while (!device.atEnd()) {
        const QByteArray line = device.readLine().trimmed();
        if (line.isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        // Only lines that are not a JSON object or lack a numeric ms count as damaged; valid lines
        // of other types are skipped uncounted.
        if (object.isEmpty() || !object.value(QLatin1String("ms")).isDouble()) {
            ++damaged;
            continue;
        }
        if (object.value(QLatin1String("type")).toString() != QLatin1String("touch"))
            continue;
        touches = true;
        const double ms = object.value(QLatin1String("ms")).toDouble();
        bool down[2] = {false, false};
        for (const QJsonValue& value : object.value(QLatin1String("fingers")).toArray()) {
            const QJsonObject finger = value.toObject();
            // Finger numbers 1 and 2 become slots 0 and 1; any other finger number is ignored.
            const int slot = finger.value(QLatin1String("finger")).toInt() - 1;
            if (slot < 0 || slot > 1)
                continue;
            down[slot] = true;
            last[slot] = QPointF(finger.value(QLatin1String("x")).toDouble(), finger.value(QLatin1String("y")).toDouble());
        }
        // Example: slot 0 down at 10 and 20 ms and absent at 30 and 40 ms gives samples at 10 and
        // 20 (down) and at 30 (up, at the 20 ms position), and none at 40.
        for (int slot = 0; slot < 2; ++slot) {
            // A slot that stays up adds nothing; its lift is one sample.
            if (down[slot] || wasDown[slot])
                list.append({ms, slot, last[slot].x(), last[slot].y(), down[slot]});
            wasDown[slot] = down[slot];
        }
    }
    if (!touches) {
        error = QStringLiteral("no touch line of padscope-cli monitor");
        return Status::NotACapture;
    }
    return Status::Read;
}

CaptureReader::Status CaptureReader::readRecording(const QString& path)
{
    RecordingReader reader;
    const RecordingReader::Status status = reader.load(path);
    if (status == RecordingReader::Status::CannotOpen) {
        error = reader.errorString();
        return Status::CannotOpen;
    }
    // Any load result other than Read or CannotOpen means the file is not a capture.
    if (status != RecordingReader::Status::Read) {
        error = QStringLiteral("neither padscope-cli monitor lines nor a recording");
        return Status::NotACapture;
    }
    damaged = reader.damagedLines().size();
    bool wasDown[2] = {false, false};
    QPointF last[2];
    double offset = 0.0;
    int session = -1;
    double sessionEnd = 0.0;
    bool touches = false;
    for (int i = 0; i < reader.packetCount(); ++i) {
        const RecordingReader::Kind kind = reader.kindAt(i);
        if (kind != RecordingReader::Kind::OneFinger && kind != RecordingReader::Kind::TwoFingers)
            continue;
        const RecordingReader::Packet packet = reader.packet(i);
        const int packetSession = reader.sessionOf(i);
        // Example: if session 0's last touch is at 5000 ms, the next session's packet at its own 0
        // ms lands at 6000 ms, and every finger still down gets a lift sample at 5000 ms.
        if (packetSession != session) {
            // Sessions one after another, a second apart, every finger lifted between them.
            if (session >= 0)
                offset = sessionEnd + 1000.0;
            for (int slot = 0; slot < 2; ++slot)
                if (wasDown[slot]) {
                    list.append({sessionEnd, slot, last[slot].x(), last[slot].y(), false});
                    wasDown[slot] = false;
                }
            session = packetSession;
        }
        touches = true;
        const double ms = offset + packet.ms;
        sessionEnd = ms;
        // Bit 0x01 marks the first finger down; bit 0x04 counts for the second finger only on
        // two-finger lines.
        const bool down[2] = {(packet.state & 0x01) != 0,
                              kind == RecordingReader::Kind::TwoFingers && (packet.state & 0x04) != 0};
        const QPoint at[2] = {packet.first, packet.second};
        for (int slot = 0; slot < 2; ++slot) {
            // Only a finger that is down moves last, so a lift sample repeats the final down
            // position.
            if (down[slot])
                last[slot] = at[slot];
            if (down[slot] || wasDown[slot])
                list.append({ms, slot, last[slot].x(), last[slot].y(), down[slot]});
            wasDown[slot] = down[slot];
        }
    }
    if (!touches) {
        error = QStringLiteral("the recording holds no touch line");
        return Status::NotACapture;
    }
    return Status::Read;
}
