#include <QtTest>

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
    void seeksByTime();
    void missingFile();
};

void TestRecordingReader::readsFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<int>>("sessionSizes");   // packets per session
    QTest::addColumn<QList<qint64>>("lastMs");      // time of each session's last packet
    QTest::addColumn<QList<int>>("damagedLines");
    QTest::addColumn<int>("gestures");

    const int read = int(Status::Read);
    QTest::newRow("one finger")
        << QByteArray("14:03:07:123, Touch Status & Position, 512, 384,\n"
                      "14:03:07:133, Touch Status & Position, 520, 390,\n")
        << read << QList<int>{2} << QList<qint64>{10} << QList<int>{} << 0;
    QTest::newRow("two fingers and a gesture")
        << QByteArray("14:03:07:123, Touch Status & Position, 1, 512, 384, 600, 700,\n"
                      "14:03:07:130, Touch Status & Position, 7, 512, 384, 600, 700,\n"
                      "14:03:07:130, Gesture ID 16, Gesture Value, 0\n")
        << read << QList<int>{2} << QList<qint64>{7} << QList<int>{} << 1;
    QTest::newRow("raw and normalized, Windows line ends")
        << QByteArray("14:03:07:124, Raw Channel Signal, 1023, 998, \r\n"
                      "14:03:07:125, Touch Channel Signal, 12, 0, 255, \r\n"
                      "14:03:07:126, Raw Channel Signal, \r\n")
        << read << QList<int>{3} << QList<qint64>{2} << QList<int>{} << 0;
    QTest::newRow("sessions: back in time, a long pause")
        << QByteArray("10:00:00:000, Touch Status & Position, 1, 2,\n"
                      "10:00:02:900, Touch Status & Position, 1, 3,\n"
                      "09:00:00:000, Touch Status & Position, 1, 4,\n"
                      "09:00:05:000, Touch Status & Position, 1, 5,\n"
                      "09:00:05:000, Touch Status & Position, 1, 6,\n")
        << read << QList<int>{2, 1, 2} << QList<qint64>{2900, 0, 0} << QList<int>{} << 0;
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
    QTest::newRow("empty file") << QByteArray() << int(Status::Empty) << QList<int>{} << QList<qint64>{}
                                << QList<int>{} << 0;
    QTest::newRow("blank lines only") << QByteArray("\n  \r\n\n") << int(Status::Empty) << QList<int>{}
                                      << QList<qint64>{} << QList<int>{} << 0;
    QTest::newRow("not a recording")
        << QByteArray("[System.Setting]\nbaudRate=115200\n") << int(Status::NotARecording) << QList<int>{}
        << QList<qint64>{} << QList<int>{1, 2} << 0;
    QTest::newRow("no final line end, binary bytes")
        << (QByteArray::fromHex("00ff010a") + "14:03:07:123, Touch Status & Position, 1, 2,") << read << QList<int>{1}
        << QList<qint64>{0} << QList<int>{1} << 0;
}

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
        QCOMPARE(reader.msAt(s.firstPacket + s.packetCount - 1), s.durationMs);
    }
    QCOMPARE(sizes, sessionSizes);
    QCOMPARE(last, lastMs);
    QCOMPARE(reader.packetCount(), total);
    QList<int> damaged;
    for (const RecordingReader::DamagedLine& d : reader.damagedLines()) {
        damaged << d.line;
        QVERIFY(d.reason && *d.reason);
    }
    QCOMPARE(damaged, damagedLines);
    QCOMPARE(reader.gestureCount(), gestures);
}

void TestRecordingReader::packetValues()
{
    RecordingReader reader;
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
    QCOMPARE(p.state, quint8(0x05));
    QVERIFY(!p.gesture);

    // One finger: down, then lifted where it repeats its last position, down
    // again where it moves; a gesture line sets the gesture bit.
    QCOMPARE(reader.packet(2).state, quint8(0x01));
    QCOMPARE(reader.packet(2).first, QPoint(4095, 0));
    QCOMPARE(reader.packet(3).state, quint8(0x00));
    p = reader.packet(4);
    QCOMPARE(p.state, quint8(0x03));
    QCOMPARE(p.gestureId, quint8(255));
    QCOMPARE(p.line, 6);

    p = reader.packet(5);
    QCOMPARE(p.kind, Kind::Raw);
    QCOMPARE(p.values, (QVector<quint32>{65535, 0, 1}));
    QCOMPARE(p.ms, qint64(5));
    p = reader.packet(6);
    QCOMPARE(p.kind, Kind::Normalized);
    QCOMPARE(p.values, (QVector<quint32>{12, 0, 255}));
    QCOMPARE(reader.normalizedChannels(0), 3);
}

void TestRecordingReader::seeksByTime()
{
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
    const Case cases[] = {{0, -5, 0}, {0, 0, 0}, {0, 9, 0}, {0, 10, 1}, {0, 29, 1}, {0, 30, 2}, {0, 9999, 2},
                          {1, 0, 3},  {1, 19, 3}, {1, 20, 5}, {2, 0, -1}, {-1, 0, -1}};
    for (const Case& c : cases)
        QVERIFY2(reader.packetAt(c.session, c.ms) == c.packet,
                 qPrintable(QStringLiteral("session %1 at %2 ms").arg(c.session).arg(c.ms)));
    QCOMPARE(reader.sessionOf(0), 0);
    QCOMPARE(reader.sessionOf(2), 0);
    QCOMPARE(reader.sessionOf(3), 1);
    QCOMPARE(reader.sessions().at(1).startTimeOfDay, 7 * 3600 * 1000);
    QCOMPARE(RecordingReader::timeOfDayText(reader.sessions().at(1).startTimeOfDay + 20), QStringLiteral("07:00:00:020"));
    QCOMPARE(RecordingReader::timeOfDayText(RecordingReader::DayMs + 5), QStringLiteral("00:00:00:005"));
}

void TestRecordingReader::missingFile()
{
    RecordingReader reader;
    QCOMPARE(reader.load(QStringLiteral("/nonexistent/recording.csv")), Status::CannotOpen);
    QVERIFY(!reader.errorString().isEmpty());
    QCOMPARE(reader.packetCount(), 0);
}

QTEST_GUILESS_MAIN(TestRecordingReader)
#include "tst_recordingreader.moc"
