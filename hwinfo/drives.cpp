// Disk drives: the devices behind the storage adapters, one a call, with
// their texts gathered from the adapter's inquiry data, the miniport and
// SMART IDENTIFY answers, the volumes' device properties and the RAID
// controllers; the RAID volumes among the drive letters; the floppy drives.
#include "ata_identify.h"
#include "controller.h"
#include "drive_decode.h"
#include "driver.h"
#include "vxhwapi.h"

#include <stdio.h>
#include <string.h>

namespace {
// ---- the storage channel ------------------------------------------------------

HANDLE open_real_storage(const char* path) {
    // Read and write access are both requested because the pass-through, miniport and SMART codes
    // need them; sharing both lets a volume already in use be opened. The flags are 0, so the
    // handle is synchronous and DeviceIoControl can take a null OVERLAPPED.
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}
// Accepts the handle of a failed open, which next_scsi_device passes on in its failure branch. A
// replacement channel has to tolerate that too.
void close_real_storage(HANDLE h) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}
// A failed request reports a length of 0, so the callers' checks on the returned length never see
// a partial count.
BOOL real_storage_request(HANDLE h, DWORD code, void* in, DWORD in_len, void* out, DWORD out_len, DWORD* returned) {
    DWORD count = 0;
    BOOL ok = DeviceIoControl(h, code, in, in_len, out, out_len, &count, nullptr);
    *returned = ok ? count : 0;
    return ok;
}
const StorageChannel real_storage = {open_real_storage, close_real_storage, real_storage_request};
// Every open, request and close of this file goes through this pointer, so a handle is expected to
// be closed by the same channel that opened it.
const StorageChannel* storage = &real_storage;

// The longest path built here, \\.\PhysicalDrive255, has 20 characters and fits the 32 bytes with
// its NUL.
HANDLE open_storage(const char* format, unsigned n) {
    char path[32];
    snprintf(path, sizeof path, format, n);
    return storage->open(path);
}
// There is no trailing backslash: with one, the path would name the root directory instead of the
// volume device.
HANDLE open_volume(char letter) {
    char path[8] = {'\\', '\\', '.', '\\', letter, ':', 0};
    return storage->open(path);
}
void close_storage(HANDLE h) {
    storage->close(h);
}
// A caller that does not need the length passes null. The count is cleared first, so a channel
// that fails without touching it still leaves 0.
bool ask(HANDLE h, DWORD code, void* in, DWORD in_len, void* out, DWORD out_len, DWORD* returned) {
    DWORD ignored;
    DWORD* count = returned ? returned : &ignored;
    *count = 0;
    return storage->request(h, code, in, in_len, out, out_len, count) != 0;
}

