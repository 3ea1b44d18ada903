// The device-mode table holds the facts that the code decided by comparing
// device modes before: each row here is what a firmware gets today.
#include <QtTest>

#include "protocol/devicemodetraits.h"

using T = DeviceModeTraits;
using Job = DeviceModeTraits::BridgeJob;

// Registering these four types lets QTest::addColumn, QFETCH and QTEST carry them as row values
// and compare them.
Q_DECLARE_METATYPE(T::Layout)
Q_DECLARE_METATYPE(T::SlotRestore)
Q_DECLARE_METATYPE(T::GestureRows)
Q_DECLARE_METATYPE(T::AxisRegisters)

namespace {
// Flattens a job into five bytes in the order the data columns list them, so one comparison checks
// every slot field of a job. A job whose exists() is false becomes an empty array, which matches
// the empty cells of rows without that job. Each field is cut to a char, so only its low eight
// bits take part in the comparison.
QByteArray bytesOf(const Job& job)
{
    const char bytes[] = {char(job.period), char(job.selector), char(job.transaction), char(job.startRegister),
                          char(job.count)};
    return job.exists() ? QByteArray(bytes, sizeof bytes) : QByteArray();
}
}

class TestDeviceModeTraits : public QObject
{
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void identifiers_data();
    void identifiers();
    void modesOutsideTheTableAreUnknown();
};

// Holds one row for each mode from 0 to 7, plus mode 8 in the "unknown" row. The columns hold only
// the values that differ freely between modes. The fields that follow from asksCoordinates or from
// the mode number are checked in rows() by formula instead.
void TestDeviceModeTraits::rows_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<T::Layout>("layout");
    // Slot bytes 0 to 4 (period, selector, transactionID, start, count) of
    // the touch, self raw and self normalized jobs; empty: no such job.
    QTest::addColumn<QByteArray>("touch");
    QTest::addColumn<QByteArray>("selfRaw");
    QTest::addColumn<QByteArray>("selfNormalized");
    QTest::addColumn<T::SlotRestore>("restore");
    // Flags, one letter each or '-': a approach job started, c coordinates
    // asked, y Y counted bottom-up, r reports routed, l every report logged,
    // s touch job has a stop, p touch job follows the active period.
    QTest::addColumn<QString>("flags");
    QTest::addColumn<T::AxisRegisters>("axis");
    QTest::addColumn<T::GestureRows>("gestureRows");

    using L = T::Layout;
    using R = T::SlotRestore;
    using A = T::AxisRegisters;
    using G = T::GestureRows;
    // Rows 1 to 7 and the unknown row share this touch job, and rows 1 and 4 share the raw and
    // normalized jobs. Naming the bytes once keeps a change to a shared slot in one place.
    const QByteArray shortTouch = QByteArray::fromHex("0200001006");
    const QByteArray rawB = QByteArray::fromHex("100401A32C");
    const QByteArray normalizedB = QByteArray::fromHex("1004058C16");
    // Mode 0 is the only row with its own touch, raw and normalized bytes, the
    // StopTouchThenOtherSlots restore and the p flag.
    QTest::newRow("0") << 0 << L::A << QByteArray::fromHex("1000001007") << QByteArray::fromHex("0C0001901E")
                       << QByteArray::fromHex("0C0005800F") << R::StopTouchThenOtherSlots << "---r-sp"
                       << A::InvertAxis << G::A;
    QTest::newRow("1") << 1 << L::B << shortTouch << rawB << normalizedB << R::AllSlots << "a-yr-s-"
                       << A::InvertAxisReported << G::B;
    QTest::newRow("2") << 2 << L::B << shortTouch << QByteArray() << QByteArray() << R::AllSlots << "-----s-"
                       << A::InvertAxis << G::Unchanged;
    QTest::newRow("3") << 3 << L::B << shortTouch << QByteArray() << QByteArray() << R::AllSlots << "-----s-"
                       << A::InvertAxis << G::Unchanged;
    QTest::newRow("4") << 4 << L::B << shortTouch << rawB << normalizedB << R::AllSlots << "-cy--s-"
                       << A::GestureThresholds << G::BThresholds;
    QTest::newRow("5") << 5 << L::B << shortTouch << QByteArray() << QByteArray() << R::StopTouchOnly << "-c-r---"
                       << A::GestureThresholds << G::BThresholds;
    QTest::newRow("6") << 6 << L::B << shortTouch << QByteArray() << QByteArray() << R::StopTouchOnly << "-c-r---"
                       << A::GestureThresholds << G::BThresholds;
    QTest::newRow("7") << 7 << L::C << shortTouch << QByteArray() << QByteArray() << R::StopTouchOnly << "---rls-"
                       << A::InvertAxis << G::C;
    // The unknown row equals the rows of modes 2 and 3 in every column.
    QTest::newRow("unknown") << 8 << L::B << shortTouch << QByteArray() << QByteArray() << R::AllSlots << "-----s-"
                             << A::InvertAxis << G::Unchanged;
}

