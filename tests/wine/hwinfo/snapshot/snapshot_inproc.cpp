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

void test_floppies() {
    ok(harness_use_machine(harness_machine_path("snapshot-pc")), "machine");
    std::unique_ptr<ConfigStatus> r(new ConfigStatus);
    std::memset(r.get(), SENTINEL, sizeof *r);
    r->controllers = nullptr;
    r->controller_count = 0;
    ok_eq(GetConfigStatus(r.get()), 1, "result");
    ok_eq(r->floppy_count, 2, "floppy count");
    ok_str(r->floppy_type[0], "3.5' FDD", "A: (media types 2 and 5)");
    ok_str(r->floppy_type[1], "8' FDD", "B: (media type 22)");
    ok_fill(r->floppy_type[0] + 9, CONFIG_TEXT_SIZE - 9, SENTINEL, "A:'s field after its name");
    ok_eq(harness_open_storage(), 0, "storage handles left open");
    ok_eq(harness_open_handles(), 0, "device handles left open");
}
}  // namespace

int main() {
    test_floppies();
    return wtest::finish();
}