// Writes little-endian byte by byte, so p needs no alignment: 0x0000012C becomes 2C 01 00 00.
void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get_u32(const uint8_t* p) {
    // The top byte is widened to unsigned before the shift; as a promoted int, a value of 0x80 or
    // more would be shifted into the sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// ---- requests ------------------------------------------------------------------------

// IDENTIFY through the adapter's (or a volume's) miniport.
bool miniport_identify(HANDLE h, uint8_t drive, uint8_t command, uint8_t* identify) {
    uint8_t in[MINIPORT_IN_SIZE] = {};
    uint8_t out[MINIPORT_OUT_SIZE] = {};
    // The header fields sit at fixed offsets: header length at 0, signature at 4, timeout at 12,
    // control code at 16 and data length at 24. The return code at 20 stays zero from the
    // initialiser.
    put_u32(in + 0, MINIPORT_HEADER_SIZE);
    memcpy(in + 4, MINIPORT_SIGNATURE, 8);
    put_u32(in + 12, MINIPORT_TIMEOUT);
    put_u32(in + 16, MINIPORT_IDENTIFY_CODE);
    put_u32(in + 24, MINIPORT_LENGTH);
    in[MINIPORT_COMMAND] = command;
    in[MINIPORT_DRIVE] = drive;
    DWORD got = 0;
    // An answer too short to hold the whole IDENTIFY block counts as a failure, and identify is
    // then left as it was.
    if (!ask(h, IOCTL_SCSI_MINIPORT_CODE, in, sizeof in, out, sizeof out, &got) ||
        got < MINIPORT_IDENTIFY_AT + IDENTIFY_BYTES)
        return false;
    memcpy(identify, out + MINIPORT_IDENTIFY_AT, IDENTIFY_BYTES);
    return true;
}

// The command for PhysicalDrive i: IDENTIFY PACKET DEVICE when the device
// map's packet bit for it (i + 4) is set. The map has eight bits: a drive
// whose bit lies beyond them has it clear.
uint8_t smart_command(int map, unsigned i) {
    constexpr unsigned MAP_BITS = 8, PACKET_BIT = 4;
    unsigned bit = i + PACKET_BIT;
    // With map 0x11, drive 0 tests bit 4, which is set, and gets 0xA1; drive 1 tests bit 5, which
    // is clear, and gets 0xEC. Drive 4 would need bit 8, so the range check gives it 0xEC without
    // looking at the map.
    return bit < MAP_BITS && (map >> bit & 1) ? 0xA1 : 0xEC;
}

// SMART_GET_VERSION: the IDE device map, or -1 when the request fails.
int smart_device_map(HANDLE h) {
    uint8_t version[SMART_VERSION_SIZE] = {};
    // The failure value is kept apart from a map of 0: smart_match_by_model ends its search on -1
    // but merely passes over a drive whose map is 0.
    if (!ask(h, SMART_GET_VERSION_CODE, nullptr, 0, version, sizeof version, nullptr)) return -1;
    return version[SMART_DEVICE_MAP];
}

bool smart_identify(HANDLE h, unsigned drive, uint8_t command, uint8_t* identify) {
    uint8_t in[SMART_IN_SIZE] = {};
    uint8_t out[SMART_OUT_SIZE] = {};
    put_u32(in, IDENTIFY_BYTES);
    in[SMART_SECTOR_COUNT] = 1;
    in[SMART_SECTOR_NUMBER] = 1;
    // Bit 4 selects the second device of a pair, so even drive numbers give 0xA0 and odd ones
    // 0xB0. The full drive number still goes into its own byte below.
    in[SMART_DRIVE_HEAD] = static_cast<uint8_t>(0xA0 | (drive & 1) << 4);
    in[SMART_COMMAND] = command;
    in[SMART_DRIVE] = static_cast<uint8_t>(drive);
    DWORD got = 0;
    // As with the miniport, a short answer is a failure and identify keeps its former content.
    if (!ask(h, SMART_RCV_DRIVE_DATA_CODE, in, sizeof in, out, sizeof out, &got) ||
        got < SMART_IDENTIFY_AT + IDENTIFY_BYTES)
        return false;
    memcpy(identify, out + SMART_IDENTIFY_AT, IDENTIFY_BYTES);
    return true;
}

// A property answer of `size` bytes (at most 2048), zeroed first.
bool query_property(HANDLE h, uint32_t property, uint8_t* answer, DWORD size, DWORD* got) {
    uint8_t query[PROPERTY_QUERY_SIZE] = {};
    // Only the property number is set; the zero left in the query type asks for the standard
    // descriptor itself.
    put_u32(query, property);
    // Clearing the answer means that bytes the device does not return read as zero and not as
    // stack remains.
    memset(answer, 0, size);
    return ask(h, IOCTL_STORAGE_QUERY_PROPERTY_CODE, query, sizeof query, answer, size, got);
}

// The standard INQUIRY data of a volume through the pass-through request:
// the text of its bytes 36 to 55, and its byte 152 (0 when the data is
// shorter), where a bridge that passes IDENTIFY data on has word 76.
bool inquiry_pass_through(HANDLE h, char* text, uint8_t* speed_byte = nullptr) {
    if (speed_byte) *speed_byte = 0;
    // One buffer serves as request and answer: the request structure comes first, and the offsets
    // stored in it point at the sense and data areas further on.
    uint8_t buffer[PASS_THROUGH_OUT_SIZE] = {};
    buffer[0] = PASS_THROUGH_SIZE;
    buffer[PASS_THROUGH_TARGET] = 1;
    buffer[PASS_THROUGH_CDB_LENGTH] = 6;
    buffer[PASS_THROUGH_SENSE_LENGTH] = PASS_THROUGH_SENSE_SIZE;
    buffer[PASS_THROUGH_DATA_IN] = 1;
    put_u32(buffer + PASS_THROUGH_TRANSFER, PASS_THROUGH_DATA_SIZE);
    put_u32(buffer + PASS_THROUGH_TIMEOUT, 2);
    put_u32(buffer + PASS_THROUGH_DATA_OFFSET, PASS_THROUGH_DATA_AT);
    put_u32(buffer + PASS_THROUGH_SENSE_OFFSET, PASS_THROUGH_SENSE_AT);
    // 0x12 is the SCSI INQUIRY command. Byte 4 of its six-byte block is the allocation length, a
    // single byte, so PASS_THROUGH_DATA_SIZE has to stay below 256.
    buffer[PASS_THROUGH_CDB] = 0x12;
    buffer[PASS_THROUGH_CDB + 4] = PASS_THROUGH_DATA_SIZE;
    DWORD got = 0;
    if (!ask(h, IOCTL_SCSI_PASS_THROUGH_CODE, buffer, PASS_THROUGH_SIZE, buffer, sizeof buffer, &got)) return false;
    // The returned length counts from the start of the buffer, so the data is what lies beyond
    // PASS_THROUGH_DATA_AT. An answer that ends earlier gives 0; a plain unsigned subtraction
    // would wrap to a huge length.
    size_t data = got > PASS_THROUGH_DATA_AT ? got - PASS_THROUGH_DATA_AT : 0;
    inquiry_vendor_text(buffer + PASS_THROUGH_DATA_AT, data, text);
    if (speed_byte && data > IDENTIFY_SATA_CAPABILITIES) *speed_byte = buffer[PASS_THROUGH_DATA_AT + IDENTIFY_SATA_CAPABILITIES];
    return true;
}

// ---- per-process tables -----------------------------------------------------------

bool letter_flags[26];
// Marks the PhysicalDrive numbers that smart_match_by_model has already given to a record.
// GetDriveInfo2 clears the marks when it restarts.
bool model_match_flags[256];
// The same kind of marks for smart_identify_pass, one for each of the 20 drive numbers it tries;
// GetDriveInfo clears them when it restarts.
bool smart_pass_flags[20];

// The letter has to be an upper-case 'A' to 'Z', since it indexes the table directly: 'C' is entry
// 2. Lower-case letters, as GetRaidList uses them, would run past the end.
bool letter_flagged(char letter) {
    return letter_flags[letter - 'A'];
}
void flag_letter(char letter) {
    letter_flags[letter - 'A'] = true;
}

// ---- next_scsi_device -------------------------------------------------------------

constexpr unsigned ADAPTERS = 16;

void restart_walk() {
    hw_shared.scsi_port = hw_shared.scsi_path = hw_shared.scsi_device = 0;
    // 0xFFFF stands for no previous device. The walk stops at port 16, so this value never equals
    // a real port and the first device is not mistaken for a repeat.
    hw_shared.last_port = hw_shared.last_path = hw_shared.last_target = 0xFFFF;
}

// Moves the cursor to the start of the next path, or of the next adapter after the last path. With
// two buses, path 0 goes to 1 and path 1 goes to path 0 of the next port; with none, the port
// advances at once.
void next_path(unsigned buses) {
    hw_shared.scsi_device = 0;
    if (++hw_shared.scsi_path >= buses) {
        hw_shared.scsi_path = 0;
        ++hw_shared.scsi_port;
    }
}

bool smart_match_by_model(const char* model, uint8_t* identify);

// Fills the record from an inquiry entry on an adapter; `full` is the walk
// of GetDriveInfo.
void fill_from_entry(DriveInfo* r, HANDLE adapter, const InquiryEntry& e, bool full) {
    inquiry_model(e.data, full, r->model);
    inquiry_revision(e.data, r->firmware);
    r->adapter = hw_shared.scsi_port;
    r->path = hw_shared.scsi_path;
    r->target = e.target;
    uint8_t type = e.data[0];
    // Values of 16 and above are folded into 15, so 0x05 stays 5 while 0x1F becomes 15. Later code
    // tests for 5, a CD or DVD drive, and 3, a processor device.
    r->device_type = type >= 16 ? 15 : type;
    // Emptied first, so a device that answers neither of the requests below is reported without a
    // serial, not with the caller's old bytes.
    r->serial[0] = 0;
    uint8_t identify[IDENTIFY_BYTES];
    uint8_t command = full && r->device_type == 5 ? 0xA1 : 0xEC;
    // The adapter's own miniport is asked first, because it addresses this very target. Only when
    // it fails is a PhysicalDrive looked up by model, and then its firmware text replaces the
    // inquiry revision too. The serial is the 20 bytes at 20 of the IDENTIFY data, the firmware
    // the 8 bytes at 46.
    if (miniport_identify(adapter, e.target, command, identify)) {
        identify_swapped(identify, 20, 20, r->serial);
    } else if (smart_match_by_model(r->model, identify)) {
        identify_swapped(identify, 20, 20, r->serial);
        identify_swapped(identify, 46, 8, r->firmware);
    }
}

// The next device; the adapter's handle stays open for the caller, or the
// result is INVALID_HANDLE_VALUE at the end of the walk.
HANDLE next_scsi_device(DriveInfo* r, bool full) {
    // One buffer serves all calls in the process, so calls must not overlap. It is filled anew for
    // each adapter opened and carries nothing from one call to the next; the position lives only
    // in hw_shared.
    static uint8_t answer[INQUIRY_ANSWER_SIZE];
    // A path cursor past the answer's buses is taken as the end of the adapter.
    for (;;) {
        if (hw_shared.scsi_port >= ADAPTERS) return INVALID_HANDLE_VALUE;
        HANDLE adapter = open_storage("\\\\.\\scsi%u:", hw_shared.scsi_port);
        DWORD got = 0;
        if (adapter == INVALID_HANDLE_VALUE ||
            !ask(adapter, IOCTL_SCSI_GET_INQUIRY_DATA_CODE, nullptr, 0, answer, sizeof answer, &got)) {
            close_storage(adapter);
            // Path and device belonged to the adapter being given up, so they restart at 0 for the
            // next port.
            hw_shared.scsi_path = hw_shared.scsi_device = 0;
            ++hw_shared.scsi_port;
            continue;
        }
        unsigned buses = inquiry_bus_count(answer, got);
        uint32_t first = inquiry_first_entry(answer, got, hw_shared.scsi_path);
        InquiryEntry e;
        // Either the path has no devices or the device cursor has run past its last one. Both move
        // on to the next path, and the loop then opens the adapter again.
        if (first == 0 || !inquiry_entry(answer, got, first, hw_shared.scsi_device, &e)) {
            next_path(buses);
            close_storage(adapter);
            continue;
        }
        // A target that is listed again directly after itself, such as one with several logical
        // units, is reported once. Only the device reported last is remembered, so a repeat is
        // recognised only when it follows immediately.
        bool same = hw_shared.scsi_port == hw_shared.last_port && hw_shared.scsi_path == hw_shared.last_path &&
                    e.target == hw_shared.last_target;
        if (!same) {
            // Has to run before the cursor advances below, because the record's adapter and path
            // are read from hw_shared, and so are the values remembered as last device.
            fill_from_entry(r, adapter, e, full);
            hw_shared.last_port = hw_shared.scsi_port;
            hw_shared.last_path = hw_shared.scsi_path;
            hw_shared.last_target = e.target;
        }
        if (e.has_next)
            ++hw_shared.scsi_device;
        else
            next_path(buses);
        // The handle goes out open so that the caller can ask the adapter for its bus type and
        // then close it. After a repeat it is closed here and the walk goes on.
        if (!same) return adapter;
        close_storage(adapter);
    }
}

// ---- PhysicalDrive matching -------------------------------------------------------------

// An empty text matches nothing: a record without a model takes no other
// drive's texts.
bool begins_with(const char* text, const char* start) {
    // The order of the arguments matters: the text is the longer IDENTIFY or product model and the
    // start is the record's model, which may have been cut short. "ABC1234" begins with "ABC12",
    // but not the other way round.
    return *start && strncmp(text, start, strlen(start)) == 0;
}


// Finds the first unclaimed PhysicalDrive whose IDENTIFY model begins with the given model. The
// identify buffer is meaningful only on true: after false it may hold the data of a drive that did
// not match.
bool smart_match_by_model(const char* model, uint8_t* identify) {
    for (unsigned i = 0; i < 256; ++i) {
        if (model_match_flags[i]) continue;
        HANDLE h = open_storage("\\\\.\\PhysicalDrive%u", i);
        // Drive numbers can have gaps, so a failed open does not end the search.
        if (h == INVALID_HANDLE_VALUE) continue;
        int map = smart_device_map(h);
        if (map < 0) {
            close_storage(h);
            return false;
        }
        bool found = false;
        if (map != 0) {
            char drive_model[41];
            if (smart_identify(h, i, smart_command(map, i), identify)) {
                // The model is the 40 bytes at offset 54. ATA stores text with the two characters
                // of each word exchanged, so "BADC" has to become "ABCD" before it can be
                // compared.
                memcpy(drive_model, identify + 54, 40);
                swap_pairs(drive_model, 40);
                drive_model[40] = 0;
                found = begins_with(drive_model, model);
            }
        }
        close_storage(h);
        if (found) {
            // Claiming the drive keeps two drives of one model apart: the first record takes the
            // lower number, and the second record goes on to the next one.
            model_match_flags[i] = true;
            return true;
        }
    }
    return false;
}

// Adds SMART data from the first unclaimed PhysicalDrive below 20 whose model is related to the
// record's. If none matches, the record stays as it was, with speeds of 0 that later stages of
// GetDriveInfo try to fill.
void smart_identify_pass(DriveInfo* r) {
    for (unsigned i = 0; i < 20; ++i) {
        if (smart_pass_flags[i]) continue;
        HANDLE h = open_storage("\\\\.\\PhysicalDrive%u", i);
        if (h == INVALID_HANDLE_VALUE) continue;
        uint8_t identify[IDENTIFY_BYTES];
        bool matched = false;
        if (smart_identify(h, i, 0xEC, identify)) {
            char model[41];
            memcpy(model, identify + 54, 40);
            swap_pairs(model, 40);
            model[40] = 0;
            model[strnlen(model, 40)] = 0;
            drop_ninth_space(model);
            trim_both(model);
            if (texts_related(r->model, model)) {
                // A serial already found through the miniport is kept, while the firmware is
                // replaced in any case.
                if (!r->serial[0]) identify_swapped(identify, 20, 20, r->serial);
                identify_swapped(identify, 46, 8, r->firmware);
                r->speed_or_letter = ata_speed_code(identify[IDENTIFY_SATA_CAPABILITIES]);
                // Starts at 0 so that, if no link speed is delivered, current_speed stays 0, which
                // GetDriveInfo takes as the sign to try the RAID members.
                uint8_t speed = 0;
                ahci_link_speed(static_cast<uint16_t>(i), &speed);
                r->current_speed = speed;
                smart_pass_flags[i] = matched = true;
            }
        }
        close_storage(h);
        if (matched) return;
    }
}

// The IDENTIFY model of a volume (swapped, sanitised, trimmed).
bool volume_identify(HANDLE volume, const DriveInfo* r, uint8_t* identify, char* model) {
    uint8_t command = r->device_type == 5 ? 0xA1 : 0xEC;
    // On failure model is not written, so callers have to test the result before they compare it.
    if (!miniport_identify(volume, 0, command, identify)) return false;
    memcpy(model, identify + 54, 40);
    swap_pairs(model, 40);
    model[40] = 0;
    model[strnlen(model, 40)] = 0;
    sanitize_text(model);
    trim_both(model);
    return true;
}

// Only strictly longer text replaces the field: "AB1234" replaces "AB12", while another text of
// four characters does not.
void replace_when_longer(char* field, size_t size, const char* text) {
    if (strlen(text) > strlen(field)) copy_text(field, size, text);
}

void refine_from_volume(HANDLE volume, DriveInfo* r) {
    uint8_t identify[IDENTIFY_BYTES];
    char model[41];
    // The volume was matched by its product text only. The IDENTIFY model has to begin with the
    // record's model as well before any of its texts are taken, and an empty record model stops
    // here.
    if (!volume_identify(volume, r, identify, model) || !begins_with(model, r->model)) return;
    char firmware[9], serial[21];
    identify_swapped(identify, 46, 8, firmware);
    identify_swapped(identify, 20, 20, serial);
    replace_when_longer(r->firmware, sizeof r->firmware, firmware);
    replace_when_longer(r->serial, sizeof r->serial, serial);
    replace_when_longer(r->model, sizeof r->model, model);
    // Bus type 11 is SATA. A speed that is already known is not overwritten.
    if (r->speed_or_letter == 0 && r->bus_type == 11) r->speed_or_letter = ata_speed_code(identify[IDENTIFY_SATA_CAPABILITIES]);
}

// The serial number of a device-property answer, decoded.
bool property_serial(const uint8_t* answer, DWORD got, char* serial) {
    char text[41];
    // When the answer has no serial, the output is left untouched. take_volume relies on this and
    // ignores the result, since the field it passes is then still empty.
    if (!property_text(answer, got, PROPERTY_SERIAL, text, sizeof text)) return false;
    decode_serial_text(text, serial);
    return true;
}

// Flags the other volumes of the drive just matched, from `start` on.
void mark_letters(char start, DriveInfo* r) {
    // One drive can appear under several letters. Flagging them all keeps GetDriveInfo from
    // matching them again for a later drive. This pass compares IDENTIFY data, and the serial has
    // to be equal, so a second drive of the same model keeps its letters.
    for (char letter = start; letter <= 'Z'; ++letter) {
        if (letter_flagged(letter)) continue;
        HANDLE volume = open_volume(letter);
        if (volume == INVALID_HANDLE_VALUE) continue;
        uint8_t identify[IDENTIFY_BYTES];
        char model[41];
        if (volume_identify(volume, r, identify, model) && begins_with(model, r->model)) {
            char serial[21];
            identify_swapped(identify, 20, 20, serial);
            if (strcmp(serial, r->serial) == 0) flag_letter(letter);
        }
        close_storage(volume);
    }
    // The second pass takes the letters still unflagged, such as volumes whose miniport does not
    // answer IDENTIFY, and compares the device-property texts instead.
    for (char letter = start; letter <= 'Z'; ++letter) {
        if (letter_flagged(letter)) continue;
        HANDLE volume = open_volume(letter);
        if (volume == INVALID_HANDLE_VALUE) continue;
        uint8_t answer[VOLUME_PROPERTY_SIZE];
        DWORD got = 0;
        char product[41], compared[41];
        if (query_property(volume, DEVICE_PROPERTY, answer, sizeof answer, &got) &&
            property_text(answer, got, PROPERTY_PRODUCT, product, sizeof product)) {
            // The comparison works on a copy, because the product text itself may go into the
            // record below with its inner spacing intact.
            copy_text(compared, sizeof compared, product);
            drop_ninth_space(compared);
            trim_both(compared);
            if (texts_related(r->model, compared)) {
                trim_both(product);  // the product ID as it is, only trimmed
                replace_when_longer(r->model, sizeof r->model, product);
                char serial[21];
                if (property_serial(answer, got, serial) && strcmp(serial, r->serial) == 0) flag_letter(letter);
            }
        }
        close_storage(volume);
    }
}

// The first function that is a storage controller of the RAID table.
bool raid_controller_present() {
    PciInfo pci;
    // A first of 1 restarts the PCI walk and 0 continues it. The early return leaves the driver's
    // cursor in mid-walk, so whoever walks next has to begin with 1.
    for (int32_t first = 1; GetPciInfo(&pci, first); first = 0)
        for (size_t i = 0; i < RAID_CONTROLLER_COUNT; ++i)
            if (pci.vendor_id == raid_controller_table[i].vendor && pci.device_id == raid_controller_table[i].device)
                return true;
    return false;
}

// Used when the adapter does not report its bus type. The result says whether the driver opens and
// no listed RAID controller is present, not whether a volume matched; GetDriveInfo turns it into
// bus type 3 or 1.
int legacy_ata_pass(DriveInfo* r) {
    // The device is opened only to learn whether the driver is there, and is closed again before
    // the PCI walk.
    HANDLE device = open_device();
    if (device == INVALID_HANDLE_VALUE) return 0;
    close_device(device);
    if (raid_controller_present()) return 0;
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        if (letter_flagged(letter)) continue;
        HANDLE volume = open_volume(letter);
        if (volume == INVALID_HANDLE_VALUE) continue;
        uint8_t identify[IDENTIFY_BYTES];
        char model[41];
        bool took = false;
        if (miniport_identify(volume, 0, 0xEC, identify)) {
            memcpy(model, identify + 54, 40);
            swap_pairs(model, 40);
            model[40] = 0;
            model[strnlen(model, 40)] = 0;
            sanitize_text(model);
            trim_both(model);
            if (begins_with(model, r->model)) {
                identify_swapped(identify, 46, 8, r->firmware);
                sanitize_text(r->firmware);
                identify_swapped(identify, 20, 20, r->serial);
                sanitize_text(r->serial);
                copy_text(r->model, sizeof r->model, model);
                took = true;
            }
        }
        close_storage(volume);
        if (!took) continue;
        // Starts at the matched letter itself, so that this volume is flagged along with the
        // others of the same serial. The identify buffer can be reused because the record already
        // holds its texts.
        for (char other = letter; other <= 'Z'; ++other) {
            if (letter_flagged(other)) continue;
            HANDLE v = open_volume(other);
            if (v == INVALID_HANDLE_VALUE) continue;
            char serial[21];
            if (miniport_identify(v, 0, 0xEC, identify)) {
                identify_swapped(identify, 20, 20, serial);
                if (strcmp(serial, r->serial) == 0) flag_letter(other);
            }
            close_storage(v);
        }
    }
    return 1;
}

