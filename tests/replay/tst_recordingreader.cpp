/*
 * Tests RecordingReader, which turns recording text (a time of day, a line kind, then comma-ended
 * values) into packets grouped into sessions, lists the lines it skipped with a reason, counts
 * gesture lines, seeks by time and probes a file's head. Small cases go through read() on bytes in
 * memory and check session sizes, durations, packet fields and damaged line numbers. A generator
 * writes a large random recording whose packets are known in advance. That file is loaded with
 * load() to check reading in ChunkBytes pieces, in-order and random access, seeks against a walk
 * over the known packets, and the size of the kept index.
 */
#include <QtTest>

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <vector>

#include "replay/recordingreader.h"

using Kind = RecordingReader::Kind;
using Status = RecordingReader::Status;

// Reading recordings as the processor writes them, many appended to one file.
class TestRecordingReader : public QObject
{
    Q_OBJECT
private slots:
    void readsFiles_data();
    void readsFiles();
    void packetValues();
    void damagedLineReasons_data();
    void damagedLineReasons();
    void seeksByTime();
    void missingFile();
    void streamsALargeFile_data();
    void streamsALargeFile();
    void probesTheHeadOnly();
};

// Each row gives the text, the expected status, the packets and last-packet time of each session
// in order, the 1-based numbers of the skipped lines and the number of gesture lines taken.
void TestRecordingReader::readsFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<int>>("sessionSizes");   // packets per session
    QTest::addColumn<QList<qint64>>("lastMs");      // time of each session's last packet
    QTest::addColumn<QList<int>>("damagedLines");
    QTest::addColumn<int>("gestures");

    // The status is kept as an int because readsFiles compares it after casting read()'s result
    // the same way.
    const int read = int(Status::Read);
    QTest::newRow("one finger")
        << QByteArray("14:03:07:123, Touch Status & Position, 512, 384,\n"
                      "14:03:07:133, Touch Status & Position, 520, 390,\n")
        << read << QList<int>{2} << QList<qint64>{10} << QList<int>{} << 0;
    // The gesture line is not a packet: it belongs to the touch line before it, so there are two
    // packets and one gesture, and the last packet comes 130 - 123 = 7 ms after the first.
    QTest::newRow("two fingers and a gesture")
        << QByteArray("14:03:07:123, Touch Status & Position, 1, 512, 384, 600, 700,\n"
                      "14:03:07:130, Touch Status & Position, 7, 512, 384, 600, 700,\n"
                      "14:03:07:130, Gesture ID 16, Gesture Value, 0\n")
        << read << QList<int>{2} << QList<qint64>{7} << QList<int>{} << 1;
    // A Raw Channel Signal line with no values still makes a packet, and a CR before each line end
    // is accepted; the times are 124 to 126 ms, hence 2.
    QTest::newRow("raw and normalized, Windows line ends")
        << QByteArray("14:03:07:124, Raw Channel Signal, 1023, 998, \r\n"
                      "14:03:07:125, Touch Channel Signal, 12, 0, 255, \r\n"
                      "14:03:07:126, Raw Channel Signal, \r\n")
        << read << QList<int>{3} << QList<qint64>{2} << QList<int>{} << 0;
    // 10:00:02.900 stays in the first session (2900 ms). 09:00:00 is back in time and opens a
    // second. 09:00:05 is 5000 ms later, a pause long enough to open a third. That gives sizes 2,
    // 1, 2 and durations 2900, 0, 0.
    QTest::newRow("sessions: back in time, a long pause")
        << QByteArray("10:00:00:000, Touch Status & Position, 1, 2,\n"
                      "10:00:02:900, Touch Status & Position, 1, 3,\n"
                      "09:00:00:000, Touch Status & Position, 1, 4,\n"
                      "09:00:05:000, Touch Status & Position, 1, 5,\n"
                      "09:00:05:000, Touch Status & Position, 1, 6,\n")
        << read << QList<int>{2, 1, 2} << QList<qint64>{2900, 0, 0} << QList<int>{} << 0;
    // Going from 23:59:59.990 to 00:00:00.005 counts as 15 ms forward, not back in time, so one
    // session lasts 10 + 1000 = 1010 ms.
    QTest::newRow("across midnight")
        << QByteArray("23:59:59:990, Touch Status & Position, 1, 2,\n"
                      "00:00:00:005, Touch Status & Position, 1, 3,\n"
                      "00:00:01:000, Touch Status & Position, 1, 4,\n")
        << read << QList<int>{3} << QList<qint64>{1010} << QList<int>{} << 0;
    QTest::newRow("damaged lines are counted and skipped")
        << QByteArray("14:03:07:123, Touch Status & Position, 512, 384,\n"
                      "14:03:07:1\n"                                               // cut off
                      "14:03:07:140, Touch Status & Position, 512,\n"             // one value
                      "14:03:07:150, Touch Status & Position, 5000, 384,\n"       // beyond 12 bits
                      "25:03:07:150, Touch Status & Position, 5, 384,\n"          // no such hour
                      "14:03:07:160, Touch Channel Signal, 12, 300, \n"           // not a byte
                      "14:03:07:170, Gesture ID 16, Gesture Value, 0\n"           // no touch line before
                      "\n"
                      "14:03:07:180, Touch Status & Position, 16, 1, 2, 3, 4,\n" // state beyond a nibble
                      "14:03:07:190, Raw Channel Signal, 7, x, \n"
                      "14:03:07:200, Touch Status & Position, 600, 384,\n")
        << read << QList<int>{2} << QList<qint64>{77} << QList<int>{2, 3, 4, 5, 6, 7, 9, 10} << 0;
    // No bytes at all, like lines of whitespace only, gives Empty rather than NotARecording.
    QTest::newRow("empty file") << QByteArray() << int(Status::Empty) << QList<int>{} << QList<qint64>{}
                                << QList<int>{} << 0;
    QTest::newRow("blank lines only") << QByteArray("\n  \r\n\n") << int(Status::Empty) << QList<int>{}
                                      << QList<qint64>{} << QList<int>{} << 0;
    // Even when nothing in the file reads as a recording, each of its lines is still listed as
    // damaged.
    QTest::newRow("not a recording")
        << QByteArray("[System.Setting]\nbaudRate=115200\n") << int(Status::NotARecording) << QList<int>{}
        << QList<qint64>{} << QList<int>{1, 2} << 0;
    QTest::newRow("no final line end, binary bytes")
        << (QByteArray::fromHex("00ff010a") + "14:03:07:123, Touch Status & Position, 1, 2,") << read << QList<int>{1}
        << QList<qint64>{0} << QList<int>{1} << 0;
}

