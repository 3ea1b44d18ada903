// Decoding, queueing and recording of the transaction processor, without a kit:
// packets go straight into the worker or into receivedDataSlot.
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

#include "protocol/packetdecodeworker.h"
#include "protocol/transactionprocessor.h"
#include "tests/support/bytes.h"

namespace {
// Wraps a braced list as a QVector<quint32> so that expected channel values fit in a QVariant. An
// empty list gives an empty vector, which the "raw, no values" row needs.
QVector<quint32> words(std::initializer_list<quint32> values)
{
    return QVector<quint32>(values);
}

using Registers = QList<QPair<quint32, quint32>>;

// The lines of the recording file without their "HH:mm:ss:zzz" time stamps,
// which must be present and well formed.
QStringList linesOfFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened yields the single line "<no file>". A comparison against
    // expected lines then fails with a readable value instead of seeing an empty list.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {QStringLiteral("<no file>")};
    const QString text = QString::fromUtf8(file.readAll());
    QStringList lines = text.split(QLatin1Char('\n'));
    // Splitting text that ends in a newline leaves an empty last element. Dropping it makes
    // "a\nb\n" two lines, not three.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // The pattern is anchored at the start and matches exactly twelve characters, two digits three
    // times plus three digits with three colons. Being static, it is built once for all calls.
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d"));
    QStringList result;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = stamp.match(line);
        // mid(12) cuts exactly the stamp. A line "01:02:03:004, Raw Channel Signal, " becomes ",
        // Raw Channel Signal, ". A line without a stamp keeps its text behind a marker, so any
        // comparison fails and shows it.
        result.append(match.hasMatch() ? line.mid(12) : QStringLiteral("<no time stamp> ") + line);
    }
    return result;
}
}

Q_DECLARE_METATYPE(Registers)

class TestTransactionProcessor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void touchPackets_data();
    void touchPackets();
    void channelPackets_data();
    void channelPackets();
    void registerReports_data();
    void registerReports();
    void otherCommandsAreNotDecoded();
    void stalledGuiHoldsWorkerBack();
    void queueDropsOldestWhenFull();
    void packetsKeepTheirOrderThroughTheWorker();
    void framesThatArriveTogetherWakeTheWorkerAtTheirEnd();
    void aReadBackNeverAnswersARead_data();
    void aReadBackNeverAnswersARead();
    void aLostReadBackDoesNotTakeALaterRead();
    void anAnswerFromAReadingThreadComesAfterTheStreamBeforeIt_data();
    void anAnswerFromAReadingThreadComesAfterTheStreamBeforeIt();
    void recordingFileIsOnTheDesktop();
    void recordedLines_data();
    void recordedLines();
    void recordingTwiceAppends();
    void recordingThatCannotOpenIsNotRecording();

private:
    // Serves as the home directory for every test in this class. It is removed when the test
    // object is destroyed, taking any recording file with it.
    QTemporaryDir home;
};

void TestTransactionProcessor::initTestCase()
{
    // initTestCase runs before every other test, so each TransactionProcessor built afterwards
    // finds its recording path under this folder.
    QVERIFY(home.isValid());
    // The recording goes to the desktop folder; point the home directory (and
    // the user-dirs file) at a folder this test owns.
    qputenv("HOME", home.path().toUtf8());
    // QStandardPaths on Linux can take the desktop location from the user-dirs file under the
    // config home. Pointing that at the temporary folder keeps the user's own setting from moving
    // the expected path.
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qRegisterMetaType<Registers>();
}

