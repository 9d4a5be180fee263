// USB devices: one device per call, walking the hubs below each host
// controller with process-shared cursors (a port, a pass count and a hub
// mark per walk kind and hub level).
#include "usb.h"

#include "driver.h"
#include "usb_decode.h"
#include "vxhwapi.h"

#include <stdio.h>
#include <string.h>

namespace {
// The hub requests (device type FILE_DEVICE_USB, buffered).
constexpr DWORD GET_ROOT_HUB_NAME = 0x00220408u;     // on a host controller
constexpr DWORD GET_NODE_INFORMATION = 0x00220408u;  // on a hub
constexpr DWORD GET_CONNECTION_INFORMATION = 0x0022040Cu;
constexpr DWORD GET_DESCRIPTOR_IOCTL = 0x00220410u;  // ..._FROM_NODE_CONNECTION
constexpr DWORD GET_CONNECTION_NAME = 0x00220414u;

// Buffer sizes of the hub requests; the answers' layouts are in usb_decode.h.
constexpr DWORD CONNECTION_INFO_SIZE = USB_CONNECTION_INFO_SIZE;
constexpr DWORD NODE_INFO_SIZE = 76;         // USB_NODE_INFORMATION
constexpr size_t NODE_PORTS = 6;             // the hub descriptor's port count
constexpr DWORD ROOT_HUB_NAME_SIZE = 516;    // u32 length, then the UTF-16 name
constexpr DWORD CONNECTION_NAME_SIZE = 520;  // u32 port, u32 length, then the name
constexpr size_t ROOT_HUB_NAME_HEADER = 4, CONNECTION_NAME_HEADER = 8;
constexpr DWORD NAME_CHARS = USB_NAME_CHARS;

constexpr DWORD DESCRIPTOR_REQUEST_SIZE = USB_DESCRIPTOR_REQUEST_SIZE;
constexpr uint8_t REQUEST_TO_HOST = 0x80, GET_DESCRIPTOR_REQUEST = 6;
constexpr uint16_t STRING_DESCRIPTOR = 0x0300;
constexpr uint16_t LANGUAGE_REQUEST_LENGTH = 4, STRING_REQUEST_LENGTH = 255;

constexpr int LAST_LEVEL = VXHW_USB_LEVELS - 1;
constexpr int CONTROLLERS = 10;

enum WalkKind { CONTROLLER_WALK, ROOT_HUB_WALK };

// The cursors of one walk kind, each indexed by hub level.
struct Walk {
    uint16_t* port;
    uint16_t* pass;
    uint16_t* mark;
};

Walk walk_of(WalkKind kind) {
    if (kind == CONTROLLER_WALK) return {hw_shared.usb_port, hw_shared.usb_pass, hw_shared.usb_mark};
    return {hw_shared.root_port, hw_shared.root_pass, hw_shared.root_mark};
}

void put_u16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put_u32(uint8_t* p, uint32_t v) {
    put_u16(p, static_cast<uint16_t>(v));
    put_u16(p + 2, static_cast<uint16_t>(v >> 16));
}

bool ask(HANDLE device, DWORD code, void* buffer, DWORD size, DWORD* returned) {
    *returned = 0;
    return DeviceIoControl(device, code, buffer, size, buffer, size, returned, nullptr) != 0;
}

// The UTF-16 text an answer holds into an ANSI field, ended by a NUL.
void to_ansi(const uint8_t* answer, UsbText text, char* out, int out_size) {
    WCHAR wide[NAME_CHARS];
    for (size_t i = 0; i < text.chars; ++i) wide[i] = usb_u16(answer + text.offset + 2 * i);
    usb_ansi_text(wide, text.chars, out, out_size);
}

// A name answer (root hub or connection name) into an ANSI field.
void answer_name(const uint8_t* answer, DWORD returned, DWORD size, size_t header, char* out, int out_size) {
    to_ansi(answer, usb_name_text(answer, returned < size ? returned : size, header), out, out_size);
}

bool open_named(const char* name, HANDLE* device) {
    char path[4 + NAME_CHARS + 1];
    snprintf(path, sizeof path, "\\\\.\\%s", name);
    *device = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    return *device != INVALID_HANDLE_VALUE;
}

// One string descriptor request on a zeroed buffer; the answer's bytes.
bool string_request(HANDLE hub, uint16_t port, uint16_t value, uint16_t index, uint16_t length, uint8_t* buffer,
                    DWORD* returned) {
    memset(buffer, 0, DESCRIPTOR_REQUEST_SIZE);
    put_u32(buffer, port);
    buffer[SETUP_TYPE] = REQUEST_TO_HOST;
    buffer[SETUP_REQUEST] = GET_DESCRIPTOR_REQUEST;
    put_u16(buffer + SETUP_VALUE, value);
    put_u16(buffer + SETUP_INDEX, index);
    put_u16(buffer + SETUP_LENGTH, length);
    return ask(hub, GET_DESCRIPTOR_IOCTL, buffer, DESCRIPTOR_REQUEST_SIZE, returned) && *returned > DESCRIPTOR_DATA;
}

// Copies one USB string into a 256-byte field; returns the language used
// (the device's first when language is 0).
uint16_t get_usb_string(char* field, HANDLE hub, uint16_t port, uint8_t index, uint16_t language) {
    field[0] = '\0';
    auto* buffer = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, DESCRIPTOR_REQUEST_SIZE));
    if (!buffer) return language;
    DWORD returned = 0;
    if (language == 0 && string_request(hub, port, STRING_DESCRIPTOR, 0, LANGUAGE_REQUEST_LENGTH, buffer, &returned))
        language = usb_first_language(buffer, returned, language);
    if (index != 0 && string_request(hub, port, static_cast<uint16_t>(STRING_DESCRIPTOR + index), language,
                                     STRING_REQUEST_LENGTH, buffer, &returned))
        to_ansi(buffer, usb_string_text(buffer, returned), field, 256);
    HeapFree(GetProcessHeap(), 0, buffer);
    return language;
}

