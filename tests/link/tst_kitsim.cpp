// The simulated kit, where the integration tests build on it: the answers
// and identities it presents, its job clock, the reproducible cutting of the
// stream into reports, its faults, and signals that follow the finger with
// the noise, spikes and weak channel a tuning assistant has to measure.

#include <QtTest>

#include "kitsim/kit/finger.h"
#include "kitsim/kit/kit.h"
#include "link/hidadditions.h"
#include "link/usbhotplug.h"
#include "tests/support/bytes.h"

#include <cmath>

namespace {

int write(hid_device* dev, const QByteArray& command)
{
    return hid_write_timeout(dev, reinterpret_cast<const unsigned char*>(command.constData()), size_t(command.size()),
                             500);
}

// Reads reports until none arrives within a short wait; returns the stream
// bytes and, in sizes, how many each report carried.
QByteArray drain(hid_device* dev, QList<int>* sizes = nullptr)
{
    QByteArray stream;
    unsigned char buffer[64];
    for (;;) {
        const int n = hid_read_timeout(dev, buffer, sizeof buffer, 20);
        if (n <= 0)
            return stream;
        if (n < 2)
            continue;
        stream.append(reinterpret_cast<const char*>(buffer + 2), buffer[1]);
        if (sizes)
            sizes->append(buffer[1]);
    }
}

// Cuts a byte stream into transaction frames (len-prefixed).
QList<QByteArray> frames(const QByteArray& stream)
{
    QList<QByteArray> out;
    int pos = 0;
    while (pos < stream.size()) {
        const int len = quint8(stream.at(pos));
        out.append(stream.mid(pos, len + 1));
        pos += len + 1;
    }
    return out;
}

}

class TestKitsim : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void demoSwipePathsMatchTheirCodes();

    void identity_data();
    void identity();
    void answers_data();
    void answers();
    void jobsRunOnTheKitClock();
    void jobsRunByThemselvesInRealTime();
    void demoFingerReportsEachGestureOnce_data();
    void demoFingerReportsEachGestureOnce();
    void splitPointsAreSeeded();
    void faults();
    void unplugAndReplug();
    void commandRegister();
    void signalsFollowTheFinger();
    void touchDecisionMatchesTheSignals_data();
    void touchDecisionMatchesTheSignals();
    void noiseOfAnUntouchedChannel_data();
    void noiseOfAnUntouchedChannel();
    void weakChannelPeak_data();
    void weakChannelPeak();
    void spikes_data();
    void spikes();
    void sameClockSameSignals();
    void signalDefaults_data();
    void signalDefaults();
    void sweepRestsOnEachChannelInTurn();
    void demoKeys();
    void severalBridges();

private:
    QList<QByteArray> signalsEveryMs(int ms);

    hid_device* dev = nullptr;
};

void TestKitsim::init()
{
    kitsim::kit().reset();
    kitsim::kit().setRealTime(false);
    kitsim::kit().setFingerMotion(kitsim::FingerMotion::Manual);
    dev = hid_open(kitsim::Kit::VendorId, kitsim::Kit::ProductId, nullptr);
    QVERIFY(dev);
}

void TestKitsim::cleanup()
{
    if (dev)
        hid_close(dev);
    dev = nullptr;
}

void TestKitsim::identity_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("identifier");
    QTest::newRow("0") << 0 << 0x0012;
    QTest::newRow("1") << 1 << 0x0020;
    QTest::newRow("2") << 2 << 0x00FF;
    QTest::newRow("4") << 4 << 0x0030;
    QTest::newRow("5") << 5 << 0x0050;
    QTest::newRow("6") << 6 << 0x0051;
    QTest::newRow("7") << 7 << 0x006F;
    QTest::newRow("unknown") << int(kitsim::Kit::UnknownDeviceMode) << 0x00A5;
}

void TestKitsim::identity()
{
    QFETCH(int, mode);
    QFETCH(int, identifier);
    kitsim::kit().setDeviceMode(mode);

    // Both identification reads carry the identifier at the same place of
    // the host's packet (bytes 6 and 7 = frame bytes 7 and 8).
    QVERIFY(write(dev, bytes({0x01, 0x05, 0x04, 0xFF, 0x01, 0x00, 0x04})) > 0);
    QVERIFY(write(dev, bytes({0x01, 0x05, 0x04, 0xFF, 0x01, 0xFF, 0x43})) > 0);
    const QList<QByteArray> f = frames(drain(dev));
    QCOMPARE(f.size(), 2);
    QCOMPARE(f.at(0).size(), 9);
    QCOMPARE(f.at(1).size(), 5 + 0x43);
    for (const QByteArray& answer : f) {
        QCOMPARE(quint8(answer.at(3)), quint8(0x00));
        QCOMPARE((quint8(answer.at(7)) << 8) | quint8(answer.at(8)), identifier);
    }
}