// Checks that sessions tile the packets: each starts where the previous one ended, and the sum of
// their sizes is packetCount.
void TestRecordingReader::readsFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(int, status);
    QFETCH(QList<int>, sessionSizes);
    QFETCH(QList<qint64>, lastMs);
    QFETCH(QList<int>, damagedLines);
    QFETCH(int, gestures);

    RecordingReader reader;
    QCOMPARE(int(reader.read(content)), status);
    QList<int> sizes;
    QList<qint64> last;
    int total = 0;
    for (const RecordingReader::Session& s : reader.sessions()) {
        QCOMPARE(s.firstPacket, total);
        sizes << s.packetCount;
        last << s.durationMs;
        total += s.packetCount;
        // durationMs is the ms, counted from the session's start, of the session's last packet.
        QCOMPARE(reader.msAt(s.firstPacket + s.packetCount - 1), s.durationMs);
    }
    QCOMPARE(sizes, sessionSizes);
    QCOMPARE(last, lastMs);
    QCOMPARE(reader.packetCount(), total);
    QList<int> damaged;
    for (const RecordingReader::DamagedLine& d : reader.damagedLines()) {
        damaged << d.line;
        // Every skipped line carries a reason, as a non-null, non-empty C string.
        QVERIFY(d.reason && *d.reason);
    }
    QCOMPARE(damaged, damagedLines);
    QCOMPARE(reader.gestureCount(), gestures);
}

