// SerialTransport: the search for 0xAD ... 0xDA frames in the received
// bytes, the outgoing conversion, and what it does with a real terminal that
// opens, holds stale bytes, or goes away.
#include <QRandomGenerator>
#include <QSerialPort>
#include <QSignalSpy>
#include <QtTest>

#include "link/serialtransport.h"
#include "tests/support/ptypair.h"
#include "tests/support/bytes.h"

Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {
// Feeds the chunks one by one and collects every frame handed on.
QList<QByteArray> framesOf(SerialTransport& transport, const QList<QByteArray>& chunks)
{
    QList<QByteArray> frames;
    QObject::connect(&transport, &SerialTransport::streamBytesSignal,
                     [&frames](const QByteArray& frame) { frames.append(frame); });
    for (const QByteArray& chunk : chunks)
        transport.processSerialData(chunk);
    return frames;
}

bool openOn(SerialTransport& transport, const QString& path)
{
    return transport.open(path, 115200, QSerialPort::Data8, QSerialPort::NoParity, QSerialPort::OneStop,
                          QSerialPort::NoFlowControl);
}
}

class TestSerialTransport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void frameSearch_data();
    void frameSearch();
    void chunkBoundariesDoNotMatter();
    void falseStartOnAQuietLine_data();
    void falseStartOnAQuietLine();
    void outgoingFrames_data();
    void outgoingFrames();
    void openingDiscardsStaleInput();
    void openingAPortThatIsNotThereFails();
    void clearGivesUpOnAVanishedPort();
    void lostPortIsReportedOnce();
};

void TestSerialTransport::initTestCase()
{
    // The per-frame lines would only clutter the output here.
    QLoggingCategory::setFilterRules(QStringLiteral("padscope.link.serial.debug=false"));
}

void TestSerialTransport::frameSearch_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<int>("pending");

    QTest::newRow("noise before the start byte") << hexList({"00 AD 03 10 20 30 DA"}) << hexList({"03 10 20 30"}) << 0;
    QTest::newRow("frame split over two reads") << hexList({"AD 03 10", "20 30 DA"}) << hexList({"03 10 20 30"}) << 0;
    QTest::newRow("start byte alone in a read") << hexList({"AD", "03 10 20", "30 DA"}) << hexList({"03 10 20 30"}) << 0;
    QTest::newRow("two frames in one read") << hexList({"AD 02 11 22 DA AD 01 33 DA"})
                                            << hexList({"02 11 22", "01 33"}) << 0;
    QTest::newRow("false start") << hexList({"AD 01 AD 00 DA"}) << hexList({"00"}) << 0;
    QTest::newRow("frame and the start of the next") << hexList({"AD 00 DA AD 02 01"}) << hexList({"00"}) << 3;
    QTest::newRow("noise byte alone at the end is not kept") << hexList({"AD 00 DA 13"}) << hexList({"00"}) << 0;
    QTest::newRow("start byte alone at the end waits") << hexList({"13 AD"}) << QList<QByteArray>() << 1;
    QTest::newRow("incomplete frame waits") << hexList({"AD 05 01 02"}) << QList<QByteArray>() << 4;
    QTest::newRow("start and end bytes inside the payload") << hexList({"AD 03 AD DA AD DA"})
                                                            << hexList({"03 AD DA AD"}) << 0;
    // No frame is 128 bytes or longer: such a length marks a false start
    // instead of making the search wait for bytes that never form a frame.
    QTest::newRow("length of 128 is a false start") << hexList({"AD 80 AD 00 DA"}) << hexList({"00"}) << 0;
    QTest::newRow("length of 255 waits for nothing") << hexList({"AD FF 10 20"}) << QList<QByteArray>() << 0;

    QByteArray longest = hex("AD 7F");
    for (int i = 0; i < 127; ++i)
        longest.append(char(i));
    longest.append(char(0xDA));
    QTest::newRow("longest frame, 127 payload bytes") << QList<QByteArray>{longest}
                                                      << QList<QByteArray>{longest.mid(1, 128)} << 0;
}

