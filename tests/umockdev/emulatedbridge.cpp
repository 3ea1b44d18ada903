/*
 * Emulates a USB HID bridge inside a umockdev testbed, so that processes started with the returned
 * environment see a hidraw node backed by the simulated kit. All shared state sits in State under
 * one mutex, used by the test's thread, two worker threads and umockdev's ioctl and read
 * callbacks. Input goes kit → readKit → reports queue → a wake byte in the node's pseudo-terminal
 * → handleRead to the client. Output goes the other way: client writes → terminal master →
 * readWrites, which splits them into output reports, records them and passes them to the kit. The
 * constructor plugs the bridge in once; pullOut and plugIn then remove and rebuild its whole
 * device chain under a new hidraw number.
 */
#include "emulatedbridge.h"

// GLib names a structure member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <umockdev.h>
#pragma pop_macro("signals")

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "kitsim/kit/kit.h"
#include "kitsim/kit/kitstate.h"

namespace {

// The HID device's sysfs name for the bridge, whose bus, vendor and product match the HID_ID given
// in addBridge.
const char* const HidName = "0003:1209:7300.0001";

}

// Shared by the public object, both worker threads and the umockdev signal handlers, which get a
// raw pointer to it; fields below the mutex are guarded by it unless atomic.
struct EmulatedBridge::State
{
    UMockdevTestbed* testbed = nullptr;
    UMockdevIoctlBase* handler = nullptr;
    QString failure;
    QString unavailable;
    // Served through the HID ioctls and also set as the HID device's report_descriptor attribute.
    QByteArray descriptor;
    int outputLength = 0; // report ID byte included

    mutable std::mutex mutex;
    std::deque<QByteArray> reports;
    // True while one wake byte sits unread on the node's side, making the node poll readable.
    bool wakeInTerminal = false;
    int master = -1;    // our duplicate of the terminal's far side
    int ownSlave = -1;  // the node's side, our own descriptor, non-blocking
    std::vector<int> spentDescriptors; // closed at the end, once no thread uses them
    QString slavePath;
    int nodeNumber = -1;     // hidraw<N> of the bridge now
    int nextNodeNumber = 0;  // umockdev keeps a node's name once used
    QByteArray nodePath() const { return "/dev/hidraw" + QByteArray::number(nodeNumber); }
    // An errno that every read, and as ENODEV every ioctl, fails with while it is nonzero.
    int readError = 0;
    bool plugged = false;
    bool attached = false;
    // Open client connections, counted by onConnected and onVanished; reports from the kit are
    // kept only while it is above zero.
    int clients = 0;
    int clientsOpened = 0;
    int reportsRead = 0;
    QList<QByteArray> written;
    QByteArray pendingWrite;
    bool holdWrites = false;
    bool trimReports = false;
    std::atomic<bool> writerParked{false};
    // Count of filler bytes from holdWrites still to be dropped from the front of what the master
    // reads.
    qint64 junkToSkip = 0;
    // The kit's handle for the bridge; 0 means none is open, and both threads then skip the kit.
    std::atomic<quint32> kitHandle{0};
    std::atomic<bool> stop{false};
    std::thread kitReader;
    std::thread writeReader;
    QList<QByteArray> syspaths; // the bridge's devices, parent first

    // With the mutex held.
    void wakeLocked()
    {
        // At most one wake byte is kept in the terminal, so a single drain in quietLocked makes
        // the node idle again.
        if (wakeInTerminal || master < 0)
            return;
        if (::write(master, "r", 1) == 1)
            wakeInTerminal = true;
    }
    void quietLocked()
    {
        if (!wakeInTerminal)
            return;
        char drained[16];
        // ownSlave is non-blocking, so the loop stops with EAGAIN once every pending byte is
        // consumed.
        while (ownSlave >= 0 && ::read(ownSlave, drained, sizeof drained) > 0) {
        }
        wakeInTerminal = false;
    }

