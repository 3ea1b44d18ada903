// The USB transport against the simulated kit, through the same hidapi calls
// that reach a real bridge: opening, writing and read-back, the read loop,
// reassembly of frames split across input reports, stopping.

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "kitsim/kit/kit.h"
#include "link/frameassembler.h"
#include "link/usbhidreadloop.h"
#include "link/usbhidtransport.h"
#include "tests/support/bytes.h"

namespace {

// A transport wired to a decoder the way the application wires them. The
// transport's own signals come from its read thread; they are recorded in
// the main thread through queued connections, as the application gets them.
struct Link
{
    FrameAssembler decoder;
    QSignalSpy frames{&decoder, &FrameAssembler::frameAssembledSignal};
    QList<QByteArray> chunks;
    int clears = 0;
    UsbHidTransport usb; // last: stops its thread first

    Link()
    {
        QObject::connect(&usb, &UsbHidTransport::streamBytesSignal, &decoder,
                         &FrameAssembler::appendStreamBytes);
        QObject::connect(&usb, &UsbHidTransport::clearFrameAssemblerDataSignal, &decoder,
                         &FrameAssembler::clearPendingBytes);
        QObject::connect(&usb, &UsbHidTransport::streamBytesSignal, &decoder,
                         [this](const QByteArray& chunk) { chunks.append(chunk); });
        QObject::connect(&usb, &UsbHidTransport::clearFrameAssemblerDataSignal, &decoder,
                         [this] { ++clears; });
    }
    bool open() { return usb.openDevice(BridgeVendorId, BridgeProductId); }
};

QByteArray frameAt(const QSignalSpy& spy, int i)
{
    const QList<QVariant>& a = spy.at(i);
    QByteArray f;
    f.append(char(a.at(0).value<quint8>()));
    f.append(char(a.at(1).value<quint8>()));
    f.append(char(a.at(2).value<quint8>()));
    f.append(a.at(3).toByteArray());
    return f;
}

}

class TestUsbHidTransport : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void openDevice_data();
    void openDevice();
    void openDeviceOnOpenProcessorKeepsHandle();
    void severalBridges();
    void commandsThatAreNotSent();

    void readBack_data();
    void readBack();
    void readBackAnswerCarriesWrittenValue();

    void oneByteReadClearsDecoder();
    void reportsThatArriveTogetherTravelTogether();
    void reportStreamBytes_data();
    void reportStreamBytes();
    void frameSplitAtEveryOffset();
    void seededSplitsReassemble_data();
    void seededSplitsReassemble();

    void stopReadThreadIsBounded_data();
    void stopReadThreadIsBounded();

    void deviceGoneIsReportedOnce();

    void restEndsJustBeforeTheReaderLooks_data();
    void restEndsJustBeforeTheReaderLooks();
};

void TestUsbHidTransport::init()
{
    kitsim::kit().reset();
    kitsim::kit().setRealTime(false);
    kitsim::kit().setDeviceMode(1);
    kitsim::kit().setFingerMotion(kitsim::FingerMotion::Manual);
}

void TestUsbHidTransport::openDevice_data()
{
    QTest::addColumn<bool>("openFails");
    QTest::addColumn<bool>("openPathFails");
    QTest::addColumn<bool>("plugged");
    QTest::addColumn<bool>("opened");

    QTest::newRow("by IDs") << false << false << true << true;
    QTest::newRow("by enumerated path") << true << false << true << true;
    QTest::newRow("path fails too") << true << true << true << false;
    QTest::newRow("unplugged") << false << false << false << false;
}

void TestUsbHidTransport::openDevice()
{
    QFETCH(bool, openFails);
    QFETCH(bool, openPathFails);
    QFETCH(bool, plugged);
    QFETCH(bool, opened);
    kitsim::kit().setOpenFails(openFails);
    kitsim::kit().setOpenPathFails(openPathFails);
    if (!plugged)
        kitsim::kit().unplug();

    Link link;
    QCOMPARE(link.open(), opened);
    QCOMPARE(link.usb.isOpen(), opened);
    QCOMPARE(kitsim::kit().openHandleCount(), opened ? 1 : 0);
    QCOMPARE(kitsim::kit().hidOpenAttempts(), 1);
    if (!opened)
        return;

    // The handle works both ways: the identification read is answered.
    link.usb.writeCommand(bytes({0x01, 0x05, 0x04, 0xFF, 0x01, 0x00, 0x04}));
    QTRY_COMPARE_WITH_TIMEOUT(link.frames.count(), 1, 3000);
    QCOMPARE(frameAt(link.frames, 0), bytes({0xFF, 0x01, 0x00, 0x00, 0x02, 0x10, 0x00, 0x20}));

    link.usb.close();
    QVERIFY(!link.usb.isOpen());
    QCOMPARE(kitsim::kit().openHandleCount(), 0);
}

