#include "sections.h"

#include <cstdio>

#include "codepage.h"

namespace hwreport {

const Section SECTIONS[] = {
    {"smbios", TXT_TITLE_SMBIOS, SECTION_OBJECT, DRIVER_OPTIONAL, "GetDmiType", build_smbios, nullptr},
    {"pci", TXT_TITLE_PCI, SECTION_LIST, DRIVER_REQUIRED, "GetPciInfo", build_pci, pci_line},
    {"memory", TXT_TITLE_MEMORY, SECTION_OBJECT, DRIVER_OPTIONAL, "GetMemoryInfo", build_memory, nullptr},
    {"processor", TXT_TITLE_PROCESSOR, SECTION_OBJECT, DRIVER_UNUSED, "GetCpuType", build_processor, nullptr},
    {"drives", TXT_TITLE_DRIVES, SECTION_LIST, DRIVER_REQUIRED, "GetDriveInfo", build_drives, nullptr},
    {"network", TXT_TITLE_NETWORK, SECTION_LIST, DRIVER_UNUSED, "GetNetworkCardInfo", build_network, nullptr},
    {"usb", TXT_TITLE_USB, SECTION_LIST, DRIVER_UNUSED, "GetUsbDeviceInfo", build_usb, nullptr},
};
const size_t SECTION_COUNT = sizeof SECTIONS / sizeof SECTIONS[0];
static_assert(sizeof SECTIONS / sizeof SECTIONS[0] <= MAX_SECTIONS, "MAX_SECTIONS holds every row");

namespace {

const int CPU_TYPE_CALLS = 3;  // GetCpuType calls at most, for a measured clock

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

// A fixed-size text field of a record as UTF-8; a field filled to its
// last byte has no NUL of its own.
template <size_t N>
std::string field_text(const char (&field)[N]) {
    size_t len = 0;
    while (len < N && field[len]) ++len;
    return utf8_from_cp932(field, len);
}

}  // namespace

// Identifiers as lower-case hexadecimal, the way lspci -n writes them.
bool build_pci(const Library& lib, Document& section) {
    PciInfo f;
    for (int32_t first = 1; lib.get_pci_info(&f, first); first = 0) {
        Document& n = add_object(section, nullptr);
        add_number(n, "bus", f.bus);
        add_number(n, "device", f.device);
        add_number(n, "function", f.function);
        add_text(n, "vendor_id", hex(f.vendor_id, 4));
        add_text(n, "device_id", hex(f.device_id, 4));
        add_text(n, "class", hex(f.class_code >> 8, 4));
        add_text(n, "prog_if", hex(f.class_code & 0xFF, 2));
        add_text(n, "revision", hex(f.revision, 2));
        add_text(n, "subsystem_vendor_id", hex(f.subsystem_vendor_id, 4));
        add_text(n, "subsystem_id", hex(f.subsystem_id, 4));
    }
    return true;
}

// The text report's line of a function, as lspci -n lays it out:
// 00:1f.2 0106: 8086:3a22 (rev 00) (prog-if 01) subsystem 1043:82d4
std::string pci_line(const Document& f) {
    auto number = [&](const char* key) { return f.value(key, 0u); };
    auto text = [&](const char* key) { return f.value(key, std::string()); };
    char slot[16];
    std::snprintf(slot, sizeof slot, "%02x:%02x.%x", number("bus"), number("device"), number("function"));
    return std::string(slot) + " " + text("class") + ": " + text("vendor_id") + ":" + text("device_id") + " (rev " +
           text("revision") + ") (prog-if " + text("prog_if") + ") subsystem " + text("subsystem_vendor_id") + ":" +
           text("subsystem_id");
}

bool build_memory(const Library& lib, Document& section) {
    MemoryInfo m;
    if (!lib.get_memory_info(&m)) return false;
    add_number(section, "total_mb", m.total_mb);
    Document& slots = add_array(section, "slots");
    for (unsigned i = 0; i < m.slot_count && i < MEMORY_MAX_SLOTS; ++i) {
        Document& slot = add_object(slots, nullptr);
        m.slot_name[i][MEMORY_SLOT_NAME - 1] = '\0';
        m.bank_name[i][MEMORY_BANK_NAME - 1] = '\0';
        add_text(slot, "locator", utf8_from_cp932(m.slot_name[i]));
        add_text(slot, "bank_locator", utf8_from_cp932(m.bank_name[i]));
        add_number(slot, "size_mb", m.slot_mb[i]);
    }
    return true;
}

// Family and model as the processor's documentation counts them: the
// extended family adds to family 15, the extended model extends families 6
// and 15.
bool build_processor(const Library& lib, Document& section) {
    CpuInfo c;
    if (!lib.get_cpu_type(&c)) return false;
    // A clock of 0 is one the library could not measure (on a busy machine
    // its timed spin is often interrupted): a few more calls get it another
    // chance before the report says "not measured".
    for (int call = 1; c.clock == 0 && call < CPU_TYPE_CALLS; ++call) {
        CpuInfo again;
        if (lib.get_cpu_type(&again) && again.clock) c = again;
    }
    c.vendor[sizeof c.vendor - 1] = '\0';
    c.brand[sizeof c.brand - 1] = '\0';
    uint32_t signature = c.leaf1[0];
    unsigned family = c.family;
    unsigned model = c.model;
    if (c.family == 15) family += (signature >> 20) & 0xFF;
    if (c.family == 6 || c.family == 15) model += ((signature >> 16) & 0xF) << 4;
    add_text(section, "vendor", utf8_from_cp932(c.vendor));
    add_text(section, "brand", utf8_from_cp932(c.brand));
    add_text(section, "signature", hex(signature, 8));
    add_number(section, "family", family);
    add_number(section, "model", model);
    add_number(section, "stepping", c.stepping);
    add_number(section, "logical_processors", c.processors);
    if (c.clock)
        add_decimal(section, "clock_mhz", c.clock / 10.0, 1);
    else
        add_none(section, "clock_mhz");
    return true;
}

// Each call writes only the fields its steps find: the record starts at
// zero for every device.
bool build_drives(const Library& lib, Document& section) {
    DriveInfo d = {};
    for (int32_t first = 1; lib.get_drive_info(&d, first); first = 0) {
        Document& n = add_object(section, nullptr);
        add_number(n, "adapter", d.adapter);
        add_number(n, "path", d.path);
        add_number(n, "target", d.target);
        add_number(n, "bus_type", d.bus_type);
        add_number(n, "device_type", d.device_type);
        add_text(n, "model", field_text(d.model));
        add_text(n, "firmware", field_text(d.firmware));
        add_text(n, "serial", field_text(d.serial));
        add_text(n, "inquiry_text", field_text(d.inquiry_text));
        add_number(n, "link_speed", d.speed_or_letter);
        add_number(n, "current_speed", d.current_speed);
        d = DriveInfo{};
    }
    return true;
}

// The hardware address as lower-case hexadecimal pairs: 00:1b:21:3a:4f:5c.
bool build_network(const Library& lib, Document& section) {
    NetworkCardInfo c;
    for (int32_t first = 1; lib.get_network_card_info(&c, first); first = 0) {
        Document& n = add_object(section, nullptr);
        char address[18];
        std::snprintf(address, sizeof address, "%02x:%02x:%02x:%02x:%02x:%02x", c.address[0], c.address[1],
                      c.address[2], c.address[3], c.address[4], c.address[5]);
        add_text(n, "vendor", field_text(c.vendor));
        add_text(n, "description", field_text(c.description));
        add_number(n, "connected", c.connected);
        add_number(n, "speed_mbps", c.speed_mbps);
        add_text(n, "address", address);
    }
    return true;
}

// Ids, the release and the USB version as four hexadecimal digits, the
// release and version being BCD (0200 is 2.00).
bool build_usb(const Library& lib, Document& section) {
    UsbDeviceInfo u;
    for (int32_t first = 1; lib.get_usb_device_info(&u, first); first = 0) {
        Document& n = add_object(section, nullptr);
        add_text(n, "vendor_id", hex(u.vendor_id, 4));
        add_text(n, "product_id", hex(u.product_id, 4));
        add_text(n, "release", hex(u.release, 4));
        add_text(n, "manufacturer", field_text(u.manufacturer));
        add_text(n, "product", field_text(u.product));
        add_text(n, "serial", field_text(u.serial));
        add_text(n, "usb_version", hex(u.usb_version, 4));
        add_number(n, "speed", u.speed);
    }
    return true;
}

}  // namespace hwreport