void TestKitsim::answers_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("answer");

    QTest::newRow("register read") << bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x20, 0x07})
                                   << bytes({0x0B, 0xAA, 0x01, 0x00, 0x20, 9, 6, 8, 40, 40, 0x85, 0x02});
    QTest::newRow("register write") << bytes({0x01, 0x06, 0x05, 0x22, 0x00, 0x22, 0x10, 0x11})
                                    << bytes({0x05, 0x22, 0x00, 0x00, 0x22, 0x02});
    QTest::newRow("touch slot read") << bytes({0x01, 0x05, 0x04, 0xAA, 0x81, 0x20, 0x0A})
                                     << bytes({0x0E, 0xAA, 0x81, 0x00, 0x20, 0, 0, 0, 0x10, 0x06, 0, 0, 0, 0, 0});
    QTest::newRow("slot write") << bytes({0x01, 0x05, 0x04, 0xCE, 0x80, 0x13, 0x64})
                                << bytes({0x05, 0xCE, 0x80, 0x00, 0x13, 0x01});
    QTest::newRow("unknown command") << bytes({0x01, 0x05, 0x04, 0x31, 0x42, 0x00, 0x00})
                                     << bytes({0x05, 0x31, 0x42, 0xE1, 0x00, 0x00});
}

void TestKitsim::answers()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, answer);
    kitsim::kit().setDeviceMode(1);
    QCOMPARE(write(dev, command), 64);
    QCOMPARE(drain(dev), answer);
    QCOMPARE(kitsim::kit().commandLog(), QList<QByteArray>{command});
}

void TestKitsim::jobsRunOnTheKitClock()
{
    // The host's touch job start: slot contents, then control 0x02.
    write(dev, bytes({0x01, 0x0D, 0x0C, 0xCC, 0x80, 0x21, 0x00, 0x00, 0x10, 0x06, 0, 0, 0, 0, 0}));
    write(dev, bytes({0x01, 0x05, 0x04, 0xCE, 0x80, 0x20, 0x02}));
    QCOMPARE(frames(drain(dev)).size(), 2); // the two answers; the clock stands still

    kitsim::kit().setRegisters(0x10, bytes({0x01, 0x12, 0x34, 0x56, 0x00, 0x00}));
    kitsim::kit().advance(100);
    const QList<QByteArray> f = frames(drain(dev));
    QCOMPARE(f.size(), 50);
    for (const QByteArray& frame : f)
        QCOMPARE(frame, bytes({0x0A, 0x00, 0x01, 0x00, 0x10, 0x01, 0x12, 0x34, 0x56, 0x00, 0x00}));

    write(dev, bytes({0x01, 0x05, 0x04, 0xCE, 0x80, 0x20, 0x00}));
    kitsim::kit().advance(100);
    QCOMPARE(frames(drain(dev)).size(), 1); // only the answer to the stop
}

void TestKitsim::jobsRunByThemselvesInRealTime()
{
    kitsim::kit().setRealTime(true);
    write(dev, bytes({0x01, 0x05, 0x04, 0xCE, 0x80, 0x20, 0x05}));
    // Generous: one touch frame every 5 ms, and we wait for the first only.
    unsigned char buffer[64];
    int frames = 0;
    for (int i = 0; i < 50 && frames < 2; ++i) {
        if (hid_read_timeout(dev, buffer, sizeof buffer, 100) > 2 && buffer[1] > 0)
            ++frames;
    }
    QCOMPARE(frames, 2); // the answer and at least one job frame

    // The jobs run on the kit's own clock thread, as on the bridge's own
    // processor, not inside the host's reads: frames queue up while nobody
    // reads.
    const int queued = kitsim::kit().pendingStreamBytes();
    QTRY_VERIFY_WITH_TIMEOUT(kitsim::kit().pendingStreamBytes() > queued, 3000);
}

void TestKitsim::demoFingerReportsEachGestureOnce_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("gestures");
    QTest::addColumn<int>("firstGesture");
    QTest::addColumn<int>("distinct");
    // set A: tap, double tap, hold and 16 one-finger swipes (plain, from the
    // edge, held); set B: five taps, two holds, 32 swipes, 76 wheel reports,
    // a palm and 19 pinch/zoom reports
    // Distinct codes: set A's 11 (tap, double tap, hold tap, four swipes and
    // four swipe holds); set B's 46 (32 swipes, 5 taps, 2 hold taps, 4 wheels,
    // palm, pinch, zoom).
    QTest::newRow("device mode 0") << 0 << 19 << 0x10 << 11;
    QTest::newRow("device mode 5") << 5 << 135 << 0x91 << 46;
}

void TestKitsim::demoFingerReportsEachGestureOnce()
{
    QFETCH(int, mode);
    QFETCH(int, gestures);
    QFETCH(int, firstGesture);
    QFETCH(int, distinct);
    kitsim::kit().setDeviceMode(mode);
    kitsim::kit().setFingerMotion(kitsim::FingerMotion::Demo);
    write(dev, bytes({0x01, 0x05, 0x04, 0xCE, 0x80, 0x20, 0x02}));
    drain(dev);

    QList<QByteArray> touch;
    const int seconds = int(kitsim::Finger::CycleMs / 1000);
    for (int step = 0; step < seconds; ++step) { // one whole routine
        kitsim::kit().advance(1000);
        touch.append(frames(drain(dev)));
    }
    QCOMPARE(touch.size(), seconds * 500);
    QList<int> ids;
    int touching = 0;
    for (const QByteArray& f : touch) {
        const quint8 state = quint8(f.at(5));
        if (state & 0x02)
            ids.append(quint8(f.at(9)));
        if (state & 0x05)
            ++touching;
    }
    QCOMPARE(ids.size(), gestures);
    QCOMPARE(ids.first(), firstGesture);
    QCOMPARE(QSet<int>(ids.begin(), ids.end()).size(), distinct);
    QVERIFY(touching > seconds * 100 && touching < seconds * 450); // touches and pauses both
}

