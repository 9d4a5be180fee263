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

std::string smbios_machine(const char* name) { return host_path("VX_SMBIOS_MACHINES", name); }

// A machine with the device answering from it and its firmware tables.
void use_machine(const std::string& folder) {
    ok(harness_use_machine(folder.c_str()), "machine %s", folder.c_str());
    harness_attach_firmware(folder.c_str());
}

// Device absent, firmware tables from folder.
void without_device(const std::string& folder) {
    harness_no_device();
    harness_attach_firmware(folder.c_str());
}

DmiEntryPoint filled_entry() {
    DmiEntryPoint e;
    std::memset(&e, 0x5A, sizeof e);
    return e;
}

bool all_bytes(const void* p, size_t size, uint8_t value) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < size; ++i)
        if (b[i] != value) return false;
    return true;
}

// Structures the walk of GetStructureIndex visits.
int count_structures(const Bytes& table, uint8_t revision) {
    uint16_t offset = 0xFFFF;
    int count = 0;
    for (int first = 1; GetStructureIndex(table.data(), static_cast<uint16_t>(table.size()), &offset,
                                          revision, first);
         first = 0) {
        if (++count > 4096) break;
    }
    ok(offset == 0, "offset at the end %u", offset);
    return count;
}

Bytes copy_table(const DmiEntryPoint& e) {
    Bytes table(e.table_length, 0xEE);
    ok(GetSmbiosStructure(&e, table.data()) == 1, "GetSmbiosStructure");
    return table;
}

// ---- the table in physical memory ---------------------------------------------------

void test_entry_point_in_bios_area() {
    use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
    DmiEntryPoint e = filled_entry();
    ok(GetDmiInformation(&e) == 1, "GetDmiInformation");
    ok(std::memcmp(e.anchor, "_DMI_", 5) == 0, "anchor %.5s", e.anchor);
    ok(e.table_address == 0xF1000, "address %08x", e.table_address);
    ok(e.table_length == 2736, "length %u", e.table_length);  // dmidecode: 2736 bytes
    ok(e.structure_count == 69, "count %u", e.structure_count);  // dmidecode: 69 structures
    ok(e.revision == 0x27, "revision %02x", e.revision);        // SMBIOS 2.7
    ok(harness_open_handles() == 0, "handles left open %d", harness_open_handles());

    Bytes table = copy_table(e);
    ok(table == laptop_table(), "table as in the dump");
    ok(count_structures(table, e.revision) == 69, "walk");
    ok(harness_open_handles() == 0, "handles left open %d", harness_open_handles());
}

void test_records_from_physical_memory() {
    use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
    DmiEntryPoint e = filled_entry();
    ok(GetDmiInformation(&e) == 1, "GetDmiInformation");

    DmiSystemRecord sys;
    ok(GetDmiType(1, &sys, sizeof sys, &e, 1) == 1, "type 1");
    ok(std::strcmp(sys.manufacturer, "LENOVO") == 0, "manufacturer %s", sys.manufacturer);
    ok(std::strcmp(sys.product, "2347A49") == 0, "product %s", sys.product);
    ok(std::strcmp(sys.version, "ThinkPad T430") == 0, "version %s", sys.version);
    ok(std::strcmp(sys.serial, "PBKGNED") == 0, "serial %s", sys.serial);

    // Each memory device in table order, then the end of the walk.
    DmiMemoryDeviceRecord dimm;
    ok(GetDmiType(17, &dimm, sizeof dimm, &e, 1) == 1, "first type 17");
    ok(std::strcmp(dimm.device_locator, "ChannelA-DIMM0") == 0, "locator %s", dimm.device_locator);
    ok(dimm.size == 4096 && dimm.speed == 1600, "size %u speed %u", dimm.size, dimm.speed);
    ok(std::strcmp(dimm.part_number, "HMT351S6CFR8C-PB") == 0, "part %s", dimm.part_number);
    ok(GetDmiType(17, &dimm, sizeof dimm, &e, 0) == 1, "second type 17");
    ok(std::strcmp(dimm.device_locator, "ChannelB-DIMM0") == 0, "locator %s", dimm.device_locator);
    ok(std::strcmp(dimm.bank_locator, "BANK 2") == 0, "bank %s", dimm.bank_locator);
    ok(GetDmiType(17, &dimm, sizeof dimm, &e, 0) == 0, "no third type 17");

    // Type 15 exists but has no record; a record one byte short is refused.
    uint8_t record[sizeof(DmiProcessorRecord)];
    std::memset(record, 0xAB, sizeof record);
    ok(GetDmiType(15, record, sizeof record, &e, 1) == 1, "type 15");
    ok(GetDmiType(4, record, sizeof(DmiProcessorRecord) - 1, &e, 1) == 0, "short record");
    ok(all_bytes(record, sizeof record, 0xAB), "record untouched");
    ok(GetDmiType(4, nullptr, sizeof(DmiProcessorRecord), &e, 1) == 0, "null record");
    DmiProcessorRecord cpu;
    ok(GetDmiType(4, &cpu, sizeof cpu, &e, 1) == 1, "type 4");
    ok(std::strcmp(cpu.version, "Intel(R) Core(TM) i5-3320M CPU @ 2.60GHz") == 0, "cpu %s",
       cpu.version);
    ok(harness_open_handles() == 0, "handles left open %d", harness_open_handles());
}