    void readKit()
    {
        unsigned char buffer[kitsim::Kit::ReportSize];
        while (!stop.load()) {
            const quint32 handle = kitHandle.load();
            // With no handle the result is taken as -1 and the thread sleeps 5 ms before trying
            // again.
            const int n = handle ? kitsim::kit().state().read(handle, buffer, sizeof buffer, 20) : -1;
            if (n < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (n == 0)
                continue;
            std::lock_guard<std::mutex> lock(mutex);
            // A report for a node nobody holds is lost, as hidraw loses it.
            if (!plugged || clients == 0)
                continue;
            QByteArray report(reinterpret_cast<const char*>(buffer), n);
            // Keeps the report ID, the length byte and as many bytes as buffer[1] gives: a 64-byte
            // report with buffer[1] = 10 becomes 12 bytes.
            if (trimReports && n >= 2)
                report.truncate(qMin(n, 2 + int(buffer[1])));
            reports.push_back(report);
            wakeLocked();
        }
    }

    void readWrites()
    {
        char buffer[4096];
        while (!stop.load()) {
            int fd = -1;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Publishing whether it holds off lets holdWrites wait until this thread no longer
                // reads the master.
                writerParked.store(holdWrites);
                if (!holdWrites)
                    fd = master;
            }
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            pollfd p{fd, POLLIN, 0};
            // The short poll timeout makes the loop recheck stop and holdWrites about every 10 ms.
            if (::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN))
                continue;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            std::unique_lock<std::mutex> lock(mutex);
            QByteArray bytes(buffer, int(n));
            // Filler from holdWrites comes back first: with 512 bytes to skip and 300 read, all
            // 300 go and 212 remain to skip.
            if (junkToSkip > 0) {
                const qint64 skipped = qMin<qint64>(junkToSkip, bytes.size());
                bytes.remove(0, int(skipped));
                junkToSkip -= skipped;
            }
            pendingWrite += bytes;
            QList<QByteArray> complete;
            // Cuts whole reports only; with outputLength 64 and 100 bytes pending, one report is
            // taken and 36 bytes wait for the next read. An outputLength of 0 keeps everything
            // pending.
            while (outputLength > 0 && pendingWrite.size() >= outputLength) {
                complete.append(pendingWrite.left(outputLength));
                pendingWrite.remove(0, outputLength);
            }
            written += complete;
            const quint32 handle = kitHandle.load();
            // The lock is released before the kit writes so the kit is never called with the mutex
            // held.
            lock.unlock();
            // The kit takes reports as hidapi's callers give them, ID first,
            // at most 64 bytes.
            for (const QByteArray& report : complete) {
                const QByteArray forKit = report.left(kitsim::Kit::ReportSize);
                kitsim::kit().state().write(handle, reinterpret_cast<const unsigned char*>(forKit.constData()),
                                            size_t(forKit.size()));
            }
        }
    }

    bool resolve(UMockdevIoctlClient* client, size_t length, void** data)
    {
        GError* error = nullptr;
        // Makes length bytes of the client's argument, from offset 0, available here; on failure
        // the caller's request falls through to ENOTTY.
        UMockdevIoctlData* resolved = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, length, &error);
        if (!resolved) {
            g_clear_error(&error);
            return false;
        }
        *data = resolved->data;
        g_object_unref(resolved);
        return true;
    }

    gboolean handleIoctl(UMockdevIoctlClient* client)
    {
        const unsigned long request = umockdev_ioctl_client_get_request(client);
        void* data = nullptr;
        std::unique_lock<std::mutex> lock(mutex);
        // After pullOut or failReads every ioctl fails as on a vanished device.
        if (readError) {
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return TRUE;
        }
        if (request == HIDIOCGRDESCSIZE && resolve(client, sizeof(int), &data)) {
            const int size = descriptor.size();
            std::memcpy(data, &size, sizeof size);
            umockdev_ioctl_client_complete(client, 0, 0);
        } else if (request == HIDIOCGRDESC && resolve(client, sizeof(hidraw_report_descriptor), &data)) {
            auto* out = static_cast<hidraw_report_descriptor*>(data);
            // Requests larger than the hidraw limit are refused before anything is copied.
            if (out->size > HID_MAX_DESCRIPTOR_SIZE) {
                umockdev_ioctl_client_complete(client, -1, EINVAL);
                return TRUE;
            }
            // Copies no more than the client asked for nor more than the descriptor holds.
            const size_t n = qMin<size_t>(out->size, size_t(descriptor.size()));
            std::memcpy(out->value, descriptor.constData(), n);
            umockdev_ioctl_client_complete(client, 0, 0);
        } else if (request == HIDIOCGRAWINFO && resolve(client, sizeof(hidraw_devinfo), &data)) {
            auto* info = static_cast<hidraw_devinfo*>(data);
            info->bustype = 3; // BUS_USB
            info->vendor = kitsim::Kit::VendorId;
            info->product = short(kitsim::Kit::ProductId);
            umockdev_ioctl_client_complete(client, 0, 0);
        } else {
            // Also reached for a known request whose argument could not be resolved.
            umockdev_ioctl_client_complete(client, -1, ENOTTY);
        }
        return TRUE;
    }

    gboolean handleRead(UMockdevIoctlClient* client)
    {
        UMockdevIoctlData* buffer = umockdev_ioctl_client_get_arg(client);
        std::lock_guard<std::mutex> lock(mutex);
        if (readError) {
            umockdev_ioctl_client_complete(client, -1, readError);
            return TRUE;
        }
        // An empty queue answers as a non-blocking hidraw read does, and drains the wake byte so
        // poll stops reporting the node readable.
        if (reports.empty()) {
            quietLocked();
            umockdev_ioctl_client_complete(client, -1, EAGAIN);
            return TRUE;
        }
        const QByteArray report = reports.front();
        reports.pop_front();
        // A buffer shorter than the report gets its first bytes only; the rest of that report is
        // dropped.
        const int n = qMin(buffer->data_len, report.size());
        std::memcpy(buffer->data, report.constData(), size_t(n));
        ++reportsRead;
        // The wake byte stays while reports remain, so a poller comes back for the next one.
        if (reports.empty())
            quietLocked();
        umockdev_ioctl_client_complete(client, n, 0);
        return TRUE;
    }

    // The node made anew: its terminal's two sides taken.
    bool takeNode()
    {
        // Under the testbed root, the node's /dev entry is a link to the slave side of a
        // pseudo-terminal that umockdev set up.
        const QString link = rootDir() + QString::fromLatin1(nodePath());
        const QString target = QFile::symLinkTarget(link);
        const int far = umockdev_testbed_get_dev_fd(testbed, nodePath().constData());
        if (target.isEmpty() || far < 0)
            return false;
        std::lock_guard<std::mutex> lock(mutex);
        // Old descriptors stay open until destruction, because readWrites may still be polling a
        // copy it took outside the lock.
        if (master >= 0)
            spentDescriptors.push_back(master);
        if (ownSlave >= 0)
            spentDescriptors.push_back(ownSlave);
        master = ::fcntl(far, F_DUPFD_CLOEXEC, 0);
        slavePath = target;
        ownSlave = ::open(QFile::encodeName(target).constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        wakeInTerminal = false;
        // Reports and partial writes of the previous node never reach the new one.
        reports.clear();
        pendingWrite.clear();
        return master >= 0 && ownSlave >= 0;
    }

    QString rootDir() const
    {
        gchar* root = umockdev_testbed_get_root_dir(testbed);
        const QString dir = QString::fromLocal8Bit(root);
        g_free(root);
        return dir;
    }

    QString addFromString(const QByteArray& description)
    {
        GError* error = nullptr;
        if (!umockdev_testbed_add_from_string(testbed, description.constData(), &error)) {
            const QString message = QString::fromUtf8(error->message);
            g_clear_error(&error);
            return message;
        }
        return QString();
    }

    // The USB device, its HID interface, the HID device and the hidraw node,
    // with what the kernel shows of a real bridge.
    QString addBridge()
    {
        // Each call adds the chain afresh; the returned paths are copied and freed at once.
        gchar* usb = umockdev_testbed_add_device(testbed, "usb", "1-4", nullptr,
            "idVendor", "1209", "idProduct", "7300", "bcdDevice", "0100", "manufacturer", "Tarvex",
            "product", "USB/I2C Bridge", "serial", "TB000042", "busnum", "1", "devnum", "5", nullptr,
            "DEVTYPE", "usb_device", "PRODUCT", "1209/7300/100", nullptr);
        if (!usb)
            return QStringLiteral("the USB device could not be added");
        const QByteArray usbPath(usb);
        g_free(usb);
        gchar* interface = umockdev_testbed_add_device(testbed, "usb", "1-4:1.0", usbPath.constData(),
            "bInterfaceNumber", "00", "bInterfaceClass", "03", nullptr, "DEVTYPE", "usb_interface",
            "INTERFACE", "3/0/0", nullptr);
        if (!interface)
            return QStringLiteral("the USB interface could not be added");
        const QByteArray interfacePath(interface);
        g_free(interface);
        gchar* hid = umockdev_testbed_add_device(testbed, "hid", HidName, interfacePath.constData(), nullptr,
            "HID_ID", "0003:00001209:00007300", "HID_NAME", "Tarvex USB/I2C Bridge", "HID_UNIQ", "TB000042",
            "HID_PHYS", "usb-0000:00:14.0-4/input0", nullptr);
        if (!hid)
            return QStringLiteral("the HID device could not be added");
        const QByteArray hidPath(hid);
        g_free(hid);
        umockdev_testbed_set_attribute_binary(testbed, hidPath.constData(), "report_descriptor",
                                              reinterpret_cast<guint8*>(descriptor.data()), descriptor.size());
        // A fresh number on each plugging, so a replugged bridge appears as another hidraw node.
        nodeNumber = nextNodeNumber++;
        const QByteArray name = "hidraw" + QByteArray::number(nodeNumber);
        const QByteArray rawPath = hidPath + "/hidraw/" + name;
        // Drops the first four characters, the leading /sys of the returned path, for the P: line
        // of umockdev's text format.
        const QString added = addFromString("P: " + rawPath.mid(4) + "\nN: " + name + "\nE: DEVNAME=/dev/" + name
                                            + "\nE: SUBSYSTEM=hidraw\nE: MAJOR=241\nE: MINOR="
                                            + QByteArray::number(nodeNumber) + "\n\n");
        if (!added.isEmpty())
            return added;
        // The kernel links a hidraw node's "device" to the HID device; Debian's
        // hidapi goes through it for the IDs of a device asked for by them.
        const QByteArray deviceLink = QFile::encodeName(rootDir()) + rawPath + "/device";
        // From .../hidraw/hidrawN/device, "../.." resolves to the HID device directory; a link
        // already there is accepted.
        if (::symlink("../..", deviceLink.constData()) != 0 && errno != EEXIST)
            return QStringLiteral("the node's device link could not be made");
        // Kept parent first so that pullOut can walk it backwards, children before parents.
        syspaths = {usbPath, interfacePath, hidPath, rawPath};
        return QString();
    }
};

