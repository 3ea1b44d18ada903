#pragma once
// The Linux hidraw side of the HID additions, on plain file descriptors so
// that the timing can be exercised with any descriptor (a pipe, say).

#include <stddef.h>
#include <stdint.h>

namespace hidraw {

// The output report length assumed when the device's report descriptor
// cannot be read: the bridge's reports are 64 bytes, identifier included.
constexpr size_t FallbackOutputReportLength = 64;

// Writes one output report to fd. Data shorter than reportLength is padded
// with zeros to reportLength. On a non-blocking descriptor that has no room,
// waits at most `milliseconds` for room; on a blocking one the write itself
// blocks for as long as the system takes (hidraw: the whole USB transfer, up
// to 5 s), which is why the additions run it on a RequestThread. Returns the
// bytes written, or -1 on error or time-out.
int writeReport(int fd, const unsigned char* data, size_t length, size_t reportLength, int milliseconds);

// The length, report identifier byte included, of the output report
// `reportId` declared by a HID report descriptor; 0 if it declares none.
size_t outputReportLength(const uint8_t* descriptor, size_t size, uint8_t reportId);

}
