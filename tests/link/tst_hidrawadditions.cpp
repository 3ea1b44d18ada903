// The HID additions of the hidraw backend against fabricated hidapi handles:
// which descriptor a write goes to (hidapi's own only when it is shown to be
// the device's node), the 64-byte report when the device's report descriptor
// cannot be read, and that a write does not ask hidapi for the device's
// information once the handle was prepared. The handles' descriptors are
// pseudo-terminals: character devices whose other side the test reads.

#include <QtTest>

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <string>

#include "link/hidadditions.h"
#include "link/hidraw/hidrawio.h"
#include "tests/support/bytes.h"
#include "tests/support/ptypair.h"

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
    PtyPair device;
    PtyPair other;
    QVERIFY(device.isValid() && other.isValid());
    int pipeEnds[2];
    QVERIFY(::pipe(pipeEnds) == 0);

    hid_device_ handle{descriptor == "device" ? device.slaveDescriptor() : descriptor == "pipe" ? pipeEnds[1] : -1};
    if (path.isEmpty())
        reportsInfo = false;
    reportedPath = path == "device" ? device.slavePath().toStdString() : other.slavePath().toStdString();

    const QByteArray data = bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x20, 0x0B});
    QByteArray expected = data;
    expected.append(QByteArray(int(hidraw::FallbackOutputReportLength) - data.size(), '\0'));
    QCOMPARE(hid_prepare_device(&handle), reaches.isEmpty() ? -1 : 0);
    QCOMPARE(write(&handle, data), reaches.isEmpty() ? -1 : int(expected.size()));

    QCOMPARE(device.read(reaches == "device" ? expected.size() : 1, reaches == "device" ? 3000 : 100),
             reaches == "device" ? expected : QByteArray());
    QCOMPARE(other.read(reaches == "other" ? expected.size() : 1, reaches == "other" ? 3000 : 100),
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
    PtyPair device;
    PtyPair replugged;
    QVERIFY(device.isValid() && replugged.isValid());
    hid_device_ handle{device.slaveDescriptor()};
    reportedPath = device.slavePath().toStdString();
    QCOMPARE(hid_prepare_device(&handle), 0);
    const int askedAtPreparation = infoRequests;
    QVERIFY(askedAtPreparation > 0);

    const QByteArray data = bytes({0x01, 0x03, 0x02, 0x00});
    for (int i = 0; i < 5; ++i)
        QCOMPARE(write(&handle, data), int(hidraw::FallbackOutputReportLength));
    unsigned char feature[8] = {0x02};
    hid_get_feature_report_timeout(&handle, feature, sizeof feature, 100);
    HIDD_ATTRIBUTES attributes{};
    hid_get_attributes(&handle, &attributes);
    QCOMPARE(infoRequests.load(), askedAtPreparation);
    QCOMPARE(device.read(5 * 64, 3000).size(), 5 * 64);

    handle.device_handle = replugged.slaveDescriptor();
    reportedPath = replugged.slavePath().toStdString();
    QCOMPARE(write(&handle, data), int(hidraw::FallbackOutputReportLength));
    QVERIFY(infoRequests > askedAtPreparation);
    QCOMPARE(replugged.read(64, 3000).size(), 64);
    QCOMPARE(device.read(1, 100), QByteArray());
}

QTEST_GUILESS_MAIN(TestHidrawAdditions)
#include "tst_hidrawadditions.moc"
