#pragma once
// The kit's USB/I2C bridge at the kernel's interface, for the real backend:
// a umockdev testbed holding the bridge's USB device, its HID interface and
// HID device, and a hidraw node whose ioctls, reads and writes are served by
// the simulated kit's own bridge and controller (kitsim::kit()). A program
// started with environment() (umockdev's preload library and the testbed's
// folder), or this process when it runs under umockdev-wrapper, sees that
// bridge in sysfs, in libudev's enumeration and hot-plug monitor, and at
// its hidraw node (nodePath()).
//
// How the node is served. umockdev backs the node with a pseudo-terminal and
// hands the reads and ioctls of the descriptor a program opened to this
// class (on umockdev's worker thread). A report read from the kit is queued;
// one byte in the terminal tells poll() that a report waits, as hidraw's
// poll does, and the read itself is answered with exactly one report, as
// hidraw answers it. Writes come through the terminal's other side: the
// backend writes on a duplicate of hidapi's descriptor, which umockdev does
// not follow, so the bytes land in the terminal, one output report after
// another, each as long as the report descriptor's output report.

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

class EmulatedBridge
{
public:
    // The bridge's own descriptor: a vendor page, report ID 1 with 63 bytes
    // in and 63 bytes out (64-byte reports with the ID).
    static QByteArray bridgeReportDescriptor();
    // A descriptor of the same shape with other report lengths (ID not counted).
    static QByteArray reportDescriptor(int inputBytes, int outputBytes);

    // The bridge's node: /dev/hidraw0 at first; umockdev keeps a node's name
    // once used, so each plugging in after that takes the next number, as
    // the kernel does while the old one is still held.
    QString nodePath() const;

    // Builds the testbed and plugs the bridge in (without an event). Check
    // unavailable() and failure() before anything else.
    explicit EmulatedBridge(const QByteArray& descriptor = bridgeReportDescriptor());
    ~EmulatedBridge();
    EmulatedBridge(const EmulatedBridge&) = delete;
    EmulatedBridge& operator=(const EmulatedBridge&) = delete;

    // Why umockdev cannot run here (the only reason for a test to skip);
    // empty when it can.
    QString unavailable() const;
    // What went wrong in building the testbed or serving the node; empty
    // when nothing did.
    QString failure() const;
    // What a program needs in its environment to see the testbed.
    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;
    QString rootDir() const;

    // The bridge goes away: the node's reads fail from now on (with EIO, as
    // hidraw's reads of a device that is gone), the devices leave sysfs and
    // /dev, and, when announce, udev reports "remove" first.
    void pullOut(bool announce);
    // The bridge comes (back): devices and node made anew, "add" reported
    // when announce. The kit powers up again, as a bridge plugged in does.
    void plugIn(bool announce);
    bool isPlugged() const;
    // The node's reads fail with this error (0: they work again), with no
    // event and the node left in place: a bridge whose USB link died.
    void failReads(int error);
    // Another vendor's HID device with a hidraw node, and a USB serial
    // adapter's tty, arrive (announced).
    void addUnrelatedDevices();

    // The next read answers exactly these bytes (after what is queued).
    void queueReport(const QByteArray& report);
    // The kit's reports are read only as far as their stream bytes go (the
    // ID, the count and the bytes), as from a device that sends short reports.
    void trimReports(bool trim);
    // Writes to the node block (the bridge takes no output report) until
    // released; what was written meanwhile then reaches the kit.
    void holdWrites(bool hold);
    // Opening the node fails with EACCES, as a hidraw node left to root by
    // udev's default does for a user without the rule; the bridge is still
    // listed. False (with failure() saying why) when that cannot be made.
    bool denyAccess();

    // Output reports that reached the bridge, as written (report ID first).
    QList<QByteArray> writtenReports() const;
    void clearWrittenReports();
    // Openings of the node since the start (umockdev counts a refused one too).
    int clientsOpened() const;
    // Reads answered with a report.
    int reportsRead() const;

    struct State;

private:
    std::shared_ptr<State> d;
};
