/*
 * Checks, without a running application, how register reports reach the settings panels and views
 * in each device mode. It covers RegisterRouter's fixed table, its lookup and its dispatch to
 * sinks; the active period sample, which turns the two period registers into a bridge command; and
 * the job slot backup, which turns a stored answer into a restore command. RegisterMap is then
 * held to the routing: the blocks loaded per mode and the controls at each address. Cross-checks
 * require every route to match a reported map entry, every reported register to be loaded, and
 * every reported address to pass ShownRegisters. Most checks loop over every device mode and all
 * 256 byte addresses, so a table edit fails with the exact mode and address that disagree.
 */
#include <QtTest>

#include "app/activeperiodsample.h"
#include "protocol/bridgejobslotbackup.h"
#include "app/registerrouter.h"
#include "config/registermap.h"
#include "link/shownregisters.h"

namespace {

// Renders deliveries as target names joined by commas in call order, each followed by "(a)" when
// it keeps the address, and "-" when there are none; for example "SV(a),SS(a)". Comparing these
// strings checks the targets, their order and the address flag at once.
QString describe(const QVector<RegisterRouter::Delivery>& deliveries)
{
    if (deliveries.isEmpty())
        return QStringLiteral("-");
    QStringList parts;
    for (const auto& d : deliveries)
        parts << QString::fromLatin1(RegisterRouter::targetName(d.target)) + (d.withAddress ? "(a)" : "");
    return parts.join(',');
}

// Each int is cut to its low eight bits by the char conversion, so bytes such as 0xAA or 0xF8 can
// be written as plain numbers.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Device modes in which the router delivers nothing at any address; routesByDeviceMode checks each
// of them against every row.
const QList<int> SilentModes = {2, 3, 4, 8};

} // namespace

class TestRegisterRouting : public QObject
{
    Q_OBJECT

private slots:
    void routesByDeviceMode_data();
    void routesByDeviceMode();
    void addressesOutsideTheTableAreDropped();
    void everyAddressHasAtMostOneRoute();
    void routeCallsSinksInOrderAndSkipsMissingOnes();

    void activePeriodSample_data();
    void activePeriodSample();

    void jobSlotBackupBuildsRestoreCommands();

    void guiRegisterBlocks_data();
    void guiRegisterBlocks();
    void registerMapEntriesByDeviceMode_data();
    void registerMapEntriesByDeviceMode();
    void routesAgreeWithTheRegisterMap();
    void guiRegisterLoadCoversEveryReportedRegister();
    void reportedRegistersPassTheLink();
};

