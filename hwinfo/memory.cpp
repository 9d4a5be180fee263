// Memory: SPD bytes and the turbo-memory size through the driver, and the
// memory slots from SMBIOS (types 17 or 6), else the operating system's total.
#include "driver.h"
#include "memory_decode.h"
#include "smbios_decode.h"
#include "vxhwapi.h"

#include <string.h>

// ---- SPD and turbo memory (driver) -------------------------------------------

extern "C" int32_t ReadSPD(uint8_t* out, uint32_t variant) {
    if (!out) return 0;
    SmbusRecord smbus;
    memset(&smbus, 0, sizeof smbus);
    smbus.open = 1;
    smbus.base_low = hw_shared.pcie_config_base[0] & PCIE_BASE_LOW_MASK;
    smbus.base_high = hw_shared.pcie_config_base[1];

    HANDLE device = open_device();
    if (device == INVALID_HANDLE_VALUE) return 0;
    DWORD returned = 0;
    if (!device_request(device, IOCTL_HWDRV_SMBUS_ACCESS, &smbus, sizeof smbus, &smbus, sizeof smbus, &returned)) {
        close_device(device);
        return 0;
    }
    learn_pcie_base(smbus.base_low, smbus.base_high);

    DWORD code = variant ? IOCTL_HWDRV_SPD_READ_A : IOCTL_HWDRV_SPD_READ_B;
    returned = 0;
    BOOL read = device_request(device, code, &smbus, sizeof smbus, out, HWDRV_SPD_SIZE, &returned);
    int32_t result = (read && returned != 0) ? 1 : 0;

    // Close the access again unless it was open before this call.
    if (smbus.was_open == 0) {
        smbus.open = 0;
        device_request(device, IOCTL_HWDRV_SMBUS_ACCESS, &smbus, sizeof smbus, &smbus, sizeof smbus, &returned);
    }
    close_device(device);
    return result;
}

extern "C" int32_t GetTurboMemorySize(uint32_t* size) {
    if (!size) return 0;
    BOOL ok = FALSE;
    DWORD returned = 0;
    if (!single_request(IOCTL_HWDRV_TURBO_MEMORY, nullptr, 0, size, sizeof *size, &ok, &returned)) return 0;
    return (ok && returned != 0) ? 1 : 0;
}

// ---- memory slots (SMBIOS, else the system total) -----------------------------

namespace {
// Slot sizes are summed without wrapping past the field.
void add_slot(MemoryInfo* record, uint32_t mb) {
    record->total_mb = (record->total_mb > UINT32_MAX - mb) ? UINT32_MAX : record->total_mb + mb;
}

// One slot from one SMBIOS memory record: its name and bank name; returns
// its size in MB.
using SlotFill = uint32_t (*)(const void* dmi, char* name, char* bank);

uint32_t fill_from_device(const void* dmi, char* name, char* bank) {
    const auto* dev = static_cast<const DmiMemoryDeviceRecord*>(dmi);
    copy_text(name, MEMORY_SLOT_NAME, dev->device_locator);
    copy_text(bank, MEMORY_BANK_NAME, dev->bank_locator);
    return memory_device_mb(dev->size);
}

uint32_t fill_from_module(const void* dmi, char* name, char* bank) {
    const auto* module = static_cast<const DmiMemoryModuleRecord*>(dmi);
    copy_text(name, MEMORY_SLOT_NAME, module->socket);
    memory_bank_name(module->bank_connections, bank, MEMORY_BANK_NAME);
    return memory_module_mb(module->installed_size);
}

// Every structure of the type in table order, up to the slot count; false
// when the table has none.
bool memory_slots(MemoryInfo* record, const DmiEntryPoint* entry, uint16_t type, void* dmi, uint32_t dmi_size,
                  SlotFill fill) {
    unsigned slot = 0;
    for (int32_t first = 1; slot < MEMORY_MAX_SLOTS; first = 0, ++slot) {
        if (!GetDmiType(type, dmi, dmi_size, entry, first)) break;
        record->slot_mb[slot] = fill(dmi, record->slot_name[slot], record->bank_name[slot]);
        add_slot(record, record->slot_mb[slot]);
    }
    record->slot_count = static_cast<uint16_t>(slot);
    return slot != 0;
}

bool memory_from_system(MemoryInfo* record) {
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return false;
    record->total_mb = memory_fallback_mb(status.ullTotalPhys);
    return true;
}
}  // namespace

extern "C" int32_t GetMemoryInfo(MemoryInfo* record) {
    if (!record) return 0;
    memset(record, 0, sizeof *record);
    DmiEntryPoint entry;
    memset(&entry, 0, sizeof entry);
    if (GetDmiInformation(&entry)) {
        DmiMemoryDeviceRecord device;
        DmiMemoryModuleRecord module;
        if (memory_slots(record, &entry, SMBIOS_MEMORY_DEVICE, &device, sizeof device, fill_from_device) ||
            memory_slots(record, &entry, SMBIOS_MEMORY_MODULE, &module, sizeof module, fill_from_module))
            return 1;
        memset(record, 0, sizeof *record);
    }
    return memory_from_system(record) ? 1 : 0;
}
