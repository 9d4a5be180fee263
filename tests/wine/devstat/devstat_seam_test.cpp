// GetDeviceStatus linked into this program with stand-ins in front of every
// system call: the device list, the property reads, the configuration
// manager and the registry report whatever each case needs (Wine's
// configuration manager reports every device as status 0, problem 0), and
// every list, buffer and key taken is counted, so a path that leaks shows.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "devstat.h"
#include "status_cases.h"
#include "system_calls.h"
#include "wtest.h"

namespace {

using namespace std::string_literals;

// How a fake device answers the SPDRP_HARDWAREID read.
enum PropertyKind {
    IDS,          // its identifiers, asking for the whole size at once
    IDS_GROWING,  // its identifiers, but first asking for too little
    NO_IDS,       // ERROR_INVALID_DATA
    DENIED,       // ERROR_ACCESS_DENIED
    STUCK,        // ERROR_INSUFFICIENT_BUFFER, never asking for more than it has
};

struct FakeDevice {
    DEVINST devinst;
    PropertyKind kind;
    std::string ids;  // the property bytes
};

// The fakes only compare these handles with what they are given. The machine handle is not null,
// so a test can tell the list's own handle from the null one that cm_machine starts with.
HDEVINFO const FAKE_LIST = reinterpret_cast<HDEVINFO>(0x1DE7);
HANDLE const FAKE_MACHINE = reinterpret_cast<HANDLE>(0x3AC4);

struct World {
    std::vector<FakeDevice> devices;
    bool list_fails = false;
    bool detail_fails = false;
    CONFIGRET cm_result = CR_SUCCESS;
    ULONG cm_flags = 0;
    ULONG cm_problem = 0;
    // what the library did
    int lists_open = 0;
    int lists_built = 0;
    int keys_open = 0;
    int cm_calls = 0;
    DEVINST cm_devinst = 0;
    HMACHINE cm_machine = nullptr;
    int property_calls = 0;
    bool bad_buffer = false;          // a buffer handed over that is not as large as said
    std::map<void*, SIZE_T> buffers;  // LocalAlloc blocks not yet freed
};

World world;

const FakeDevice* device_of(PSP_DEVINFO_DATA data) {
    for (const FakeDevice& d : world.devices)
        if (d.devinst == data->DevInst) return &d;
    return nullptr;
}

HDEVINFO WINAPI fake_get_class_devs(const GUID* cls, PCSTR enumerator, HWND, DWORD flags) {
    // Only a request for all classes without a presence filter is granted, so adding DIGCF_PRESENT
    // in the library would turn the found cases into not found.
    if (world.list_fails || cls || enumerator || flags != DIGCF_ALLCLASSES) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    ++world.lists_open;
    ++world.lists_built;
    return FAKE_LIST;
}

BOOL WINAPI fake_enum_device_info(HDEVINFO list, DWORD index, PSP_DEVINFO_DATA data) {
    if (list != FAKE_LIST || data->cbSize != sizeof *data || index >= world.devices.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    data->DevInst = world.devices[index].devinst;
    return TRUE;
}

BOOL WINAPI fake_get_device_property(HDEVINFO list, PSP_DEVINFO_DATA data, DWORD property, PDWORD type, PBYTE buffer,
                                     DWORD size, PDWORD needed) {
    ++world.property_calls;
    const FakeDevice* device = device_of(data);
    if (list != FAKE_LIST || !device || property != SPDRP_HARDWAREID) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A null buffer is a plain size question. Any other must be the start of a block from
    // counted_local_alloc with at least size bytes; a mismatch is only noted here and reported by
    // call.
    if (buffer) {
        auto block = world.buffers.find(buffer);
        if (block == world.buffers.end() || block->second < size) world.bad_buffer = true;
    }
    DWORD full = static_cast<DWORD>(device->ids.size());
    switch (device->kind) {
        case NO_IDS: SetLastError(ERROR_INVALID_DATA); return FALSE;
        case DENIED: SetLastError(ERROR_ACCESS_DENIED); return FALSE;
        case STUCK:
            // Size 0 is answered with 8, then size 8 with 8 again. A caller that retried until
            // success would never end, so it has to give up when the size does not grow.
            if (needed) *needed = size ? size : 8;
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        // Device 14 of the search test holds 54 bytes. Starting from size 0, the answer is 4; size
        // 4 falls through and is answered with 54; size 54 gets the data. One retry is therefore
        // not enough.
        case IDS_GROWING:
            if (size < 4) {
                if (needed) *needed = 4;
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return FALSE;
            }
            [[fallthrough]];
        case IDS:
            if (needed) *needed = full;
            // A question with a null buffer and size 0 leaves here, as the identifiers used with
            // this kind are at least 2 bytes long, so memcpy is not reached with null.
            if (size < full) {
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return FALSE;
            }
            if (type) *type = REG_MULTI_SZ;
            std::memcpy(buffer, device->ids.data(), full);
            return TRUE;
    }
    return FALSE;
}

BOOL WINAPI fake_get_list_detail(HDEVINFO list, PSP_DEVINFO_LIST_DETAIL_DATA_A detail) {
    if (world.detail_fails || list != FAKE_LIST || detail->cbSize != 296) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    detail->RemoteMachineHandle = FAKE_MACHINE;
    return TRUE;
}

CONFIGRET WINAPI fake_get_devnode_status(PULONG flags, PULONG problem, DEVINST devinst, ULONG cm_flags,
                                         HMACHINE machine) {
    ++world.cm_calls;
    world.cm_devinst = devinst;
    world.cm_machine = machine;
    if (cm_flags != 0) return CR_INVALID_FLAG;
    *flags = world.cm_flags;
    *problem = world.cm_problem;
    // The outputs are filled in before a failure is returned, so a caller that ignored the result
    // would make its word from flags that do not count.
    return world.cm_result;
}

BOOL WINAPI fake_destroy_list(HDEVINFO list) {
    if (list != FAKE_LIST) return FALSE;
    --world.lists_open;
    return TRUE;
}

HLOCAL WINAPI counted_local_alloc(UINT flags, SIZE_T size) {
    HLOCAL block = LocalAlloc(flags, size);
    if (block) world.buffers[block] = size;
    return block;
}

HLOCAL WINAPI counted_local_free(HLOCAL block) {
    world.buffers.erase(block);
    return LocalFree(block);
}

LSTATUS WINAPI counted_reg_open_key(HKEY root, LPCSTR path, DWORD options, REGSAM access, PHKEY key) {
    LSTATUS status = RegOpenKeyExA(root, path, options, access, key);
    if (status == ERROR_SUCCESS) ++world.keys_open;
    return status;
}

LSTATUS WINAPI counted_reg_close_key(HKEY key) {
    // Counted down whatever RegCloseKey answers, so a key closed twice leaves -1 and fails the
    // check for 0 just as a leak does.
    --world.keys_open;
    return RegCloseKey(key);
}

const devstat::SystemCalls FAKE_CALLS = {
    fake_get_class_devs, fake_enum_device_info, fake_get_device_property, fake_get_list_detail, fake_get_devnode_status,
    fake_destroy_list,   counted_local_alloc,   counted_local_free,       counted_reg_open_key, counted_reg_close_key,
};

void reset(std::vector<FakeDevice> devices) {
    // A whole new World clears the counters and settings of the case before, so failures and flags
    // have to be set after this call.
    world = World();
    world.devices = std::move(devices);
}

// Calls GetDeviceStatus and checks that nothing it took is left behind.
int call(const char* identifier, unsigned long* status) {
    *status = 0xDEADBEEF;
    // The word starts as 0xDEADBEEF, so one the library never wrote cannot pass for the 0 that
    // some cases expect.
    int result = GetDeviceStatus(identifier, status);
    ok_eq(world.lists_open, 0, "device lists left open");
    ok_eq(world.buffers.size(), 0u, "property buffers left");
    ok_eq(world.keys_open, 0, "registry keys left open");
    ok(!world.bad_buffer, "a property buffer smaller than the size passed with it");
    return result;
}

// The s suffix keeps the embedded zeros: 9 characters and 2 terminators make 11 bytes, where a
// plain literal would be cut at the first zero.
const std::vector<FakeDevice> ONE_DEVICE = {{41, IDS, "ROOT\\FAKE\0\0"s}};

void test_status_table() {
    for (const devstat_cases::StatusCase& c : devstat_cases::STATUS_CASES) {
        wtest::Context ctx("flags 0x%X problem %u", c.flags, c.problem);
        reset(ONE_DEVICE);
        // The unrelated flags are added in each case, so a status word that depended on them would
        // differ from the table's.
        world.cm_flags = c.flags | devstat_cases::UNRELATED_FLAGS;
        world.cm_problem = c.problem;
        unsigned long status;
        ok_eq(call("root\\fake", &status), 1, "found");
        ok_eq(status, c.word, "status");
        ok_eq(world.cm_devinst, 41ul, "node asked (the matched device's)");
        ok_eq(world.cm_machine, FAKE_MACHINE, "machine handle asked through (the list's)");
    }
}

void test_unreadable_status() {
    for (CONFIGRET failure : {CR_FAILURE, CR_NO_SUCH_DEVINST, CR_INVALID_MACHINENAME, CR_REMOTE_COMM_FAILURE}) {
        wtest::Context ctx("configuration manager result %lu", failure);
        reset(ONE_DEVICE);
        world.cm_result = failure;
        world.cm_flags = devstat_cases::STARTED;
        unsigned long status;
        ok_eq(call("ROOT\\FAKE", &status), 1, "still found");
        ok_eq(status, devstat_cases::UNREADABLE_WORD, "status");
    }
    wtest::Context ctx("unreadable list detail");
    reset(ONE_DEVICE);
    world.detail_fails = true;
    unsigned long status;
    ok_eq(call("ROOT\\FAKE", &status), 1, "still found");
    ok_eq(status, devstat_cases::UNREADABLE_WORD, "status");
    ok_eq(world.cm_calls, 0, "configuration manager calls (none without a machine handle)");
}

void test_device_search() {
    // Order matters: the first four give no identifier and must be passed over without ending the
    // search, and the last two share ROOT\WINEBUS to show which one is taken.
    const std::vector<FakeDevice> devices = {
        {10, NO_IDS, ""},
        {11, DENIED, ""},
        {12, STUCK, ""},
        {13, IDS, "\0\0"s},  // an empty list
        {14, IDS_GROWING, "HID\\VID_845E&PID_0001&REV_0100\0HID\\VID_845E&PID_0001\0\0"s},
        {15, IDS, "ROOT\\WINEBUS\0\0"s},
        {16, IDS, "USB\\ROOT_HUB\0ROOT\\WINEBUS\0\0"s},
    };
    struct Case {
        const char* identifier;
        DEVINST devinst;  // 0: none found
    };
    // An identifier matches as the beginning of a device's, in any case, so ROOT\WINEBUS\0000
    // finds nothing: it is longer than ROOT\WINEBUS.
    const Case cases[] = {
        {"", 14},                        // the first device that has any identifier
        {"hid\\vid_845e&pid_0001", 14},  // found through the grown buffer
        {"ROOT\\WINEBUS", 15},           // the first match wins
        {"usb\\root_hub", 16},
        {"ROOT\\WINEBUS\\0000", 0},
        {"PCI\\VEN_8086", 0},
    };
    for (const Case& c : cases) {
        wtest::Context ctx("\"%s\"", c.identifier);
        reset(devices);
        unsigned long status;
        int result = call(c.identifier, &status);
        if (c.devinst) {
            ok_eq(result, 1, "found");
            ok_eq(world.cm_devinst, c.devinst, "device asked");
            ok_eq(status, 0x20ul, "status");
        } else {
            ok_eq(result, 0, "not found");
            ok_eq(status, 0ul, "status");
            ok_eq(world.cm_calls, 0, "configuration manager calls");
        }
        ok_eq(world.lists_built, 1, "lists built");
    }
}

void test_list_failure() {
    reset(ONE_DEVICE);
    world.list_fails = true;
    unsigned long status;
    ok_eq(call("ROOT\\FAKE", &status), 0, "no device list: not found");
    ok_eq(status, 0ul, "no device list: status");

    wtest::Context ctx("a null status pointer");
    reset(ONE_DEVICE);
    // Called directly, because call writes through the status pointer. Null has to be refused
    // before any list is built or property read.
    ok_eq(GetDeviceStatus("ROOT\\FAKE", nullptr), 0, "result");
    ok_eq(world.lists_built, 0, "lists built");
    ok_eq(world.property_calls, 0, "property reads");
}

void test_registry_keys_closed() {
    const char* identifiers[] = {"REG:HKEY_LOCAL_MACHINE\\SOFTWARE", "REG:HKEY_LOCAL_MACHINE\\NoSuchKey",
                                 "REG:HKEY_CURRENT_USER", "REG:HKLM\\SOFTWARE"};
    for (const char* identifier : identifiers) {
        wtest::Context ctx("\"%s\"", identifier);
        reset(ONE_DEVICE);
        unsigned long status;
        // The result is dropped: what counts here is the key count checked inside call, whether or
        // not the key exists.
        call(identifier, &status);
        ok_eq(status, 0ul, "status");
        ok_eq(world.lists_built, 0, "device lists built (none for the registry form)");
    }
}

}  // namespace

int main() {
    devstat::system_calls = &FAKE_CALLS;
    test_status_table();
    test_unreadable_status();
    test_device_search();
    test_list_failure();
    test_registry_keys_closed();
    return wtest::finish();
}
