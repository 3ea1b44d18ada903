/*
 * Flash image in memory and a 256-byte register file in registers model the controller's
 * bootloader. powerOn decides from applicationValid whether it runs. While the application runs,
 * commandRegisterWritten follows the entry sequence one byte at a time and starts the bootloader
 * when it is complete. While it runs, read serves the identity, the error register and stored
 * registers, and write stores row address and data bytes and hands each command register byte to
 * execute. execute checks the busy deadline, injected faults, the unlock state and the row range,
 * writes its result to the error register and saves the flash file when a row changed.
 */
#include "kitsim/kit/bootloader.h"

#include <QFile>
#include <QSaveFile>

namespace kitsim {

namespace {

constexpr int RegisterCount = 256;
constexpr int ErrorRegister = 0x0F;
constexpr int CommandRegister = 0x20;
constexpr int RowAddressRegister = 0x21;
constexpr int RowDataRegister = 0x28;

constexpr quint8 UnlockCommand = 0x10;
constexpr quint8 EraseRowCommand = 0x04;
constexpr quint8 WriteRowCommand = 0x08;
constexpr quint8 ExitCommand = 0x01;

constexpr quint8 EntrySequence[] = {0x10, 0xEB, 0x94, 0x60, 0x92};
constexpr int EntryLength = int(sizeof(EntrySequence));

// A cheap deterministic generator for the factory program bytes.
quint32 nextRandom(quint32& state)
{
    // Only the top eight bits of the state are returned, so each call yields one byte value from 0
    // to 255.
    state = state * 1664525u + 1013904223u;
    return state >> 24;
}

}

// Out-of-line definition of the static constexpr array, needed before C++17 when the array is
// odr-used, as the indexing below does.
constexpr char Bootloader::VersionMarker[2];

Bootloader::Bootloader()
    : registers(RegisterCount, 0)
{
    // reset comes after registers is sized: powerOn only fills it with zeros and never resizes it.
    reset();
}

QByteArray Bootloader::factoryFlash()
{
    QByteArray image(FlashSize, char(0xFF));
    // With a fixed seed every call builds the same image.
    quint32 state = 0x7300;
    for (int a = 0; a < VersionBlock; ++a)
        image[a] = char(nextRandom(state));
    image[VersionBlock] = VersionMarker[0];
    image[VersionBlock + 1] = VersionMarker[1];
    image[VersionBlock + 2] = char(FactoryMajor);
    image[VersionBlock + 3] = char(FactoryMinor);
    return image;
}

void Bootloader::reset()
{
    memory = factoryFlash();
    flashFile.clear();
    entryIgnored = false;
    faults.clear();
    // -1 switches off both the no-answer fault and the unplug fault.
    answersLeft = -1;
    unplugCountdown = -1;
    unplugDue = false;
    transferCount = 0;
    powerOn();
}

void Bootloader::powerOn()
{
    // A power cycle clears the registers, the unlock, the entry progress and the per-command
    // attempt counts; the flash, the flash file, the faults and the transfer counters survive it.
    registers.fill(0);
    unlocked = false;
    entryProgress = 0;
    applicationStarted = false;
    attempts.clear();
    running = false;
    if (!applicationValid())
        start();
}

void Bootloader::start()
{
    running = true;
    busyFor(StartBusyMs);
}

bool Bootloader::busy() const
{
    return std::chrono::steady_clock::now() < busyUntil;
}

void Bootloader::busyFor(int milliseconds)
{
    busyUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

void Bootloader::setFlashFile(const QString& path)
{
    flashFile = path;
    if (path.isEmpty())
        return;
    QFile file(path);
    // A file that cannot be opened, or whose size is not FlashSize, leaves memory as it is but
    // keeps the path, so the next saveFlash overwrites that file with the current image.
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray stored = file.readAll();
        if (stored.size() == FlashSize)
            memory = stored;
    }
}

void Bootloader::saveFlash() const
{
    if (flashFile.isEmpty())
        return;
    // QSaveFile replaces the file only on commit, so a failed write leaves the previous image in
    // place.
    QSaveFile file(flashFile);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(memory);
        file.commit();
    }
}