// The rows pin which packet lengths give touches: 10 and 11 bytes give one finger, 13 give two,
// and 9, 12 or a bare header give nothing. In every row a gesture comes out exactly when bit 0x02
// of the touch state byte (byte 4) is set: 0x03, 0x02 and 0x13 have it, 0x01 does not. The gesture
// is the two bytes after the positions, and the eleventh byte of a mode 0 frame is ignored.
void TestTransactionProcessor::touchPackets_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("touch");
    QTest::addColumn<QByteArray>("gesture");

    // header 00 01 00, start register 10, touch state, position bytes ...
    QTest::newRow("one finger") << bytes({0, 1, 0, 0x10, 0x01, 0x20, 0x18, 0x0C, 0x55, 0x66})
                                << bytes({0x01, 0x20, 0x18, 0x0C}) << QByteArray();
    QTest::newRow("one finger with gesture") << bytes({0, 1, 0, 0x10, 0x03, 0x20, 0x18, 0x0C, 0x10, 0x02})
                                             << bytes({0x03, 0x20, 0x18, 0x0C}) << bytes({0x10, 0x02});
    QTest::newRow("device mode 0, eleven bytes") << bytes({0, 1, 0, 0x10, 0x01, 0x20, 0x18, 0x0C, 0x55, 0x66, 0x77})
                                                 << bytes({0x01, 0x20, 0x18, 0x0C}) << QByteArray();
    QTest::newRow("device mode 0, eleven bytes with gesture")
        << bytes({0, 1, 0, 0x10, 0x02, 0x20, 0x18, 0x0C, 0x21, 0x04, 0x77}) << bytes({0x02, 0x20, 0x18, 0x0C})
        << bytes({0x21, 0x04});
    QTest::newRow("two fingers") << bytes({0, 1, 0, 0x10, 0x01, 0x20, 0x18, 0x0C, 0x25, 0x2B, 0xC0, 0x30, 0x31})
                                 << bytes({0x01, 0x20, 0x18, 0x0C, 0x25, 0x2B, 0xC0}) << QByteArray();
    QTest::newRow("two fingers with gesture")
        << bytes({0, 1, 0, 0x10, 0x13, 0x20, 0x18, 0x0C, 0x25, 0x2B, 0xC0, 0x30, 0x31})
        << bytes({0x13, 0x20, 0x18, 0x0C, 0x25, 0x2B, 0xC0}) << bytes({0x30, 0x31});
    QTest::newRow("twelve bytes") << bytes({0, 1, 0, 0x10, 0x03, 1, 2, 3, 4, 5, 6, 7}) << QByteArray() << QByteArray();
    QTest::newRow("nine bytes") << bytes({0, 1, 0, 0x10, 0x03, 1, 2, 3, 4}) << QByteArray() << QByteArray();
    QTest::newRow("header only") << bytes({0, 1, 0}) << QByteArray() << QByteArray();
}

void TestTransactionProcessor::touchPackets()
{
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, touch);
    QFETCH(QByteArray, gesture);

    // The worker is driven directly, without startProcessing, so the packet skips the queue and is
    // decoded before processEvents delivers its signals.
    TransactionProcessor processor;
    PacketDecodeWorker worker(&processor);
    QSignalSpy touchSpy(&processor, &TransactionProcessor::touchPacketSignal);
    QSignalSpy gestureSpy(&processor, &TransactionProcessor::gesturePacketSignal);
    QSignalSpy registerSpy(&processor, &TransactionProcessor::updateParameterSignal);

    worker.processPacket(packet);
    QCoreApplication::processEvents(); // the GUI thread takes the deliveries

    QCOMPARE(touchSpy.count(), touch.isEmpty() ? 0 : 1);
    if (!touch.isEmpty())
        QCOMPARE(touchSpy.at(0).at(0).toByteArray(), touch);
    QCOMPARE(gestureSpy.count(), gesture.isEmpty() ? 0 : 1);
    if (!gesture.isEmpty())
        QCOMPARE(gestureSpy.at(0).at(0).toByteArray(), gesture);
    // A touch packet must never be reported as a register write.
    QCOMPARE(registerSpy.count(), 0);
}

// The first byte, the transactionID, picks the kind: 0x01 raw, 0x19 adc, 0x05 normalized, 0xFF
// firmware, 0x07 approach. Raw and adc values are little-endian 16-bit words after the start
// register. For example, FF 03 E6 03 07 gives 0x03FF = 1023, 0x03E6 = 998, and the odd byte 07
// alone gives 7. Normalized and firmware bytes pass through as they are, and the approach byte
// becomes one unsigned value.
void TestTransactionProcessor::channelPackets_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("raw, odd last byte") << bytes({0x01, 1, 0, 0x90, 0xFF, 0x03, 0xE6, 0x03, 0x07}) << "raw"
                                         << QVariant::fromValue(words({1023, 998, 7}));
    QTest::newRow("raw, high values") << bytes({0x01, 1, 0, 0x90, 0xFF, 0xFF, 0x00, 0x80}) << "raw"
                                      << QVariant::fromValue(words({65535, 32768}));
    QTest::newRow("raw, no values") << bytes({0x01, 1, 0, 0x90}) << "raw" << QVariant::fromValue(words({}));
    QTest::newRow("adc, odd last byte") << bytes({0x19, 1, 0, 0x90, 0x34, 0x12, 0x80}) << "adc"
                                        << QVariant::fromValue(words({0x1234, 0x80}));
    QTest::newRow("normalized") << bytes({0x05, 1, 0, 0x80, 12, 0, 255}) << "normalized"
                                << QVariant(bytes({12, 0, 255}));
    QTest::newRow("firmware information") << bytes({0xFF, 1, 0, 0x00, 0x01, 0x02, 0x00, 0x12}) << "firmware"
                                          << QVariant(bytes({0x01, 0x02, 0x00, 0x12}));
    QTest::newRow("approach mode") << bytes({0x07, 1, 0, 0x07, 200}) << "approach" << QVariant(quint32(200));
}

