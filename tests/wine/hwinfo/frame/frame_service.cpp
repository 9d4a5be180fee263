// The driver service through the real DLL and the driver stand-in: install,
// start, stop and delete, twice; stop while stopped; the copy fallback; a
// start after one from a folder without the driver; and requests answered
// by the stand-in from a real-data machine.
//
// Run with one argument ("start" or "config") this program only calls
// StartVxhwService or GetConfigStatus and exits with its result: so it runs
// as a copy in a folder without the driver.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "library.h"
#include "machines.h"
#include "vxhwapi.h"
#include "wtest.h"

namespace {
typedef int32_t (*ServiceFn)(void);
typedef int32_t (*ConfigFn)(ConfigStatus*);
ServiceFn start_vxhw_service;
ServiceFn stop_vxhw_service;
ConfigFn get_config_status;

const char SERVICE[] = "VxhwInfo";
const char DEVICE[] = "\\\\.\\VxhwInfo";

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string system_driver_file() {
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    return std::string(system) + "\\vxhwinfo.sys";
}

std::string own_driver_file() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    *std::strrchr(path, '\\') = '\0';
    return std::string(path) + "\\vxhwinfo.sys";
}

// What the service manager knows about the service.
struct ServiceView {
    bool exists = false;
    DWORD state = 0;
    DWORD type = 0;
    DWORD start_type = 0;
    DWORD error_control = 0;
    std::string binary;
    std::string display;
};

ServiceView view_service() {
    ServiceView v;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) return v;
    SC_HANDLE service = OpenServiceA(manager, SERVICE, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS);
    if (service) {
        v.exists = true;
        SERVICE_STATUS status;
        if (QueryServiceStatus(service, &status)) v.state = status.dwCurrentState;
        union {
            QUERY_SERVICE_CONFIGA config;
            char bytes[8192];
        } buffer;
        DWORD needed = 0;
        if (QueryServiceConfigA(service, &buffer.config, sizeof buffer, &needed)) {
            v.type = buffer.config.dwServiceType;
            v.start_type = buffer.config.dwStartType;
            v.error_control = buffer.config.dwErrorControl;
            v.binary = buffer.config.lpBinaryPathName ? buffer.config.lpBinaryPathName : "";
            v.display = buffer.config.lpDisplayName ? buffer.config.lpDisplayName : "";
        }
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return v;
}

// Stops the service without deleting it (as an operator would).
bool stop_only() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) return false;
    SC_HANDLE service = OpenServiceA(manager, SERVICE, SERVICE_STOP | SERVICE_QUERY_STATUS);
    SERVICE_STATUS status;
    bool ok = service && ControlService(service, SERVICE_CONTROL_STOP, &status);
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return ok;
}

bool delete_registration() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) return false;
    SC_HANDLE service = OpenServiceA(manager, SERVICE, DELETE);
    bool ok = service && DeleteService(service);
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return ok;
}

