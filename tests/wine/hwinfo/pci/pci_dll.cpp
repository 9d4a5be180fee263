// The PCI, memory, processor and controller exports of the real DLL, with
// the driver stand-in running as the service and answering from the machine
// made of the ASUS P6T6 PCI tree; then without the service.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cpu_clock.h"
#include "library.h"
#include "machines.h"
#include "vxhwapi.h"
#include "wtest.h"

namespace {
// These types are written out by hand and the exports are looked up by name, so the compiler can't
// compare them with the DLL. A changed signature has to be repeated here, or the call passes its
// arguments wrongly.
typedef int32_t (*ServiceFn)(void);
typedef int32_t (*GetPciInfoFn)(PciInfo*, int32_t);
typedef int32_t (*ReadPciBusDataFn)(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t*, uint8_t);
typedef int32_t (*ReadPciBusDataExFn)(uint8_t, uint8_t, uint8_t, uint8_t*, uint16_t*);
typedef int32_t (*ReadSpdFn)(uint8_t*, uint32_t);
typedef int32_t (*GetMemoryInfoFn)(MemoryInfo*);
typedef int32_t (*GetTurboMemorySizeFn)(uint32_t*);
typedef int32_t (*GetCpuTypeFn)(CpuInfo*);
typedef int32_t (*GetIdeRaidInfoFn)(IdeRaidInfo*, uint32_t);
typedef int32_t (*IsEnablePataFn)(uint32_t);

// Filled by bind and then read by both test functions through the one global x. Nothing may be
// called through it until bind has returned true.
struct Exports {
    ServiceFn start, stop;
    GetPciInfoFn get_pci_info;
    ReadPciBusDataFn read_pci_bus_data;
    ReadPciBusDataExFn read_pci_bus_data_ex;
    ReadSpdFn read_spd;
    GetMemoryInfoFn get_memory_info;
    GetTurboMemorySizeFn get_turbo_memory_size;
    GetCpuTypeFn get_cpu_type;
    GetIdeRaidInfoFn get_ide_raid_info;
    IsEnablePataFn is_enable_pata;
} x;

// Neither zero nor a likely answer, so a call that clears its output shows up just as one that
// writes data does. Wider fields use the same byte repeated, as in 0xA5A5.
const uint8_t UNTOUCHED_BYTE = 0xA5;

// Returns the file's bytes, with the count really read in *size. When the file doesn't open, the
// result is empty and *size keeps its old value, so the caller has to start from a value that its
// size check rejects.
std::string read_machine_file(const char* machine, const char* rel, size_t* size) {
    std::string path = std::string(machine_path(machine)) + "\\" + rel;
    std::string data;
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return data;
    data.resize(GetFileSize(f, nullptr));
    DWORD got = 0;
    ReadFile(f, &data[0], static_cast<DWORD>(data.size()), &got, nullptr);
    CloseHandle(f);
    if (size) *size = got;
    return data;
}

// Looks up all the exports first and judges them together at the end. A new member of Exports
// needs a line in both halves: without the second, a missing export would pass here and be called
// as a null pointer.
bool bind(HMODULE m) {
    x.start = export_of<ServiceFn>(m, "StartVxhwService");
    x.stop = export_of<ServiceFn>(m, "StopVxhwService");
    x.get_pci_info = export_of<GetPciInfoFn>(m, "GetPciInfo");
    x.read_pci_bus_data = export_of<ReadPciBusDataFn>(m, "ReadPciBusData");
    x.read_pci_bus_data_ex = export_of<ReadPciBusDataExFn>(m, "ReadPciBusDataEx");
    x.read_spd = export_of<ReadSpdFn>(m, "ReadSPD");
    x.get_memory_info = export_of<GetMemoryInfoFn>(m, "GetMemoryInfo");
    x.get_turbo_memory_size = export_of<GetTurboMemorySizeFn>(m, "GetTurboMemorySize");
    x.get_cpu_type = export_of<GetCpuTypeFn>(m, "GetCpuType");
    x.get_ide_raid_info = export_of<GetIdeRaidInfoFn>(m, "GetIdeRaidInfo");
    x.is_enable_pata = export_of<IsEnablePataFn>(m, "IsEnablePATA");
    return x.start && x.stop && x.get_pci_info && x.read_pci_bus_data && x.read_pci_bus_data_ex && x.read_spd &&
           x.get_memory_info && x.get_turbo_memory_size && x.get_cpu_type && x.get_ide_raid_info && x.is_enable_pata;
}

// Needs the service running and the machine directory set, both of which main arranges. Expected
// bytes come from the machine's own files, read directly, so they don't depend on the DLL.
void test_with_driver(const char* machine) {
    PciInfo info;
    unsigned functions = 0;
    bool sata = false;
    // A non-zero second argument starts the walk over and zero asks for the next function; the
    // first zero result ends the loop.
    for (int32_t first = 1; x.get_pci_info(&info, first); first = 0) {
        ++functions;
        // Once true, the flag stays true for the rest of the walk. The id has the vendor in its
        // upper half: 8086 and 3a22 give 0x80863A22.
        sata = sata ||
               (info.device == 0x1F && info.function == 2 && info.id == 0x80863A22u && info.class_code == 0x010601u);
    }
    ok_eq(functions, 53u, "functions on the walk");
    ok(sata, "00:1f.2 8086:3a22 class 010601 among them");

    size_t size = 0;
    std::string cfg = read_machine_file("p6t6-pci-t430-smbios-surface-rsmb", "pci\\00-1F-3.cfg", &size);
    // Sized for the largest answer below, the 4096 bytes of the extended read; the 256-byte and
    // 257-byte reads reuse it.
    uint8_t out[4096];
    ok_eq(x.read_pci_bus_data(0, 0x1F, 3, 0, out, 0), 1, "ReadPciBusData of the SMBus function");
    // The comparison runs only when the file has its full size, as it would otherwise read past
    // the end of cfg.
    if (ok_eq(size, 256u, "size of the SMBus function's configuration file"))
        ok_bytes(out, cfg.data(), 256, "ReadPciBusData: the SMBus function's bytes");
    uint16_t length = 0;
    ok_eq(x.read_pci_bus_data_ex(0, 0, 0, out, &length), 1, "ReadPciBusDataEx of the host bridge");
    ok_eq(length, 4096, "ReadPciBusDataEx: length");
    // If this file didn't open, size would still be 256 from the read above, which the check for
    // 257 rejects.
    std::string spd = read_machine_file("p6t6-pci-t430-smbios-surface-rsmb", "spd-a.bin", &size);
    ok_eq(x.read_spd(out, 1), 1, "ReadSPD");
    if (ok_eq(size, 257u, "size of spd-a.bin")) ok_bytes(out, spd.data(), 257, "ReadSPD: the first read's bytes");
    ok_eq(x.read_spd(out, 1), 1, "ReadSPD again: the access was closed and opens again");
    uint32_t turbo = 0;
    ok_eq(x.get_turbo_memory_size(&turbo), 1, "GetTurboMemorySize");
    ok_eq(turbo, 1024u, "GetTurboMemorySize: size");

    {
        wtest::Context ctx("GetMemoryInfo from the BIOS area");
        MemoryInfo mem;
        ok_eq(x.get_memory_info(&mem), 1, "result");
        ok_eq(mem.slot_count, 2u, "slots");
        ok_eq(mem.total_mb, 8192u, "total");
        ok_str(mem.slot_name[1], "ChannelB-DIMM0", "slot 1 name");
    }

    // The record carries input as well as output: the ids go in for mode 1, and the same record,
    // with its results still in it, goes on to mode 0 with a channel and drive filled in.
    IdeRaidInfo r;
    std::memset(&r, 0, sizeof r);
    r.vendor_id = 0x8086;
    r.device_id = 0x3A22;
    ok_eq(x.get_ide_raid_info(&r, 1), 1, "GetIdeRaidInfo mode 1");
    ok_eq(r.ahci_base, 0xF9EFC000u, "GetIdeRaidInfo mode 1: AHCI base");
    ok_eq(r.io_base[0], 0x9C00, "GetIdeRaidInfo mode 1: I/O base 0");
    r.channel = 1;
    r.drive = 0;
    {
        wtest::Context ctx("GetIdeRaidInfo mode 0, port 2");
        ok_eq(x.get_ide_raid_info(&r, 0), 1, "result");
        ok_str(r.model, "INTEL SSDSA2CW120G3", "model");
        ok_str(r.serial, "CVPR109301UZ120LGN", "serial");
        ok_eq(r.current_speed, 2, "current speed");
    }
    ok_eq(x.is_enable_pata(1), 1, "IsEnablePATA (no rule fits ICH10R)");
    (void)machine;
}

// Runs with the service stopped. Outputs are filled with the pattern first, because a call that
// fails for want of the driver has to return 0 and also leave the caller's memory alone.
void test_without_service() {
    PciInfo info;
    std::memset(&info, UNTOUCHED_BYTE, sizeof info);
    ok_eq(x.get_pci_info(&info, 1), 0, "GetPciInfo");
    ok_fill(&info, sizeof info, UNTOUCHED_BYTE, "GetPciInfo: the record");
    uint8_t out[4096];
    std::memset(out, UNTOUCHED_BYTE, sizeof out);
    uint16_t length = 0xA5A5;
    ok_eq(x.read_pci_bus_data(0, 0, 0, 0, out, 0), 0, "ReadPciBusData");
    ok_eq(x.read_pci_bus_data_ex(0, 0, 0, out, &length), 0, "ReadPciBusDataEx");
    ok_eq(length, 0xA5A5, "ReadPciBusDataEx: the length");
    ok_eq(x.read_spd(out, 0), 0, "ReadSPD");
    // One check covers three calls, since both configuration reads and ReadSPD were given the same
    // buffer.
    ok_fill(out, sizeof out, UNTOUCHED_BYTE, "ReadSPD: the output");
    uint32_t turbo = 0xA5A5A5A5u;
    ok_eq(x.get_turbo_memory_size(&turbo), 0, "GetTurboMemorySize");
    ok_eq(turbo, 0xA5A5A5A5u, "GetTurboMemorySize: the size");
    IdeRaidInfo r;
    std::memset(&r, UNTOUCHED_BYTE, sizeof r);
    ok_eq(x.get_ide_raid_info(&r, 1), 0, "GetIdeRaidInfo mode 1");
    ok_eq(x.get_ide_raid_info(&r, 0), 0, "GetIdeRaidInfo mode 0");
    ok_fill(&r, sizeof r, UNTOUCHED_BYTE, "GetIdeRaidInfo: the record");
    ok_eq(x.is_enable_pata(1), 0, "IsEnablePATA");

    // Without the driver the SMBIOS table is Wine's own 'RSMB' answer, which
    // (Wine 8) has no memory structures: the system's total, rounded up.
    MemoryInfo mem;
    // GlobalMemoryStatusEx fails unless dwLength is set before the call.
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    GlobalMemoryStatusEx(&status);
    uint32_t physical_mb = static_cast<uint32_t>(status.ullTotalPhys / 1048576);
    ok_eq(x.get_memory_info(&mem), 1, "GetMemoryInfo");
    ok_eq(mem.slot_count, 0u, "GetMemoryInfo: slots");
    // The rounding goes to the next multiple of 256 even from an exact one: 8100 MB gives (31 + 1)
    // * 256 = 8192, and 8192 MB gives 8448.
    ok_eq(mem.total_mb, (physical_mb / 256 + 1) * 256, "GetMemoryInfo: total, of %u MB physical", physical_mb);
    CpuInfo cpu;
    int tries = 0;
    ok_eq(cpu_type_measured(x.get_cpu_type, &cpu, &tries), 1, "GetCpuType");
    ok(cpu.vendor[0] != 0, "GetCpuType: a vendor");
    ok(cpu.clock > 0, "GetCpuType: clock %u of '%s' (in %d of at most %d calls)", cpu.clock, cpu.brand, tries,
       CPU_CLOCK_TRIES);
}
}  // namespace

int main() {
    // Every later call goes through x, so there is nothing to run when the binding fails.
    if (!load_and_bind(bind)) return wtest::finish();

    const char* machine = machine_path("p6t6-pci-t430-smbios-surface-rsmb");
    ok(set_machine_dir(machine), "MachineDir set to %s", machine);
    // The stop belongs to the same branch as the start, so it is asked for only after a successful
    // start. The checks without the service come last because they rely on it being gone.
    if (ok_eq(x.start(), 1, "service started")) {
        test_with_driver(machine);
        ok_eq(x.stop(), 1, "service stopped and deleted");
    }
    test_without_service();
    return wtest::finish();
}
