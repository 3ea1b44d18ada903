// The HID additions of the hidraw backend against fabricated hidapi handles:
// which descriptor a write goes to (hidapi's own only when it is shown to be
// the device's node), the 64-byte report when the device's report descriptor
// cannot be read, and that a write does not ask hidapi for the device's
// information once the handle was prepared. The handles' descriptors are
// pseudo-terminals: character devices whose other side the test reads.

#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <string>

#include "link/hidadditions.h"
#include "link/hidraw/hidrawio.h"

// hidapi's hidraw device record starts with its descriptor; the additions
// rely on that, and so does this stand-in.
struct hid_device_
{
    int device_handle;
};

namespace {

// What the stand-in for hidapi reports of every device.
std::string reportedPath;
bool reportsInfo = true;
std::atomic<int> infoRequests{0};
hid_device_info reportedInfo{};

class Pty
{
public:
    Pty()
    {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        termios settings;
        ::tcgetattr(slave, &settings);
        ::cfmakeraw(&settings);
        ::tcsetattr(slave, TCSANOW, &settings);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        path = name;
    }
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
    bool isValid() const { return master >= 0; }

    // Everything that reached the far side within timeoutMs, or as soon as
    // `expected` bytes are there.
    QByteArray received(int expected, int timeoutMs)
    {
        QByteArray got;
        QElapsedTimer timer;
        timer.start();
        while (got.size() < expected && timer.elapsed() < timeoutMs) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                char buffer[256];
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n > 0)
                    got.append(buffer, int(n));
            }
        }
        return got;
    }

    int master = -1;
    int slave = -1;
    std::string path;
};

QByteArray report(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

int write(hid_device* device, const QByteArray& data)
{
    return hid_write_timeout(device, reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()),
                             500);
}

} // namespace

extern "C" struct hid_device_info* hid_get_device_info(hid_device* device)
{
    (void)device;
    ++infoRequests;
    if (!reportsInfo)
        return nullptr;
    reportedInfo.path = const_cast<char*>(reportedPath.c_str());
    reportedInfo.release_number = 0x0102;
    return &reportedInfo;
}

class TestHidrawAdditions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void whichDescriptorIsWritten_data();
    void whichDescriptorIsWritten();
    void preparedHandleWritesWithoutAskingHidapi();
};

void TestHidrawAdditions::initTestCase()
{
    // Opening a terminal by its path could make it the controlling terminal
    // of a test run as a session leader; closing its far side then hangs up.
    std::signal(SIGHUP, SIG_IGN);
}

void TestHidrawAdditions::init()
{
    reportedPath.clear();
    reportsInfo = true;
    infoRequests = 0;
}

void TestHidrawAdditions::whichDescriptorIsWritten_data()
{
    // hidapi's descriptor: the device node itself, a pipe, none. Its path:
    // that node, another node, none (the information could not be had).
    QTest::addColumn<QString>("descriptor");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reaches"); // "device", "other" or "" (the write fails)

    QTest::newRow("hidapi's descriptor, its own node named") << "device" << "device" << "device";
    QTest::newRow("hidapi's descriptor, another node named") << "device" << "other" << "other";
    QTest::newRow("a descriptor that is no device") << "pipe" << "device" << "device";
    QTest::newRow("no descriptor") << "none" << "device" << "device";
    // Nothing shows that the descriptor is the device's: not even a hidraw
    // node, so nothing is written anywhere.
    QTest::newRow("no path, descriptor not hidraw") << "device" << "" << "";
    QTest::newRow("no path, no descriptor") << "none" << "" << "";
}

// A write lands where the device is, and pads the report to the 64 bytes of
// the bridge when the node has no report descriptor to say otherwise.
void TestHidrawAdditions::whichDescriptorIsWritten()
{
    QFETCH(QString, descriptor);
    QFETCH(QString, path);
    QFETCH(QString, reaches);
    Pty device;
    Pty other;
    QVERIFY(device.isValid() && other.isValid());
    int pipeEnds[2];
    QVERIFY(::pipe(pipeEnds) == 0);

    hid_device_ handle{descriptor == "device" ? device.slave : descriptor == "pipe" ? pipeEnds[1] : -1};
    if (path.isEmpty())
        reportsInfo = false;
    reportedPath = path == "device" ? device.path : other.path;

    const QByteArray data = report({0x01, 0x05, 0x04, 0xAA, 0x01, 0x20, 0x0B});
    QByteArray expected = data;
    expected.append(QByteArray(int(hidraw::FallbackOutputReportLength) - data.size(), '\0'));
    QCOMPARE(hid_prepare_device(&handle), reaches.isEmpty() ? -1 : 0);
    QCOMPARE(write(&handle, data), reaches.isEmpty() ? -1 : int(expected.size()));

    QCOMPARE(device.received(reaches == "device" ? expected.size() : 1, reaches == "device" ? 3000 : 100),
             reaches == "device" ? expected : QByteArray());
    QCOMPARE(other.received(reaches == "other" ? expected.size() : 1, reaches == "other" ? 3000 : 100),
             reaches == "other" ? expected : QByteArray());
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

// hidapi fills in the device's information on request, and when it cannot,
// it records the failure in the handle, which a read on the transport's read
// thread writes at the same time. A prepared handle's writes do not ask; a
// handle at the same address that holds another descriptor (hidapi closed
// the first and opened another device there) is asked about afresh.
void TestHidrawAdditions::preparedHandleWritesWithoutAskingHidapi()
{
    Pty device;
    Pty replugged;
    QVERIFY(device.isValid() && replugged.isValid());
    hid_device_ handle{device.slave};
    reportedPath = device.path;
    QCOMPARE(hid_prepare_device(&handle), 0);
    const int askedAtPreparation = infoRequests;
    QVERIFY(askedAtPreparation > 0);

    const QByteArray data = report({0x01, 0x03, 0x02, 0x00});
    for (int i = 0; i < 5; ++i)
        QCOMPARE(write(&handle, data), int(hidraw::FallbackOutputReportLength));
    unsigned char feature[8] = {0x02};
    hid_get_feature_report_timeout(&handle, feature, sizeof feature, 100);
    HIDD_ATTRIBUTES attributes{};
    hid_get_attributes(&handle, &attributes);
    QCOMPARE(infoRequests.load(), askedAtPreparation);
    QCOMPARE(device.received(5 * 64, 3000).size(), 5 * 64);

    handle.device_handle = replugged.slave;
    reportedPath = replugged.path;
    QCOMPARE(write(&handle, data), int(hidraw::FallbackOutputReportLength));
    QVERIFY(infoRequests > askedAtPreparation);
    QCOMPARE(replugged.received(64, 3000).size(), 64);
    QCOMPARE(device.received(1, 100), QByteArray());
}

QTEST_GUILESS_MAIN(TestHidrawAdditions)
#include "tst_hidrawadditions.moc"