namespace {

// Signal trampolines from GLib's C callbacks into State; the last argument is the State pointer
// given to g_signal_connect.
gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer state)
{
    return static_cast<EmulatedBridge::State*>(state)->handleIoctl(client);
}

gboolean onRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer state)
{
    return static_cast<EmulatedBridge::State*>(state)->handleRead(client);
}

void onConnected(UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer state)
{
    auto* d = static_cast<EmulatedBridge::State*>(state);
    std::lock_guard<std::mutex> lock(d->mutex);
    ++d->clients;
    ++d->clientsOpened;
}

void onVanished(UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer state)
{
    auto* d = static_cast<EmulatedBridge::State*>(state);
    std::lock_guard<std::mutex> lock(d->mutex);
    // When the last client goes, queued reports are discarded and the node made idle, as on a
    // closed hidraw node.
    if (--d->clients == 0) {
        d->reports.clear();
        d->quietLocked();
    }
}

// Builds one vendor collection with report ID 1 and 8-bit fields, so each count is a byte count;
// descriptorOf(63, 63) gives 64-byte reports once the ID byte is added. Each count is stored in a
// single byte.
QByteArray descriptorOf(int inputBytes, int outputBytes)
{
    return QByteArray::fromHex("0600FF"   // Usage Page (vendor 0xFF00)
                               "0901"     // Usage (1)
                               "A101"     // Collection (Application)
                               "8501"     //   Report ID (1)
                               "1500"     //   Logical Minimum (0)
                               "26FF00"   //   Logical Maximum (255)
                               "7508")    //   Report Size (8)
        + QByteArray::fromHex("95") + char(inputBytes) + QByteArray::fromHex("0901" "8102") // Input
        + QByteArray::fromHex("95") + char(outputBytes) + QByteArray::fromHex("0901" "9102") // Output
        + QByteArray::fromHex("C0");
}

}

