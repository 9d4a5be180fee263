/* driver.h - the library's side of the hardware access driver vxhwinfo.sys
 * (service "VxhwInfo", device \\.\VxhwInfo), and the frame every export
 * stands in: the process-shared state, the device channel and the
 * firmware-table call.
 *
 * The first half (request codes and request records) is plain C with fixed
 * widths, so that the driver stand-in and its simulator can include it with
 * VXHW_DRIVER_PROTOCOL_ONLY defined, without windows.h. */
#ifndef VXHW_DRIVER_H
#define VXHW_DRIVER_H

#include <stddef.h>
#include <stdint.h>

#include "vxhwapi.h"

/* ---- requests: buffered DeviceIoControl codes, device type 0xA55A ------- */

#define IOCTL_HWDRV_PCI_FIRST 0xA55A6800u     /* none -> PciRecord of the first function */
#define IOCTL_HWDRV_PCI_NEXT 0xA55A6804u      /* none -> next function; fails after the last */
#define IOCTL_HWDRV_MEM_READ 0xA55A6808u      /* MemRequest -> length bytes */
#define IOCTL_HWDRV_CMOS_READ 0xA55A6818u     /* CmosRequest -> 1 byte */
#define IOCTL_HWDRV_CMOS_WRITE 0xA55AA81Cu    /* CmosRequest -> none */
#define IOCTL_HWDRV_ATA_IDENTIFY 0xA55A6820u  /* AtaRequest (ports) -> 512 bytes */
#define IOCTL_HWDRV_SMBUS_ACCESS 0xA55AE824u  /* SmbusRecord -> SmbusRecord */
#define IOCTL_HWDRV_SPD_READ_A 0xA55A6828u    /* SmbusRecord -> 257 bytes */
#define IOCTL_HWDRV_SPD_READ_B 0xA55A682Cu    /* SmbusRecord -> 257 bytes */
#define IOCTL_HWDRV_PCI_READ 0xA55A6830u      /* PciRecord -> 256, or 4096 + base low, high */
#define IOCTL_HWDRV_MEM_WRITE 0xA55AA834u     /* MemRequest -> none */
#define IOCTL_HWDRV_AHCI_IDENTIFY 0xA55A6838u /* AtaRequest (AHCI) -> 512 bytes */
#define IOCTL_HWDRV_TURBO_MEMORY 0xA55A683Cu  /* none -> u32 size */
#define IOCTL_HWDRV_MMIO_IDENTIFY 0xA55A6840u /* AtaRequest (memory base) -> 512 bytes */
#define IOCTL_HWDRV_AHCI_PORT 0xA55A6844u     /* AhciPortRequest -> 128 port-register bytes */

#define HWDRV_PCI_CONFIG_SIZE 256u
#define HWDRV_PCIE_CONFIG_SIZE 4096u
#define HWDRV_PCIE_READ_SIZE 4104u /* 4096 bytes, then base low, high */
#define HWDRV_IDENTIFY_SIZE 512u
#define HWDRV_AHCI_PORT_SIZE 128u
#define HWDRV_SPD_SIZE 257u

/* One PCI function: the walk's answer and the configuration-read request. */
typedef struct PciRecord {
    uint32_t slot;       /* bits 0-4 device, 5-7 function */
    uint8_t config[256]; /* the first 256 configuration bytes */
    uint32_t bus;
    uint32_t base_low; /* pcie_config_base, extended read only */
    uint32_t base_high;
} PciRecord;

typedef struct MemRequest {
    uint32_t address; /* physical address */
    uint32_t length;
    uint64_t data; /* address of the caller's bytes (write) */
} MemRequest;

typedef struct CmosRequest {
    uint16_t index;
    uint8_t count; /* 1 */
    uint8_t reserved[5];
    uint64_t value; /* address of the value byte (write) */
} CmosRequest;

typedef struct AtaRequest {
    uint16_t command_port;
    uint16_t control_port;
    uint8_t drive; /* 0 master, 1 slave */
    uint8_t flag;
    uint8_t reserved[2];
    uint32_t ahci_base;
    uint16_t ahci_port;
    uint8_t reserved2[2];
    uint32_t memory_base;
} AtaRequest;