void TestSerialTransport::frameSearch()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, frames);
    QFETCH(int, pending);

    SerialTransport transport;
    QCOMPARE(framesOf(transport, chunks), frames);
    QCOMPARE(transport.pendingSize(), pending);
}

void TestSerialTransport::chunkBoundariesDoNotMatter()
{
    // A stream of frames of every length, with noise and false starts
    // between them, found the same whatever the reads look like.
    QByteArray stream;
    QList<QByteArray> expected;
    QRandomGenerator random(7);
    for (int n = 0; n < 300; ++n) {
        const int length = n % 128;
        QByteArray frame(1, char(length));
        for (int i = 0; i < length; ++i)
            frame.append(char(random.bounded(256)));
        expected.append(frame);
        stream.append(char(0xAD)).append(frame).append(char(0xDA));
        if (n % 5 == 0)
            stream.append(hex("00 AD 02 DA 13"));  // noise, then a start byte whose end is missing
    }

    SerialTransport whole;
    const QList<QByteArray> wholeFrames = framesOf(whole, {stream});
    QVERIFY(wholeFrames.size() >= expected.size());

    for (quint32 seed = 1; seed <= 5; ++seed) {
        QRandomGenerator cuts(seed);
        QList<QByteArray> chunks;
        for (int pos = 0; pos < stream.size();) {
            const int size = 1 + cuts.bounded(seed == 1 ? 3 : 200);
            chunks.append(stream.mid(pos, size));
            pos += size;
        }
        SerialTransport transport;
        QCOMPARE(framesOf(transport, chunks), wholeFrames);
    }
    // Every frame that was put on the line is among them, in order.
    int next = 0;
    for (const QByteArray& frame : wholeFrames) {
        if (next < expected.size() && frame == expected.at(next))
            ++next;
    }
    QCOMPARE(next, expected.size());
}

// A start byte whose length reaches past everything received would hold the
// frames behind it back until that many more bytes come, which on a quiet
// line is never. Once the line has been quiet a moment it is dropped, one
// start byte per quiet time, and the search goes on behind it.
void TestSerialTransport::falseStartOnAQuietLine_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("frames");

    QTest::newRow("noise before an answer") << hexList({"AD 40", "AD 05 FF 01 00 02 10 DA"})
                                            << hexList({"05 FF 01 00 02 10"});
    QTest::newRow("in the same read") << hexList({"AD 40 AD 05 FF 01 00 02 10 DA"}) << hexList({"05 FF 01 00 02 10"});
    QTest::newRow("two false starts") << hexList({"AD 7F AD 7E AD 01 33 DA"}) << hexList({"01 33"});
    QTest::newRow("a start byte alone") << hexList({"AD"}) << QList<QByteArray>();
    QTest::newRow("a frame that never ends") << hexList({"AD 05 01 02"}) << QList<QByteArray>();
}

void TestSerialTransport::falseStartOnAQuietLine()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, frames);
    SerialTransport transport;
    QList<QByteArray> handedOn;
    connect(&transport, &SerialTransport::streamBytesSignal,
            [&handedOn](const QByteArray& frame) { handedOn.append(frame); });
    for (const QByteArray& chunk : chunks)
        transport.processSerialData(chunk);
    QVERIFY(transport.pendingSize() > 0);
    QTRY_COMPARE_WITH_TIMEOUT(transport.pendingSize(), 0, 2000);
    QCOMPARE(handedOn, frames);
}

void TestSerialTransport::outgoingFrames_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("onTheLine");

    QTest::newRow("register read") << hex("01 05 04 AA 01 20 0B") << hex("AD AA 01 20 0B");
    QTest::newRow("register write") << hex("01 06 05 22 00 22 05") << hex("AD 22 00 22 05");
    QTest::newRow("job slot block write") << hex("01 0D 0C CC 80 3F 00 07 07 01 00 00 00 00 00")
                                          << hex("AD CC 80 3F 00 07 07 01 00 00 00 00 00");
    QTest::newRow("command shorter than its header") << hex("01 05") << hex("AD");
}

