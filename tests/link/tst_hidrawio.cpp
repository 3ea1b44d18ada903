// The hidraw side of the HID additions on plain descriptors: padding of
// short reports, the bounded wait of a write, the request thread that keeps a
// blocking write (hidraw waits for the whole USB transfer) from holding its
// caller, the per-device threads that follow the device node across a replug,
// and the report descriptor walk that finds the output report length.

#include <QElapsedTimer>
#include <QtTest>

#include <csignal>
#include <functional>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "link/bridgeids.h"
#include "link/hidraw/hidrawio.h"
#include "link/hidraw/requestthread.h"
#include "link/hidraw/requestthreads.h"
#include "tests/support/bytes.h"

namespace {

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
    void closeWriteEnd()
    {
        ::close(fds[1]);
        fds[1] = -1;
    }
    int duplicateWriteEnd() const { return ::fcntl(writeEnd(), F_DUPFD_CLOEXEC, 0); }
    // Full, and blocking again: the next write waits for a reader, as a
    // hidraw write waits for the USB transfer.
    void fillBlocking()
    {
        fill();
        ::fcntl(writeEnd(), F_SETFL, ::fcntl(writeEnd(), F_GETFL) & ~O_NONBLOCK);
    }
    // Everything readable now, without waiting; `endOfFile` tells whether
    // every write end is closed.
    QByteArray drain(bool* endOfFile = nullptr)
    {
        ::fcntl(readEnd(), F_SETFL, ::fcntl(readEnd(), F_GETFL) | O_NONBLOCK);
        QByteArray got;
        char block[4096];
        for (;;) {
            const ssize_t n = ::read(readEnd(), block, sizeof block);
            if (n > 0) {
                got.append(block, int(n));
                continue;
            }
            if (endOfFile)
                *endOfFile = (n == 0);
            return got;
        }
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

hidraw::RequestThread::Request writeRequest()
{
    return [](int fd, std::vector<unsigned char>& buffer) {
        return hidraw::writeReport(fd, buffer.data(), buffer.size(), buffer.size(), 1000);
    };
}

// Calls `done` until it returns true, for at most `milliseconds`; each call
// may act (QTRY_* would repeat a passing call once more).
bool eventually(const std::function<bool()>& done, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QTest::qWait(10);
    }
    return true;
}

std::vector<unsigned char> report(char fill)
{
    return std::vector<unsigned char>(64, static_cast<unsigned char>(fill));
}

QByteArray asBytes(const std::vector<unsigned char>& data)
{
    return QByteArray(reinterpret_cast<const char*>(data.data()), int(data.size()));
}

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
    void stuckWriteHoldsNobody();
    void retireWhileStuck();
    void requestBuffer_data();
    void requestBuffer();
    void idleThreadClosesItsDescriptor();
    void threadsFollowTheNode();
    void outputReportLength_data();
    void outputReportLength();
    void udevRuleNamesTheBridge();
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

void TestHidrawIo::stuckWriteHoldsNobody()
{
    Pipe pipe;
    pipe.fillBlocking();
    const auto thread = hidraw::RequestThread::start(pipe.duplicateWriteEnd());
    QVERIFY(thread);

    std::vector<unsigned char> first = report('A');
    const int timeoutMs = 200;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(thread->run(writeRequest(), first, timeoutMs), std::optional<int>(-1));
    QVERIFY2(timer.elapsed() >= timeoutMs / 2, "the caller must wait for the write, up to its time-out");
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString("held for %1 ms").arg(timer.elapsed())));

    // While that write is stuck, the next one fails at once, whatever its time-out.
    std::vector<unsigned char> second = report('B');
    timer.restart();
    QCOMPARE(thread->run(writeRequest(), second, 5000), std::optional<int>(-1));
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString("a second write waited %1 ms").arg(timer.elapsed())));

    // A reader makes room: the stuck write completes, and the device takes
    // writes again.
    QByteArray stream = pipe.drain();
    QVERIFY(eventually([&] { return thread->run(writeRequest(), second, 1000) == 64; }));
    stream += pipe.drain();
    QVERIFY(stream.endsWith(asBytes(report('A')) + asBytes(report('B'))));
}

void TestHidrawIo::retireWhileStuck()
{
    Pipe pipe;
    pipe.fillBlocking();
    const auto thread = hidraw::RequestThread::start(pipe.duplicateWriteEnd());
    QVERIFY(thread);
    // From here only the thread holds a write end: end of file on the read
    // end shows that it has closed its descriptor.
    pipe.closeWriteEnd();

    std::vector<unsigned char> stuck = report('S');
    QCOMPARE(thread->run(writeRequest(), stuck, 100), std::optional<int>(-1));
    QElapsedTimer timer;
    timer.start();
    thread->retire();
    QVERIFY2(timer.elapsed() < 500, "retiring must not wait for the stuck write");
    QVERIFY(thread->ended());
    std::vector<unsigned char> later = report('L');
    QVERIFY(!thread->run(writeRequest(), later, 100).has_value());

    // The descriptor is closed only after the stuck write has gone out on it.
    QByteArray stream;
    bool endOfFile = false;
    QVERIFY(eventually([&] { return stream += pipe.drain(&endOfFile), endOfFile; }));
    QVERIFY(stream.endsWith(asBytes(report('S'))));
}

void TestHidrawIo::requestBuffer_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("finished in time: buffer comes back") << true;
    QTest::newRow("timed out: buffer left alone") << false;
}

