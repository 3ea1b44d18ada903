// The signal history at the kit's fastest job: 22 channels (11 X, 11 Y) at
// 1 kHz. Prints
//  - one full paint of the view at 1000 x 620 with 10 s of frames (220,000
//    values), rendered into a QImage of the backing store's format: median
//    and spread, for lively signals (noise on a baseline, a finger passing,
//    single-sample spikes) and for full-scale random noise on every channel
//    (every column's span the whole height, the slowest case);
//  - the time to append one 22-channel frame, to the ring alone and through
//    the view's data slot (median of batches of 1000);
//  - the resident memory before and after ten minutes of frames (600,000)
//    through the data slot, with a paint every 16 frames as the display
//    would ask.
// Figures to quote; nothing here passes or fails.

#include "tuning/signalhistory.h"
#include "tuningassistant/signalhistoryview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const int Channels = 22;

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[size_t(p * double(values.size() - 1))];
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Frame n of lively signals: each channel a baseline with a little noise, a
// finger sweeping across the X channels and back over the Y channels every
// 2.5 s, and a one-sample spike now and then.
void livelyFrame(int n, QRandomGenerator &random, quint8 *values)
{
    const double t = n / 1000.0;
    const double finger = std::fmod(t, 2.5) / 2.5; // 0..1 across the pad
    for (int c = 0; c < Channels; ++c) {
        const int group = c < 11 ? 0 : 1;
        const int k = c % 11;
        const double position = group == 0 ? finger * 10 : (1 - finger) * 10;
        const double touch = 170 * std::exp(-(k - position) * (k - position) / 2.0);
        int v = 30 + 3 * k + int(random.bounded(7)) - 3 + int(touch);
        if (random.bounded(4000) == 0)
            v = 240;
        values[c] = quint8(qBound(0, v, 255));
    }
}

void noiseFrame(QRandomGenerator &random, quint8 *values)
{
    for (int c = 0; c < Channels; ++c)
        values[c] = quint8(random.bounded(256));
}

void paints(const char *what, SignalHistoryView &view, QImage &image, int count)
{
    for (int i = 0; i < 20; ++i)
        view.render(&image);
    std::vector<double> ms;
    ms.reserve(size_t(count));
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        view.render(&image);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("paint, %s: %d paints of %dx%d into a QImage, median %.3f ms, p10 %.3f ms, p90 %.3f ms\n", what, count,
                image.width(), image.height(), percentile(ms, 0.5), percentile(ms, 0.1), percentile(ms, 0.9));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(10, atoi(argv[1])) : 500;
    QRandomGenerator random(7);
    quint8 values[Channels];

    {
        SignalHistoryView view;
        view.resize(1000, 620);
        view.setChannelCounts(11, 11);
        view.setTouchThresholds(100, 120);
        for (int n = 0; n < 10000; ++n) {
            livelyFrame(n, random, values);
            view.appendFrame(qint64(n) * 1000, values, Channels);
        }
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        paints("lively signals", view, image, count);
        if (!qEnvironmentVariableIsEmpty("PADSCOPE_BENCH_SAVE"))
            image.save(QStringLiteral("bench_signalhistory_lively.png"));

        view.clear();
        for (int n = 0; n < 10000; ++n) {
            noiseFrame(random, values);
            view.appendFrame(qint64(n) * 1000, values, Channels);
        }
        paints("full-scale noise", view, image, count);
        if (!qEnvironmentVariableIsEmpty("PADSCOPE_BENCH_SAVE"))
            image.save(QStringLiteral("bench_signalhistory_noise.png"));
    }

    {
        // Append: the ring alone, and the view's slot with its arrival stamp
        // and repaint request (the event loop does not run, so no paint).
        SignalHistory history;
        SignalHistoryView view;
        view.setChannelCounts(11, 11);
        QByteArray frame(Channels, char(0));
        livelyFrame(0, random, reinterpret_cast<quint8 *>(frame.data()));
        const int batches = 2000;
        const int perBatch = 1000;
        std::vector<double> ringNs, slotNs;
        QElapsedTimer timer;
        for (int b = 0; b < batches; ++b) {
            timer.start();
            for (int i = 0; i < perBatch; ++i)
                history.append(qint64(b) * perBatch + i, reinterpret_cast<const quint8 *>(frame.constData()), Channels);
            ringNs.push_back(double(timer.nsecsElapsed()) / perBatch);
            timer.start();
            for (int i = 0; i < perBatch; ++i)
                view.selfNormalizedDataSlot(frame);
            slotNs.push_back(double(timer.nsecsElapsed()) / perBatch);
        }
        std::printf("append one 22-channel frame, ring: median %.1f ns, p90 %.1f ns (%d batches of %d)\n",
                    percentile(ringNs, 0.5), percentile(ringNs, 0.9), batches, perBatch);
        std::printf("append one 22-channel frame, view slot: median %.1f ns, p90 %.1f ns (%d batches of %d)\n",
                    percentile(slotNs, 0.5), percentile(slotNs, 0.9), batches, perBatch);
    }

    {
        SignalHistoryView view;
        view.resize(1000, 620);
        view.setChannelCounts(11, 11);
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        QByteArray frame(Channels, char(0));
        view.render(&image);
        const long before = residentKiB();
        long afterMinute = 0;
        for (int n = 0; n < 600000; ++n) {
            livelyFrame(n, random, reinterpret_cast<quint8 *>(frame.data()));
            view.selfNormalizedDataSlot(frame);
            if (n % 16 == 15)
                view.render(&image);
            if (n == 60000)
                afterMinute = residentKiB();
        }
        const long after = residentKiB();
        std::printf("resident memory, 600,000 frames through the view's slot with a paint every 16: "
                    "before %ld KiB, after 1 minute %ld KiB, after 10 minutes %ld KiB (ring holds %d of capacity %d)\n",
                    before, afterMinute, after, view.history().size(), view.history().capacity());
    }
    return 0;
}
