// The library frame: process attach, the process-shared section, the driver
// service (install, start, stop, delete) and the device channel.
#include "driver.h"
#include "vxhwapi.h"

#include <cstdio>
#include <cstring>

// ---- the shared section ----------------------------------------------------

// One copy for all processes: the section is marked shared, readable and
// writable. Initialised data, so the linker keeps it in VXHW_DAT.
__attribute__((section(VXHW_SHARED_SECTION), shared)) HwSharedState hw_shared = {
    0, 0, 0,  0,  0xFFFF, 0xFFFF, 0xFFFF,  // nothing reported yet
    0, 0, {}, {}, {},     {},     {},     {}, 0, {0, 0}, nullptr,
};

// Per process: the program file registered for the service.
static char driver_path[MAX_PATH];

// ---- firmware tables and process attach -----------------------------------

namespace {
constexpr DWORD MCFG_READ_CAP = 256;  // bytes read on the stack
constexpr DWORD MCFG_LARGEST_TABLE = 65536;
constexpr DWORD MCFG_MINIMUM = 52;  // header + one allocation's base
constexpr DWORD MCFG_BASE_LOW = 44;
constexpr DWORD MCFG_BASE_HIGH = 48;

uint32_t load_u32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Reads the MCFG table and keeps the base of its first allocation.
void learn_pcie_config_base() {
    UINT size = firmware_table(FIRMWARE_PROVIDER_ACPI, FIRMWARE_TABLE_MCFG, nullptr, 0);
    if (size < MCFG_MINIMUM || size > MCFG_LARGEST_TABLE) return;
    unsigned char local[MCFG_READ_CAP];
    unsigned char* table = local;
    // A table longer than the local buffer is not returned in part: give it
    // room of its own rather than read an unfilled buffer.
    if (size > MCFG_READ_CAP) {
        table = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, size));
        if (!table) return;
    }
    UINT got = firmware_table(FIRMWARE_PROVIDER_ACPI, FIRMWARE_TABLE_MCFG, table, size);
    if (got >= MCFG_MINIMUM && got <= size) {
        hw_shared.pcie_config_base[0] = load_u32(table + MCFG_BASE_LOW);
        hw_shared.pcie_config_base[1] = load_u32(table + MCFG_BASE_HIGH);
    }
    if (table != local) HeapFree(GetProcessHeap(), 0, table);
}
}  // namespace

UINT firmware_table(DWORD provider, DWORD table_id, void* buffer, DWORD size) {
    auto entry = reinterpret_cast<FirmwareTableFn>(hw_shared.firmware_table_entry);
    if (!entry) return 0;
    return entry(provider, table_id, buffer, size);
}

void attach_firmware(FirmwareTableFn entry) {
    hw_shared.firmware_table_entry = reinterpret_cast<void*>(entry);
    if (!entry) return;
    learn_pcie_config_base();
}

static FirmwareTableFn lookup_firmware_table() {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (!kernel) return nullptr;
    return reinterpret_cast<FirmwareTableFn>(GetProcAddress(kernel, "GetSystemFirmwareTable"));
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) attach_firmware(lookup_firmware_table());
    return TRUE;
}

// ---- the device channel -----------------------------------------------------