void TestKitsim::demoSwipePathsMatchTheirCodes()
{
    // Every set-B swipe code comes at the end of a finger path that shows it:
    // the direction (high nibble 1 right, 2 left, 3 up, 4 down, where these
    // firmwares show Y growing upwards), an edge start (bit 0), a rest before
    // the report (bit 1), two fingers (bit 2).
    const kitsim::Finger finger;
    const QList<kitsim::GestureEvent> events = finger.events(0, kitsim::Finger::CycleMs, true);
    int swipes = 0;
    for (const kitsim::GestureEvent& e : events) {
        if (e.id < 0x10 || e.id > 0x47 || (e.id & 0x0F) > 7)
            continue;
        ++swipes;
        const bool edge = e.id & 1;
        const bool hold = e.id & 2;
        const bool twoFingers = e.id & 4;
        const qint64 moveEnd = e.t - (hold ? 400 : 0) - 1;
        const kitsim::FingerSample start = finger.sample(moveEnd - 349);
        const kitsim::FingerSample end = finger.sample(moveEnd);
        QVERIFY(start.touch1 && end.touch1);
        QCOMPARE(end.touch2, twoFingers);
        const double dx = end.x1 - start.x1;
        const double dy = end.y1 - start.y1;
        const QString where = QStringLiteral("0x%1").arg(e.id, 0, 16);
        switch (e.id >> 4) {
        case 1: QVERIFY2(dx > 0.4 && qAbs(dy) < 0.01, qPrintable(where)); break;
        case 2: QVERIFY2(dx < -0.4 && qAbs(dy) < 0.01, qPrintable(where)); break;
        case 3: QVERIFY2(dy > 0.4 && qAbs(dx) < 0.01, qPrintable(where)); break;
        case 4: QVERIFY2(dy < -0.4 && qAbs(dx) < 0.01, qPrintable(where)); break;
        }
        // An edge start lies within the controller's edge band of 15 units.
        const double fromEdge = qMin(qMin(start.x1, 1 - start.x1), qMin(start.y1, 1 - start.y1));
        QVERIFY2(edge ? fromEdge < 15.0 / 576 : fromEdge > 0.1, qPrintable(where));
        // A held swipe rests where it ended until its report; the others lift.
        if (hold) {
            const kitsim::FingerSample rest = finger.sample(e.t - 1);
            QVERIFY2(rest.touch1 && qAbs(rest.x1 - end.x1) < 0.01 && qAbs(rest.y1 - end.y1) < 0.01, qPrintable(where));
        } else {
            QVERIFY2(!finger.sample(e.t + 1).touch1, qPrintable(where));
        }
    }
    QCOMPARE(swipes, 32);
}

void TestKitsim::splitPointsAreSeeded()
{
    QByteArray traffic;
    for (int i = 0; i < 2000; ++i)
        traffic.append(char(i * 7));

    auto run = [&](quint32 seed, QList<int>* sizes) {
        kitsim::kit().setSplitSeed(seed);
        kitsim::kit().injectStream(traffic);
        return drain(dev, sizes);
    };
    QList<int> first, again, other;
    QCOMPARE(run(7, &first), traffic);
    QCOMPARE(run(7, &again), traffic);
    QCOMPARE(run(8, &other), traffic);
    QCOMPARE(again, first);
    QVERIFY(other != first);
    for (int n : first)
        QVERIFY(n >= 1 && n <= 62);
    QVERIFY(first.contains(62) || *std::max_element(first.begin(), first.end()) > 40); // not all tiny
    QVERIFY(*std::min_element(first.begin(), first.end()) < 20);                      // not all large
}

void TestKitsim::faults()
{
    const QByteArray read = bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x20, 0x01});

    kitsim::kit().dropNextAnswers(1);
    write(dev, read);
    write(dev, read);
    QCOMPARE(frames(drain(dev)).size(), 1);

    kitsim::kit().failNextCommands(2, 0x05);
    write(dev, read);
    write(dev, read);
    write(dev, read);
    const QList<QByteArray> f = frames(drain(dev));
    QCOMPARE(f.size(), 3);
    QCOMPARE(f.at(0), bytes({0x05, 0xAA, 0x01, 0x05, 0x20, 0x01}));
    QCOMPARE(quint8(f.at(1).at(3)), quint8(0x05));
    QCOMPARE(f.at(2), bytes({0x05, 0xAA, 0x01, 0x00, 0x20, 9}));

    kitsim::kit().setAnswerDelay(150);
    write(dev, read);
    unsigned char buffer[64];
    QCOMPARE(hid_read_timeout(dev, buffer, sizeof buffer, 20), 0);
    QCOMPARE(hid_read_timeout(dev, buffer, sizeof buffer, 2000), 64);
    kitsim::kit().setAnswerDelay(0);

    kitsim::kit().injectOneByteRead();
    QCOMPARE(hid_read_timeout(dev, buffer, sizeof buffer, 100), 1);
}

