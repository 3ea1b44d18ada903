#pragma once

#include <QString>

#include "quality/touchsample.h"

class QIODevice;

// Reads the touches of a capture into samples for the quality analysis:
// either the JSON lines that `padscope-cli monitor` writes (each touch line
// lists the fingers that are down, so a lift is known), or a CSV recording
// (read by replay/'s RecordingReader). A recording's one-finger line carries
// no touch state: a finger that repeats its last position counts as lifted,
// so a finger held perfectly still splits into short touches, and sessions
// follow one another on one time line, a second apart.
class CaptureReader
{
public:
    enum class Status { Read, CannotOpen, NotACapture };
    enum class Format { MonitorLines, Recording };

    Status read(const QString& path);

    Status status() const { return state; }
    Format format() const { return kind; }
    // Whether every report says which fingers are down (monitor lines), or
    // lifts are guessed from repeated positions (a recording's one finger).
    bool carriesTouchState() const { return kind == Format::MonitorLines; }
    const TouchSamples& samples() const { return list; }
    int damagedLines() const { return damaged; }
    QString errorString() const { return error; }

private:
    Status readMonitorLines(QIODevice& device);
    Status readRecording(const QString& path);

    TouchSamples list;
    Status state = Status::NotACapture;
    Format kind = Format::MonitorLines;
    int damaged = 0;
    QString error;
};