QByteArray EmulatedBridge::bridgeReportDescriptor()
{
    // 63 data bytes plus the report ID gives the 64-byte reports the kit takes.
    return descriptorOf(63, 63);
}

QByteArray EmulatedBridge::reportDescriptor(int inputBytes, int outputBytes)
{
    return descriptorOf(inputBytes, outputBytes);
}

EmulatedBridge::EmulatedBridge(const QByteArray& descriptor)
    : d(std::make_shared<State>())
{
    d->descriptor = descriptor;
    // Output items only: report size 8, so the count is the bytes.
    for (int i = 0; i + 3 < descriptor.size(); ++i) {
        // Matches Report Count n, Usage, Output; the last match wins. For bridgeReportDescriptor
        // the count is 63, so outputLength is 64.
        if (quint8(descriptor[i]) == 0x95 && quint8(descriptor[i + 2]) == 0x09 && quint8(descriptor[i + 4]) == 0x91)
            d->outputLength = quint8(descriptor[i + 1]) + 1;
    }
    // Each bridge starts from a fresh kit, before any early return.
    kitsim::kit().reset();
    // umockdev builds its testbed through its own preload library: the
    // process that holds the testbed runs under umockdev-wrapper.
    if (!qgetenv("LD_PRELOAD").contains("libumockdev-preload")) {
        d->failure = QStringLiteral("this process does not run under umockdev-wrapper");
        return;
    }
    // failure marks a process set up wrongly, unavailable a testbed umockdev could not make; the
    // object is left without a testbed in both cases.
    d->testbed = umockdev_testbed_new();
    if (!d->testbed || d->rootDir().isEmpty()) {
        d->unavailable = QStringLiteral("umockdev could not make a testbed");
        return;
    }
    d->handler = umockdev_ioctl_base_new();
    // The handlers get the raw State pointer; the destructor joins the threads before any of it is
    // released.
    g_signal_connect(d->handler, "handle-ioctl", G_CALLBACK(onIoctl), d.get());
    g_signal_connect(d->handler, "handle-read", G_CALLBACK(onRead), d.get());
    g_signal_connect(d->handler, "client-connected", G_CALLBACK(onConnected), d.get());
    g_signal_connect(d->handler, "client-vanished", G_CALLBACK(onVanished), d.get());
    // Both threads start before the first plugging and idle until master and kitHandle are set.
    d->kitReader = std::thread([this] { d->readKit(); });
    d->writeReader = std::thread([this] { d->readWrites(); });
    // The first plugging sends no uevents.
    plugIn(false);
}

