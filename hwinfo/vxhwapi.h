/* vxhwapi.h - public interface of vxhwapi.dll, the hardware information
 * library. Records have fixed layouts (default alignment); the offsets are
 * checked at compile time. All exports use the standard 64-bit calling
 * convention and return 1 for success and 0 for failure unless noted. */
#ifndef VXHWAPI_H
#define VXHWAPI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* VXHWAPI_STATIC: the library's sources linked into a program (in-process
 * tests) or read on a non-Windows host; the DLL exports through vxhwapi.def. */
#if defined(VXHWAPI_STATIC) || !defined(_WIN32)
#define VXHWAPI
#elif defined(VXHWAPI_BUILD)
#define VXHWAPI __declspec(dllexport)
#else
#define VXHWAPI __declspec(dllimport)
#endif

/* Every record's size and offsets are checked when a program that includes
 * this header is compiled. */
#ifdef __cplusplus
#define VXHW_LAYOUT(cond) static_assert(cond, #cond)
#else
#define VXHW_LAYOUT(cond) _Static_assert(cond, #cond)
#endif

/* ---- driver service ---------------------------------------------------- */

/* Installs the driver vxhwinfo.sys (from the calling program's folder) as
 * the service "VxhwInfo" and starts it; 1 when it is installed and running.
 * An existing or running service counts as success. */
VXHWAPI int32_t StartVxhwService(void);

/* Stops the service and deletes its registration; 1 when both happened, 0
 * when it was not running (the registration then stays). */
VXHWAPI int32_t StopVxhwService(void);

/* ---- SMBIOS and DMI ----------------------------------------------------- */

/* Records are filled little-endian into caller memory; bytes not named are
 * zero. A *_str field is a string number as stored in the structure; the
 * string itself follows in a 128-byte NUL-terminated field (blank when the
 * structure has no such string). */
#define DMI_STRING_SIZE 128
#define DMI_MAX_ITEMS 64

/* The SMBIOS intermediate ("_DMI_") entry point. */
typedef struct DmiEntryPoint {
    char anchor[5];   /* "_DMI_" */
    uint8_t checksum; /* bytes 0 to 14 sum to 0 */
    uint16_t table_length;
    uint32_t table_address;   /* 0: the table comes from the firmware table */
    uint16_t structure_count; /* 0 with the firmware table */
    uint8_t revision;         /* BCD, 0x21 is 2.1 */
    uint8_t following;        /* the byte after the entry point; not used */
} DmiEntryPoint;

/* Type 0. */
typedef struct DmiBiosRecord {
    uint8_t type, length;
    uint16_t handle;
    uint8_t vendor_str, version_str;
    uint16_t start_segment;
    uint8_t release_date_str, rom_size;
    uint8_t zero_10[2];
    uint32_t characteristics_low, characteristics_high;
    uint8_t extension_1, extension_2; /* zero when the structure is older */
    char vendor[DMI_STRING_SIZE];
    char version[DMI_STRING_SIZE];
    char release_date[DMI_STRING_SIZE];
} DmiBiosRecord;

/* Type 1: offsets 0 to 24 are the structure's own bytes. */
typedef struct DmiSystemRecord {
    uint8_t type, length;
    uint16_t handle;
    uint8_t manufacturer_str, product_str, version_str, serial_str;
    uint8_t uuid[16];
    uint8_t wake_up_type;
    char manufacturer[DMI_STRING_SIZE];
    char product[DMI_STRING_SIZE];
    char version[DMI_STRING_SIZE];
    char serial[DMI_STRING_SIZE];
} DmiSystemRecord;

/* Type 2: offsets 0 to 7 are the structure's own bytes. */
typedef struct DmiBaseboardRecord {
    uint8_t type, length;
    uint16_t handle;
    uint8_t manufacturer_str, product_str, version_str, serial_str;
    char manufacturer[DMI_STRING_SIZE];
    char product[DMI_STRING_SIZE];
    char version[DMI_STRING_SIZE];
    char serial[DMI_STRING_SIZE];
} DmiBaseboardRecord;

/* Type 3. */
typedef struct DmiEnclosureRecord {
    uint8_t type, length;
    uint16_t handle;
    uint8_t manufacturer_str, enclosure_type, version_str, serial_str, asset_tag_str;
    uint8_t boot_up_state, power_supply_state, thermal_state, security_status;
    uint8_t zero_13[3];
    uint32_t oem_defined;
    char manufacturer[DMI_STRING_SIZE];
    char version[DMI_STRING_SIZE];
    char serial[DMI_STRING_SIZE];
    char asset_tag[DMI_STRING_SIZE];
} DmiEnclosureRecord;