void TestDeviceModeTraits::rows()
{
    QFETCH(int, mode);
    // For modes 0 to 7 the deviceMode check proves that the lookup returned the row of that very
    // mode rather than some other row.
    const T& row = T::of(mode);
    QCOMPARE(row.deviceMode, mode);
    QTEST(row.layout, "layout");
    QTEST(bytesOf(row.touchJob), "touch");
    QTEST(bytesOf(row.selfRawJob), "selfRaw");
    QTEST(bytesOf(row.selfNormalizedJob), "selfNormalized");
    // The approach job's slot bytes are the same in every row. The rows differ only in the a flag.
    QCOMPARE(bytesOf(row.approachJob), QByteArray::fromHex("0C00070701"));
    QTEST(row.slotRestore, "restore");
    // Builds a seven-character string in the order of the flags column, so one QTEST message shows
    // every flag that differs. For example, mode 1 gives "a-yr-s-": approach job started, Y
    // counted bottom-up, reports routed, touch job stops.
    QString flags;
    flags += row.startsApproachJob ? 'a' : '-';
    flags += row.asksCoordinates ? 'c' : '-';
    flags += row.yOrientation == T::YOrientation::BottomUp ? 'y' : '-';
    flags += row.routesReports ? 'r' : '-';
    flags += row.logsEveryReport ? 'l' : '-';
    flags += row.touchJobStops ? 's' : '-';
    flags += row.touchJobFollowsActivePeriod ? 'p' : '-';
    QTEST(flags, "flags");
    QTEST(row.axisRegisters, "axis");
    QTEST(row.gestureRows, "gestureRows");

    // The controls an opening changes: mode 1 enables the sensor tab and
    // the firmware update, mode 0 disables both, the coordinate firmwares
    // disable the sensor tab, the controller commands, the axis inversion
    // and the filter size.
    const bool coordinateFirmware = row.asksCoordinates;
    // asksCoordinates holds only for modes 4, 5 and 6, and these three fields must equal it
    // exactly.
    QCOMPARE(row.disablesControllerCommands, coordinateFirmware);
    QCOMPARE(row.disablesAxisInversion, coordinateFirmware);
    QCOMPARE(row.hidesFilterSize, coordinateFirmware);
    // Mode 1 enables the sensor controls, while mode 0 and modes 4 to 6 disable them; every other
    // row keeps them. For example, mode 5 is not 1 but is a coordinate firmware, so it gets
    // Disable.
    const T::Change sensor = mode == 1 ? T::Change::Enable
        : (mode == 0 || coordinateFirmware) ? T::Change::Disable : T::Change::Keep;
    QCOMPARE(row.sensorControls, sensor);
    // Only modes 0 and 1 change the firmware update control; all the others, the unknown mode
    // included, keep it.
    QCOMPARE(row.updateFirmware, mode == 1 ? T::Change::Enable : mode == 0 ? T::Change::Disable : T::Change::Keep);
    // Mode 4 both shows the axis inversion control and disables it, since it is a coordinate
    // firmware that is not 5 or 6.
    QCOMPARE(row.showsAxisInversion, mode != 0 && mode != 5 && mode != 6);
    QCOMPARE(row.oneContactThreshold, mode == 6);
    QCOMPARE(row.twoFingers, mode == 6);
    QCOMPARE(row.tracesCoordinates, mode == 5 || mode == 6);
    QCOMPARE(row.drawsYUpwards, mode == 5 || mode == 6);
    QCOMPARE(row.gestureTimersInWholePeriods, mode == 5 || mode == 6);
    QCOMPARE(row.drawsGestureRecogniser, mode == 1 || mode == 4 || mode == 5 || mode == 6 || mode == 7);
    // The Y channels are listed backwards for every row except mode 0, the unknown mode 8
    // included.
    QCOMPARE(row.yChannelsListedBackwards, mode != 0);
    QCOMPARE(row.baselineRegisterOfItsOwn, mode == 7);
    // Only modes 2, 3 and 8, whose rows are identical, lack a layout of their own.
    QCOMPARE(row.layoutOfItsOwn, mode == 0 || mode == 1 || mode == 4 || mode == 5 || mode == 6 || mode == 7);
    QCOMPARE(row.configureReadsPinMap, mode == 1);
    // Gesture table A goes to modes 0 and 7, B to mode 1 and the coordinate modes 4 to 6, and None
    // to 2, 3 and 8. This is a separate field from gestureRows: mode 7 has table A but rows C.
    const T::GestureTable gestures = (mode == 0 || mode == 7) ? T::GestureTable::A
        : (mode == 1 || coordinateFirmware) ? T::GestureTable::B : T::GestureTable::None;
    QCOMPARE(row.gestureTable, gestures);
}

// Each identifier goes through both lookups. The fallback lookup differs only for 0xFF, 0x50 and
// 0x51, which it sends to mode 8. Identifiers that neither lookup knows, zero included, give 8
// from both.
void TestDeviceModeTraits::identifiers_data()
{
    QTest::addColumn<int>("identifier");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("fallbackMode");

    QTest::newRow("0x12") << 0x12 << 0 << 0;
    QTest::newRow("0x20") << 0x20 << 1 << 1;
    QTest::newRow("0xff") << 0xFF << 2 << 8;
    QTest::newRow("0x30") << 0x30 << 4 << 4;
    QTest::newRow("0x50") << 0x50 << 5 << 8;
    QTest::newRow("0x51") << 0x51 << 6 << 8;
    QTest::newRow("0x6f") << 0x6F << 7 << 7;
    QTest::newRow("unknown 0xa5") << 0xA5 << 8 << 8;
    QTest::newRow("none 0x0000") << 0x0000 << 8 << 8;
}

void TestDeviceModeTraits::identifiers()
{
    QFETCH(int, identifier);
    QTEST(T::modeForIdentifier(quint16(identifier)), "mode");
    QTEST(T::modeForFallbackIdentifier(quint16(identifier)), "fallbackMode");
}

void TestDeviceModeTraits::modesOutsideTheTableAreUnknown()
{
    // Negative modes and modes past the unknown row, 9 included, all give the row whose deviceMode
    // is T::Unknown.
    for (int mode : {-1, 9, 1000})
        QCOMPARE(T::of(mode).deviceMode, T::Unknown);
}

// A QCoreApplication is enough here, since nothing in the test draws.
QTEST_GUILESS_MAIN(TestDeviceModeTraits)
#include "tst_devicemodetraits.moc"