void TestKitsim::unplugAndReplug()
{
    auto bridgeListed = [] {
        hid_device_info* list = hid_enumerate(0, 0);
        bool found = false;
        for (hid_device_info* i = list; i; i = i->next)
            found |= i->vendor_id == kitsim::Kit::VendorId && i->product_id == kitsim::Kit::ProductId;
        hid_free_enumeration(list);
        return found;
    };
    unsigned char buffer[64];

    kitsim::kit().setOpenFails(true);
    QVERIFY(!hid_open(kitsim::Kit::VendorId, kitsim::Kit::ProductId, nullptr));
    QVERIFY(bridgeListed());
    kitsim::kit().setOpenFails(false);

    kitsim::kit().unplug();
    QCOMPARE(hid_read_timeout(dev, buffer, sizeof buffer, 100), -1);
    QCOMPARE(write(dev, bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x20, 0x01})), -1);
    QVERIFY(!bridgeListed());
    QVERIFY(!hid_open(kitsim::Kit::VendorId, kitsim::Kit::ProductId, nullptr));

    kitsim::kit().replug();
    QVERIFY(bridgeListed());
    QCOMPARE(hid_read_timeout(dev, buffer, sizeof buffer, 10), -1); // the old handle stays dead
    hid_close(dev);
    dev = hid_open(kitsim::Kit::VendorId, kitsim::Kit::ProductId, nullptr);
    QVERIFY(dev);
    QCOMPARE(kitsim::kit().openHandleCount(), 1);
    HIDD_ATTRIBUTES attributes{};
    QCOMPARE(hid_get_attributes(dev, &attributes), 0);
    QCOMPARE(attributes.VendorID, kitsim::Kit::VendorId);
    QCOMPARE(attributes.ProductID, kitsim::Kit::ProductId);
}

void TestKitsim::commandRegister()
{
    kitsim::kit().setDeviceMode(1);
    write(dev, bytes({0x01, 0x05, 0x04, 0xAA, 0x00, 0x23, 99}));
    write(dev, bytes({0x01, 0x05, 0x04, 0xAA, 0x00, 0x04, 0x80})); // store to flash
    QCOMPARE(quint8(kitsim::kit().flashRegisters().at(0x23)), quint8(99));
    QCOMPARE(kitsim::kit().registerValue(0x04), quint8(0));

    write(dev, bytes({0x01, 0x05, 0x04, 0xAA, 0x00, 0x04, 0x40})); // restore defaults
    QCOMPARE(kitsim::kit().registerValue(0x23), quint8(40));
    QCOMPARE(quint8(kitsim::kit().flashRegisters().at(0x23)), quint8(40));

    write(dev, bytes({0x01, 0x05, 0x04, 0xAA, 0x00, 0x04, 0x01}));
    write(dev, bytes({0x01, 0x05, 0x04, 0xAA, 0x00, 0x04, 0x20}));
    QCOMPARE(kitsim::kit().baselineCount(), 1);
    QCOMPARE(kitsim::kit().configureCount(), 1);

    // The identity cannot be written over.
    write(dev, bytes({0x01, 0x05, 0x04, 0xAA, 0x00, 0x03, 0x77}));
    QCOMPARE(kitsim::kit().registerValue(0x03), quint8(0x20));
}

void TestKitsim::signalsFollowTheFinger()
{
    kitsim::kit().setDeviceMode(1);
    kitsim::kit().setSignalNoise(0);
    kitsim::kit().setSpikeRate(0);
    const int xr = kitsim::kit().xResolution();
    const int yr = kitsim::kit().yResolution();
    QCOMPARE(xr, 9 * 64);
    QCOMPARE(yr, 6 * 64);
    kitsim::kit().setFinger(xr * 7 / 9 + 5, yr * 2 / 6 + 5); // over X channel 7, Y channel 2

    write(dev, bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x10, 0x06}));
    write(dev, bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x8C, 0x16}));
    const QList<QByteArray> f = frames(drain(dev));
    QCOMPARE(f.size(), 2);

    const QByteArray touch = f.at(0).mid(5);
    QCOMPARE(quint8(touch.at(0)) & 0x05, 0x01);
    QCOMPARE((quint8(touch.at(1)) << 4) | (quint8(touch.at(3)) >> 4), xr * 7 / 9 + 5);
    QCOMPARE((quint8(touch.at(2)) << 4) | (quint8(touch.at(3)) & 0x0F), yr * 2 / 6 + 5);

    const QByteArray normalized = f.at(1).mid(5);
    QCOMPARE(normalized.size(), 22);
    auto peak = [&](int from, int count) {
        int best = from;
        for (int k = from; k < from + count; ++k)
            if (quint8(normalized.at(k)) > quint8(normalized.at(best)))
                best = k;
        return best - from;
    };
    QCOMPARE(peak(0, 9), 7);
    QCOMPARE(peak(9, 6), 2);
    QVERIFY(quint8(normalized.at(7)) > 100);
    QCOMPARE(int(normalized.at(0)), kitsim::kit().untouchedLevel()); // noise is off: far channels rest
    QCOMPARE(int(normalized.at(21)), 0); // no channel there

    kitsim::kit().liftFinger();
    write(dev, bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x10, 0x06}));
    QCOMPARE(quint8(frames(drain(dev)).at(0).at(5)) & 0x05, 0x00);
}

