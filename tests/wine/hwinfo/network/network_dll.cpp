// GetNetworkCardInfo of the real DLL: the test lists cards in the registry's
// network-card key, and the driver stand-in answers the NDIS queries of the
// cards that its machine describes; then without the service.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "library.h"
#include "machines.h"
#include "request_log.h"
#include "vxhwapi.h"
#include "wtest.h"

namespace {
typedef int32_t (*ServiceFn)(void);
typedef int32_t (*GetNetworkCardInfoFn)(NetworkCardInfo*, int32_t);

struct Exports {
    ServiceFn start, stop;
    GetNetworkCardInfoFn get_card;
} x;

const char CARDS_KEY[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";
const char CARD_A[] = "{5B3D2A41-8C7E-4F19-9A2B-3C4D5E6F7A81}";
const char CARD_B[] = "{5B3D2A41-8C7E-4F19-9A2B-3C4D5E6F7A82}";
const char CARD_C[] = "{5B3D2A41-8C7E-4F19-9A2B-3C4D5E6F7A83}";  // no device
const char CARD_D[] = "{5B3D2A41-8C7E-4F19-9A2B-3C4D5E6F7A84}";
const DWORD QUERY_GLOBAL_STATS = 0x00170002u;
const uint32_t OID_MEDIA = 0x00010114u, OID_SPEED = 0x00010107u, OID_ADDRESS = 0x01010101u, OID_VENDOR = 0x0001010Du;

char log_path[MAX_PATH];

// The registry's cards, in the order the key lists its subkeys.
struct Card {
    std::string key, description, service;
};
std::vector<Card> cards;

bool bind(HMODULE m) {
    x.start = export_of<ServiceFn>(m, "StartVxhwService");
    x.stop = export_of<ServiceFn>(m, "StopVxhwService");
    x.get_card = export_of<GetNetworkCardInfoFn>(m, "GetNetworkCardInfo");
    return x.start && x.stop && x.get_card;
}

bool add_card(HKEY parent, const Card& card) {
    HKEY key;
    // Wine's key is volatile, and so must its subkeys be.
    if (RegCreateKeyExA(parent, card.key.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = RegSetValueExA(key, "Description", 0, REG_SZ, reinterpret_cast<const BYTE*>(card.description.c_str()),
                             static_cast<DWORD>(card.description.size() + 1)) == ERROR_SUCCESS &&
              RegSetValueExA(key, "ServiceName", 0, REG_SZ, reinterpret_cast<const BYTE*>(card.service.c_str()),
                             static_cast<DWORD>(card.service.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

// Wine lists the host's interfaces under the key ("1", "2", ...); the
// test's cards go before them ("0" and "0.n" sort first).
bool list_cards() {
    cards = {
        {"0", "Intel(R) PRO/1000 PT Desktop Adapter", CARD_A},
        {"0.1", std::string(255, 'd'), CARD_B},  // the longest description that fits
        {"0.2", "a card whose device is gone", CARD_C},
        {"0.3", std::string(300, 'l'), CARD_D},                                  // longer than the field
        {"0.4" + std::string(28, 'k'), "at the limits", std::string(255, 's')},  // 31, 255
        {"0.5", "service name too long", std::string(256, 's')},
        {"0.6" + std::string(29, 'k'), "key name too long", CARD_A},  // 32 characters
    };
    HKEY parent;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, CARDS_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &parent, nullptr) !=
        ERROR_SUCCESS)
        return false;
    bool ok = true;
    for (const Card& card : cards) ok = ok && add_card(parent, card);
    RegCloseKey(parent);
    return ok;
}

void unlist_cards() {
    HKEY parent;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, CARDS_KEY, 0, KEY_ALL_ACCESS, &parent) != ERROR_SUCCESS) return;
    for (const Card& card : cards) RegDeleteTreeA(parent, card.key.c_str());
    RegCloseKey(parent);
}

bool is_test_card(const NetworkCardInfo& card) {
    for (const Card& c : cards)
        if (c.description.compare(0, 255, card.description) == 0 && card.description[0]) return true;
    return false;
}

// The OIDs of the NDIS queries logged since the last look, in order.
std::vector<uint32_t> queried_oids() {
    std::vector<uint32_t> oids;
    for (const std::string& line : take_requests(log_path)) {
        unsigned long code = 0, in_len = 0, out_len = 0;
        char bytes[16] = {};
        if (std::sscanf(line.c_str(), "%lx %lu %lu %8s", &code, &in_len, &out_len, bytes) != 4 ||
            code != QUERY_GLOBAL_STATS || in_len != 4)
            continue;
        uint32_t oid = 0;
        for (int i = 3; i >= 0; --i) {
            unsigned byte = 0;
            std::sscanf(bytes + 2 * i, "%2x", &byte);
            oid = oid << 8 | byte;
        }
        oids.push_back(oid);
    }
    return oids;
}

bool all_zero(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

void test_walk() {
    NetworkCardInfo card;
    std::memset(&card, 0xA5, sizeof card);
    queried_oids();

    // A connected card: all four queries, 10000000 x 100 bit/s = 1000 Mbit/s.
    ok(x.get_card(&card, 1) == 1, "first card");
    const uint8_t address_a[6] = {0x00, 0x1B, 0x21, 0x3A, 0x4F, 0x5C};
    ok(std::strcmp(card.vendor, "Intel(R) PRO/1000 PT Desktop Adapter") == 0 &&
           std::strcmp(card.description, "Intel(R) PRO/1000 PT Desktop Adapter") == 0,
       "vendor '%s', description '%s'", card.vendor, card.description);
    ok(card.connected == 1 && card.speed_mbps == 1000, "connected %u at %u Mbit/s", card.connected, card.speed_mbps);
    ok(std::memcmp(card.address, address_a, 6) == 0 && card.zero[0] == 0 && card.zero[1] == 0,
       "address %02X-%02X-%02X-%02X-%02X-%02X", card.address[0], card.address[1], card.address[2], card.address[3],
       card.address[4], card.address[5]);
    const std::vector<uint32_t> all_four = {OID_MEDIA, OID_SPEED, OID_ADDRESS, OID_VENDOR};
    std::vector<uint32_t> asked = queried_oids();
    ok(asked == all_four, "asked for media state, speed, address and vendor text: %u queries",
       static_cast<unsigned>(asked.size()));

    // A disconnected card: speed 0, and the speed is not asked for.
    ok(x.get_card(&card, 0) == 1, "second card");
    ok(card.connected == 0 && card.speed_mbps == 0, "disconnected: %u, %u Mbit/s", card.connected, card.speed_mbps);
    ok(std::strcmp(card.description, cards[1].description.c_str()) == 0,
       "a 255-character description whole (%u characters)", static_cast<unsigned>(std::strlen(card.description)));
    ok(std::strncmp(card.vendor, "Realtek RTL8168C", 16) == 0, "vendor '%s'", card.vendor);
    const std::vector<uint32_t> no_speed = {OID_MEDIA, OID_ADDRESS, OID_VENDOR};
    asked = queried_oids();
    ok(asked == no_speed, "no speed query when disconnected: %u queries", static_cast<unsigned>(asked.size()));

    // The third card's device does not open: the same call goes on to the
    // fourth, whose answers are at their limits.
    ok(x.get_card(&card, 0) == 1, "third call");
    ok(card.connected == 1, "the fourth card: connected");
    ok(std::strlen(card.vendor) == 255 && card.vendor[0] == 'V',
       "a 256-byte vendor text without NUL is cut to 255 characters, got %u",
       static_cast<unsigned>(strnlen(card.vendor, sizeof card.vendor)));
    ok(card.description[0] == '\0' && all_zero(card.description, sizeof card.description),
       "a description longer than the field leaves it empty");
    ok(card.speed_mbps == 0 && all_zero(card.address, 6),
       "an answer longer than asked and a missing one leave their fields zero");

    // A 31-character key name with a 255-character service name fits, but
    // has no device: passed over. A 256-byte service name does not fit:
    // the call gives 0. So does a 32-character key name.
    std::memset(&card, 0xA5, sizeof card);
    ok(x.get_card(&card, 0) == 0 && std::strcmp(card.description, "service name too long") == 0,
       "a service name longer than 255 characters: 0 ('%s')", card.description);
    ok(x.get_card(&card, 0) == 0 && all_zero(&card, sizeof card),
       "a key name longer than 31 characters: 0, the record zeroed");

    // What follows are Wine's own cards, and then the walk ends.
    int calls = 0;
    bool others = true;
    while (calls < 64 && x.get_card(&card, 0) == 1) {
        ++calls;
        others = others && !is_test_card(card);
    }
    ok(calls < 64 && others, "the walk ends after %d more cards, none of them the test's", calls);
    ok(all_zero(&card, sizeof card), "the record is left zeroed");
    ok(x.get_card(&card, 0) == 0, "and stays at the end");
    ok(x.get_card(&card, 1) == 1 && std::memcmp(card.address, address_a, 6) == 0, "first restarts the walk");
    ok(x.get_card(nullptr, 1) == 0, "null record: 0");
}

// 1,000 calls leave the process's handle count unchanged.
void test_handles(const char* when) {
    NetworkCardInfo card;
    DWORD before = 0, after = 0;
    handle_counts([&](int i) { x.get_card(&card, i % 5 == 0); }, &before, &after);
    ok(before == after, "%s: %lu handles before 1,000 calls, %lu after", when, before, after);
}
}  // namespace

int main() {
    if (!load_and_bind(bind)) return wtest::finish();

    NetworkCardInfo card;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::snprintf(log_path, sizeof log_path, "%svxhw-network-requests.log", temp);
    DeleteFileA(log_path);
    const char* machine = machine_path("net-lab");
    ok(set_machine_dir(machine), "MachineDir set to %s", machine);
    ok(set_request_log(log_path), "RequestLog set to %s", log_path);
    if (ok(list_cards(), "cards listed in the network-card key") && ok(x.start() == 1, "service started")) {
        test_walk();
        test_handles("with the devices");
        ok(x.stop() == 1, "service stopped and deleted");
        // The test's card devices are gone now: those cards are passed over.
        bool any = false;
        for (int32_t first = 1, n = 0; n < 64 && x.get_card(&card, first) == 1; first = 0, ++n)
            any = any || is_test_card(card);
        ok(!any, "without the service none of the test's cards is reported");
        test_handles("without the devices");
    }
    unlist_cards();
    set_request_log(nullptr);
    DeleteFileA(log_path);
    return wtest::finish();
}