// Channels and devices to try on a RAID controller.
struct ControllerShape {
    int channels, devices;
};
ControllerShape member_shape(uint16_t device) {
    // The number of slots to probe depends on the controller's device ID: two channels with one
    // device, one channel with two, or otherwise three with two, which makes six probes.
    if (device == 0x24D1 || device == 0x24DF) return {2, 1};
    if (device == 0x282A) return {1, 2};
    return {3, 2};
}

bool contains(const char* text, const char* part) {
    // An empty part is contained in every text. member_fits and take_when_wider depend on this for
    // fields that are still empty.
    return strstr(text, part) != nullptr;
}

// The last five characters but one of a model (from six before the end).
bool same_tail(const char* a, const char* b) {
    size_t la = strlen(a), lb = strlen(b);
    // For "XY-ABC123" and "Z ABC129" the last six characters are "ABC123" and "ABC129"; the first
    // five of these agree, so the tails match and the final character is ignored.
    return la >= 6 && lb >= 6 && strncmp(a + la - 6, b + lb - 6, 5) == 0;
}

// All three texts have to fit. The model must not be empty, whereas an empty firmware fits any
// drive. The serial has to be equal, except that for a packet device a shorter one is enough.
bool member_fits(const IdeRaidInfo& d, const DriveInfo* r) {
    bool packet = r->device_type == 5;
    bool model = *r->model && (strcmp(d.model, r->model) == 0 || contains(d.model, r->model) ||
                               (packet && same_tail(d.model, r->model)));
    bool firmware = strcmp(d.firmware, r->firmware) == 0 || contains(d.firmware, r->firmware);
    bool serial = strcmp(d.serial, r->serial) == 0 || (packet && strlen(r->serial) < strlen(d.serial));
    return model && firmware && serial;
}

