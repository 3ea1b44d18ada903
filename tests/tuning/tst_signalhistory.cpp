// The signal ring and the per-pixel min/max decimation. The decimation is
// checked against a reference that knows nothing of binary search or ring
// order: every frame held is tested against every column's bounds.

#include "tuning/minmaxdecimation.h"
#include "tuning/signalhistory.h"

#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

#include <vector>

namespace {

// What the brute-force pass expects: how many frames fall inside the window, and each column's
// per-channel extremes.
struct Reference
{
    int frames = 0;
    std::vector<int> min; // column-major, -1 where empty
    std::vector<int> max;
};

// Walks every held frame by index, with no search, and puts each frame inside the half-open window
// [from, to) into the one column whose slice holds it.
Reference bruteForce(const SignalHistory &history, qint64 from, qint64 to, int columns, int channels)
{
    Reference r;
    r.min.assign(size_t(columns * channels), -1);
    r.max.assign(size_t(columns * channels), -1);
    // The column tests below cross-multiply by span instead of dividing, so no rounding enters the
    // reference.
    const qint64 span = to - from;
    for (int i = 0; i < history.size(); ++i) {
        const qint64 t = history.timeAt(i);
        if (t < from || t >= to)
            continue;
        ++r.frames;
        // With from 0, to 1000 and 10 columns, t = 250 gives 250 x 10 = 2500, and column 2 holds
        // it since 2000 <= 2500 < 3000.
        for (int c = 0; c < columns; ++c) {
            // Column c holds the times with c <= (t - from) / span x columns < c + 1.
            if (qint64(c) * span > (t - from) * columns || (t - from) * columns >= qint64(c + 1) * span)
                continue;
            // Only channels both asked for and carried by the frame count: a frame of 3 channels
            // leaves channels 3 and up of its column untouched, so they may stay empty.
            for (int ch = 0; ch < qMin(channels, history.channelCountAt(i)); ++ch) {
                const int v = history.valuesAt(i)[ch];
                int &lo = r.min[size_t(c * channels + ch)];
                int &hi = r.max[size_t(c * channels + ch)];
                // Samples are 0..255, so the -1 marking an unset cell never clashes with a real
                // value.
                lo = lo < 0 ? v : qMin(lo, v);
                hi = hi < 0 ? v : qMax(hi, v);
            }
            // The slices don't overlap, so a frame that matched one column can match no other.
            break;
        }
    }
    return r;
}

} // namespace

class TestSignalHistory : public QObject
{
    Q_OBJECT

private slots:
    void ringOverwritesOldestWithoutGrowing_data();
    void ringOverwritesOldestWithoutGrowing();
    void timesKeptInOrder();
    void copyKeepsNewestFrames();
    void decimationMatchesBruteForce_data();
    void decimationMatchesBruteForce();
};

void TestSignalHistory::ringOverwritesOldestWithoutGrowing_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("appended");
    QTest::newRow("partly filled") << 100 << 37;
    QTest::newRow("exactly full") << 100 << 100;
    QTest::newRow("one past full") << 100 << 101;
    QTest::newRow("wrapped many times") << 100 << 1234;
    // A ring of one slot must keep only the last of five frames.
    QTest::newRow("capacity one") << 1 << 5;
}