/* Type 4: offsets 0 to 34 are the structure's own bytes. */
typedef struct DmiProcessorRecord {
    uint8_t type, length;
    uint16_t handle;
    uint8_t socket_str, processor_type, family, manufacturer_str;
    uint8_t processor_id[8];
    uint8_t version_str, voltage;
    uint16_t external_clock, max_speed, current_speed;
    uint8_t status, upgrade;
    uint16_t l1_cache_handle, l2_cache_handle, l3_cache_handle;
    uint8_t serial_str, asset_tag_str, part_number_str;
    char socket[DMI_STRING_SIZE];
    char manufacturer[DMI_STRING_SIZE];
    char version[DMI_STRING_SIZE];
    char serial[DMI_STRING_SIZE];
    char asset_tag[DMI_STRING_SIZE];
    char part_number[DMI_STRING_SIZE];
} DmiProcessorRecord;

/* Type 5. */
typedef struct DmiMemoryControllerRecord {
    uint8_t type, length;
    uint16_t handle;
    uint8_t error_detecting, error_correcting;
    uint8_t supported_interleave, current_interleave;
    uint8_t max_module_size;
    uint8_t zero_9;
    uint16_t supported_speeds, supported_types;
    uint8_t module_voltage;
    uint8_t slot_count;                   /* as stored */
    uint16_t slot_handles[DMI_MAX_ITEMS]; /* the first 64 */
    uint8_t enabled_error_correcting;
} DmiMemoryControllerRecord;

/* Type 6. */
typedef struct DmiMemoryModuleRecord {
    uint8_t type, length;
    uint16_t handle;
    uint8_t socket_str, bank_connections, current_speed;
    uint8_t zero_7;
    uint16_t current_type;
    uint8_t installed_size, enabled_size;
    char socket[DMI_STRING_SIZE];
} DmiMemoryModuleRecord;

/* Type 7. */
typedef struct DmiCacheRecord {
    uint8_t type, length;
    uint16_t handle;
    uint8_t socket_str;
    uint8_t zero_5;
    uint16_t configuration, max_size, installed_size;
    uint16_t supported_sram_type, current_sram_type;
    uint8_t speed, error_correction, system_cache_type, associativity;
    char socket[DMI_STRING_SIZE];
} DmiCacheRecord;

/* Type 8: offsets 0 to 8 are the structure's own bytes. */
typedef struct DmiPortConnectorRecord {
    uint8_t type, length;
    uint16_t handle;
    uint8_t internal_designator_str, internal_connector;
    uint8_t external_designator_str, external_connector;
    uint8_t port_type;
    char internal_designator[DMI_STRING_SIZE];
    char external_designator[DMI_STRING_SIZE];
} DmiPortConnectorRecord;

/* Type 9. */
typedef struct DmiSlotRecord {
    uint8_t type, length;
    uint16_t handle;
    uint8_t designation_str, slot_type, bus_width, current_usage, slot_length;
    uint8_t zero_9;
    uint16_t slot_id;
    uint8_t characteristics_1, characteristics_2;
    char designation[DMI_STRING_SIZE];
} DmiSlotRecord;

/* Type 10: (length - 4) / 2 devices, at most 64. */
typedef struct DmiOnboardDevicesRecord {
    uint8_t type, length;
    uint16_t handle;
    uint8_t device_type[DMI_MAX_ITEMS];
    uint8_t description_str[DMI_MAX_ITEMS];
    char description[DMI_MAX_ITEMS][DMI_STRING_SIZE];
} DmiOnboardDevicesRecord;

/* Types 11 (OEM strings) and 12 (system configuration options). */
typedef struct DmiStringListRecord {
    uint8_t type, length;
    uint16_t handle;
    uint8_t count;                                /* as stored */
    char strings[DMI_MAX_ITEMS][DMI_STRING_SIZE]; /* strings 1 to 64 */
} DmiStringListRecord;

/* Type 17. */
typedef struct DmiMemoryDeviceRecord {
    uint8_t type, length;
    uint16_t handle;
    uint16_t array_handle, error_handle;
    uint16_t total_width, data_width, size;
    uint8_t form_factor, device_set;
    uint8_t device_locator_str, bank_locator_str;
    uint8_t memory_type;
    uint8_t zero_19;
    uint16_t type_detail;
    uint16_t speed;
    uint8_t manufacturer_str, serial_str, asset_tag_str, part_number_str;
    char device_locator[DMI_STRING_SIZE];
    char bank_locator[DMI_STRING_SIZE];
    char manufacturer[DMI_STRING_SIZE];
    char serial[DMI_STRING_SIZE];
    char asset_tag[DMI_STRING_SIZE];
    char part_number[DMI_STRING_SIZE];
} DmiMemoryDeviceRecord;

