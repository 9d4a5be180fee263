// In-process harness: the simulated machine behind the library's device
// channel, and the firmware-table interface read from files.
#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machines.h"
#include "simcore.h"
#include "simstorage.h"

namespace {
// The folder that sim_io passes as ctx to every file callback. The table itself is const, so
// changing machines means rewriting this buffer.
char machine_folder[MAX_PATH];
char firmware_folder[MAX_PATH];
// Owned by the harness: harness_use_machine frees the old one before it loads the next. While it
// is null, sim_request_channel fails whatever is asked.
SimMachine* machine = nullptr;
int open_handles = 0;
unsigned requests = 0;
DWORD last_request = 0;

// The fake handle the channel hands out; only its identity matters.
HANDLE const SIM_HANDLE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x5A5A));

// folder + "\" + rel with forward slashes turned into backslashes.
bool join(char* out, const char* folder, const char* rel) {
    // snprintf returns the length it wanted, so n >= MAX_PATH means the path was cut; 259
    // characters are the most that fit with the terminator.
    int n = std::snprintf(out, MAX_PATH, "%s\\%s", folder, rel);
    if (n <= 0 || n >= MAX_PATH) return false;
    for (char* p = out; *p; ++p)
        if (*p == '/') *p = '\\';
    return true;
}

// Returns the bytes read, 0 for an empty file and -1 when it cannot be opened or read. A file
// longer than cap gives its first cap bytes and no error.
long read_file(const char* path, void* buf, size_t cap) {
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return -1;
    DWORD got = 0;
    BOOL ok = ReadFile(f, buf, static_cast<DWORD>(cap), &got, nullptr);
    CloseHandle(f);
    return ok ? static_cast<long>(got) : -1;
}

// ---- file access for the simulator ------------------------------------------

long io_read(void* ctx, const char* rel, void* buf, size_t cap) {
    char path[MAX_PATH];
    if (!join(path, static_cast<const char*>(ctx), rel)) return -1;
    return read_file(path, buf, cap);
}

// -1 stands for a path that does not fit, a missing file, or a file of 4 GiB or more, whose size
// needs the high half.
long io_size(void* ctx, const char* rel) {
    char path[MAX_PATH];
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!join(path, static_cast<const char*>(ctx), rel) || !GetFileAttributesExA(path, GetFileExInfoStandard, &info) ||
        info.nFileSizeHigh)
        return -1;
    return static_cast<long>(info.nFileSizeLow);
}

// Calls each with the bare name of every plain file, in the order Windows finds them and unsorted.
// Returns 1 once the folder could be searched, even if it holds only subfolders, and 0 when it
// could not.
int io_list(void* ctx, const char* sub, void (*each)(void*, const char*), void* arg) {
    char pattern[MAX_PATH];
    if (!join(pattern, static_cast<const char*>(ctx), sub)) return 0;
    // The 2 is for the "\*" appended next: 257 characters become 259 and just fit with the
    // terminator, 258 are refused.
    if (std::strlen(pattern) + 2 >= MAX_PATH) return 0;
    std::strcat(pattern, "\\*");
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pattern, &found);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) each(arg, found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return 1;
}

void* io_alloc(void*, size_t size) {
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
}
void io_release(void*, void* p) {
    if (p) HeapFree(GetProcessHeap(), 0, p);
}

// The requester is this process: its bytes are right here.
int io_read_caller(void*, uint64_t address, void* buf, size_t len) {
    // Only address 0 is reported as a failure; any other address must be readable for len bytes,
    // because the copy runs in this process without a check.
    if (!address) return 0;
    std::memcpy(buf, reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), len);
    return 1;
}

const SimIo sim_io = {machine_folder, io_read, io_size, io_list, io_alloc, io_release, io_read_caller};

// ---- the device channel ---------------------------------------------------------

HANDLE sim_open() {
    ++open_handles;
    return SIM_HANDLE;
}

void sim_close(HANDLE device) {
    if (device == SIM_HANDLE) --open_handles;
}

BOOL sim_request_channel(HANDLE device, DWORD code, void* in, DWORD in_len, void* out, DWORD out_len, DWORD* returned) {
    // Counted before the handle and the machine are looked at, so a request that fails is still
    // seen by harness_requests and harness_last_request.
    ++requests;
    last_request = code;
    size_t count = 0;
    int ok = device == SIM_HANDLE && machine && sim_request(machine, code, in, in_len, out, out_len, &count);
    if (returned) *returned = ok ? static_cast<DWORD>(count) : 0;
    return ok ? TRUE : FALSE;
}

const DeviceChannel sim_channel = {sim_open, sim_close, sim_request_channel};

HANDLE absent_open() {
    return INVALID_HANDLE_VALUE;
}
void absent_close(HANDLE) {}
// It counts although it always fails: a test can then show that the library sent nothing after the
// failed open.
BOOL absent_request(HANDLE, DWORD code, void*, DWORD, void*, DWORD, DWORD* returned) {
    ++requests;
    last_request = code;
    if (returned) *returned = 0;
    return FALSE;
}

const DeviceChannel absent_channel = {absent_open, absent_close, absent_request};

// ---- the storage channel ------------------------------------------------------------