// The routing, row by row, as the panels expect it: receivers in call order;
// "(a)" marks a receiver that keeps the address (a 16-bit pair, a table row).
void TestRegisterRouting::routesByDeviceMode_data()
{
    // Modes 5 and 6 share a column because their routing is expected to be identical.
    QTest::addColumn<QList<int>>("addresses");
    QTest::addColumn<QString>("mode0");
    QTest::addColumn<QString>("mode1");
    QTest::addColumn<QString>("modes56");
    QTest::addColumn<QString>("mode7");

    const QString channels = "GV,SV,TV,SS";
    const QString thresholds = "TS,GV,SV,TV";
    QTest::newRow("channel counts") << QList<int>{0x20, 0x21} << channels << channels << channels << channels;
    QTest::newRow("scan count") << QList<int>{0x22} << "TS" << "TS" << "TS" << "TS";
    QTest::newRow("thresholds") << QList<int>{0x23, 0x24} << thresholds << thresholds << thresholds << thresholds;
    // Only mode 0 also feeds the active period sample, and both of its deliveries keep the
    // address.
    QTest::newRow("active period") << QList<int>{0x25, 0x26} << "GV(a),sample(a)" << "GV(a)" << "GV(a)" << "GV(a)";
    // In mode 7, 0x27 goes to TS without the address, and 0x28 goes nowhere.
    QTest::newRow("idle period / filter size") << QList<int>{0x27} << "GV(a)" << "GV(a)" << "GV(a)" << "TS";
    QTest::newRow("idle period high") << QList<int>{0x28} << "GV(a)" << "GV(a)" << "GV(a)" << "-";
    QTest::newRow("coordinate info") << QList<int>{0x29} << "-" << "-" << "-" << "-";
    QTest::newRow("gesture mask") << QList<int>{0x2A, 0x2B} << "-" << "-" << "-" << "GS(a)";
    QTest::newRow("C swipe and tap distance") << QList<int>{0x2D, 0x2E, 0x30} << "-" << "-" << "-" << "GV,GS";
    QTest::newRow("C gesture panel only") << QList<int>{0x2F, 0x33, 0x34, 0x36} << "-" << "-" << "-" << "GS";
    QTest::newRow("C tap hold time") << QList<int>{0x31, 0x32} << "-" << "-" << "-" << "GS(a)";
    QTest::newRow("C gaps") << QList<int>{0x2C, 0x35} << "-" << "-" << "-" << "-";
    QTest::newRow("A/B gesture block") << QList<int>{0x37, 0x3A, 0x3B, 0x3E, 0x3F, 0x40} << "GS" << "GV,GS" << "GV,GS" << "-";
    QTest::newRow("click and cover time") << QList<int>{0x38, 0x39} << "GS" << "GV,GS" << "GV,GS" << "GS";
    QTest::newRow("A tap hold time low") << QList<int>{0x3C} << "GS(a)" << "-" << "-" << "-";
    QTest::newRow("A tap hold high / B tap area") << QList<int>{0x3D} << "GS(a)" << "GV,GS" << "GV,GS" << "-";
    QTest::newRow("wheel quadrant counts") << QList<int>{0x41, 0x42} << "GS" << "GS" << "GS" << "-";
    QTest::newRow("invert axes / pinch and palm") << QList<int>{0x43, 0x44} << "-" << "TS" << "GS" << "-";
    QTest::newRow("mode 1 pinch zoom") << QList<int>{0x45} << "-" << "GS" << "-" << "-";
    // The pin map rows route with the address in modes 1, 5 and 6, while 0x74 and 0x8C on either
    // side route nothing.
    QTest::newRow("pin map") << QList<int>{0x75, 0x80, 0x8A, 0x8B} << "-" << "SV(a),SS(a)" << "SV(a),SS(a)" << "-";
    QTest::newRow("around the pin map") << QList<int>{0x74, 0x8C} << "-" << "-" << "-" << "-";
}

void TestRegisterRouting::routesByDeviceMode()
{
    QFETCH(QList<int>, addresses);
    QFETCH(QString, mode0);
    QFETCH(QString, mode1);
    QFETCH(QString, modes56);
    QFETCH(QString, mode7);

    for (int address : addresses) {
        // Labels a failure with the address in hexadecimal.
        const QByteArray where = QByteArray::number(address, 16);
        QVERIFY2(describe(RegisterRouter::deliveriesFor(0, address)) == mode0, where);
        QVERIFY2(describe(RegisterRouter::deliveriesFor(1, address)) == mode1, where);
        QVERIFY2(describe(RegisterRouter::deliveriesFor(5, address)) == modes56, where);
        QVERIFY2(describe(RegisterRouter::deliveriesFor(6, address)) == modes56, where);
        QVERIFY2(describe(RegisterRouter::deliveriesFor(7, address)) == mode7, where);
        // A silent mode must route nothing, even for an address that other modes route.
        for (int silent : SilentModes)
            QVERIFY2(RegisterRouter::deliveriesFor(silent, address).isEmpty(), where + " mode " + QByteArray::number(silent));
    }
}

void TestRegisterRouting::addressesOutsideTheTableAreDropped()
{
    // Covers addresses below and above the table, gaps inside it, and 0x100 and 0x120, which
    // exceed a byte, across modes 0 to 8.
    const QList<int> outside = {0x00, 0x03, 0x13, 0x1F, 0x46, 0x50, 0x74, 0x8C, 0xF0, 0xFE, 0xFF, 0x100, 0x120};
    for (int address : outside) {
        for (int mode = 0; mode <= 8; ++mode)
            QVERIFY2(RegisterRouter::deliveriesFor(mode, address).isEmpty(),
                     QByteArray::number(address, 16) + " mode " + QByteArray::number(mode));
    }
    // Modes -1 and 9 lie outside the mode range and route nothing, even at 0x20, which every
    // routing mode routes.
    QVERIFY(RegisterRouter::deliveriesFor(-1, 0x20).isEmpty());
    QVERIFY(RegisterRouter::deliveriesFor(9, 0x20).isEmpty());
}