void TestRecordingReader::packetValues()
{
    RecordingReader reader;
    // There are nine lines but two are gesture lines folded into the touch packet before them, so
    // there are 7 packets.
    QCOMPARE(reader.read("14:03:07:123, Touch Status & Position, 3, 512, 384, 600, 700,\n"
                         "14:03:07:123, Gesture ID 16, Gesture Value, 4\n"
                         "14:03:07:124, Touch Status & Position, 7, 1, 2, 3, 4,\n"
                         "14:03:07:125, Touch Status & Position, 4095, 0,\n"
                         "14:03:07:126, Touch Status & Position, 4095, 0,\n"
                         "14:03:07:127, Touch Status & Position, 4094, 0,\n"
                         "14:03:07:127, Gesture ID 255, Gesture Value, 255\n"
                         "14:03:07:128, Raw Channel Signal, 65535, 0, 1, \n"
                         "14:03:07:129, Touch Channel Signal, 12, 0, 255, \n"),
             Status::Read);
    QCOMPARE(reader.packetCount(), 7);

    RecordingReader::Packet p = reader.packet(0);
    // A two-finger line carries its own state nibble, here 3, and the gesture line right after it
    // fills in gestureId and gestureValue.
    QCOMPARE(p.kind, Kind::TwoFingers);
    QCOMPARE(p.line, 1);
    QCOMPARE(p.state, quint8(0x03));
    QCOMPARE(p.first, QPoint(512, 384));
    QCOMPARE(p.second, QPoint(600, 700));
    QVERIFY(p.gesture);
    QCOMPARE(p.gestureId, quint8(16));
    QCOMPARE(p.gestureValue, quint8(4));

    // A gesture bit without its gesture line flags nothing.
    p = reader.packet(1);
    // The line says 7, but with no gesture line after it the gesture bit 0x02 is cleared: 7 & ~2 =
    // 5.
    QCOMPARE(p.state, quint8(0x05));
    QVERIFY(!p.gesture);

    // One finger: down, still down where it repeats its position for a
    // moment (a finger moving slowly), down where it moves; a gesture line
    // sets the gesture bit.
    QCOMPARE(reader.packet(2).state, quint8(0x01));
    // One-finger lines carry no state; the reader derives it. A first report reads as down (0x01),
    // and a repeat 1 ms later at the same position still reads as down.
    QCOMPARE(reader.packet(2).first, QPoint(4095, 0));
    QCOMPARE(reader.packet(3).state, quint8(0x01));
    p = reader.packet(4);
    // The finger moved (4095 to 4094) and a gesture line follows, so 0x01 | 0x02 = 0x03.
    QCOMPARE(p.state, quint8(0x03));
    QCOMPARE(p.gestureId, quint8(255));
    QCOMPARE(p.line, 6);

    p = reader.packet(5);
    QCOMPARE(p.kind, Kind::Raw);
    QCOMPARE(p.values, (QVector<quint32>{65535, 0, 1}));
    // ms counts from the session's first packet: 128 - 123 = 5.
    QCOMPARE(p.ms, qint64(5));
    p = reader.packet(6);
    QCOMPARE(p.kind, Kind::Normalized);
    QCOMPARE(p.values, (QVector<quint32>{12, 0, 255}));
    // The single Touch Channel Signal line carries three values, and the reader reports 3
    // normalized channels.
    QCOMPARE(reader.normalizedChannels(0), 3);
}

// What a user is told of a line that was skipped.
void TestRecordingReader::damagedLineReasons_data()
{
    // Each row is one bad line, and its exact reason text is part of what is checked.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("reason");
    // 99999999 and 4096 are both beyond 4095. The twenty-digit channel value is too large even for
    // 64 bits, so it reads as out of range rather than as wrapped.
    QTest::newRow("a position of eight digits")
        << QByteArray("14:03:07:123, Touch Status & Position, 99999999, 384,") << "a value is out of range";
    QTest::newRow("a position beyond twelve bits")
        << QByteArray("14:03:07:123, Touch Status & Position, 4096, 384,") << "a value is out of range";
    QTest::newRow("a channel value of twenty digits")
        << QByteArray("14:03:07:123, Raw Channel Signal, 1, 99999999999999999999, ") << "a value is out of range";
    // A digit run followed by anything but a comma, and a field with no digits at all, are told
    // apart.
    QTest::newRow("a letter") << QByteArray("14:03:07:123, Touch Status & Position, 5x, 384,")
                              << "a value is not followed by a comma";
    QTest::newRow("no value") << QByteArray("14:03:07:123, Touch Status & Position, , 384,")
                              << "a value is not a number";
}