void TestTransactionProcessor::channelPackets()
{
    QFETCH(QByteArray, packet);
    QFETCH(QString, signal);
    QFETCH(QVariant, expected);

    TransactionProcessor processor;
    PacketDecodeWorker worker(&processor);
    QSignalSpy raw(&processor, &TransactionProcessor::selfRawPacketSignal);
    QSignalSpy adc(&processor, &TransactionProcessor::selfADCPacketSignal);
    QSignalSpy normalized(&processor, &TransactionProcessor::selfNormalizedPacketSignal);
    QSignalSpy firmware(&processor, &TransactionProcessor::firmwareInformationPacketSignal);
    QSignalSpy approach(&processor, &TransactionProcessor::approachModeSignal);
    QSignalSpy registers(&processor, &TransactionProcessor::updateParameterSignal);
    // Only the kinds in this map are checked for count. Every row's signal name is a key, so
    // spies.value(signal) below never returns null.
    const QMap<QString, QSignalSpy*> spies{{"raw", &raw}, {"adc", &adc}, {"normalized", &normalized},
                                            {"firmware", &firmware}, {"approach", &approach}};

    worker.processPacket(packet);
    QCoreApplication::processEvents(); // the GUI thread takes the deliveries

    // Exactly the named signal fires, once; every other kind stays silent, which catches a packet
    // decoded twice or as the wrong kind.
    for (auto it = spies.cbegin(); it != spies.cend(); ++it)
        QCOMPARE(it.value()->count(), it.key() == signal ? 1 : 0);
    const QVariant argument = spies.value(signal)->at(0).at(0);
    // Each kind carries a different argument type, so the value is compared as a word vector, an
    // unsigned integer or a byte array.
    if (signal == "raw" || signal == "adc")
        QCOMPARE(argument.value<QVector<quint32>>(), expected.value<QVector<quint32>>());
    else if (signal == "approach")
        QCOMPARE(argument.toUInt(), expected.toUInt());
    else
        QCOMPARE(argument.toByteArray(), expected.toByteArray());
    QCOMPARE(registers.count(), 0);
}

// Value i of a report belongs to register start + i, but only registers inside the accepted ranges
// are signalled. The rows pin every edge. 0x1F is out and 0x20 in; 0x50 is in and 0x51 out; 0x74
// is out and 0x75 to 0x8B are in. 0xEF is out and 0xF0 in; 0xFE is in and 0xFF out. For example,
// start 0x1E with values 1, 2, 3 reports only 0x20 = 3.
void TestTransactionProcessor::registerReports_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<Registers>("expected");

    QTest::newRow("end of the first range") << bytes({0xAA, 1, 0, 0x4F, 1, 2, 3})
                                            << Registers{{0x4F, 1}, {0x50, 2}};
    QTest::newRow("below the first range") << bytes({0xAA, 1, 0, 0x1E, 1, 2, 3})
                                           << Registers{{0x20, 3}};
    QTest::newRow("pin map range") << bytes({0xAA, 1, 0, 0x74, 9, 8}) << Registers{{0x75, 8}};
    QTest::newRow("end of the pin map") << bytes({0x30, 1, 0, 0x8B, 4, 5}) << Registers{{0x8B, 4}};
    QTest::newRow("high range") << bytes({0xAA, 1, 0, 0xEF, 6, 7}) << Registers{{0xF0, 7}};
    QTest::newRow("past 0xFE") << bytes({0xAA, 1, 0, 0xFE, 0x11, 0x22}) << Registers{{0xFE, 0x11}};
    QTest::newRow("outside every range") << bytes({0xAA, 1, 0, 0x00, 1, 2, 3, 4}) << Registers{};
    QTest::newRow("start register only") << bytes({0xAA, 1, 0, 0x20}) << Registers{};
}

// The lambda keeps every reported pair in order. A row expecting an empty list therefore fails on
// any signal at all.
void TestTransactionProcessor::registerReports()
{
    QFETCH(QByteArray, packet);
    QFETCH(Registers, expected);

    TransactionProcessor processor;
    PacketDecodeWorker worker(&processor);
    Registers seen;
    connect(&processor, &TransactionProcessor::updateParameterSignal,
            [&seen](quint32 address, quint32 value) { seen.append({address, value}); });

    worker.processPacket(packet);
    QCoreApplication::processEvents(); // the GUI thread takes the deliveries
    QCOMPARE(seen, expected);
}