// Two kits on the desk: none is opened unless one is named (hid_open by IDs
// would take whichever comes first); a named one is opened by its path, and
// the other kit leaving ends only the other kit's link.
void TestUsbHidTransport::severalBridges()
{
    kitsim::setBridgeCount(2);
    kitsim::Kit& second = kitsim::kit(2);
    second.reset();
    second.setRealTime(false);
    second.setDeviceMode(0);
    const auto restore = qScopeGuard([] {
        kitsim::kit(2).reset();
        kitsim::setBridgeCount(1);
    });

    Link unnamed;
    QVERIFY(!unnamed.open());
    QCOMPARE(unnamed.usb.openFailure(),
             QStringLiteral("several bridges are plugged in; choose one (serial number KS0001, path kitsim:bridge; "
                            "serial number KS0002, path kitsim:bridge-2)"));
    QCOMPARE(kitsim::kit().hidOpenAttempts() + kitsim::kit().openCalls() + second.openCalls(), 0);

    const QByteArray identify = bytes({0x01, 0x05, 0x04, 0xFF, 0x01, 0x00, 0x04});
    Link first;
    first.usb.setBridgeSelector(QStringLiteral("KS0001"));
    Link other;
    other.usb.setBridgeSelector(QStringLiteral("kitsim:bridge-2"));
    QVERIFY(first.open());
    QVERIFY(other.open());
    QCOMPARE(first.usb.deviceKey(), QStringLiteral("KS0001"));
    QCOMPARE(other.usb.deviceKey(), QStringLiteral("KS0002"));
    QCOMPARE(kitsim::kit().hidOpenAttempts(), 0);
    other.usb.writeCommand(identify);
    QTRY_COMPARE_WITH_TIMEOUT(other.frames.count(), 1, 3000);
    QCOMPARE(frameAt(other.frames, 0), bytes({0xFF, 0x01, 0x00, 0x00, 0x02, 0x10, 0x00, 0x12}));

    QSignalSpy firstLost(&first.usb, &UsbHidTransport::linkLostSignal);
    QSignalSpy otherLost(&other.usb, &UsbHidTransport::linkLostSignal);
    kitsim::kit().unplug();
    QTRY_COMPARE_WITH_TIMEOUT(int(firstLost.count()), 1, 3000);
    QVERIFY(!first.usb.isOpen());
    other.usb.writeCommand(identify);
    QTRY_COMPARE_WITH_TIMEOUT(other.frames.count(), 2, 3000);
    QCOMPARE(frameAt(other.frames, 1), bytes({0xFF, 0x01, 0x00, 0x00, 0x02, 0x10, 0x00, 0x12}));
    QVERIFY(other.usb.isOpen());
    QCOMPARE(int(otherLost.count()), 0);
}

void TestUsbHidTransport::openDeviceOnOpenProcessorKeepsHandle()
{
    Link link;
    QVERIFY(link.open());
    link.usb.stopReadThread();

    // Opening again keeps the handle and only restarts reading.
    QVERIFY(link.open());
    QCOMPARE(kitsim::kit().openCalls(), 1);
    QCOMPARE(kitsim::kit().openHandleCount(), 1);

    kitsim::kit().injectStream(bytes({0x04, 0x12, 0x01, 0x00, 0x33}));
    QTRY_COMPARE_WITH_TIMEOUT(link.frames.count(), 1, 3000);
    QCOMPARE(frameAt(link.frames, 0), bytes({0x12, 0x01, 0x00, 0x33}));
}

void TestUsbHidTransport::commandsThatAreNotSent()
{
    // The kit logs every write attempted, refused ones included, so this sees
    // what the transport itself let through.
    Link link;
    // Without a device nothing goes out.
    link.usb.writeCommand(bytes({0x01, 0x05, 0x04, 0xAA, 0x00, 0x20, 0x09}));
    QVERIFY(link.open());
    // Longer than the send buffer: refused rather than cut.
    link.usb.writeCommand(QByteArray(UsbHidTransport::SendBufferSize + 1, 0x01));
    QVERIFY(kitsim::kit().writeAttempts().isEmpty());
    // A command that fits goes out whole.
    link.usb.writeCommand(bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x20, 0x01}));
    QCOMPARE(kitsim::kit().writeAttempts().size(), 1);
    QVERIFY(!kitsim::kit().writeAttempts().first().second);
}