// Two routes matching the same report would leave the second one dead.
void TestRegisterRouting::everyAddressHasAtMostOneRoute()
{
    // For each mode and byte address, counts the table rows whose mode mask holds the mode and
    // whose inclusive first-to-last range covers the address; a count of two or more fails with
    // the address and mode.
    for (int mode = 0; mode <= 8; ++mode) {
        for (int address = 0; address <= 0xFF; ++address) {
            int matches = 0;
            for (const auto& route : RegisterRouter::table()) {
                if ((route.deviceModes & RegisterMap::modeBit(mode)) && address >= route.first && address <= route.last)
                    ++matches;
            }
            QVERIFY2(matches <= 1, QByteArray::number(address, 16) + " mode " + QByteArray::number(mode));
        }
    }
}

void TestRegisterRouting::routeCallsSinksInOrderAndSkipsMissingOnes()
{
    RegisterRouter router;
    QStringList calls;
    // recorder yields a sink that logs "name address=value", the address in hexadecimal and the
    // value in decimal; TS given 0x23 and 77 logs "TS 23=77".
    auto recorder = [&calls](const char* name) {
        return [&calls, name](quint32 address, quint32 value) {
            calls << QStringLiteral("%1 %2=%3").arg(name).arg(address, 0, 16).arg(value);
        };
    };
    router.setSink(RegisterRouter::TouchSettings, recorder("TS"));
    router.setSink(RegisterRouter::SensorVisualization, recorder("SV"));
    router.setSink(RegisterRouter::TouchVisualization, recorder("TV"));
    // The gestures view has no sink: its delivery is skipped, the others run.
    router.route(1, 0x23, 77);
    // Mode 1 routes 0x23 to TS, GV, SV and TV. GV has no sink, so the other three run in table
    // order, and each still receives the address, although this route does not mark it.
    QCOMPARE(calls, QStringList({"TS 23=77", "SV 23=77", "TV 23=77"}));

    calls.clear();
    router.route(4, 0x23, 77);  // device mode 4 routes nothing
    router.route(1, 0x29, 1);   // not in the table
    QVERIFY(calls.isEmpty());
    // hasSink reflects setSink calls only, and GesturesSettings never got one.
    QVERIFY(router.hasSink(RegisterRouter::TouchSettings));
    QVERIFY(!router.hasSink(RegisterRouter::GesturesSettings));
}

// Reports of 0x25 (low) and 0x26 (high), each giving the bridge byte 0x13
// written with the period / 32.25, truncated.
void TestRegisterRouting::activePeriodSample_data()
{
    QTest::addColumn<QList<int>>("reports");  // address << 8 | value
    QTest::addColumn<QList<int>>("expectedBytes");
    QTest::addColumn<int>("finalValue");

    // Traced: 0x40 alone is 64, and 64 / 32.25 truncates to 1; the high byte 0x1F then makes
    // 0x1F40 = 8000, and 8000 / 32.25 truncates to 248, which is 0xF8.
    QTest::newRow("low then high") << QList<int>{0x2540, 0x261F} << QList<int>{0x01, 0xF8} << 0x1F40;
    // High first: 0x1F00 = 7936 gives 246 (0xF6), and the low byte then completes 8000.
    QTest::newRow("high then low") << QList<int>{0x261F, 0x2540} << QList<int>{0xF6, 0xF8} << 0x1F40;
    // 0x99 = 153 gives 4; 0x0C99 = 3225 gives exactly 100, which is 0x64.
    QTest::newRow("3225 is 100") << QList<int>{0x2599, 0x260C} << QList<int>{0x04, 0x64} << 3225;
    // The second low report overwrites the first: 0xFF gives 7, then 0x10 = 16 gives 0, and the
    // value ends at 0x10 rather than at a sum.
    QTest::newRow("a byte is replaced, not added") << QList<int>{0x25FF, 0x2510} << QList<int>{0x07, 0x00} << 0x10;
    // 0xFFFF = 65535 gives 2032 (0x7F0), and only its low byte, 0xF0, fits in the command.
    QTest::newRow("full scale keeps the low byte of 2032") << QList<int>{0x25FF, 0x26FF} << QList<int>{0x07, 0xF0} << 0xFFFF;
}