// The thresholds the host writes decide what counts as a touch, against the
// signals the kit reports without their noise (untouched level 10 plus the
// touch delta): a threshold above the finger's strongest X channel takes the
// touch away while the signals stay. A weak channel under the finger leaves
// the touch to its neighbours, which show 10 + 57 counts from a finger
// centred next door.
void TestKitsim::touchDecisionMatchesTheSignals_data()
{
    QTest::addColumn<int>("weakChannel");
    QTest::addColumn<int>("fingerChannel"); // X channel the finger is centred on
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("touch");
    QTest::addColumn<int>("peak");          // the signal of the finger's own channel

    QTest::newRow("centred, low threshold") << -1 << 4 << 10 << 1 << 210;
    QTest::newRow("centred, default threshold") << -1 << 4 << 40 << 1 << 210;
    QTest::newRow("centred, at the peak") << -1 << 4 << 210 << 1 << 210;
    QTest::newRow("centred, just above the peak") << -1 << 4 << 211 << 0 << 210;
    QTest::newRow("sound third channel, 70") << -1 << 2 << 70 << 1 << 210;
    QTest::newRow("weak third channel, 67: its neighbours carry the touch") << 2 << 2 << 67 << 1 << 40;
    QTest::newRow("weak third channel, 68: nothing reaches it") << 2 << 2 << 68 << 0 << 40;
    QTest::newRow("weak channel elsewhere") << 5 << 2 << 70 << 1 << 210;
}

void TestKitsim::touchDecisionMatchesTheSignals()
{
    QFETCH(int, weakChannel);
    QFETCH(int, fingerChannel);
    QFETCH(int, threshold);
    QFETCH(int, touch);
    QFETCH(int, peak);
    kitsim::kit().setDeviceMode(1);
    kitsim::kit().setSignalNoise(0);
    kitsim::kit().setSpikeRate(0);
    kitsim::kit().setWeakChannel(weakChannel, 0.15);
    kitsim::kit().setFinger(fingerChannel * 64 + 32, 2 * 64 + 32); // centred on X channel, Y channel 2

    write(dev, bytes({0x01, 0x06, 0x05, 0xAA, 0x00, 0x23, threshold, threshold}));
    write(dev, bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x10, 0x06}));
    write(dev, bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x8C, 0x0F}));
    const QList<QByteArray> f = frames(drain(dev));
    QCOMPARE(f.size(), 3);
    const QByteArray normalized = f.at(2).mid(5);
    const auto strongest = [&](int from, int count) {
        int best = 0;
        for (int k = from; k < from + count; ++k)
            best = qMax(best, int(quint8(normalized.at(k))));
        return best;
    };
    QCOMPARE(int(quint8(normalized.at(fingerChannel))), peak);
    QCOMPARE(int(quint8(f.at(1).at(5)) & 0x01), touch);
    QCOMPARE(int(strongest(0, 9) >= threshold && strongest(9, 6) >= threshold), touch);
}

// Sampling the normalized signals of device mode 1 (nine X, six Y channels)
// every millisecond of the kit's clock, through a bridge job.
QList<QByteArray> TestKitsim::signalsEveryMs(int ms)
{
    kitsim::kit().setConfigMemory(0x34, bytes({0x01, 0x05, 0x05, 0x8C, 15}));
    QList<QByteArray> samples;
    for (int done = 0; done < ms; done += 500) {
        kitsim::kit().advance(qMin(500, ms - done));
        for (const QByteArray& frame : frames(drain(dev)))
            samples.append(frame.mid(5));
    }
    kitsim::kit().setConfigMemory(0x34, bytes({0x00}));
    return samples;
}

// Rounded to whole counts and not held at a few sigma. Rounding adds about
// 1/12 count^2 (sqrt(s^2 + 1/12)), which is nothing at 1.5 or 3 counts but
// lifts 0.5 to 0.58. A run of 3000 samples reaches past +-3 sigma (a noise
// held there could not), and its span is some 7 sigma (6.2 to 8.2 for all
// but one run in a thousand), not the 6 sigma of a held noise.
void TestKitsim::noiseOfAnUntouchedChannel_data()
{
    QTest::addColumn<double>("sigma");
    QTest::addColumn<double>("deviation");
    QTest::newRow("off") << 0.0 << 0.0;
    QTest::newRow("0.5") << 0.5 << 0.577;
    QTest::newRow("1.5 (default)") << 1.5 << 1.527;
    QTest::newRow("3") << 3.0 << 3.014;
}

