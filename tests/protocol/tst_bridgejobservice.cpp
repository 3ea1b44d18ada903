// The bridge job service against the simulated kit: the slots it saves, the
// streams it starts and what it puts back, as the bridge's memory shows them.
#include <QtTest>

#include "kitsim/kit/kit.h"
#include "protocol/applicationinterface.h"
#include "protocol/bridgejobservice.h"
#include "protocol/bridgememory.h"

using Restore = DeviceModeTraits::SlotRestore;

Q_DECLARE_METATYPE(Restore)

namespace {
kitsim::Kit& kit()
{
    return kitsim::kit();
}

// The four slots, 40 bytes from the touch job's.
QByteArray slotMemory()
{
    return kit().configMemory(BridgeMemory::TouchJobSlot, 4 * BridgeMemory::JobSlotSize);
}

// Slots that no mode would start: every byte known, so that a restore shows.
QByteArray foundSlots()
{
    QByteArray bytes;
    for (int i = 0; i < 4 * BridgeMemory::JobSlotSize; ++i)
        bytes.append(char(i % BridgeMemory::JobSlotSize == 0 ? 0 : 0x40 + i));
    return bytes;
}
}

class TestBridgeJobService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void restoreAsTheRowSays_data();
    void restoreAsTheRowSays();
    void firstFailingSlotIsReported();
    void activePeriodIsReadWhereTheTouchJobFollowsIt();
    void nothingStartsWhenTheActivePeriodCannotBeRead();

private:
    bool open(ApplicationInterface& link, int mode);
};

void TestBridgeJobService::init()
{
    kit().reset();
    kit().setRealTime(false);
    kit().setFingerMotion(kitsim::FingerMotion::Still);
}

bool TestBridgeJobService::open(ApplicationInterface& link, int mode)
{
    kit().setDeviceMode(mode);
    kit().setConfigMemory(BridgeMemory::TouchJobSlot, foundSlots());
    link.setLinkKind(ApplicationInterface::UsbBridgeLink);
    QByteArray answer;
    return link.connectDevice() && link.identifyController(answer);
}

void TestBridgeJobService::restoreAsTheRowSays_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<Restore>("how");
    // Slots, touch first, that end as they were found.
    QTest::addColumn<QList<int>>("putBack");
    // The touch job's control byte at the end.
    QTest::addColumn<int>("touchControl");

    QTest::newRow("mode 1, its way") << 1 << Restore::AllSlots << QList<int>{0, 1, 2, 3} << 0;
    QTest::newRow("mode 0, its way") << 0 << Restore::StopTouchThenOtherSlots << QList<int>{1, 2, 3} << 0;
    QTest::newRow("mode 7, its way") << 7 << Restore::StopTouchOnly << QList<int>{} << 0;
    // Modes 5 and 6 have no touch stop: closing leaves the jobs running.
    QTest::newRow("mode 5, its way") << 5 << Restore::StopTouchOnly << QList<int>{} << 0x02;
    QTest::newRow("mode 5, all slots") << 5 << Restore::AllSlots << QList<int>{0, 1, 2, 3} << 0;
}

void TestBridgeJobService::restoreAsTheRowSays()
{
    QFETCH(int, mode);
    QFETCH(Restore, how);
    QFETCH(QList<int>, putBack);
    QFETCH(int, touchControl);

    ApplicationInterface link;
    QVERIFY(open(link, mode));
    BridgeJobService jobs(link);
    QVERIFY(jobs.saveSlots());
    QVERIFY(jobs.allSlotsSaved());
    const BridgeJobService::Started started = jobs.startStreams(8000);
    QVERIFY(started.touch);
    QVERIFY(started.selfNormalized == DeviceModeTraits::of(mode).selfNormalizedJob.exists());
    if (mode == 1)
        QVERIFY(link.startApproachMode());
    const QByteArray running = slotMemory();
    QVERIFY(running != foundSlots());

    QVERIFY(jobs.restoreSlots(how));
    const QByteArray after = slotMemory();
    const int size = BridgeMemory::JobSlotSize;
    for (int slot = 0; slot < 4; ++slot) {
        const QByteArray expected = (putBack.contains(slot) ? foundSlots() : running).mid(slot * size, size);
        if (slot == 0 && !putBack.contains(0)) {
            QCOMPARE(int(quint8(after.at(0))), touchControl);
            QCOMPARE(after.mid(1, size - 1), expected.mid(1));
        } else {
            QCOMPARE(after.mid(slot * size, size), expected);
        }
    }
    link.disconnectDevice();
}

// Every slot is tried; the first that could not be written is the one told.
void TestBridgeJobService::firstFailingSlotIsReported()
{
    ApplicationInterface link;
    QVERIFY(open(link, 1));
    BridgeJobService jobs(link);
    QVERIFY(jobs.saveSlots());
    QVERIFY(jobs.startStreams().touch);
    kit().failNextCommands(2, 0x05);
    QVERIFY(!jobs.restoreSlots(Restore::AllSlots));
    QCOMPARE(int(jobs.failedSlot()), int(BridgeMemory::TouchJobSlot));
    QCOMPARE(jobs.failedAnswer().mid(2, 1), QByteArray(1, char(0x05)));
    const int size = BridgeMemory::JobSlotSize;
    QCOMPARE(slotMemory().mid(2 * size), foundSlots().mid(2 * size));

    // Forgotten slots are not put back.
    jobs.forgetSlots();
    QVERIFY(!jobs.allSlotsSaved());
    kit().clearCommandLog();
    QVERIFY(jobs.restoreSlots(Restore::AllSlots));
    QVERIFY(kit().commandLog().isEmpty());
    link.disconnectDevice();
}

// Device mode 0's touch job takes the active period's bridge byte: read from
// the controller when the caller has none (8000 / 32.25 gives 0xF8).
void TestBridgeJobService::activePeriodIsReadWhereTheTouchJobFollowsIt()
{
    ApplicationInterface link;
    QVERIFY(open(link, 0));
    kit().setRegisters(0x25, QByteArray::fromHex("401F"));
    BridgeJobService jobs(link);
    const BridgeJobService::Started started = jobs.startStreams();
    QVERIFY(started.activePeriodRead);
    QVERIFY(started.touch);
    QCOMPARE(int(kit().configValue(BridgeMemory::ActivePeriodDivisorByte)), 0xF8);

    // A period given is used as it is, without a read.
    kit().clearCommandLog();
    QVERIFY(jobs.startStreams(64).touch);
    QCOMPARE(int(kit().configValue(BridgeMemory::ActivePeriodDivisorByte)), 0x01);
    for (const QByteArray& command : kit().commandLog())
        QVERIFY2(quint8(command.at(4)) != 0x01, command.toHex(' ').constData());
    link.disconnectDevice();
}

void TestBridgeJobService::nothingStartsWhenTheActivePeriodCannotBeRead()
{
    ApplicationInterface link;
    QVERIFY(open(link, 0));
    BridgeJobService jobs(link);
    kit().clearCommandLog();
    kit().failNextCommands(1, 0x05);
    const BridgeJobService::Started started = jobs.startStreams();
    QVERIFY(!started.activePeriodRead);
    QVERIFY(!started.touch);
    QVERIFY(!started.selfNormalized);
    QCOMPARE(kit().commandLog().size(), 1);
    QCOMPARE(jobs.failedAnswer().mid(2, 1), QByteArray(1, char(0x05)));
    QCOMPARE(slotMemory(), foundSlots());
    link.disconnectDevice();
}

QTEST_MAIN(TestBridgeJobService)
#include "tst_bridgejobservice.moc"
