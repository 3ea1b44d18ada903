// Our HID additions for Linux hidraw, beside Debian's hidapi (hidraw
// flavour). hidapi keeps the descriptor of an open device to itself, so the
// additions find it through the device record and verify it, or else open
// the device's node by its path.
//
// Writes and get-feature requests on hidraw wait for the whole USB transfer
// (poll() always reports the node writable), so they run on the device's
// RequestThread, on a descriptor of that thread's own: the caller waits no
// longer than its time-out, and a descriptor that hidapi closes (or the
// system hands out again) is never written to. hidraw cannot call back a
// transfer once started: a write that times out still reaches the device if
// the device takes it later; only its result is dropped.

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "link/hidadditions.h"
#include "link/hidraw/hidrawio.h"
#include "link/hidraw/requestthreads.h"

namespace {

// hidapi's hidraw device record starts with the open descriptor; this has been
// so in every release. It is trusted only if it refers to the device node that
// hidapi reports for the device or, when hidapi cannot report it, to a hidraw
// node at all.
struct HidrawDeviceHead
{
    int deviceHandle;
};

// Where one handle's device is reached.
struct DeviceNode
{
    int hidapiDescriptor = -1; // hidapi's own, verified; never ours to close
    std::string path;          // otherwise the node's path
    hidraw::NodeIdentity identity;
};

int headDescriptor(const hid_device* device)
{
    return reinterpret_cast<const HidrawDeviceHead*>(device)->deviceHandle;
}

bool isHidraw(int fd)
{
    hidraw_devinfo info {};
    return ::ioctl(fd, HIDIOCGRAWINFO, &info) == 0;
}

std::optional<DeviceNode> nodeOf(hid_device* device)
{
    if (!device)
        return std::nullopt;
    // May fail (it asks udev) while the handle itself works.
    const hid_device_info* info = hid_get_device_info(device);
    const char* path = info && info->path && info->path[0] ? info->path : nullptr;

    const int fd = headDescriptor(device);
    struct stat opened {};
    if (fd >= 0 && ::fstat(fd, &opened) == 0 && S_ISCHR(opened.st_mode)) {
        struct stat named {};
        const bool trusted = path ? (::stat(path, &named) == 0 && named.st_rdev == opened.st_rdev) : isHidraw(fd);
        if (trusted) {
            if (const auto identity = hidraw::identityOf(fd))
                return DeviceNode{fd, std::string(), *identity};
        }
    }
    if (!path)
        return std::nullopt;
    if (const auto identity = hidraw::identityOf(path))
        return DeviceNode{-1, std::string(path), *identity};
    return std::nullopt;
}

// What hid_prepare_device took of a handle. Asking hidapi for the device's
// information again on every write is what must not happen: when it cannot
// be had, hidapi retries and records the failure in the handle's error
// string, which the transport's read thread writes at the same time.
struct Prepared
{
    DeviceNode node;
    unsigned short releaseNumber = 0;
};

std::mutex preparedMutex; // guards preparedDevices
std::unordered_map<const hid_device*, Prepared> preparedDevices;

std::optional<Prepared> preparedOf(const hid_device* device)
{
    std::lock_guard<std::mutex> lock(preparedMutex);
    const auto found = preparedDevices.find(device);
    if (found == preparedDevices.end())
        return std::nullopt;
    return found->second;
}

// The node of a handle: as prepared, or asked for now. A handle address that
// hidapi hands out again for another device carries another descriptor, so a
// prepared node on hidapi's descriptor counts only while the handle still
// holds that descriptor on that node.
std::optional<DeviceNode> knownNodeOf(hid_device* device)
{
    if (!device)
        return std::nullopt;
    if (const std::optional<Prepared> prepared = preparedOf(device)) {
        const DeviceNode& node = prepared->node;
        if (node.hidapiDescriptor < 0)
            return node;
        if (headDescriptor(device) == node.hidapiDescriptor && hidraw::identityOf(node.hidapiDescriptor) == node.identity)
            return node;
    }
    return nodeOf(device);
}

// A descriptor of our own for the node, closed by whoever receives it.
int openOwnDescriptor(const DeviceNode& node)
{
    if (node.hidapiDescriptor >= 0)
        return ::fcntl(node.hidapiDescriptor, F_DUPFD_CLOEXEC, 0);
    return ::open(node.path.c_str(), O_RDWR | O_CLOEXEC);
}

// Runs a request that does not block on the device: on hidapi's descriptor,
// or on one opened for the call.
template <typename Call>
int withDescriptor(const DeviceNode& node, Call call)
{
    if (node.hidapiDescriptor >= 0)
        return call(node.hidapiDescriptor);
    const int own = openOwnDescriptor(node);
    if (own < 0)
        return -1;
    const int result = call(own);
    ::close(own);
    return result;
}

size_t outputLengthOf(const DeviceNode& node, unsigned char reportId)
{
    // A descriptor that cannot be read leaves the bridge's own report length.
    const int length = withDescriptor(node, [reportId](int fd) {
        int descriptorSize = 0;
        if (::ioctl(fd, HIDIOCGRDESCSIZE, &descriptorSize) < 0 || descriptorSize <= 0)
            return -1;
        hidraw_report_descriptor descriptor {};
        descriptor.size = uint32_t(descriptorSize);
        if (::ioctl(fd, HIDIOCGRDESC, &descriptor) < 0)
            return -1;
        return int(hidraw::outputReportLength(descriptor.value, descriptor.size, reportId));
    });
    return length < 0 ? hidraw::FallbackOutputReportLength : size_t(length);
}

hidraw::RequestThreads& requestThreads()
{
    // Never destroyed: a caller on another thread may still come by while
    // the program ends.
    static auto* threads = new hidraw::RequestThreads;
    return *threads;
}

int runOnDeviceThread(hid_device* device, const DeviceNode& node, const hidraw::RequestThread::Request& request,
                      std::vector<unsigned char>& buffer, int milliseconds)
{
    // A thread may end (idle) between the look-up and the request: then once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto thread =
            requestThreads().threadFor(device, node.identity, [&node] { return openOwnDescriptor(node); });
        if (!thread)
            return -1;
        if (const std::optional<int> result = thread->run(request, buffer, milliseconds))
            return *result;
    }
    return -1;
}

}