void TestTransactionProcessor::otherCommandsAreNotDecoded()
{
    TransactionProcessor processor;
    PacketDecodeWorker worker(&processor);
    int signals_ = 0;
    // One counter serves all three signals, so any decode of any of these packets shows up as a
    // non-zero count.
    const auto count = [&signals_] { ++signals_; };
    connect(&processor, &TransactionProcessor::touchPacketSignal, count);
    connect(&processor, &TransactionProcessor::updateParameterSignal, count);
    connect(&processor, &TransactionProcessor::firmwareInformationPacketSignal, count);

    // A write answer, a bridge memory read answer and a touch frame with
    // commandID 0x00 carry nothing to decode.
    worker.processPacket(bytes({0x30, 0x00, 0x00, 0x30, 0x05}));
    worker.processPacket(bytes({0xAA, 0x81, 0x00, 0x20, 0x10, 0x00, 0x00, 0x10, 0x06, 0, 0, 0, 0, 0}));
    worker.processPacket(bytes({0x00, 0x80, 0x00, 0x10, 0x01, 0x20, 0x18, 0x0C, 0x00, 0x00}));
    // A firmware information packet with commandID 0x00 is not decoded either, whereas
    // channelPackets shows that commandID 0x01 decodes it.
    worker.processPacket(bytes({0xFF, 0x00, 0x00, 0x00, 0x01}));
    QCoreApplication::processEvents(); // the GUI thread takes the deliveries
    QCOMPARE(signals_, 0);
}

void TestTransactionProcessor::stalledGuiHoldsWorkerBack()
{
    // The GUI thread takes nothing while a stream pours in. The worker must
    // stop at its delivery bound rather than pile up signals; once the GUI
    // catches up it gets at most the queue bound of packets, ending with the
    // newest, so the views never lag the kit by more than that bound.
    TransactionProcessor processor;
    QList<int> received;
    QObject context;
    // The context object lives in the test thread while the worker emits from its own thread. The
    // lambda therefore runs only when the test thread processes events, which the sleeps below
    // withhold.
    connect(&processor, &TransactionProcessor::selfNormalizedPacketSignal, &context,
            [&received](const QByteArray& values) {
                // The packet index is sent as its low and high bytes and rebuilt here. For
                // example, i = 300 is sent as 44, 1 and read back as 44 | 1 << 8 = 300.
                received.append(quint8(values.at(0)) | (quint8(values.at(1)) << 8));
            });
    processor.startProcessing();
    // Feeding the delivery bound plus four full queues makes the queue overflow several times,
    // even if the worker drains some packets.
    const int fed = TransactionProcessor::DeliveryLimit + 4 * TransactionProcessor::QueueLimit;
    for (int i = 0; i < fed; ++i) {
        processor.receivedDataSlot(0x05, 0x01, 0x00, bytes({0x80, i & 0xFF, i >> 8}));
        // The short pause every 256 packets gives the worker thread chances to take packets while
        // the feed goes on.
        if (i % 256 == 0)
            QThread::msleep(2);
    }
    // msleep blocks without processing events, so nothing is delivered yet. QTRY then turns the
    // event loop until the newest index, fed - 1, has arrived.
    QThread::msleep(100);
    QTRY_COMPARE_WITH_TIMEOUT(received.isEmpty() ? -1 : received.last(), fed - 1, 10000);
    QVERIFY2(received.size() <= TransactionProcessor::QueueLimit + 1, qPrintable(QString::number(received.size())));

    // Stopping ends a worker that is held back by a stalled GUI thread.
    for (int i = 0; i < fed; ++i)
        processor.receivedDataSlot(0x05, 0x01, 0x00, bytes({0x80, 0, 0}));
    QThread::msleep(50);
    processor.stopProcessing();
    QVERIFY(!processor.isProcessing());
}

void TestTransactionProcessor::queueDropsOldestWhenFull()
{
    TransactionProcessor processor;
    QList<int> received;
    QObject context;
    connect(&processor, &TransactionProcessor::selfNormalizedPacketSignal, &context,
            [&received](const QByteArray& values) {
                received.append(quint8(values.at(0)) | (quint8(values.at(1)) << 8));
            });

    // The worker is not running yet, so every packet waits in the queue.
    const int packets = TransactionProcessor::QueueLimit + 1;
    for (int i = 0; i < packets; ++i)
        processor.receivedDataSlot(0x05, 0x01, 0x00, bytes({0x80, i & 0xFF, i >> 8}));
    processor.startProcessing();

    QTRY_COMPARE_WITH_TIMEOUT(received.size(), TransactionProcessor::QueueLimit, 10000);
    QCOMPARE(received.first(), 1);
    QCOMPARE(received.last(), packets - 1);
    processor.stopProcessing();
}

