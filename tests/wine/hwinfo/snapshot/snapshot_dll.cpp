// GetConfigStatus of the real DLL: it starts the driver stand-in as the
// service itself, fills the record from the machine (make_snapshot_machine.py)
// and removes the service again. Every record is filled with a sentinel
// first, so that a write outside the fields the snapshot fills shows.
//
// With VX_EXPECT_PROCESSORS set (the system made to report that many
// processors) only the processor entries are checked.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cpu_clock.h"
#include "library.h"
#include "machines.h"
#include "vxhwapi.h"
#include "wtest.h"

namespace {
typedef int32_t (*ServiceFn)(void);
typedef int32_t (*ConfigFn)(ConfigStatus*);
typedef int32_t (*CpuFn)(CpuInfo*);

struct Exports {
    ServiceFn start, stop;
    ConfigFn config;
    CpuFn cpu;
} x;

bool bind(HMODULE m) {
    x.start = export_of<ServiceFn>(m, "StartVxhwService");
    x.stop = export_of<ServiceFn>(m, "StopVxhwService");
    x.config = export_of<ConfigFn>(m, "GetConfigStatus");
    x.cpu = export_of<CpuFn>(m, "GetCpuType");
    return x.start && x.stop && x.config && x.cpu;
}

const uint8_t SENTINEL = 0xA5;
const char SERVICE[] = "VxhwInfo";

// A record full of the sentinel, with the caller's two input fields.
std::unique_ptr<ConfigStatus> sentinel_record(const ConfigController* list, uint16_t count) {
    std::unique_ptr<ConfigStatus> r(new ConfigStatus);
    std::memset(r.get(), SENTINEL, sizeof *r);
    r->controllers = list;
    r->controller_count = count;
    return r;
}

bool service_registered() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) return false;
    SC_HANDLE service = OpenServiceA(manager, SERVICE, SERVICE_QUERY_STATUS);
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return service != nullptr;
}

// A text field: the text, its terminator, and the caller's bytes after it.
void expect_text(const char* field, size_t size, const char* want, const char* what) {
    size_t n = std::strlen(want);
    ok_bytes(field, want, n + 1, "%s: '%.*s'", what, static_cast<int>(size), field);
    ok_fill(field + n + 1, size - n - 1, SENTINEL, "%s: the bytes after the text", what);
}

// ---- processors ------------------------------------------------------------

