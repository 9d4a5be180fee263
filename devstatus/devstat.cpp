// GetDeviceStatus: the hardware-identifier form over the setup device list,
// and the registry form.
#include "devstat.h"

#include "rules.h"
#include "system_calls.h"

namespace devstat {

const SystemCalls WINDOWS_CALLS = {
    SetupDiGetClassDevsA,
    SetupDiEnumDeviceInfo,
    SetupDiGetDeviceRegistryPropertyA,
    SetupDiGetDeviceInfoListDetailA,
    CM_Get_DevNode_Status_Ex,
    SetupDiDestroyDeviceInfoList,
    LocalAlloc,
    LocalFree,
    RegOpenKeyExA,
    RegCloseKey,
};

const SystemCalls* system_calls = &WINDOWS_CALLS;

namespace {

// The size the setup functions of 64-bit Windows expect.
static_assert(sizeof(SP_DEVINFO_LIST_DETAIL_DATA_A) == 296, "list detail layout");

static_assert(STATUS_DISABLED == DEVSTAT_DISABLED && STATUS_PROBLEM == DEVSTAT_PROBLEM &&
                  STATUS_STARTED == DEVSTAT_STARTED && STATUS_NOT_STARTED == DEVSTAT_NOT_STARTED,
              "status bits as published in devstat.h");

const HKEY ROOT_KEYS[] = {
    HKEY_CLASSES_ROOT,    // ROOT_CLASSES_ROOT
    HKEY_CURRENT_USER,    // ROOT_CURRENT_USER
    HKEY_LOCAL_MACHINE,   // ROOT_LOCAL_MACHINE
    HKEY_USERS,           // ROOT_USERS
    HKEY_CURRENT_CONFIG,  // ROOT_CURRENT_CONFIG
};
static_assert(sizeof ROOT_KEYS / sizeof ROOT_KEYS[0] == ROOT_CURRENT_CONFIG + 1, "one key per root");

// The device's SPDRP_HARDWAREID list in a LocalAlloc buffer (the caller frees
// it) and the size the property call returned. The buffer grows to what the
// call asks for; a call that asks for no more than it already has is taken as
// a failure, so a misreporting device cannot keep the loop going.
bool read_hardware_ids(HDEVINFO list, SP_DEVINFO_DATA* device, BYTE** ids, DWORD* size) {
    const SystemCalls& sys = *system_calls;
    BYTE* buffer = nullptr;
    DWORD capacity = 0;
    DWORD needed = 0;
    while (!sys.get_device_property(list, device, SPDRP_HARDWAREID, nullptr, buffer, capacity, &needed)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= capacity) {
            if (buffer) sys.local_free(buffer);
            return false;
        }
        if (buffer) sys.local_free(buffer);
        buffer = static_cast<BYTE*>(sys.local_alloc(LPTR, needed));
        if (!buffer) return false;
        capacity = needed;
    }
    *ids = buffer;
    *size = needed < capacity ? needed : capacity;
    return true;
}

bool device_matches(HDEVINFO list, SP_DEVINFO_DATA* device, const char* identifier) {
    BYTE* ids = nullptr;
    DWORD size = 0;
    if (!read_hardware_ids(list, device, &ids, &size)) return false;
    bool match = hardware_ids_match(reinterpret_cast<const char*>(ids), size, identifier);
    if (ids) system_calls->local_free(ids);
    return match;
}

bool find_device(HDEVINFO list, const char* identifier, SP_DEVINFO_DATA* device) {
    for (DWORD index = 0;; ++index) {
        device->cbSize = sizeof *device;
        if (!system_calls->enum_device_info(list, index, device)) return false;
        if (device_matches(list, device, identifier)) return true;
    }
}

// Asked through the list's machine handle, so a list of another machine is
// answered by that machine.
uint32_t device_status_word(HDEVINFO list, DEVINST device) {
    SP_DEVINFO_LIST_DETAIL_DATA_A detail = {};
    detail.cbSize = sizeof detail;
    ULONG flags = 0;
    ULONG problem = 0;
    bool read = system_calls->get_list_detail(list, &detail) &&
                system_calls->get_devnode_status(&flags, &problem, device, 0, detail.RemoteMachineHandle) == CR_SUCCESS;
    return status_word(read, flags, problem);
}

int hardware_id_status(const char* identifier, unsigned long* status) {
    HDEVINFO list = system_calls->get_class_devs(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    if (list == INVALID_HANDLE_VALUE) return 0;
    SP_DEVINFO_DATA device = {};
    bool found = find_device(list, identifier, &device);
    if (found) *status = device_status_word(list, device.DevInst);
    system_calls->destroy_list(list);
    return found ? 1 : 0;
}

int registry_key_exists(const char* text) {
    RegistryPath path;
    if (!parse_registry_path(text, &path)) return 0;
    HKEY key = nullptr;
    if (system_calls->reg_open_key(ROOT_KEYS[path.root], path.key_path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return 0;
    system_calls->reg_close_key(key);
    return 1;
}

}  // namespace
}  // namespace devstat

extern "C" int GetDeviceStatus(const char* identifier, unsigned long* status) {
    if (!status) return 0;
    *status = 0;
    if (!identifier) return 0;
    if (const char* registry_text = devstat::registry_form_text(identifier))
        return devstat::registry_key_exists(registry_text);
    return devstat::hardware_id_status(identifier, status);
}