void TestTransactionProcessor::packetsKeepTheirOrderThroughTheWorker()
{
    TransactionProcessor processor;
    QStringList seen;
    QObject context;
    connect(&processor, &TransactionProcessor::touchPacketSignal, &context,
            [&seen](const QByteArray& t) { seen.append(QStringLiteral("touch %1").arg(quint8(t.at(1)))); });
    connect(&processor, &TransactionProcessor::gesturePacketSignal, &context,
            [&seen](const QByteArray& g) { seen.append(QStringLiteral("gesture %1").arg(quint8(g.at(0)))); });
    connect(&processor, &TransactionProcessor::updateParameterSignal, &context,
            [&seen](quint32 address, quint32) { seen.append(QStringLiteral("register %1").arg(address)); });

    processor.startProcessing();
    // This 10-byte frame has state 0x03, so it yields a touch and then a gesture with ID 0x40 =
    // 64. "touch 1" comes from the first position byte. The expected order shows that both signals
    // of one packet come out before the next packet's.
    processor.receivedDataSlot(0x00, 0x01, 0x00, bytes({0x10, 0x03, 1, 0, 0, 0x40, 0}));
    // A report of 9 at register 0x22 (34), which lies inside the first accepted range.
    processor.receivedDataSlot(0xAA, 0x01, 0x00, bytes({0x22, 9}));
    processor.receivedDataSlot(0x00, 0x01, 0x00, bytes({0x10, 0x01, 2, 0, 0, 0, 0}));
    QTRY_COMPARE(seen.size(), 4);
    QCOMPARE(seen, QStringList({"touch 1", "gesture 64", "register 34", "touch 2"}));

    processor.stopProcessing();
    QVERIFY(!processor.isProcessing());
}

void TestTransactionProcessor::framesThatArriveTogetherWakeTheWorkerAtTheirEnd()
{
    // The worker records each packet as it decodes it: nothing is recorded
    // while the frames of a chunk are still coming, all of them after.
    TransactionProcessor processor;
    QStringList seen;
    QObject context;
    connect(&processor, &TransactionProcessor::touchPacketSignal, &context,
            [&seen](const QByteArray& t) { seen.append(QStringLiteral("touch %1").arg(quint8(t.at(1)))); });
    // The recording appends and the path is shared by every test, so any earlier file is removed
    // first. The number of recorded lines then counts exactly the packets this test decoded.
    QFile::remove(processor.recordingFilePath());
    QVERIFY(processor.startRecording());
    processor.startProcessing();
    // A single frame outside a chunk is taken at once; then the worker waits.
    processor.receivedDataSlot(0x00, 0x01, 0x00, bytes({0x10, 0x01, 1, 0, 0, 0, 0}));
    QTRY_COMPARE(seen, QStringList({"touch 1"}));
    // The pause lets the worker finish the first frame and go back to waiting before the chunk
    // begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    processor.framesBeginSlot();
    for (quint8 finger = 2; finger <= 4; ++finger)
        processor.receivedDataSlot(0x00, 0x01, 0x00, bytes({0x10, 0x01, finger, 0, 0, 0, 0}));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // 100 ms after three frames still only one line is recorded. This proves that frames between
    // framesBeginSlot and framesEndSlot do not wake the worker.
    QCOMPARE(linesOfFile(processor.recordingFilePath()).size(), 1);
    processor.framesEndSlot();
    QTRY_COMPARE(linesOfFile(processor.recordingFilePath()).size(), 4);
    QTRY_COMPARE(seen, QStringList({"touch 1", "touch 2", "touch 3", "touch 4"}));
    processor.stopRecording();
    processor.stopProcessing();
}

// A bridge in front of the processor that answers as the USB transport and
// the bridge do: a register write is followed by the transport's read-back of
// the written register (transactionID 0xAA, as reads), whose answer the test
// releases when it chooses.
struct ReadBackBridge
{
    // The connection is tied to the bridge's own context object, so it ends when the bridge is
    // destroyed and the lambda never runs with a dangling this.
    explicit ReadBackBridge(TransactionProcessor& processor)
        : processor(processor)
    {
        QObject::connect(&processor, &TransactionProcessor::writeCommandSignal, &context,
                         [this](const QByteArray& command) { sent(command); });
    }

    // A command is the 3-byte header, then the transactionID at byte 3, the commandID at 4 and the
    // start register at 5. A write carries its values from byte 6, while a read carries a count
    // there. For the write 01 05 04 AA 00 20 05, the read-back is 01 05 04 AA 01 20 01, announced
    // through readBackRequestedSlot before the write is answered. The answer 20 05 is then held
    // back.
    void sent(const QByteArray& command)
    {
        const quint8 transactionID = quint8(command.at(3));
        const quint8 commandID = quint8(command.at(4));
        const quint8 start = quint8(command.at(5));
        if (commandID == 0x00) {
            const QByteArray readBack = bytes({0x01, 0x05, 0x04, 0xAA, 0x01, start, command.size() - 6});
            processor.readBackRequestedSlot(readBack);
            if (answerWrites)
                processor.receivedDataSlot(transactionID, commandID, 0, bytes({start, command.size() - 6}));
            heldReadBack = bytes({start}) + command.mid(6);
            return;
        }
        // A read: what the bridge still owes comes first.
        if (releaseReadBack)
            processor.receivedDataSlot(0xAA, 0x01, 0, heldReadBack);
        processor.receivedDataSlot(transactionID, commandID, 0,
                                   bytes({start}) + QByteArray(quint8(command.at(6)), char(0x77)));
    }