// Unlike replace_when_longer, this asks that the new text contain the old one: "B12" gives way to
// "AB123" but not to "XYZ123". An empty field is filled.
void take_when_wider(char* field, size_t size, const char* text) {
    if (strcmp(field, text) != 0 && contains(text, field)) copy_text(field, size, text);
}

bool is_storage_class(uint32_t class_code) {
    // The shift drops the programming interface byte and leaves class and subclass: an AHCI
    // controller's 0x010601 becomes 0x0106. The others are IDE (0x0101), RAID (0x0104) and other
    // mass storage (0x0180).
    uint32_t c = class_code >> 8;
    return c == 0x0180 || c == 0x0104 || c == 0x0101 || c == 0x0106;
}

// Limits the walk and also sizes the array in raid_member_match. At most one entry is stored per
// function seen, so the array cannot overflow as long as both use this constant.
constexpr int MEMBER_MATCH_FUNCTIONS = 50;

// The storage controllers among the first 50 functions of the PCI walk.
// They are taken before any is asked: GetIdeRaidInfo walks the same
// driver-wide cursor as GetPciInfo, so asking inside the walk would move it.
int storage_controllers(PciIdentity* found) {
    PciInfo pci;
    int count = 0, seen = 0;
    // The count is tested before GetPciInfo is called, so no function beyond the limit is
    // requested.
    for (int32_t first = 1; seen < MEMBER_MATCH_FUNCTIONS && GetPciInfo(&pci, first); first = 0, ++seen)
        if (is_storage_class(pci.class_code)) found[count++] = {pci.vendor_id, pci.device_id};
    return count;
}