void TestKitsim::noiseOfAnUntouchedChannel()
{
    QFETCH(double, sigma);
    QFETCH(double, deviation);
    kitsim::kit().setDeviceMode(1);
    kitsim::kit().liftFinger();
    kitsim::kit().setSignalNoise(sigma);
    kitsim::kit().setSpikeRate(0);
    QCOMPARE(kitsim::kit().signalNoise(), sigma);
    const int level = kitsim::kit().untouchedLevel();
    QCOMPARE(level, 10);

    const QList<QByteArray> samples = signalsEveryMs(3000);
    QCOMPARE(samples.size(), 3000);
    const auto value = [&](int i, int channel) { return double(quint8(samples.at(i).at(channel))); };
    int beyondHeld = 0;  // channels whose noise went past +-3 sigma
    for (int channel = 0; channel < 15; ++channel) {
        double sum = 0, squares = 0, lag = 0, across = 0;
        int low = 255, high = 0;
        for (int i = 0; i < samples.size(); ++i) {
            const double v = value(i, channel) - level;
            sum += v;
            squares += v * v;
            low = qMin(low, int(v));
            high = qMax(high, int(v));
            if (i > 0)
                lag += v * (value(i - 1, channel) - level);
            across += v * (value(i, (channel + 1) % 15) - level);
        }
        const int n = samples.size();
        const double mean = sum / n;
        const double sd = std::sqrt((squares - n * mean * mean) / (n - 1));
        const QString where = QStringLiteral("channel %1: mean %2, sd %3, %4..%5")
                                  .arg(channel).arg(mean).arg(sd).arg(low).arg(high);
        QVERIFY2(qAbs(mean) <= 0.2, qPrintable(where));
        if (sigma >= 1.5) {
            QVERIFY2(high - low >= 6.2 * sigma - 1 && high - low <= 8.2 * sigma + 1, qPrintable(where));
            beyondHeld += high > std::floor(3 * sigma + 0.5) || low < std::floor(-3 * sigma + 0.5);
        } else if (sigma == 0) {
            QCOMPARE(high - low, 0);
        }
        QVERIFY2(qAbs(sd - deviation) <= 0.1 * qMax(sigma, deviation), qPrintable(where));
        if (sigma > 0) {
            // A new draw every millisecond, and channels of their own.
            const double variance = sd * sd * n;
            QVERIFY2(qAbs(lag / variance) < 0.1, qPrintable(where + QStringLiteral(", follows itself")));
            QVERIFY2(qAbs(across / variance) < 0.1, qPrintable(where + QStringLiteral(", follows its neighbour")));
        }
    }
    // Past the held extremes on about half of the channels at 1.5, on all at 3.
    if (sigma >= 1.5)
        QVERIFY2(beyondHeld >= 3, qPrintable(QString::number(beyondHeld)));
}

// A still finger centred on a channel: its delta is gain x 200, give or
// take the noise (1.5 counts; over 1000 samples within 5.3 sigma, 8 counts).
void TestKitsim::weakChannelPeak_data()
{
    QTest::addColumn<int>("weakChannel");
    QTest::addColumn<double>("gain");
    QTest::addColumn<int>("channel"); // the one under the finger, X channels first
    QTest::addColumn<int>("peakDelta");
    QTest::newRow("default: third X channel at 0.1") << 2 << 0.1 << 2 << 20;
    QTest::newRow("half a Y channel") << 10 << 0.5 << 10 << 100;
    QTest::newRow("weak channel elsewhere") << 10 << 0.5 << 2 << 200;
    QTest::newRow("none") << -1 << 0.15 << 2 << 200;
}

void TestKitsim::weakChannelPeak()
{
    QFETCH(int, weakChannel);
    QFETCH(double, gain);
    QFETCH(int, channel);
    QFETCH(int, peakDelta);
    kitsim::kit().setDeviceMode(1);
    kitsim::kit().setSpikeRate(0);
    if (weakChannel != 2) // the first row takes the kit's defaults as they are
        kitsim::kit().setWeakChannel(weakChannel, gain);
    QCOMPARE(kitsim::kit().weakChannel(), weakChannel);
    QCOMPARE(kitsim::kit().weakChannelGain(), gain);
    const int x = channel < 9 ? channel : 4;
    const int y = channel < 9 ? 2 : channel - 9;
    kitsim::kit().setFinger(x * 64 + 32, y * 64 + 32);

    const QList<QByteArray> samples = signalsEveryMs(1000);
    double sum = 0;
    int high = 0;
    for (const QByteArray& s : samples) {
        const int delta = quint8(s.at(channel)) - kitsim::kit().untouchedLevel();
        sum += delta;
        high = qMax(high, delta);
    }
    const double mean = sum / samples.size();
    QVERIFY2(qAbs(mean - peakDelta) <= 0.3, qPrintable(QString::number(mean)));
    QVERIFY2(high > peakDelta && high <= peakDelta + 8, qPrintable(QString::number(high)));
}

// Spikes of +80 counts for one millisecond, at about the set rate on each
// channel; noise off, so that every other sample is the untouched level.
void TestKitsim::spikes_data()
{
    QTest::addColumn<double>("perSecond");
    QTest::addColumn<int>("fewest");
    QTest::addColumn<int>("most");
    // 15 channels for 3 s: 45 channel-seconds, +-3 standard deviations
    QTest::newRow("none") << 0.0 << 0 << 0;
    QTest::newRow("1 per second") << 1.0 << 25 << 65;
    QTest::newRow("5 per second") << 5.0 << 180 << 270;
}