VXHW_LAYOUT(sizeof(DmiEntryPoint) == 16);
VXHW_LAYOUT(offsetof(DmiEntryPoint, table_length) == 6);
VXHW_LAYOUT(offsetof(DmiEntryPoint, table_address) == 8);
VXHW_LAYOUT(offsetof(DmiEntryPoint, structure_count) == 12);
VXHW_LAYOUT(offsetof(DmiEntryPoint, revision) == 14);
VXHW_LAYOUT(sizeof(DmiBiosRecord) == 408);
VXHW_LAYOUT(offsetof(DmiBiosRecord, start_segment) == 6);
VXHW_LAYOUT(offsetof(DmiBiosRecord, rom_size) == 9);
VXHW_LAYOUT(offsetof(DmiBiosRecord, characteristics_low) == 12);
VXHW_LAYOUT(offsetof(DmiBiosRecord, characteristics_high) == 16);
VXHW_LAYOUT(offsetof(DmiBiosRecord, extension_1) == 20);
VXHW_LAYOUT(offsetof(DmiBiosRecord, vendor) == 22);
VXHW_LAYOUT(offsetof(DmiBiosRecord, version) == 150);
VXHW_LAYOUT(offsetof(DmiBiosRecord, release_date) == 278);
VXHW_LAYOUT(sizeof(DmiSystemRecord) == 538);
VXHW_LAYOUT(offsetof(DmiSystemRecord, uuid) == 8);
VXHW_LAYOUT(offsetof(DmiSystemRecord, wake_up_type) == 24);
VXHW_LAYOUT(offsetof(DmiSystemRecord, manufacturer) == 25);
VXHW_LAYOUT(offsetof(DmiSystemRecord, product) == 153);
VXHW_LAYOUT(offsetof(DmiSystemRecord, version) == 281);
VXHW_LAYOUT(offsetof(DmiSystemRecord, serial) == 409);
VXHW_LAYOUT(sizeof(DmiBaseboardRecord) == 520);
VXHW_LAYOUT(offsetof(DmiBaseboardRecord, manufacturer) == 8);
VXHW_LAYOUT(offsetof(DmiBaseboardRecord, serial) == 392);
VXHW_LAYOUT(sizeof(DmiEnclosureRecord) == 532);
VXHW_LAYOUT(offsetof(DmiEnclosureRecord, security_status) == 12);
VXHW_LAYOUT(offsetof(DmiEnclosureRecord, oem_defined) == 16);
VXHW_LAYOUT(offsetof(DmiEnclosureRecord, manufacturer) == 20);
VXHW_LAYOUT(offsetof(DmiEnclosureRecord, asset_tag) == 404);
VXHW_LAYOUT(sizeof(DmiProcessorRecord) == 804);
VXHW_LAYOUT(offsetof(DmiProcessorRecord, version_str) == 16);
VXHW_LAYOUT(offsetof(DmiProcessorRecord, external_clock) == 18);
VXHW_LAYOUT(offsetof(DmiProcessorRecord, l3_cache_handle) == 30);
VXHW_LAYOUT(offsetof(DmiProcessorRecord, serial_str) == 32);
VXHW_LAYOUT(offsetof(DmiProcessorRecord, socket) == 35);
VXHW_LAYOUT(offsetof(DmiProcessorRecord, manufacturer) == 163);
VXHW_LAYOUT(offsetof(DmiProcessorRecord, version) == 291);
VXHW_LAYOUT(offsetof(DmiProcessorRecord, serial) == 419);
VXHW_LAYOUT(offsetof(DmiProcessorRecord, asset_tag) == 547);
VXHW_LAYOUT(offsetof(DmiProcessorRecord, part_number) == 675);
VXHW_LAYOUT(sizeof(DmiMemoryControllerRecord) == 146);
VXHW_LAYOUT(offsetof(DmiMemoryControllerRecord, supported_speeds) == 10);
VXHW_LAYOUT(offsetof(DmiMemoryControllerRecord, module_voltage) == 14);
VXHW_LAYOUT(offsetof(DmiMemoryControllerRecord, slot_handles) == 16);
VXHW_LAYOUT(offsetof(DmiMemoryControllerRecord, enabled_error_correcting) == 144);
VXHW_LAYOUT(sizeof(DmiMemoryModuleRecord) == 140);
VXHW_LAYOUT(offsetof(DmiMemoryModuleRecord, current_type) == 8);
VXHW_LAYOUT(offsetof(DmiMemoryModuleRecord, installed_size) == 10);
VXHW_LAYOUT(offsetof(DmiMemoryModuleRecord, socket) == 12);
VXHW_LAYOUT(sizeof(DmiCacheRecord) == 148);
VXHW_LAYOUT(offsetof(DmiCacheRecord, configuration) == 6);
VXHW_LAYOUT(offsetof(DmiCacheRecord, current_sram_type) == 14);
VXHW_LAYOUT(offsetof(DmiCacheRecord, speed) == 16);
VXHW_LAYOUT(offsetof(DmiCacheRecord, associativity) == 19);
VXHW_LAYOUT(offsetof(DmiCacheRecord, socket) == 20);
VXHW_LAYOUT(sizeof(DmiPortConnectorRecord) == 266);
VXHW_LAYOUT(offsetof(DmiPortConnectorRecord, port_type) == 8);
VXHW_LAYOUT(offsetof(DmiPortConnectorRecord, internal_designator) == 9);
VXHW_LAYOUT(offsetof(DmiPortConnectorRecord, external_designator) == 137);
VXHW_LAYOUT(sizeof(DmiSlotRecord) == 142);
VXHW_LAYOUT(offsetof(DmiSlotRecord, slot_id) == 10);
VXHW_LAYOUT(offsetof(DmiSlotRecord, characteristics_1) == 12);
VXHW_LAYOUT(offsetof(DmiSlotRecord, designation) == 14);
VXHW_LAYOUT(sizeof(DmiOnboardDevicesRecord) == 8324);
VXHW_LAYOUT(offsetof(DmiOnboardDevicesRecord, description_str) == 68);
VXHW_LAYOUT(offsetof(DmiOnboardDevicesRecord, description) == 132);
VXHW_LAYOUT(sizeof(DmiStringListRecord) == 8198);
VXHW_LAYOUT(offsetof(DmiStringListRecord, strings) == 5);
VXHW_LAYOUT(sizeof(DmiMemoryDeviceRecord) == 796);
VXHW_LAYOUT(offsetof(DmiMemoryDeviceRecord, size) == 12);
VXHW_LAYOUT(offsetof(DmiMemoryDeviceRecord, device_locator_str) == 16);
VXHW_LAYOUT(offsetof(DmiMemoryDeviceRecord, memory_type) == 18);
VXHW_LAYOUT(offsetof(DmiMemoryDeviceRecord, type_detail) == 20);
VXHW_LAYOUT(offsetof(DmiMemoryDeviceRecord, speed) == 22);
VXHW_LAYOUT(offsetof(DmiMemoryDeviceRecord, manufacturer_str) == 24);
VXHW_LAYOUT(offsetof(DmiMemoryDeviceRecord, part_number_str) == 27);
VXHW_LAYOUT(offsetof(DmiMemoryDeviceRecord, device_locator) == 28);
VXHW_LAYOUT(offsetof(DmiMemoryDeviceRecord, bank_locator) == 156);
VXHW_LAYOUT(offsetof(DmiMemoryDeviceRecord, manufacturer) == 284);
VXHW_LAYOUT(offsetof(DmiMemoryDeviceRecord, part_number) == 668);