void raid_member_match(DriveInfo* r) {
    if (r->bus_type != 11) return;
    PciIdentity controllers[MEMBER_MATCH_FUNCTIONS];
    int count = storage_controllers(controllers);
    for (int i = 0; i < count; ++i) {
        IdeRaidInfo controller = {};
        controller.vendor_id = controllers[i].vendor;
        controller.device_id = controllers[i].device;
        // The flag is process-shared and is sent along with AHCI identify requests, so it has to
        // be cleared on every way out: when the controller is not found, after a match and after
        // the last slot. A new early exit needs the same reset.
        hw_shared.raid_matching = 1;
        if (!GetIdeRaidInfo(&controller, IDERAID_FIND_CONTROLLER)) {
            hw_shared.raid_matching = 0;
            continue;
        }
        ControllerShape shape = member_shape(controller.device_id);
        for (int ch = 0; ch < shape.channels; ++ch)
            for (int dev = 0; dev < shape.devices; ++dev) {
                IdeRaidInfo d;
                if (!identify_controller_drive(controller, ch, dev, &d) || !member_fits(d, r)) continue;
                // The texts are only widened, never swapped for unrelated ones, while both speeds
                // are taken from the member as they are. The first member that fits ends the
                // search.
                take_when_wider(r->model, sizeof r->model, d.model);
                take_when_wider(r->firmware, sizeof r->firmware, d.firmware);
                take_when_wider(r->serial, sizeof r->serial, d.serial);
                r->speed_or_letter = d.supported_speed;
                r->current_speed = d.current_speed;
                hw_shared.raid_matching = 0;
                return;
            }
        hw_shared.raid_matching = 0;
    }
}

