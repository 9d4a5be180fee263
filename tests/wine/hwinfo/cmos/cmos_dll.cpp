// The CMOS and physical memory exports of the real DLL, with the driver
// stand-in running as the service: the answers, and the request bytes the
// stand-in records; then without the service.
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
typedef uint8_t (*ReadCmosFn)(uint8_t);
typedef void (*WriteCmosFn)(uint8_t, uint8_t);
typedef uint32_t (*ReadBlockFn)(uint32_t, void*, uint32_t);
typedef uint32_t (*WriteBlockFn)(uint32_t, const void*, uint32_t);

struct Exports {
    ServiceFn start, stop;
    ReadCmosFn read_cmos;
    WriteCmosFn write_cmos;
    ReadBlockFn read_block;
    WriteBlockFn write_block;
} x;

const uint32_t LOW_BLOCK = 0x000E0000u, LOW_BLOCK_END = 0x00100000u;
const uint32_t TOP_BLOCK = 0xFFFF0000u;

char log_path[MAX_PATH];

bool bind(HMODULE m) {
    x.start = export_of<ServiceFn>(m, "StartVxhwService");
    x.stop = export_of<ServiceFn>(m, "StopVxhwService");
    x.read_cmos = export_of<ReadCmosFn>(m, "ReadCMOS");
    x.write_cmos = export_of<WriteCmosFn>(m, "WriteCMOS");
    x.read_block = export_of<ReadBlockFn>(m, "ReadPhysicalBlock");
    x.write_block = export_of<WriteBlockFn>(m, "WritePhysicalBlock");
    return x.start && x.stop && x.read_cmos && x.write_cmos && x.read_block && x.write_block;
}

// The byte the machine generator put at a memory address.
uint8_t memory_byte(uint32_t a) {
    return static_cast<uint8_t>((a >> 8) ^ a ^ (a >> 16));
}

std::string machine_file(const char* rel) {
    std::string path = std::string(machine_path("cmos-lab")) + "\\" + rel;
    std::string data;
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return data;
    data.resize(GetFileSize(f, nullptr));
    DWORD got = 0;
    ReadFile(f, &data[0], static_cast<DWORD>(data.size()), &got, nullptr);
    CloseHandle(f);
    data.resize(got);
    return data;
}

std::vector<std::string> take_requests() {
    return ::take_requests(log_path);
}

// Exactly one request was sent since the last look, and it was this one.
void expect_one_request(const std::string& expected, const char* what) {
    std::vector<std::string> got = take_requests();
    ok(got.size() == 1 && got[0] == expected, "%s: %u requests, first '%s', expected '%s'", what,
       static_cast<unsigned>(got.size()), got.empty() ? "" : got[0].c_str(), expected.c_str());
}

// ---- with the driver ----------------------------------------------------------

void test_cmos() {
    std::string cmos = machine_file("cmos.bin");
    ok(cmos.size() == 128, "cmos.bin holds 128 bytes, got %u", static_cast<unsigned>(cmos.size()));
    if (cmos.size() != 128) return;
    take_requests();

    // Each read sends one request: index, count 1, no value address, 1 byte out.
    const uint8_t indexes[] = {0x00, 0x09, 0x32, 0x7F};
    for (uint8_t index : indexes) {
        uint8_t got = x.read_cmos(index);
        ok(got == static_cast<uint8_t>(cmos[index]), "ReadCMOS(0x%02X): 0x%02X, expected 0x%02X", index, got,
           static_cast<uint8_t>(cmos[index]));
        CmosRequest request = {};
        request.index = index;
        request.count = 1;
        expect_one_request(request_line(IOCTL_HWDRV_CMOS_READ, &request, sizeof request, 1), "ReadCMOS request");
    }

    // A write carries the address of the value; the next read sees the value.
    x.write_cmos(0x40, 0x5A);
    std::vector<std::string> sent = take_requests();
    CmosRequest head = {};
    head.index = 0x40;
    head.count = 1;
    // The first 8 bytes are known; the value's address is the library's own.
    std::string prefix = "A55AA81C 16 0 " + hex_bytes(&head, 8);
    ok(sent.size() == 1 && sent[0].compare(0, prefix.size(), prefix) == 0 && sent[0].size() == prefix.size() + 16 &&
           sent[0].substr(prefix.size()) != "0000000000000000",
       "WriteCMOS request: '%s', expected '%s' and a value address", sent.empty() ? "" : sent[0].c_str(),
       prefix.c_str());
    ok(x.read_cmos(0x40) == 0x5A, "ReadCMOS(0x40) after WriteCMOS: 0x5A");
    x.write_cmos(0x40, 0x00);
    ok(x.read_cmos(0x40) == 0x00, "written back to 0x00");

    // An index the driver refuses (past the 128 bytes) reads as 0, and a
    // write there changes nothing the driver keeps.
    take_requests();
    ok(x.read_cmos(0x80) == 0, "ReadCMOS(0x80): 0");
    x.write_cmos(0x80, 0x77);
    ok(take_requests().size() == 2, "both were sent to the driver");
    ok(x.read_cmos(0x7F) == static_cast<uint8_t>(cmos[0x7F]), "0x7F unchanged");
}