/* Finds the entry point: the "_DMI_" anchor in the BIOS area through the
 * driver, otherwise one made from the firmware table (address 0). */
VXHWAPI int32_t GetDmiInformation(DmiEntryPoint* entry);
/* Copies the structure table that entry describes; table holds
 * entry->table_length bytes. */
VXHWAPI int32_t GetSmbiosStructure(const DmiEntryPoint* entry, void* table);
/* Steps the shared walk to the next structure of a table the caller holds;
 * writes its byte offset (0 and result 0 at the end). */
VXHWAPI int32_t GetStructureIndex(const void* table, uint16_t length, uint16_t* offset, uint8_t revision,
                                  int32_t first);
/* Finds the next structure of the type and decodes it into record (one of
 * the Dmi...Record layouts above, at least record_size bytes). */
VXHWAPI int32_t GetDmiType(uint16_t type, void* record, uint32_t record_size, const DmiEntryPoint* entry,
                           int32_t first);

/* ---- PCI, memory and processor ------------------------------------------ */


/* One PCI function, as GetPciInfo reports it. */
typedef struct PciInfo {
    uint32_t id; /* vendor ID x 65536 + device ID */
    uint16_t device_id;
    uint16_t vendor_id;
    uint32_t class_code;          /* base class x 65536 + subclass x 256 + interface */
    uint16_t subsystem_id;        /* configuration offset 0x2E */
    uint16_t subsystem_vendor_id; /* configuration offset 0x2C */
    uint8_t bus, device, function;
    uint8_t revision;
    uint8_t interrupt_line; /* configuration offset 0x3C */
    uint8_t zero[3];
} PciInfo;

