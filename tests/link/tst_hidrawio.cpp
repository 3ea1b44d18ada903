// The hidraw side of the HID additions on plain descriptors: padding of
// short reports, the bounded wait of a write, and the report descriptor walk
// that finds the output report length.

#include <QElapsedTimer>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "link/hidraw/hidrawio.h"

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

struct Pipe
{
    int fds[2] = {-1, -1};
    Pipe() { QVERIFY(::pipe(fds) == 0); }
    ~Pipe()
    {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    int readEnd() const { return fds[0]; }
    int writeEnd() const { return fds[1]; }
    void closeReadEnd()
    {
        ::close(fds[0]);
        fds[0] = -1;
    }
    // Fills the pipe until it takes not one byte more.
    void fill()
    {
        const int flags = ::fcntl(writeEnd(), F_GETFL);
        ::fcntl(writeEnd(), F_SETFL, flags | O_NONBLOCK);
        std::vector<char> block(4096, 'x');
        while (::write(writeEnd(), block.data(), block.size()) > 0) {
        }
        while (::write(writeEnd(), block.data(), 1) > 0) {
        }
    }
};

// Vendor page, one collection, report ID 1 with 63-byte input and output.
const QByteArray bridgeDescriptor = bytes({0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x15, 0x00, 0x26,
                                           0xFF, 0x00, 0x75, 0x08, 0x95, 0x3F, 0x09, 0x01, 0x81, 0x02, 0x95, 0x3F,
                                           0x09, 0x01, 0x91, 0x02, 0xC0});

}

class TestHidrawIo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writeReportLength_data();
    void writeReportLength();
    void writeReportFailures_data();
    void writeReportFailures();
    void outputReportLength_data();
    void outputReportLength();
};

void TestHidrawIo::initTestCase()
{
    // A write to a pipe without reader must come back as -1, not end the test.
    std::signal(SIGPIPE, SIG_IGN);
}

void TestHidrawIo::writeReportLength_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("reportLength");
    QTest::addColumn<QByteArray>("written");

    const QByteArray command = bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x20, 0x0B});
    QTest::newRow("short command padded") << command << 64 << command + QByteArray(64 - command.size(), 0);
    const QByteArray full(64, 0x5A);
    QTest::newRow("exactly one report") << full << 64 << full;
    const QByteArray longer(70, 0x33);
    QTest::newRow("longer than the report, as given") << longer << 64 << longer;
    QTest::newRow("unknown report length") << command << 0 << command;
}

void TestHidrawIo::writeReportLength()
{
    QFETCH(QByteArray, data);
    QFETCH(int, reportLength);
    QFETCH(QByteArray, written);

    Pipe pipe;
    const int result = hidraw::writeReport(pipe.writeEnd(), reinterpret_cast<const unsigned char*>(data.constData()),
                                           size_t(data.size()), size_t(reportLength), 500);
    QCOMPARE(result, written.size());
    QByteArray got(256, 0);
    const ssize_t n = ::read(pipe.readEnd(), got.data(), size_t(got.size()));
    QCOMPARE(int(n), written.size());
    QCOMPARE(got.left(int(n)), written);
}

void TestHidrawIo::writeReportFailures_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("full pipe times out") << "full";
    QTest::newRow("reader gone") << "noreader";
    QTest::newRow("bad descriptor") << "badfd";
    QTest::newRow("no data") << "nodata";
}

void TestHidrawIo::writeReportFailures()
{
    QFETCH(QString, situation);
    Pipe pipe;
    int fd = pipe.writeEnd();
    const QByteArray command = bytes({0x01, 0x05, 0x04, 0xAA, 0x01, 0x20, 0x0B});
    const unsigned char* data = reinterpret_cast<const unsigned char*>(command.constData());
    size_t length = size_t(command.size());
    if (situation == "full")
        pipe.fill();
    else if (situation == "noreader")
        pipe.closeReadEnd();
    else if (situation == "badfd")
        fd = -1;
    else
        length = 0;

    const int timeoutMs = 200;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(hidraw::writeReport(fd, data, length, 64, timeoutMs), -1);
    // Hang check only: a write that cannot complete gives up near its time-out.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString("gave up after %1 ms").arg(timer.elapsed())));
    if (situation == "full")
        QVERIFY2(timer.elapsed() >= timeoutMs / 2, "a full pipe must be waited for, not given up on at once");
}

void TestHidrawIo::outputReportLength_data()
{
    QTest::addColumn<QByteArray>("descriptor");
    QTest::addColumn<int>("reportId");
    QTest::addColumn<int>("length");

    QTest::newRow("bridge, report 1") << bridgeDescriptor << 1 << 64;
    QTest::newRow("bridge, report 2 absent") << bridgeDescriptor << 2 << 0;

    QTest::newRow("no report IDs") << bytes({0x75, 0x08, 0x95, 0x40, 0x91, 0x02}) << 0 << 65;
    QTest::newRow("input only") << bytes({0x85, 0x01, 0x75, 0x08, 0x95, 0x40, 0x81, 0x02}) << 1 << 0;

    const QByteArray two = bytes({0x85, 0x01, 0x75, 0x08, 0x95, 0x08, 0x91, 0x02,   // report 1: 8 bytes
                                  0x85, 0x02, 0x95, 0x20, 0x91, 0x02,               // report 2: 32 bytes
                                  0x85, 0x01, 0x75, 0x01, 0x95, 0x04, 0x91, 0x02}); // report 1: + 4 bits
    QTest::newRow("two reports, first") << two << 1 << 1 + 9;
    QTest::newRow("two reports, second") << two << 2 << 1 + 32;

    QTest::newRow("four-byte count")
        << bytes({0x85, 0x01, 0x75, 0x08, 0x97, 0x10, 0x00, 0x00, 0x00, 0x91, 0x02}) << 1 << 17;
    QTest::newRow("long item skipped")
        << bytes({0xFE, 0x02, 0x10, 0x91, 0x02, 0x85, 0x01, 0x75, 0x08, 0x95, 0x02, 0x91, 0x02}) << 1 << 3;
    QTest::newRow("truncated item") << bytes({0x85, 0x01, 0x75, 0x08, 0x96, 0x40}) << 1 << 0;
    QTest::newRow("empty") << QByteArray() << 1 << 0;
}

void TestHidrawIo::outputReportLength()
{
    QFETCH(QByteArray, descriptor);
    QFETCH(int, reportId);
    QFETCH(int, length);
    // A copy of exactly the descriptor's size, so a read past it is caught by
    // the sanitizer builds.
    std::vector<uint8_t> table(descriptor.begin(), descriptor.end());
    QCOMPARE(int(hidraw::outputReportLength(table.data(), table.size(), uint8_t(reportId))), length);
}

QTEST_MAIN(TestHidrawIo)
#include "tst_hidrawio.moc"