// Open storage devices: a handle is 0x100 + the slot holding its name.
constexpr int STORAGE_SLOTS = 64;
// A slot is free while its name is empty. Opening the same device twice takes two slots, each
// closed on its own.
char storage_names[STORAGE_SLOTS][32];
int storage_open_count = 0;

HANDLE storage_open(const char* path) {
    if (std::strncmp(path, "\\\\.\\", 4) != 0) return INVALID_HANDLE_VALUE;
    const char* device = path + 4;
    if (std::strlen(device) >= sizeof storage_names[0] || !sim_storage_exists(&sim_io, device))
        return INVALID_HANDLE_VALUE;
    for (int i = 0; i < STORAGE_SLOTS; ++i)
        if (!storage_names[i][0]) {
            std::strcpy(storage_names[i], device);
            ++storage_open_count;
            return reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x100 + i));
        }
    return INVALID_HANDLE_VALUE;
}

int storage_slot(HANDLE h) {
    // Valid handles run from 0x100 to 0x13F, so 0x103 is slot 3. A slot already closed gives -1
    // too, which keeps a second close from lowering the count again.
    intptr_t i = reinterpret_cast<intptr_t>(h) - 0x100;
    return i >= 0 && i < STORAGE_SLOTS && storage_names[i][0] ? static_cast<int>(i) : -1;
}

void storage_close(HANDLE h) {
    int i = storage_slot(h);
    if (i < 0) return;
    storage_names[i][0] = 0;
    --storage_open_count;
}

BOOL storage_request(HANDLE h, DWORD code, void* in, DWORD in_len, void* out, DWORD out_len, DWORD* returned) {
    int i = storage_slot(h);
    size_t count = 0;
    // The test of i comes first because -1 must not index storage_names.
    int ok = i >= 0 && sim_storage_request(&sim_io, storage_names[i], code, in, in_len, out, out_len, &count);
    *returned = ok ? static_cast<DWORD>(count) : 0;
    return ok ? TRUE : FALSE;
}

const StorageChannel sim_storage = {storage_open, storage_close, storage_request};

// Signature bytes as a firmware-table file name part: "RSMB", "MCFG".
void put_signature(char* out, DWORD value, bool memory_order) {
    for (int i = 0; i < 4; ++i) {
        // The provider is read from its high byte down, the table identifier from its low byte up:
        // 0x52534D42 gives "RSMB" with memory_order false, 0x4746434D gives "MCFG" with it true.
        int shift = memory_order ? 8 * i : 8 * (3 - i);
        out[i] = static_cast<char>((value >> shift) & 0xFF);
    }
    out[4] = '\0';
}
}  // namespace

const char* harness_machine_path(const char* name) {
    return machine_path(name);
}

bool harness_use_machine(const char* folder) {
    if (machine) sim_free(machine);
    // Cleared at once, so that the early returns below leave no pointer to the freed machine.
    machine = nullptr;
    open_handles = 0;
    requests = 0;
    last_request = 0;
    if (std::snprintf(machine_folder, sizeof machine_folder, "%s", folder) >= MAX_PATH) return false;
    if (GetFileAttributesA(machine_folder) == INVALID_FILE_ATTRIBUTES) return false;
    machine = sim_load(&sim_io);
    // Installed even when sim_load gave null: the device then opens, but its requests fail.
    use_device_channel(&sim_channel);
    use_storage_channel(&sim_storage);
    return machine != nullptr;
}

void harness_no_device() {
    open_handles = 0;
    requests = 0;
    last_request = 0;
    // Only the device channel is replaced. The loaded machine and the storage channel stay, and
    // the next harness_use_machine puts sim_channel back.
    use_device_channel(&absent_channel);
}

UINT WINAPI harness_firmware_table(DWORD provider, DWORD table_id, PVOID buffer, DWORD size) {
    char name[32] = "firmware/";
    // "firmware/" is 9 characters long, so the signature overwrites its terminator. The longest
    // name, with table and ".bin", has 22 characters and fits in 32.
    put_signature(name + 9, provider, false);
    if (table_id) {
        std::strcat(name, "-");
        put_signature(name + std::strlen(name), table_id, true);
    }
    std::strcat(name, ".bin");
    char path[MAX_PATH];
    if (!firmware_folder[0] || !join(path, firmware_folder, name)) return 0;
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &info)) {
        SetLastError(ERROR_NOT_FOUND);
        return 0;
    }
    DWORD need = info.nFileSizeLow;
    // As the system does: a buffer too small gets nothing but the size.
    if (!buffer || size < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return need;
    }
    long got = read_file(path, buffer, need);
    return got < 0 ? 0 : static_cast<UINT>(got);
}

void harness_attach_firmware(const char* folder) {
    // Emptied first, so that after a call with null harness_firmware_table returns 0 even if it is
    // called directly.
    firmware_folder[0] = '\0';
    if (!folder) {
        attach_firmware(nullptr);
        return;
    }
    // The folder must be set before attach_firmware runs, or a table read during the attach would
    // find no folder.
    std::snprintf(firmware_folder, sizeof firmware_folder, "%s", folder);
    attach_firmware(harness_firmware_table);
}

int harness_open_handles() {
    return open_handles;
}
int harness_open_storage() {
    return storage_open_count;
}
unsigned harness_requests() {
    return requests;
}
DWORD harness_last_request() {
    return last_request;
}