#define MEMORY_MAX_SLOTS 16
#define MEMORY_SLOT_NAME 32
#define MEMORY_BANK_NAME 16

/* Memory slots and their sizes (SMBIOS types 17 or 6), or only the total. */
typedef struct MemoryInfo {
    uint32_t total_mb;
    uint32_t slot_mb[MEMORY_MAX_SLOTS]; /* 0: empty, or not given in MB */
    uint16_t slot_count;
    char slot_name[MEMORY_MAX_SLOTS][MEMORY_SLOT_NAME];
    char bank_name[MEMORY_MAX_SLOTS][MEMORY_BANK_NAME];
} MemoryInfo;

/* The processor: CPUID identification and the measured clock. */
typedef struct CpuInfo {
    uint32_t leaf1[4]; /* CPUID 1: EAX (signature), EBX, ECX, EDX */
    uint32_t leaf2[4]; /* CPUID 2, zero when the maximum leaf is below 2 */
    uint32_t clock;    /* 0.1 MHz units, 0 when not measured */
    char vendor[13];
    char brand[50];
    uint8_t processor_type; /* signature bits 13..12 */
    uint8_t family;         /* bits 11..8 */
    uint8_t model;          /* bits 7..4 */
    uint8_t stepping;       /* bits 3..0 */
    uint8_t brand_index;    /* CPUID 1 EBX bits 7..0, 0 when not found */
    uint8_t processors;     /* low byte of the operating system's count */
} CpuInfo;

VXHW_LAYOUT(sizeof(PciInfo) == 24);
VXHW_LAYOUT(offsetof(PciInfo, class_code) == 8);
VXHW_LAYOUT(offsetof(PciInfo, subsystem_vendor_id) == 14);
VXHW_LAYOUT(offsetof(PciInfo, bus) == 16);
VXHW_LAYOUT(offsetof(PciInfo, interrupt_line) == 20);
VXHW_LAYOUT(sizeof(MemoryInfo) == 840);
VXHW_LAYOUT(offsetof(MemoryInfo, slot_count) == 68);
VXHW_LAYOUT(offsetof(MemoryInfo, slot_name) == 70);
VXHW_LAYOUT(offsetof(MemoryInfo, bank_name) == 582);
VXHW_LAYOUT(sizeof(CpuInfo) == 108);
VXHW_LAYOUT(offsetof(CpuInfo, clock) == 32);
VXHW_LAYOUT(offsetof(CpuInfo, vendor) == 36);
VXHW_LAYOUT(offsetof(CpuInfo, brand) == 49);
VXHW_LAYOUT(offsetof(CpuInfo, processor_type) == 99);
VXHW_LAYOUT(offsetof(CpuInfo, processors) == 104);

/* Walks the PCI functions: non-zero first restarts; 0 after the last. */
VXHWAPI int32_t GetPciInfo(PciInfo* record, int32_t first);
/* count bytes (0 = 256) of a function's configuration space from offset;
 * bytes beyond offset 255 read as 0. */
VXHWAPI int32_t ReadPciBusData(uint8_t bus, uint8_t device, uint8_t function, uint8_t offset, uint8_t* out,
                               uint8_t count);
/* Up to 4096 bytes of the PCI Express configuration space; out holds 4096
 * bytes, length receives the number written. */
VXHWAPI int32_t ReadPciBusDataEx(uint8_t bus, uint8_t device, uint8_t function, uint8_t* out, uint16_t* length);
/* Up to 257 serial presence detect bytes; variant non-zero selects the first
 * of the driver's two reads. */
VXHWAPI int32_t ReadSPD(uint8_t* out, uint32_t variant);
/* Slots and sizes from SMBIOS, else the total from the operating system. */
VXHWAPI int32_t GetMemoryInfo(MemoryInfo* record);
/* The turbo-memory size the driver reports. */
VXHWAPI int32_t GetTurboMemorySize(uint32_t* size);
/* CPUID identification, brand name and measured clock. */
VXHWAPI int32_t GetCpuType(CpuInfo* record);

/* ---- CMOS and physical memory ------------------------------------------- */

/* The CMOS byte at index; 0 when the device does not open or the driver
 * refuses the index. */
VXHWAPI uint8_t ReadCMOS(uint8_t index);
/* Writes value at the CMOS index; nothing is reported. */
VXHWAPI void WriteCMOS(uint8_t index, uint8_t value);
/* length bytes of physical memory at address into buffer; the length, or 0
 * when the driver delivered fewer bytes or refused. A null buffer, a length
 * of 0 or a block that runs past 4 GiB gives 0 without asking the driver. */
