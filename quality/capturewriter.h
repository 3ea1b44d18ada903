#pragma once

#include <QByteArray>

#include "quality/touchsample.h"

// Samples as the JSON lines that padscope-cli monitor writes (a touch line
// per report listing the fingers that are down, ms from the start), so that
// a capture of the guided test reads back with CaptureReader and
// `padscope-cli quality` as a monitor capture does. Times are whole
// milliseconds and positions whole units, as monitor writes them.
class CaptureWriter
{
public:
    static QByteArray monitorLines(const TouchSamples& samples);
};
