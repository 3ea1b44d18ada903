// Property tests of the command layer: random schedules of reads and writes
// against the simulated kit, with answers delayed past the time-out, lost,
// duplicated, read-backs lost or never sent, half a frame left behind by an
// unplug, reopened links and firmware identity changes. The oracle is the
// kit's own log of what it answered to each command it executed, never the
// code under test.
//
// A bounded number of cases runs here; scripts/properties.sh runs many more.
// RapidCheck prints the seed it uses ("Using configuration: seed=..."); set
// RC_PARAMS="seed=<n>" to replay a run. A failure prints the shrunk schedule,
// which then becomes a plain test in tst_applicationinterface.
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSet>
#include <QThread>
#include <QtTest>

#include <rapidcheck.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "kitsim/kit/kit.h"
#include "protocol/applicationinterface.h"

namespace {
kitsim::Kit& kit()
{
    return kitsim::kit();
}

// Short enough that a case with several time-outs takes a fraction of a
// second, long enough that a busy machine answers a command well within it.
constexpr int TimeoutMs = 80;
// Past the time-out: the answer comes while the next command waits.
constexpr int LateMs = TimeoutMs + 40;

enum class Fault { None, Late, Lost, Duplicated, ReadBackLost, ReadBackNotSent };
enum class Kind { Read, Write, Reopen, UnplugMidFrame, ModeChange };

struct Op
{
    Kind kind = Kind::Read;
    int start = 0;
    int count = 1;
    int value = 0;
    Fault fault = Fault::None;
};

const char* faultName(Fault f)
{
    switch (f) {
    case Fault::None: return "";
    case Fault::Late: return " answer late";
    case Fault::Lost: return " answer lost";
    case Fault::Duplicated: return " answer twice";
    case Fault::ReadBackLost: return " read-back lost";
    case Fault::ReadBackNotSent: return " read-back not sent";
    }
    return "";
}

std::ostream& operator<<(std::ostream& os, const Op& op)
{
    char text[96];
    switch (op.kind) {
    case Kind::Read:
        std::snprintf(text, sizeof text, "read %02X x%d%s", op.start, op.count, faultName(op.fault));
        break;
    case Kind::Write:
        std::snprintf(text, sizeof text, "write %02X x%d =%02X%s", op.start, op.count, op.value, faultName(op.fault));
        break;
    case Kind::Reopen:
        std::snprintf(text, sizeof text, "close and reopen");
        break;
    case Kind::UnplugMidFrame:
        std::snprintf(text, sizeof text, "half a frame, unplug, replug, reopen");
        break;
    case Kind::ModeChange:
        std::snprintf(text, sizeof text, "device mode %d, identify", op.value);
        break;
    }
    return os << text;
}

// Few start addresses, so that schedules often repeat a command exactly (the
// case in which answers cannot be told apart by their bytes); 0x30 and 0x4F
// are read back after a write, 0x60 and 0x65 are not.
rc::Gen<int> genStart()
{
    return rc::gen::element(0x30, 0x31, 0x4F, 0x60, 0x65);
}

rc::Gen<Fault> genFault(bool write)
{
    // Mostly clean commands: a fault every few commands, as in the field.
    if (!write)
        return rc::gen::weightedElement<Fault>(
            {{10, Fault::None}, {2, Fault::Late}, {2, Fault::Lost}, {1, Fault::Duplicated}});
    return rc::gen::weightedElement<Fault>({{10, Fault::None}, {2, Fault::Late}, {2, Fault::Lost},
                                            {1, Fault::Duplicated}, {2, Fault::ReadBackLost},
                                            {1, Fault::ReadBackNotSent}});
}

rc::Gen<Op> genOp()
{
    using namespace rc;
    const auto read = gen::apply(
        [](int start, int count, Fault fault) {
            Op op;
            op.kind = Kind::Read;
            op.start = start;
            op.count = count;
            op.fault = fault;
            return op;
        },
        genStart(), gen::inRange(1, 4), genFault(false));
    const auto write = gen::apply(
        [](int start, int count, int value, Fault fault) {
            Op op;
            op.kind = Kind::Write;
            op.start = start;
            op.count = count;
            op.value = value;
            op.fault = fault;
            return op;
        },
        genStart(), gen::inRange(1, 3), gen::inRange(0, 256), genFault(true));
    const auto reopen = gen::just(Op{Kind::Reopen, 0, 0, 0, Fault::None});
    const auto unplug = gen::just(Op{Kind::UnplugMidFrame, 0, 0, 0, Fault::None});
    const auto mode = gen::map(gen::element(0, 1, 2, 4, 5, 6), [](int m) { return Op{Kind::ModeChange, 0, 0, m, Fault::None}; });
    return gen::weightedOneOf<Op>({{8, read}, {8, write}, {1, reopen}, {1, unplug}, {1, mode}});
}

void setFault(Fault fault)
{
    switch (fault) {
    case Fault::None: break;
    case Fault::Late: kit().setAnswerDelay(LateMs); break;
    case Fault::Lost: kit().dropAnswer(1); break;
    case Fault::Duplicated: kit().duplicateNextAnswers(1); break;
    // The first answer is the write's, its read-back's the second.
    case Fault::ReadBackLost: kit().dropAnswer(2); break;
    case Fault::ReadBackNotSent: kit().refuseWrite(2); break;
    }
}

void clearFaults()
{
    kit().setAnswerDelay(0);
    kit().dropAnswer(0);
    kit().duplicateNextAnswers(0);
    kit().refuseWrite(0);
}

// Waits, without taking events, until the link has found its device gone;
// the loss report stays queued, so the reopening comes before it is handled.
bool waitForLoss(ApplicationInterface& link)
{
    QElapsedTimer waited;
    waited.start();
    while (link.isConnected() && waited.elapsed() < 3000)
        QThread::msleep(5);
    return !link.isConnected();
}

// Sends one command of the schedule and checks it against what the kit did.
// freshLink: the first command since the link was opened.
// taken: the kit's records whose answers earlier commands of the schedule
// returned with.
void runCommand(ApplicationInterface& link, const Op& op, bool freshLink, QSet<int>& taken)
{
    const int logged = kit().answerLog().size();
    const qint64 sentAt = kit().wallClockMs();
    setFault(op.fault);
    QByteArray command;
    QByteArray response;
    bool ok = false;
    if (op.kind == Kind::Read) {
        command = ApplicationInterface::readRegistersCommand(quint8(op.start), quint8(op.count));
        ok = link.readRegisters(quint8(op.start), quint8(op.count), response);
    } else {
        const QByteArray values(op.count, char(op.value));
        command = ApplicationInterface::writeRegistersCommand(quint8(op.start), values);
        ok = link.writeRegisters(quint8(op.start), values, response);
    }
    const qint64 returnedAt = kit().wallClockMs();
    clearFaults();

    // The kit's record of this command: the first it executed with these
    // bytes since the command was sent.
    const QList<kitsim::Kit::Answer> answers = kit().answerLog();
    int index = -1;
    for (int i = logged; i < answers.size() && index < 0; ++i) {
        if (answers.at(i).command == command)
            index = i;
    }
    RC_ASSERT(index >= 0);
    const kitsim::Kit::Answer* record = &answers.at(index);
    if (ok && (record->dropped || returnedAt < record->dueMs)) {
        // The one schedule the bytes on the wire cannot tell apart: this
        // command's answer lost or late past its time, and the last answer
        // before it one with the very bytes its own would have (of a
        // read-back, a command given up on, or a second copy) that nobody
        // took. The command
        // returns with that answer: the bytes it asked for, but not its own.
        bool indistinguishable = false;
        for (int j = index - 1; j >= 0 && !indistinguishable; --j) {
            const kitsim::Kit::Answer& earlier = answers.at(j);
            if (earlier.dropped)
                continue;
            indistinguishable = (!taken.contains(j) || earlier.copies > 1) && response == earlier.frame.mid(1);
            taken.insert(j);
            break;
        }
        RC_ASSERT(indistinguishable);
    } else if (ok) {
        // Success only with the answer the kit sent for this command, and
        // only once the kit had sent it.
        RC_ASSERT(response == record->frame.mid(1));
        taken.insert(index);
    }
    // A command the kit answered within its time, with nothing in its way,
    // succeeds: the first on a fresh link above all.
    const bool answeredInTime = record && !record->dropped && record->dueMs - sentAt <= TimeoutMs / 4;
    if (answeredInTime && (op.fault == Fault::None || freshLink)) {
        if (!ok)
            RC_FAIL(std::string(freshLink ? "the first command on a fresh link" : "a command")
                    + " failed although the kit answered it "
                    + std::to_string(record->dueMs - sentAt) + " ms after it was sent");
    }
}

}

