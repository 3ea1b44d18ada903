#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtMath>

#include <cmath>
#include <random>

#include "quality/padgeometry.h"
#include "quality/touchsample.h"

// Fingers generated from a known truth, in millimetres on a 100 x 60 mm pad
// whose coordinates run to 4095 on each axis.
namespace fingerscript {

inline PadGeometry pad()
{
    return {100.0, 60.0, 4095.0, 4095.0};
}

struct Script
{
    TouchSamples samples;

    void add(double ms, int slot, double xMm, double yMm, bool down = true)
    {
        samples.append({ms, slot, xMm * 4095.0 / 100.0, yMm * 4095.0 / 60.0, down});
    }
    void lift(double ms, int slot) { samples.append({ms, slot, 0, 0, false}); }
};

// A finger resting at (50, 30) that visits the corners of a square of side d
// in turn, one report every 8 ms for 3 s.
inline Script squareOrbit(double d)
{
    Script s;
    const double cx[4] = {-0.5, 0.5, 0.5, -0.5};
    const double cy[4] = {-0.5, -0.5, 0.5, 0.5};
    int i = 0;
    for (double t = 0; t <= 3000; t += 8, ++i)
        s.add(t, 0, 50 + cx[i % 4] * d, 30 + cy[i % 4] * d);
    s.lift(3008, 0);
    return s;
}

// A resting finger with Gaussian jitter of sigma x and sigma y, one report a
// millisecond, 3000 of them between the settling time and the lift margin.
inline Script gaussianRest(double sigmaX, double sigmaY, unsigned seed)
{
    Script s;
    std::mt19937 generator(seed);
    std::normal_distribution<double> gx(0.0, sigmaX), gy(0.0, sigmaY);
    for (int t = 0; t < 500 + 3000 + 200; ++t)
        s.add(t, 0, 50 + gx(generator), 30 + gy(generator));
    s.lift(3700, 0);
    return s;
}

// A stroke from x 20 to 80 mm whose middle bows by sagitta s (a parabola:
// y = 30 + s (1 - v^2), v from -1 to 1), 401 reports 8 ms apart.
inline Script bowedStroke(double sagitta)
{
    Script s;
    for (int i = 0; i <= 400; ++i) {
        const double v = i / 200.0 - 1.0;
        s.add(i * 8.0, 0, 50 + 30 * v, 30 + sagitta * (1 - v * v));
    }
    s.lift(401 * 8.0, 0);
    return s;
}

// A straight 4 s stroke reported every 8 ms, with `dropped` reports in a row
// missing in its middle.
inline Script pacedStroke(int dropped)
{
    Script s;
    for (int i = 0; i <= 500; ++i) {
        if (i > 250 && i <= 250 + dropped)
            continue;
        s.add(i * 8.0, 0, 10 + i * 0.16, 20);
    }
    s.lift(501 * 8.0, 0);
    return s;
}

// Two fingers 40 mm apart converging along x; the sensor reads them as one
// once they are closer than mergeMm: the second finger lifts and the first
// stays down for another 500 ms at their middle. Reports every 5 ms.
inline Script converging(double mergeMm)
{
    Script s;
    double t = 0;
    double gap = 40.0;
    for (; gap >= mergeMm; gap -= 0.05, t += 5) {
        s.add(t, 0, 50 - gap / 2, 30);
        s.add(t, 1, 50 + gap / 2, 30);
    }
    s.lift(t, 1);
    s.add(t, 0, 50, 30);
    for (t += 5; t < 40 * 5 / 0.05 + 500; t += 5)
        s.add(t, 0, 50, 30);
    s.lift(t, 0);
    return s;
}

// Nobody touches for 60 s, but for one 20 ms touch-down at 30 s. The
// capture's last report (an empty one) is at 60 s.
inline Script ghostAt30s()
{
    Script s;
    for (int t = 30000; t <= 30020; t += 5)
        s.add(t, 0, 70, 20);
    s.lift(30025, 0);
    s.lift(60000, 1);
    return s;
}

// The samples as padscope-cli monitor writes them: one touch line per report
// listing the fingers that are down (whole units), other kinds of line between.
inline QByteArray monitorLines(const TouchSamples& samples)
{
    QByteArray out = R"({"type":"register","address":"0x29","value":64,"ms":0})" "\n";
    for (int i = 0; i < samples.size();) {
        const double ms = samples[i].ms;
        QJsonArray fingers;
        int state = 0;
        for (; i < samples.size() && samples[i].ms == ms; ++i) {
            if (!samples[i].down)
                continue;
            state |= samples[i].slot == 0 ? 0x01 : 0x04;
            fingers.append(QJsonObject{{QStringLiteral("finger"), samples[i].slot + 1},
                                       {QStringLiteral("x"), qRound(samples[i].x)},
                                       {QStringLiteral("y"), qRound(samples[i].y)}});
        }
        out += QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("touch")},
                                         {QStringLiteral("state"), state},
                                         {QStringLiteral("fingers"), fingers},
                                         {QStringLiteral("ms"), qint64(ms)}})
                   .toJson(QJsonDocument::Compact)
            + '\n';
    }
    return out;
}

}