void TestUsbHidTransport::readBack_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("bootloader");
    QTest::addColumn<QList<QByteArray>>("readBack");

    QTest::newRow("0x4F..0x52: only the range part")
        << bytes({0x01, 0x08, 0x07, 0xAA, 0x00, 0x4F, 1, 2, 3, 4}) << false
        << QList<QByteArray>{bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x4F, 0x02})};
    QTest::newRow("0x75 one value") << bytes({0x01, 0x05, 0x04, 0x21, 0x00, 0x75, 12}) << false
                                    << QList<QByteArray>{bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x75, 0x01})};
    QTest::newRow("0xFE..0xFF") << bytes({0x01, 0x06, 0x05, 0xAA, 0x00, 0xFE, 1, 2}) << false
                                << QList<QByteArray>{bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0xFE, 0x01})};

    // 0x50..0x76: two groups, the low one first.
    QByteArray span = bytes({0x01, 0x2A, 0x29, 0xAA, 0x00, 0x50});
    span.append(QByteArray(0x76 - 0x50 + 1, 0x05));
    QTest::newRow("two groups in order") << span << false
                                         << QList<QByteArray>{bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x50, 0x01}),
                                                              bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x75, 0x02})};

    QTest::newRow("outside every group") << bytes({0x01, 0x05, 0x04, 0xAA, 0x00, 0x10, 1}) << false
                                         << QList<QByteArray>{};
    QTest::newRow("bootloader mode") << bytes({0x01, 0x05, 0x04, 0xAA, 0x00, 0x23, 40}) << true
                                     << QList<QByteArray>{};
    QTest::newRow("register read") << bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x23, 0x02}) << false
                                   << QList<QByteArray>{};
    QTest::newRow("bridge memory write") << bytes({0x01, 0x05, 0x04, 0xCE, 0x80, 0x20, 0x00}) << false
                                         << QList<QByteArray>{};
}

void TestUsbHidTransport::readBack()
{
    QFETCH(QByteArray, command);
    QFETCH(bool, bootloader);
    QFETCH(QList<QByteArray>, readBack);

    Link link;
    QVERIFY(link.open());
    link.usb.setBootloaderMode(bootloader);
    link.usb.writeCommand(command);

    QList<QByteArray> expected{command};
    expected.append(readBack);
    QCOMPARE(kitsim::kit().commandLog(), expected);
}

void TestUsbHidTransport::readBackAnswerCarriesWrittenValue()
{
    Link link;
    QVERIFY(link.open());
    link.usb.writeCommand(bytes({0x01, 0x05, 0x04, 0x23, 0x00, 0x23, 77}));

    QTRY_COMPARE_WITH_TIMEOUT(link.frames.count(), 2, 3000);
    QCOMPARE(frameAt(link.frames, 0), bytes({0x23, 0x00, 0x00, 0x23, 0x01}));
    QCOMPARE(frameAt(link.frames, 1), bytes({0xAA, 0x01, 0x00, 0x23, 77}));
    QCOMPARE(kitsim::kit().registerValue(0x23), quint8(77));
}

void TestUsbHidTransport::oneByteReadClearsDecoder()
{
    kitsim::kit().setChunkSizes({62});
    Link link;
    QVERIFY(link.open());

    // The head of a frame, then the bridge's restart sign, then a whole frame:
    // the decoder must not glue the two together.
    kitsim::kit().injectStream(bytes({0x09, 0x00, 0x01}));
    kitsim::kit().injectOneByteRead();
    kitsim::kit().injectStream(bytes({0x05, 0x07, 0x01, 0x00, 0x07, 0x42}));

    QTRY_COMPARE_WITH_TIMEOUT(link.frames.count(), 1, 3000);
    QCOMPARE(link.clears, 1);
    QCOMPARE(link.chunks.size(), 2); // the one-byte read carries no data
    QCOMPARE(frameAt(link.frames, 0), bytes({0x07, 0x01, 0x00, 0x07, 0x42}));
    QCOMPARE(link.decoder.pendingSize(), 0);
}

void TestUsbHidTransport::reportStreamBytes_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QByteArray>("expected");

    QByteArray full(64, 0);
    for (int i = 0; i < 64; ++i)
        full[i] = char(0x40 + i);

    QByteArray empty = full;
    empty[1] = 0;
    QTest::newRow("N = 0") << empty << QByteArray();

    QByteArray five = full;
    five[1] = 5;
    QTest::newRow("N = 5") << five << full.mid(2, 5);

    QByteArray most = full;
    most[1] = 62;
    QTest::newRow("N = 62") << most << full.mid(2, 62);

    QByteArray over = full;
    over[1] = char(200);
    QTest::newRow("N beyond the report") << over << full.mid(2, 62);

    QByteArray shortRead = full.left(10);
    shortRead[1] = 30;
    QTest::newRow("N beyond a short read") << shortRead << full.mid(2, 8);
}

