// Property tests of the command layer: random schedules of reads and writes
// against the simulated kit, with answers delayed past the time-out, lost,
// duplicated, read-backs lost or never sent, half a frame left behind by an
// unplug, reopened links, firmware identity changes, touch stream packets
// between the commands, and firmware updates stopped half way (the
// controller left in its bootloader) and finished later. The oracles are the
// kit's own logs: what it answered to each command it executed (and whether
// its bootloader was running then), and the stream frames its jobs sent;
// never the code under test.
//
// A bounded number of cases runs here; scripts/properties.sh runs many more.
// RapidCheck prints the seed it uses ("Using configuration: seed=..."); set
// RC_PARAMS="seed=<n>" to replay a run. A failure prints the shrunk schedule,
// which then becomes a plain test in tst_applicationinterface.
#include <iostream>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QLoggingCategory>
#include <QSet>
#include <QThread>
#include <QtTest>

#include <rapidcheck.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "firmware/firmwareupdateprocedure.h"
#include "firmware/heximage.h"
#include "kitsim/kit/kit.h"
#include "protocol/applicationinterface.h"
#include "tests/support/bootloadertraffic.h"

namespace {
kitsim::Kit& kit()
{
    return kitsim::kit();
}

// Short enough that a case with several time-outs takes about a second,
// long enough that a machine busy with two builds and the sanitizers still
// hands a command its answer well within it.
constexpr int TimeoutMs = 250;
// Past the time-out: the answer comes while the next command waits.
constexpr int LateMs = TimeoutMs + 40;

enum class Fault { None, Late, Lost, Duplicated, ReadBackLost, ReadBackNotSent };
enum class Kind { Read, Write, Reopen, UnplugMidFrame, ModeChange, Stream, StoppedUpdate, FinishUpdate };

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
    case Kind::Stream:
        std::snprintf(text, sizeof text, "%d touch packets", op.value);
        break;
    case Kind::StoppedUpdate:
        std::snprintf(text, sizeof text, "firmware update stopped after %d erased rows", op.value);
        break;
    case Kind::FinishUpdate:
        std::snprintf(text, sizeof text, "firmware update finished");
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
    const auto stream = gen::map(gen::inRange(1, 40), [](int n) { return Op{Kind::Stream, 0, 0, n, Fault::None}; });
    const auto stopped =
        gen::map(gen::inRange(0, 4), [](int rows) { return Op{Kind::StoppedUpdate, 0, 0, rows, Fault::None}; });
    const auto finish = gen::just(Op{Kind::FinishUpdate, 0, 0, 0, Fault::None});
    return gen::weightedOneOf<Op>({{8, read}, {8, write}, {1, reopen}, {1, unplug}, {1, mode}, {3, stream},
                                   {1, stopped}, {1, finish}});
}

// The touch job of the firmwares with the bootloader: six registers from
// 0x10 every 2 ms, its frames tagged with transactionID 0x00.
constexpr int StreamPeriodMs = 2;
const QByteArray TouchJobSlot = QByteArray::fromHex("0200001006") + QByteArray(5, 0);

// Runs the kit's touch job for n frames, each with registers 0x10 to 0x13
// of their own: touched (no gesture bit) and a running number, so that
// every packet the kit sends differs from every other.
void sendStreamPackets(int n, quint32& number)
{
    kit().setConfigMemory(0x20, TouchJobSlot);
    for (int i = 0; i < n; ++i) {
        ++number;
        const char touch[] = {0x01, char(number & 0xFF), char((number >> 8) & 0xFF), char((number >> 16) & 0xFF)};
        kit().setRegisters(0x10, QByteArray(touch, sizeof touch));
        kit().advance(StreamPeriodMs);
    }
    kit().setConfigMemory(0x20, QByteArray(1, 0));
}

// Lets the link take what the kit queued: every byte read, every packet
// past the worker. Bounded.
bool settleStream(ApplicationInterface& link)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (kit().pendingStreamBytes() == 0 && link.packetBacklog() == 0) {
            // What the worker handed out last reaches this thread in the next turn.
            QCoreApplication::processEvents();
            return true;
        }
    }
    return false;
}

// Every touch packet the kit sent is delivered once and in order, or counted
// as dropped (to keep the bound) or lost with its link.
void checkStreamDelivered(const QList<QByteArray>& delivered, quint64 droppedOrLost)
{
    QList<QByteArray> sent;
    for (const QByteArray& frame : kit().jobFrameLog()) {
        if (frame.size() > 1 && frame.at(1) == 0x00)
            sent.append(frame.mid(5, 4));  // length, transactionID, commandID, status, start; then the registers
    }
    int next = 0;
    for (const QByteArray& packet : delivered) {
        while (next < sent.size() && sent.at(next) != packet)
            ++next;
        if (next == sent.size())
            RC_FAIL("a packet delivered that the kit did not send, twice, or out of order: "
                    + packet.toHex().toStdString());
        ++next;
    }
    // The link's counts of dropped and lost frames also hold answers nobody
    // waited for (a second copy, a late one) left when a link closed: no
    // touch packet may go missing outside them.
    RC_ASSERT(quint64(sent.size()) <= quint64(delivered.size()) + droppedOrLost);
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
    const int written = kit().writeAttempts().size();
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

    // Refused unsent, and only while the link has the controller in its
    // bootloader.
    if (!link.commandRefusal().isEmpty()) {
        RC_ASSERT(!ok);
        RC_ASSERT(link.isControllerInBootloader());
        RC_ASSERT(kit().writeAttempts().size() == written);
        return;
    }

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

private:
    QTemporaryDir dir;
};