typedef struct AhciPortRequest {
    uint32_t ahci_base;
    uint16_t port;
    uint8_t reserved[2];
} AhciPortRequest;

/* pcie_config_base is 256 MiB aligned: the SMBus record keeps bits 31-28. */
#define PCIE_BASE_LOW_MASK 0xF0000000u

typedef struct SmbusRecord {
    uint8_t reserved[8];
    uint32_t base_low; /* bits 31-28 */
    uint32_t base_high;
    uint8_t reserved2[2];
    uint8_t open;     /* 1 opens the access, 0 closes it */
    uint8_t was_open; /* answer: the access was already open */
    uint8_t reserved3[4];
} SmbusRecord;

#define PCI_SLOT_DEVICE(slot) ((slot)&0x1Fu)
#define PCI_SLOT_FUNCTION(slot) (((slot) >> 5) & 0x07u)
#define PCI_SLOT(device, function) ((((function)&7u) << 5) | ((device)&0x1Fu))

VXHW_LAYOUT(sizeof(PciRecord) == 272);
VXHW_LAYOUT(offsetof(PciRecord, bus) == 260);
VXHW_LAYOUT(offsetof(PciRecord, base_low) == 264);
VXHW_LAYOUT(sizeof(MemRequest) == 16);
VXHW_LAYOUT(offsetof(MemRequest, data) == 8);
VXHW_LAYOUT(sizeof(CmosRequest) == 16);
VXHW_LAYOUT(offsetof(CmosRequest, value) == 8);
VXHW_LAYOUT(sizeof(AtaRequest) == 20);
VXHW_LAYOUT(offsetof(AtaRequest, drive) == 4);
VXHW_LAYOUT(offsetof(AtaRequest, flag) == 5);
VXHW_LAYOUT(offsetof(AtaRequest, ahci_base) == 8);
VXHW_LAYOUT(offsetof(AtaRequest, ahci_port) == 12);
VXHW_LAYOUT(offsetof(AtaRequest, memory_base) == 16);
VXHW_LAYOUT(sizeof(AhciPortRequest) == 8);
VXHW_LAYOUT(sizeof(SmbusRecord) == 24);
VXHW_LAYOUT(offsetof(SmbusRecord, base_low) == 8);
VXHW_LAYOUT(offsetof(SmbusRecord, open) == 18);
VXHW_LAYOUT(offsetof(SmbusRecord, was_open) == 19);

/* ---- process-shared state ------------------------------------------------ */

#define VXHW_USB_LEVELS 8

/* One copy for every process that has the library loaded (section VXHW_DAT).
 * Only plain values; the order is part of the library's contract. */
typedef struct HwSharedState {
    uint16_t walk_position; /* next SMBIOS structure */
    uint16_t scsi_port;
    uint16_t scsi_path;
    uint16_t scsi_device;
    uint16_t last_port;   /* initial 0xFFFF */
    uint16_t last_path;   /* initial 0xFFFF */
    uint16_t last_target; /* initial 0xFFFF */
    uint16_t drive_letter;
    uint16_t network_card;
    /* USB walks, per hub level: the port examined, the passes completed
     * over the level's ports and the hub mark; the host controller walk
     * (its level-0 pass count is the controller number), then the root-hub
     * walk. */
    uint16_t usb_port[VXHW_USB_LEVELS];
    uint16_t usb_pass[VXHW_USB_LEVELS];
    uint16_t usb_mark[VXHW_USB_LEVELS];
    uint16_t root_port[VXHW_USB_LEVELS];
    uint16_t root_pass[VXHW_USB_LEVELS];
    uint16_t root_mark[VXHW_USB_LEVELS];
    uint8_t raid_matching;        /* passed in AHCI identify requests */
    uint32_t pcie_config_base[2]; /* low, high; zero = not known */
    void* firmware_table_entry;   /* GetSystemFirmwareTable, or null */
} HwSharedState;