EmulatedBridge::~EmulatedBridge()
{
    // Threads are stopped and joined first, since they use master, ownSlave and the kit handle
    // that are released below.
    d->stop.store(true);
    if (d->kitReader.joinable())
        d->kitReader.join();
    if (d->writeReader.joinable())
        d->writeReader.join();
    if (d->testbed) {
        if (d->attached)
            umockdev_testbed_detach_ioctl(d->testbed, d->nodePath().constData(), nullptr);
        g_object_unref(d->testbed);
    }
    if (d->handler)
        g_object_unref(d->handler);
    for (int fd : d->spentDescriptors)
        ::close(fd);
    if (d->master >= 0)
        ::close(d->master);
    if (d->ownSlave >= 0)
        ::close(d->ownSlave);
    if (const quint32 handle = d->kitHandle.load())
        kitsim::kit().state().close(handle);
}

QString EmulatedBridge::failure() const
{
    return d->failure;
}

QString EmulatedBridge::unavailable() const
{
    return d->unavailable;
}

// Prepends umockdev's preload library unless one is already listed and points the child at this
// testbed's root directory.
QProcessEnvironment EmulatedBridge::environment(QProcessEnvironment base) const
{
    const QString preload = base.value(QStringLiteral("LD_PRELOAD"));
    if (!preload.contains(QLatin1String("libumockdev-preload")))
        base.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral("libumockdev-preload.so.0")
                                                      + (preload.isEmpty() ? QString() : QLatin1Char(':') + preload));
    base.insert(QStringLiteral("UMOCKDEV_DIR"), rootDir());
    // The sanitizer's runtime wants to come first among the libraries; umockdev's preload comes before it.
    QString asan = base.value(QStringLiteral("ASAN_OPTIONS"));
    // An existing setting of verify_asan_link_order is left as it is; otherwise the check is
    // turned off, appended with a colon to any other options.
    if (!asan.contains(QLatin1String("verify_asan_link_order")))
        base.insert(QStringLiteral("ASAN_OPTIONS"),
                    asan + (asan.isEmpty() ? QString() : QStringLiteral(":")) + QStringLiteral("verify_asan_link_order=0"));
    return base;
}