void TestRegisterRouting::activePeriodSample()
{
    QFETCH(QList<int>, reports);
    QFETCH(QList<int>, expectedBytes);
    QFETCH(int, finalValue);

    // A new sample starts at zero, and every accepted report yields a complete command for the
    // value so far, so the expected byte is checked after each report.
    ActivePeriodSample sample;
    QCOMPARE(sample.value(), 0u);
    for (int i = 0; i < reports.size(); ++i) {
        QVERIFY(sample.update(quint32(reports[i] >> 8), quint32(reports[i] & 0xFF)));
        QCOMPARE(sample.bridgeCommand(), bytes({0x01, 0x05, 0x04, 0xCE, 0x80, 0x13, expectedBytes[i]}));
    }
    QCOMPARE(int(sample.value()), finalValue);
    // An address outside the pair, here 0x27, is refused and leaves the value unchanged.
    QVERIFY(!sample.update(0x27, 0x55));
    QCOMPARE(int(sample.value()), finalValue);
}

void TestRegisterRouting::jobSlotBackupBuildsRestoreCommands()
{
    // Four job slot addresses, ten apart.
    QCOMPARE(BridgeJobSlotBackup::slotAddresses(), QVector<quint8>({0x20, 0x2A, 0x34, 0x3E}));

    BridgeJobSlotBackup backup;
    // Nothing has been stored yet, so there is no restore command.
    QVERIFY(backup.restoreCommand(0x20).isEmpty());

    const QByteArray slotBytes = bytes({0x02, 0x00, 0x00, 0x10, 0x06, 0x00, 0x00, 0x00, 0x00, 0x09});
    // The answer is four header bytes, the slot address 0x20 among them, followed by the slot's
    // own bytes.
    const QByteArray answer = bytes({0xAA, 0x81, 0x00, 0x20}) + slotBytes;
    // The restore frame's second and third bytes are the data length plus four and plus three: 14
    // and 13 for ten bytes, 16 and 15 for twelve, 4 and 3 for none.
    backup.storeAnswer(0x20, answer);
    // The length bytes count all ten slot bytes, so the bridge takes the last one too.
    QCOMPARE(backup.restoreCommand(0x20), bytes({0x01, 0x0E, 0x0D, 0xAA, 0x80, 0x20}) + slotBytes);
    // Storing one slot leaves the other slots empty.
    QVERIFY(backup.restoreCommand(0x2A).isEmpty());

    // A later read replaces the command, whatever it carries: every byte from
    // the fifth on, none cut off, and a header-only answer puts back nothing.
    const QByteArray longer = bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    backup.storeAnswer(0x20, bytes({0xAA, 0x81, 0x00, 0x20}) + longer);
    QCOMPARE(backup.restoreCommand(0x20), bytes({0x01, 0x10, 0x0F, 0xAA, 0x80, 0x20}) + longer);
    backup.storeAnswer(0x20, bytes({0xAA, 0x81, 0x00, 0x20}));
    QCOMPARE(backup.restoreCommand(0x20), bytes({0x01, 0x04, 0x03, 0xAA, 0x80, 0x20}));

    // An answer stored under 0x21, which is not a slot address, yields no restore command.
    backup.storeAnswer(0x21, answer);
    QVERIFY(backup.restoreCommand(0x21).isEmpty());
}

void TestRegisterRouting::guiRegisterBlocks_data()
{
    QTest::addColumn<int>("deviceMode");
    QTest::addColumn<QList<int>>("blocks");  // start << 8 | count

    // Layout B loads 0x20 to 0x2A, 0x37 to 0x47 and 0x75 to 0x8A.
    const QList<int> layoutB = {0x200B, 0x3711, 0x7516};
    // Mode 0 loads 0x20 to 0x2A and 0x37 to 0x42; mode 7 loads 0x20 to 0x2B and 0x2D to 0x3B.
    QTest::newRow("A") << 0 << QList<int>{0x200B, 0x370C};
    QTest::newRow("C") << 7 << QList<int>{0x200C, 0x2D0F};
    // Every other mode loads layout B, including the modes that route nothing.
    for (int mode : {1, 2, 3, 4, 5, 6, 8})
        QTest::newRow(qPrintable(QStringLiteral("B, mode %1").arg(mode))) << mode << layoutB;
}

