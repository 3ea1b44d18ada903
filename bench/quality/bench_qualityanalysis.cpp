// A 60 s capture of two fingers at 1 kHz (strokes back and forth with jitter,
// resting spells, a converge and diverge): the analysis alone, and reading
// the capture as monitor lines from a file plus the analysis, best of five.
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <random>

#include "quality/capturereader.h"
#include "quality/qualityanalysis.h"
#include "tests/support/fingerscript.h"

namespace {

TouchSamples twoFingerMinute()
{
    fingerscript::Script s;
    std::mt19937 generator(60);
    std::normal_distribution<double> jitter(0.0, 0.05);
    // Every 4 s: both fingers down for 3.5 s, then lifted for 0.5 s. Finger 1
    // strokes along x, finger 2 rests then converges on it.
    for (int t = 0; t < 60000; ++t) {
        const int phase = t % 4000;
        if (phase >= 3500) {
            if (phase == 3500) {
                s.lift(t, 0);
                s.lift(t, 1);
            }
            continue;
        }
        const double u = phase / 3500.0;
        s.add(t, 0, 10 + 80 * u + jitter(generator), 20 + jitter(generator));
        s.add(t, 1, 50 + 30 * (1 - u) + jitter(generator), 40 - 15 * u + jitter(generator));
    }
    return s.samples;
}

}

int main()
{
    const TouchSamples samples = twoFingerMinute();
    const QualityLimits limits;
    QElapsedTimer clock;
    qint64 best = -1;
    QualityResult result;
    for (int run = 0; run < 5; ++run) {
        clock.start();
        result = QualityAnalysis::analyse(samples, fingerscript::pad(), limits);
        const qint64 ns = clock.nsecsElapsed();
        best = best < 0 ? ns : qMin(best, ns);
    }
    std::printf("60 s, two fingers at 1 kHz (%d samples): analysis %.1f ms (best of 5), %d rows\n", int(samples.size()),
                best / 1e6, int(result.rows.size()));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.jsonl"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(fingerscript::monitorLines(samples)) < 0)
        return 1;
    file.close();
    best = -1;
    for (int run = 0; run < 5; ++run) {
        clock.start();
        CaptureReader reader;
        reader.read(path);
        result = QualityAnalysis::analyse(reader.samples(), fingerscript::pad(), limits);
        const qint64 ns = clock.nsecsElapsed();
        best = best < 0 ? ns : qMin(best, ns);
    }
    std::printf("the same as monitor lines (%.1f MB): read and analysed in %.1f ms (best of 5)\n",
                QFileInfo(path).size() / 1e6, best / 1e6);
    return 0;
}