QString EmulatedBridge::nodePath() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return QString::fromLatin1(d->nodePath());
}

QString EmulatedBridge::rootDir() const
{
    return d->testbed ? d->rootDir() : QString();
}

void EmulatedBridge::pullOut(bool announce)
{
    // Does nothing without a testbed or when already pulled out.
    if (!d->testbed || !d->plugged)
        return;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->plugged = false;
        d->reports.clear();
        // From here on reads fail with EIO and ioctls with ENODEV; readKit drops further reports
        // since plugged is false.
        d->readError = EIO;
        d->wakeLocked(); // the read that fails is let through at once
    }
    kitsim::kit().unplug();
    if (announce) {
        for (auto it = d->syspaths.crbegin(); it != d->syspaths.crend(); ++it)
            umockdev_testbed_uevent(d->testbed, it->constData(), "remove");
    }
    // Devices go in reverse too, so each child is removed before its parent.
    for (auto it = d->syspaths.crbegin(); it != d->syspaths.crend(); ++it)
        umockdev_testbed_remove_device(d->testbed, it->constData());
    // umockdev leaves the node's link to its terminal behind.
    ::unlink(QFile::encodeName(rootDir() + QString::fromLatin1(d->nodePath())).constData());
}

void EmulatedBridge::plugIn(bool announce)
{
    if (!d->testbed || d->plugged)
        return;
    // A kit pulled out by pullOut is plugged back so a new handle can be opened.
    if (!kitsim::kit().isPlugged())
        kitsim::kit().replug();
    // Zeroes the handle first so the threads stop using it before it is closed.
    if (const quint32 old = d->kitHandle.exchange(0))
        kitsim::kit().state().close(old);
    const QString added = d->addBridge();
    if (!added.isEmpty()) {
        d->failure = QStringLiteral("umockdev could not add the bridge: ") + added;
        return;
    }
    // The node of the last plugging is gone; its handler goes with it.
    if (d->attached)
        umockdev_testbed_detach_ioctl(d->testbed, d->nodePath().constData(), nullptr);
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(d->testbed, d->nodePath().constData(), d->handler, &error)) {
        d->failure = QStringLiteral("umockdev could not serve the node's ioctls: ") + QString::fromUtf8(error->message);
        g_clear_error(&error);
        return;
    }
    d->attached = true;
    // Takes the new node's terminal only after the handler is attached to it.
    if (!d->takeNode()) {
        d->failure = QStringLiteral("the node's pseudo-terminal could not be opened");
        return;
    }
    // The kit handle is opened last, after the node exists, so readKit has somewhere to queue
    // reports.
    d->kitHandle.store(kitsim::kit().state().open(true));
    {
        // Clearing the error and marking the bridge plugged come last, so readKit keeps dropping
        // reports until everything is set up.
        std::lock_guard<std::mutex> lock(d->mutex);
        d->readError = 0;
        d->plugged = true;
    }
    // Uevents go out parent first, as a kernel announces a new device.
    if (announce) {
        for (const QByteArray& path : std::as_const(d->syspaths))
            umockdev_testbed_uevent(d->testbed, path.constData(), "add");
    }
}