// MHz with one decimal; "0.0" is a clock the snapshot's one GetCpuType call
// did not measure (no attempt within its tolerance on a busy machine).
bool clock_text(const char* t) {
    const char* dot = std::strchr(t, '.');
    if (!dot || dot == t || std::strlen(dot) != 2 || dot[1] < '0' || dot[1] > '9') return false;
    for (const char* p = t; p < dot; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// The count as the system gives it, one entry for each of the first 16
// processors (the brand and the measured clock), nothing beyond them.
void expect_processors(const ConfigStatus& r) {
    wtest::Context ctx("processors");
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    CpuInfo cpu;
    ok_eq(cpu_type_measured(x.cpu, &cpu), 1, "GetCpuType");
    unsigned count = system.dwNumberOfProcessors & 0xFF;
    // A measured snapshot clock lies within 3 % of one measured here.
    double snapshot_mhz = std::atof(r.processor_clock[0]), here_mhz = cpu.clock / 10.0;
    if (snapshot_mhz > 0 && here_mhz > 0)
        ok(snapshot_mhz > here_mhz * 0.97 && snapshot_mhz < here_mhz * 1.03, "clock %.1f MHz, measured here %.1f MHz",
           snapshot_mhz, here_mhz);
    ok_eq(r.processor_count, count, "count");
    unsigned entries = count < CONFIG_MAX_PROCESSORS ? count : CONFIG_MAX_PROCESSORS;
    for (unsigned i = 0; i < entries; ++i) {
        expect_text(r.processor_name[i], CONFIG_TEXT_SIZE, cpu.brand, wtest::format("name %u", i).c_str());
        ok(clock_text(r.processor_clock[i]), "clock %u: '%.20s' is MHz with one decimal", i, r.processor_clock[i]);
        ok_str(r.processor_clock[i], r.processor_clock[0], "clock %u: the one measurement", i);
    }
    for (unsigned i = entries; i < CONFIG_MAX_PROCESSORS; ++i) {
        ok_fill(r.processor_name[i], CONFIG_TEXT_SIZE, SENTINEL, "name %u not written", i);
        ok_fill(r.processor_clock[i], CONFIG_TEXT_SIZE, SENTINEL, "clock %u not written", i);
    }
}

// ---- drives ------------------------------------------------------------------

struct Entry {
    unsigned position;
    const char *model, *firmware, *serial;
    const char* what;
};

// A text as a field of that width holds it: NUL-padded, unterminated when full.
void fixed_width(char* field, size_t width, const char* text) {
    std::memset(field, 0, width);
    std::memcpy(field, text, strnlen(text, width));
}

// Each listed position holds its entry (the firmware's 8 bytes without a
// terminator when it has 8 characters); every other position is untouched.
void expect_positions(const ConfigDriveSlot* slots, const Entry* want, size_t count, const char* area) {
    for (unsigned pos = 0; pos < CONFIG_DRIVE_POSITIONS; ++pos) {
        const Entry* e = nullptr;
        for (size_t i = 0; i < count; ++i)
            if (want[i].position == pos) e = &want[i];
        const ConfigDriveSlot& s = slots[pos];
        if (!e) {
            ok_fill(&s, sizeof s, SENTINEL, "%s %u: untouched", area, pos);
            continue;
        }
        const struct {
            const char *name, *got, *want;
            size_t width;
        } fields[] = {
            {"firmware", s.entry.firmware, e->firmware, sizeof s.entry.firmware},
            {"model", s.entry.model, e->model, sizeof s.entry.model},
            {"serial", s.entry.serial, e->serial, sizeof s.entry.serial},
        };
        for (const auto& f : fields) {
            char want[sizeof s.entry.model];
            fixed_width(want, f.width, f.want);
            ok_bytes(f.got, want, f.width, "%s %u %s: %s '%.*s'", area, pos, e->what, f.name, static_cast<int>(f.width),
                     f.got);
        }
        ok_fill(s.unused, sizeof s.unused, SENTINEL, "%s %u: the slot after the entry", area, pos);
    }
}

// The drives as hdparm shows the IDENTIFY vectors where an IDENTIFY answer
// names them, else as the adapters' inquiry data gives them.
const Entry ADAPTER_DRIVES[] = {
    {0, "SAMSUNG HD501LJ", "CR100-12", "S0MUJ1NQ110060", "Samsung, refreshed from the RAID controller's port 0"},
    {1, "WDC WD5000AAKS-00TMA", "12.0", "WD-WCAPW0493929", "WDC: adapter 0, target 1"},
    {3, "TSSTcorpCDDVDW SH-S223C", "SB01", "K13T6GCB40012",
     "DVD writer: adapter 1, target 1, the serial of the RAID member it fits"},
    {5, "Intel Raid 0 Volume", "1.0.", "", "RAID volume: 4 + 2 x path 0 + target 1"},
};
const Entry RAID_CONTROLLER_DRIVES[] = {
    {9, "WDC WD5000AAKS-00TMA0", "12.01C01", "WD-WCAPW0493929", "WDC at port 1: its model is longer"},
    {10, "INTEL SSDSA2CW120G3", "4PC10302", "CVPR109301UZ120LGN", "Intel SSD at port 2"},
};
const Entry LISTED_CONTROLLER_DRIVE = {8, "ST9160821AS", "3.CLH", "5MAC2QTA", "the listed controller's channel 0"};
const Entry SCSI_DRIVES[] = {
    {2, "SEAGATE ST373455LW", "0003", "", "target 2"},
    {11, "HP Ultrium 3-SCSI", "G54W", "", "tape: target 3 + 8 x path 1"},
};

// ---- PCI and memory ------------------------------------------------------------

// The first 50 functions of the machine's walk, from their files.
void expect_pci(const ConfigStatus& r, const char* machine) {
    wtest::Context ctx("PCI");
    std::vector<std::string> functions = machine_pci_functions(machine);
    size_t listed = functions.size() < CONFIG_MAX_PCI ? functions.size() : CONFIG_MAX_PCI;
    ok_eq(r.pci_count, listed, "count, of %zu functions", functions.size());
    for (size_t i = 0; i < listed; ++i) {
        std::string cfg = machine_file(machine, ("pci\\" + functions[i] + ".cfg").c_str());
        if (!ok(cfg.size() >= 256, "%s: configuration file", functions[i].c_str())) continue;
        auto u16 = [&](size_t at) {
            return static_cast<unsigned>(static_cast<uint8_t>(cfg[at]) | static_cast<uint8_t>(cfg[at + 1]) << 8);
        };
        char want[4][8];
        std::snprintf(want[0], sizeof want[0], "%04X", u16(0));
        std::snprintf(want[1], sizeof want[1], "%04X", u16(2));
        std::snprintf(want[2], sizeof want[2], "%02X", static_cast<uint8_t>(cfg[8]));
        std::snprintf(want[3], sizeof want[3], "%04X", u16(0x2E));
        const char* name = functions[i].c_str();
        expect_text(r.pci_vendor_id[i], CONFIG_TEXT_SIZE, want[0], wtest::format("%s vendor", name).c_str());
        expect_text(r.pci_device_id[i], CONFIG_TEXT_SIZE, want[1], wtest::format("%s device", name).c_str());
        expect_text(r.pci_revision_id[i], CONFIG_TEXT_SIZE, want[2], wtest::format("%s revision", name).c_str());
        expect_text(r.pci_subsystem_id[i], CONFIG_TEXT_SIZE, want[3], wtest::format("%s subsystem", name).c_str());
    }
    for (size_t i = listed; i < CONFIG_MAX_PCI; ++i)
        ok_fill(r.pci_vendor_id[i], CONFIG_TEXT_SIZE, SENTINEL, "vendor %zu not written", i);
}

// Without SMBIOS memory structures: the system's total, rounded up to the
// next multiple of 256 MB.
uint32_t fallback_memory_mb() {
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    GlobalMemoryStatusEx(&status);
    return static_cast<uint32_t>((status.ullTotalPhys / 1048576) / 256 + 1) * 256;
}

// Wine has no A: or B: device, so GetFloppyInfo finds none: the count is 0
// and the names stay as the caller had them.
void expect_no_floppies(const ConfigStatus& r) {
    ok_eq(r.floppy_count, 0, "floppy count");
    ok_fill(r.floppy_type, sizeof r.floppy_type, SENTINEL, "floppy names untouched");
}

void expect_unused_and_inputs(const ConfigStatus& r, const ConfigController* list, uint16_t count) {
    ok_fill(r.unused_6403, sizeof r.unused_6403, SENTINEL, "bytes between the ATA count's slots and the SCSI count");
    ok_fill(r.unused_34069, sizeof r.unused_34069, SENTINEL, "bytes before the memory total");
    ok_eq(r.controllers, list, "input list kept");
    ok_eq(r.controller_count, count, "input count kept");
}

void expect_service_removed() {
    ok(!service_registered(), "service stopped and deleted afterwards");
}

// ---- the cases -----------------------------------------------------------------

// The caller's list: an Intel pair (left to the Intel step), a controller the
// machine lacks, then the add-in controller with one device per channel.
const ConfigController LIST[] = {{0x8086, 0x2822}, {0x1095, 0x3114}, {0x105A, 0x3570}, {0x197B, 0x2363}};

void test_snapshot_pc(const char* machine) {
    wtest::Context ctx("snapshot-pc with the caller's controllers");
    auto r = sentinel_record(LIST, 4);
    ok_eq(x.config(r.get()), 1, "result");
    expect_processors(*r);
    {
        wtest::Context d("ATA");
        Entry want[8];
        size_t n = 0;
        for (const Entry& e : ADAPTER_DRIVES) want[n++] = e;
        for (const Entry& e : RAID_CONTROLLER_DRIVES) want[n++] = e;
        want[n++] = LISTED_CONTROLLER_DRIVE;
        expect_positions(r->ata, want, n, "ATA");
        // 4 placed from the walk, less the RAID volume, 1 from the listed
        // controller, 2 new ones from the Intel controller.
        ok_eq(r->ata_count, 6, "count");
    }
    {
        wtest::Context d("SCSI");
        expect_positions(r->scsi, SCSI_DRIVES, 2, "SCSI");
        ok_eq(r->scsi_count, 2, "count (the disk at path 2 is past the last position)");
    }
    expect_pci(*r, machine);
    ok_eq(r->memory_mb, 8192u, "memory total from the T430's SMBIOS");
    expect_no_floppies(*r);
    expect_unused_and_inputs(*r, LIST, 4);
    expect_service_removed();
}

// Without the caller's list the add-in controller is not asked, and the RAID
// volume stays in the count.
void test_snapshot_pc_without_list() {
    wtest::Context ctx("snapshot-pc without a list");
    auto r = sentinel_record(nullptr, 0);
    ok_eq(x.config(r.get()), 1, "result");
    Entry want[8];
    size_t n = 0;
    for (const Entry& e : ADAPTER_DRIVES) want[n++] = e;
    for (const Entry& e : RAID_CONTROLLER_DRIVES) want[n++] = e;
    expect_positions(r->ata, want, n, "ATA");
    ok_eq(r->ata_count, 6, "ATA count: 4 from the walk, 2 from the Intel controller");
    expect_service_removed();
}

// Three drives at target 0 of one adapter, on paths 0 to 2: placed by path.
void test_same_address() {
    wtest::Context ctx("snapshot-same-address");
    auto r = sentinel_record(nullptr, 0);
    ok_eq(x.config(r.get()), 1, "result");
    const Entry want[] = {
        {0, "SAMSUNG HD501LJ", "CR10", "", "path 0"},
        {1, "WDC WD5000AAKS-00TMA", "12.0", "", "path 1"},
        {2, "INTEL SSDSA2CW120G3", "4PC1", "", "path 2"},
    };
    expect_positions(r->ata, want, 3, "ATA");
    ok_eq(r->ata_count, 3, "ATA count");
    ok_eq(r->scsi_count, 0, "SCSI count");
    expect_positions(r->scsi, nullptr, 0, "SCSI");
    ok_eq(r->pci_count, 0, "no PCI functions");
    ok_eq(r->memory_mb, fallback_memory_mb(), "memory total from the system");
    expect_unused_and_inputs(*r, nullptr, 0);
    expect_service_removed();
}

// A registration "VxhwInfo" of a file that exists but is no driver: the
// start keeps it and fails, and the record keeps all but its first 8 bytes.
void test_unstartable_service() {
    wtest::Context ctx("service that cannot start");
    std::string file = no_driver_file();
    ok(!file.empty(), "a file that is no driver");
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = manager
                            ? CreateServiceA(manager, SERVICE, "Hardware Information Service", SERVICE_ALL_ACCESS,
                                             SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                             file.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr)
                            : nullptr;
    if (ok(service != nullptr, "a registration without its file (error %lu)", GetLastError())) {
        auto r = sentinel_record(LIST, 4);
        ok_eq(x.config(r.get()), 0, "result");
        ok_fill(r.get(), 8, 0, "first 8 bytes cleared");
        auto untouched = sentinel_record(LIST, 4);
        const uint8_t* got = reinterpret_cast<const uint8_t*>(r.get());
        const uint8_t* want = reinterpret_cast<const uint8_t*>(untouched.get());
        ok_bytes(got + 8, want + 8, sizeof *r - 8, "the rest of the record untouched");
        ok(DeleteService(service), "registration removed");
        CloseServiceHandle(service);
    }
    if (manager) CloseServiceHandle(manager);
    DeleteFileA(file.c_str());
    ok_eq(x.config(nullptr), 0, "null record");
}

// Each call installs, starts, stops and deletes the service (one to several
// seconds under Wine on a busy machine), so 10 calls rather than 1,000: a
// handle left open by every call still shows ten times over.
void test_handles() {
    constexpr int CALLS = 10;
    auto r = sentinel_record(LIST, 4);
    DWORD before = 0, after = 0;
    handle_counts([&](int) { x.config(r.get()); }, &before, &after, CALLS);
    ok(before == after, "GetConfigStatus: %lu handles before %d calls, %lu after", before, CALLS, after);
    expect_service_removed();
}
}  // namespace

int main() {
    if (!load_and_bind(bind)) return wtest::finish();

    if (const char* processors = std::getenv("VX_EXPECT_PROCESSORS")) {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        ok_eq(system.dwNumberOfProcessors, static_cast<DWORD>(std::atoi(processors)), "the system's processors");
        auto r = sentinel_record(nullptr, 0);
        ok(set_machine_dir(machine_path("snapshot-same-address")), "MachineDir set");
        ok_eq(x.config(r.get()), 1, "result");
        expect_processors(*r);
        ok(!clock_text(r->processor_name[0]), "entry 0's name is no clock text");
        // A 17th clock text would run from the floppy count into the names.
        ok_fill(r->floppy_type, sizeof r->floppy_type, SENTINEL, "nothing written past the 16 clock entries");
        return wtest::finish();
    }

    test_unstartable_service();
    const char* machine = machine_path("snapshot-pc");
    ok(set_machine_dir(machine), "MachineDir set to %s", machine);
    test_snapshot_pc(machine);
    test_snapshot_pc_without_list();
    test_handles();
    ok(set_machine_dir(machine_path("snapshot-same-address")), "MachineDir set");
    test_same_address();
    return wtest::finish();
}