VXHWAPI uint32_t ReadPhysicalBlock(uint32_t address, void* buffer, uint32_t length);
/* length bytes from buffer to physical memory at address; the length, or 0
 * (same rules as ReadPhysicalBlock). */
VXHWAPI uint32_t WritePhysicalBlock(uint32_t address, const void* buffer, uint32_t length);

/* ---- network cards ------------------------------------------------------ */

/* One card of the registry's network-card list, as its driver reports it. */
typedef struct NetworkCardInfo {
    char vendor[256];      /* the driver's vendor description */
    char description[256]; /* the registry's "Description" */
    uint32_t connected;    /* 1 when the medium is connected */
    uint32_t speed_mbps;   /* link speed, 0 when not connected */
    uint8_t address[6];    /* permanent hardware address */
    uint8_t zero[2];
} NetworkCardInfo;

VXHW_LAYOUT(sizeof(NetworkCardInfo) == 528);
VXHW_LAYOUT(offsetof(NetworkCardInfo, description) == 256);
VXHW_LAYOUT(offsetof(NetworkCardInfo, connected) == 512);
VXHW_LAYOUT(offsetof(NetworkCardInfo, speed_mbps) == 516);
VXHW_LAYOUT(offsetof(NetworkCardInfo, address) == 520);

/* Walks the network cards: non-zero first restarts; 1 and the next card
 * whose device opens, 0 at the end or for a null record. */
VXHWAPI int32_t GetNetworkCardInfo(NetworkCardInfo* record, int32_t first);

/* ---- USB devices -------------------------------------------------------- */

/* One device of the USB tree below the host controllers. */
typedef struct UsbDeviceInfo {
    uint16_t vendor_id;
    uint16_t release; /* device release number (BCD) */
    uint16_t product_id;
    char manufacturer[256];
    char product[256];
    char serial[256];
    uint16_t usb_version; /* BCD, 0x200 is USB 2.0 */
    uint32_t speed;       /* 0 low, 1 full, 2 high */
} UsbDeviceInfo;

VXHW_LAYOUT(sizeof(UsbDeviceInfo) == 780);
VXHW_LAYOUT(offsetof(UsbDeviceInfo, manufacturer) == 6);
VXHW_LAYOUT(offsetof(UsbDeviceInfo, product) == 262);
VXHW_LAYOUT(offsetof(UsbDeviceInfo, serial) == 518);
VXHW_LAYOUT(offsetof(UsbDeviceInfo, usb_version) == 774);
VXHW_LAYOUT(offsetof(UsbDeviceInfo, speed) == 776);

/* Walks the USB devices: non-zero first restarts; 1 and the next device,
 * 0 at the end. With a null record: 1 when a USB 2.0 root hub exists. */
VXHWAPI int32_t GetUsbDeviceInfo(UsbDeviceInfo* record, int32_t first);

/* ---- disk drives -------------------------------------------------------- */

/* One device behind a storage adapter. Each call writes the fields its
 * steps give and leaves the others as the caller had them: zero it first. */
typedef struct DriveInfo {
    uint16_t adapter; /* N of "\\.\scsiN:" */
    uint16_t path;    /* bus on that adapter */
    uint16_t target;
    uint8_t bus_type;    /* storage bus type: 3 ATA, 8 RAID, 11 SATA, ... */
    uint8_t device_type; /* SCSI peripheral type, 15 for 15 and up */
    char model[41];
    char firmware[9];
    char serial[21];
    char inquiry_text[21];   /* standard INQUIRY bytes 36 to 55 */
    uint8_t speed_or_letter; /* GetDriveInfo: supported link speed code;
                                     GetDriveInfo2: the matching volume's letter, 0 none */
    uint8_t current_speed;   /* GetDriveInfo only */
} DriveInfo;

VXHW_LAYOUT(sizeof(DriveInfo) == 102);
VXHW_LAYOUT(offsetof(DriveInfo, path) == 2);
VXHW_LAYOUT(offsetof(DriveInfo, target) == 4);
VXHW_LAYOUT(offsetof(DriveInfo, bus_type) == 6);
VXHW_LAYOUT(offsetof(DriveInfo, device_type) == 7);
VXHW_LAYOUT(offsetof(DriveInfo, model) == 8);
VXHW_LAYOUT(offsetof(DriveInfo, firmware) == 49);
VXHW_LAYOUT(offsetof(DriveInfo, serial) == 58);
VXHW_LAYOUT(offsetof(DriveInfo, inquiry_text) == 79);
VXHW_LAYOUT(offsetof(DriveInfo, speed_or_letter) == 100);
VXHW_LAYOUT(offsetof(DriveInfo, current_speed) == 101);