// Adapter property: the bus type, or -1 when the adapter does not answer.
int adapter_bus_type(HANDLE adapter, DWORD size) {
    uint8_t answer[INQUIRY_ANSWER_SIZE];
    DWORD got = 0;
    // The bus type byte has to lie within the returned length. The buffer was zeroed, so a shorter
    // answer would otherwise pass for bus type 0.
    if (!query_property(adapter, ADAPTER_PROPERTY, answer, size, &got) || got <= ADAPTER_BUS_TYPE) return -1;
    return answer[ADAPTER_BUS_TYPE];
}

// The volume match of GetDriveInfo, with the volume open.
void take_volume(HANDLE volume, char letter, const uint8_t* answer, DWORD got, const char* product, DriveInfo* r) {
    char full_product[41];
    // The product passed in was cleaned for comparison. Its length decides whether the model is
    // replaced, but the text stored is the one read afresh from the answer.
    property_text(answer, got, PROPERTY_PRODUCT, full_product, sizeof full_product);
    if (strlen(r->model) < strlen(product)) copy_text(r->model, sizeof r->model, full_product);
    char text[41];
    // The property texts fill only empty fields. refine_from_volume comes afterwards, so that
    // longer IDENTIFY texts can still replace them.
    if (!r->serial[0]) property_serial(answer, got, r->serial);
    if (!r->firmware[0] && property_text(answer, got, PROPERTY_REVISION, text, 9))
        copy_text(r->firmware, sizeof r->firmware, text);
    uint8_t inquiry_speed = 0;
    inquiry_pass_through(volume, r->inquiry_text, &inquiry_speed);
    refine_from_volume(volume, r);
    // A SATA drive still without its supported speed: word 76's place in the
    // device-property answer, then in the INQUIRY data, where a driver or a
    // bridge hands IDENTIFY data on in them.
    if (r->speed_or_letter == 0 && r->bus_type == 11 && got > IDENTIFY_SATA_CAPABILITIES)
        r->speed_or_letter = ata_speed_code(answer[IDENTIFY_SATA_CAPABILITIES]);
    if (r->speed_or_letter == 0 && r->bus_type == 11) r->speed_or_letter = ata_speed_code(inquiry_speed);
    // The matched letter is flagged directly, and the search for its siblings starts one further
    // on. After 'Z' the start lies beyond the range and mark_letters does nothing.
    flag_letter(letter);
    mark_letters(static_cast<char>(letter + 1), r);
}
}  // namespace