void test_bad_checksum_anchor_is_skipped() {
    use_machine(smbios_machine("smbios-bad-anchor"));
    DmiEntryPoint e = filled_entry();
    ok(GetDmiInformation(&e) == 1, "GetDmiInformation");
    ok(e.table_address == 0xF1000, "the good anchor's table, got %08x", e.table_address);
    ok(copy_table(e) == laptop_table(), "table");
}

// A table that begins 2 KiB before the end of its 64 KiB block is read on
// from the following block.
void test_table_across_blocks() {
    use_machine(smbios_machine("smbios-straddle"));
    DmiEntryPoint e = filled_entry();
    ok(GetDmiInformation(&e) == 1, "GetDmiInformation");
    ok(e.table_address == 0xFF800, "address %08x", e.table_address);
    unsigned before = harness_requests();
    ok(copy_table(e) == laptop_table(), "table across the block end");
    ok(harness_requests() - before == 2, "two block reads, %u", harness_requests() - before);
    DmiMemoryDeviceRecord dimm;
    ok(GetDmiType(17, &dimm, sizeof dimm, &e, 1) == 1, "type 17");
    ok(std::strcmp(dimm.device_locator, "ChannelA-DIMM0") == 0, "locator %s", dimm.device_locator);
}

// ---- the firmware table interface ---------------------------------------------------------

void test_no_anchor_uses_firmware_table() {
    // The BIOS area is there but holds no anchor: every address is read.
    use_machine(harness_machine_path("firmware-only"));
    DmiEntryPoint e = filled_entry();
    ok(GetDmiInformation(&e) == 1, "GetDmiInformation");
    ok(harness_requests() == 4096, "BIOS area reads %u", harness_requests());
    ok(e.table_address == 0 && e.structure_count == 0, "address %08x count %u", e.table_address,
       e.structure_count);
    ok(e.table_length == 1071 && e.revision == 0x32, "length %u revision %02x", e.table_length,
       e.revision);
    ok(all_bytes(e.anchor, 6, 0x5A) && e.following == 0x5A, "other bytes left as they were");
    Bytes answer = read_vector("rsmb-jeffgerlap-3.2.0.bin");
    ok(answer.size() == 1079 && copy_table(e) == Bytes(answer.begin() + 8, answer.end()),
       "table without the 8-byte header");
}

void test_without_device() {
    std::string composite = harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb");
    use_machine(composite);
    DmiEntryPoint kept = filled_entry();
    ok(GetDmiInformation(&kept) == 1 && kept.table_address != 0, "entry with an address");

    without_device(composite);
    DmiEntryPoint e = filled_entry();
    ok(GetDmiInformation(&e) == 1, "GetDmiInformation from the firmware table");
    ok(e.table_address == 0 && e.table_length == 1071 && e.revision == 0x32,
       "address %08x length %u revision %02x", e.table_address, e.table_length, e.revision);
    DmiSystemRecord sys;
    ok(GetDmiType(1, &sys, sizeof sys, &e, 1) == 1, "type 1");
    ok(std::strcmp(sys.manufacturer, "Microsoft Corporation") == 0, "manufacturer %s",
       sys.manufacturer);
    ok(std::strcmp(sys.product, "Surface Laptop 3") == 0, "product %s", sys.product);
    ok(std::strcmp(sys.serial, "023078193757") == 0, "serial %s", sys.serial);
    DmiMemoryDeviceRecord dimm;
    ok(GetDmiType(17, &dimm, sizeof dimm, &e, 1) == 1, "type 17");
    ok(std::strcmp(dimm.bank_locator, "P0 CHANNEL A") == 0, "bank %s", dimm.bank_locator);

    // An entry kept from earlier with an address cannot be read now.
    Bytes table(kept.table_length, 0xEE);
    ok(GetSmbiosStructure(&kept, table.data()) == 0, "physical table without the device");
    ok(all_bytes(table.data(), table.size(), 0xEE), "buffer untouched");
    std::memset(&sys, 0xAB, sizeof sys);
    ok(GetDmiType(1, &sys, sizeof sys, &kept, 1) == 0, "GetDmiType without the device");
    ok(all_bytes(&sys, sizeof sys, 0xAB), "record untouched");

    // Neither the device nor the firmware-table function.
    harness_attach_firmware(nullptr);
    DmiEntryPoint none = filled_entry();
    ok(GetDmiInformation(&none) == 0, "nothing to find");
    ok(all_bytes(&none, sizeof none, 0x5A), "entry untouched");
    ok(harness_open_handles() == 0, "handles left open %d", harness_open_handles());
}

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
        std::printf("  %s\n", m.name);
        // The device opens but its memory is empty: the first read fails and
        // ends the scan.
        use_machine(smbios_machine(m.name));
        DmiEntryPoint e = filled_entry();
        ok(GetDmiInformation(&e) == 1, "GetDmiInformation");
        ok(harness_requests() == 1, "scan ended at the failed read, %u", harness_requests());
        ok(e.table_length == m.length && e.revision == m.revision, "length %u revision %02x",
           e.table_length, e.revision);
        Bytes table = copy_table(e);
        ok(count_structures(table, e.revision) == m.structures, "structures");
        DmiSystemRecord sys;
        ok(GetDmiType(1, &sys, sizeof sys, &e, 1) == 1, "type 1");
        ok(std::strcmp(sys.manufacturer, m.manufacturer) == 0, "manufacturer %s", sys.manufacturer);
        ok(std::strcmp(sys.product, m.product) == 0, "product %s", sys.product);
    }
}