void test_physical() {
    take_requests();
    uint8_t buffer[0x200];

    // A block inside the low block: the bytes, and one 16-byte request with
    // the output buffer of exactly the length.
    std::memset(buffer, 0xA5, sizeof buffer);
    uint32_t got = x.read_block(LOW_BLOCK + 0x100, buffer, 256);
    bool same = true;
    for (uint32_t i = 0; i < 256; ++i) same = same && buffer[i] == memory_byte(LOW_BLOCK + 0x100 + i);
    ok(got == 256 && same, "ReadPhysicalBlock: %u bytes, the machine's: %d", got, same);
    ok(buffer[256] == 0xA5, "nothing written past the length");
    MemRequest read = {LOW_BLOCK + 0x100, 256, 0};
    expect_one_request(request_line(IOCTL_HWDRV_MEM_READ, &read, sizeof read, 256), "ReadPhysicalBlock request");

    // The last bytes below 4 GiB.
    got = x.read_block(0xFFFFFF00u, buffer, 0x100);
    ok(got == 0x100 && buffer[0xFF] == memory_byte(0xFFFFFFFFu), "the top 256 bytes: %u", got);
    take_requests();

    // A write passes the caller's bytes by address; a read gives them back.
    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    got = x.write_block(LOW_BLOCK + 0x200, bytes, sizeof bytes);
    ok(got == sizeof bytes, "WritePhysicalBlock: %u", got);
    MemRequest write = {LOW_BLOCK + 0x200, sizeof bytes, reinterpret_cast<uintptr_t>(bytes)};
    expect_one_request(request_line(IOCTL_HWDRV_MEM_WRITE, &write, sizeof write, 0), "WritePhysicalBlock request");
    std::memset(buffer, 0, sizeof buffer);
    ok(x.read_block(LOW_BLOCK + 0x200, buffer, sizeof bytes) == sizeof bytes &&
           std::memcmp(buffer, bytes, sizeof bytes) == 0,
       "the written bytes read back");
    take_requests();

    // The driver answers fewer bytes than asked (the block ends first), or
    // refuses (no memory there): 0, after one request each.
    struct Refused {
        uint32_t address, length;
        const char* what;
    } const refused[] = {
        {LOW_BLOCK_END - 0x100, 0x200, "runs past the block's end"},
        {0x00005000u, 16, "no memory there"},
    };
    for (const Refused& c : refused) {
        ok(x.read_block(c.address, buffer, c.length) == 0, "ReadPhysicalBlock %s: 0", c.what);
        ok(x.write_block(c.address, buffer, c.length) == 0, "WritePhysicalBlock %s: 0", c.what);
        ok(take_requests().size() == 2, "%s: both sent", c.what);
    }

    // What cannot be a request gives 0 without one.
    struct Invalid {
        uint32_t address;
        bool null_buffer;
        uint32_t length;
        const char* what;
    } const invalid[] = {
        {LOW_BLOCK, true, 16, "null buffer"},
        {LOW_BLOCK, false, 0, "length 0"},
        {0xFFFFFF00u, false, 0x101, "one byte past 4 GiB"},
        {0xFFFFFFFFu, false, 0x200, "wraps around 4 GiB"},
    };
    for (const Invalid& c : invalid) {
        void* out = c.null_buffer ? nullptr : buffer;
        ok(x.read_block(c.address, out, c.length) == 0, "ReadPhysicalBlock, %s: 0", c.what);
        ok(x.write_block(c.address, out, c.length) == 0, "WritePhysicalBlock, %s: 0", c.what);
        std::vector<std::string> sent = take_requests();
        ok(sent.empty(), "%s: no request, got %u", c.what, static_cast<unsigned>(sent.size()));
    }
}

// 1,000 calls of each export leave the process's handle count unchanged.
void test_handles(const char* when) {
    uint8_t buffer[64] = {};
    DWORD before = 0, after = 0;
    handle_counts(
        [&](int i) {
            x.read_cmos(static_cast<uint8_t>(i & 0x7F));
            x.write_cmos(0x41, static_cast<uint8_t>(i));
            x.read_block(LOW_BLOCK + 0x400, buffer, sizeof buffer);
            x.write_block(LOW_BLOCK + 0x400, buffer, sizeof buffer);
        },
        &before, &after);
    ok(before == after, "%s: %lu handles before 4,000 calls, %lu after", when, before, after);
}

void test_without_service() {
    uint8_t buffer[16] = {};
    ok(x.read_cmos(0) == 0, "ReadCMOS: 0");
    x.write_cmos(0x40, 1);
    ok(x.read_block(LOW_BLOCK, buffer, sizeof buffer) == 0, "ReadPhysicalBlock: 0");
    ok(x.write_block(LOW_BLOCK, buffer, sizeof buffer) == 0, "WritePhysicalBlock: 0");
}
}  // namespace

int main() {
    if (!load_and_bind(bind)) return wtest::finish();

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::snprintf(log_path, sizeof log_path, "%svxhw-cmos-requests.log", temp);
    DeleteFileA(log_path);
    const char* machine = machine_path("cmos-lab");
    ok(set_machine_dir(machine), "MachineDir set to %s", machine);
    ok(set_request_log(log_path), "RequestLog set to %s", log_path);
    if (ok(x.start() == 1, "service started")) {
        test_cmos();
        test_physical();
        test_handles("with the service");
        ok(x.stop() == 1, "service stopped and deleted");
    }
    set_request_log(nullptr);
    DeleteFileA(log_path);
    test_without_service();
    test_handles("without the service");
    return wtest::finish();
}
