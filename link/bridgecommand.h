#pragma once

#include <QByteArray>
#include <QtGlobal>

// The bridge's command frame: report ID 0x01, a length byte counting what
// follows it, that length less one, the transactionID that the answer echoes,
// the commandID, the start address, then the data of a write or the count of
// a read. Every command the utility sends is built here.
namespace BridgeCommand {

constexpr quint8 WriteRegisters = 0x00;   // controller registers
constexpr quint8 ReadRegisters = 0x01;
constexpr quint8 WriteMemory = 0x80;      // the bridge's own configuration memory
constexpr quint8 ReadMemory = 0x81;

// A command travels in one 64-byte output report.
constexpr int ReportSize = 64;
constexpr int HeaderSize = 6;  // report ID, two length bytes, transactionID, commandID, address
constexpr int MaxWriteBytes = ReportSize - HeaderSize;

inline QByteArray write(quint8 transactionID, quint8 commandID, quint8 address, const QByteArray& bytes)
{
    const int following = 4 + bytes.size();  // length, transactionID, commandID, address, data
    QByteArray command;
    command.reserve(2 + following);
    command.append(char(0x01));
    command.append(char(following));
    command.append(char(following - 1));
    command.append(char(transactionID));
    command.append(char(commandID));
    command.append(char(address));
    command.append(bytes);
    return command;
}

// A read is the same frame with the count as its one data byte.
inline QByteArray read(quint8 transactionID, quint8 commandID, quint8 address, quint8 count)
{
    return write(transactionID, commandID, address, QByteArray(1, char(count)));
}

} // namespace BridgeCommand
