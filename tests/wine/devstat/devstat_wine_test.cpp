// devstat.dll under Wine, loaded the way a calling program loads it: the
// registry form on real keys, the hardware-identifier form on the devices of
// Wine's own device list and on a device this test adds, and the
// devstat-query client. Prints what the configuration manager reports for
// each device, since the status words are made from it.
#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devstat.h"
#include "status_cases.h"
#include "wtest.h"

namespace {

constexpr unsigned long UNTOUCHED = 0xDEADBEEF;  // a status word nobody writes

// Filled in by test_export and null until then. The DLL is never unloaded, so the pointer stays
// valid to the end of the program.
GetDeviceStatusFn get_device_status = nullptr;
std::string bin_dir;  // this program's folder, with devstat.dll and devstat-query.exe

struct Device {
    DEVINST devinst;
    std::vector<std::string> ids;
};

std::string upper(std::string s) {
    // toupper is not defined for negative values, which a plain char above 0x7F can be, hence the
    // step through unsigned char.
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// Splits a list of zero-terminated strings and stops at an empty string or at size, whichever
// comes first. For "AB\0C\0\0", 6 bytes, pos goes 0, 3, 5 and the zero at 5 ends the loop.
std::vector<std::string> split_multi_sz(const char* data, DWORD size) {
    std::vector<std::string> out;
    DWORD pos = 0;
    while (pos < size && data[pos]) {
        // strnlen keeps inside the data when the last string has no terminator; pos then ends one
        // past size, and the loop test stops before reading there.
        std::string s(data + pos, strnlen(data + pos, size - pos));
        pos += static_cast<DWORD>(s.size()) + 1;
        out.push_back(s);
    }
    return out;
}

// Every device of every class, present or not, in list order.
std::vector<Device> list_devices() {
    std::vector<Device> devices;
    HDEVINFO list = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    if (list == INVALID_HANDLE_VALUE) return devices;
    SP_DEVINFO_DATA data = {};
    data.cbSize = sizeof data;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(list, i, &data); ++i) {
        Device device = {data.DevInst, {}};
        char buffer[4096] = {};
        DWORD size = 0;
        // Two bytes of the zeroed buffer are held back, so the data is followed by zeros even when
        // it fills the rest. A device whose property cannot be read, or is longer than 4094 bytes,
        // is still listed, with no identifiers.
        if (SetupDiGetDeviceRegistryPropertyA(list, &data, SPDRP_HARDWAREID, nullptr, reinterpret_cast<BYTE*>(buffer),
                                              sizeof buffer - 2, &size))
            device.ids = split_multi_sz(buffer, size);
        devices.push_back(device);
    }
    SetupDiDestroyDeviceInfoList(list);
    return devices;
}

// The first device in list order with a hardware identifier that begins with
// prefix (any case), or null.
const Device* first_match(const std::vector<Device>& devices, const std::string& prefix) {
    // Devices are the outer loop, so an earlier device wins through any of its identifiers. An
    // empty prefix fits the first identifier there is, but not a device without one. The result
    // points into the caller's vector.
    for (const Device& device : devices)
        for (const std::string& id : device.ids)
            if (upper(id).compare(0, prefix.size(), upper(prefix)) == 0 && id.size() >= prefix.size()) return &device;
    return nullptr;
}

// The word the status-word table gives for what the configuration manager
// reports about the device right now.
unsigned long expected_word(DEVINST devinst, bool report = false) {
    ULONG flags = 0, problem = 0;
    CONFIGRET cr = CM_Get_DevNode_Status_Ex(&flags, &problem, devinst, 0, nullptr);
    if (report)
        std::printf("    CM_Get_DevNode_Status_Ex(devinst %lu): result %lu, flags 0x%lX, problem %lu\n", devinst, cr,
                    flags, problem);
    if (cr != CR_SUCCESS) return devstat_cases::UNREADABLE_WORD;
    // The table is searched by three kinds of problem only: 0, DISABLED, and OTHER for any other
    // number.
    uint32_t kind = (problem == 0 || problem == devstat_cases::DISABLED) ? problem : devstat_cases::OTHER;
    // The unrelated flags are masked off before an exact comparison, so a device that has some of
    // them set still finds its row.
    for (const devstat_cases::StatusCase& c : devstat_cases::STATUS_CASES)
        if (c.flags == (flags & ~devstat_cases::UNRELATED_FLAGS) && c.problem == kind) return c.word;
    // No row fits. The marker comes back in place of a word, so comparing it with the word the
    // library wrote shows the gap.
    return UNTOUCHED;
}

void expect_found(const std::string& identifier, unsigned long word) {
    wtest::Context ctx("\"%s\"", identifier.c_str());
    unsigned long status = UNTOUCHED;
    ok_eq(get_device_status(identifier.c_str(), &status), 1, "result");
    ok_eq(status, word, "status");
}

void expect_not_found(const std::string& identifier) {
    wtest::Context ctx("\"%s\"", identifier.c_str());
    unsigned long status = UNTOUCHED;
    ok_eq(get_device_status(identifier.c_str(), &status), 0, "result");
    ok_eq(status, 0ul, "status");
}

void test_export() {
    std::string path = bin_dir + "devstat.dll";
    HMODULE library = LoadLibraryA(path.c_str());
    ok(library != nullptr, "LoadLibrary %s: error %lu", path.c_str(), GetLastError());
    if (!library) return;
    get_device_status = reinterpret_cast<GetDeviceStatusFn>(GetProcAddress(library, "GetDeviceStatus"));
    ok(get_device_status != nullptr, "GetDeviceStatus is exported by its plain name");
}

void test_null_arguments(const std::string& a_device_id) {
    ok_eq(get_device_status(a_device_id.c_str(), nullptr), 0, "a null status pointer (device)");
    ok_eq(get_device_status("REG:HKEY_LOCAL_MACHINE\\SOFTWARE", nullptr), 0, "a null status pointer (registry)");
    unsigned long status = UNTOUCHED;
    ok_eq(get_device_status(nullptr, &status), 0, "a null identifier");
    ok_eq(status, 0ul, "a null identifier: the status word, cleared");
}

void test_registry_form() {
    constexpr char TEST_KEY[] = "Software\\DevstatTest\\Present";
    HKEY key = nullptr;
    ok_eq(RegCreateKeyExA(HKEY_CURRENT_USER, TEST_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
          ERROR_SUCCESS, "test key created");
    // Only the key's existence matters to the test. Creating it also made the DevstatTest key
    // above it when that was not there.
    if (key) RegCloseKey(key);

    struct Case {
        const char* identifier;
        int result;
    };
    // Roots are accepted by their full names in any case; the short form HKLM and the name
    // HKEY_MACHINE give 0 even though the SOFTWARE key exists.
    const Case cases[] = {
        {"REG:HKEY_LOCAL_MACHINE\\SOFTWARE", 1},
        {"reg:hkey_local_machine\\software", 1},
        {"Reg:Hkey_Local_Machine\\Software\\Microsoft", 1},
        {"REG:HKEY_CURRENT_USER\\Software\\DevstatTest\\Present", 1},
        {"REG:HKEY_USERS\\.DEFAULT", 1},
        {"REG:HKEY_CLASSES_ROOT\\CLSID", 1},
        {"REG:HKEY_LOCAL_MACHINE\\SOFTWARE\\DevstatNoSuchKey", 0},
        {"REG:HKEY_CURRENT_USER\\Software\\DevstatTest\\Absent", 0},
        {"REG:HKLM\\SOFTWARE", 0},
        {"REG:HKEY_MACHINE\\SOFTWARE", 0},
        {"REG:", 0},
        // A root name alone (or with only its separator) is the root key itself.
        {"REG:HKEY_CLASSES_ROOT", 1},
        {"REG:HKEY_CURRENT_USER", 1},
        {"REG:HKEY_LOCAL_MACHINE", 1},
        {"REG:HKEY_USERS", 1},
        {"REG:HKEY_CURRENT_CONFIG", 1},
        {"REG:HKEY_LOCAL_MACHINE\\", 1},
    };
    for (const Case& c : cases) {
        wtest::Context ctx("\"%s\"", c.identifier);
        unsigned long status = UNTOUCHED;
        ok_eq(get_device_status(c.identifier, &status), c.result, "result");
        ok_eq(status, 0ul, "status");
    }

    // The child goes first, since RegDeleteKeyA does not delete a key that has subkeys.
    RegDeleteKeyA(HKEY_CURRENT_USER, TEST_KEY);
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\DevstatTest");
    unsigned long status = UNTOUCHED;
    ok_eq(get_device_status("REG:HKEY_CURRENT_USER\\Software\\DevstatTest\\Present", &status), 0, "a deleted key");
}

void test_wine_devices(const std::vector<Device>& devices) {
    std::printf("Wine lists %u devices\n", static_cast<unsigned>(devices.size()));
    const Device* first_with_ids = nullptr;
    for (const Device& device : devices) {
        std::printf("  devinst %lu:", device.devinst);
        for (const std::string& id : device.ids) std::printf(" \"%s\"", id.c_str());
        std::printf("\n");
        expected_word(device.devinst, true);
        if (!first_with_ids && !device.ids.empty()) first_with_ids = &device;
    }
    ok(first_with_ids != nullptr, "Wine lists a device with hardware identifiers");
    if (!first_with_ids) return;

    for (const Device& device : devices) {
        for (const std::string& id : device.ids) {
            // An earlier device may have an identifier that begins the same way, so the expected
            // word is that of the first match and not of this device. The match is not null, as id
            // itself is in the list.
            unsigned long word = expected_word(first_match(devices, id)->devinst);
            expect_found(id, word);
            expect_found(lower(id), word);
            // For HID\VID_845E find gives 3 and the bus is the first 4 characters. With no
            // backslash npos + 1 wraps to 0, the bus is empty and the first device with
            // identifiers is expected.
            std::string bus = id.substr(0, id.find('\\') + 1);  // "HID\", "ROOT\"
            expect_found(bus, expected_word(first_match(devices, bus)->devinst));
            expect_not_found(id + "&DEVSTAT_NONE");
        }
    }
    // An empty identifier is the beginning of every identifier.
    expect_found("", expected_word(first_with_ids->devinst));
    expect_not_found("DEVSTAT\\NO_SUCH_DEVICE");
    expect_not_found("XYZZY");
}

// What SetupDiGetDeviceInfoListDetailA gives under this Wine.
void report_list_detail() {
    HDEVINFO list = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    SP_DEVINFO_LIST_DETAIL_DATA_A detail = {};
    detail.cbSize = sizeof detail;
    BOOL got = SetupDiGetDeviceInfoListDetailA(list, &detail);
    std::printf("SetupDiGetDeviceInfoListDetailA: %d (error %lu), machine handle %p, size %u\n", got,
                got ? 0 : GetLastError(), detail.RemoteMachineHandle, static_cast<unsigned>(sizeof detail));
    ok(got, "the list detail of a local list can be read");
    SetupDiDestroyDeviceInfoList(list);
}

constexpr int START_TRIES = 3;

// Runs a command line and collects its standard output and exit code.
bool run(const std::string& command, const char* directory, std::string* output, DWORD* exit_code) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return false;
    // Both ends of the pipe are created inheritable for the child's sake; the reading end is taken
    // back, as only this process reads.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    // Under a loaded wineserver a start has been seen failing before the
    // program ran at all; such a start is tried again.
    BOOL started = FALSE;
    for (int attempt = 0; attempt < START_TRIES && !started; ++attempt) {
        started =
            CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, directory, &startup, &process);
        if (!started) std::printf("start of %s failed (error %lu)\n", command.c_str(), GetLastError());
    }
    // This process must give up its writing end before reading: while it is open, ReadFile would
    // go on waiting after the child has ended.
    CloseHandle(write_end);
    if (started) {
        char chunk[512];
        DWORD got = 0;
        while (ReadFile(read_end, chunk, sizeof chunk, &got, nullptr) && got) output->append(chunk, got);
        // Waiting comes after the pipe is drained. A child that filled the pipe while the parent
        // waited for it would never end.
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, exit_code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(read_end);
    return started;
}

void expect_query(const std::string& exe, const std::string& args, DWORD exit_code,
                  const std::vector<std::string>& lines) {
    wtest::Context ctx("devstat-query %s", args.c_str());
    std::string output;
    // Not a code that the cases expect, so a program that never started fails this check too, as
    // run leaves the code alone then.
    DWORD code = 999;
    ok(run("\"" + exe + "\" " + args, bin_dir.c_str(), &output, &code), "starts");
    ok_eq(code, exit_code, "exit code; output:\n%s", output.c_str());
    // Each line is looked for with its line end, LF alone or after CR, so a longer line that only
    // begins with the text does not pass.
    for (const std::string& line : lines)
        ok(output.find(line + "\r\n") != std::string::npos || output.find(line + "\n") != std::string::npos,
           "prints the line \"%s\"; output:\n%s", line.c_str(), output.c_str());
}

void test_query_client(const std::string& device_id, unsigned long word) {
    std::string exe = bin_dir + "devstat-query.exe";
    char status_line[64];
    std::snprintf(status_line, sizeof status_line, "status: 0x%08lX", word);
    std::string decoded = status_line;
    // the decoded names follow the hexadecimal word
    expect_query(exe, "\"" + lower(device_id) + "\"", 0,
                 {"identifier: " + lower(device_id), "result: 1 (device found)"});
    // A second run, because the status line may go on after the word, while expect_query wants a
    // line end there.
    std::string output;
    DWORD code = 0;
    run("\"" + exe + "\" \"" + device_id + "\"", bin_dir.c_str(), &output, &code);
    ok(output.find(decoded) != std::string::npos, "devstat-query shows \"%s\"; output:\n%s", decoded.c_str(),
       output.c_str());
    if (word == devstat_cases::STATUS_CASES[0].word)  // 0x20
        ok(output.find(decoded + " not started") != std::string::npos,
           "devstat-query decodes 0x20 as \"not started\"; output:\n%s", output.c_str());

    // The exit codes tell the outcomes apart: 0 found, 1 not found, 2 a wrong number of arguments,
    // and 3 further down when the library cannot be loaded.
    expect_query(exe, "DEVSTAT\\NO_SUCH_DEVICE", 1, {"result: 0 (no such device)", "status: 0x00000000"});
    expect_query(exe, "REG:HKEY_LOCAL_MACHINE\\SOFTWARE", 0, {"result: 1 (key exists)"});
    expect_query(exe, "REG:HKLM\\SOFTWARE", 1, {"result: 0 (key not found)"});
    expect_query(exe, "", 2, {});
    expect_query(exe, "one two", 2, {});

    // A copy without the library beside it does not take the one from the
    // current directory (the test's folder, which has one).
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string lone_dir = std::string(temp) + "devstat-lone\\";
    CreateDirectoryA(lone_dir.c_str(), nullptr);
    std::string lone = lone_dir + "devstat-query.exe";
    ok(CopyFileA(exe.c_str(), lone.c_str(), FALSE), "copy of devstat-query made");
    // expect_query starts the copy with bin_dir as its current directory, which is what puts a
    // devstat.dll within reach of a search there.
    expect_query(lone, "REG:HKEY_LOCAL_MACHINE\\SOFTWARE", 3, {});
    DeleteFileA(lone.c_str());
    RemoveDirectoryA(lone_dir.c_str());
}

// A device the test records itself, with two hardware identifiers of its own;
// it is not present, so it is only found because the list holds devices
// present or not.
void test_added_device() {
    static const GUID TEST_CLASS = {0x6d9a1f3e, 0x41c2, 0x4b8e, {0x9a, 0x57, 0x1c, 0x30, 0xd2, 0x8e, 0x64, 0x0b}};
    char first_id[64], second_id[64];
    // The process id keeps the identifiers apart from those of a device that another run may have
    // left behind.
    std::snprintf(first_id, sizeof first_id, "DEVSTAT\\TEST_%lu&REV_01", GetCurrentProcessId());
    std::snprintf(second_id, sizeof second_id, "DEVSTAT\\COMPAT_%lu", GetCurrentProcessId());
    // The zeros are added as characters, since a "\0" literal would append nothing. Two in a row
    // end the list.
    std::string ids = std::string(first_id) + '\0' + second_id + '\0' + '\0';

    HDEVINFO set = SetupDiCreateDeviceInfoList(&TEST_CLASS, nullptr);
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    bool created = SetupDiCreateDeviceInfoA(set, "DevstatTest", &TEST_CLASS, "devstat test device", nullptr,
                                            DICD_GENERATE_ID, &device);
    ok(created, "test device created: error %lu", GetLastError());
    if (!created) {
        SetupDiDestroyDeviceInfoList(set);
        return;
    }
    ok(SetupDiSetDeviceRegistryPropertyA(set, &device, SPDRP_HARDWAREID, reinterpret_cast<const BYTE*>(ids.data()),
                                         static_cast<DWORD>(ids.size())),
       "hardware identifiers set: error %lu", GetLastError());
    // Until it is registered the device exists only in this set; the library builds a list of its
    // own and could not find it.
    ok(SetupDiRegisterDeviceInfo(set, &device, 0, nullptr, nullptr, nullptr), "test device registered: error %lu",
       GetLastError());

    std::printf("added device: \"%s\" \"%s\"\n", first_id, second_id);
    unsigned long word = expected_word(device.DevInst, true);
    expect_found(first_id, word);
    expect_found(lower(first_id), word);
    expect_found(second_id, word);  // a later identifier of the device
    expect_found(lower(second_id), word);
    // For process 1234 the stem is DEVSTAT\TEST_1234, which is a beginning of the first
    // identifier.
    std::string stem = std::string(first_id).substr(0, std::strlen(first_id) - std::strlen("&REV_01"));
    expect_found(stem, word);
    expect_not_found(std::string(first_id) + "0");

    // Run while the device is still registered, as the client looks it up from its own process.
    test_query_client(first_id, word);

    // Removal needs the set, so the set is destroyed after it. The two checks that follow would
    // find a device that stayed registered.
    ok(SetupDiRemoveDevice(set, &device), "test device removed: error %lu", GetLastError());
    SetupDiDestroyDeviceInfoList(set);
    expect_not_found(first_id);
    expect_not_found(second_id);
}

}  // namespace

int main() {
    char path[MAX_PATH];
    DWORD len = GetModuleFileNameA(nullptr, path, sizeof path);
    bin_dir.assign(path, len);
    bin_dir.erase(bin_dir.find_last_of("\\/") + 1);

    test_export();
    if (!get_device_status) return wtest::finish();
    // Taken before test_added_device runs, so the device recorded there is not among those
    // test_wine_devices walks through.
    std::vector<Device> devices = list_devices();
    report_list_detail();
    test_null_arguments(devices.empty() || devices[0].ids.empty() ? "ROOT" : devices[0].ids[0]);
    test_registry_form();
    test_wine_devices(devices);
    test_added_device();
    return wtest::finish();
}
