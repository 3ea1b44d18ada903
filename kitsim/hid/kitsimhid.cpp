// The hidapi C API, and our HID additions, served in-process by the
// simulated kit: linking this library instead of the hidraw backend puts the
// kit at the other end of every HID call the system makes.

#include "link/hidadditions.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "kitsim/kit/kit.h"
#include "kitsim/kit/kitstate.h"

// generation is the nonzero value KitState::open returned; every call passes it back to the kit's
// state, which checks it through alive, read, write and close.
struct hid_device_
{
    kitsim::Kit* kit;
    quint32 generation;
    // Chooses hid_read's timeout: 0 when set, -1 otherwise.
    bool nonblocking;
};

namespace {

// A second HID device that is listed but cannot be opened (as a keyboard held
// by the system), so that a search by IDs has something to skip.
constexpr const char* OtherPath = "kitsim:keyboard";
// Matched by hid_enumerate like any device, so a search by these IDs lists only it.
constexpr unsigned short OtherVendorId = 0x0A0B;
constexpr unsigned short OtherProductId = 0x0001;

kitsim::KitState& state(hid_device* device)
{
    return device->kit->state();
}

// The bridges on the desk, in the order the enumeration lists them.
template<typename Visit>
void forEachBridge(Visit visit)
{
    // Bridges are numbered from 1 to bridgeCount.
    for (int n = 1; n <= kitsim::bridgeCount(); ++n)
        visit(kitsim::kit(n));
}

// A malloc'd copy including the terminator, so hid_free_enumeration can release it with free; null
// if allocation fails.
wchar_t* copyString(const wchar_t* s)
{
    const size_t n = std::wcslen(s) + 1;
    auto* out = static_cast<wchar_t*>(std::malloc(n * sizeof(wchar_t)));
    if (out)
        std::wmemcpy(out, s, n);
    return out;
}

hid_device_info* makeInfo(const char* path, unsigned short vendor, unsigned short product, const wchar_t* maker,
                          const wchar_t* name, unsigned short usagePage, const wchar_t* serial)
{
    // calloc leaves next and every field not set below zeroed; the strings are heap copies freed
    // by hid_free_enumeration.
    auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
    if (!info)
        return nullptr;
    info->path = strdup(path);
    info->vendor_id = vendor;
    info->product_id = product;
    info->serial_number = copyString(serial);
    info->release_number = 0x0100;
    info->manufacturer_string = copyString(maker);
    info->product_string = copyString(name);
    info->usage_page = usagePage;
    info->usage = 1;
    info->interface_number = 0;
    info->bus_type = HID_API_BUS_USB;
    return info;
}

// wcsncpy leaves no terminator when s fills the buffer, so the last element is forced to L'\0': a
// 4-wide buffer holds three characters.
int copyOut(const wchar_t* s, wchar_t* string, size_t maxlen)
{
    if (!string || maxlen == 0)
        return -1;
    std::wcsncpy(string, s, maxlen);
    string[maxlen - 1] = L'\0';
    return 0;
}

// A zero generation means the kit refused the open; the handle is freed by hid_close.
hid_device* openHandle(kitsim::Kit& kit, bool byPath)
{
    const quint32 generation = kit.state().open(byPath);
    if (!generation)
        return nullptr;
    return new hid_device_{&kit, generation, false};
}

std::wstring wide(const QString& text)
{
    return text.toStdWString();
}

}

