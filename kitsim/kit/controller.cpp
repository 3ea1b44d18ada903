#include "kitsim/kit/controller.h"

#include <QtMath>
#include <cmath>

namespace kitsim {

namespace {

constexpr int TouchReport = 0x10;
constexpr int CommandRegister = 0x04;
constexpr int ApproachRegister = 0x07;
constexpr int CoordinateBitsRegister = 0x29;
constexpr int BankSize = 256;
// The identity block (version major, version minor, identifier high, low)
// appears a second time from 0xFF on, reaching past the register file.
constexpr int IdentityCopy = 0xFF;

quint16 identifierOf(int mode)
{
    switch (mode) {
    case 0: return 0x0012;
    case 1: return 0x0020;
    case 2: return 0x00FF;
    case 4: return 0x0030;
    case 5: return 0x0050;
    case 6: return 0x0051;
    case 7: return 0x006F;
    default: return 0x00A5;
    }
}

void put16(QByteArray& r, int address, int value)
{
    r[address] = char(value & 0xFF);
    r[address + 1] = char((value >> 8) & 0xFF);
}

// Deterministic jitter of a few counts, so that the approach value looks
// alive.
int jitter(qint64 t, int channel)
{
    quint32 h = quint32(t / 8) * 2654435761u ^ quint32(channel) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return int(h % 3);
}

// Signal of one channel from a finger at fingerPos (fraction of the pad):
// a bump about one channel wide.
double bump(double fingerPos, bool touching, int channel, int channels)
{
    if (!touching)
        return 0.0;
    const double d = fingerPos * channels - (channel + 0.5);
    return 200.0 * std::exp(-(d * d) / 0.8);
}

// Position packing of the touch report: 12 bits per axis.
void packPosition(char* out, int x, int y)
{
    out[0] = char((x >> 4) & 0xFF);
    out[1] = char((y >> 4) & 0xFF);
    out[2] = char(((x & 0x0F) << 4) | (y & 0x0F));
}

}

Controller::Controller()
    : regs(BankSize, 0)
    , flashCopy(BankSize, 0)
{
    setDeviceMode(1);
}

void Controller::setDeviceMode(int m)
{
    mode = (m == 0 || m == 1 || m == 2 || (m >= 4 && m <= 7)) ? m : Kit::UnknownDeviceMode;
    flashCopy = factoryDefaults();
    powerOn();
    baselineCount = 0;
    configureCount = 0;
}

quint16 Controller::applicationIdentifier() const
{
    return identifierOf(mode);
}

void Controller::powerOn()
{
    boot.powerOn();
    regs = flashCopy;
    regs[0x00] = char(boot.applicationMajor());
    regs[0x01] = char(boot.applicationMinor());
    const quint16 id = applicationIdentifier();
    regs[0x02] = char(id >> 8);
    regs[0x03] = char(id & 0xFF);
    regs[IdentityCopy] = regs.at(0x00);
    regs[CommandRegister] = 0;
    gestureLatched = false;
    lastRefresh = -1;
}

QByteArray Controller::factoryDefaults() const
{
    QByteArray r(BankSize, 0);
    const quint16 id = applicationIdentifier();
    r[0x00] = char(boot.applicationMajor()); // the flashed firmware's version
    r[0x01] = char(boot.applicationMinor());
    r[0x02] = char(id >> 8);
    r[0x03] = char(id & 0xFF);
    r[IdentityCopy] = r.at(0x00);

    r[0x20] = 9;  // X channels
    r[0x21] = 6;  // Y channels
    r[0x22] = 8;  // scan count
    r[0x23] = 40; // touch threshold X
    r[0x24] = 40; // touch threshold Y
    put16(r, 0x25, 645); // active period

    if (mode == 0) { // layout A
        put16(r, 0x27, 1290); // idle period
        r[0x37] = 40;  // horizontal swipe distance
        r[0x38] = 40;  // vertical swipe distance
        r[0x39] = 20;  // swipe hold boundary
        r[0x3A] = 15;  // tap distance
        r[0x3B] = 30;  // distance between taps
        put16(r, 0x3C, 300); // tap hold time
        r[0x3E] = 50;  // gesture click time
        r[0x3F] = 10;  // swipe hold threshold
        r[0x40] = 5;   // minimum swipe velocity
        r[0x41] = 45;  // horizontal gesture angle
        r[0x42] = 45;  // vertical gesture angle
        r[0x43] = 0;   // invert X
        r[0x44] = 0;   // invert Y
    } else if (mode == 7) { // layout C
        r[0x27] = 4;   // filter size
        put16(r, 0x2A, 0x07FF); // gesture mask, where the gesture panel writes it
        r[0x2D] = 40;  // horizontal swipe distance
        r[0x2E] = 40;  // vertical swipe distance
        r[0x2F] = 20;  // swipe hold boundary
        r[0x30] = 15;  // tap distance
        put16(r, 0x31, 300); // tap hold time
        r[0x33] = 45;  // horizontal gesture angle
        r[0x34] = 45;  // vertical gesture angle
        r[0x36] = 100; // palm cover threshold
        r[0x38] = 50;  // gesture click time
        r[0x39] = 80;  // gesture cover time
    } else { // layout B (also the firmwares without a layout of their own)
        put16(r, 0x27, 1290); // idle period
        r[CoordinateBitsRegister] = 10;
        r[0x37] = 25;  // tap timeout
        r[0x38] = 60;  // tap hold timeout
        r[0x39] = 30;  // swipe timeout
        r[0x3A] = 60;  // X swipe distance threshold
        r[0x3B] = 40;  // Y swipe distance threshold
        r[0x3D] = 20;  // tap area
        r[0x3E] = 30;  // multi-tap distance threshold
        r[0x3F] = 15;  // edge area boundary
        r[0x40] = 4;   // wheel postscaler
        r[0x41] = 3;   // wheel start quadrant count
        r[0x42] = 2;   // wheel reverse quadrant count
        if (mode == 1) {
            r[0x43] = 0;  // invert X
            r[0x44] = 0;  // invert Y
            r[0x45] = 30; // pinch zoom threshold
        } else {
            r[0x43] = 30;  // pinch zoom threshold
            r[0x44] = 120; // palm detection threshold
        }
        // pin map: AN10..AN29, then AN00 and AN01
        for (int row = 0; row < 22; ++row)
            r[0x75 + row] = char(row < 20 ? 10 + row : row - 20);
    }
    return r;
}

quint8 Controller::value(int address) const
{
    if (address >= 0 && address < BankSize)
        return quint8(regs.at(address));
    const int copy = address - IdentityCopy;
    return copy > 0 && copy < 4 ? quint8(regs.at(copy)) : 0;
}

void Controller::setValue(int address, quint8 v)
{
    if (address >= 0 && address < BankSize)
        regs[address] = char(v);
}

QByteArray Controller::read(int start, int count)
{
    if (boot.isRunning())
        return boot.read(start, count);
    QByteArray out(count, 0);
    for (int i = 0; i < count; ++i)
        out[i] = char(value(start + i));
    if (fingerMotion != FingerMotion::Manual && start == TouchReport && count >= 9) {
        // two-finger form
        out[4] = secondFinger.at(0);
        out[5] = secondFinger.at(1);
        out[6] = secondFinger.at(2);
        out[7] = char(gestureLatched ? gestureId : 0);
        out[8] = char(gestureLatched ? gestureValue : 0);
    }
    // Reading the touch report hands the gesture over.
    if (start <= TouchReport && start + count > TouchReport) {
        gestureLatched = false;
        regs[TouchReport] = char(quint8(regs.at(TouchReport)) & ~0x02);
    }
    return out;
}

void Controller::write(int start, const QByteArray& values)
{
    if (boot.isRunning()) {
        boot.write(start, values);
        if (boot.takeApplicationStarted())
            powerOn();
        return;
    }
    for (int i = 0; i < values.size(); ++i) {
        const int address = start + i;
        const quint8 v = quint8(values.at(i));
        if (address < 0x04 || address >= IdentityCopy)
            continue; // the identity is read only
        if (address == CommandRegister) {
            if (!boot.commandRegisterWritten(v))
                command(v);
            continue;
        }
        if (mode == 7 && address == ApproachRegister) {
            // this firmware's baseline register
            if (v & 0x20)
                ++baselineCount;
            regs[address] = 0;
            continue;
        }
        regs[address] = char(v);
    }
}

void Controller::command(quint8 v)
{
    if (v & 0x40) { // restore defaults, in RAM and in flash
        flashCopy = factoryDefaults();
        regs = flashCopy;
    }
    if (v & 0x80)
        flashCopy = regs;
    if (v & 0x20)
        ++configureCount;
    if (v & 0x01)
        ++baselineCount;
    regs[CommandRegister] = 0;
}

void Controller::setMotion(FingerMotion m)
{
    fingerMotion = m;
}

void Controller::setStill(int x, int y)
{
    fingerMotion = FingerMotion::Still;
    stillX = x;
    stillY = y;
    stillTouching = true;
}

void Controller::liftStill()
{
    fingerMotion = FingerMotion::Still;
    stillTouching = false;
}

int Controller::xResolution() const
{
    if (mode == 4 || mode == 5 || mode == 6) {
        const int bits = qBound(1, int(quint8(regs.at(CoordinateBitsRegister))), 12);
        return (1 << bits) - 1;
    }
    return qBound(1, int(quint8(regs.at(0x20))) * 64, 4095);
}

int Controller::yResolution() const
{
    if (mode == 4 || mode == 5 || mode == 6)
        return xResolution();
    return qBound(1, int(quint8(regs.at(0x21))) * 64, 4095);
}

int Controller::normalizedStart() const { return mode == 0 ? 0x80 : 0x8C; }
int Controller::normalizedCount() const { return mode == 0 ? 15 : 22; }
int Controller::rawStart() const { return mode == 0 ? 0x90 : 0xA3; }

void Controller::refresh(qint64 t)
{
    if (boot.isRunning())
        return;
    if (fingerMotion == FingerMotion::Manual)
        return;

    FingerSample s;
    if (fingerMotion == FingerMotion::Sweep) {
        s = sweepSample(t, qBound(1, int(quint8(regs.at(0x20))), 22), qBound(1, int(quint8(regs.at(0x21))), 22));
    } else if (fingerMotion == FingerMotion::Script) {
        s = scripted.sample(t);
    } else if (fingerMotion == FingerMotion::Demo) {
        s = finger.sample(t);
        const bool codeSetB = !(mode == 0 || mode == 7);
        if (lastRefresh >= 0) {
            const QList<GestureEvent> ev = finger.events(lastRefresh, t, codeSetB);
            if (!ev.isEmpty()) {
                gestureLatched = true;
                gestureId = ev.last().id;
                gestureValue = ev.last().value;
            }
        }
    } else {
        s.touch1 = stillTouching;
        s.x1 = double(stillX) / xResolution();
        s.y1 = double(stillY) / yResolution();
        s.approach = stillTouching ? 1.0 : 0.25;
    }
    lastRefresh = t;

    // A finger counts as a touch only where the signals of its strongest X
    // and Y channels reach the touch thresholds the host wrote (0x23, 0x24),
    // as on the real controller: raise them and light touches vanish. These
    // are the signals the controller reports (untouched level and a weak
    // channel's scaled delta included), with the noise filtered out, as the
    // controller's repeated scans do; so a signal bar that stays over its
    // threshold line is a touch.
    const int nx = qBound(1, int(quint8(regs.at(0x20))), 22);
    const int ny = qBound(1, int(quint8(regs.at(0x21))), 22);
    const auto strongest = [&](double pos, int first, int channels) {
        int best = 0;
        for (int k = 0; k < channels; ++k)
            best = qMax(best, channelSignals.filteredSignal(bump(pos, true, k, channels), first + k));
        return best;
    };
    const auto detected = [&](double x, double y) {
        return strongest(x, 0, nx) >= quint8(regs.at(0x23)) && strongest(y, nx, ny) >= quint8(regs.at(0x24));
    };
    // The signals show the finger whether or not it counts as a touch.
    const FingerSample physical = s;
    s.touch1 = s.touch1 && detected(s.x1, s.y1);
    s.touch2 = s.touch2 && detected(s.x2, s.y2);

    const int xr = xResolution();
    const int yr = yResolution();
    auto toX = [&](double f) { return qBound(0, int(std::lround(f * xr)), qMin(xr, 4095)); };
    auto toY = [&](double f) { return qBound(0, int(std::lround(f * yr)), qMin(yr, 4095)); };

    char* report = regs.data() + TouchReport;
    // A lifted finger leaves its last position in the report.
    if (s.touch1)
        packPosition(report + 1, toX(s.x1), toY(s.y1));
    if (s.touch2)
        packPosition(secondFinger.data(), toX(s.x2), toY(s.y2));
    report[0] = char((s.touch1 ? 0x01 : 0) | (gestureLatched ? 0x02 : 0) | (s.touch2 ? 0x04 : 0));
    report[4] = char(gestureLatched ? gestureId : 0);
    report[5] = char(gestureLatched ? gestureValue : 0);
    report[6] = 0;

    writeSignals(physical, t);
    if (mode != 7)
        regs[ApproachRegister] = char(qBound(0, int(s.approach * 200) + jitter(t, 99), 255));
}

FingerSample Controller::sweepSample(qint64 t, int xChannels, int yChannels)
{
    FingerSample s;
    const qint64 period = SweepDwellMs + SweepGapMs;
    const int step = int((t / period) % (xChannels + yChannels));
    s.touch1 = t % period < SweepDwellMs;
    // X channels with the finger across the middle of the pad, then the Y ones.
    s.x1 = step < xChannels ? (step + 0.5) / xChannels : 0.5;
    s.y1 = step < xChannels ? 0.5 : (step - xChannels + 0.5) / yChannels;
    s.approach = s.touch1 ? 1.0 : 0.25;
    return s;
}

void Controller::writeSignals(const FingerSample& s, qint64 t)
{
    const int nx = qBound(1, int(quint8(regs.at(0x20))), 22);
    const int ny = qBound(1, int(quint8(regs.at(0x21))), 22);
    const int slotCount = normalizedCount();

    // A bump over the channels nearest each finger.
    for (int k = 0; k < slotCount; ++k) {
        double signal = 0;
        if (k < nx)
            signal = bump(s.x1, s.touch1, k, nx) + bump(s.x2, s.touch2, k, nx);
        else if (k < nx + ny)
            signal = bump(s.y1, s.touch1, k - nx, ny) + bump(s.y2, s.touch2, k - nx, ny);
        const bool present = k < nx + ny;
        const int normalized = present ? channelSignals.signal(signal, t, k) : 0;
        regs[normalizedStart() + k] = char(normalized);
        const int raw = present ? 1000 + 12 * k + 2 * normalized : 0;
        put16(regs, rawStart() + 2 * k, raw);
    }
}

}