// The bootloader starts the application only when its first row has been
// written and its information block is in place: an update cut short leaves
// at least one of them erased.
bool Bootloader::applicationValid() const
{
    // Erasing row 0x7C0 alone makes this false even with the marker intact, and the bootloader
    // then keeps running after an exit or a power cycle.
    const QByteArray firstRow = memory.mid(int(ApplicationStart), RowSize);
    return firstRow != QByteArray(RowSize, char(0xFF)) && memory.at(VersionBlock) == VersionMarker[0]
        && memory.at(VersionBlock + 1) == VersionMarker[1];
}

quint8 Bootloader::applicationMajor() const
{
    // An invalid application reports version 0.0.
    return applicationValid() ? quint8(memory.at(VersionBlock + 2)) : 0;
}

quint8 Bootloader::applicationMinor() const
{
    return applicationValid() ? quint8(memory.at(VersionBlock + 3)) : 0;
}

void Bootloader::setFlash(const QByteArray& image)
{
    // Longer images are cut at FlashSize, and shorter ones are padded with erased bytes: a
    // 0x100-byte image leaves 0x100..0x3FFF at 0xFF.
    memory = image.left(FlashSize);
    if (memory.size() < FlashSize)
        memory.append(QByteArray(FlashSize - memory.size(), char(0xFF)));
}

bool Bootloader::commandRegisterWritten(quint8 value)
{
    if (running)
        return false;
    // entryProgress indexes the next expected byte. If bytes 0 and 1 of the sequence arrive and
    // then byte 0 again, the third value misses byte 2 but matches byte 0, so progress becomes 1
    // instead of 0.
    if (value == EntrySequence[entryProgress]) {
        ++entryProgress;
    } else {
        // A broken sequence may be the start of a new one.
        entryProgress = value == EntrySequence[0] ? 1 : 0;
        if (entryProgress == 0)
            return false;
    }
    // With entryIgnored set, the full sequence is swallowed (true is returned) but the bootloader
    // does not start.
    if (entryProgress == EntryLength) {
        entryProgress = 0;
        if (!entryIgnored) {
            powerOn();
            // powerOn starts the bootloader only when the flash has no valid application, so start
            // is called here to make a complete sequence always enter it.
            if (!running)
                start();
        }
    }
    return true;
}

void Bootloader::countTransfer()
{
    ++transferCount;
    // The request is raised once, when the countdown reaches zero; it then stays at 0, and a
    // countdown of -1 or 0 never raises one.
    if (unplugCountdown > 0 && --unplugCountdown == 0)
        unplugDue = true;
}

bool Bootloader::acknowledges()
{
    // -1 means unlimited. stopAnsweringAfter(2) gives two true answers and then false on every
    // later call until reset or a new setting.
    if (answersLeft == 0)
        return false;
    if (answersLeft > 0)
        --answersLeft;
    return true;
}

bool Bootloader::takeApplicationStarted()
{
    const bool started = applicationStarted;
    applicationStarted = false;
    return started;
}

bool Bootloader::takeUnplugRequest()
{
    const bool due = unplugDue;
    unplugDue = false;
    return due;
}

QByteArray Bootloader::read(int start, int count)
{
    // Every read counts as a transfer, even one of zero bytes.
    countTransfer();
    QByteArray out(count, 0);
    for (int i = 0; i < count; ++i) {
        const int address = start + i;
        switch (address) {
        case 0x00: out[i] = char(IdentityMajor); break;
        case 0x01: out[i] = char(IdentityMinor); break;
        case 0x02: out[i] = char(Identifier >> 8); break;
        case 0x03: out[i] = char(Identifier & 0xFF); break;
        // While busy this reads Busy without touching the stored code; after the deadline the last
        // command's code shows again.
        case ErrorRegister: out[i] = char(busy() ? quint8(Busy) : quint8(registers.at(ErrorRegister))); break;
        default:
            // Addresses outside 0..255 read 0, because out starts zeroed.
            if (address >= 0 && address < RegisterCount)
                out[i] = registers.at(address);
        }
    }
    return out;
}

void Bootloader::write(int start, const QByteArray& values)
{
    countTransfer();
    for (int i = 0; i < values.size(); ++i) {
        const int address = start + i;
        const quint8 value = quint8(values.at(i));
        // Command bytes run in order within one write, but a second command in the same transfer
        // normally finds the bootloader busy.
        if (address == CommandRegister) {
            execute(value);
            if (!running)
                return; // exited: the rest of the write reaches nobody
        } else if (address >= RowAddressRegister && address < RowDataRegister + RowSize) {
            registers[address] = char(value);
        }
        // The identity and the error register are read only.
    }
}