    TransactionProcessor& processor;
    QObject context;
    // When this is false, writes get no answer.
    bool answerWrites = true;
    // When this is false, the read-back's answer is never delivered, which stands for an answer
    // lost on the way.
    bool releaseReadBack = true;
    QByteArray heldReadBack;
};

void TestTransactionProcessor::aReadBackNeverAnswersARead_data()
{
    QTest::addColumn<int>("count");
    // The read-back is shorter than the read; or it has the read's very
    // shape and only its place in the stream tells it apart.
    QTest::newRow("longer read") << 11;
    // A count of 1 gives the read exactly the read-back's shape: transactionID 0xAA, start 0x20
    // and one value. Only their order in the stream tells them apart.
    QTest::newRow("same registers") << 1;
}

void TestTransactionProcessor::aReadBackNeverAnswersARead()
{
    QFETCH(int, count);
    TransactionProcessor processor;
    ReadBackBridge bridge(processor);
    QList<QPair<quint32, quint32>> reported;
    connect(&processor, &TransactionProcessor::updateParameterSignal, &bridge.context,
            [&reported](quint32 address, quint32 value) { reported.append({address, value}); });
    processor.startProcessing();

    QByteArray response;
    // This writes 0x05 to register 0x20. The bridge then holds the read-back answer AA 01 00 20 05
    // until the next read.
    QVERIFY(processor.sendCommandAndWait(bytes({0x01, 0x05, 0x04, 0xAA, 0x00, 0x20, 0x05}), response));
    response.clear();
    QVERIFY(processor.sendCommandAndWait(bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x20, count}), response));
    // The held read-back arrives first, yet the response must be the read's own answer of 0x77
    // bytes. The answer layout is transactionID, commandID, 0, start, values.
    QCOMPARE(response, bytes({0xAA, 0x01, 0x00, 0x20}) + QByteArray(count, char(0x77)));
    // The read-back is still a register report.
    QVERIFY(reported.contains(qMakePair(quint32(0x20), quint32(0x05))));
    processor.stopProcessing();
}

// Answers come in the order the commands went out: a read-back whose answer
// was lost is given up once a later command is answered, and does not take
// the answer of a read of the same register after it.
void TestTransactionProcessor::aLostReadBackDoesNotTakeALaterRead()
{
    TransactionProcessor processor;
    ReadBackBridge bridge(processor);
    // The read-back of the write now stays unanswered.
    bridge.releaseReadBack = false;
    processor.startProcessing();

    QByteArray response;
    QVERIFY(processor.sendCommandAndWait(bytes({0x01, 0x05, 0x04, 0xAA, 0x00, 0x20, 0x05}), response));
    response.clear();
    // This read of 0x30 is answered with AA 01 00 30 77 77. Because a later command has been
    // answered, the processor must give up the read-back it still waits for.
    QVERIFY(processor.sendCommandAndWait(bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x30, 0x02}), response));
    response.clear();
    // This reads register 0x20 again, the same register and count as the lost read-back. Its
    // answer must go to this read, not to the abandoned read-back.
    QVERIFY(processor.sendCommandAndWait(bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x20, 0x01}), response));
    QCOMPARE(response, bytes({0xAA, 0x01, 0x00, 0x20, 0x77}));
    processor.stopProcessing();
}

void TestTransactionProcessor::anAnswerFromAReadingThreadComesAfterTheStreamBeforeIt_data()
{
    QTest::addColumn<bool>("offThread");
    QTest::addColumn<int>("streamed");
    // Whether the waiting command sleeps on the answer itself (the USB
    // bridge's read thread) or keeps the event loop turning (a serial port);
    // with no stream the answer is decoded by the reading thread itself, with
    // one it waits behind the packets the worker still has.
    QTest::newRow("sleeping, answer alone") << true << 0;
    QTest::newRow("sleeping, behind a stream") << true << 300;
    QTest::newRow("event loop, answer alone") << false << 0;
    QTest::newRow("event loop, behind a stream") << false << 300;
}