void use_storage_channel(const StorageChannel* channel) {
    // Only the pointer is kept, so the channel has to outlive its use. Change it while no storage
    // handle is open, since a close goes to whichever channel is then set.
    storage = channel ? channel : &real_storage;
}

// Reports one device per call and returns 0 at the end of the walk; a nonzero first restarts it.
// Here speed_or_letter carries a drive letter, or 0 if no volume matched, whereas GetDriveInfo
// stores a speed code in it.
extern "C" int32_t GetDriveInfo2(DriveInfo* r, int32_t first) {
    if (!r) return 0;
    if (first) {
        memset(model_match_flags, 0, sizeof model_match_flags);
        restart_walk();
        hw_shared.drive_letter = 'C';
    }
    HANDLE adapter = next_scsi_device(r, false);
    if (adapter == INVALID_HANDLE_VALUE) return 0;
    int bus = adapter_bus_type(adapter, VOLUME_PROPERTY_SIZE);
    close_storage(adapter);
    // An adapter that does not answer is recorded as bus type 1, SCSI, and such devices return
    // without a volume search.
    r->bus_type = static_cast<uint8_t>(bus < 0 ? 1 : bus);
    if (r->bus_type == 1) return 1;
    // The cursor is shared between processes and is checked at both ends: after a match on Z it
    // stands one past the range, and the loop then does not run.
    for (char letter = static_cast<char>(hw_shared.drive_letter); letter >= 'C' && letter <= 'Z'; ++letter) {
        HANDLE volume = open_volume(letter);
        if (volume == INVALID_HANDLE_VALUE) continue;
        uint8_t answer[VOLUME_PROPERTY_SIZE];
        DWORD got = 0;
        char product[41];
        if (query_property(volume, DEVICE_PROPERTY, answer, sizeof answer, &got) &&
            property_text(answer, got, PROPERTY_PRODUCT, product, sizeof product)) {
            char compared[41];
            memcpy(compared, product, sizeof compared);
            drop_ninth_space(compared);
            if (begins_with(compared, r->model)) {
                r->speed_or_letter = static_cast<uint8_t>(letter);
                copy_text(r->model, sizeof r->model, product);
                char revision[9];
                if (property_text(answer, got, PROPERTY_REVISION, revision, sizeof revision))
                    copy_text(r->firmware, sizeof r->firmware, revision);
                inquiry_pass_through(volume, r->inquiry_text);
                close_storage(volume);
                // The next device searches from the following letter, so after a match on D the
                // search resumes at E and no volume is given out twice. A device without a match
                // leaves the cursor where it was.
                hw_shared.drive_letter = static_cast<uint16_t>(letter + 1);
                return 1;
            }
        }
        close_storage(volume);
    }
    r->speed_or_letter = 0;
    return 1;
}

// Gathers a record in stages: inquiry data and IDENTIFY from the walk, the adapter's bus type, the
// SMART pass, the first matching volume and finally the RAID members. Later stages mostly fill
// gaps or lengthen texts, so their order decides which source wins.
extern "C" int32_t GetDriveInfo(DriveInfo* r, int32_t first) {
    if (!r) return 0;
    if (first) {
        restart_walk();
        memset(letter_flags, 0, sizeof letter_flags);
        memset(smart_pass_flags, 0, sizeof smart_pass_flags);
    }
    HANDLE adapter = next_scsi_device(r, true);
    if (adapter == INVALID_HANDLE_VALUE) return 0;
    int bus = adapter_bus_type(adapter, INQUIRY_ANSWER_SIZE);
    close_storage(adapter);
    if (bus < 0) {
        r->bus_type = legacy_ata_pass(r) ? 3 : 1;
        return 1;
    }
    if (r->device_type == 5) {
        // For packet devices, RAID (8) is taken as SATA (11), and whatever is then not SATA
        // becomes ATA (3). The order matters: with the tests exchanged, 8 would end up as 3.
        if (bus == 8) bus = 11;
        if (bus != 11) bus = 3;
    }
    r->bus_type = static_cast<uint8_t>(bus);
    if (r->bus_type == 1) return 1;
    // Zero means not known in both fields; the fallbacks below test for it.
    r->speed_or_letter = r->current_speed = 0;
    smart_identify_pass(r);
    // Each call starts again at C; the letter flags, not a cursor, keep volumes of earlier drives
    // from being matched again.
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        if (letter_flagged(letter)) continue;
        HANDLE volume = open_volume(letter);
        if (volume == INVALID_HANDLE_VALUE) continue;
        uint8_t answer[VOLUME_PROPERTY_SIZE];
        DWORD got = 0;
        char product[41];
        bool matched = query_property(volume, DEVICE_PROPERTY, answer, sizeof answer, &got) &&
                       property_text(answer, got, PROPERTY_PRODUCT, product, sizeof product);
        if (matched) {
            drop_ninth_space(product);
            trim_both(product);
            matched = texts_related(r->model, product);
        }
        if (matched) take_volume(volume, letter, answer, got, product, r);
        close_storage(volume);
        // One volume is enough, because take_volume has already flagged the drive's other letters.
        if (matched) break;
    }
    // Optical drives are looked up among the controller's members in any case, other drives only
    // when no link speed was found. raid_member_match itself returns at once unless the bus type
    // is 11.
    if (r->device_type == 5 || r->current_speed == 0) raid_member_match(r);
    return 1;
}