bool EmulatedBridge::isPlugged() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->plugged;
}

// A nonzero error wakes pollers so their read fails at once; clearing it drains the wake byte only
// when no reports wait.
void EmulatedBridge::failReads(int error)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->readError = error;
    if (error)
        d->wakeLocked();
    else if (d->reports.empty())
        d->quietLocked();
}

void EmulatedBridge::addUnrelatedDevices()
{
    // Nothing is added without a testbed.
    if (!d->testbed)
        return;
    // A keyboard receiver of another maker, with a hidraw node.
    gchar* usb = umockdev_testbed_add_device(d->testbed, "usb", "1-2", nullptr, "idVendor", "046d",
        "idProduct", "c52b", "manufacturer", "Other", "product", "Receiver", nullptr, "DEVTYPE", "usb_device", nullptr);
    gchar* interface = umockdev_testbed_add_device(d->testbed, "usb", "1-2:1.0", usb, "bInterfaceNumber", "00",
        nullptr, "DEVTYPE", "usb_interface", nullptr);
    gchar* hid = umockdev_testbed_add_device(d->testbed, "hid", "0003:046D:C52B.0002", interface, nullptr,
        "HID_ID", "0003:0000046D:0000C52B", "HID_NAME", "Other Receiver", nullptr);
    // Uses up a node number, so the bridge's next plugging gets the number after it.
    const QByteArray name = "hidraw" + QByteArray::number(d->nextNodeNumber++);
    const QByteArray rawPath = QByteArray(hid) + "/hidraw/" + name;
    // Unlike the bridge's node, this one has no MAJOR, MINOR or device link, and no ioctl handler.
    d->addFromString("P: " + rawPath.mid(4) + "\nN: " + name + "\nE: DEVNAME=/dev/" + name + "\nE: SUBSYSTEM=hidraw\n\n");
    // A USB serial adapter.
    gchar* serial = umockdev_testbed_add_device(d->testbed, "usb", "1-3", nullptr, "idVendor", "0403",
        "idProduct", "6001", nullptr, "DEVTYPE", "usb_device", nullptr);
    gchar* serialInterface = umockdev_testbed_add_device(d->testbed, "usb", "1-3:1.0", serial, nullptr,
        "DEVTYPE", "usb_interface", nullptr);
    const QByteArray ttyPath = QByteArray(serialInterface) + "/ttyUSB0/tty/ttyUSB0";
    d->addFromString("P: " + ttyPath.mid(4) + "\nN: ttyUSB0\nE: DEVNAME=/dev/ttyUSB0\nE: SUBSYSTEM=tty\n\n");
    // All of these are announced at once, in parent-first order for each device.
    for (const QByteArray& path : {QByteArray(usb), QByteArray(interface), QByteArray(hid), rawPath, QByteArray(serial),
                                   QByteArray(serialInterface), ttyPath})
        umockdev_testbed_uevent(d->testbed, path.constData(), "add");
    for (gchar* p : {usb, interface, hid, serial, serialInterface})
        g_free(p);
}