void TestKitsim::spikes()
{
    QFETCH(double, perSecond);
    QFETCH(int, fewest);
    QFETCH(int, most);
    kitsim::kit().setDeviceMode(1);
    kitsim::kit().liftFinger();
    kitsim::kit().setSignalNoise(0);
    kitsim::kit().setSpikeRate(perSecond);
    QCOMPARE(kitsim::kit().spikeRate(), perSecond);
    const int level = kitsim::kit().untouchedLevel();

    int spikes = 0;
    for (const QByteArray& s : signalsEveryMs(3000)) {
        for (int channel = 0; channel < 15; ++channel) {
            const int v = quint8(s.at(channel));
            QVERIFY2(v == level || v == level + 80, qPrintable(QString::number(v)));
            spikes += v == level + 80 ? 1 : 0;
        }
    }
    QVERIFY2(spikes >= fewest && spikes <= most, qPrintable(QString::number(spikes)));
}

// The signals are a function of the kit's clock and seed only: reading them
// every millisecond or once in a while gives the same values at the same
// instant, and another seed gives other noise.
void TestKitsim::sameClockSameSignals()
{
    kitsim::kit().setDeviceMode(1);
    kitsim::kit().setFinger(4 * 64 + 32, 2 * 64 + 32);
    kitsim::kit().setSpikeRate(50); // a few spikes in the comparison too
    const QList<QByteArray> everyMs = signalsEveryMs(1000);

    const auto readAt = [this](qint64 ms) {
        kitsim::kit().advance(int(ms - kitsim::kit().clockMs()));
        write(dev, bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x8C, 15}));
        return frames(drain(dev)).value(0).mid(5);
    };
    const auto again = [this] {
        cleanup();
        init();
        kitsim::kit().setDeviceMode(1);
        kitsim::kit().setFinger(4 * 64 + 32, 2 * 64 + 32);
        kitsim::kit().setSpikeRate(50);
    };
    again();
    for (qint64 ms : {1, 333, 1000})
        QCOMPARE(readAt(ms), everyMs.at(int(ms) - 1));

    again();
    kitsim::kit().setNoiseSeed(2);
    QVERIFY(readAt(333) != everyMs.at(332));
}

// Defaults after reset(), from the kit's environment where it sets them.
void TestKitsim::signalDefaults_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<double>("sigma");
    QTest::addColumn<double>("perSecond");
    QTest::addColumn<int>("weakChannel");
    QTest::addColumn<double>("gain");
    QTest::addColumn<bool>("warned");
    QTest::newRow("unset") << QByteArray() << QByteArray() << 1.5 << 0.05 << 2 << 0.1 << false;
    QTest::newRow("noise") << QByteArray("KITSIM_NOISE") << QByteArray("3") << 3.0 << 0.05 << 2 << 0.1 << false;
    QTest::newRow("no spikes") << QByteArray("KITSIM_SPIKES") << QByteArray("0") << 1.5 << 0.0 << 2 << 0.1 << false;
    QTest::newRow("weak channel") << QByteArray("KITSIM_WEAK_CHANNEL") << QByteArray("11:0.4") << 1.5 << 0.05 << 11
                                  << 0.4 << false;
    QTest::newRow("no weak channel") << QByteArray("KITSIM_WEAK_CHANNEL") << QByteArray("none") << 1.5 << 0.05 << -1
                                     << 0.1 << false;
    QTest::newRow("negative noise") << QByteArray("KITSIM_NOISE") << QByteArray("-1") << 1.5 << 0.05 << 2 << 0.1
                                    << true;
    QTest::newRow("weak channel without gain") << QByteArray("KITSIM_WEAK_CHANNEL") << QByteArray("4") << 1.5 << 0.05
                                               << 2 << 0.1 << true;
}

void TestKitsim::signalDefaults()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    QFETCH(double, sigma);
    QFETCH(double, perSecond);
    QFETCH(int, weakChannel);
    QFETCH(double, gain);
    QFETCH(bool, warned);
    // Settings changed before the reset do not survive it.
    kitsim::kit().setSignalNoise(7);
    kitsim::kit().setSpikeRate(9);
    kitsim::kit().setWeakChannel(5, 0.9);
    kitsim::kit().setUntouchedLevel(30);
    if (!name.isEmpty())
        qputenv(name.constData(), value);
    if (warned)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^kitsim: ") + name));
    kitsim::kit().reset();
    if (!name.isEmpty())
        qunsetenv(name.constData());
    QCOMPARE(kitsim::kit().signalNoise(), sigma);
    QCOMPARE(kitsim::kit().spikeRate(), perSecond);
    QCOMPARE(kitsim::kit().weakChannel(), weakChannel);
    QCOMPARE(kitsim::kit().weakChannelGain(), gain);
    QCOMPARE(kitsim::kit().untouchedLevel(), 10);
}

// The sweeping finger: in the middle of each dwell the channel of that step
// is the strongest of its group; between dwells every channel is untouched.
void TestKitsim::sweepRestsOnEachChannelInTurn()
{
    kitsim::kit().setDeviceMode(1);
    kitsim::kit().setSignalNoise(0);
    kitsim::kit().setSpikeRate(0);
    kitsim::kit().setWeakChannel(-1, 1.0);
    kitsim::kit().setFingerMotion(kitsim::FingerMotion::Sweep);
    const QList<QByteArray> samples = signalsEveryMs(15 * 1000);
    QVERIFY(samples.size() >= 15 * 1000 - 1);
    for (int step = 0; step < 15; ++step) {
        const QByteArray touched = samples.at(step * 1000 + 350);
        const int first = step < 9 ? 0 : 9;
        const int count = step < 9 ? 9 : 6;
        int strongest = first;
        for (int k = first; k < first + count; ++k)
            if (quint8(touched.at(k)) > quint8(touched.at(strongest)))
                strongest = k;
        QCOMPARE(strongest, step);
        QVERIFY(quint8(touched.at(step)) > 150);
        const QByteArray lifted = samples.at(step * 1000 + 850);
        QCOMPARE(lifted, QByteArray(15, char(kitsim::kit().untouchedLevel())));
    }
}