extern "C" int hid_prepare_device(hid_device* device)
{
    if (!device)
        return -1;
    const std::optional<DeviceNode> node = nodeOf(device);
    const hid_device_info* info = hid_get_device_info(device);
    std::lock_guard<std::mutex> lock(preparedMutex);
    if (!node) {
        preparedDevices.erase(device);
        return -1;
    }
    preparedDevices[device] = Prepared{*node, info ? info->release_number : static_cast<unsigned short>(0)};
    return 0;
}

extern "C" int hid_write_timeout(hid_device* device, const unsigned char* data, size_t length, int milliseconds)
{
    if (!data || length == 0)
        return -1;
    const std::optional<DeviceNode> node = knownNodeOf(device);
    if (!node)
        return -1;
    // Padded here, so the thread writes exactly the report.
    std::vector<unsigned char> report(data, data + length);
    const size_t reportLength = outputLengthOf(*node, data[0]);
    if (report.size() < reportLength)
        report.resize(reportLength, 0);
    return runOnDeviceThread(
        device, *node,
        [milliseconds](int fd, std::vector<unsigned char>& buffer) {
            return hidraw::writeReport(fd, buffer.data(), buffer.size(), buffer.size(), milliseconds);
        },
        report, milliseconds);
}

extern "C" int hid_get_feature_report_timeout(hid_device* device, unsigned char* data, size_t length, int milliseconds)
{
    // The request's size travels in 14 bits of the ioctl number.
    if (!data || length == 0 || length > 0x3FFF)
        return -1;
    const std::optional<DeviceNode> node = knownNodeOf(device);
    if (!node)
        return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<unsigned char> report(data, data + length);
    const int result = runOnDeviceThread(
        device, *node,
        [](int fd, std::vector<unsigned char>& buffer) {
            const int got = ::ioctl(fd, HIDIOCGFEATURE(buffer.size()), buffer.data());
            return got < 0 ? -1 : got;
        },
        report, milliseconds);
    // A request that did not finish in time leaves the caller's buffer alone.
    if (result >= 0)
        std::memcpy(data, report.data(), length);
    return result;
}

extern "C" int hid_path_access_denied(const char* path)
{
    if (!path)
        return 0;
    const int fd = ::open(path, O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    return errno == EACCES || errno == EPERM ? 1 : 0;
}

extern "C" int hid_get_attributes(hid_device* device, HIDD_ATTRIBUTES* attributes)
{
    if (!attributes)
        return -1;
    const std::optional<DeviceNode> node = knownNodeOf(device);
    if (!node)
        return -1;
    hidraw_devinfo info {};
    if (withDescriptor(*node, [&info](int fd) { return ::ioctl(fd, HIDIOCGRAWINFO, &info); }) < 0)
        return -1;
    unsigned short release = 0;
    if (const std::optional<Prepared> prepared = preparedOf(device)) {
        release = prepared->releaseNumber;
    } else {
        const hid_device_info* deviceInfo = hid_get_device_info(device);
        release = deviceInfo ? deviceInfo->release_number : 0;
    }
    attributes->Size = sizeof(HIDD_ATTRIBUTES);
    attributes->VendorID = static_cast<unsigned short>(info.vendor);
    attributes->ProductID = static_cast<unsigned short>(info.product);
    attributes->VersionNumber = release;
    return 0;
}
