#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>
#include <chrono>

namespace kitsim {

// What the controller's bootloader does with its command register.
enum class BootloaderCommand { Unlock, EraseRow, WriteRow, Exit };

// The controller's bootloader and its 16 KiB program flash. Not thread-safe:
// the kit calls it under its lock, through the controller.
//
// Entry: the application's command register (0x04) receiving 0x10, 0xEB,
// 0x94, 0x60, 0x92 in a row starts the bootloader; from then on it answers
// every register access instead of the application:
//   0x00..0x03 its own identity: version 1.0, identifier 0x00B1
//   0x0F       error register: result of the last command (codes below)
//   0x20       command register: 0x10 unlock, 0x04 erase row, 0x08 write row,
//              0x01 exit (back to the application, flash locked again)
//   0x21..0x24 row address, 32 bits, low byte first
//   0x28..0x67 row data, 64 bytes
// Rows are 64 bytes; the rows from 0x7C0 to 0x3FFF may be erased and
// written, the rows below hold the bootloader itself. Erasing sets a row to
// 0xFF; writing programs it as flash does, clearing bits only, so a row that
// was not erased first does not read back what was written.
//
// The application's firmware information block: the last four bytes of the
// flash, 0x3FFC = 'F', 0x3FFD = 'V', 0x3FFE = version major, 0x3FFF = minor.
// The application reports that version in its registers 0x00/0x01. Flash
// without the block, or with its first application row (0x7C0) erased, holds
// no valid application: the controller then stays in
// its bootloader, also after an exit command or a power cycle.
//
// Timing: the bootloader is busy for a while after it starts (200 ms) and
// after each command (unlock 5 ms, row erase 5 ms, row write 1 ms, the write
// of the last row 0x3FC0 100 ms), as the firmware update's prescribed pauses
// allow for. A command written while it is busy is not carried out and a read
// of the error register while it is busy answers Busy, so a host that skips a
// pause sees its row fail. Busy time runs on the steady wall clock, also when
// the kit's own clock is deterministic: it is the host's pauses it checks.
//
// A flash file (setFlashFile) keeps the program flash from one process to the
// next, as the chip keeps it over a power cycle: it is read when set and
// written after every row the bootloader changes.
class Bootloader
{
public:
    static constexpr int FlashSize = 0x4000;
    static constexpr int RowSize = 64;
    static constexpr quint32 ApplicationStart = 0x7C0;
    static constexpr int VersionBlock = 0x3FFC;
    static constexpr char VersionMarker[2] = {'F', 'V'};

    static constexpr quint8 IdentityMajor = 1;
    static constexpr quint8 IdentityMinor = 0;
    static constexpr quint16 Identifier = 0x00B1;

    // Error register codes.
    enum Error : quint8 {
        Success = 0,
        Busy = 1,  // the previous command (or the start) had not finished
        FlashEraseFail = 6,
        AddressOutOfRange = 10,
        Locked = 11,
        UnrecognizedCommand = 12
    };

    // The application's version in the factory flash.
    static constexpr quint8 FactoryMajor = 2;
    static constexpr quint8 FactoryMinor = 0x10;

    // How long the bootloader is busy, in milliseconds.
    static constexpr int StartBusyMs = 200;
    static constexpr int UnlockBusyMs = 5;
    static constexpr int EraseBusyMs = 5;
    static constexpr int WriteBusyMs = 1;
    static constexpr int LastRowWriteBusyMs = 100;
    static constexpr quint32 LastRow = FlashSize - RowSize;

    Bootloader();

    // Factory flash, application running, no faults.
    void reset();

    bool isRunning() const { return running; }
    // Power-up: the bootloader runs when the flash holds no application.
    void powerOn();

    // A value written to the application's command register. True when the
    // value belongs to the entry sequence (the application ignores it).
    bool commandRegisterWritten(quint8 value);

    // Register access while running.
    QByteArray read(int start, int count);
    void write(int start, const QByteArray& values);
    // False while a "no answer" fault holds: the bus transfer is not
    // acknowledged.
    bool acknowledges();

    // True once after the application has been started again (exit).
    bool takeApplicationStarted();
    // True once when the unplug fault falls due.
    bool takeUnplugRequest();

    bool applicationValid() const;
    quint8 applicationMajor() const;
    quint8 applicationMinor() const;

    QByteArray flash() const { return memory; }
    void setFlash(const QByteArray& image);
    static QByteArray factoryFlash();
    // Reads the flash from path if it holds a whole flash image, and writes
    // it there after every change from now on (empty: no file).
    void setFlashFile(const QString& path);

    // Faults.
    void setEntryIgnored(bool ignored) { entryIgnored = ignored; }
    // The attempt-th execution (1-based; 0 = every one) of command on the row
    // at rowAddress (ignored for Unlock and Exit; AnyRow: on every row) fails
    // with code.
    static constexpr quint32 AnyRow = 0xFFFFFFFF;
    void failCommand(BootloaderCommand command, quint32 rowAddress, int attempt, quint8 code);
    // After this many more acknowledged bus transfers the bootloader stops
    // acknowledging (-1: never).
    void stopAnsweringAfter(int transfers) { answersLeft = transfers; }
    // After this many more bus transfers to the bootloader the kit is
    // unplugged (-1: never).
    void unplugAfter(int transfers) { unplugCountdown = transfers; }
    int transfers() const { return transferCount; }

private:
    struct Fault
    {
        BootloaderCommand command;
        quint32 row;
        int attempt;
        quint8 code;
    };

    void execute(quint8 command);
    quint32 rowAddress() const;
    bool rowInRange(quint32 address) const;
    bool injectedFault(BootloaderCommand command, quint32 row, quint8& code);
    void countTransfer();
    void start();
    bool busy() const;
    void busyFor(int milliseconds);
    void saveFlash() const;

    QByteArray memory;
    QByteArray registers;
    bool running = false;
    bool unlocked = false;
    int entryProgress = 0;
    bool applicationStarted = false;
    std::chrono::steady_clock::time_point busyUntil;
    QString flashFile;

    bool entryIgnored = false;
    QList<Fault> faults;
    QMap<QPair<int, quint32>, int> attempts;
    int answersLeft = -1;
    int unplugCountdown = -1;
    bool unplugDue = false;
    int transferCount = 0;
};

}
