#pragma once
// The HID calls that this system adds beside hidapi, with its naming and
// conventions. Who implements them (and hidapi itself) is decided at link
// time: the hidraw backend for a real bridge, or the simulated kit.

#include <hidapi.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HiddAttributes {
    unsigned long Size;
    unsigned short VendorID;
    unsigned short ProductID;
    unsigned short VersionNumber;
} HIDD_ATTRIBUTES;

// data[0] is the report identifier. Shorter data is padded with zeros to the
// device's output report length. Waits at most `milliseconds` for the write;
// returns the bytes written, or -1 on failure or time-out.
int hid_write_timeout(hid_device* device, const unsigned char* data, size_t length, int milliseconds);

// data[0] names the wanted feature report; the same buffer receives it.
// Returns the number of bytes read, or -1.
int hid_get_feature_report_timeout(hid_device* device, unsigned char* data, size_t length, int milliseconds);

// Fills size, vendor, product and version of the device; 0, or -1 on failure.
int hid_get_attributes(hid_device* device, HIDD_ATTRIBUTES* attributes);

// 1 when the device at `path` is there but this user may not open it for
// reading and writing (on Linux: the hidraw node's permissions, which a udev
// rule grants); 0 when it opens, is missing, or fails for another reason.
int hid_path_access_denied(const char* path);

// Takes, once, what the three calls above need to know of an open device, so
// that they need not ask hidapi for it on every call: a read running on
// another thread shares the handle's state with such a question. Call it
// right after opening, before any other thread uses the handle. 0, or -1 when
// the device cannot be reached (the calls above then fail).
int hid_prepare_device(hid_device* device);

#ifdef __cplusplus
}
#endif