typedef struct FloppyInfo {
    uint8_t count; /* floppy drives found (A:, B:) */
    uint8_t zero;
    uint16_t type[2]; /* 0 unknown, 1 3.5", 2 5.25", 3 8" */
} FloppyInfo;

VXHW_LAYOUT(sizeof(FloppyInfo) == 6);
VXHW_LAYOUT(offsetof(FloppyInfo, type) == 2);

/* Walk the devices of storage adapters 0 to 15: non-zero first restarts; 1
 * and the next device (a target with several logical units once), 0 at the
 * end. GetDriveInfo gathers link speeds and serial numbers from every
 * source; GetDriveInfo2 names the volume whose product ID matches. */
VXHWAPI int32_t GetDriveInfo(DriveInfo* record, int32_t first);
VXHWAPI int32_t GetDriveInfo2(DriveInfo* record, int32_t first);
/* The drives in eight positions by channel; 0 when there is none. */
VXHWAPI int32_t ConvDriveConfig2(DriveInfo* records);
/* flags[0] for C: to flags[23] for Z: 1 when the volume's product ID names
 * a RAID volume, 0 when it does not; letters without one stay as they were. */
VXHWAPI void GetRaidList(uint32_t* flags);
/* The floppy drives A: and B:; 1 when there is at least one. */
VXHWAPI int32_t GetFloppyInfo(FloppyInfo* record);

/* ---- IDE, AHCI and RAID controllers ------------------------------------- */

/* A drive at its controller. Callers zero the record before the first
 * call; mode 1 fills the bases, mode 0 then identifies one drive. */
typedef struct IdeRaidInfo {
    uint16_t vendor_id; /* in: the controller */
    uint16_t device_id;
    uint8_t channel; /* in, mode 0: 0, 1, 2 */
    uint8_t drive;   /* in, mode 0: 0 master, 1 slave */
    char model[41];  /* out, mode 0 */
    char firmware[9];
    char serial[21];
    uint8_t zero_77;
    uint16_t io_base[4];     /* out, mode 1: primary command, control, secondary command, control */
    uint32_t ahci_base;      /* out, mode 1: BAR5 */
    uint32_t memory_base[2]; /* out, mode 1: channels 0 and 1, controller 105A:3570 only */
    uint8_t zero_100[8];
    uint8_t supported_speed; /* out, mode 0: link speed codes, SATA generation n */
    uint8_t current_speed;
    uint8_t device_type; /* out, mode 0: 0 disk, 5 packet device */
    uint8_t zero_111;
} IdeRaidInfo;

VXHW_LAYOUT(sizeof(IdeRaidInfo) == 112);
VXHW_LAYOUT(offsetof(IdeRaidInfo, model) == 6);
VXHW_LAYOUT(offsetof(IdeRaidInfo, firmware) == 47);
VXHW_LAYOUT(offsetof(IdeRaidInfo, serial) == 56);
VXHW_LAYOUT(offsetof(IdeRaidInfo, io_base) == 78);
VXHW_LAYOUT(offsetof(IdeRaidInfo, ahci_base) == 88);
VXHW_LAYOUT(offsetof(IdeRaidInfo, memory_base) == 92);
VXHW_LAYOUT(offsetof(IdeRaidInfo, supported_speed) == 108);
VXHW_LAYOUT(offsetof(IdeRaidInfo, device_type) == 110);

#define IDERAID_FIND_CONTROLLER 1
#define IDERAID_IDENTIFY_DRIVE 0

/* Mode 1 finds the controller named by vendor_id and device_id and fills
 * its register bases; mode 0 identifies one drive on it. */
VXHWAPI int32_t GetIdeRaidInfo(IdeRaidInfo* record, uint32_t mode);
/* 1 when the parallel ATA channel (1 primary, other secondary) of an Intel
 * chipset is switched on, or when the chipset is not a known one. */
VXHWAPI int32_t IsEnablePATA(uint32_t channel);

/* ---- configuration snapshot --------------------------------------------- */

#define CONFIG_MAX_PROCESSORS 16
#define CONFIG_TEXT_SIZE 128
#define CONFIG_MAX_FLOPPIES 2
#define CONFIG_DRIVE_POSITIONS 16
#define CONFIG_MAX_PCI 50

/* One drive in a position: the texts of its DriveInfo or IdeRaidInfo. */
typedef struct ConfigDriveEntry {
    char firmware[8]; /* no terminator when it has 8 characters */
    char model[40];   /* no terminator when it has 40 characters */
    char serial[21];
} ConfigDriveEntry;