// The demo's keys: F11 steps the noise 1.5 -> 3 -> 0.5 -> 1.5, F10 the finger, F12 pulls the
// bridge out and plugs it back in.
void TestKitsim::demoKeys()
{
    USBHotplug hotplug; // starts the kit's hot-plug monitor, which watches the keys
    QObject target;
    const auto press = [&target](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &event);
    };
    QList<double> widths;
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_F11);
        widths.append(kitsim::kit().signalNoise());
    }
    QCOMPARE(widths, (QList<double>{3.0, 0.5, 1.5}));
    // F10: demo routine -> lifted -> each channel in turn -> demo routine.
    kitsim::kit().setFingerMotion(kitsim::FingerMotion::Demo);
    QList<kitsim::FingerMotion> motions;
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_F10);
        motions.append(kitsim::kit().fingerMotion());
    }
    QCOMPARE(motions, (QList<kitsim::FingerMotion>{kitsim::FingerMotion::Still, kitsim::FingerMotion::Sweep,
                                                   kitsim::FingerMotion::Demo}));
    press(Qt::Key_F12);
    QVERIFY(!kitsim::kit().isPlugged());
    press(Qt::Key_F12);
    QVERIFY(kitsim::kit().isPlugged());
}

QTEST_MAIN(TestKitsim)
#include "tst_kitsim.moc"

// Two kits on one desk: each bridge is listed with its own path and serial
// number, opened by either, and holds its own controller; one leaving the
// desk leaves the other's handle working. The kits' settings are taken per
// bridge from the environment as a kit in another process takes them.
void TestKitsim::severalBridges()
{
    qputenv("KITSIM_DEVICE_MODE_2", "0");
    qputenv("KITSIM_SERIAL_2", "");
    kitsim::setBridgeCount(2);
    kitsim::Kit& second = kitsim::kit(2);
    second.reset();
    second.setRealTime(false);
    const auto restore = qScopeGuard([] {
        qunsetenv("KITSIM_DEVICE_MODE_2");
        qunsetenv("KITSIM_SERIAL_2");
        kitsim::kit(2).reset();
        kitsim::setBridgeCount(1);
    });
    QCOMPARE(second.serialNumber(), QString()); // set but empty: no serial number
    second.setSerialNumber(QStringLiteral("KS0002"));

    QStringList listed;
    hid_device_info* list = hid_enumerate(kitsim::Kit::VendorId, kitsim::Kit::ProductId);
    for (hid_device_info* i = list; i; i = i->next)
        listed << QString::fromLatin1(i->path) + QLatin1Char(' ') + QString::fromWCharArray(i->serial_number);
    hid_free_enumeration(list);
    QCOMPARE(listed, QStringList({QStringLiteral("kitsim:bridge KS0001"), QStringLiteral("kitsim:bridge-2 KS0002")}));

    // The identifier read through each handle: 0x0020 on the first kit
    // (mode 1), 0x0012 on the second (mode 0 from its own setting).
    const auto identifier = [](hid_device* handle) {
        if (write(handle, bytes({0x01, 0x05, 0x04, 0xAB, 0x01, 0x00, 0x04})) <= 0)
            return -1;
        const QList<QByteArray> f = frames(drain(handle));
        return f.size() == 1 && f.at(0).size() == 9 ? (quint8(f.at(0).at(7)) << 8) | quint8(f.at(0).at(8)) : -1;
    };
    hid_device* byPath = hid_open_path("kitsim:bridge-2");
    QVERIFY(byPath);
    const auto closeByPath = qScopeGuard([&] { hid_close(byPath); });
    hid_device* bySerial = hid_open(kitsim::Kit::VendorId, kitsim::Kit::ProductId, L"KS0002");
    QVERIFY(bySerial);
    const auto closeBySerial = qScopeGuard([&] { hid_close(bySerial); });
    QCOMPARE(identifier(dev), 0x0020);
    QCOMPARE(identifier(byPath), 0x0012);
    QCOMPARE(identifier(bySerial), 0x0012);
    QCOMPARE(second.openHandleCount(), 2);
    QCOMPARE(kitsim::kit().openHandleCount(), 1);
    wchar_t serial[16] = {};
    QCOMPARE(hid_get_serial_number_string(byPath, serial, 16), 0);
    QCOMPARE(QString::fromWCharArray(serial), QStringLiteral("KS0002"));

    second.unplug();
    QCOMPARE(identifier(byPath), -1);
    QCOMPARE(identifier(dev), 0x0020);
    QVERIFY(!hid_open_path("kitsim:bridge-2"));
    list = hid_enumerate(kitsim::Kit::VendorId, kitsim::Kit::ProductId);
    QVERIFY(list && !list->next);
    QCOMPARE(QString::fromLatin1(list->path), QStringLiteral("kitsim:bridge"));
    hid_free_enumeration(list);
}