VXHW_LAYOUT(offsetof(HwSharedState, usb_port) == 18);
VXHW_LAYOUT(offsetof(HwSharedState, raid_matching) == 114);
VXHW_LAYOUT(offsetof(HwSharedState, pcie_config_base) == 116);
VXHW_LAYOUT(sizeof(void*) != 8 || offsetof(HwSharedState, firmware_table_entry) == 128);

#define VXHW_SHARED_SECTION "VXHW_DAT"

#ifndef VXHW_DRIVER_PROTOCOL_ONLY
/* ---- the library frame (user mode) ---------------------------------------- */
#include <windows.h>

#define VXHW_SERVICE_NAME "VxhwInfo"
#define VXHW_DEVICE_PATH "\\\\.\\VxhwInfo"
#define VXHW_DRIVER_FILE "vxhwinfo.sys"

/* The shared section itself (frame.cpp). */
extern HwSharedState hw_shared;

/* The firmware-table interface: GetSystemFirmwareTable's signature. */
typedef UINT(WINAPI* FirmwareTableFn)(DWORD provider, DWORD table_id, PVOID buffer, DWORD size);

#define FIRMWARE_PROVIDER_ACPI 0x41435049u /* 'ACPI' */
#define FIRMWARE_PROVIDER_RSMB 0x52534D42u /* 'RSMB' */
#define FIRMWARE_TABLE_MCFG 0x4746434Du    /* 'MCFG' as the interface numbers it */

/* Calls the function in firmware_table_entry; 0 when there is none. */
UINT firmware_table(DWORD provider, DWORD table_id, void* buffer, DWORD size);

/* Process-attach work with a given firmware-table function (null = none):
 * stores it in firmware_table_entry and learns pcie_config_base from MCFG. */
void attach_firmware(FirmwareTableFn entry);

/* The device channel. Every request of every export goes through
 * device_request on a handle of open_device; close_device ends it. */
HANDLE open_device(void);
void close_device(HANDLE device);
BOOL device_request(HANDLE device, DWORD code, void* in, DWORD in_len, void* out, DWORD out_len, DWORD* returned);

/* One request on a device opened for it alone: false when the device does
 * not open, else *ok is the request's result. */
bool single_request(DWORD code, void* in, DWORD in_len, void* out, DWORD out_len, BOOL* ok, DWORD* returned);

/* A base the driver reports is stored only while none is known. */
void learn_pcie_base(uint32_t low, uint32_t high);

/* A NUL-terminated text into a fixed field of out_size bytes, cut to fit. */
void copy_text(char* out, size_t out_size, const char* text);

/* Replaceable for in-process tests; the library uses the real device
 * (CreateFileA and DeviceIoControl) until a channel is set. Null restores it. */
typedef struct DeviceChannel {
    HANDLE (*open)(void);
    void (*close)(HANDLE device);
    BOOL (*request)(HANDLE device, DWORD code, void* in, DWORD in_len, void* out, DWORD out_len, DWORD* returned);
} DeviceChannel;
void use_device_channel(const DeviceChannel* channel);

/* The standard storage devices the drive exports open ("\\.\scsiN:",
 * "\\.\PhysicalDriveN", "\\.\C:"): CreateFileA and DeviceIoControl until a
 * channel is set; in-process tests answer them from a machine. Null
 * restores the real one. */
typedef struct StorageChannel {
    HANDLE (*open)(const char* path);
    void (*close)(HANDLE device);
    BOOL (*request)(HANDLE device, DWORD code, void* in, DWORD in_len, void* out, DWORD out_len, DWORD* returned);
} StorageChannel;
void use_storage_channel(const StorageChannel* channel);

/* Service steps, each on an open service control manager handle. */
BOOL install_service(SC_HANDLE manager);
BOOL start_service(SC_HANDLE manager);
BOOL stop_service(SC_HANDLE manager);
BOOL delete_service(SC_HANDLE manager);
#endif /* VXHW_DRIVER_PROTOCOL_ONLY */

#endif /* VXHW_DRIVER_H */