void TestSignalHistory::ringOverwritesOldestWithoutGrowing()
{
    QFETCH(int, capacity);
    QFETCH(int, appended);

    SignalHistory history(capacity);
    // Addresses of each held frame's values, to show that every later frame lands in a slot that
    // already existed.
    auto slotAddresses = [&] {
        QSet<const quint8 *> addresses;
        for (int i = 0; i < history.size(); ++i)
            addresses.insert(history.valuesAt(i));
        return addresses;
    };
    // Filled once, the ring's slots are the only storage it ever uses.
    quint8 frame[SignalHistory::MaxChannels + 6];
    // The first pass fills every slot so that all of them exist and are recorded before clear().
    for (int i = 0; i < capacity; ++i) {
        frame[0] = quint8(i);
        history.append(i, frame, 1);
    }
    const QSet<const quint8 *> storage = slotAddresses();
    history.clear();
    QVERIFY(history.isEmpty());

    for (int i = 0; i < appended; ++i) {
        // Values i x 7 + c, wrapping in quint8, let each frame's first and last channel be told
        // apart from its neighbours'.
        for (int c = 0; c < int(sizeof frame); ++c)
            frame[c] = quint8(i * 7 + c);
        // The channel count varies, and the last frames carry more than the
        // ring keeps.
        history.append(1000 * qint64(i), frame, i + 1 == appended ? int(sizeof frame) : 1 + i % 22);
    }
    QCOMPARE(history.capacity(), capacity);
    // Capacity 100 with 1234 frames keeps 100 of them, the first kept being frame 1134.
    const int kept = qMin(capacity, appended);
    QCOMPARE(history.size(), kept);
    QCOMPARE(slotAddresses() - storage, QSet<const quint8 *>());
    const int firstKept = appended - kept;
    QCOMPARE(history.oldestTime(), 1000 * qint64(firstKept));
    QCOMPARE(history.newestTime(), 1000 * qint64(appended - 1));
    // The newest frame offered MaxChannels + 6 values; the ring reports MaxChannels for it.
    QCOMPARE(history.channelCount(), int(SignalHistory::MaxChannels));
    for (int i = 0; i < kept; ++i) {
        const int n = firstKept + i;
        QCOMPARE(history.timeAt(i), 1000 * qint64(n));
        // Frames other than the last carry 1 to 22 channels, cycling with n % 22.
        QCOMPARE(history.channelCountAt(i), n + 1 == appended ? int(SignalHistory::MaxChannels) : 1 + n % 22);
        QCOMPARE(history.valuesAt(i)[0], quint8(n * 7));
        // The last channel's value shows that a frame's channels were stored in full and not cut
        // short.
        QCOMPARE(history.valuesAt(i)[history.channelCountAt(i) - 1], quint8(n * 7 + history.channelCountAt(i) - 1));
    }
}

void TestSignalHistory::timesKeptInOrder()
{
    // A clock that steps back (or two sources of time) must not break the
    // order the window search relies on.
    SignalHistory history(8);
    const quint8 v = 1;
    // A stamp earlier than the previous one is stored as the previous: 150 becomes 200 and 50
    // becomes 300.
    for (qint64 t : {100, 200, 150, 300, 300, 50})
        history.append(t, &v, 1);
    const QVector<qint64> expected{100, 200, 200, 300, 300, 300};
    for (int i = 0; i < history.size(); ++i)
        QCOMPARE(history.timeAt(i), expected.at(i));
    // lowerBound gives the first index whose time is not below the argument, and the size when
    // there is none: 201 finds the first 300 at index 3.
    QCOMPARE(history.lowerBound(0), 0);
    QCOMPARE(history.lowerBound(200), 1);
    QCOMPARE(history.lowerBound(201), 3);
    QCOMPARE(history.lowerBound(301), 6);
}

void TestSignalHistory::copyKeepsNewestFrames()
{
    SignalHistory big(50);
    // Eighty frames into fifty slots leave frames 30 to 79 in big.
    for (int i = 0; i < 80; ++i) {
        const quint8 v = quint8(i);
        big.append(i, &v, 1);
    }
    SignalHistory same(50);
    same.copyFrom(big);
    SignalHistory small(10);
    // Copied into ten slots, only the newest ten, 70 to 79, survive.
    small.copyFrom(big);
    QCOMPARE(same.size(), 50);
    QCOMPARE(small.size(), 10);
    for (int i = 0; i < 50; ++i)
        QCOMPARE(same.valuesAt(i)[0], quint8(30 + i));
    for (int i = 0; i < 10; ++i)
        QCOMPARE(small.valuesAt(i)[0], quint8(70 + i));
    // The copy is independent of the original.
    const quint8 v = 200;
    // A frame appended to the original after the copy must not change the copy's newest time.
    big.append(100, &v, 1);
    QCOMPARE(same.newestTime(), qint64(79));
}

void TestSignalHistory::decimationMatchesBruteForce_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("intervalUs");   // mean time between frames
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("varyCounts");  // frames with fewer (or more) channels than asked for

    //                               seed  capacity frames interval channels columns vary
    QTest::newRow("1 kHz, 22 channels") << 1u << 16384 << 12000 << 1000 << 22 << 900 << false;
    QTest::newRow("wrapped ring") << 2u << 3000 << 7777 << 1000 << 15 << 640 << false;
    QTest::newRow("slow job, more columns than frames") << 3u << 4096 << 300 << 20000 << 9 << 1000 << false;
    QTest::newRow("one column") << 4u << 1000 << 900 << 3000 << 6 << 1 << false;
    QTest::newRow("varying channel counts") << 5u << 5000 << 4000 << 2500 << 44 << 512 << true;
    // An interval of 0 selects the burst branch below: stamps repeat and step by 1000 on about a
    // quarter of the frames.
    QTest::newRow("bursts of equal stamps") << 6u << 5000 << 5000 << 0 << 12 << 333 << false;
    QTest::newRow("all 64 channels, odd column count") << 7u << 2000 << 2000 << 5000 << 64 << 997 << true;
    // Three frames about 4 s apart leave most columns empty.
    QTest::newRow("few frames") << 8u << 64 << 3 << 4000000 << 3 << 50 << false;
    // No frames: both passes must report zero frames and every cell empty.
    QTest::newRow("empty ring") << 9u << 64 << 0 << 1000 << 10 << 100 << false;
    QTest::newRow("random shape A") << 10u << 1500 << 2600 << 700 << 31 << 211 << true;
    QTest::newRow("random shape B") << 11u << 20000 << 20000 << 480 << 20 << 1920 << false;
}

