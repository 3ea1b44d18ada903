#pragma once

#include <QVector>

// One finger slot of one touch report: when (ms from the start of the
// capture), which slot (0 the first finger, 1 the second), where (the
// controller's units) and whether the finger is down. A report of two
// fingers gives two samples with the same time; a lifted finger's sample
// keeps its last position and says down = false.
struct TouchSample
{
    double ms = 0.0;
    int slot = 0;
    double x = 0.0;
    double y = 0.0;
    bool down = false;
};

using TouchSamples = QVector<TouchSample>;