void TestUsbHidTransport::reportStreamBytes()
{
    QFETCH(QByteArray, report);
    QFETCH(QByteArray, expected);

    Link link;
    QVERIFY(link.open());
    kitsim::kit().injectRawReport(report);
    QTRY_COMPARE_WITH_TIMEOUT(link.chunks.size(), 1, 3000);
    QCOMPARE(link.chunks.at(0), expected);
    QCOMPARE(link.clears, 0);
}

void TestUsbHidTransport::reportsThatArriveTogetherTravelTogether()
{
    // Three reports queued at once reach the decoder in one signal, in their
    // order: one wake-up of the threads behind the read, not one per report.
    Link link;
    QVERIFY(link.open());
    QByteArray stream;
    for (int i = 0; i < 60; ++i)
        stream.append(char(i));
    kitsim::kit().setChunkSizes({10, 20, 30});
    kitsim::kit().injectStream(stream);
    QTRY_COMPARE_WITH_TIMEOUT(link.chunks.join().size(), stream.size(), 3000);
    QCOMPARE(link.chunks.size(), 1);
    QCOMPARE(link.chunks.at(0), stream);
}

void TestUsbHidTransport::frameSplitAtEveryOffset()
{
    // Three frames of the kinds the bridge sends: a touch report, a register
    // answer and a short write answer.
    const QByteArray touch = bytes({0x0A, 0x00, 0x01, 0x00, 0x10, 0x01, 0x12, 0x34, 0x56, 0x00, 0x00});
    QByteArray regs = bytes({0x0F, 0xAA, 0x01, 0x00, 0x20});
    regs.append(bytes({9, 6, 8, 40, 40, 0x85, 0x02, 0x0A, 0x05, 0x0A, 0x00}));
    const QByteArray write = bytes({0x05, 0x23, 0x00, 0x00, 0x23, 0x01});
    const QByteArray stream = touch + regs + write;

    Link link;
    QVERIFY(link.open());
    for (int offset = 1; offset < stream.size(); ++offset) {
        kitsim::kit().setChunkSizes({offset, 62});
        FrameAssembler decoder;
        QSignalSpy frames(&decoder, &FrameAssembler::frameAssembledSignal);
        QMetaObject::Connection c = connect(&link.usb, &UsbHidTransport::streamBytesSignal,
                                            &decoder, &FrameAssembler::appendStreamBytes);
        kitsim::kit().injectStream(stream);
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 3, 3000);
        disconnect(c);
        QCOMPARE(frameAt(frames, 0), touch.mid(1));
        QCOMPARE(frameAt(frames, 1), regs.mid(1));
        QCOMPARE(frameAt(frames, 2), write.mid(1));
        QCOMPARE(decoder.pendingSize(), 0);
    }
}

void TestUsbHidTransport::seededSplitsReassemble_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::newRow("1") << 1u;
    QTest::newRow("2") << 2u;
    QTest::newRow("0xDEADBEEF") << 0xDEADBEEFu;
}

void TestUsbHidTransport::seededSplitsReassemble()
{
    QFETCH(quint32, seed);
    kitsim::kit().setSplitSeed(seed);
    kitsim::kit().setFingerMotion(kitsim::FingerMotion::Demo);

    Link link;
    QVERIFY(link.open());
    // The bridge's own traffic: touch every 2 ms, normalized signals every 16 ms.
    link.usb.writeCommand(bytes({0x01, 0x0D, 0x0C, 0xCC, 0x80, 0x21, 0x00, 0x00, 0x10, 0x06, 0, 0, 0, 0, 0}));
    link.usb.writeCommand(bytes({0x01, 0x05, 0x04, 0xCE, 0x80, 0x20, 0x02}));
    link.usb.writeCommand(bytes({0x01, 0x0D, 0x0C, 0xCC, 0x80, 0x35, 0x04, 0x05, 0x8C, 0x16, 0, 0, 0, 0, 0}));
    link.usb.writeCommand(bytes({0x01, 0x05, 0x04, 0xCE, 0x80, 0x34, 0x10}));
    kitsim::kit().advance(160);

    const int answers = 4;
    const int touches = 80;
    const int signalFrames = 10;
    QTRY_COMPARE_WITH_TIMEOUT(link.frames.count(), answers + touches + signalFrames, 5000);
    QCOMPARE(link.decoder.pendingSize(), 0);
    int touchSeen = 0;
    int signalSeen = 0;
    for (int i = answers; i < link.frames.count(); ++i) {
        const QByteArray f = frameAt(link.frames, i);
        QCOMPARE(quint8(f.at(1)), quint8(0x01));
        QCOMPARE(quint8(f.at(2)), quint8(0x00));
        if (f.at(0) == 0x00) {
            QCOMPARE(f.size(), 10);
            QCOMPARE(quint8(f.at(3)), quint8(0x10));
            ++touchSeen;
        } else {
            QCOMPARE(quint8(f.at(0)), quint8(0x05));
            QCOMPARE(f.size(), 4 + 0x16);
            QCOMPARE(quint8(f.at(3)), quint8(0x8C));
            ++signalSeen;
        }
    }
    QCOMPARE(touchSeen, touches);
    QCOMPARE(signalSeen, signalFrames);
}

