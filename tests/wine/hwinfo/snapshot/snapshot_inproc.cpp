// GetConfigStatus in-process, for what Wine cannot give the real DLL: the
// floppy drives A: and B:, answered by the harness from the machine
// (make_snapshot_machine.py). The service is still started and removed for
// real; the harness answers the device and storage requests.
#include <windows.h>

#include <cstring>
#include <memory>

#include "harness.h"
#include "vxhwapi.h"
#include "wtest.h"

namespace {
const uint8_t SENTINEL = 0xA5;

std::unique_ptr<ConfigStatus> sentinel_record() {
    std::unique_ptr<ConfigStatus> r(new ConfigStatus);
    std::memset(r.get(), SENTINEL, sizeof *r);
    r->controllers = nullptr;
    r->controller_count = 0;
    return r;
}

void test_floppies() {
    ok(harness_use_machine(harness_machine_path("snapshot-pc")), "machine");
    std::unique_ptr<ConfigStatus> r = sentinel_record();
    ok_eq(GetConfigStatus(r.get()), 1, "result");
    ok_eq(r->floppy_count, 2, "floppy count");
    ok_str(r->floppy_type[0], "3.5' FDD", "A: (media types 2 and 5)");
    ok_str(r->floppy_type[1], "8' FDD", "B: (media type 22)");
    ok_fill(r->floppy_type[0] + 9, CONFIG_TEXT_SIZE - 9, SENTINEL, "A:'s field after its name");
    ok_eq(harness_open_storage(), 0, "storage handles left open");
    ok_eq(harness_open_handles(), 0, "device handles left open");
}

// Nothing found: every count is 0, the entries keep the caller's bytes.
void test_nothing_found() {
    ok(harness_use_machine(harness_machine_path("snapshot-empty")), "machine");
    std::unique_ptr<ConfigStatus> r = sentinel_record();
    ok_eq(GetConfigStatus(r.get()), 1, "result");
    ok_eq(r->ata_count, 0, "ATA count");
    ok_eq(r->scsi_count, 0, "SCSI count");
    ok_eq(r->floppy_count, 0, "floppy count");
    ok_eq(r->pci_count, 0, "PCI count");
    ok_fill(r->ata, sizeof r->ata, SENTINEL, "ATA positions");
    ok_fill(r->scsi, sizeof r->scsi, SENTINEL, "SCSI positions");
    ok_fill(r->floppy_type, sizeof r->floppy_type, SENTINEL, "floppy names");
}
}  // namespace

int main() {
    test_floppies();
    test_nothing_found();
    return wtest::finish();
}