// Injects a report directly, whether or not the bridge is plugged or has clients.
void EmulatedBridge::queueReport(const QByteArray& report)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->reports.push_back(report);
    d->wakeLocked();
}

void EmulatedBridge::trimReports(bool trim)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Affects only reports read from the kit afterwards; queueReport's reports are never trimmed.
    d->trimReports = trim;
}

void EmulatedBridge::holdWrites(bool hold)
{
    std::unique_lock<std::mutex> lock(d->mutex);
    // Repeating the current setting is a no-op, so filler is written once per hold.
    if (hold == d->holdWrites)
        return;
    d->holdWrites = hold;
    // Releasing only clears the flag; readWrites resumes and drops the filler through junkToSkip.
    if (!hold)
        return;
    lock.unlock();
    // Once the reader has let go of the terminal, fill what the node's side
    // may write ahead: the next write to the node then blocks.
    for (int i = 0; i < 200 && !d->writerParked.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Waits up to 200 rounds of 5 ms for the reader to park before taking the lock again.
    lock.lock();
    char junk[256];
    std::memset(junk, 0xEE, sizeof junk);
    for (;;) {
        // ownSlave is non-blocking, so the loop ends when the terminal's buffer toward the master
        // is full.
        const ssize_t n = ::write(d->ownSlave, junk, sizeof junk);
        if (n <= 0)
            break;
        d->junkToSkip += n;
    }
}

// Makes opening the node fail with EACCES, by one of two means below, and checks that it does; on
// any other outcome failure is set and false returned.
bool EmulatedBridge::denyAccess()
{
    const QByteArray node = QFile::encodeName(rootDir() + QString::fromLatin1(d->nodePath()));
    // A user without the rule finds the node without permission bits for
    // them. Root passes any permission bits, so for root the node leads to a
    // read-only sysctl instead: writing it is refused with EACCES to root too.
    if (::geteuid() == 0) {
        if (::unlink(node.constData()) != 0 || ::symlink("/proc/sys/kernel/ostype", node.constData()) != 0) {
            d->failure = QStringLiteral("the node could not be replaced");
            return false;
        }
    } else {
        std::lock_guard<std::mutex> lock(d->mutex);
        ::chmod(QFile::encodeName(d->slavePath).constData(), 0);
    }
    // Opening with O_RDWR is the check; any success or other errno counts as not refused.
    const int fd = ::open(node.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);

    if (fd >= 0 || errno != EACCES) {
        if (fd >= 0)
            ::close(fd);
        d->failure = QStringLiteral("opening the node is not refused with EACCES here");
        return false;
    }
    return true;
}

QList<QByteArray> EmulatedBridge::writtenReports() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Every complete output report since the last clear, each outputLength bytes long and ID
    // first.
    return d->written;
}

void EmulatedBridge::clearWrittenReports()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->written.clear();
}

int EmulatedBridge::clientsOpened() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Counts every connection ever made, unlike clients, which drops as clients go.
    return d->clientsOpened;
}

int EmulatedBridge::reportsRead() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Counts only reads that returned a report, not those that failed or found the queue empty.
    return d->reportsRead;
}
