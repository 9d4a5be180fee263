// The SMBIOS exports of the real vxhwapi.dll under Wine.
//
//   vxhw_smbios_dll service MACHINE       through the driver stand-in on a machine
//                                         of VX_MACHINES
//   vxhw_smbios_dll firmware DUMP_FILE    without the service, on Wine's own 'RSMB'
//                                         answer (saved to DUMP_FILE); prints the
//                                         decoded strings for check_firmware.py
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "library.h"
#include "machines.h"
#include "vectors.h"
#include "vxhwapi.h"
#include "wtest.h"

namespace {

// Entry points looked up by name at run time. Nothing checks these hand-written signatures against
// the DLL: export_of casts to whatever type the field has, so a change to an exported function
// must be repeated here.
struct Exports {
    int32_t (*start_service)();
    int32_t (*stop_service)();
    int32_t (*dmi_information)(DmiEntryPoint*);
    int32_t (*smbios_structure)(const DmiEntryPoint*, void*);
    int32_t (*structure_index)(const void*, uint16_t, uint16_t*, uint8_t, int32_t);
    int32_t (*dmi_type)(uint16_t, void*, uint32_t, const DmiEntryPoint*, int32_t);
};

Exports api;

// Reports each missing export by name and returns false if there is one. Both modes stop on false,
// which is why they can call through api without testing the pointers again.
bool load_exports() {
    HMODULE dll = load_library();
    if (!ok(dll != nullptr, "vxhwapi.dll loads, error %lu", GetLastError())) return false;
    api.start_service = export_of<decltype(api.start_service)>(dll, "StartVxhwService");
    api.stop_service = export_of<decltype(api.stop_service)>(dll, "StopVxhwService");
    api.dmi_information = export_of<decltype(api.dmi_information)>(dll, "GetDmiInformation");
    api.smbios_structure = export_of<decltype(api.smbios_structure)>(dll, "GetSmbiosStructure");
    api.structure_index = export_of<decltype(api.structure_index)>(dll, "GetStructureIndex");
    api.dmi_type = export_of<decltype(api.dmi_type)>(dll, "GetDmiType");
    // found and names are matched by index, so both must list the exports in the same order, and
    // the loop bound of 6 must grow with them.
    const void* found[] = {reinterpret_cast<void*>(api.start_service),   reinterpret_cast<void*>(api.stop_service),
                           reinterpret_cast<void*>(api.dmi_information), reinterpret_cast<void*>(api.smbios_structure),
                           reinterpret_cast<void*>(api.structure_index), reinterpret_cast<void*>(api.dmi_type)};
    const char* const names[] = {"StartVxhwService",   "StopVxhwService",   "GetDmiInformation",
                                 "GetSmbiosStructure", "GetStructureIndex", "GetDmiType"};
    bool all = true;
    // ok() stands left of && so that it runs for each export. The other way round, the first
    // missing one would short-circuit the rest and hide their names.
    for (int i = 0; i < 6; ++i) all = ok(found[i] != nullptr, "%s exported", names[i]) && all;
    return all;
}

// ---- through the driver stand-in ------------------------------------------------------

int run_service(const char* name) {
    if (!load_exports()) return wtest::finish();
    const char* machine = machine_path(name);
    ok(set_machine_dir(machine), "MachineDir %s", machine);
    // Without a running service the expected values below could not be met, so the run ends here
    // with this one failure.
    if (!ok_eq(api.start_service(), 1, "StartVxhwService")) return wtest::finish();

    DmiEntryPoint e;
    // The 0x5A fill makes a field the library does not write show up as a wrong value instead of
    // stray stack contents.
    std::memset(&e, 0x5A, sizeof e);
    ok_eq(api.dmi_information(&e), 1, "GetDmiInformation");
    ok_bytes(e.anchor, "_DMI_", 5, "anchor");
    ok_eq(e.table_address, 0xF1000u, "table address");
    ok_eq(e.table_length, 2736, "table length");
    ok_eq(e.structure_count, 69, "structure count");
    ok_eq(e.revision, 0x27, "revision");
    // GetSmbiosStructure is given no buffer size, so the buffer has to be as long as the
    // table_length of the same entry that is passed to it.
    Bytes table(e.table_length, 0);
    ok_eq(api.smbios_structure(&e, table.data()), 1, "GetSmbiosStructure");
    Bytes dump = laptop_table();
    // The byte comparison reads dump.size() bytes from both buffers, so it may only run once the
    // lengths are known to agree.
    if (ok_eq(table.size(), dump.size(), "table read through the driver: length"))
        ok_bytes(table.data(), dump.data(), dump.size(), "table read through the driver: bytes");

    DmiBiosRecord bios;
    // A last argument of 1 searches from the start of the table; 0 goes on after the structure
    // found last.
    ok_eq(api.dmi_type(0, &bios, sizeof bios, &e, 1), 1, "type 0");
    ok_str(bios.vendor, "LENOVO", "type 0 vendor");
    ok_str(bios.release_date, "08/07/2012", "type 0 release date");
    DmiBaseboardRecord board;
    ok_eq(api.dmi_type(2, &board, sizeof board, &e, 1), 1, "type 2");
    ok_str(board.serial, "1ZLMB27R0V2", "type 2 serial");
    DmiMemoryDeviceRecord dimm;
    const char* locators[] = {"ChannelA-DIMM0", "ChannelB-DIMM0"};
    for (int i = 0; i < 2; ++i) {
        wtest::Context ctx("type 17 #%d", i);
        // i == 0 passes 1 on the first round and 0 on the second, so the second call continues
        // behind ChannelA-DIMM0 and finds ChannelB-DIMM0.
        ok_eq(api.dmi_type(17, &dimm, sizeof dimm, &e, i == 0), 1, "found");
        ok_str(dimm.device_locator, locators[i], "locator");
    }
    // Continuing once more returns 0, which shows that the search ends at the table's end and does
    // not start over with the first device.
    ok_eq(api.dmi_type(17, &dimm, sizeof dimm, &e, 0), 0, "third memory device");

    ok_eq(api.stop_service(), 1, "StopVxhwService");
    // The service is gone: the entry with an address can no longer be read.
    ok_eq(api.smbios_structure(&e, table.data()), 0, "GetSmbiosStructure without the service");
    return wtest::finish();
}

// ---- Wine's own firmware table --------------------------------------------------------

typedef UINT(WINAPI* FirmwareTableFn)(DWORD, DWORD, PVOID, DWORD);

// Writes one line such as "field bios.vendor=LENOVO". The value is printed as it is, without
// quoting or escaping.
void print_field(const char* name, const char* value) {
    std::printf("field %s=%s\n", name, value);
}

// Fetches the raw answer from Windows' own interface first, then compares what the DLL returns
// with it. The service is not started in this mode, which forces the DLL onto its firmware path.
int run_firmware(const char* dump_file) {
    if (!load_exports()) return wtest::finish();
    // Looked up at run time, so a kernel32 without the function gives a failed check and not a
    // program that does not load.
    auto firmware = reinterpret_cast<FirmwareTableFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetSystemFirmwareTable")));
    if (!ok(firmware != nullptr, "GetSystemFirmwareTable")) return wtest::finish();
    // The letters 'R', 'S', 'M', 'B' as 0x52, 0x53, 0x4D, 0x42, with the first one in the highest
    // byte.
    const DWORD rsmb = 0x52534D42;
    // A null buffer of size 0 makes the call return the size needed; the second call copies and
    // returns the number of bytes written, hence the comparison with size.
    UINT size = firmware(rsmb, 0, nullptr, 0);
    Bytes answer(size);
    ok(size >= 8, "'RSMB' answer of %u bytes holds its header", size);
    ok_eq(firmware(rsmb, 0, answer.data(), size), size, "'RSMB' answer copied");
    HANDLE f = CreateFileA(dump_file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD put = 0;
    // A dump that cannot be created counts as a failure, but the checks of the DLL still run,
    // since they use the answer in memory.
    if (ok(f != INVALID_HANDLE_VALUE, "%s created (error %lu)", dump_file, GetLastError())) {
        ok(WriteFile(f, answer.data(), size, &put, nullptr), "%s written (error %lu)", dump_file, GetLastError());
        ok_eq(put, size, "bytes saved to %s", dump_file);
        CloseHandle(f);
    }

    // The device is not there (no service): everything comes from 'RSMB'.
    DmiEntryPoint e;
    std::memset(&e, 0x5A, sizeof e);
    ok_eq(api.dmi_information(&e), 1, "GetDmiInformation");
    std::printf("entry address=%u count=%u length=%u revision=%u\n", e.table_address, e.structure_count, e.table_length,
                e.revision);
    Bytes table(e.table_length, 0);
    ok_eq(api.smbios_structure(&e, table.data()), 1, "GetSmbiosStructure");
    // Guards the comparison below, which starts 8 bytes into the answer: a table of 1071 bytes
    // needs an answer of at least 1079.
    if (ok(size >= 8u + e.table_length, "the answer of %u bytes holds the table of %u after its header", size,
           e.table_length))
        ok_bytes(table.data(), answer.data() + 8, e.table_length, "table against the answer after its header");

    uint16_t offset = 0;
    int count = 0;
    // first is 1 for the opening call only and 0 afterwards. The structures are counted by walking
    // because an entry taken from a firmware answer carries a structure count of 0, as
    // smbios_inproc.cpp checks.
    for (int first = 1; api.structure_index(table.data(), e.table_length, &offset, e.revision, first); first = 0)
        ++count;
    std::printf("structures %d\n", count);

    DmiBiosRecord bios;
    if (ok_eq(api.dmi_type(0, &bios, sizeof bios, &e, 1), 1, "type 0")) {
        print_field("bios.vendor", bios.vendor);
        print_field("bios.version", bios.version);
        print_field("bios.release_date", bios.release_date);
    }
    DmiSystemRecord sys;
    if (ok_eq(api.dmi_type(1, &sys, sizeof sys, &e, 1), 1, "type 1")) {
        print_field("system.manufacturer", sys.manufacturer);
        print_field("system.product", sys.product);
        print_field("system.version", sys.version);
        print_field("system.serial", sys.serial);
        char uuid[33];
        // Each round writes two digits and a terminator, and the next round overwrites that
        // terminator. The last one lands at index 32, hence 33 bytes. The digits follow the
        // record's byte order, without dashes.
        for (int i = 0; i < 16; ++i) std::snprintf(uuid + 2 * i, 3, "%02x", sys.uuid[i]);
        print_field("system.uuid", uuid);
    }
    DmiBaseboardRecord board;
    // Types 0 and 1 must be present, but a baseboard (type 2) or an enclosure (type 3) is
    // optional: if one is missing its fields are not printed and no check fails.
    if (api.dmi_type(2, &board, sizeof board, &e, 1) == 1) {
        print_field("board.manufacturer", board.manufacturer);
        print_field("board.product", board.product);
        print_field("board.version", board.version);
        print_field("board.serial", board.serial);
    }
    DmiEnclosureRecord chassis;
    if (api.dmi_type(3, &chassis, sizeof chassis, &e, 1) == 1) {
        print_field("chassis.manufacturer", chassis.manufacturer);
        print_field("chassis.version", chassis.version);
        print_field("chassis.serial", chassis.serial);
        print_field("chassis.asset_tag", chassis.asset_tag);
    }
    return wtest::finish();
}

}  // namespace

// Both modes need exactly one argument after their name. Anything else prints the usage and
// returns 2 without loading the DLL.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "service") == 0) return run_service(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "firmware") == 0) return run_firmware(argv[2]);
    std::printf("usage: vxhw_smbios_dll service MACHINE | firmware DUMP_FILE\n");
    return 2;
}
