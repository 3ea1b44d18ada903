#pragma once

#include <QVector>

#include "quality/padgeometry.h"
#include "quality/qualitylimits.h"
#include "quality/qualityresult.h"
#include "quality/touchsample.h"

// The touch quality metrics over a capture (README: each formula). The
// samples come in time order; each finger slot's touch-down to lift is a
// stroke. A stroke whose counted points stay within stationaryMm is a resting
// finger (jitter); one whose ends lie movingMm apart or more is a moving
// stroke (linearity, reversed motion, steps, report rate, edge reach); times
// with both fingers down give the two-finger figures. quiet lists stretches
// (ms) in which nobody touched, so that any touch-down in them is a ghost.
//
// Pure computation, no Qt event loop: the window runs it on a worker.
class QualityAnalysis
{
public:
    struct QuietStretch
    {
        double fromMs;
        double toMs;
    };

    static QualityResult analyse(const TouchSamples& samples, const PadGeometry& pad, const QualityLimits& limits,
                                 const QVector<QuietStretch>& quiet = {});
};
