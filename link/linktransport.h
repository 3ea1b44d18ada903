#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

#include "link/streamlooktime.h"

// What the protocol layer needs of a link to the kit, whichever way it runs
// (the USB bridge or a serial line): open and close it, send commands, and
// hear the stream bytes, stream restarts, read-back requests and the loss of
// the device. The owner wires one transport through one path; what differs
// between the links stays inside the transports.
class LinkTransport : public QObject
{
    Q_OBJECT
public:
    explicit LinkTransport(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    // Opens the link with what the transport was given; a link that is open
    // stays open and the result is true. A device that went away under the
    // open link is opened afresh.
    virtual bool open() = 0;
    // Stops the reading and closes the link; bounded.
    virtual void close() = 0;
    // False once the device has gone away, even before the owner closes it.
    virtual bool isOpen() const = 0;
    // In the bootloader the controller answers no register read-back; a
    // transport that reads nothing back ignores it.
    virtual void setBootloaderMode(bool) {}
    // Whether answers arrive on a thread of the transport's own, so that a
    // thread waiting for one need not turn its event loop to receive it.
    virtual bool readsOnOwnThread() const { return false; }
    // Why the last open() failed, in the user's words, when the transport
    // knows more than that no device was found; empty otherwise.
    virtual QString openFailure() const { return QString(); }
    // What names the opened device in the user's settings (a bridge's serial
    // number, or its path where it has none) and the serial number it
    // reports; empty where the transport has none (a serial line).
    virtual QString deviceKey() const { return QString(); }
    virtual QString deviceSerialNumber() const { return QString(); }
    // When the stream's reader looks next, for a transport that can time
    // its reads to it; the others ignore it. Before open().
    virtual void setLookTime(std::shared_ptr<const StreamLookTime>) {}
    // Why the last open() failed, in the system's words; empty where the
    // transport does not know.
    virtual QString openError() const { return QString(); }

public slots:
    // Sends one command as the USB bridge lays it out (report ID, two length
    // bytes, transactionID, commandID, ...); the transport frames it for its
    // line.
    virtual void writeCommand(QByteArray command) = 0;

signals:
    // Stream bytes as the bridge sends them, for the frame assembler.
    void streamBytesSignal(QByteArray bytes);
    // The stream starts over: bytes still pending belong to no frame.
    void clearFrameAssemblerDataSignal();
    // Emitted just before the transport sends readCommand on its own, on the
    // thread that called writeCommand: its answer belongs to no command that
    // anyone waits for.
    void readBackRequestedSignal(QByteArray readCommand);
    // The read-back announced just before did not go out (the write failed):
    // no answer will come for it.
    void readBackNotSentSignal(QByteArray readCommand);
    // The device behind the open link went away. Emitted once per opening,
    // possibly from another thread: a receiver that deletes the transport
    // must do so through a queued connection or deleteLater().
    void linkLostSignal();
};