HANDLE open_device_file() {
    return CreateFileA(DEVICE, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool device_opens() {
    HANDLE h = open_device_file();
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

void test_nothing_installed() {
    ok(!view_service().exists, "no service before the first start");
    ok(!device_opens(), "no device before the first start");
    ok_eq(stop_vxhw_service(), 0, "stop with no service");
}

void test_start_installs_and_runs() {
    DeleteFileA(system_driver_file().c_str());
    ok_eq(start_vxhw_service(), 1, "first start");
    ServiceView v = view_service();
    ok(v.exists, "registered");
    ok_eq(v.state, SERVICE_RUNNING, "state");
    ok_eq(v.type, SERVICE_KERNEL_DRIVER, "service type");
    ok_eq(v.start_type, SERVICE_DEMAND_START, "start type");
    ok_eq(v.error_control, SERVICE_ERROR_NORMAL, "error control");
    ok_str(v.display, "Hardware Information Service", "display name");
    ok_str(lower(v.binary), lower(system_driver_file()), "program (any case)");
    ok(GetFileAttributesA(system_driver_file().c_str()) != INVALID_FILE_ATTRIBUTES,
       "driver copied into the system folder");
    ok(device_opens(), "device opens while the service runs");
    // Installed and running already: 1073 and 1056 count as success.
    ok_eq(start_vxhw_service(), 1, "second start in a row");
    ok_eq(view_service().state, SERVICE_RUNNING, "state after the second start");
}

// The stand-in answers from the machine: the walk visits exactly the
// description's functions in order, memory reads find the BIOS area, CMOS
// writes change the driver's copy.
void test_requests_through_driver(const char* machine) {
    HANDLE device = open_device_file();
    ok(device != INVALID_HANDLE_VALUE, "device opens (error %lu)", GetLastError());
    if (device == INVALID_HANDLE_VALUE) return;

    std::vector<std::string> expected = machine_pci_functions(machine), walked;
    PciRecord record;
    DWORD returned = 0;
    DWORD code = IOCTL_HWDRV_PCI_FIRST;
    while (walked.size() <= expected.size() &&
           DeviceIoControl(device, code, nullptr, 0, &record, sizeof record, &returned, nullptr)) {
        char name[16];
        std::snprintf(name, sizeof name, "%02X-%02X-%X", record.bus, PCI_SLOT_DEVICE(record.slot),
                      PCI_SLOT_FUNCTION(record.slot));
        walked.push_back(name);
        code = IOCTL_HWDRV_PCI_NEXT;
    }
    ok(!expected.empty(), "the machine describes PCI functions");
    ok_eq(walked.size(), expected.size(), "functions walked");
    size_t i = 0;  // the first function out of place, if any
    while (i < walked.size() && i < expected.size() && walked[i] == expected[i]) ++i;
    if (i < walked.size() && i < expected.size())
        ok_str(walked[i], expected[i], "function at walk position %u", static_cast<unsigned>(i));

    // 00:1f.2 read back by address, in its extended form.
    PciRecord request = {};
    request.slot = PCI_SLOT(0x1F, 2);
    request.bus = 0;
    std::vector<unsigned char> space(HWDRV_PCIE_READ_SIZE);
    BOOL read = DeviceIoControl(device, IOCTL_HWDRV_PCI_READ, &request, sizeof request, space.data(),
                                static_cast<DWORD>(space.size()), &returned, nullptr);
    ok(read, "00:1f.2 read (error %lu)", GetLastError());
    ok_eq(returned, HWDRV_PCI_CONFIG_SIZE, "00:1f.2 read: bytes");
    const unsigned char ids[4] = {0x86, 0x80, 0x22, 0x3A};
    ok_bytes(space.data(), ids, 4, "00:1f.2 vendor and device (8086:3a22)");

    MemRequest mem = {0xF0800, 32, 0};
    unsigned char anchor[32] = {};
    read = DeviceIoControl(device, IOCTL_HWDRV_MEM_READ, &mem, sizeof mem, anchor, sizeof anchor, &returned, nullptr);
    ok(read, "entry point at 0xF0800 read (error %lu)", GetLastError());
    ok_eq(returned, 32, "entry point at 0xF0800: bytes");
    ok_bytes(anchor, "_SM_", 4, "entry point anchor");
    ok_bytes(anchor + 16, "_DMI_", 5, "intermediate anchor");
    MemRequest outside = {0x100000, 16, 0};
    ok(!DeviceIoControl(device, IOCTL_HWDRV_MEM_READ, &outside, sizeof outside, anchor, sizeof anchor, &returned,
                        nullptr),
       "no memory outside the described blocks");

    // Writes carry the address of the caller's bytes; the driver stand-in
    // reads them from this process although it runs in winedevice.exe.
    // A freshly started driver holds the description's bytes (0 there).
    CmosRequest fresh = {0x40, 1, {}, 0};
    unsigned char before = 0xFF;
    read = DeviceIoControl(device, IOCTL_HWDRV_CMOS_READ, &fresh, sizeof fresh, &before, 1, &returned, nullptr);
    ok(read, "CMOS read before the write (error %lu)", GetLastError());
    ok_eq(before, 0, "CMOS byte 0x40 before the write");
    unsigned char written = 0xA5;
    CmosRequest cmos_write = {0x40, 1, {}, reinterpret_cast<uintptr_t>(&written)};
    ok(DeviceIoControl(device, IOCTL_HWDRV_CMOS_WRITE, &cmos_write, sizeof cmos_write, nullptr, 0, &returned, nullptr),
       "CMOS write (error %lu)", GetLastError());
    unsigned char value = 0xFF;
    CmosRequest cmos = {0x40, 1, {}, 0};
    read = DeviceIoControl(device, IOCTL_HWDRV_CMOS_READ, &cmos, sizeof cmos, &value, 1, &returned, nullptr);
    ok(read, "CMOS read after the write (error %lu)", GetLastError());
    ok_eq(returned, 1, "CMOS read after the write: bytes");
    ok_eq(value, 0xA5, "CMOS byte 0x40 after the write");

    const unsigned char bytes[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    MemRequest mem_write = {0xF0100, 4, reinterpret_cast<uintptr_t>(bytes)};
    returned = 0;
    ok(DeviceIoControl(device, IOCTL_HWDRV_MEM_WRITE, &mem_write, sizeof mem_write, nullptr, 0, &returned, nullptr),
       "memory write (error %lu)", GetLastError());
    ok_eq(returned, 4, "memory write: bytes");
    unsigned char back[4] = {};
    MemRequest again = {0xF0100, 4, 0};
    read = DeviceIoControl(device, IOCTL_HWDRV_MEM_READ, &again, sizeof again, back, sizeof back, &returned, nullptr);
    ok(read, "memory read after the write (error %lu)", GetLastError());
    ok_bytes(back, bytes, 4, "memory after the write");

    AtaRequest ata = {};
    ata.ahci_base = 0xF9EFC000u;
    ata.ahci_port = 0;
    unsigned char identify[HWDRV_IDENTIFY_SIZE] = {};
    read = DeviceIoControl(device, IOCTL_HWDRV_AHCI_IDENTIFY, &ata, sizeof ata, identify, sizeof identify, &returned,
                           nullptr);
    ok(read, "AHCI port 0 identify (error %lu)", GetLastError());
    ok_eq(returned, 512, "AHCI port 0 identify: bytes");
    // Model text is byte-swapped in words: "SAMSUNG HD501LJ" begins "AS".
    ok_bytes(identify + 54, "AS", 2, "AHCI port 0: start of the Samsung drive's model");
    ok_eq(identify[511] & 0x0F, 2, "AHCI port 0: current link speed code");
    ata.ahci_port = 5;
    ok(!DeviceIoControl(device, IOCTL_HWDRV_AHCI_IDENTIFY, &ata, sizeof ata, identify, sizeof identify, &returned,
                        nullptr),
       "no drive on port 5");
    CloseHandle(device);
}

void test_stop_deletes() {
    ok_eq(stop_vxhw_service(), 1, "stop");
    ok(!view_service().exists, "registration deleted");
    ok(!device_opens(), "device gone after the stop");
    ok(GetFileAttributesA(system_driver_file().c_str()) != INVALID_FILE_ATTRIBUTES,
       "driver file left in the system folder");
    ok_eq(stop_vxhw_service(), 0, "stop again");
}

// Stopped from outside: StopVxhwService fails and keeps the registration.
void test_stop_while_stopped() {
    ok_eq(start_vxhw_service(), 1, "start");
    ok(stop_only(), "stopped from outside");
    ok_eq(stop_vxhw_service(), 0, "stop while stopped");
    ServiceView v = view_service();
    ok(v.exists, "registration kept");
    ok_eq(v.state, SERVICE_STOPPED, "state of the kept registration");
    ok_eq(start_vxhw_service(), 1, "start of the kept registration");
    ok_eq(view_service().state, SERVICE_RUNNING, "state after the start");
    ok_eq(stop_vxhw_service(), 1, "stop");
}

// The system folder's copy held open: the service runs the driver from the
// program's folder.
void test_copy_fallback() {
    HANDLE held = CreateFileA(system_driver_file().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ok(held != INVALID_HANDLE_VALUE, "system copy held open (error %lu)", GetLastError());
    ok_eq(start_vxhw_service(), 1, "start with the system copy in use");
    ServiceView v = view_service();
    ok_str(lower(v.binary), lower(own_driver_file()), "program (any case)");
    ok_eq(v.state, SERVICE_RUNNING, "state");
    ok(device_opens(), "device opens");
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    ok_eq(stop_vxhw_service(), 1, "stop");
}
// A registration deleted while someone still holds it stays marked for
// deletion: the start waits a bounded while, then gives up; once the last
// handle closes during the wait, the start goes through.
DWORD WINAPI close_later(void* handle) {
    Sleep(500);
    CloseServiceHandle(static_cast<SC_HANDLE>(handle));
    return 0;
}

void test_marked_for_delete() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ok_eq(start_vxhw_service(), 1, "start");
    SC_HANDLE held = OpenServiceA(manager, SERVICE, SERVICE_QUERY_STATUS);
    ok(held != nullptr, "service handle held");
    ok_eq(stop_vxhw_service(), 1, "stop and delete while held");
    SC_HANDLE probe =
        CreateServiceA(manager, SERVICE, "probe", SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                       SERVICE_ERROR_NORMAL, "C:\\probe.sys", nullptr, nullptr, nullptr, nullptr, nullptr);
    DWORD error = probe ? 0 : GetLastError();
    if (probe) CloseServiceHandle(probe);
    ok_eq(error, ERROR_SERVICE_MARKED_FOR_DELETE, "error of a new registration of the name");

    DWORD t0 = GetTickCount();
    ok_eq(start_vxhw_service(), 0, "start while the registration is held");
    DWORD waited = GetTickCount() - t0;
    std::printf("gave up after %lu ms\n", waited);

    HANDLE closer = CreateThread(nullptr, 0, close_later, held, 0, nullptr);
    ok_eq(start_vxhw_service(), 1, "start once the handle closes");
    WaitForSingleObject(closer, 5000);
    CloseHandle(closer);
    ok_eq(view_service().state, SERVICE_RUNNING, "state");
    ok_eq(stop_vxhw_service(), 1, "stop");
    CloseServiceHandle(manager);
}

// ---- a start from a folder without the driver ----------------------------------

const char CHILD_START[] = "start", CHILD_CONFIG[] = "config";
constexpr DWORD CHILD_FAILED = 99, CHILD_WAIT_MS = 120000;

// The export the argument names, called once; its result is the exit status.
int run_as_child(const char* what) {
    if (std::strcmp(what, CHILD_START) == 0) return start_vxhw_service();
    static ConfigStatus record;
    if (std::strcmp(what, CHILD_CONFIG) == 0) return get_config_status(&record);
    return static_cast<int>(CHILD_FAILED);
}

// This program and the library copied into a folder of their own, which has
// no vxhwinfo.sys; "" when the copy fails.
std::string driverless_folder() {
    char temp[MAX_PATH], self[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string folder = std::string(temp) + "vxhw-without-driver";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string own_folder(self, std::strrchr(self, '\\'));
    bool copied = CopyFileA(self, (folder + "\\client.exe").c_str(), FALSE) &&
                  CopyFileA((own_folder + "\\vxhwapi.dll").c_str(), (folder + "\\vxhwapi.dll").c_str(), FALSE);
    DeleteFileA((folder + "\\vxhwinfo.sys").c_str());
    return copied ? folder : "";
}

// The copy's exit status for one export, CHILD_FAILED when it did not run.
DWORD run_copy(const std::string& folder, const char* what) {
    std::string command = "\"" + folder + "\\client.exe\" " + what;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &process))
        return CHILD_FAILED;
    DWORD status = CHILD_FAILED;
    if (WaitForSingleObject(process.hProcess, CHILD_WAIT_MS) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return status;
}

// A start from a folder without the driver registers the missing file and
// fails; the next start from the driver's folder points the registration at
// its own driver file and runs. GetConfigStatus likewise.
void test_start_after_driverless_start() {
    wtest::Context ctx("after a start from a folder without the driver");
    std::string folder = driverless_folder();
    if (!ok(!folder.empty(), "program and library copied to a folder without the driver")) return;
    std::string missing = lower(folder + "\\vxhwinfo.sys");

    ok_eq(run_copy(folder, CHILD_START), 0, "StartVxhwService there");
    ServiceView v = view_service();
    ok(v.exists && v.state != SERVICE_RUNNING, "registered, not running (state %lu)", v.state);
    ok_str(lower(v.binary), missing, "its program: the missing file beside that program");
    ok_eq(start_vxhw_service(), 1, "StartVxhwService from the driver's folder");
    v = view_service();
    ok_str(lower(v.binary), lower(system_driver_file()), "program: the system folder's copy");
    ok_eq(v.state, SERVICE_RUNNING, "state");
    ok_eq(stop_vxhw_service(), 1, "stop");

    ok_eq(run_copy(folder, CHILD_CONFIG), 0, "GetConfigStatus there");
    ok_str(lower(view_service().binary), missing, "registration of the missing file left");
    static ConfigStatus record;
    ok_eq(get_config_status(&record), 1, "GetConfigStatus from the driver's folder");
    ok(!view_service().exists, "service removed afterwards");
}

// A registration whose program file exists is kept as it is, even when
// that file is no driver: the start fails.
void test_registration_with_file_kept() {
    wtest::Context ctx("registration of a file that is no driver");
    std::string file = no_driver_file();
    ok(!file.empty(), "a file that is no driver");
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = manager ? CreateServiceA(manager, SERVICE, "Hardware Information Service", SERVICE_ALL_ACCESS,
                                                 SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                                 file.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr)
                                : nullptr;
    if (ok(service != nullptr, "registered (error %lu)", GetLastError())) {
        ok_eq(start_vxhw_service(), 0, "start");
        ok_str(lower(view_service().binary), lower(file), "program unchanged");
        ok(DeleteService(service), "registration removed");
        CloseServiceHandle(service);
    }
    if (manager) CloseServiceHandle(manager);
    DeleteFileA(file.c_str());
}
}  // namespace

int main(int argc, char** argv) {
    HMODULE library = load_library();
    if (argc == 2) {
        if (!library) return static_cast<int>(CHILD_FAILED);
        start_vxhw_service = export_of<ServiceFn>(library, "StartVxhwService");
        get_config_status = export_of<ConfigFn>(library, "GetConfigStatus");
        return start_vxhw_service && get_config_status ? run_as_child(argv[1]) : static_cast<int>(CHILD_FAILED);
    }
    ok(library != nullptr, "vxhwapi.dll loads (error %lu)", GetLastError());
    if (!library) return wtest::finish();
    start_vxhw_service = export_of<ServiceFn>(library, "StartVxhwService");
    stop_vxhw_service = export_of<ServiceFn>(library, "StopVxhwService");
    get_config_status = export_of<ConfigFn>(library, "GetConfigStatus");
    ok(start_vxhw_service != nullptr, "StartVxhwService exported");
    ok(stop_vxhw_service != nullptr, "StopVxhwService exported");
    ok(get_config_status != nullptr, "GetConfigStatus exported");
    if (!start_vxhw_service || !stop_vxhw_service || !get_config_status) return wtest::finish();

    const char* machine = machine_path("p6t6-pci-t430-smbios-surface-rsmb");
    ok(set_machine_dir(machine), "MachineDir set to %s", machine);
    // A registration left by an earlier, interrupted run would mask the checks.
    if (view_service().exists) {
        stop_only();
        delete_registration();
    }

    for (int round = 1; round <= 2; ++round) {
        wtest::Context ctx("round %d", round);
        test_nothing_installed();
        test_start_installs_and_runs();
        test_requests_through_driver(machine);
        test_stop_deletes();
    }
    test_stop_while_stopped();
    test_copy_fallback();
    test_marked_for_delete();
    test_start_after_driverless_start();
    test_registration_with_file_kept();
    return wtest::finish();
}
