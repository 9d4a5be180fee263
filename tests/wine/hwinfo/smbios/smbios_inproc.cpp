// The SMBIOS exports in-process: tables in the simulated machine's physical
// memory and in firmware-table answers made from the real vectors, the
// fallbacks without the device, and broken answers. Expected strings are
// dmidecode's reading of the same tables.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "vectors.h"
#include "vxhwapi.h"
#include "wtest.h"

namespace {

// Machines for the special cases (bad anchor, table across blocks, broken answers) are found under
// VX_SMBIOS_MACHINES, apart from those harness_machine_path finds.
std::string smbios_machine(const char* name) {
    return host_path("VX_SMBIOS_MACHINES", name);
}

// A machine with the device answering from it and its firmware tables.
void use_machine(const std::string& folder) {
    // Memory and firmware tables are switched together, so a test does not inherit the firmware
    // answer of the one before it.
    ok(harness_use_machine(folder.c_str()), "machine %s", folder.c_str());
    harness_attach_firmware(folder.c_str());
}

// Device absent, firmware tables from folder.
void without_device(const std::string& folder) {
    harness_no_device();
    harness_attach_firmware(folder.c_str());
}

// With 0x5A in every byte a test can tell a field the library wrote from one it left alone, and
// can check that a failed call changed nothing.
DmiEntryPoint filled_entry() {
    DmiEntryPoint e;
    std::memset(&e, 0x5A, sizeof e);
    return e;
}

// Structures the walk of GetStructureIndex visits.
int count_structures(const Bytes& table, uint8_t revision) {
    // Starts at a value other than 0, so that the 0 checked after the walk must have been written
    // by the library.
    uint16_t offset = 0xFFFF;
    int count = 0;
    for (int first = 1; GetStructureIndex(table.data(), static_cast<uint16_t>(table.size()), &offset, revision, first);
         first = 0) {
        // Ends a walk that does not advance. The count is then 4097, which fails the caller's
        // comparison instead of hanging the test.
        if (++count > 4096) break;
    }
    ok_eq(offset, 0, "offset at the end of the walk");
    return count;
}

// Reads the table an entry describes into a buffer of exactly its length. Bytes the library does
// not write stay 0xEE, so a partial copy fails the caller's comparison.
Bytes copy_table(const DmiEntryPoint& e) {
    Bytes table(e.table_length, 0xEE);
    ok_eq(GetSmbiosStructure(&e, table.data()), 1, "GetSmbiosStructure");
    return table;
}

// One table against another: its length, then its bytes.
void check_table(const Bytes& got, const Bytes& want, const char* what) {
    wtest::Context ctx("%s", what);
    if (ok_eq(got.size(), want.size(), "length")) ok_bytes(got.data(), want.data(), want.size(), "bytes");
}

// ---- the table in physical memory ---------------------------------------------------

void test_entry_point_in_bios_area() {
    // This machine has two different tables: 2736 bytes, revision 0x27, in physical memory and
    // 1071 bytes, revision 0x32, in its firmware answer. The values below therefore also prove
    // that memory is preferred when it holds an anchor.
    use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
    DmiEntryPoint e = filled_entry();
    ok_eq(GetDmiInformation(&e), 1, "GetDmiInformation");
    ok_bytes(e.anchor, "_DMI_", 5, "anchor");
    ok_eq(e.table_address, 0xF1000u, "table address");
    ok_eq(e.table_length, 2736, "table length");      // dmidecode: 2736 bytes
    ok_eq(e.structure_count, 69, "structure count");  // dmidecode: 69 structures
    ok_eq(e.revision, 0x27, "revision");              // SMBIOS 2.7
    // Checked after the scan and again after the table read, so a leaked handle can be traced to
    // one of the two.
    ok_eq(harness_open_handles(), 0, "handles left open");

    Bytes table = copy_table(e);
    check_table(table, laptop_table(), "table against the dump");
    // The walk finds its own count, which must agree with the structure count stated in the entry
    // point.
    ok_eq(count_structures(table, e.revision), 69, "structures walked");
    ok_eq(harness_open_handles(), 0, "handles left open");
}

// Decodes single structures by type. A last argument of 1 starts at the table's beginning and 0
// continues behind the previous hit, so the three type 17 calls depend on their order and on no
// other search coming between them.
void test_records_from_physical_memory() {
    use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
    DmiEntryPoint e = filled_entry();
    ok_eq(GetDmiInformation(&e), 1, "GetDmiInformation");

    {
        wtest::Context ctx("type 1");
        DmiSystemRecord sys;
        ok_eq(GetDmiType(1, &sys, sizeof sys, &e, 1), 1, "found");
        ok_str(sys.manufacturer, "LENOVO", "manufacturer");
        ok_str(sys.product, "2347A49", "product");
        ok_str(sys.version, "ThinkPad T430", "version");
        ok_str(sys.serial, "PBKGNED", "serial");
    }

    // Each memory device in table order, then the end of the walk.
    DmiMemoryDeviceRecord dimm;
    {
        wtest::Context ctx("first type 17");
        ok_eq(GetDmiType(17, &dimm, sizeof dimm, &e, 1), 1, "found");
        ok_str(dimm.device_locator, "ChannelA-DIMM0", "locator");
        ok_eq(dimm.size, 4096, "size");
        ok_eq(dimm.speed, 1600, "speed");
        ok_str(dimm.part_number, "HMT351S6CFR8C-PB", "part number");
    }
    {
        wtest::Context ctx("second type 17");
        ok_eq(GetDmiType(17, &dimm, sizeof dimm, &e, 0), 1, "found");
        ok_str(dimm.device_locator, "ChannelB-DIMM0", "locator");
        ok_str(dimm.bank_locator, "BANK 2", "bank");
    }
    ok_eq(GetDmiType(17, &dimm, sizeof dimm, &e, 0), 0, "third type 17");

    // Type 15 exists but has no record; a record one byte short is refused.
    uint8_t record[sizeof(DmiProcessorRecord)];
    std::memset(record, 0xAB, sizeof record);
    // Finding a type without a record layout still returns 1. The buffer is not refilled before
    // the 0xAB check below, so that check also shows that this call wrote nothing into it.
    ok_eq(GetDmiType(15, record, sizeof record, &e, 1), 1, "type 15");
    // Type 4 is present, as the full-sized call further down shows, so the 0 here can only come
    // from the size being one byte short.
    ok_eq(GetDmiType(4, record, sizeof(DmiProcessorRecord) - 1, &e, 1), 0, "short record");
    ok_fill(record, sizeof record, 0xAB, "short record: its bytes");
    ok_eq(GetDmiType(4, nullptr, sizeof(DmiProcessorRecord), &e, 1), 0, "null record");
    DmiProcessorRecord cpu;
    ok_eq(GetDmiType(4, &cpu, sizeof cpu, &e, 1), 1, "type 4");
    ok_str(cpu.version, "Intel(R) Core(TM) i5-3320M CPU @ 2.60GHz", "type 4 version");
    ok_eq(harness_open_handles(), 0, "handles left open");
}

// The 15 bytes of an entry point must add up to 0 modulo 256. Finding the text "_DMI_" with a
// wrong sum must not end the scan, which has to go on to the valid entry point.
void test_bad_checksum_anchor_is_skipped() {
    use_machine(smbios_machine("smbios-bad-anchor"));
    DmiEntryPoint e = filled_entry();
    ok_eq(GetDmiInformation(&e), 1, "GetDmiInformation");
    ok_eq(e.table_address, 0xF1000u, "table address (the good anchor's)");
    check_table(copy_table(e), laptop_table(), "table");
}

// A table that begins 2 KiB before the end of its 64 KiB block is read on
// from the following block.
void test_table_across_blocks() {
    use_machine(smbios_machine("smbios-straddle"));
    DmiEntryPoint e = filled_entry();
    ok_eq(GetDmiInformation(&e), 1, "GetDmiInformation");
    // From 0xFF800 there are 2048 bytes left before 0x100000. The table has 2736, so the remaining
    // 688 come from the next block.
    ok_eq(e.table_address, 0xFF800u, "table address");
    // The counter already includes the reads of the anchor scan, so only the difference belongs to
    // the table: one request for each of the two blocks.
    unsigned before = harness_requests();
    check_table(copy_table(e), laptop_table(), "table across the block end");
    ok_eq(harness_requests() - before, 2u, "block reads");
    DmiMemoryDeviceRecord dimm;
    ok_eq(GetDmiType(17, &dimm, sizeof dimm, &e, 1), 1, "type 17");
    ok_str(dimm.device_locator, "ChannelA-DIMM0", "type 17 locator");
}

// ---- the firmware table interface ---------------------------------------------------------

void test_no_anchor_uses_firmware_table() {
    // The BIOS area is there but holds no anchor: every address is read.
    use_machine(harness_machine_path("firmware-only"));
    DmiEntryPoint e = filled_entry();
    ok_eq(GetDmiInformation(&e), 1, "GetDmiInformation");
    // The area of 64 KiB is read in steps of 16 bytes: 65536 / 16 = 4096 requests. The total is
    // compared directly, so this relies on the count starting afresh with the machine.
    ok_eq(harness_requests(), 4096u, "BIOS area reads");
    // Address 0 marks an entry that came from the firmware table; GetSmbiosStructure and
    // GetDmiType then read that table and not physical memory.
    ok_eq(e.table_address, 0u, "table address");
    // The header of the firmware answer has no structure count, so the field is set to 0. Callers
    // have to walk the table to count.
    ok_eq(e.structure_count, 0, "structure count");
    ok_eq(e.table_length, 1071, "table length");
    ok_eq(e.revision, 0x32, "revision");
    // The firmware path writes address, count, length and revision only, so the anchor cannot be
    // used to tell whether an entry is valid.
    ok_fill(e.anchor, 6, 0x5A, "anchor, left as it was");
    ok_eq(e.following, 0x5A, "byte after the anchor, left as it was");
    Bytes answer = read_vector("rsmb-jeffgerlap-3.2.0.bin");
    // The size check also protects begin() + 8. 1079 bytes less the header leave the 1071 stated
    // in the entry.
    if (ok_eq(answer.size(), 1079u, "size of the 'RSMB' vector"))
        check_table(copy_table(e), Bytes(answer.begin() + 8, answer.end()), "table without the 8-byte header");
}

void test_without_device() {
    std::string composite = harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb");
    use_machine(composite);
    // Taken while the device still answers, so it holds the physical address of the 2736-byte
    // table and serves as the outdated entry further down.
    DmiEntryPoint kept = filled_entry();
    ok_eq(GetDmiInformation(&kept), 1, "GetDmiInformation with the device");
    ok(kept.table_address != 0, "an entry with an address");

    without_device(composite);
    DmiEntryPoint e = filled_entry();
    {
        wtest::Context ctx("from the firmware table");
        ok_eq(GetDmiInformation(&e), 1, "GetDmiInformation");
        ok_eq(e.table_address, 0u, "table address");
        // The same folder gave 2736 with the device present; 1071 shows that the table now comes
        // from the firmware answer.
        ok_eq(e.table_length, 1071, "table length");
        ok_eq(e.revision, 0x32, "revision");
    }
    DmiSystemRecord sys;
    {
        wtest::Context ctx("type 1");
        ok_eq(GetDmiType(1, &sys, sizeof sys, &e, 1), 1, "found");
        ok_str(sys.manufacturer, "Microsoft Corporation", "manufacturer");
        ok_str(sys.product, "Surface Laptop 3", "product");
        ok_str(sys.serial, "023078193757", "serial");
    }
    DmiMemoryDeviceRecord dimm;
    ok_eq(GetDmiType(17, &dimm, sizeof dimm, &e, 1), 1, "type 17");
    ok_str(dimm.bank_locator, "P0 CHANNEL A", "type 17 bank");

    // An entry kept from earlier with an address cannot be read now.
    Bytes table(kept.table_length, 0xEE);
    // A firmware table is attached and could be read, but the non-zero address rules it out.
    // Falling back here would hand the caller a different table from the one the entry describes.
    ok_eq(GetSmbiosStructure(&kept, table.data()), 0, "physical table without the device");
    ok_fill(table.data(), table.size(), 0xEE, "physical table without the device: the buffer");
    // sys still holds the record decoded above, so it is refilled to make a write by the failing
    // call visible.
    std::memset(&sys, 0xAB, sizeof sys);
    ok_eq(GetDmiType(1, &sys, sizeof sys, &kept, 1), 0, "GetDmiType without the device");
    ok_fill(&sys, sizeof sys, 0xAB, "GetDmiType without the device: the record");

    // Neither the device nor the firmware-table function.
    harness_attach_firmware(nullptr);
    DmiEntryPoint none = filled_entry();
    ok_eq(GetDmiInformation(&none), 0, "GetDmiInformation with nothing to find");
    ok_fill(&none, sizeof none, 0x5A, "GetDmiInformation with nothing to find: the entry");
    ok_eq(harness_open_handles(), 0, "handles left open");
}

// Expected values for one machine whose table is reachable only through the firmware answer.
// structures is compared with a walk, since the entry's own count is 0 on that path.
struct FirmwareMachine {
    const char* name;
    uint16_t length;
    uint8_t revision;
    int structures;  // dmidecode's count
    const char* manufacturer;
    const char* product;
};

void test_firmware_answers_of_real_tables() {
    const FirmwareMachine machines[] = {
        {"smbios-rsmb-laptop", 2736, 0x27, 69, "LENOVO", "2347A49"},
        {"smbios-rsmb-workstation", 5525, 0x30, 99, "Dell Inc.", "Precision Tower 3620"},
        {"smbios-rsmb-server", 3894, 0x30, 102, "Supermicro", "Super Server"},
    };
    for (const FirmwareMachine& m : machines) {
        wtest::Context ctx("%s", m.name);
        // The device opens but its memory is empty: the first read fails and
        // ends the scan.
        use_machine(smbios_machine(m.name));
        DmiEntryPoint e = filled_entry();
        ok_eq(GetDmiInformation(&e), 1, "GetDmiInformation");
        // A read that fails ends the scan after one request, whereas readable memory without an
        // anchor is scanned to the end with 4096. Both lead to the firmware table.
        ok_eq(harness_requests(), 1u, "requests (the scan ends at the failed read)");
        ok_eq(e.table_length, m.length, "table length");
        ok_eq(e.revision, m.revision, "revision");
        Bytes table = copy_table(e);
        ok_eq(count_structures(table, e.revision), m.structures, "structures walked");
        DmiSystemRecord sys;
        ok_eq(GetDmiType(1, &sys, sizeof sys, &e, 1), 1, "type 1");
        ok_str(sys.manufacturer, m.manufacturer, "type 1 manufacturer");
        ok_str(sys.product, m.product, "type 1 product");
    }
}

void test_broken_firmware_answers() {
    // Shorter than its 8-byte header: no entry point, the record untouched.
    without_device(smbios_machine("smbios-rsmb-short"));
    DmiEntryPoint e = filled_entry();
    {
        wtest::Context ctx("short answer");
        ok_eq(GetDmiInformation(&e), 0, "GetDmiInformation");
        ok_fill(&e, sizeof e, 0x5A, "the entry");
        // GetDmiInformation gave no entry, so one is made by hand with address 0. It shows that
        // GetSmbiosStructure checks the answer's size itself and does not depend on the earlier
        // call having failed.
        DmiEntryPoint zero_address = filled_entry();
        zero_address.table_address = 0;
        zero_address.table_length = 16;
        Bytes table(16, 0xEE);
        ok_eq(GetSmbiosStructure(&zero_address, table.data()), 0, "GetSmbiosStructure");
        ok_fill(table.data(), table.size(), 0xEE, "the buffer");
    }

    // The header states more than the answer holds.
    without_device(smbios_machine("smbios-rsmb-overlong"));
    e = filled_entry();
    Bytes table;
    DmiSystemRecord sys;
    {
        wtest::Context ctx("overlong answer");
        // The length is taken from the header without comparing it with the answer's real size, so
        // success here does not mean the table can be read. That comparison comes with the table
        // read, which fails below.
        ok_eq(GetDmiInformation(&e), 1, "GetDmiInformation (the entry from the header)");
        ok_eq(e.table_length, 7483, "stated length");
        // Sized by the stated 7483 bytes, as a caller would do, and refilled so that a partial
        // copy would be seen.
        table.assign(e.table_length, 0xEE);
        ok_eq(GetSmbiosStructure(&e, table.data()), 0, "GetSmbiosStructure");
        ok_fill(table.data(), table.size(), 0xEE, "the buffer");
        ok_eq(GetDmiType(1, &sys, sizeof sys, &e, 1), 0, "GetDmiType");
    }

    // A caller's entry with nonsense in it: an address nobody can read.
    use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
    DmiEntryPoint nonsense = filled_entry();
    // Start and length together run past 32 bits: 0xFFFFFFF0 + 0xFFFF would wrap round to 0xFFEF.
    // The read has to fail and not end up in low memory.
    nonsense.table_address = 0xFFFFFFF0;
    nonsense.table_length = 0xFFFF;
    table.assign(0xFFFF, 0xEE);
    ok_eq(GetSmbiosStructure(&nonsense, table.data()), 0, "unreadable address");
    ok_eq(GetDmiType(0, &sys, sizeof sys, &nonsense, 1), 0, "GetDmiType on an unreadable address");
    // Null arguments are refused with 0. The device is present here, so its absence cannot be the
    // reason.
    ok_eq(GetSmbiosStructure(nullptr, table.data()), 0, "GetSmbiosStructure of a null entry");
    ok_eq(GetSmbiosStructure(&nonsense, nullptr), 0, "GetSmbiosStructure into a null buffer");
    ok_eq(GetDmiInformation(nullptr), 0, "GetDmiInformation of a null entry");
    ok_eq(harness_open_handles(), 0, "handles left open");
}

// ---- the shared walk -------------------------------------------------------------------------

void test_walk_position_is_the_shared_one() {
    // No machine is chosen: GetStructureIndex works only on the caller's buffer and on the
    // position kept in hw_shared.
    Bytes table = laptop_table();
    uint16_t length = static_cast<uint16_t>(table.size());
    uint16_t offset = 0xFFFF;
    ok_eq(GetStructureIndex(table.data(), length, &offset, 0x27, 1), 1, "first step");
    ok_eq(offset, 0, "first structure");
    // 16 bytes, "TPM INFO", "System Reserved"
    ok_eq(hw_shared.walk_position, 0x2A, "position after the first structure");
    ok_eq(GetStructureIndex(table.data(), length, &offset, 0x27, 0), 1, "second step");
    ok_eq(offset, 0x2A, "second structure");
    // The second step has already moved past 0x2A. Getting that structure again proves that the
    // position is read from hw_shared on each step, not from offset or a private copy.
    hw_shared.walk_position = 0x2A;  // as another process would leave it
    ok_eq(GetStructureIndex(table.data(), length, &offset, 0x27, 0), 1, "step from the shared position");
    ok_eq(offset, 0x2A, "structure at the shared position");
    // A position equal to the length is the end of the walk: the step returns 0 and sets offset
    // back to 0.
    hw_shared.walk_position = length;
    ok_eq(GetStructureIndex(table.data(), length, &offset, 0x27, 0), 0, "step at the end");
    ok_eq(offset, 0, "offset after the end");
    // first is 1 in both null calls, so the end position left above cannot be what makes them
    // return 0.
    ok_eq(GetStructureIndex(table.data(), length, nullptr, 0x27, 1), 0, "null offset");
    ok_eq(GetStructureIndex(nullptr, length, &offset, 0x27, 1), 0, "null table");
    ok_eq(offset, 0, "offset after a null table");
}

}  // namespace

// The harness keeps its machine and firmware tables between tests, so each test that needs them
// selects its own at the start. A new test must do the same.
int main() {
    test_entry_point_in_bios_area();
    test_records_from_physical_memory();
    test_bad_checksum_anchor_is_skipped();
    test_table_across_blocks();
    test_no_anchor_uses_firmware_table();
    test_without_device();
    test_firmware_answers_of_real_tables();
    test_broken_firmware_answers();
    test_walk_position_is_the_shared_one();
    return wtest::finish();
}
