/*
 * Bridge holds a 256-byte configuration memory and four periodic read jobs whose settings live in
 * it. execute decodes one host report and answers it with a frame of length, transaction, command,
 * status and payload; register commands go to the controller, and configuration commands go to
 * config. tick sends a read frame for each job that has fallen due, and nextJobDue tells the
 * caller when the next one falls due. Each job slot holds its period at slot, its transaction at
 * slot + 2, its start register at slot + 3 and its count at slot + 4.
 */
#include "kitsim/kit/bridge.h"

#include "kitsim/kit/controller.h"

namespace kitsim {

namespace {
constexpr int ReportSize = 64;
}

// Out-of-line definition of the static constexpr array, needed before C++17 when it is odr-used.
constexpr int Bridge::JobSlots[4];

Bridge::Bridge(Controller& controller)
    : controller(controller)
    , config(ConfigSize, 0)
{
    powerOn();
}

void Bridge::powerOn()
{
    config.fill(0);
    // The slots come up filled in, as a bridge's firmware would ship them,
    // with control 0: the host starts what it wants.
    const char touch[] = {0x00, 0x00, 0x00, 0x10, 0x06};
    const char raw[] = {0x00, 0x04, 0x01, char(0xA3), 0x2C};
    const char normalized[] = {0x00, 0x04, 0x05, char(0x8C), 0x16};
    const char approach[] = {0x00, 0x00, 0x07, 0x07, 0x01};
    config.replace(0x20, 5, touch, 5);
    config.replace(0x2A, 5, raw, 5);
    config.replace(0x34, 5, normalized, 5);
    config.replace(0x3E, 5, approach, 5);
    config[0x13] = 20; // 645 / 32.25
    // -1 marks a job that has not yet been scheduled.
    for (qint64& due : nextDue)
        due = -1;
}

quint8 Bridge::configValue(int address) const
{
    // Addresses wrap at 256: 0x105 reads 0x05.
    return quint8(config.at(address & 0xFF));
}

QByteArray Bridge::configMemory(int start, int count) const
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out.append(config.at((start + i) & 0xFF));
    return out;
}

void Bridge::setConfigMemory(int start, const QByteArray& bytes)
{
    // Writes wrap too: four bytes written at 0xFE land at 0xFE, 0xFF, 0x00 and 0x01.
    for (int i = 0; i < bytes.size(); ++i)
        config[(start + i) & 0xFF] = bytes.at(i);
}

QByteArray Bridge::frame(quint8 transactionID, quint8 commandID, quint8 status, const QByteArray& payload)
{
    QByteArray f;
    f.reserve(4 + payload.size());
    // The first byte counts what follows it, so a 3-byte payload gives 6.
    f.append(char(3 + payload.size()));
    f.append(char(transactionID));
    f.append(char(commandID));
    f.append(char(status));
    f.append(payload);
    return f;
}

QByteArray Bridge::execute(const QByteArray& written, qint64 now, quint8 failStatus)
{
    // The bridge sees the whole padded report.
    QByteArray report = written.left(ReportSize);
    if (report.size() < ReportSize)
        report.append(QByteArray(ReportSize - report.size(), 0));
    const uchar* r = reinterpret_cast<const uchar*>(report.constData());
    // Reports shorter than 5 bytes, or not starting with 0x01, get no answer (an empty array).
    if (written.size() < 5 || r[0] != 0x01)
        return QByteArray();

    // byte 2 counts what follows it: transactionID, commandID, payload
    const int len = qMin(int(r[2]), ReportSize - 3);
    // Without a command byte there is nothing to answer.
    if (len < 2)
        return QByteArray();
    const quint8 transactionID = r[3];
    const quint8 commandID = r[4];
    const QByteArray payload = report.mid(5, len - 2);
    // Missing start and count bytes read as 0.
    const quint8 first = payload.isEmpty() ? 0 : quint8(payload.at(0));
    const quint8 second = payload.size() < 2 ? 0 : quint8(payload.at(1));

    // Answers of writes and of failures: the start address and a count.
    auto shortAnswer = [&](quint8 status, int count) {
        QByteArray payload2;
        payload2.append(char(first));
        payload2.append(char(count));
        return frame(transactionID, commandID, status, payload2);
    };

    // An injected failure answers any command with that status before anything reaches the
    // controller or config, echoing the start and the requested count.
    if (failStatus != 0)
        return shortAnswer(failStatus, second);

    switch (commandID) {
    case 0x00: { // write controller registers
        if (payload.size() < 2)
            return shortAnswer(StatusBadLength, 0);
        // The acknowledge check comes before the write, so an unacknowledged transfer does not
        // reach controller.write.
        if (!controller.acknowledges())
            return shortAnswer(StatusNoAcknowledge, 0);
        const QByteArray values = payload.mid(1);
        controller.write(first, values);
        return shortAnswer(0, values.size());
    }
    case 0x01: { // read controller registers
        // The answer carries the start byte as well, so a count above MaxPayload - 1 is refused.
        if (payload.size() < 2 || second > MaxPayload - 1)
            return shortAnswer(StatusBadLength, second);
        if (!controller.acknowledges())
            return shortAnswer(StatusNoAcknowledge, second);
        // Refreshing first makes the values read reflect time now.
        controller.refresh(now);
        return frame(transactionID, commandID, 0, QByteArray(1, char(first)) + controller.read(first, second));
    }
    case 0x80: { // write configuration memory
        if (payload.size() < 2)
            return shortAnswer(StatusBadLength, 0);
        const QByteArray bytes = payload.mid(1);
        // Configuration writes need no acknowledge and wrap at 256.
        setConfigMemory(first, bytes);
        return shortAnswer(0, bytes.size());
    }
    case 0x81: // read configuration memory
        if (payload.size() < 2 || second > MaxPayload - 1)
            return shortAnswer(StatusBadLength, second);
        return frame(transactionID, commandID, 0, QByteArray(1, char(first)) + configMemory(first, second));
    default:
        // Unknown commands answer with a count of 0.
        return shortAnswer(StatusUnknownCommand, 0);
    }
}

void Bridge::tick(qint64 t, QList<QByteArray>& frames)
{
    for (int k = 0; k < 4; ++k) {
        const int slot = JobSlots[k];
        const int period = quint8(config.at(slot));
        // Period 0 stops the job and forgets its schedule, so a restarted job counts from scratch.
        if (period == 0) {
            nextDue[k] = -1;
            continue;
        }
        if (nextDue[k] < 0)
            nextDue[k] = t - 1 + period; // started since the last tick
        if (t < nextDue[k])
            continue;
        // The next due time counts from t, not from the old due time, so a late tick sends one
        // frame, not several.
        nextDue[k] = t + period;

        const quint8 transactionID = quint8(config.at(slot + 2));
        const int start = quint8(config.at(slot + 3));
        const int count = qMin(int(quint8(config.at(slot + 4))), MaxPayload - 1);
        controller.refresh(t);
        // Job frames have the same shape as answers to command 0x01.
        frames.append(frame(transactionID, 0x01, 0, QByteArray(1, char(start)) + controller.read(start, count)));
    }
}

qint64 Bridge::nextJobDue(qint64 after) const
{
    qint64 best = -1;
    for (int k = 0; k < 4; ++k) {
        const int period = quint8(config.at(JobSlots[k]));
        if (period == 0)
            continue;
        // An unscheduled or overdue job counts as due at after + 1; with every job stopped the
        // result stays -1.
        const qint64 due = nextDue[k] < 0 ? after + 1 : qMax(nextDue[k], after + 1);
        if (best < 0 || due < best)
            best = due;
    }
    return best;
}

}