void TestHidrawIo::requestBuffer()
{
    // A blocking read stands in for a get-feature request that waits for the device.
    QFETCH(bool, answered);
    Pipe pipe;
    const auto thread = hidraw::RequestThread::start(::fcntl(pipe.readEnd(), F_DUPFD_CLOEXEC, 0));
    QVERIFY(thread);
    const QByteArray answer("\x03" "feature", 8);
    if (answered)
        QCOMPARE(int(::write(pipe.writeEnd(), answer.constData(), size_t(answer.size()))), answer.size());

    const auto readRequest = [](int fd, std::vector<unsigned char>& buffer) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        return n < 0 ? -1 : int(n);
    };
    std::vector<unsigned char> buffer(answer.size(), 0x03);
    const std::vector<unsigned char> before = buffer;
    const std::optional<int> result = thread->run(readRequest, buffer, 200);
    if (answered) {
        QCOMPARE(result, std::optional<int>(answer.size()));
        QCOMPARE(asBytes(buffer), answer);
    } else {
        QCOMPARE(result, std::optional<int>(-1));
        QCOMPARE(asBytes(buffer), asBytes(before));
        // The late answer ends the stuck read, whose result is dropped.
        QCOMPARE(int(::write(pipe.writeEnd(), answer.constData(), size_t(answer.size()))), answer.size());
        std::vector<unsigned char> probe(1, 0);
        const auto noop = [](int, std::vector<unsigned char>&) { return 0; };
        QVERIFY(eventually([&] { return thread->run(noop, probe, 100) == 0; }));
        QCOMPARE(asBytes(buffer), asBytes(before));
    }
}

void TestHidrawIo::idleThreadClosesItsDescriptor()
{
    Pipe pipe;
    const auto thread = hidraw::RequestThread::start(pipe.duplicateWriteEnd(), 50);
    QVERIFY(thread);
    pipe.closeWriteEnd();
    std::vector<unsigned char> data = report('I');
    QCOMPARE(thread->run(writeRequest(), data, 1000), std::optional<int>(64));

    bool endOfFile = false;
    QByteArray stream;
    QVERIFY(eventually([&] { return stream += pipe.drain(&endOfFile), endOfFile; }));
    QCOMPARE(stream, asBytes(report('I')));
    QVERIFY(thread->ended());
    QVERIFY(!thread->run(writeRequest(), data, 100).has_value());
}

void TestHidrawIo::threadsFollowTheNode()
{
    // Two pipes play one device node before and after a replug onto the same
    // path: same handle, a new node.
    Pipe before;
    Pipe after;
    const auto nodeBefore = hidraw::identityOf(before.writeEnd());
    const auto nodeAfter = hidraw::identityOf(after.writeEnd());
    QVERIFY(nodeBefore && nodeAfter && !(*nodeBefore == *nodeAfter));

    hidraw::RequestThreads threads(60000);
    int device = 0;
    const void* handle = &device;
    int opened = 0;
    const auto openBefore = [&] { ++opened; return before.duplicateWriteEnd(); };
    const auto openAfter = [&] { ++opened; return after.duplicateWriteEnd(); };

    const auto first = threads.threadFor(handle, *nodeBefore, openBefore);
    QVERIFY(first);
    QCOMPARE(threads.threadFor(handle, *nodeBefore, openBefore), first);
    QCOMPARE(opened, 1);
    before.closeWriteEnd();

    // The replug: a new thread on the new node; the old one ends and closes
    // its descriptor, and nothing more is written to the old node.
    const auto second = threads.threadFor(handle, *nodeAfter, openAfter);
    QVERIFY(second && second != first);
    QCOMPARE(opened, 2);
    QVERIFY(first->ended());
    bool endOfFile = false;
    QVERIFY(eventually([&] { return before.drain(&endOfFile), endOfFile; }));
    std::vector<unsigned char> data = report('N');
    QCOMPARE(second->run(writeRequest(), data, 1000), std::optional<int>(64));
    QCOMPARE(after.drain(), asBytes(report('N')));

    // Another handle gets a thread of its own; a descriptor that cannot be
    // opened gives none.
    int other = 0;
    QVERIFY(threads.threadFor(&other, *nodeAfter, openAfter) != second);
    QCOMPARE(threads.size(), size_t(2));
    int third = 0;
    QVERIFY(!threads.threadFor(&third, *nodeAfter, [] { return -1; }));
    QCOMPARE(threads.size(), size_t(2));

    // A thread that has ended is replaced, not handed out.
    second->retire();
    const auto fresh = threads.threadFor(handle, *nodeAfter, openAfter);
    QVERIFY(fresh && fresh != second && !fresh->ended());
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

void TestHidrawIo::udevRuleNamesTheBridge()
{
    // Generated from the same header at configure time; read back here
    // through the compiled constants, so a misread header cannot slip by.
    QFile file(QStringLiteral(PADSCOPE_UDEV_RULE));
    QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), PADSCOPE_UDEV_RULE);
    const QString rule = QString::fromUtf8(file.readAll());
    const auto hex = [](quint16 id) { return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')); };
    QVERIFY2(rule.contains(QStringLiteral("ATTRS{idVendor}==\"%1\"").arg(hex(BridgeVendorId))), qPrintable(rule));
    QVERIFY2(rule.contains(QStringLiteral("ATTRS{idProduct}==\"%1\"").arg(hex(BridgeProductId))), qPrintable(rule));
}

QTEST_MAIN(TestHidrawIo)
#include "tst_hidrawio.moc"
