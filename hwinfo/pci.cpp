// PCI functions and their configuration space, through the driver.
#include "driver.h"
#include "pci_decode.h"
#include "vxhwapi.h"

#include <string.h>

namespace {
// The extended read answers with the configuration bytes and then the two 32-bit halves of a base
// address, low half first.
constexpr size_t PCIE_ANSWER_BASE_LOW = HWDRV_PCIE_CONFIG_SIZE;
constexpr size_t PCIE_ANSWER_BASE_HIGH = HWDRV_PCIE_CONFIG_SIZE + 4;

// Copying with memcpy lets p have any alignment.
uint32_t load_u32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}
}  // namespace

// One step of the driver's walk: nonzero first sends the FIRST request, zero the NEXT one. No
// position is kept here. When the device cannot be opened the record stays untouched; when the
// request fails it is left zeroed.
extern "C" int32_t GetPciInfo(PciInfo* record, int32_t first) {
    if (!record) return 0;
    HANDLE device = open_device();
    if (device == INVALID_HANDLE_VALUE) return 0;
    memset(record, 0, sizeof *record);
    PciRecord answer;
    memset(&answer, 0, sizeof answer);
    DWORD returned = 0;
    BOOL ok = device_request(device, first ? IOCTL_HWDRV_PCI_FIRST : IOCTL_HWDRV_PCI_NEXT, nullptr, 0, &answer,
                             sizeof answer, &returned);
    close_device(device);
    if (!ok) return 0;
    decode_pci_function(answer, record);
    return 1;
}

extern "C" int32_t ReadPciBusData(uint8_t bus, uint8_t device, uint8_t function, uint8_t offset, uint8_t* out,
                                  uint8_t count) {
    if (!out) return 0;
    PciRecord request = pci_read_record(bus, device, function);
    uint8_t config[HWDRV_PCI_CONFIG_SIZE] = {};
    BOOL ok = FALSE;
    DWORD returned = 0;
    if (!single_request(IOCTL_HWDRV_PCI_READ, &request, sizeof request, config, sizeof config, &ok, &returned))
        return 0;
    if (!ok || returned == 0) return 0;
    // A count of 0 asks for the whole space, so out must then hold HWDRV_PCI_CONFIG_SIZE bytes.
    unsigned n = count ? count : HWDRV_PCI_CONFIG_SIZE;
    for (unsigned i = 0; i < n; ++i) {
        // The sum is wider than 8 bits, so offset 0xF0 with i = 0x20 gives 0x110 and not 0x10;
        // positions past the space are filled with zero.
        unsigned at = offset + i;
        out[i] = at < HWDRV_PCI_CONFIG_SIZE ? config[at] : 0;
    }
    return 1;
}

// length is output only, so out must have room for HWDRV_PCIE_CONFIG_SIZE bytes whatever *length
// holds on entry.
extern "C" int32_t ReadPciBusDataEx(uint8_t bus, uint8_t device, uint8_t function, uint8_t* out, uint16_t* length) {
    if (!out || !length) return 0;
    PciRecord request = pci_read_record(bus, device, function);
    // The base kept in hw_shared goes out with each request.
    request.base_low = hw_shared.pcie_config_base[0];
    request.base_high = hw_shared.pcie_config_base[1];
    static_assert(HWDRV_PCIE_READ_SIZE <= 8192, "answer lives on the stack");
    uint8_t answer[HWDRV_PCIE_READ_SIZE] = {};
    BOOL ok = FALSE;
    DWORD n = 0;
    if (!single_request(IOCTL_HWDRV_PCI_READ, &request, sizeof request, answer, sizeof answer, &ok, &n)) return 0;
    // An answer longer than the configuration space carries the base too. Trimming n keeps those
    // extra bytes out of the caller's buffer and length.
    if (n > HWDRV_PCIE_CONFIG_SIZE) {
        n = HWDRV_PCIE_CONFIG_SIZE;
        learn_pcie_base(load_u32(answer + PCIE_ANSWER_BASE_LOW), load_u32(answer + PCIE_ANSWER_BASE_HIGH));
    }
    *length = static_cast<uint16_t>(n);
    if (!ok || n == 0) return 0;
    memcpy(out, answer, n);
    return 1;
}