void TestRecordingReader::damagedLineReasons()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, reason);
    RecordingReader reader;
    reader.read("14:03:07:100, Touch Status & Position, 1, 2,\n" + line + "\n");
    QCOMPARE(reader.damagedLines().size(), 1);
    QCOMPARE(reader.damagedLines().first().line, 2);
    QCOMPARE(QString::fromLatin1(reader.damagedLines().first().reason), reason);
}

void TestRecordingReader::seeksByTime()
{
    // Session 0 has packets 0 to 2 at 0, 10 and 30 ms. The jump back to 07:00 opens session 1,
    // with packets 3 to 5 at 0, 20 and 20 ms.
    QByteArray content;
    // Two sessions; the second has two packets at the same time.
    content += "08:00:00:000, Touch Status & Position, 1, 1,\n"
               "08:00:00:010, Touch Status & Position, 1, 2,\n"
               "08:00:00:030, Touch Status & Position, 1, 3,\n"
               "07:00:00:000, Touch Channel Signal, 1, \n"
               "07:00:00:020, Touch Channel Signal, 2, \n"
               "07:00:00:020, Touch Channel Signal, 3, \n";
    RecordingReader reader;
    QCOMPARE(reader.read(content), Status::Read);
    struct Case { int session; qint64 ms; int packet; };
    // packetAt gives the last packet of the session at or before the time. A time before the first
    // packet gives the first packet, and a time past the end gives the last. At 20 ms of session 1
    // the later of the two packets, 5, is given. A session that does not exist (2 or -1) gives -1.
    const Case cases[] = {{0, -5, 0}, {0, 0, 0}, {0, 9, 0}, {0, 10, 1}, {0, 29, 1}, {0, 30, 2}, {0, 9999, 2},
                          {1, 0, 3},  {1, 19, 3}, {1, 20, 5}, {2, 0, -1}, {-1, 0, -1}};
    for (const Case& c : cases)
        QVERIFY2(reader.packetAt(c.session, c.ms) == c.packet,
                 qPrintable(QStringLiteral("session %1 at %2 ms").arg(c.session).arg(c.ms)));
    // sessionOf maps a packet index back to the session holding it.
    QCOMPARE(reader.sessionOf(0), 0);
    QCOMPARE(reader.sessionOf(2), 0);
    QCOMPARE(reader.sessionOf(3), 1);
    // startTimeOfDay is in ms since midnight: 7 * 3600 * 1000 = 25,200,000.
    QCOMPARE(reader.sessions().at(1).startTimeOfDay, 7 * 3600 * 1000);
    QCOMPARE(RecordingReader::timeOfDayText(reader.sessions().at(1).startTimeOfDay + 20), QStringLiteral("07:00:00:020"));
    // timeOfDayText wraps at DayMs, so DayMs + 5 is shown as 00:00:00:005.
    QCOMPARE(RecordingReader::timeOfDayText(RecordingReader::DayMs + 5), QStringLiteral("00:00:00:005"));
}

void TestRecordingReader::missingFile()
{
    RecordingReader reader;
    // A path that cannot be opened gives CannotOpen, sets an error text and leaves no packets.
    QCOMPARE(reader.load(QStringLiteral("/nonexistent/recording.csv")), Status::CannotOpen);
    QVERIFY(!reader.errorString().isEmpty());
    QCOMPARE(reader.packetCount(), 0);
}

