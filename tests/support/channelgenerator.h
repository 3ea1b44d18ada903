#pragma once
// Channel signals made from a known truth, for the tuning measurement: each
// channel has an untouched level, a noise of known standard deviation and a
// touch delta, so its true signal-to-noise ratio (delta / (6 sigma)) is known
// before anything is measured. The noise is Gaussian and not held at a few
// sigma; the frames are the bytes a controller reports (rounded, held to
// 0..255), so clipping at either end happens as it does on a kit.
//
// Nothing here uses the system's code: the measurement is checked against
// what the data were made from, never against a figure it measured itself.

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

#include <random>

struct GeneratedChannel
{
    double level = 10.0;  // untouched level at the start, counts
    double sigma = 1.5;   // the noise's standard deviation, counts
    double delta = 60.0;  // the weakest intended touch above the level, counts
    double trueSnr() const { return sigma > 0.0 ? delta / (6.0 * sigma) : 0.0; }
};

// How the recording goes. Channels are touched one after another in the
// touched step: a gap with no finger, a rise, a plateau, a fall.
struct GeneratorScenario
{
    int channels = 8;
    int untouchedFrames = 300;
    double frameRate = 1000.0;       // frames per second, for the drift
    double snrLow = 3.5;             // true SNR drawn uniformly in [snrLow, snrHigh)
    double snrHigh = 6.5;
    double sigmaLow = 0.8;           // sigma drawn uniformly in [sigmaLow, sigmaHigh)
    double sigmaHigh = 3.0;
    double levelLow = 10.0;          // level drawn uniformly in [levelLow, levelHigh); in sigmas when
    double levelHigh = 40.0;         // levelInSigmas is set
    bool levelInSigmas = false;
    int gapFrames = 150;             // no finger before each touch
    int plateauFrames = 400;         // the finger resting on the channel
    double neighbourShare = 0.3;     // what the channels beside the touched one see of their own delta
    int burstCounts = 0;             // a burst of this many counts on every channel while it is touched
    int burstFrames = 2;
    double firmerPress = 0.0;        // a part of each touch pressed this much harder (0.3: +30 % delta)
    double driftPerSecond = 0.0;     // every channel's level moves by this many counts a second
    int restingFingerChannel = -1;   // a finger rests on this channel for the second half of the untouched step
    double restingShare = 0.5;       // at this share of the channel's delta
    int constantChannel = -1;        // this channel reports its level and nothing else, ever
};

class ChannelGenerator
{
public:
    ChannelGenerator(quint64 seed, const GeneratorScenario& scenario);

    const QVector<GeneratedChannel>& channels() const { return truth; }
    // Set a channel's truth by hand before the frames are made.
    void setChannel(int index, const GeneratedChannel& channel) { truth[index] = channel; }

    QVector<QByteArray> untouchedFrames();
    QVector<QByteArray> touchedFrames();

    double uniform();
    double normal();

private:
    quint8 sample(int channel, double touch);

    GeneratorScenario s;
    QVector<GeneratedChannel> truth;
    std::mt19937_64 engine;
    qint64 frame = 0;  // frames made so far, both steps: the drift's clock
};
