// GetUsbDeviceInfo of the real DLL: the host controllers and hubs that the
// driver stand-in makes from the test's machine, walked one device a call;
// then without them.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "library.h"
#include "machines.h"
#include "request_log.h"
#include "vxhwapi.h"
#include "wtest.h"

namespace {
typedef int32_t (*ServiceFn)(void);
typedef int32_t (*GetUsbDeviceInfoFn)(UsbDeviceInfo*, int32_t);

struct Exports {
    ServiceFn start, stop;
    GetUsbDeviceInfoFn get_device;
} x;

char log_path[MAX_PATH];

bool bind(HMODULE m) {
    x.start = export_of<ServiceFn>(m, "StartVxhwService");
    x.stop = export_of<ServiceFn>(m, "StopVxhwService");
    x.get_device = export_of<GetUsbDeviceInfoFn>(m, "GetUsbDeviceInfo");
    return x.start && x.stop && x.get_device;
}

struct Expected {
    uint16_t vendor, product, release, usb;
    const char* manufacturer;
    const char* product_text;
    const char* serial;
    uint32_t speed;
    const char* what;
};

// The walk in the order the machine's tree gives it: a hub that cannot be
// entered once, a hub after the devices below it (its last call found one).
const Expected WALK[] = {
    {0x0951, 0x1666, 0x0100, 0x200, "Kingston", "DataTraveler 3.0", "001A4D5F1C7EE120", 2,
     "USB 2.0 drive on a USB 2.0 root hub: high speed"},
    {0x2109, 0x2812, 0x0590, 0x200, "", "", "", 2, "a hub that cannot be entered, as a device"},
    {0x046D, 0xC52B, 0x1201, 0x200, "Logitech", "USB Receiver", "", 1,
     "USB 2.0 device behind a full-speed hub: full speed"},
    {0x413C, 0x2107, 0x0178, 0x110, "DELL", "Dell USB Entry Keyboard", "", 0, "low-speed keyboard"},
    {0x05E3, 0x0606, 0x0702, 0x110, "", "USB Hub", "", 1, "the hub, after its devices"},
    {0x0461, 0x4D15, 0x0200, 0x200, "", "", "", 1, "USB 2.0 device without strings on a USB 1.1 root hub: full speed"},
    // Eight hubs deep: the hub on level 7 is reported, not entered; each
    // hub above it after the hubs below it.
    {0x1A40, 0x0101, 0x0111, 0x200, "", "Chain hub 8", "", 2, "the hub on level 7, as a device"},
    {0x1A40, 0x0101, 0x0111, 0x200, "", "Chain hub 7", "", 2, "hub 7, after hub 8"},
    {0x1A40, 0x0101, 0x0111, 0x200, "", "Chain hub 6", "", 2, "hub 6"},
    {0x1A40, 0x0101, 0x0111, 0x200, "", "Chain hub 5", "", 2, "hub 5"},
    {0x1A40, 0x0101, 0x0111, 0x200, "", "Chain hub 4", "", 2, "hub 4"},
    {0x1A40, 0x0101, 0x0111, 0x200, "", "Chain hub 3", "", 2, "hub 3"},
    {0x1A40, 0x0101, 0x0111, 0x200, "", "Chain hub 2", "", 2, "hub 2"},
    // A second hub on a level is entered like the first.
    {0x413C, 0x2113, 0x0108, 0x110, "", "Keyboard on level 2", "", 0, "the device of the second hub on level 1"},
    {0x1A40, 0x0101, 0x0111, 0x200, "", "Second hub on level 1", "", 2, "the second hub on level 1"},
    {0x1A40, 0x0101, 0x0111, 0x200, "", "Chain hub 1", "", 2, "hub 1"},
    {0x413C, 0x2113, 0x0108, 0x110, "", "Keyboard on level 1", "", 0, "the device of the second hub on level 0"},
    {0x1A40, 0x0101, 0x0111, 0x200, "", "Second hub on level 0", "", 2, "the second hub on level 0"},
    // Hubs passed over after their last call found nothing leave the record
    // to the hub above them: D, B, A, not D, B, B.
    {0x0781, 0x5567, 0x0103, 0x200, "SanDisk", "Cruzer Blade", "", 2, "the drive below hubs A and B"},
    {0x1A40, 0x0101, 0x0111, 0x200, "", "Hub B", "", 2, "hub B, after the drive"},
    {0x1A40, 0x0101, 0x0111, 0x200, "", "Hub A", "", 2, "hub A, after B (B passed over)"},
    // The same with a hub passed over on two levels below A.
    {0x0781, 0x5567, 0x0104, 0x200, "SanDisk", "Cruzer Blade", "", 2, "the drive below hubs A, B and C"},
    {0x1A40, 0x0101, 0x0111, 0x200, "", "Hub C", "", 2, "hub C, after the drive"},
    {0x1A40, 0x0101, 0x0111, 0x200, "", "Hub B", "", 2, "hub B, after C (C passed over)"},
    {0x1A40, 0x0101, 0x0111, 0x200, "", "Hub A", "", 2, "hub A, after B (B passed over)"},
};

// usb-language: a device whose strings are in Japanese only.
const Expected LANGUAGE_WALK[] = {
    {0x056E, 0x0141, 0x0100, 0x110, "ELECOM", "M-BT13BR", "", 1, "mouse with strings in Japanese only"},
};

void expect_device(const UsbDeviceInfo& d, const Expected& e) {
    ok(d.vendor_id == e.vendor && d.product_id == e.product && d.release == e.release && d.usb_version == e.usb,
       "%s: %04X:%04X release %04X USB %03X", e.what, d.vendor_id, d.product_id, d.release, d.usb_version);
    ok(std::strcmp(d.manufacturer, e.manufacturer) == 0 && std::strcmp(d.product, e.product_text) == 0 &&
           std::strcmp(d.serial, e.serial) == 0,
       "%s: '%s' '%s' '%s'", e.what, d.manufacturer, d.product, d.serial);
    ok(d.speed == e.speed, "%s: speed %u", e.what, d.speed);
}

// The setup packets (value, index, length) of the descriptor requests logged.
std::vector<std::string> descriptor_setups() {
    const DWORD GET_DESCRIPTOR_FROM_NODE_CONNECTION = 0x00220410;
    const std::string sizes = "2060 2060 ";
    std::vector<std::string> setups;
    for (const std::string& request : take_requests_of(log_path, GET_DESCRIPTOR_FROM_NODE_CONNECTION))
        if (request.compare(0, sizes.size(), sizes) == 0 && request.size() >= sizes.size() + 24)
            setups.push_back(request.substr(sizes.size() + 8, 16));  // bytes 4 to 11
    return setups;
}

// One machine's walk, and the string requests of its first device: the
// language list (length 4), then each string in the device's first
// language (length 255).
struct Machine {
    const char* name;
    const Expected* walk;
    size_t count;
    std::vector<std::string> first_setups;
};

void test_walk(const Machine& m) {
    wtest::Context ctx("%s", m.name);
    UsbDeviceInfo d;
    take_requests(log_path);
    for (size_t i = 0; i < m.count; ++i) {
        std::memset(&d, 0xA5, sizeof d);
        bool got = x.get_device(&d, i == 0) == 1;
        ok(got, "call %u reports a device", static_cast<unsigned>(i + 1));
        if (got) expect_device(d, m.walk[i]);
        if (i == 0) {
            std::vector<std::string> setups = descriptor_setups();
            ok(setups == m.first_setups, "string requests of %s: %u, last '%s'", m.walk[0].what,
               static_cast<unsigned>(setups.size()), setups.empty() ? "" : setups.back().c_str());
        }
    }
    ok(x.get_device(&d, 0) == 0, "end of the walk");
    ok(x.get_device(&d, 0) == 0, "stays at the end");
    ok(x.get_device(&d, 1) == 1 && d.vendor_id == m.walk[0].vendor, "first restarts the walk");

    // A null record walks every controller: one has a USB 2.0 root hub.
    ok(x.get_device(nullptr, 1) == 1, "null record: a USB 2.0 root hub exists");
    ok(x.get_device(&d, 0) == 0, "and the controllers are all walked");
}

const Machine MACHINES[] = {
    {"usb-lab", WALK, sizeof WALK / sizeof WALK[0],
     {"8006000300000400", "800601030904FF00", "800602030904FF00", "800603030904FF00"}},  // English
    {"usb-language", LANGUAGE_WALK, sizeof LANGUAGE_WALK / sizeof LANGUAGE_WALK[0],
     {"8006000300000400", "800601031104FF00", "800602031104FF00"}},  // Japanese
};

// 1,000 calls leave the process's handle count unchanged.
void test_handles(const char* when) {
    UsbDeviceInfo d;
    DWORD before = 0, after = 0;
    handle_counts([&](int i) { x.get_device(i % 7 == 6 ? nullptr : &d, i % 7 == 0); }, &before, &after);
    ok(before == after, "%s: %lu handles before 1,000 calls, %lu after", when, before, after);
}
}  // namespace

int main() {
    if (!load_and_bind(bind)) return wtest::finish();

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::snprintf(log_path, sizeof log_path, "%svxhw-usb-requests.log", temp);
    DeleteFileA(log_path);
    ok(set_request_log(log_path), "RequestLog set to %s", log_path);
    for (const Machine& m : MACHINES) {
        const char* machine = machine_path(m.name);
        ok(set_machine_dir(machine), "MachineDir set to %s", machine);
        if (ok(x.start() == 1, "service started on %s", m.name)) {
            test_walk(m);
            if (&m == &MACHINES[0]) test_handles("with the controllers");
            ok(x.stop() == 1, "service stopped and deleted");
        }
    }
    set_request_log(nullptr);
    DeleteFileA(log_path);

    // Wine has no host controller devices of its own.
    UsbDeviceInfo d;
    ok(x.get_device(&d, 1) == 0 && x.get_device(nullptr, 1) == 0, "without the controllers: 0");
    test_handles("without the controllers");
    return wtest::finish();
}