void TestUsbHidTransport::stopReadThreadIsBounded_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("never opened") << "never";
    QTest::newRow("open, nothing arriving") << "idle";
    QTest::newRow("open, device unplugged") << "unplugged";
    QTest::newRow("open, jobs streaming") << "streaming";
}

void TestUsbHidTransport::stopReadThreadIsBounded()
{
    QFETCH(QString, situation);
    Link link;
    if (situation == "never") {
        // The read thread runs without a device: its reads fail at once, and
        // the loop must still see its flag.
        link.usb.startReading();
        QTest::qWait(50);
    } else {
        QVERIFY(link.open());
        if (situation == "unplugged")
            kitsim::kit().unplug();
        if (situation == "streaming") {
            kitsim::kit().setRealTime(true);
            kitsim::kit().setConfigMemory(0x20, bytes({0x01, 0x00, 0x00, 0x10, 0x06}));
        }
        QTest::qWait(150); // let the loop get into a read
    }

    // A hang check, not a timing measurement: the loop looks at its flag
    // after every read of at most 100 ms.
    QElapsedTimer timer;
    timer.start();
    link.usb.stopReadThread();
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString("stopReadThread took %1 ms").arg(timer.elapsed())));
}

// A device that went away without anyone saying so: its reads keep failing,
// and the transport reports it gone once and no longer counts as open. A
// later opening of the replugged device starts afresh.
void TestUsbHidTransport::deviceGoneIsReportedOnce()
{
    Link link;
    QSignalSpy lost(&link.usb, &UsbHidTransport::linkLostSignal);
    QVERIFY(link.open());
    QTest::qWait(UsbHidTransport::DeviceLostAfterMs + 200);
    QCOMPARE(lost.count(), 0); // reads that time out on a quiet device are no failure

    kitsim::kit().unplug();
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 5000);
    QVERIFY(!link.usb.isOpen());
    QTest::qWait(100);
    QCOMPARE(lost.count(), 1);

    kitsim::kit().replug();
    QVERIFY(link.open());
    QVERIFY(link.usb.isOpen());
    QCOMPARE(kitsim::kit().openHandleCount(), 1);
    link.usb.writeCommand(bytes({0x01, 0x05, 0x04, 0xFF, 0x01, 0x00, 0x04}));
    QTRY_COMPARE_WITH_TIMEOUT(link.frames.count(), 1, 3000);
}

void TestUsbHidTransport::restEndsJustBeforeTheReaderLooks_data()
{
    QTest::addColumn<qint64>("lookInUs");
    QTest::addColumn<qint64>("restUs");
    const qint64 rest = UsbHidReadLoop::RestMs * 1000;
    const qint64 lead = UsbHidReadLoop::LeadUs;
    QTest::newRow("no look due") << qint64(-1) << rest;
    QTest::newRow("look passed") << qint64(-3000) << rest;
    QTest::newRow("look too close to meet") << lead - 200 << rest;
    QTest::newRow("look within the rest") << qint64(5000) << 5000 - lead;
    QTest::newRow("look just inside the rest") << rest + lead - 1 << rest - 1;
    QTest::newRow("look beyond the rest") << rest + lead + 4000 << rest;
}

void TestUsbHidTransport::restEndsJustBeforeTheReaderLooks()
{
    QFETCH(qint64, lookInUs);
    QFETCH(qint64, restUs);
    // A report taken just after a look would otherwise wait for the next take
    // and then for the next look: a rest and a gathering interval on top of
    // each other.
    const qint64 now = 1000000000;
    const qint64 look = lookInUs == -1 ? 0 : now + lookInUs * 1000;
    QCOMPARE(UsbHidReadLoop::restNs(now, look), restUs * 1000);
}

QTEST_MAIN(TestUsbHidTransport)
#include "tst_usbhidtransport.moc"
