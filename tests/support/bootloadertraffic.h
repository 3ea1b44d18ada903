#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include "kitsim/kit/kit.h"

// The oracle of "nothing but the bootloader's commands reach a controller in
// its bootloader", from the kit's side: the kit's record of every command it
// executed marks those that found its bootloader running, and the
// bootloader's register file is the one the simulated bootloader documents
// (kitsim/kit/bootloader.h): identity 0x00..0x03 and error 0x0F, read only;
// command 0x20, row address 0x21..0x24 and row data 0x28..0x67. Commands to
// the bridge's own memory do not reach the controller. Returns, in hex, every
// controller command that reached the bootloader outside that file.
inline QStringList applicationCommandsInBootloader(const QList<kitsim::Kit::Answer>& answers)
{
    struct Range { int first; int last; bool writable; };
    const Range file[] = {{0x00, 0x03, false}, {0x0F, 0x0F, false}, {0x20, 0x24, true}, {0x28, 0x67, true}};
    QStringList found;
    for (const kitsim::Kit::Answer& answer : answers) {
        const QByteArray& c = answer.command;
        if (!answer.inBootloader || c.size() < 7)
            continue;
        const int commandID = quint8(c.at(4));
        if (commandID != 0x00 && commandID != 0x01)
            continue;  // the bridge's memory
        const bool write = commandID == 0x00;
        // The report's length byte counts what follows it, so the data of a
        // write ends there; a read's count is its one data byte.
        const int first = quint8(c.at(5));
        const int count = write ? quint8(c.at(1)) - 4 : quint8(c.at(6));
        bool inside = false;
        for (const Range& r : file)
            inside = inside || (first >= r.first && first + count - 1 <= r.last && (r.writable || !write));
        if (!inside)
            found.append(QString::fromLatin1(c.left(2 + quint8(c.at(1))).toHex(' ')));
    }
    return found;
}
