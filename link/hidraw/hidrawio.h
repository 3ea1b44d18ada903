#pragma once
// The Linux hidraw side of the HID additions, on plain file descriptors so
// that the timing can be exercised with any descriptor (a pipe, say).

#include <stddef.h>
#include <stdint.h>

namespace hidraw {

// Writes one output report to fd. Data shorter than reportLength is padded
// with zeros to reportLength. Waits at most `milliseconds` for the descriptor
// to take the report; returns the bytes written, or -1 on error or time-out.
int writeReport(int fd, const unsigned char* data, size_t length, size_t reportLength, int milliseconds);

// The length, report identifier byte included, of the output report
// `reportId` declared by a HID report descriptor; 0 if it declares none.
size_t outputReportLength(const uint8_t* descriptor, size_t size, uint8_t reportId);

}