namespace {

// A recording written from known packets, and the packets it holds as the
// reader is to give them back.
struct Generated
{
    // The file's bytes exactly as they are written out.
    QByteArray content;
    // The packets as the reader must return them, one per touch or channel line.
    std::vector<RecordingReader::Packet> packets;
    // The packet index at which each session starts.
    QList<int> sessionFirsts;
    // The 1-based numbers of the lines the reader must list as damaged.
    QList<int> damagedLines;
};

// Times are written with the reader's own formatter, so they match the form it parses.
QByteArray timeText(int msOfDay)
{
    return RecordingReader::timeOfDayText(msOfDay).toLatin1();
}

Generated generate(quint32 seed, int count)
{
    Generated g;
    QRandomGenerator random(seed);
    // put() appends first and then counts, so `line` is always the 1-based number of the line just
    // written. Blank, junk and gesture lines count too, as they do in the reader.
    int line = 0;
    const auto put = [&](const QByteArray& text) {
        g.content += text;
        g.content += '\n';
        ++line;
    };
    int timeOfDay = 8 * 3600000;
    qint64 ms = 0;
    QPoint lastOne(-1, -1);
    // The finger of the one-finger lines: the time its position was first
    // reported, and whether it is lifted. A finger moving slowly repeats its
    // position within LiftAfterMs of reaching it; a lift (only ever from a
    // position just reached: a finger that stops and then lifts looks lifted
    // from where it stopped) repeats it for longer.
    qint64 reachedMs = 0;
    bool lifting = false;
    int repeats = 0;
    for (int i = 0; i < count; ++i) {
        // After the first packet, 1 packet in 20000 starts a new session.
        const bool newSession = i == 0 || random.bounded(20000) == 0;
        if (newSession) {
            // Back in time: another recording appended to the file.
            timeOfDay = i == 0 ? timeOfDay : qMax(0, timeOfDay - 3600000);
            ms = 0;
            lastOne = QPoint(-1, -1);
            lifting = false;
            g.sessionFirsts << i;
        } else {
            // The clock steps by 0 to 3 ms, so packets can share a time but never pause long
            // enough to split a session.
            const int step = int(random.bounded(4));
            timeOfDay += step;
            ms += step;
        }
        // One line in 200 or so is a blank line of 0 to 2 spaces. It shifts the line numbers but
        // is not listed as damaged.
        if (random.bounded(200) == 0)
            put(QByteArray(int(random.bounded(3)), ' ')); // blank
        // One line in 150 or so is text that is not a recording line, and its number is recorded
        // as damaged.
        if (random.bounded(150) == 0) {
            put("this is no line of a recording");
            g.damagedLines << line;
        }
        if (i == count / 2) {
            // Far longer than any recorded line: counted, not kept.
            put(timeText(timeOfDay) + ", Touch Channel Signal, " + QByteArray(100000, ' ') + "1, ");
            g.damagedLines << line;
        }
        RecordingReader::Packet p;
        p.ms = ms;
        p.timeOfDay = timeOfDay;
        const QByteArray time = timeText(timeOfDay);
        // Draws 0 to 4: 0 and 1 give a one-finger line (2 in 5), 2 a two-finger line, and 3 and 4
        // a channel line.
        switch (random.bounded(5)) {
        case 0:
        case 1: {
            p.kind = Kind::OneFinger;
            // The time since the current position was first reported.
            const qint64 held = ms - reachedMs;
            // A lift starts 1 time in 400, and only from a position just reached (repeats == 0),
            // as the block comment above requires.
            if (lastOne.x() >= 0 && !lifting && repeats == 0 && random.bounded(400) == 0)
                lifting = true;
            // A lift ends only after the position has been held beyond LiftAfterMs, then 1 time in
            // 4 per report. Every lift therefore repeats the position for longer than a slow
            // finger ever does.
            const bool liftEnds = lifting && held > RecordingReader::LiftAfterMs && random.bounded(4) == 0;
            // A slow repeat happens only within LiftAfterMs of reaching the position, so the
            // reader is to keep it as down.
            const bool slow = !lifting && lastOne.x() >= 0 && held <= RecordingReader::LiftAfterMs
                && random.bounded(3) == 0;
            if (lifting || slow) {
                p.first = lastOne;
                p.state = lifting ? 0x00 : 0x01;
                ++repeats;
            } else {
                // A new position always differs from the last, so the reader sees a move and reads
                // the finger as down.
                do
                    p.first = QPoint(int(random.bounded(4096)), int(random.bounded(4096)));
                while (p.first == lastOne);
                p.state = 0x01;
                reachedMs = ms;
                repeats = 0;
            }
            // The lift ends after this report, which itself is still written as lifted.
            lifting = lifting && !liftEnds;
            lastOne = p.first;
            // The one-finger line holds only x and y; the state in p is what the reader must
            // derive.
            put(time + ", Touch Status & Position, " + QByteArray::number(p.first.x()) + ", "
                + QByteArray::number(p.first.y()) + ",");
            break;
        }
        case 2: {
            p.kind = Kind::TwoFingers;
            // Any nibble 0 to 15 is written; the gesture bit is set to match the following gesture
            // line further down.
            p.state = quint8(random.bounded(16));
            p.first = QPoint(int(random.bounded(4096)), int(random.bounded(4096)));
            p.second = QPoint(int(random.bounded(4096)), int(random.bounded(4096)));
            put(time + ", Touch Status & Position, " + QByteArray::number(p.state) + ", "
                + QByteArray::number(p.first.x()) + ", " + QByteArray::number(p.first.y()) + ", "
                + QByteArray::number(p.second.x()) + ", " + QByteArray::number(p.second.y()) + ",");
            break;
        }
        default: {
            const bool raw = random.bounded(2) == 0;
            p.kind = raw ? Kind::Raw : Kind::Normalized;
            QByteArray text = time + (raw ? ", Raw Channel Signal, " : ", Touch Channel Signal, ");
            // Each channel line has 0 to 39 values, 16-bit when raw and 8-bit when normalized,
            // each followed by ", ".
            const int channels = int(random.bounded(40));
            for (int c = 0; c < channels; ++c) {
                p.values << quint32(random.bounded(raw ? 65536 : 256));
                text += QByteArray::number(p.values.last()) + ", ";
            }
            put(text);
            break;
        }
        }
        // Set after the packet's own line, so it names that line and not the gesture line that may
        // follow.
        p.line = line;
        if ((p.kind == Kind::OneFinger || p.kind == Kind::TwoFingers) && random.bounded(8) == 0) {
            p.gesture = true;
            p.gestureId = quint8(random.bounded(256));
            p.gestureValue = quint8(random.bounded(256));
            put(time + ", Gesture ID " + QByteArray::number(p.gestureId) + ", Gesture Value, "
                + QByteArray::number(p.gestureValue));
        }
        // Bit 0x02 is made to say whether a gesture line follows, overriding the random two-finger
        // state the way the reader does (7 becomes 5 in packetValues).
        if (p.kind == Kind::OneFinger || p.kind == Kind::TwoFingers)
            p.state = quint8((p.state & ~0x02) | (p.gesture ? 0x02 : 0));
        g.packets.push_back(p);
    }
    return g;
}

} // namespace