extern "C" {

// Nothing to set up or release: the kit is in-process.
int hid_init(void)
{
    return 0;
}

int hid_exit(void)
{
    return 0;
}

struct hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    // A zero ID matches anything, as in hidapi.
    auto matches = [&](unsigned short v, unsigned short p) {
        return (vendor_id == 0 || vendor_id == v) && (product_id == 0 || product_id == p);
    };
    hid_device_info* head = nullptr;
    // tail points at the next pointer to fill; a failed allocation leaves it there, so the next
    // entry takes the same slot.
    hid_device_info** tail = &head;
    // The keyboard comes first.
    if (matches(OtherVendorId, OtherProductId)) {
        *tail = makeInfo(OtherPath, OtherVendorId, OtherProductId, L"Other Maker", L"USB Keyboard", 0x01, L"");
        if (*tail)
            tail = &(*tail)->next;
    }
    // Bridges are left out when the IDs name another device.
    if (!matches(kitsim::Kit::VendorId, kitsim::Kit::ProductId))
        return head;
    forEachBridge([&](kitsim::Kit& kit) {
        // Bridges not listed are left out.
        if (!kit.state().bridgeListed())
            return;
        *tail = makeInfo(kit.path().toLocal8Bit().constData(), kitsim::Kit::VendorId, kitsim::Kit::ProductId,
                         L"Tarvex", L"USB/I2C Bridge (simulated)", 0xFF00, wide(kit.serialNumber()).c_str());
        // Appends each listed bridge with its path and serial number.
        if (*tail)
            tail = &(*tail)->next;
    });
    return head;
}

void hid_free_enumeration(struct hid_device_info* devs)
{
    while (devs) {
        hid_device_info* next = devs->next;
        std::free(devs->path);
        std::free(devs->serial_number);
        std::free(devs->manufacturer_string);
        std::free(devs->product_string);
        std::free(devs);
        devs = next;
    }
}

// As hidapi: the first bridge listed with the IDs (and the serial number,
// when one is given), whichever that is.
hid_device* hid_open(unsigned short vendor_id, unsigned short product_id, const wchar_t* serial_number)
{
    // Only the kit's own IDs can open; the keyboard never does.
    if (vendor_id != kitsim::Kit::VendorId || product_id != kitsim::Kit::ProductId)
        return nullptr;
    kitsim::Kit* chosen = nullptr;
    forEachBridge([&](kitsim::Kit& kit) {
        // Once chosen, later bridges are skipped; a serial number, when given, must match exactly.
        if (chosen || (serial_number && wide(kit.serialNumber()) != serial_number))
            return;
        // A bridge that is not listed is still chosen when it is the only one.
        if (kit.state().bridgeListed() || kitsim::bridgeCount() == 1)
            chosen = &kit;
    });
    // Opened as by IDs, not by path.
    return chosen ? openHandle(*chosen, false) : nullptr;
}

hid_device* hid_open_path(const char* path)
{
    if (!path)
        return nullptr;
    kitsim::Kit* chosen = nullptr;
    forEachBridge([&](kitsim::Kit& kit) {
        // The first bridge whose path matches exactly.
        if (!chosen && kit.path() == QString::fromLocal8Bit(path))
            chosen = &kit;
    });
    return chosen ? openHandle(*chosen, true) : nullptr;
}

int hid_write(hid_device* dev, const unsigned char* data, size_t length)
{
    // The timeout is ignored by hid_write_timeout.
    return hid_write_timeout(dev, data, length, 500);
}

int hid_write_timeout(hid_device* device, const unsigned char* data, size_t length, int milliseconds)
{
    (void)milliseconds; // the kit takes a report at once or not at all
    // Without a handle, the first bridge's state is told of the write; the call returns -1.
    if (!device) {
        // A write without a handle reaches no bridge; the first one logs it.
        kitsim::kit().state().refuseWrite(data, length);
        return -1;
    }
    return state(device).write(device->generation, data, length);
}

int hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds)
{
    // Returns whatever the kit's read returns, the timeout deciding how long it may wait.
    if (!dev || !data)
        return -1;
    return state(dev).read(dev->generation, data, length, milliseconds);
}

int hid_read(hid_device* dev, unsigned char* data, size_t length)
{
    if (!dev)
        return -1;
    // Blocking mode passes -1, nonblocking 0.
    return hid_read_timeout(dev, data, length, dev->nonblocking ? 0 : -1);
}