// The command returns only after the packets that came before its answer,
// and the values of the answer itself, have been signalled, however the
// answer reaches it.
void TestTransactionProcessor::anAnswerFromAReadingThreadComesAfterTheStreamBeforeIt()
{
    QFETCH(bool, offThread);
    QFETCH(int, streamed);
    TransactionProcessor processor;
    // This chooses which of the two waiting paths sendCommandAndWait uses, as the data comment
    // describes.
    processor.setAnswersArriveOffThread(offThread);
    QObject context;
    int touches = 0;
    QList<quint32> reported;
    connect(&processor, &TransactionProcessor::touchPacketSignal, &context, [&touches](const QByteArray&) { ++touches; });
    connect(&processor, &TransactionProcessor::updateParameterSignal, &context,
            [&reported](quint32 address, quint32) { reported.append(address); });
    std::thread reading;
    // Each write starts a reading thread. It feeds the streamed touch frames and then the answer,
    // with the command's transactionID 0x33 and value 9 at register 0x22, all from outside the
    // test thread.
    connect(&processor, &TransactionProcessor::writeCommandSignal, &context, [&](const QByteArray& command) {
        const quint8 transactionID = quint8(command.at(3));
        reading = std::thread([&processor, streamed, transactionID] {
            for (int i = 0; i < streamed; ++i)
                processor.receivedDataSlot(0x00, 0x01, 0x00, bytes({0x10, 0x01, i & 0xFF, 0, 0, 0, 0}));
            processor.receivedDataSlot(transactionID, 0x01, 0x00, bytes({0x22, 9}));
        });
    });
    processor.startProcessing();

    for (int round = 0; round < 3; ++round) {
        touches = 0;
        reported.clear();
        QByteArray response;
        // No processEvents follows this call. The touch and register counts below therefore prove
        // that every signal before and of the answer was delivered before sendCommandAndWait
        // returned.
        const bool answered = processor.sendCommandAndWait(bytes({0x01, 0x05, 0x04, 0x33, 0x01, 0x22, 0x01}), response);
        // The thread is joined every round. Assigning a new std::thread over a joinable one in the
        // next round would otherwise call std::terminate.
        reading.join();
        QVERIFY(answered);
        QCOMPARE(response, bytes({0x33, 0x01, 0x00, 0x22, 9}));
        QCOMPARE(touches, streamed);
        // The answer's register must be reported exactly once, not once by the reading thread and
        // again by the worker.
        QCOMPARE(reported, QList<quint32>{0x22});
    }
    processor.stopProcessing();
}

void TestTransactionProcessor::recordingFileIsOnTheDesktop()
{
    TransactionProcessor processor;
    // The path follows the HOME set in initTestCase, and a new processor does not record until
    // asked to.
    QCOMPARE(processor.recordingFilePath(), home.path() + QStringLiteral("/Desktop/Dazudi_Didarozi.csv"));
    QVERIFY(!processor.isRecording());
}

void TestTransactionProcessor::recordedLines_data()
{
    QTest::addColumn<QList<QByteArray>>("packets");
    QTest::addColumn<QStringList>("lines");

    // X = 0x20 << 4 | 0x0C >> 4 = 512, Y = 0x18 << 4 | 0x0C & 0x0F = 396.
    const QByteArray oneFinger = bytes({0, 1, 0, 0x10, 0x01, 0x20, 0x18, 0x0C, 0x10, 0x00});
    QTest::newRow("one finger") << QList<QByteArray>{oneFinger}
                                << QStringList{", Touch Status & Position, 512, 396,"};
    QTest::newRow("one finger with gesture")
        << QList<QByteArray>{bytes({0, 1, 0, 0x10, 0x03, 0x20, 0x18, 0x0C, 16, 0})}
        << QStringList{", Touch Status & Position, 512, 396,", ", Gesture ID 16, Gesture Value, 0"};
    QTest::newRow("device mode 0 frame with gesture")
        << QList<QByteArray>{bytes({0, 1, 0, 0x10, 0x02, 0x20, 0x18, 0x0C, 33, 4, 0xEE})}
        << QStringList{", Touch Status & Position, 512, 396,", ", Gesture ID 33, Gesture Value, 4"};
    // Second finger: X = 0x25 << 4 | 0xC = 604, Y = 0x2B << 4 | 0x0 = 688.
    QTest::newRow("two fingers, state masked")
        << QList<QByteArray>{bytes({0, 1, 0, 0x10, 0xF1, 0x20, 0x18, 0x0C, 0x25, 0x2B, 0xC0, 0, 0})}
        << QStringList{", Touch Status & Position, 1, 512, 396, 604, 688,"};
    QTest::newRow("two fingers with gesture")
        << QList<QByteArray>{bytes({0, 1, 0, 0x10, 0x03, 0x20, 0x18, 0x0C, 0x25, 0x2B, 0xC0, 2, 255})}
        << QStringList{", Touch Status & Position, 3, 512, 396, 604, 688,", ", Gesture ID 2, Gesture Value, 255"};
    QTest::newRow("raw") << QList<QByteArray>{bytes({1, 1, 0, 0x90, 0xFF, 0x03, 0xE6, 0x03})}
                         << QStringList{", Raw Channel Signal, 1023, 998, "};
    QTest::newRow("raw without values") << QList<QByteArray>{bytes({1, 1, 0, 0x90})}
                                        << QStringList{", Raw Channel Signal, "};
    QTest::newRow("normalized") << QList<QByteArray>{bytes({5, 1, 0, 0x80, 12, 0, 255})}
                                << QStringList{", Touch Channel Signal, 12, 0, 255, "};
    // Approach, adc, firmware and register packets are never recorded. Neither is a 12-byte touch
    // frame, which does not decode, nor a normalized packet with commandID 0x00.
    QTest::newRow("not recorded kinds")
        << QList<QByteArray>{bytes({0x07, 1, 0, 7, 9}), bytes({0x19, 1, 0, 0x90, 1, 2}),
                             bytes({0xFF, 1, 0, 0, 1, 2, 3, 4}), bytes({0xAA, 1, 0, 0x20, 1}),
                             bytes({0, 1, 0, 0x10, 0x01, 1, 2, 3, 4, 5, 6, 7}), bytes({5, 0, 0, 0x80, 1})}
        << QStringList{};
}

