/*
 * Checks how FrameAssembler rebuilds transactions from a byte stream fed in chunks. Each frame is
 * a length byte and then that many bytes: transactionID, commandID, i2cStatus and, after them, the
 * payload. The feed helper collects the emitted frames and checks the order of begin, frame and
 * end signals for each chunk, leaving the verdict in bracketed. The table rows cover short
 * lengths, frames cut across chunks and the bytes left pending; everySplitPoint checks that the
 * frames do not depend on where the stream is cut; the last test checks that clearing pending
 * bytes restarts framing.
 */
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include "link/frameassembler.h"
#include "tests/support/bytes.h"

// A received transaction as the decoder reports it.
struct Frame
{
    // A frame shorter than three bytes has its missing header fields expected as 0, as the
    // short-length rows show.
    quint8 transactionID;
    quint8 commandID;
    quint8 i2cStatus;
    QByteArray payload;
    // Comparing all four fields lets QCOMPARE compare whole QList<Frame> values.
    bool operator==(const Frame& o) const
    {
        return transactionID == o.transactionID && commandID == o.commandID && i2cStatus == o.i2cStatus
            && payload == o.payload;
    }
};
// Registration is needed so QFETCH and addColumn can carry these types.
Q_DECLARE_METATYPE(Frame)
Q_DECLARE_METATYPE(QList<Frame>)
Q_DECLARE_METATYPE(QList<QByteArray>)

namespace QTest {
// QTest calls this to print mismatching Frames; the string is a qstrdup copy, which QTest frees.
template <>
char* toString(const Frame& f)
{
    return qstrdup(QString("{tid %1 cmd %2 st %3 payload %4}")
                       .arg(f.transactionID).arg(f.commandID).arg(f.i2cStatus)
                       .arg(QString(f.payload.toHex(' ')))
                       .toLatin1());
}
}

class TestFrameAssembler : public QObject
{
    Q_OBJECT

    // The frames of each chunk, which must come between a begin and an end
    // (a chunk without a whole frame has neither); bracketed says whether
    // they all did.
    QList<Frame> feed(FrameAssembler& processor, const QList<QByteArray>& chunks)
    {
        QList<Frame> frames;
        QString events;
        // The connections belong to context, so they are dropped when feed returns; the lambdas
        // capture these locals by reference and would otherwise outlive them while the processor
        // lives on.
        QObject context;
        QObject::connect(&processor, &FrameAssembler::framesBeginSignal, &context, [&events] { events += 'b'; });
        QObject::connect(&processor, &FrameAssembler::frameAssembledSignal, &context,
                         [&](quint8 t, quint8 c, quint8 s, const QByteArray& p) {
                             frames.append({t, c, s, p});
                             events += 'f';
                         });
        QObject::connect(&processor, &FrameAssembler::framesEndSignal, &context, [&events] { events += 'e'; });
        // For each chunk: either no events, or one begin, at least one frame and one end.
        static const QRegularExpression oneChunk(QStringLiteral("^(bf+e)?$"));
        bracketed = true;
        for (const QByteArray& chunk : chunks) {
            // Events are cleared for each chunk, so the pattern is matched per chunk.
            events.clear();
            processor.appendStreamBytes(chunk);
            bracketed = bracketed && oneChunk.match(events).hasMatch();
        }
        return frames;
    }

    // Written by feed and read by the caller after each call.
    bool bracketed = false;

private slots:
    void reassembly_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<Frame>>("expected");
        QTest::addColumn<int>("pendingAfter");