quint32 Bootloader::rowAddress() const
{
    // Low byte first: registers 0x21..0x24 holding C0 07 00 00 give 0x000007C0.
    quint32 a = 0;
    for (int k = 3; k >= 0; --k)
        a = a << 8 | quint8(registers.at(RowAddressRegister + k));
    return a;
}

bool Bootloader::rowInRange(quint32 address) const
{
    // 0x7C0 passes; 0x7C1 is not on a row boundary, 0x780 lies below the application and 0x4000
    // lies past the flash.
    return address % RowSize == 0 && address >= ApplicationStart && address < quint32(FlashSize);
}

bool Bootloader::injectedFault(BootloaderCommand command, quint32 row, quint8& code)
{
    const bool perRow = command == BootloaderCommand::EraseRow || command == BootloaderCommand::WriteRow;
    const quint32 key = perRow ? row : 0;
    // Counting starts at 1 and happens even when execute later rejects the command as locked or
    // out of range, but not while busy, because execute returns before this. Unlock and Exit share
    // key 0 across all calls, and rows are counted per row address.
    const int attempt = ++attempts[qMakePair(int(command), key)];
    for (const Fault& f : faults) {
        // The first matching fault, in the order they were added, wins.
        if (f.command == command && (!perRow || f.row == row || f.row == AnyRow) && (f.attempt == 0 || f.attempt == attempt)) {
            code = f.code;
            return true;
        }
    }
    return false;
}

void Bootloader::failCommand(BootloaderCommand command, quint32 rowAddress, int attempt, quint8 code)
{
    // Faults only accumulate; reset alone clears them.
    faults.append({command, rowAddress, attempt, code});
}

void Bootloader::execute(quint8 command)
{
    // A command that comes before the last one (or the start) has finished
    // is lost; the bootloader's own work goes on undisturbed.
    if (busy()) {
        // The deadline is not extended, so the bootloader's own busy time ends as planned.
        registers[ErrorRegister] = char(Busy);
        return;
    }
    quint8 code = Success;
    const quint32 row = rowAddress();
    bool flashChanged = false;
    switch (command) {
    case UnlockCommand:
        if (!injectedFault(BootloaderCommand::Unlock, 0, code))
            unlocked = true;
        busyFor(UnlockBusyMs);
        break;
    case EraseRowCommand:
        // An injected erase fault wins over the lock and range checks and leaves memory unchanged.
        if (injectedFault(BootloaderCommand::EraseRow, row, code)) {
            busyFor(EraseBusyMs);
            break;
        }
        if (!unlocked)
            code = Locked;
        else if (!rowInRange(row))
            code = AddressOutOfRange;
        else {
            memory.replace(int(row), RowSize, QByteArray(RowSize, char(0xFF)));
            flashChanged = true;
        }
        busyFor(EraseBusyMs);
        break;
    case WriteRowCommand:
        // The busy time is set before the fault check, so a faulted write still costs its pause.
        busyFor(row == LastRow ? LastRowWriteBusyMs : WriteBusyMs);
        if (injectedFault(BootloaderCommand::WriteRow, row, code))
            break;
        if (!unlocked) {
            code = Locked;
        } else if (!rowInRange(row)) {
            code = AddressOutOfRange;
        } else {
            // Programming clears bits; only an erased row takes new data as is.
            for (int k = 0; k < RowSize; ++k)
                memory[int(row) + k] = char(quint8(memory.at(int(row) + k)) & quint8(registers.at(RowDataRegister + k)));
            flashChanged = true;
        }
        break;
    case ExitCommand:
        if (injectedFault(BootloaderCommand::Exit, 0, code))
            break;
        // Exit always locks the flash; with no valid application the bootloader keeps running, and
        // write goes on with the remaining bytes.
        unlocked = false;
        if (applicationValid()) {
            running = false;
            applicationStarted = true;
        }
        break;
    default:
        // An unknown command sets no busy time.
        code = UnrecognizedCommand;
    }
    registers[ErrorRegister] = char(code);
    if (flashChanged)
        saveFlash();
}

}