void TestSignalHistory::decimationMatchesBruteForce()
{
    QFETCH(quint32, seed);
    QFETCH(int, capacity);
    QFETCH(int, frames);
    QFETCH(int, intervalUs);
    QFETCH(int, channels);
    QFETCH(int, columns);
    QFETCH(bool, varyCounts);

    // Seeded per row, so a failing row repeats exactly.
    QRandomGenerator random(seed);
    SignalHistory history(capacity);
    // The start time is random, up to one second.
    qint64 t = random.bounded(1000000);
    quint8 frame[SignalHistory::MaxChannels];
    for (int i = 0; i < frames; ++i) {
        // Irregular steps, bursts with equal stamps and the odd long gap.
        if (intervalUs > 0)
            t += random.bounded(2 * intervalUs + 1);
        else
            t += random.bounded(4) == 0 ? 1000 : 0;
        // About one frame in 500 is preceded by an extra 0.8 s gap.
        if (random.bounded(500) == 0)
            t += 800000;
        // About one value in six is anywhere in 0..255 and the rest lie in 60..79, so every
        // column's extremes come from a few outliers.
        for (int c = 0; c < int(SignalHistory::MaxChannels); ++c)
            frame[c] = quint8(random.bounded(6) == 0 ? random.bounded(256) : 60 + random.bounded(20));
        // With varyCounts, a frame carries anywhere from 0 to MaxChannels channels, regardless of
        // how many are asked for.
        const int count = varyCounts ? int(random.bounded(SignalHistory::MaxChannels + 1)) : channels;
        history.append(t, frame, count);
    }

    // Windows: the last 10 s as the view takes it, the whole ring with a
    // margin, a slice in the middle, one that ends before the oldest frame
    // and one of a single microsecond.
    const qint64 oldest = history.oldestTime();
    // The first window is half-open and ends one past newest, so it includes the newest frame; the
    // fourth ends at oldest and so holds no frame; the fifth holds only frames stamped newest.
    const qint64 newest = history.newestTime();
    const QVector<QPair<qint64, qint64>> windows{
        {newest + 1 - 10000000, newest + 1},
        {oldest - 12345, newest + 6789},
        {oldest + (newest - oldest) / 3, oldest + (newest - oldest) / 2 + 1},
        {oldest - 5000000, oldest},
        {newest, newest + 1},
    };

    // One decimation is reused for every window, so each compute() must replace the previous
    // window's results completely.
    MinMaxDecimation decimation;
    for (const auto &w : windows) {
        decimation.compute(history, w.first, w.second, columns, channels);
        const Reference reference = bruteForce(history, w.first, w.second, columns, channels);
        QCOMPARE(decimation.columns(), columns);
        QCOMPARE(decimation.channels(), channels);
        QCOMPARE(decimation.frameCount(), reference.frames);
        for (int c = 0; c < columns; ++c) {
            for (int ch = 0; ch < channels; ++ch) {
                const size_t k = size_t(c * channels + ch);
                const QString where = QStringLiteral("window %1..%2, column %3, channel %4")
                                          .arg(w.first).arg(w.second).arg(c).arg(ch);
                // A cell is empty exactly when no frame carrying that channel fell into its
                // column.
                QVERIFY2(decimation.isEmpty(c, ch) == (reference.min[k] < 0), qPrintable(where));
                if (reference.min[k] >= 0) {
                    QVERIFY2(decimation.minimum(c, ch) == reference.min[k], qPrintable(where));
                    QVERIFY2(decimation.maximum(c, ch) == reference.max[k], qPrintable(where));
                }
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestSignalHistory)
#include "tst_signalhistory.moc"