void TestRecordingReader::streamsALargeFile_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("count");
    // Several of the pieces the file is read in, so that lines are cut at
    // their ends.
    QTest::newRow("seed 1") << 1u << 150000;
    QTest::newRow("seed 2") << 2u << 90000;
}

// A recording of known packets, read from its file: every packet comes back
// as it was written, in order and out of order, seeks land where the known
// times say, and the index is a small fraction of the file.
void TestRecordingReader::streamsALargeFile()
{
    QFETCH(quint32, seed);
    QFETCH(int, count);
    const Generated g = generate(seed, count);
    // The content spans more than four ChunkBytes pieces, so some lines must be cut at piece ends.
    QVERIFY(g.content.size() > 4 * RecordingReader::ChunkBytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(g.content) == g.content.size());
    file.close();

    RecordingReader reader;
    QCOMPARE(reader.load(path), Status::Read);
    QCOMPARE(reader.packetCount(), count);
    QList<int> firsts;
    for (const RecordingReader::Session& session : reader.sessions())
        firsts << session.firstPacket;
    QCOMPARE(firsts, g.sessionFirsts);
    QList<int> damaged;
    for (const RecordingReader::DamagedLine& d : reader.damagedLines())
        damaged << d.line;
    QCOMPARE(damaged, g.damagedLines);

    // Compares every field of the packet, and also the reader's msAt and kindAt for the same
    // index.
    const auto same = [&](int i) {
        const RecordingReader::Packet got = reader.packet(i);
        const RecordingReader::Packet& want = g.packets[size_t(i)];
        return got.kind == want.kind && got.ms == want.ms && got.timeOfDay == want.timeOfDay && got.line == want.line
            && got.state == want.state && got.first == want.first && got.second == want.second
            && got.gesture == want.gesture && got.gestureId == want.gestureId
            && got.gestureValue == want.gestureValue && got.values == want.values && reader.msAt(i) == want.ms
            && reader.kindAt(i) == want.kind;
    };
    // The file holds both kinds of repeated position: lifts and a finger
    // moving slowly.
    int lifted = 0, slow = 0;
    // Counts one-finger reports that are lifted (bit 0 clear) and those that are down but repeat
    // the previous packet's position.
    for (int i = 1; i < count; ++i) {
        const RecordingReader::Packet& p = g.packets[size_t(i)];
        if (p.kind == Kind::OneFinger && i > 0) {
            lifted += (p.state & 0x01) == 0;
            slow += (p.state & 0x01) && g.packets[size_t(i - 1)].first == p.first;
        }
    }
    // Both ways of reading a repeat must occur often enough to be tested.
    QVERIFY(lifted > 100);
    QVERIFY(slow > 100);
    for (int i = 0; i < count; ++i)
        QVERIFY2(same(i), qPrintable(QStringLiteral("packet %1 (line %2)").arg(i).arg(g.packets[size_t(i)].line)));
    // Random access with another seed checks that reading a packet does not depend on which one
    // was read before.
    QRandomGenerator random(seed + 100);
    for (int n = 0; n < 500; ++n) {
        const int i = int(random.bounded(count));
        QVERIFY2(same(i), qPrintable(QStringLiteral("packet %1 out of order").arg(i)));
    }
    // Seeks: the last packet of the session at or before a time, by a walk
    // over the known packets.
    for (int n = 0; n < 300; ++n) {
        const int s = int(random.bounded(firsts.size()));
        const int first = firsts.at(s);
        const int end = s + 1 < firsts.size() ? firsts.at(s + 1) : count;
        // bounded is exclusive at its top, so ms runs from 0 to one past the session's last time.
        const qint64 ms = qint64(random.bounded(int(g.packets[size_t(end - 1)].ms + 2)));
        // The walk starts at the session's first packet, which matches packetAt's answer for a
        // time before that packet.
        int want = first;
        for (int i = first; i < end && g.packets[size_t(i)].ms <= ms; ++i)
            want = i;
        QCOMPARE(reader.packetAt(s, ms), want);
    }
    // The index, not the file, is what stays in memory.
    QVERIFY2(reader.indexBytes() * 50 < g.content.size(),
             qPrintable(QStringLiteral("%1 bytes of index for %2 of file").arg(reader.indexBytes()).arg(g.content.size())));

    // The same bytes read from memory give the same packets.
    RecordingReader fromMemory;
    // Reading the same bytes from memory must give the same count and the same last line number.
    QCOMPARE(fromMemory.read(g.content), Status::Read);
    QCOMPARE(fromMemory.packetCount(), count);
    QCOMPARE(fromMemory.packet(count - 1).line, g.packets.back().line);
}