void TestRegisterRouting::guiRegisterBlocks()
{
    QFETCH(int, deviceMode);
    QFETCH(QList<int>, blocks);
    QList<int> actual;
    for (const auto& block : RegisterMap::guiRegisterBlocks(deviceMode))
        actual << (block.start << 8 | block.count);
    QCOMPARE(actual, blocks);
}

// The same address means different things in different device modes.
void TestRegisterRouting::registerMapEntriesByDeviceMode_data()
{
    QTest::addColumn<int>("deviceMode");
    QTest::addColumn<int>("address");
    QTest::addColumn<QStringList>("controls");

    // Address 0x43 names a different control in mode 1 than in mode 5.
    QTest::newRow("mode 1 invert X") << 1 << 0x43 << QStringList{"invertXAxisCheckBox"};
    QTest::newRow("mode 5 pinch zoom") << 5 << 0x43 << QStringList{"pinchZoomThresholdSpinBox"};
    QTest::newRow("mode 6 palm detection") << 6 << 0x44 << QStringList{"palmDetectionThresholdSpinBox"};
    QTest::newRow("mode 1 pinch zoom at 0x45") << 1 << 0x45 << QStringList{"pinchZoomThresholdSpinBox"};
    QTest::newRow("A tap hold time high byte") << 0 << 0x3D << QStringList{"tapHoldTimeSpinBox"};
    QTest::newRow("B tap area") << 1 << 0x3D << QStringList{"tapDistanceThresholdSpinBox"};
    // An empty list means that the mode has no control at that address.
    QTest::newRow("B has no 0x3C") << 1 << 0x3C << QStringList{};
    QTest::newRow("C filter size") << 7 << 0x27 << QStringList{"filterSizeSpinBox"};
    QTest::newRow("C gesture mask high byte") << 7 << 0x2B << QStringList{"gestureMaskSpinBox"};
    QTest::newRow("C swipe distance at 0x2D") << 7 << 0x2D << QStringList{"horizontalSwipeDistanceSpinBox"};
    QTest::newRow("A swipe distance at 0x37") << 0 << 0x37 << QStringList{"horizontalSwipeDistanceSpinBox"};
    QTest::newRow("pin map, last row") << 6 << 0x8B << QStringList{"configurePinsTableWidget"};
    // Mode 2 routes no reports, yet its map still names common registers such as 0x23.
    QTest::newRow("mode 2 names only common registers") << 2 << 0x37 << QStringList{};
    QTest::newRow("mode 2 common threshold") << 2 << 0x23 << QStringList{"touchThresholdXSpinBox"};
}

void TestRegisterRouting::registerMapEntriesByDeviceMode()
{
    QFETCH(int, deviceMode);
    QFETCH(int, address);
    QFETCH(QStringList, controls);
    QStringList actual;
    // Control names are compared in the order that entriesAt returns them.
    for (const auto* entry : RegisterMap::entriesAt(deviceMode, quint8(address)))
        actual << QString::fromLatin1(entry->control);
    QCOMPARE(actual, controls);
}