void TestTransactionProcessor::recordedLines()
{
    QFETCH(QList<QByteArray>, packets);
    QFETCH(QStringList, lines);

    TransactionProcessor processor;
    PacketDecodeWorker worker(&processor);
    // Removing the file first keeps lines from earlier tests out of the comparison, since
    // recording appends.
    QFile::remove(processor.recordingFilePath());
    QVERIFY(processor.startRecording());
    QVERIFY(processor.isRecording());
    for (const QByteArray& packet : packets)
        worker.processPacket(packet);
    // Each packet is flushed as it is written: the lines are there before the
    // file is closed.
    if (!lines.isEmpty())
        QCOMPARE(linesOfFile(processor.recordingFilePath()), lines);
    processor.stopRecording();
    QVERIFY(!processor.isRecording());

    // With recording off nothing more is written.
    worker.processPacket(bytes({5, 1, 0, 0x80, 1, 2}));
    // The file may not exist when nothing was recorded, so a missing file counts as no lines.
    const QStringList written = QFile::exists(processor.recordingFilePath())
                                    ? linesOfFile(processor.recordingFilePath())
                                    : QStringList();
    QCOMPARE(written, lines);
}

void TestTransactionProcessor::recordingTwiceAppends()
{
    TransactionProcessor processor;
    PacketDecodeWorker worker(&processor);
    QFile::remove(processor.recordingFilePath());
    QVERIFY(processor.startRecording());
    worker.processPacket(bytes({5, 1, 0, 0x80, 1}));
    processor.stopRecording();
    // Reopening after stopRecording appends to the same file rather than truncating it.
    QVERIFY(processor.startRecording());
    // Starting while recording keeps the same open file.
    QVERIFY(processor.startRecording());
    worker.processPacket(bytes({5, 1, 0, 0x80, 2}));
    processor.stopRecording();

    // A second processor uses the same path and also appends. The three lines therefore appear in
    // the order they were written, across both processors.
    TransactionProcessor another;
    PacketDecodeWorker anotherWorker(&another);
    QVERIFY(another.startRecording());
    anotherWorker.processPacket(bytes({5, 1, 0, 0x80, 3}));
    another.stopRecording();

    QCOMPARE(linesOfFile(processor.recordingFilePath()),
             QStringList({", Touch Channel Signal, 1, ", ", Touch Channel Signal, 2, ",
                          ", Touch Channel Signal, 3, "}));
}

void TestTransactionProcessor::recordingThatCannotOpenIsNotRecording()
{
    // A file where the desktop folder should be: the folder cannot be made.
    QTemporaryDir otherHome;
    QVERIFY(otherHome.isValid());
    // An ordinary file named Desktop blocks the creation of the folder of that name.
    QFile blocker(otherHome.path() + QStringLiteral("/Desktop"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QByteArray savedHome = qgetenv("HOME");
    // HOME is changed only while the processor is built, and is restored at once. The check below
    // shows that the recording path is fixed at construction.
    qputenv("HOME", otherHome.path().toUtf8());
    TransactionProcessor processor;
    qputenv("HOME", savedHome);

    QCOMPARE(processor.recordingFilePath(), otherHome.path() + QStringLiteral("/Desktop/Dazudi_Didarozi.csv"));
    // QTest fails the test if this expected debug message is not printed. So the check also proves
    // that the failure is reported, not only that startRecording returns false.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Unable to create the recording folder")));
    QVERIFY(!processor.startRecording());
    QVERIFY(!processor.isRecording());
}

// QCoreApplication supplies the event loop that processEvents and the cross-thread deliveries
// need.
QTEST_GUILESS_MAIN(TestTransactionProcessor)
#include "tst_transactionprocessor.moc"