/* A position: the drive entry, then bytes the snapshot does not write. */
typedef struct ConfigDriveSlot {
    ConfigDriveEntry entry;
    uint8_t unused[CONFIG_TEXT_SIZE - sizeof(ConfigDriveEntry)];
} ConfigDriveSlot;

/* A further controller the caller names: PCI vendor and device IDs. */
typedef struct ConfigController {
    uint16_t vendor_id;
    uint16_t device_id;
} ConfigController;

/* The whole configuration: processors, floppies, drives by position, PCI
 * functions and memory. Only the last two fields are the caller's input. */
typedef struct ConfigStatus {
    uint8_t processor_count; /* as the system reports it; entries for the first 16 */
    char processor_name[CONFIG_MAX_PROCESSORS][CONFIG_TEXT_SIZE];
    char processor_clock[CONFIG_MAX_PROCESSORS][CONFIG_TEXT_SIZE]; /* MHz, "%lu.%lu" */
    uint8_t floppy_count;
    char floppy_type[CONFIG_MAX_FLOPPIES][CONFIG_TEXT_SIZE];
    uint8_t ata_count;
    ConfigDriveSlot ata[CONFIG_DRIVE_POSITIONS];
    uint8_t unused_6403[16]; /* not written */
    uint8_t scsi_count;
    ConfigDriveSlot scsi[CONFIG_DRIVE_POSITIONS];            /* target ID + 8 x path */
    uint8_t pci_count;                                       /* at most 50 */
    char pci_vendor_id[CONFIG_MAX_PCI][CONFIG_TEXT_SIZE];    /* "%04X" */
    char pci_device_id[CONFIG_MAX_PCI][CONFIG_TEXT_SIZE];    /* "%04X" */
    char pci_revision_id[CONFIG_MAX_PCI][CONFIG_TEXT_SIZE];  /* "%02X" */
    char pci_subsystem_id[CONFIG_MAX_PCI][CONFIG_TEXT_SIZE]; /* "%04X" */
    uint8_t unused_34069[3];
    uint32_t memory_mb;
    const ConfigController* controllers; /* in: may be null */
    uint16_t controller_count;           /* in */
} ConfigStatus;

VXHW_LAYOUT(sizeof(ConfigDriveEntry) == 69);
VXHW_LAYOUT(offsetof(ConfigDriveEntry, model) == 8);
VXHW_LAYOUT(offsetof(ConfigDriveEntry, serial) == 48);
VXHW_LAYOUT(sizeof(ConfigDriveSlot) == 128);
VXHW_LAYOUT(sizeof(ConfigController) == 4);
VXHW_LAYOUT(offsetof(ConfigStatus, processor_name) == 1);
VXHW_LAYOUT(offsetof(ConfigStatus, processor_clock) == 2049);
VXHW_LAYOUT(offsetof(ConfigStatus, floppy_count) == 4097);
VXHW_LAYOUT(offsetof(ConfigStatus, floppy_type) == 4098);
VXHW_LAYOUT(offsetof(ConfigStatus, ata_count) == 4354);
VXHW_LAYOUT(offsetof(ConfigStatus, ata) == 4355);
VXHW_LAYOUT(offsetof(ConfigStatus, scsi_count) == 6419);
VXHW_LAYOUT(offsetof(ConfigStatus, scsi) == 6420);
VXHW_LAYOUT(offsetof(ConfigStatus, pci_count) == 8468);
VXHW_LAYOUT(offsetof(ConfigStatus, pci_vendor_id) == 8469);
VXHW_LAYOUT(offsetof(ConfigStatus, pci_device_id) == 14869);
VXHW_LAYOUT(offsetof(ConfigStatus, pci_revision_id) == 21269);
VXHW_LAYOUT(offsetof(ConfigStatus, pci_subsystem_id) == 27669);
VXHW_LAYOUT(offsetof(ConfigStatus, memory_mb) == 34072);
VXHW_LAYOUT(offsetof(ConfigStatus, controllers) == 34080);
VXHW_LAYOUT(offsetof(ConfigStatus, controller_count) == 34088);
VXHW_LAYOUT(sizeof(ConfigStatus) == 34096); /* the fields end at 34090 */

/* Starts the driver service, fills the record (all but its two input
 * fields) and stops and deletes the service again; 1 when the service
 * could be started, else 0 with nothing but the first 8 bytes written. */
VXHWAPI int32_t GetConfigStatus(ConfigStatus* record);

#ifdef __cplusplus
}
#endif

#endif /* VXHWAPI_H */