class TestCommandProperties : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commandsGetExactlyTheirOwnAnswers();
};

void TestCommandProperties::initTestCase()
{
    // A bounded run unless asked for more (scripts/properties.sh).
    QByteArray params = qgetenv("RC_PARAMS");
    if (!params.contains("max_success"))
        qputenv("RC_PARAMS", params + " max_success=12");
    // Debug output of every time-out would bury RapidCheck's report.
    QLoggingCategory::setFilterRules(QStringLiteral("padscope.*.debug=false"));
}

void TestCommandProperties::commandsGetExactlyTheirOwnAnswers()
{
    const bool passed = rc::check("every command gets exactly its own answer, whatever the schedule",
                                  [] {
        const auto schedule = *rc::gen::resize(
            12, rc::gen::nonEmpty(rc::gen::container<std::vector<Op>>(genOp())));
        kit().reset();
        kit().setRealTime(false);
        kit().setFingerMotion(kitsim::FingerMotion::Manual);
        ApplicationInterface link;
        link.setLinkKind(ApplicationInterface::UsbBridgeLink);
        link.setAnswerTimeoutMs(TimeoutMs);
        RC_ASSERT(link.connectDevice());
        bool fresh = true;
        QSet<int> taken;
        for (const Op& op : schedule) {
            switch (op.kind) {
            case Kind::Read:
            case Kind::Write:
                runCommand(link, op, fresh, taken);
                fresh = false;
                break;
            case Kind::Reopen:
                link.disconnectDevice();
                RC_ASSERT(link.connectDevice());
                fresh = true;
                break;
            case Kind::UnplugMidFrame:
                // 5 bytes of an 11-byte frame, then the bridge goes away.
                kit().injectStream(QByteArray::fromHex("0A33010010"));
                RC_ASSERT(kit().waitUntilDrained(2000));
                kit().unplug();
                RC_ASSERT(waitForLoss(link));
                kit().replug();
                RC_ASSERT(link.connectDevice());
                fresh = true;
                break;
            case Kind::ModeChange: {
                kit().setDeviceMode(op.value);
                kit().setFingerMotion(kitsim::FingerMotion::Manual);
                QByteArray response;
                const bool identified = link.identifyController(response);
                if (fresh)
                    RC_ASSERT(identified);
                if (identified)
                    RC_ASSERT(link.deviceMode() == op.value);
                fresh = false;
                break;
            }
            }
        }
        link.disconnectDevice();
    });
    QVERIFY2(passed, "a schedule broke a property; the shrunk schedule and the seed are printed above");
}

QTEST_GUILESS_MAIN(TestCommandProperties)
#include "tst_commandproperties.moc"
