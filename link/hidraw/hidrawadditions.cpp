// The three HID additions for Linux hidraw, beside Debian's hidapi (hidraw
// flavour). hidapi keeps the descriptor of an open device to itself, so the
// additions find it through the device's path and verify it.

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <string>

#include "link/hidadditions.h"
#include "link/hidraw/hidrawio.h"

namespace {

// hidapi's hidraw device record starts with the open descriptor; this has been
// so in every release. It is trusted only if it refers to the same device node
// as the path hidapi reports for the device.
struct HidrawDeviceHead
{
    int deviceHandle;
};

std::mutex fallbackMutex;
std::unordered_map<std::string, int> fallbackDescriptors;

int descriptorOf(hid_device* device)
{
    if (!device)
        return -1;
    hid_device_info* info = hid_get_device_info(device);
    if (!info || !info->path)
        return -1;
    struct stat node {};
    if (::stat(info->path, &node) != 0)
        return -1;

    const int fd = reinterpret_cast<HidrawDeviceHead*>(device)->deviceHandle;
    struct stat opened {};
    if (fd >= 0 && ::fstat(fd, &opened) == 0 && S_ISCHR(opened.st_mode) && opened.st_rdev == node.st_rdev)
        return fd;

    // Otherwise keep a descriptor of our own for that node.
    std::lock_guard<std::mutex> lock(fallbackMutex);
    auto it = fallbackDescriptors.find(info->path);
    if (it != fallbackDescriptors.end())
        return it->second;
    const int own = ::open(info->path, O_RDWR | O_CLOEXEC);
    if (own >= 0)
        fallbackDescriptors.emplace(info->path, own);
    return own;
}

size_t outputLengthOf(int fd, unsigned char reportId)
{
    int descriptorSize = 0;
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &descriptorSize) < 0 || descriptorSize <= 0)
        return 0;
    hidraw_report_descriptor descriptor {};
    descriptor.size = uint32_t(descriptorSize);
    if (::ioctl(fd, HIDIOCGRDESC, &descriptor) < 0)
        return 0;
    return hidraw::outputReportLength(descriptor.value, descriptor.size, reportId);
}

}

extern "C" int hid_write_timeout(hid_device* device, const unsigned char* data, size_t length, int milliseconds)
{
    if (!data || length == 0)
        return -1;
    const int fd = descriptorOf(device);
    if (fd < 0)
        return -1;
    return hidraw::writeReport(fd, data, length, outputLengthOf(fd, data[0]), milliseconds);
}

extern "C" int hid_get_feature_report_timeout(hid_device* device, unsigned char* data, size_t length, int milliseconds)
{
    (void)milliseconds; // the hidraw request completes or fails in the call itself
    const int fd = descriptorOf(device);
    if (fd < 0 || !data || length == 0)
        return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int result = ::ioctl(fd, HIDIOCGFEATURE(length), data);
    return result < 0 ? -1 : result;
}

extern "C" int hid_get_attributes(hid_device* device, HIDD_ATTRIBUTES* attributes)
{
    const int fd = descriptorOf(device);
    if (fd < 0 || !attributes)
        return -1;
    hidraw_devinfo info {};
    if (::ioctl(fd, HIDIOCGRAWINFO, &info) < 0)
        return -1;
    hid_device_info* deviceInfo = hid_get_device_info(device);
    attributes->Size = sizeof(HIDD_ATTRIBUTES);
    attributes->VendorID = static_cast<unsigned short>(info.vendor);
    attributes->ProductID = static_cast<unsigned short>(info.product);
    attributes->VersionNumber = deviceInfo ? deviceInfo->release_number : 0;
    return 0;
}