int hid_set_nonblocking(hid_device* dev, int nonblock)
{
    if (!dev)
        return -1;
    dev->nonblocking = nonblock != 0;
    return 0;
}

int hid_send_feature_report(hid_device* dev, const unsigned char* data, size_t length)
{
    // Accepted without effect: a live handle gets the full length back.
    if (!dev || !data || length == 0 || !state(dev).alive(dev->generation))
        return -1;
    return int(length);
}

int hid_get_feature_report_timeout(hid_device* device, unsigned char* data, size_t length, int milliseconds)
{
    (void)milliseconds;
    if (!device || !data || length == 0 || !state(device).alive(device->generation))
        return -1;
    // Feature report: identifier, bridge firmware version 1.2, zeros.
    const unsigned char id = data[0];
    // Clamped to ReportSize: a 3-byte buffer gets the identifier, 0x01 and 0x02.
    const size_t n = length < size_t(kitsim::Kit::ReportSize) ? length : size_t(kitsim::Kit::ReportSize);
    std::memset(data, 0, n);
    data[0] = id;
    if (n > 1)
        data[1] = 0x01;
    if (n > 2)
        data[2] = 0x02;
    return int(n);
}

int hid_get_feature_report(hid_device* dev, unsigned char* data, size_t length)
{
    return hid_get_feature_report_timeout(dev, data, length, 3000);
}

int hid_get_input_report(hid_device* dev, unsigned char* data, size_t length)
{
    (void)data;
    (void)length;
    (void)dev;
    // Always -1.
    return -1; // the bridge has no input report to poll
}

int hid_get_attributes(hid_device* device, HIDD_ATTRIBUTES* attributes)
{
    if (!device || !attributes || !state(device).alive(device->generation))
        return -1;
    // Fixed IDs and version, as long as the handle is alive.
    attributes->Size = sizeof(HIDD_ATTRIBUTES);
    attributes->VendorID = kitsim::Kit::VendorId;
    attributes->ProductID = kitsim::Kit::ProductId;
    attributes->VersionNumber = 0x0100;
    return 0;
}

int hid_path_access_denied(const char* path)
{
    (void)path;
    return 0; // the simulated kit never turns a user away
}

int hid_prepare_device(hid_device* device)
{
    // 0 only for a live handle.
    return device && state(device).alive(device->generation) ? 0 : -1;
}

void hid_close(hid_device* dev)
{
    if (!dev)
        return;
    // The kit closes this generation, then the handle is freed and must not be used again.
    state(dev).close(dev->generation);
    delete dev;
}

int hid_get_manufacturer_string(hid_device* dev, wchar_t* string, size_t maxlen)
{
    return dev ? copyOut(L"Tarvex", string, maxlen) : -1;
}

int hid_get_product_string(hid_device* dev, wchar_t* string, size_t maxlen)
{
    return dev ? copyOut(L"USB/I2C Bridge (simulated)", string, maxlen) : -1;
}

int hid_get_serial_number_string(hid_device* dev, wchar_t* string, size_t maxlen)
{
    // The serial number of the handle's own kit, cut to maxlen.
    return dev ? copyOut(wide(dev->kit->serialNumber()).c_str(), string, maxlen) : -1;
}

int hid_get_indexed_string(hid_device* dev, int string_index, wchar_t* string, size_t maxlen)
{
    (void)string_index;
    // An empty string for any index.
    return dev ? copyOut(L"", string, maxlen) : -1;
}

const wchar_t* hid_error(hid_device* dev)
{
    (void)dev;
    // The same text for every handle, null included.
    return L"simulated kit: no such device or device unplugged";
}

const struct hid_api_version* hid_version(void)
{
    // Built once from the hidapi version macros.
    static const hid_api_version version = {HID_API_VERSION_MAJOR, HID_API_VERSION_MINOR, HID_API_VERSION_PATCH};
    return &version;
}

const char* hid_version_str(void)
{
    return HID_API_VERSION_STR;
}

}