// The routing is a table of its own (it keeps the order in which each
// register's receivers are called); whom it feeds must be what the register
// map says: the control's panel and the views of every reported register,
// with the address for a register of a wider parameter, nothing else.
void TestRegisterRouting::routesAgreeWithTheRegisterMap()
{
    using RR = RegisterRouter;
    // Maps a map panel to its router target. None gives TargetCount, which is never used, because
    // entries without a panel skip this call.
    const auto panelTarget = [](RegisterMap::Panel panel) {
        switch (panel) {
        case RegisterMap::Panel::TouchSettings:
            return RR::TouchSettings;
        case RegisterMap::Panel::GesturesSettings:
            return RR::GesturesSettings;
        case RegisterMap::Panel::SensorSettings:
            return RR::SensorSettings;
        case RegisterMap::Panel::None:
            break;
        }
        return RR::TargetCount;
    };
    for (int mode = 0; mode < RegisterMap::DeviceModeCount; ++mode) {
        for (int address = 0; address <= 0xFF; ++address) {
            QStringList expected;
            // A mode that routes no reports expects nothing, so the router must also return
            // nothing for it.
            if (RegisterMap::routesReports(mode)) {
                for (const auto* entry : RegisterMap::entriesAt(mode, quint8(address))) {
                    // An unreported entry expects no route.
                    if (!entry->reported)
                        continue;
                    QVector<RR::Target> targets;
                    if (entry->panel != RegisterMap::Panel::None)
                        targets << panelTarget(entry->panel);
                    if (entry->views & RegisterMap::TouchView)
                        targets << RR::TouchVisualization;
                    if (entry->views & RegisterMap::SensorView)
                        targets << RR::SensorVisualization;
                    if (entry->views & RegisterMap::GestureView)
                        targets << RR::GesturesVisualization;
                    for (RR::Target target : targets)
                        expected << describe({RR::Delivery{target, entry->width > 1}});
                }
            }
            QStringList actual;
            for (const auto& delivery : RR::deliveriesFor(mode, quint32(address))) {
                // The active period sample has no counterpart in the map, so it is left out here;
                // routesByDeviceMode checks it.
                if (delivery.target != RR::ActivePeriodSample)
                    actual << describe({delivery});
            }
            // Sorting makes this a comparison of sets: call order is checked by
            // routesByDeviceMode, not here.
            expected.sort();
            actual.sort();
            QVERIFY2(actual == expected, qPrintable(QStringLiteral("mode %1, address 0x%2: routed %3, map %4")
                                                        .arg(mode)
                                                        .arg(address, 0, 16)
                                                        .arg(actual.join(','), expected.join(','))));
        }
    }
}

// Every register whose report the routing hands on is read by the load of
// its device mode (the pin map's 23rd register, which no table row shows,
// apart).
void TestRegisterRouting::guiRegisterLoadCoversEveryReportedRegister()
{
    // The last pin map register that the load reads; the addresses after it up to PinMapLast are
    // skipped.
    const int lastPinRow = RegisterMap::PinMapFirst + RegisterMap::PinMapReadCount - 1;
    for (int mode = 0; mode < RegisterMap::DeviceModeCount; ++mode) {
        if (!RegisterMap::routesReports(mode))
            continue;
        const auto blocks = RegisterMap::guiRegisterBlocks(mode);
        // Checks half-open ranges: a block of 0x0B registers from 0x20 covers 0x20 to 0x2A but not
        // 0x2B.
        const auto loaded = [&blocks](int address) {
            for (const auto& block : blocks) {
                if (address >= block.start && address < block.start + block.count)
                    return true;
            }
            return false;
        };
        for (int address = 0; address <= 0xFF; ++address) {
            if (address > lastPinRow && address <= RegisterMap::PinMapLast)
                continue;
            bool reported = false;
            for (const auto* entry : RegisterMap::entriesAt(mode, quint8(address)))
                reported = reported || entry->reported;
            if (reported)
                QVERIFY2(loaded(address), qPrintable(QStringLiteral("mode %1, 0x%2").arg(mode).arg(address, 0, 16)));
        }
    }
}

// The link hands on register reports only of the ranges the panels show; a
// register the map reports outside them would never reach its control.
void TestRegisterRouting::reportedRegistersPassTheLink()
{
    // Unlike the load check, this one covers every device mode, including those that route
    // nothing.
    for (int mode = 0; mode < RegisterMap::DeviceModeCount; ++mode) {
        for (int address = 0; address <= 0xFF; ++address) {
            for (const auto* entry : RegisterMap::entriesAt(mode, quint8(address))) {
                if (entry->reported)
                    QVERIFY2(ShownRegisters::contains(quint32(address)),
                             qPrintable(QStringLiteral("0x%1").arg(address, 0, 16)));
            }
        }
    }
}

// QTEST_APPLESS_MAIN creates no application object; everything tested here is static tables and
// plain objects, and no widgets are made.
QTEST_APPLESS_MAIN(TestRegisterRouting)
#include "tst_registerrouting.moc"