void test_broken_firmware_answers() {
    // Shorter than its 8-byte header: no entry point, the record untouched.
    without_device(smbios_machine("smbios-rsmb-short"));
    DmiEntryPoint e = filled_entry();
    ok(GetDmiInformation(&e) == 0, "short answer");
    ok(all_bytes(&e, sizeof e, 0x5A), "entry untouched");
    DmiEntryPoint zero_address = filled_entry();
    zero_address.table_address = 0;
    zero_address.table_length = 16;
    Bytes table(16, 0xEE);
    ok(GetSmbiosStructure(&zero_address, table.data()) == 0, "no table from a short answer");
    ok(all_bytes(table.data(), table.size(), 0xEE), "buffer untouched");

    // The header states more than the answer holds.
    without_device(smbios_machine("smbios-rsmb-overlong"));
    e = filled_entry();
    ok(GetDmiInformation(&e) == 1, "entry from the header");
    ok(e.table_length == 7483, "stated length %u", e.table_length);
    table.assign(e.table_length, 0xEE);
    ok(GetSmbiosStructure(&e, table.data()) == 0, "table longer than the answer");
    ok(all_bytes(table.data(), table.size(), 0xEE), "buffer untouched");
    DmiSystemRecord sys;
    ok(GetDmiType(1, &sys, sizeof sys, &e, 1) == 0, "GetDmiType");

    // A caller's entry with nonsense in it: an address nobody can read.
    use_machine(harness_machine_path("p6t6-pci-t430-smbios-surface-rsmb"));
    DmiEntryPoint nonsense = filled_entry();
    nonsense.table_address = 0xFFFFFFF0;
    nonsense.table_length = 0xFFFF;
    table.assign(0xFFFF, 0xEE);
    ok(GetSmbiosStructure(&nonsense, table.data()) == 0, "unreadable address");
    ok(GetDmiType(0, &sys, sizeof sys, &nonsense, 1) == 0, "GetDmiType on it");
    ok(GetSmbiosStructure(nullptr, table.data()) == 0 && GetSmbiosStructure(&nonsense, nullptr) == 0,
       "null pointers");
    ok(GetDmiInformation(nullptr) == 0, "null entry");
    ok(harness_open_handles() == 0, "handles left open %d", harness_open_handles());
}

// ---- the shared walk -------------------------------------------------------------------------

void test_walk_position_is_the_shared_one() {
    Bytes table = laptop_table();
    uint16_t length = static_cast<uint16_t>(table.size());
    uint16_t offset = 0xFFFF;
    ok(GetStructureIndex(table.data(), length, &offset, 0x27, 1) == 1 && offset == 0, "first %u",
       offset);
    ok(hw_shared.walk_position == 0x2A, "position after the first structure %u",
       hw_shared.walk_position);  // 16 bytes, "TPM INFO", "System Reserved"
    ok(GetStructureIndex(table.data(), length, &offset, 0x27, 0) == 1 && offset == 0x2A,
       "second %u", offset);
    hw_shared.walk_position = 0x2A;  // as another process would leave it
    ok(GetStructureIndex(table.data(), length, &offset, 0x27, 0) == 1 && offset == 0x2A,
       "continues from the shared position, %u", offset);
    hw_shared.walk_position = length;
    ok(GetStructureIndex(table.data(), length, &offset, 0x27, 0) == 0 && offset == 0, "at the end");
    ok(GetStructureIndex(table.data(), length, nullptr, 0x27, 1) == 0, "null offset");
    ok(GetStructureIndex(nullptr, length, &offset, 0x27, 1) == 0 && offset == 0, "null table");
}

}  // namespace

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