void fill_record(UsbDeviceInfo* record, const UsbConnection& c, HANDLE hub, uint16_t port, uint16_t parent_version) {
    memset(record, 0, sizeof *record);
    record->vendor_id = c.vendor_id;
    record->release = c.release;
    record->product_id = c.product_id;
    record->usb_version = c.usb_version;
    uint16_t language = get_usb_string(record->manufacturer, hub, port, c.manufacturer_index, 0);
    language = get_usb_string(record->product, hub, port, c.product_index, language);
    get_usb_string(record->serial, hub, port, c.serial_index, language);
    record->speed = usb_speed(c.usb_version, parent_version, c.low_speed);
}

bool node_ports(HANDLE hub, uint8_t* ports) {
    uint8_t node[NODE_INFO_SIZE] = {};
    DWORD returned = 0;
    if (!ask(hub, GET_NODE_INFORMATION, node, sizeof node, &returned)) return false;
    *ports = node[NODE_PORTS];
    return true;
}

bool walk_hub(UsbDeviceInfo* record, HANDLE hub, uint8_t ports, uint16_t parent_version, int level, WalkKind kind);

// Opens the hub on a port and walks it; false when it cannot be entered.
bool enter_hub(HANDLE hub, uint16_t port, HANDLE* child) {
    uint8_t answer[CONNECTION_NAME_SIZE] = {};
    put_u32(answer, port);
    DWORD returned = 0;
    if (!ask(hub, GET_CONNECTION_NAME, answer, sizeof answer, &returned)) return false;
    char name[NAME_CHARS];
    answer_name(answer, returned, sizeof answer, CONNECTION_NAME_HEADER, name, sizeof name);
    return name[0] && open_named(name, child);
}

// Step 6: walks the child hub until a device is reported in it, or its
// ports are done; then marks this level (2: the last call reported one).
bool walk_child(UsbDeviceInfo* record, HANDLE child, uint16_t version, int level, WalkKind kind, bool hub_reported) {
    Walk w = walk_of(kind);
    int next = level + 1;
    uint16_t passes = w.pass[next];
    bool reported = false;
    uint8_t ports = 0;
    while (node_ports(child, &ports)) {
        reported = walk_hub(record, child, ports, version, next, kind);
        if (reported && w.pass[next] == passes) return true;  // come back into this hub
        if (w.pass[next] != passes || w.port[next] > ports) break;
    }
    w.mark[level] = reported ? 2 : 1;
    return reported || hub_reported;
}

bool walk_hub(UsbDeviceInfo* record, HANDLE hub, uint8_t ports, uint16_t parent_version, int level, WalkKind kind) {
    Walk w = walk_of(kind);
    uint16_t port = w.port[level];
    uint8_t info[CONNECTION_INFO_SIZE] = {};
    put_u32(info, port);
    DWORD returned = 0;
    bool reported = false;
    UsbConnection c;
    if (!ask(hub, GET_CONNECTION_INFORMATION, info, sizeof info, &returned) || !usb_connection(info, returned, &c)) {
        ++w.port[level];
    } else if (c.is_hub && w.mark[level] == 1) {
        // A hub walked to its end without a device in its last call was
        // reported then: it is passed over, and the record keeps what the
        // walk above it holds (its parent hub, when that is reported now).
        // The mark belongs to the hub just passed: the next hub on this
        // level is entered too, not taken as walked already.
        w.mark[level] = 0;
        ++w.port[level];
    } else {
        fill_record(record, c, hub, port, parent_version);
        reported = true;
        HANDLE child;
        if (!c.is_hub || w.mark[level] != 0) {
            if (c.is_hub) w.mark[level] = 0;  // as above
            ++w.port[level];
        } else if (level >= LAST_LEVEL || !enter_hub(hub, port, &child)) {
            ++w.port[level];  // reported once as a device and passed over
        } else {
            reported = walk_child(record, child, record->usb_version, level, kind, reported);
            CloseHandle(child);
        }
    }
    if (w.port[level] > ports) {
        w.port[level] = 1;
        ++w.pass[level];
    }
    return reported;
}