void TestSerialTransport::outgoingFrames()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, onTheLine);

    PtyPair line;
    QVERIFY(line.isValid());
    SerialTransport transport;
    QVERIFY(openOn(transport, line.slavePath()));
    transport.writeCommand(command);
    QCOMPARE(line.read(onTheLine.size()), onTheLine);
    // Nothing follows: no length, checksum or end byte.
    QCOMPARE(line.read(1, 50), QByteArray());
}

void TestSerialTransport::openingDiscardsStaleInput()
{
    PtyPair line;
    QVERIFY(line.isValid());
    // Bytes the kit sent before anybody listened, ending inside a frame.
    line.write(hex("AD 02 01 02 DA AD 05 01"));

    SerialTransport transport;
    QSignalSpy cleared(&transport, &SerialTransport::clearFrameAssemblerDataSignal);
    QSignalSpy frames(&transport, &SerialTransport::streamBytesSignal);
    QTest::ignoreMessage(QtDebugMsg, "Seiral port opened");
    QVERIFY(openOn(transport, line.slavePath()));
    QVERIFY(transport.isOpen());
    QCOMPARE(cleared.count(), 1);
    // Opening again reports success without opening anew.
    QVERIFY(openOn(transport, line.slavePath()));
    QCOMPARE(cleared.count(), 1);

    line.write(hex("AD 01 42 DA"));
    QVERIFY(frames.wait(2000));
    QTest::qWait(20);
    QCOMPARE(frames.count(), 1);
    QCOMPARE(frames.at(0).at(0).toByteArray(), hex("01 42"));

    transport.close();
    QVERIFY(!transport.isOpen());
}

void TestSerialTransport::openingAPortThatIsNotThereFails()
{
    SerialTransport transport;
    QSignalSpy cleared(&transport, &SerialTransport::clearFrameAssemblerDataSignal);
    QVERIFY(!openOn(transport, QStringLiteral("/dev/padscope-no-such-port")));
    QVERIFY(!transport.isOpen());
    QCOMPARE(cleared.count(), 0);
    // Writing to the closed transport goes nowhere and does not complain.
    transport.writeCommand(hex("01 05 04 AA 01 20 0B"));
}

void TestSerialTransport::clearGivesUpOnAVanishedPort()
{
    PtyPair line;
    QVERIFY(line.isValid());
    QSerialPort port(line.slavePath());
    QVERIFY(port.open(QIODevice::ReadWrite));
    QVERIFY(SerialTransport::clearPort(port));

    // The device is gone between opening and clearing: clearing can never
    // succeed, and must not be retried for ever.
    line.hangUp();
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!SerialTransport::clearPort(port));
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(timer.elapsed() >= SerialTransport::ClearRetryMs);
}

void TestSerialTransport::lostPortIsReportedOnce()
{
    auto line = std::make_unique<PtyPair>();
    QVERIFY(line->isValid());
    SerialTransport transport;
    QVERIFY(openOn(transport, line->slavePath()));
    QSignalSpy frames(&transport, &SerialTransport::streamBytesSignal);
    QSignalSpy lost(&transport, &SerialTransport::linkLostSignal);

    line->write(hex("AD 01 42 DA"));
    QVERIFY(frames.wait(2000));
    QVERIFY(transport.isOpen());

    line->hangUp();
    QVERIFY(lost.wait(2000));
    QVERIFY(!transport.isOpen());
    // The port is closed, so it stops reporting: one signal only.
    QTest::qWait(100);
    QCOMPARE(lost.count(), 1);
    QCOMPARE(frames.count(), 1);
    // Opening the vanished terminal again fails like any other opening.
    QVERIFY(!openOn(transport, line->slavePath()));
}

QTEST_GUILESS_MAIN(TestSerialTransport)
#include "tst_serialtransport.moc"