namespace {
// Adjusts a parallel ATA drive's adapter number for the channels that are off.
uint16_t pata_adapter(uint16_t adapter) {
    int primary = IsEnablePATA(1), secondary = IsEnablePATA(2);
    // With the primary channel off, adapter 0 becomes 1 if the secondary is on and 2 if both are
    // off. With only the secondary off, adapter 0 stays and 1 becomes 2.
    if (!primary) return static_cast<uint16_t>(adapter + (secondary ? 1 : 2));
    if (!secondary && adapter >= 1) return static_cast<uint16_t>(adapter + 1);
    return adapter;
}

ControllerShape conv_shape(uint16_t device) {
    if (device == 0x24D1 || device == 0x24DF) return {2, 1};
    if (device == 0x2821) return {3, 2};
    if (device == 0x282A) return {1, 2};
    return {2, 2};
}

// Copies the three texts only, so the other fields of a slot keep what the adapter walk put there.
void put_texts(DriveInfo* out, const IdeRaidInfo& d) {
    copy_text(out->model, sizeof out->model, d.model);
    copy_text(out->firmware, sizeof out->firmware, d.firmware);
    copy_text(out->serial, sizeof out->serial, d.serial);
}
}  // namespace

extern "C" int32_t ConvDriveConfig2(DriveInfo* out) {
    if (!out) return 0;
    // The caller has to supply room for eight records. Slots that end up unused stay zero, so an
    // empty model marks a free one.
    memset(out, 0, 8 * sizeof *out);
    static DriveInfo found[32];
    memset(found, 0, sizeof found);
    int count = 0;
    while (count < 32 && GetDriveInfo2(&found[count], count == 0)) ++count;
    if (count == 0) return 0;
    // 0xFFFF matches no adapter of the walk, so nothing is left out when there is no processor
    // device. Otherwise the drives on the first such device's adapter are skipped.
    uint16_t processor_adapter = 0xFFFF;
    for (int i = 0; i < count; ++i)
        if (found[i].device_type == 3) {
            processor_adapter = found[i].adapter;
            break;
        }
    for (int i = 0; i < count; ++i) {
        DriveInfo d = found[i];
        if (d.bus_type != 3 || d.adapter == processor_adapter) continue;
        d.adapter = pata_adapter(d.adapter);
        // Two targets per adapter: target 1 on adapter 1 goes to slot 3, target 0 on adapter 2 to
        // slot 4. Anything beyond slot 7 is dropped.
        unsigned position = d.target + 2u * d.adapter;
        if (position <= 7) out[position] = d;
    }
    IdeRaidInfo controller;
    if (!find_raid_controller(&controller)) return 1;
    ControllerShape shape = conv_shape(controller.device_id);
    for (int ch = 0; ch < shape.channels; ++ch)
        for (int dev = 0; dev < shape.devices; ++dev) {
            IdeRaidInfo d;
            if (!identify_controller_drive(controller, ch, dev, &d)) continue;
            bool placed = false;
            // A drive already placed by the adapter walk is recognised by equal model and serial
            // and updated in its slot, so it does not appear a second time.
            for (int p = 0; p < 8 && !placed; ++p)
                if (out[p].model[0] && strcmp(out[p].model, d.model) == 0 && strcmp(out[p].serial, d.serial) == 0) {
                    put_texts(&out[p], d);
                    placed = true;
                }
            // Controller drives start at slot 4: channel 1, device 1 gives 7. Channel 2 gives 8 or
            // 9, so its drives can update an existing slot but never take a new one.
            int position = 4 + 2 * ch + dev;
            if (!placed && position <= 7) put_texts(&out[position], d);
        }
    return 1;
}

// The caller supplies 24 entries, for c to z. Letters without a volume or a product text are not
// written, so the array should be cleared beforehand.
extern "C" void GetRaidList(uint32_t* flags) {
    if (!flags) return;
    for (char letter = 'c'; letter <= 'z'; ++letter) {
        HANDLE volume = open_volume(letter);
        if (volume == INVALID_HANDLE_VALUE) continue;
        uint8_t answer[VOLUME_PROPERTY_SIZE];
        DWORD got = 0;
        char product[VOLUME_PROPERTY_SIZE];
        if (query_property(volume, DEVICE_PROPERTY, answer, sizeof answer, &got) &&
            property_text(answer, got, PROPERTY_PRODUCT, product, sizeof product)) {
            // Lower-casing the text makes the search below independent of case, so "RAID Volume"
            // is found as well.
            for (char* p = product; *p; ++p)
                if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
            flags[letter - 'c'] = strstr(product, "raid") ? 1 : 0;
        }
        close_storage(volume);
    }
}

// Drives are stored in the order found, not by letter: if only B: answers, it is entry 0. A drive
// that refuses the request is not counted.
extern "C" int32_t GetFloppyInfo(FloppyInfo* r) {
    if (!r) return 0;
    memset(r, 0, sizeof *r);
    for (char letter = 'A'; letter <= 'B'; ++letter) {
        HANDLE volume = open_volume(letter);
        if (volume == INVALID_HANDLE_VALUE) continue;
        uint8_t geometries[MEDIA_TYPES_SIZE];
        DWORD got = 0;
        if (!ask(volume, IOCTL_STORAGE_GET_MEDIA_TYPES_CODE, nullptr, 0, geometries, sizeof geometries, &got)) {
            close_storage(volume);
            continue;
        }
        // Only complete geometry entries are read. Each recognised one overwrites the type before
        // it, so the last stands; an unrecognised one sets 0 and ends the loop.
        for (DWORD at = 0; at + GEOMETRY_SIZE <= got; at += GEOMETRY_SIZE) {
            int type = floppy_type_of_media(get_u32(geometries + at + GEOMETRY_MEDIA_TYPE));
            r->type[r->count] = static_cast<uint16_t>(type < 0 ? 0 : type);
            if (type < 0) break;
        }
        close_storage(volume);
        ++r->count;
    }
    return r->count != 0;
}