// Whether a file is a recording is told by its first lines, whatever follows.
void TestRecordingReader::probesTheHeadOnly()
{
    QTemporaryDir dir;
    // Each probe rewrites one file with Truncate. A failed write returns CannotOpen, which no
    // expected status other than the missing file's matches.
    const auto probe = [&dir](const QByteArray& content) {
        QFile file(dir.filePath(QStringLiteral("probed")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            return Status::CannotOpen;
        file.close();
        return RecordingReader::probe(file.fileName());
    };
    const QByteArray line = "14:03:07:123, Touch Status & Position, 512, 384,\n";
    QCOMPARE(probe(QByteArray()), Status::Empty);
    QCOMPARE(probe("\n \r\n"), Status::Empty);
    QCOMPARE(probe("{\n  \"deviceMode\": 1\n}\n"), Status::NotARecording);
    QCOMPARE(probe(line), Status::Read);
    // A first line that is not a recording does not decide the result when a recording line
    // follows.
    QCOMPARE(probe("notes\n" + line), Status::Read);
    // Twenty MiB with no line end after the first line still probes as Read, so the probe decides
    // from the head alone.
    QCOMPARE(probe(line + QByteArray(20 * 1024 * 1024, 'x')), Status::Read);
    QCOMPARE(RecordingReader::probe(dir.filePath(QStringLiteral("none"))), Status::CannotOpen);
}

// The tests use no widgets, so they run without a GUI application.
QTEST_GUILESS_MAIN(TestRecordingReader)
#include "tst_recordingreader.moc"