// Step 5 on an open root hub: until a device is reported or the walk's
// level-0 pass count (the controller number, for the controller walk) moves.
bool walk_root_hub(UsbDeviceInfo* record, HANDLE root, uint16_t version, WalkKind kind) {
    Walk w = walk_of(kind);
    uint16_t passes = w.pass[0];
    while (w.pass[0] == passes) {
        uint8_t ports = 0;
        if (!node_ports(root, &ports)) {
            ++w.pass[0];
            break;
        }
        if (walk_hub(record, root, ports, version, 0, kind)) return true;
    }
    return false;
}

bool is_windows_2000() {
    OSVERSIONINFOA version;
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion == 5 &&
           version.dwMinorVersion == 0;
}

int32_t root_hub_walk(UsbDeviceInfo* record) {
    if (!is_windows_2000()) return 0;
    HKEY hubs;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\USB\\ROOT_HUB20", 0, KEY_READ, &hubs) !=
        ERROR_SUCCESS)
        return 0;
    char instance[NAME_CHARS + 1];
    DWORD chars = sizeof instance;
    char symbolic[NAME_CHARS + 1] = {};
    DWORD size = NAME_CHARS;
    bool named = false;
    if (RegEnumKeyExA(hubs, 0, instance, &chars, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        char sub[2 * NAME_CHARS];
        snprintf(sub, sizeof sub, "%s\\Device Parameters", instance);
        HKEY parameters;
        if (RegOpenKeyExA(hubs, sub, 0, KEY_READ, &parameters) == ERROR_SUCCESS) {
            named = RegQueryValueExA(parameters, "SymbolicName", nullptr, nullptr, reinterpret_cast<BYTE*>(symbolic),
                                     &size) == ERROR_SUCCESS;
            RegCloseKey(parameters);
        }
    }
    RegCloseKey(hubs);
    if (!named || strnlen(symbolic, sizeof symbolic) < 4) return 0;
    // "\??\USB#ROOT_HUB20#..." is opened as "\\.\USB#ROOT_HUB20#...".
    char path[4 + NAME_CHARS + 1];
    snprintf(path, sizeof path, "\\\\.%s", symbolic + 3);
    HANDLE root = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    Walk w = walk_of(ROOT_HUB_WALK);
    if (root == INVALID_HANDLE_VALUE) {
        ++w.pass[0];
        return 0;
    }
    bool reported = record ? walk_root_hub(record, root, USB20, ROOT_HUB_WALK) : true;
    CloseHandle(root);
    return reported ? 1 : 0;
}

void restart_walks() {
    for (int level = 0; level < VXHW_USB_LEVELS; ++level) {
        hw_shared.usb_port[level] = hw_shared.root_port[level] = 1;
        hw_shared.usb_pass[level] = hw_shared.root_pass[level] = 0;
        hw_shared.usb_mark[level] = hw_shared.root_mark[level] = 0;
    }
}

}  // namespace

void usb_ansi_text(const wchar_t* wide, size_t chars, char* out, int out_size) {
    // WideCharToMultiByte converts all or nothing: drop characters from the
    // end until the rest fits, a surrogate pair as one.
    int n = static_cast<int>(chars);
    int room = out_size - 1;
    while (n > 0 && WideCharToMultiByte(CP_ACP, 0, wide, n, nullptr, 0, nullptr, nullptr) > room) {
        --n;
        if (n > 0 && IS_HIGH_SURROGATE(wide[n - 1])) --n;
    }
    int written = n > 0 ? WideCharToMultiByte(CP_ACP, 0, wide, n, out, room, nullptr, nullptr) : 0;
    out[written > 0 ? written : 0] = '\0';
}

extern "C" int32_t GetUsbDeviceInfo(UsbDeviceInfo* record, int32_t first) {
    if (first) restart_walks();
    uint16_t& controller = hw_shared.usb_pass[0];
    bool usb2_seen = false;
    while (controller < CONTROLLERS) {
        char path[16];
        snprintf(path, sizeof path, "\\\\.\\HCD%d", controller);
        HANDLE hcd = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (hcd == INVALID_HANDLE_VALUE) {
            ++controller;
            continue;
        }
        uint8_t answer[ROOT_HUB_NAME_SIZE] = {};
        DWORD returned = 0;
        char name[NAME_CHARS];
        HANDLE root = INVALID_HANDLE_VALUE;
        bool named = ask(hcd, GET_ROOT_HUB_NAME, answer, sizeof answer, &returned);
        if (named) {
            answer_name(answer, returned, sizeof answer, ROOT_HUB_NAME_HEADER, name, sizeof name);
            uint16_t version = usb_root_hub_version(name);
            usb2_seen = usb2_seen || version == USB20;
            if (open_named(name, &root) && record) {
                bool reported = walk_root_hub(record, root, version, CONTROLLER_WALK);
                CloseHandle(root);
                CloseHandle(hcd);
                if (reported) return 1;
                continue;
            }
        }
        if (root != INVALID_HANDLE_VALUE) CloseHandle(root);
        CloseHandle(hcd);
        ++controller;
    }
    if (!record && usb2_seen) return 1;
    return root_hub_walk(record);
}