void TestCommandProperties::initTestCase()
{
    // A bounded run unless asked for more (scripts/properties.sh).
    QByteArray params = qgetenv("RC_PARAMS");
    if (!params.contains("max_success"))
        qputenv("RC_PARAMS", params + " max_success=12");
    // Debug output of every time-out would bury RapidCheck's report.
    QLoggingCategory::setFilterRules(QStringLiteral("padscope.*.debug=false"));
    QVERIFY(dir.isValid());
}

void TestCommandProperties::commandsGetExactlyTheirOwnAnswers()
{
    HexImage image;
    QVERIFY(image.load(QStringLiteral(FIRMWARE_FIXTURES "/firmware-3.0.hex")).ok());
    const QString identityStore = dir.filePath(QStringLiteral("firmware-update.ini"));
    const bool passed = rc::check("every command gets exactly its own answer, every stream packet is delivered "
                                  "or counted, nothing but the bootloader's commands reach it, whatever the schedule",
                                  [&image, &identityStore] {
      // Each failing case says why as it happens: a case that failed only
      // on a busy machine passes when RapidCheck runs it again to report,
      // and its reason would be lost.
      static int caseNumber = 0;
      ++caseNumber;
      try {
        const auto schedule = *rc::gen::resize(
            12, rc::gen::nonEmpty(rc::gen::container<std::vector<Op>>(genOp())));
        kit().reset();
        kit().setRealTime(false);
        kit().setFingerMotion(kitsim::FingerMotion::Manual);
        kit().setJobFrameLogging(true);
        QFile::remove(identityStore);
        ApplicationInterface link;
        link.setLinkKind(ApplicationInterface::UsbBridgeLink);
        link.setAnswerTimeoutMs(TimeoutMs);
        QList<QByteArray> delivered;
        QObject::connect(&link, &ApplicationInterface::touchDataSignal,
                         [&delivered](const QByteArray& packet) { delivered.append(packet); });
        const quint64 droppedBefore = link.droppedPacketsOfAllLinks() + link.packetsLostWithLinks();
        quint32 packetNumber = 0;
        RC_ASSERT(link.connectDevice());
        bool fresh = true;
        QSet<int> taken;
        const auto runUpdate = [&](int stopAfterRows) {
            FirmwareUpdateProcedure procedure(&link);
            procedure.setImage(image);
            procedure.setIdentityStoreFile(identityStore);
            bool erasing = false;
            int asked = 0;
            QObject::connect(&procedure, &FirmwareUpdateProcedure::stepProgressSignal,
                             [&erasing](FirmwareUpdateProcedure::Step step, int) {
                                 erasing = erasing || step == FirmwareUpdateProcedure::Step::EraseMemory;
                             });
            if (stopAfterRows >= 0)
                procedure.setStopRequest([&] { return erasing && ++asked > stopAfterRows; });
            return procedure.run();
        };
        for (const Op& op : schedule) {
            switch (op.kind) {
            case Kind::Read:
            case Kind::Write:
                runCommand(link, op, fresh, taken);
                fresh = false;
                break;
            case Kind::Reopen:
                RC_ASSERT(settleStream(link));
                link.disconnectDevice();
                RC_ASSERT(link.connectDevice());
                fresh = true;
                break;
            case Kind::UnplugMidFrame:
                RC_ASSERT(settleStream(link));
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
                // A controller without a whole program stays in its
                // bootloader over the power cycle, and the link with it.
                if (identified)
                    RC_ASSERT(link.deviceMode() == (kit().inBootloader() ? DeviceModeTraits::Unknown : op.value));
                if (identified && !kit().inBootloader())
                    RC_ASSERT(!link.isControllerInBootloader());
                fresh = false;
                break;
            }
            case Kind::Stream:
                // Nothing in the bootloader writes the touch registers.
                if (!kit().inBootloader())
                    sendStreamPackets(op.value, packetNumber);
                break;
            case Kind::StoppedUpdate: {
                const FirmwareUpdateProcedure::Outcome outcome = runUpdate(op.value);
                RC_ASSERT(outcome != FirmwareUpdateProcedure::Outcome::Updated);
                // Stopped once erasing began: the controller stays in its
                // bootloader, and the link takes it for nothing else.
                if (outcome == FirmwareUpdateProcedure::Outcome::Interrupted) {
                    RC_ASSERT(kit().inBootloader());
                    RC_ASSERT(link.isControllerInBootloader());
                    RC_ASSERT(link.deviceMode() == DeviceModeTraits::Unknown);
                }
                fresh = false;
                break;
            }
            case Kind::FinishUpdate:
                if (kit().inBootloader()) {
                    RC_ASSERT(runUpdate(-1) == FirmwareUpdateProcedure::Outcome::Updated);
                    RC_ASSERT(!kit().inBootloader());
                    RC_ASSERT(!link.isControllerInBootloader());
                    RC_ASSERT(link.deviceMode() == DeviceModeTraits::AfterBootloaderMode);
                    fresh = false;
                }
                break;
            }
        }
        RC_ASSERT(settleStream(link));
        link.disconnectDevice();
        const QStringList strays = applicationCommandsInBootloader(kit().answerLog());
        if (!strays.isEmpty())
            RC_FAIL("sent to the controller in its bootloader: " + strays.join(QStringLiteral(", ")).toStdString());
        checkStreamDelivered(delivered, link.droppedPacketsOfAllLinks() + link.packetsLostWithLinks() - droppedBefore);
      } catch (const rc::detail::CaseResult& r) {
        std::cerr << "case " << caseNumber << " failed: " << r.description << std::endl;
        throw;
      }
    });
    QVERIFY2(passed, "a schedule broke a property; the shrunk schedule and the seed are printed above");
}

QTEST_GUILESS_MAIN(TestCommandProperties)
#include "tst_commandproperties.moc"
