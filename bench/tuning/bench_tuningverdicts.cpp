// The tuning measurement's verdicts against channels whose true SNR is known
// (tests/support/channelgenerator.h): seeded channels with a true SNR uniform
// in 3.5..6.5, recorded as a user would (untouched, then each channel touched
// in turn), in the situations that trouble a measurement. Per scenario it
// prints, among the channels that were decided, the share of false passes
// (true SNR below 5 passed) and of false fails (true SNR 5.5 or more failed),
// and the share left undecided ("record longer"), the mean error of the
// touch delta, and where a scenario should raise a flag (drift, clipping at
// 0, a finger resting during the untouched step) the share of channels that
// raised it. Figures to quote; nothing here passes or fails.
//
//     bench_tuningverdicts [runs per scenario, default 250]

#include "tests/support/channelgenerator.h"
#include "tuning/noisemeasurement.h"

#include <QCoreApplication>

#include <cstdio>
#include <functional>

namespace {

constexpr double MinimumSnr = 5.0;

struct Scenario
{
    const char* name;
    std::function<void(GeneratorScenario&)> set;
    int flag = 0;  // the flag the scenario should raise, on every channel (or the resting finger's)
};

bool undecided(const ChannelResult& r)
{
    return r.verdict == ChannelResult::Verdict::RecordLonger || r.verdict == ChannelResult::Verdict::FingerUntouched;
}

void run(const Scenario& scenario, int runs, quint64 seed)
{
    int below = 0, belowDecided = 0, falsePasses = 0;
    int clear = 0, clearDecided = 0, falseFails = 0;
    int channels = 0, recordLonger = 0;
    double deltaError = 0.0;
    int deltas = 0;
    int flagged = 0, flaggable = 0;
    for (int r = 0; r < runs; ++r) {
        GeneratorScenario s;
        scenario.set(s);
        ChannelGenerator generator(seed + quint64(r), s);
        NoiseMeasurement m;
        m.setChannelCounts(s.channels, 0);
        m.setMinimumSnr(MinimumSnr);
        // Stamped at the generator's rate, as the job would deliver them.
        qint64 us = 0;
        const qint64 period = qint64(1e6 / s.frameRate);
        m.startUntouched(3600000);
        for (const QByteArray& f : generator.untouchedFrames())
            m.addFrame(f, us += period);
        m.finishStep();
        m.startTouched(3600000);
        for (const QByteArray& f : generator.touchedFrames())
            m.addFrame(f, us += period);
        m.finishStep();
        const QVector<ChannelResult> results = m.results();
        for (int k = 0; k < s.channels; ++k) {
            const ChannelResult& result = results.at(k);
            const double snr = generator.channels().at(k).trueSnr();
            ++channels;
            if (scenario.flag && (s.restingFingerChannel < 0 || s.restingFingerChannel == k)) {
                ++flaggable;
                flagged += (result.flags & scenario.flag) != 0;
            }
            if (undecided(result))
                ++recordLonger;
            if (result.touchSeen()) {
                deltaError += result.delta / generator.channels().at(k).delta - 1.0;
                ++deltas;
            }
            if (snr < MinimumSnr) {
                ++below;
                if (!undecided(result)) {
                    ++belowDecided;
                    falsePasses += result.passes();
                }
            } else if (snr >= 1.1 * MinimumSnr) {
                ++clear;
                if (!undecided(result)) {
                    ++clearDecided;
                    falseFails += !result.passes();
                }
            }
        }
    }
    std::printf("%-34s %6d %9.1f %% %9.1f %% %9.1f %% %+9.1f %%", scenario.name, channels,
                belowDecided ? 100.0 * falsePasses / belowDecided : 0.0,
                clearDecided ? 100.0 * falseFails / clearDecided : 0.0, 100.0 * recordLonger / channels,
                deltas ? 100.0 * deltaError / deltas : 0.0);
    if (flaggable)
        std::printf(" %9.1f %%", 100.0 * flagged / flaggable);
    std::printf("\n");
    Q_UNUSED(below)
    Q_UNUSED(clear)
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 250;
    const Scenario scenarios[] = {
        {"100 untouched frames", [](GeneratorScenario& s) { s.untouchedFrames = 100; }},
        {"300 untouched frames", [](GeneratorScenario& s) { s.untouchedFrames = 300; }},
        {"1000 untouched frames", [](GeneratorScenario& s) { s.untouchedFrames = 1000; }},
        {"3000 untouched frames", [](GeneratorScenario& s) { s.untouchedFrames = 3000; }},
        {"2-frame burst of +80 (300)", [](GeneratorScenario& s) { s.burstCounts = 80; }},
        {"firmer press, +50 % (300)", [](GeneratorScenario& s) { s.firmerPress = 0.5; }},
        {"drift 0.3 count/s (3000)",
         [](GeneratorScenario& s) {
             s.untouchedFrames = 3000;
             s.driftPerSecond = 0.3;
         },
         0x10},
        {"level 0..2 sigma (300)",
         [](GeneratorScenario& s) {
             s.levelInSigmas = true;
             s.levelLow = 0.0;
             s.levelHigh = 2.0;
         },
         0x01},
        {"finger resting on X1 (300)", [](GeneratorScenario& s) { s.restingFingerChannel = 0; }, 0x04},
    };
    std::printf("%d runs of 8 channels per scenario, true SNR uniform in 3.5..6.5, sigma 0.8..3 counts, 1 kHz\n",
                runs);
    std::printf("%-34s %6s %11s %11s %11s %11s %11s\n", "scenario", "chans", "false pass", "false fail", "rec. longer",
                "delta err", "flagged");
    quint64 seed = 34000;
    for (const Scenario& s : scenarios) {
        run(s, runs, seed);
        seed += 100000;
    }
    return 0;
}