        // write is len 5: tid 0xCE, cmd 0x80, status 0, payload 00 01. read is len 7 with four
        // payload bytes, 8 bytes in all.
        const QByteArray write = hex("05 ce 80 00 00 01");
        const QByteArray read = hex("07 ff 01 00 00 01 02 03");
        QTest::newRow("two frames in one chunk")
            << QList<QByteArray>{write + read}
            << QList<Frame>{{0xCE, 0x80, 0, hex("00 01")}, {0xFF, 0x01, 0, hex("00 01 02 03")}} << 0;
        QTest::newRow("one frame over three chunks")
            << QList<QByteArray>{read.left(2), read.mid(2, 3), read.mid(5)}
            << QList<Frame>{{0xFF, 0x01, 0, hex("00 01 02 03")}} << 0;
        // The leftover 07 ff stays buffered, so 2 bytes are pending.
        QTest::newRow("whole frame and two bytes of the next")
            << QList<QByteArray>{write + read.left(2)}
            << QList<Frame>{{0xCE, 0x80, 0, hex("00 01")}} << 2;
        QTest::newRow("len 3 has an empty payload")
            << QList<QByteArray>{hex("03 aa 01 05")} << QList<Frame>{{0xAA, 0x01, 5, QByteArray()}} << 0;
        // The 00 byte is a frame of its own with every field 0; the next byte starts the write
        // frame.
        QTest::newRow("len 0 is one byte, header reads 0")
            << QList<QByteArray>{hex("00") + write}
            << QList<Frame>{{0, 0, 0, QByteArray()}, {0xCE, 0x80, 0, hex("00 01")}} << 0;
        QTest::newRow("len 1 does not borrow the next frame's bytes")
            << QList<QByteArray>{hex("01 42") + write}
            << QList<Frame>{{0x42, 0, 0, QByteArray()}, {0xCE, 0x80, 0, hex("00 01")}} << 0;
        QTest::newRow("len 2 reads transactionID and commandID only")
            << QList<QByteArray>{hex("02 42 01")} << QList<Frame>{{0x42, 0x01, 0, QByteArray()}} << 0;
        QTest::newRow("non-zero status passes through")
            << QList<QByteArray>{hex("05 10 00 07 aa bb")} << QList<Frame>{{0x10, 0x00, 7, hex("aa bb")}} << 0;
        // Seven of read's eight bytes: one byte short, so all seven stay pending.
        QTest::newRow("incomplete frame waits") << QList<QByteArray>{read.left(7)} << QList<Frame>{} << 7;
        QTest::newRow("empty chunk") << QList<QByteArray>{QByteArray()} << QList<Frame>{} << 0;
    }

    void reassembly()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<Frame>, expected);
        QFETCH(int, pendingAfter);
        FrameAssembler processor;
        QCOMPARE(feed(processor, chunks), expected);
        QVERIFY(bracketed);
        QCOMPARE(processor.pendingSize(), pendingAfter);
    }

    // Every split point of a three-frame stream must give the same frames.
    void everySplitPoint()
    {
        // 14 + 6 + 8 = 28 bytes. The loops take every pair of cut points from 0 to 28, so some
        // chunks are empty.
        const QByteArray stream = hex("0d 00 01 00 10 01 20 18 45 02 00 00 00 00"
                                      "05 ce 80 00 00 01"
                                      "07 ff 01 00 00 01 02 03");
        FrameAssembler reference;
        const QList<Frame> whole = feed(reference, {stream});
        QCOMPARE(whole.size(), 3);
        for (int first = 0; first <= stream.size(); ++first) {
            for (int second = first; second <= stream.size(); ++second) {
                FrameAssembler processor;
                const QList<Frame> frames = feed(processor, {stream.left(first), stream.mid(first, second - first),
                                                             stream.mid(second)});
                QVERIFY2(frames == whole && bracketed, qPrintable(QString("split at %1/%2").arg(first).arg(second)));
                // Every split ends on a frame boundary, so nothing is left pending.
                QCOMPARE(processor.pendingSize(), 0);
            }
        }
    }

    void clearDiscardsFirstHalf()
    {
        FrameAssembler processor;
        QSignalSpy spy(&processor, &FrameAssembler::frameAssembledSignal);
        processor.appendStreamBytes(hex("07 ff 01 00"));
        processor.clearPendingBytes();
        QCOMPARE(processor.pendingSize(), 0);
        // The second half now starts a frame of its own: len 0 -> one empty frame,
        // then 01 02 is a len-1 frame (transactionID 2), then 03 waits.
        processor.appendStreamBytes(hex("00 01 02 03"));
        QCOMPARE(spy.count(), 2);
        // The first argument of the second emission is its transactionID.
        QCOMPARE(spy.at(1).at(0).value<quint8>(), quint8(0x02));
        QCOMPARE(processor.pendingSize(), 1);
    }
};

// The test needs signals only, not a GUI.
QTEST_GUILESS_MAIN(TestFrameAssembler)
#include "tst_frameassembler.moc"
