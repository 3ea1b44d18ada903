// The IDs of a device in a hot-plug notification, as Windows and Linux name it.

#include <QtTest>

#include "link/hotplugids.h"

class TestHotplugIds : public QObject
{
    Q_OBJECT

private slots:
    void interfacePath_data();
    void interfacePath();
    void linuxNames_data();
    void linuxNames();
};

void TestHotplugIds::interfacePath_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");

    QTest::newRow("bridge") << QByteArray(R"(\\?\HID#VID_1209&PID_7300#7&1A2B&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})")
                            << 0x1209 << 0x7300;
    QTest::newRow("lower-case markers") << QByteArray(R"(\\?\hid#vid_1a2b&pid_3c4d#6&abc)") << 0x1A2B << 0x3C4D;
    QTest::newRow("short hexadecimal run") << QByteArray(R"(\\?\HID#VID_12&PID_0002#1)") << 0x12 << 0x0002;
    QTest::newRow("no vendor marker") << QByteArray(R"(\\?\HID#PID_7300#1)") << 0 << 0x7300;
    QTest::newRow("no markers") << QByteArray(R"(\\?\ROOT#SYSTEM#0000)") << 0 << 0;
    QTest::newRow("first marker counts") << QByteArray("VID_0001&PID_0002&VID_FFFF") << 0x0001 << 0x0002;
    QTest::newRow("marker at the end") << QByteArray("HID#VID_") << 0 << 0;
}

void TestHotplugIds::interfacePath()
{
    QFETCH(QByteArray, path);
    QFETCH(int, vendor);
    QFETCH(int, product);
    const HotplugIds::Ids ids = HotplugIds::fromInterfacePath(path);
    QCOMPARE(int(ids.vendorID), vendor);
    QCOMPARE(int(ids.productID), product);
}

void TestHotplugIds::linuxNames_data()
{
    QTest::addColumn<QByteArray>("hidId");
    QTest::addColumn<QByteArray>("devicePath");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");

    const QByteArray node = "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:1209:7300.0004/hidraw/hidraw3";
    QTest::newRow("arrival") << QByteArray("0003:00001209:00007300") << node << true << 0x1209 << 0x7300;
    QTest::newRow("removal, path only") << QByteArray() << node << true << 0x1209 << 0x7300;
    QTest::newRow("bluetooth") << QByteArray("0005:0000046D:0000B342")
                               << QByteArray("/devices/virtual/misc/uhid/0005:046D:B342.0007/hidraw/hidraw5") << true
                               << 0x046D << 0xB342;
    QTest::newRow("nothing to read") << QByteArray("garbage") << QByteArray("/devices/virtual/misc/hidraw0") << false
                                     << 0 << 0;
    QTest::newRow("look-alike component") << QByteArray() << QByteArray("/devices/0000:00:14.0/hidraw/hidraw1")
                                          << false << 0 << 0;
}

void TestHotplugIds::linuxNames()
{
    QFETCH(QByteArray, hidId);
    QFETCH(QByteArray, devicePath);
    QFETCH(bool, found);
    QFETCH(int, vendor);
    QFETCH(int, product);

    // What the udev monitor does: the HID device's HID_ID first, the path of
    // the event when there is none (a removal).
    HotplugIds::Ids ids;
    const bool got = HotplugIds::fromHidId(hidId, ids) || HotplugIds::fromDevicePath(devicePath, ids);
    QCOMPARE(got, found);
    if (found) {
        QCOMPARE(int(ids.vendorID), vendor);
        QCOMPARE(int(ids.productID), product);
    }
}

QTEST_GUILESS_MAIN(TestHotplugIds)
#include "tst_hotplugids.moc"
