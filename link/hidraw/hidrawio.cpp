#include "link/hidraw/hidrawio.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace hidraw {

int writeReport(int fd, const unsigned char* data, size_t length, size_t reportLength, int milliseconds)
{
    if (fd < 0 || !data || length == 0)
        return -1;
    std::vector<unsigned char> padded;
    if (length < reportLength) {
        padded.assign(reportLength, 0);
        std::memcpy(padded.data(), data, length);
        data = padded.data();
        length = reportLength;
    }

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
    for (;;) {
        // hidraw takes a report whole, and a report is far below PIPE_BUF, so
        // a write is never partial. On a blocking descriptor it may block.
        const ssize_t written = ::write(fd, data, length);
        if (written >= 0)
            return int(written);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        // A non-blocking descriptor that is full: wait for room until the deadline.
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return -1;
            pollfd p{fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, int(left));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
                return -1;
            break;
        }
    }
}

size_t outputReportLength(const uint8_t* descriptor, size_t size, uint8_t reportId)
{
    // Walk the short items, tracking the global Report Size, Report Count and
    // Report ID, and add up the bits of every Output main item.
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    int currentId = 0;
    bool usesIds = false;
    size_t bits = 0;
    size_t i = 0;
    while (i < size) {
        const uint8_t prefix = descriptor[i];
        if (prefix == 0xFE) { // long item: skip it
            if (i + 1 >= size)
                break;
            i += 3 + descriptor[i + 1];
            continue;
        }
        const size_t dataSize = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
        if (i + 1 + dataSize > size)
            break;
        uint32_t value = 0;
        for (size_t b = 0; b < dataSize; ++b)
            value |= uint32_t(descriptor[i + 1 + b]) << (8 * b);
        switch (prefix & 0xFC) {
        case 0x74: reportSize = value; break;     // Report Size
        case 0x94: reportCount = value; break;    // Report Count
        case 0x84: currentId = int(value); usesIds = true; break; // Report ID
        case 0x90:                                // Output
            if (!usesIds || currentId == reportId)
                bits += size_t(reportSize) * reportCount;
            break;
        default: break;
        }
        i += 1 + dataSize;
    }
    if (bits == 0)
        return 0;
    return (bits + 7) / 8 + 1;
}

}