static HANDLE open_real_device() {
    return CreateFileA(VXHW_DEVICE_PATH, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

static void close_real_device(HANDLE device) {
    if (device != INVALID_HANDLE_VALUE) CloseHandle(device);
}

static BOOL real_device_request(HANDLE device, DWORD code, void* in, DWORD in_len, void* out, DWORD out_len,
                                DWORD* returned) {
    DWORD count = 0;
    BOOL ok = DeviceIoControl(device, code, in, in_len, out, out_len, &count, nullptr);
    if (returned) *returned = ok ? count : 0;
    return ok;
}

static const DeviceChannel real_channel = {open_real_device, close_real_device, real_device_request};
static const DeviceChannel* channel = &real_channel;

void use_device_channel(const DeviceChannel* c) {
    channel = c ? c : &real_channel;
}

HANDLE open_device() {
    return channel->open();
}

void close_device(HANDLE device) {
    channel->close(device);
}

BOOL device_request(HANDLE device, DWORD code, void* in, DWORD in_len, void* out, DWORD out_len, DWORD* returned) {
    if (returned) *returned = 0;
    return channel->request(device, code, in, in_len, out, out_len, returned);
}

bool single_request(DWORD code, void* in, DWORD in_len, void* out, DWORD out_len, BOOL* ok, DWORD* returned) {
    HANDLE device = open_device();
    if (device == INVALID_HANDLE_VALUE) return false;
    *ok = device_request(device, code, in, in_len, out, out_len, returned);
    close_device(device);
    return true;
}

void learn_pcie_base(uint32_t low, uint32_t high) {
    if (hw_shared.pcie_config_base[0] != 0 || hw_shared.pcie_config_base[1] != 0) return;
    hw_shared.pcie_config_base[0] = low & PCIE_BASE_LOW_MASK;
    hw_shared.pcie_config_base[1] = high;
}

void copy_text(char* out, size_t out_size, const char* text) {
    size_t n = strnlen(text, out_size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// ---- the driver service -----------------------------------------------------

namespace {
constexpr char DISPLAY_NAME[] = "Hardware Information Service";
// A registration being deleted goes away once its last handle closes; wait
// for that a bounded while rather than spin on it.
constexpr int MARKED_FOR_DELETE_TRIES = 30;
constexpr DWORD MARKED_FOR_DELETE_PAUSE = 100;  // ms

// "%s\%s" into a MAX_PATH buffer; false when it does not fit.
bool join_path(char* out, const char* folder, const char* file) {
    int n = std::snprintf(out, MAX_PATH, "%s\\%s", folder, file);
    return n > 0 && n < MAX_PATH;
}

// The folder of the calling executable, cut at its last backslash.
bool executable_folder(char* folder) {
    DWORD n = GetModuleFileNameA(nullptr, folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    char* cut = std::strrchr(folder, '\\');
    if (cut) *cut = '\0';
    return true;
}

// Copies the driver beside the executable into the system folder; when
// that fails the service runs it from the executable's folder.
bool place_driver_file() {
    char folder[MAX_PATH];
    char source[MAX_PATH];
    char system[MAX_PATH];
    if (!executable_folder(folder) || !join_path(source, folder, VXHW_DRIVER_FILE)) return false;
    UINT n = GetSystemDirectoryA(system, MAX_PATH);
    if (n == 0 || n >= MAX_PATH || !join_path(driver_path, system, VXHW_DRIVER_FILE)) return false;
    SetFileAttributesA(driver_path, FILE_ATTRIBUTE_NORMAL);
    if (!CopyFileA(source, driver_path, FALSE)) std::memcpy(driver_path, source, MAX_PATH);
    return true;
}

// How a registered program path names its file: prefixes a driver's image
// path may carry, and what each stands for.
constexpr const char* NT_PREFIX = "\\??\\";                // an NT path of a Win32 one
constexpr const char* SYSTEM_ROOT_PREFIX = "\\SystemRoot\\";  // the Windows folder
constexpr DWORD SERVICE_CONFIG_MOST = 8192;                    // QueryServiceConfig's largest answer

bool starts_with_text(const char* text, const char* start) {
    return _strnicmp(text, start, std::strlen(start)) == 0;
}

bool copy_path(char* file, const char* text) {
    int n = std::snprintf(file, MAX_PATH, "%s", text);
    return n > 0 && n < MAX_PATH;
}

// The registered program path as a Win32 file path; a relative one lies in
// the Windows folder, as the loader takes it. False when it does not fit.
bool registered_file(const char* image, char* file) {
    if (starts_with_text(image, NT_PREFIX)) return copy_path(file, image + std::strlen(NT_PREFIX));
    bool system_root = starts_with_text(image, SYSTEM_ROOT_PREFIX);
    bool relative = image[0] != '\\' && !(image[0] && image[1] == ':');
    if (!system_root && !relative) return copy_path(file, image);
    char windows[MAX_PATH];
    UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    return join_path(file, windows, system_root ? image + std::strlen(SYSTEM_ROOT_PREFIX) : image);
}

bool file_missing(const char* file) {
    if (GetFileAttributesA(file) != INVALID_FILE_ATTRIBUTES) return false;
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// An existing registration whose program file is missing (left by a start
// from a folder without the driver) would fail every later start: it is
// pointed at this call's driver file. One whose file exists is kept.
void repair_registration(SC_HANDLE manager) {
    SC_HANDLE service = OpenServiceA(manager, VXHW_SERVICE_NAME, SERVICE_QUERY_CONFIG | SERVICE_CHANGE_CONFIG);
    if (!service) return;
    union {
        QUERY_SERVICE_CONFIGA config;
        char bytes[SERVICE_CONFIG_MOST];
    } buffer;
    DWORD needed = 0;
    char file[MAX_PATH];
    if (QueryServiceConfigA(service, &buffer.config, sizeof buffer, &needed) && buffer.config.lpBinaryPathName &&
        registered_file(buffer.config.lpBinaryPathName, file) && file_missing(file))
        ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, driver_path, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr);
    CloseServiceHandle(service);
}
}  // namespace

BOOL install_service(SC_HANDLE manager) {
    for (int attempt = 0; attempt < MARKED_FOR_DELETE_TRIES; ++attempt) {
        SC_HANDLE service = CreateServiceA(manager, VXHW_SERVICE_NAME, DISPLAY_NAME, SERVICE_ALL_ACCESS,
                                           SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                           driver_path, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (service) {
            CloseServiceHandle(service);
            return TRUE;
        }
        DWORD error = GetLastError();
        if (error == ERROR_SERVICE_EXISTS) {
            repair_registration(manager);
            return TRUE;
        }
        if (error != ERROR_SERVICE_MARKED_FOR_DELETE) return FALSE;
        Sleep(MARKED_FOR_DELETE_PAUSE);
    }
    return FALSE;
}

BOOL start_service(SC_HANDLE manager) {
    SC_HANDLE service = OpenServiceA(manager, VXHW_SERVICE_NAME, SERVICE_START);
    if (!service) return FALSE;
    BOOL ok = StartServiceA(service, 0, nullptr);
    if (!ok && GetLastError() == ERROR_SERVICE_ALREADY_RUNNING) ok = TRUE;
    CloseServiceHandle(service);
    return ok;
}

BOOL stop_service(SC_HANDLE manager) {
    SC_HANDLE service = OpenServiceA(manager, VXHW_SERVICE_NAME, SERVICE_STOP);
    if (!service) return FALSE;
    SERVICE_STATUS status;
    BOOL ok = ControlService(service, SERVICE_CONTROL_STOP, &status);
    CloseServiceHandle(service);
    return ok;
}

BOOL delete_service(SC_HANDLE manager) {
    SC_HANDLE service = OpenServiceA(manager, VXHW_SERVICE_NAME, SERVICE_ALL_ACCESS);
    if (!service) return FALSE;
    BOOL ok = DeleteService(service);
    CloseServiceHandle(service);
    return ok;
}

extern "C" int32_t StartVxhwService(void) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) return 0;
    bool ok = place_driver_file() && install_service(manager) && start_service(manager);
    CloseServiceHandle(manager);
    return ok ? 1 : 0;
}

extern "C" int32_t StopVxhwService(void) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) return 0;
    bool ok = stop_service(manager) && delete_service(manager);
    CloseServiceHandle(manager);
    return ok ? 1 : 0;
}
