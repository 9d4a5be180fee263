// Network cards: the cards the registry lists, each asked through its NDIS
// device for link state, speed, permanent address and vendor text.
#include "driver.h"
#include "vxhwapi.h"

#include <stdio.h>
#include <string.h>

namespace {
constexpr char CARDS_KEY[] = "Software\\MicroSoft\\Windows NT\\CurrentVersion\\NetworkCards";
constexpr DWORD CARD_KEY_CHARS = 32;  // subkey names up to 31 characters
constexpr DWORD VALUE_BYTES = 256;
constexpr DWORD DEVICE_PATH_CHARS = 4 + VALUE_BYTES + 1;

constexpr DWORD QUERY_GLOBAL_STATS = 0x00170002u;  // IOCTL_NDIS_QUERY_GLOBAL_STATS
constexpr uint32_t OID_MEDIA_CONNECT_STATUS = 0x00010114u;
constexpr uint32_t OID_LINK_SPEED = 0x00010107u;
constexpr uint32_t OID_PERMANENT_ADDRESS = 0x01010101u;
constexpr uint32_t OID_VENDOR_DESCRIPTION = 0x0001010Du;
constexpr uint32_t MEDIA_CONNECTED = 0;
constexpr uint32_t SPEED_UNITS_PER_MBIT = 10000;  // the answer counts 100 bit/s

// A string value of at most size bytes into out (size bytes), always ended
// by a NUL inside it; false when it cannot be read whole.
bool read_text(HKEY key, const char* name, char* out, DWORD size) {
    DWORD got = size;
    LONG r = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(out), &got);
    if (r != ERROR_SUCCESS || got > size) {
        memset(out, 0, size);
        return false;
    }
    out[got < size ? got : size - 1] = '\0';
    return true;
}

// The card at registry index: its description into the record and its
// service name; false when there is no such card.
bool read_card(HKEY cards, DWORD index, NetworkCardInfo* record, char* service) {
    char name[CARD_KEY_CHARS];
    DWORD chars = CARD_KEY_CHARS;
    if (RegEnumKeyExA(cards, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return false;
    HKEY card;
    if (RegOpenKeyExA(cards, name, 0, KEY_READ, &card) != ERROR_SUCCESS) return false;
    read_text(card, "Description", record->description, sizeof record->description);
    bool named = read_text(card, "ServiceName", service, VALUE_BYTES);
    RegCloseKey(card);
    return named;
}

// One OID query into answer (size bytes); false unless all of them came.
bool query(HANDLE device, uint32_t oid, void* answer, DWORD size) {
    DWORD returned = 0;
    return DeviceIoControl(device, QUERY_GLOBAL_STATS, &oid, sizeof oid, answer, size, &returned, nullptr) &&
           returned == size;
}

void ask_card(HANDLE device, NetworkCardInfo* record) {
    uint32_t status = 0;
    record->connected = query(device, OID_MEDIA_CONNECT_STATUS, &status, sizeof status) && status == MEDIA_CONNECTED;
    uint32_t speed = 0;
    if (record->connected && query(device, OID_LINK_SPEED, &speed, sizeof speed))
        record->speed_mbps = speed / SPEED_UNITS_PER_MBIT;
    uint8_t address[sizeof record->address];
    if (query(device, OID_PERMANENT_ADDRESS, address, sizeof address)) memcpy(record->address, address, sizeof address);
    // The text is the card's own: it need not end inside the field.
    char vendor[sizeof record->vendor] = {};
    DWORD returned = 0;
    uint32_t oid = OID_VENDOR_DESCRIPTION;
    if (DeviceIoControl(device, QUERY_GLOBAL_STATS, &oid, sizeof oid, vendor, sizeof vendor, &returned, nullptr) &&
        returned <= sizeof vendor) {
        memcpy(record->vendor, vendor, returned);
        record->vendor[sizeof record->vendor - 1] = '\0';
    }
}
}  // namespace

extern "C" int32_t GetNetworkCardInfo(NetworkCardInfo* record, int32_t first) {
    if (!record) return 0;
    if (first) hw_shared.network_card = 0;
    for (;;) {
        memset(record, 0, sizeof *record);
        HKEY cards;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, CARDS_KEY, 0, KEY_READ, &cards) != ERROR_SUCCESS) return 0;
        DWORD index = hw_shared.network_card++;
        char service[VALUE_BYTES];
        bool found = read_card(cards, index, record, service);
        RegCloseKey(cards);
        if (!found) return 0;

        char path[DEVICE_PATH_CHARS];
        snprintf(path, sizeof path, "\\\\.\\%s", service);
        HANDLE device =
            CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (device == INVALID_HANDLE_VALUE) continue;  // no such device: the next card
        ask_card(device, record);
        CloseHandle(device);
        return 1;
    }
}
