// The IDs of a device in a hot-plug notification, as Windows and Linux name it.

#include <QtTest>

#include "link/hotplugids.h"

// Checks how HotplugIds reads a vendor and product ID from the names a hot-plug notification
// carries: a Windows interface path, a Linux HID_ID or device path, and a udev device record
// filled in by hand. Each slot takes rows from its _data companion, runs one parser and compares
// the IDs as ints. The interface-path parser returns IDs outright, 0 where it finds none. The
// Linux parsers also return a found flag, and IDs are compared only when it is true.
class TestHotplugIds : public QObject
{
    Q_OBJECT

private slots:
    void interfacePath_data();
    void interfacePath();
    void linuxNames_data();
    void linuxNames();
    void udevDevice_data();
    void udevDevice();
};

void TestHotplugIds::interfacePath_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");

    // The IDs come from the hexadecimal run after each VID_ and PID_ marker, here 1209 and 7300;
    // the instance part and the GUID after them do not change the result.
    QTest::newRow("bridge") << QByteArray(R"(\\?\HID#VID_1209&PID_7300#7&1A2B&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})")
                            << 0x1209 << 0x7300;
    QTest::newRow("lower-case markers") << QByteArray(R"(\\?\hid#vid_1a2b&pid_3c4d#6&abc)") << 0x1A2B << 0x3C4D;
    // The run may be shorter than four digits, so VID_12 gives 0x12, and a missing marker leaves
    // only its own ID at 0.
    QTest::newRow("short hexadecimal run") << QByteArray(R"(\\?\HID#VID_12&PID_0002#1)") << 0x12 << 0x0002;
    QTest::newRow("no vendor marker") << QByteArray(R"(\\?\HID#PID_7300#1)") << 0 << 0x7300;
    QTest::newRow("no markers") << QByteArray(R"(\\?\ROOT#SYSTEM#0000)") << 0 << 0;
    // Only the first VID_ counts: the later VID_FFFF does not replace 0x0001.
    QTest::newRow("first marker counts") << QByteArray("VID_0001&PID_0002&VID_FFFF") << 0x0001 << 0x0002;
    // A marker with no digits after it gives 0 for both IDs.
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
    // HID_ID is bus:vendor:product with eight-digit fields, so 00001209 reads as 0x1209; bus 0005
    // in the Bluetooth row reads the same way.
    QTest::newRow("arrival") << QByteArray("0003:00001209:00007300") << node << true << 0x1209 << 0x7300;
    QTest::newRow("removal, path only") << QByteArray() << node << true << 0x1209 << 0x7300;
    QTest::newRow("bluetooth") << QByteArray("0005:0000046D:0000B342")
                               << QByteArray("/devices/virtual/misc/uhid/0005:046D:B342.0007/hidraw/hidraw5") << true
                               << 0x046D << 0xB342;
    QTest::newRow("nothing to read") << QByteArray("garbage") << QByteArray("/devices/virtual/misc/hidraw0") << false
                                     << 0 << 0;
    // 0000:00:14.0 has colons and a dot like the component 0003:1209:7300.0004, yet it is not
    // accepted, so nothing is found.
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
    // The || makes the path a fallback: a readable HID_ID means the path is never parsed, while
    // garbage in HID_ID falls through to it.
    const bool got = HotplugIds::fromHidId(hidId, ids) || HotplugIds::fromDevicePath(devicePath, ids);
    QCOMPARE(got, found);
    if (found) {
        QCOMPARE(int(ids.vendorID), vendor);
        QCOMPARE(int(ids.productID), product);
    }
}

// Fabricated udev devices, as the monitor reads them: the HID device above a
// hidraw node, else the USB device above it, else the node's own
// properties; a removal has only the node's own.
void TestHotplugIds::udevDevice_data()
{
    QTest::addColumn<QByteArray>("parentHidId");
    QTest::addColumn<QByteArray>("usbVendor");
    QTest::addColumn<QByteArray>("usbProduct");
    QTest::addColumn<QByteArray>("hidId");
    QTest::addColumn<QByteArray>("devicePath");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");

    const QByteArray bridgeNode = "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:1209:7300.0004/hidraw/hidraw3";
    const QByteArray bareNode = "/devices/virtual/misc/hidraw0";
    // The parent's HID_ID wins over the USB attributes: dead and beef are ignored.
    QTest::newRow("arrival: HID parent") << QByteArray("0003:00001209:00007300") << QByteArray("dead")
                                         << QByteArray("beef") << QByteArray() << bareNode << true << 0x1209 << 0x7300;
    QTest::newRow("arrival: USB parent only") << QByteArray() << QByteArray("1209") << QByteArray("7300")
                                              << QByteArray() << bareNode << true << 0x1209 << 0x7300;
    // An unreadable parent HID_ID does not end the search; the USB attributes give 0x046D and
    // 0xC077.
    QTest::newRow("arrival: unreadable HID parent") << QByteArray("0003:xyz") << QByteArray("046d")
                                                    << QByteArray("c077") << QByteArray() << bareNode << true
                                                    << 0x046D << 0xC077;
    // A non-hexadecimal vendor attribute drops the USB pair, and the IDs come from the component
    // 0003:1209:7300.0004 in the node's path.
    QTest::newRow("arrival: USB attributes not hexadecimal")
        << QByteArray() << QByteArray("12g9") << QByteArray("7300") << QByteArray() << bridgeNode << true << 0x1209
        << 0x7300;
    // One USB attribute alone gives nothing, and the bare node path has no IDs to fall back on.
    QTest::newRow("arrival: half the USB attributes") << QByteArray() << QByteArray("1209") << QByteArray()
                                                      << QByteArray() << bareNode << false << 0 << 0;
    QTest::newRow("removal: own HID_ID") << QByteArray() << QByteArray() << QByteArray()
                                         << QByteArray("0003:0000046D:0000C077") << bridgeNode << true << 0x046D
                                         << 0xC077;
    QTest::newRow("removal: path only") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << bridgeNode
                                        << true << 0x1209 << 0x7300;
    QTest::newRow("removal: nothing") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << bareNode
                                      << false << 0 << 0;
}

void TestHotplugIds::udevDevice()
{
    HotplugIds::UdevDevice device;
    QFETCH(QByteArray, parentHidId);
    QFETCH(QByteArray, usbVendor);
    QFETCH(QByteArray, usbProduct);
    QFETCH(QByteArray, hidId);
    QFETCH(QByteArray, devicePath);
    QFETCH(bool, found);
    QFETCH(int, vendor);
    QFETCH(int, product);
    device.parentHidId = parentHidId;
    device.usbVendor = usbVendor;
    device.usbProduct = usbProduct;
    device.hidId = hidId;
    device.devicePath = devicePath;

    HotplugIds::Ids ids;
    // Rows with found false carry zeros that are never compared.
    QCOMPARE(HotplugIds::fromUdevDevice(device, ids), found);
    if (found) {
        QCOMPARE(int(ids.vendorID), vendor);
        QCOMPARE(int(ids.productID), product);
    }
}

// A QCoreApplication is enough, since no test here needs a GUI.
QTEST_GUILESS_MAIN(TestHotplugIds)
#include "tst_hotplugids.moc"
