#include "rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "status_cases.h"

namespace {

using namespace devstat;
using namespace devstat_cases;

TEST(StatusWord, EveryFlagCombinationAndProblemKind) {
    for (const StatusCase& c : STATUS_CASES) {
        SCOPED_TRACE(testing::Message() << std::hex << "flags 0x" << c.flags << " problem " << std::dec << c.problem);
        EXPECT_EQ(status_word(true, c.flags, c.problem), c.word);
        EXPECT_EQ(status_word(true, c.flags | UNRELATED_FLAGS, c.problem), c.word);
    }
}

TEST(StatusWord, UnreadableStatusIsProblemAlone) {
    for (uint32_t flags : {0u, STARTED, HAS | STARTED, 0xFFFFFFFFu})
        EXPECT_EQ(status_word(false, flags, DISABLED), UNREADABLE_WORD);
}

struct IdCase {
    std::string list;  // exactly the bytes the property call returned
    const char* identifier;
    bool match;
};

// The list is copied into a heap block of exactly its size, so a read past
// the returned size is caught by the address sanitizer.
bool match_in_exact_block(const std::string& list, const char* identifier) {
    std::vector<char> block(list.begin(), list.end());
    return hardware_ids_match(block.empty() ? nullptr : block.data(), block.size(), identifier);
}

TEST(HardwareIds, PrefixMatchOverTheWholeList) {
    using namespace std::string_literals;
    const IdCase cases[] = {
        {"PCI\\VEN_8086&DEV_1E31&REV_04\0PCI\\VEN_8086&DEV_1E31\0\0"s, "PCI\\VEN_8086&DEV_1E31&REV_04", true},
        {"PCI\\VEN_8086&DEV_1E31&REV_04\0PCI\\VEN_8086&DEV_1E31\0\0"s, "PCI\\VEN_8086", true},
        {"PCI\\VEN_8086&DEV_1E31&REV_04\0PCI\\VEN_8086&DEV_1E31\0\0"s, "pci\\ven_8086&dev_1e31", true},
        {"HID\\VID_045E&PID_0001\0ROOT\\WINEBUS\0\0"s, "root\\winebus", true},         // a later string
        {"HID\\VID_045E&PID_0001\0ROOT\\WINEBUS\0\0"s, "ROOT\\WINEBUS\\0000", false},  // longer than any string
        {"HID\\VID_045E&PID_0001\0ROOT\\WINEBUS\0\0"s, "USB\\VID_045E", false},
        {"HID\\VID_045E\0\0"s, "", true},         // an empty identifier matches any string
        {"\0\0"s, "", false},                     // but a list without strings matches nothing
        {"\0ROOT\\WINEBUS\0\0"s, "ROOT", false},  // the empty string ends the list
        {"A[B\0\0"s, "a{b", false},               // only letters fold
        {"A@B\0\0"s, "a`b", false},
        {"ROOT\\WINEBUS"s, "ROOT\\WINEBUS", true},  // unterminated, read within its size
        {"ROOT\\WINE"s, "ROOT\\WINEBUS", false},
        {"ROOT\\WINEBUS\0ROOT\\WI"s, "ROOT\\WINEBUS\\", false},
        {""s, "", false},
    };
    for (const IdCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "identifier \"" << c.identifier << "\" list of " << c.list.size()
                                        << " bytes");
        EXPECT_EQ(match_in_exact_block(c.list, c.identifier), c.match);
    }
}

TEST(HardwareIds, WalkStopsAtTheReturnedSize) {
    // The property call may return less than the buffer holds: what lies
    // beyond the returned size is not part of the list.
    const char buffer[] = "ROOT\\ONE\0ROOT\\TWO\0\0";
    EXPECT_TRUE(hardware_ids_match(buffer, 9, "ROOT\\ONE"));
    EXPECT_FALSE(hardware_ids_match(buffer, 9, "ROOT\\TWO"));
    EXPECT_FALSE(hardware_ids_match(buffer, 5, "ROOT\\ONE"));
}

TEST(RegistryForm, MarkInAnyCase) {
    const char* text = "REG:HKEY_USERS\\.DEFAULT";
    EXPECT_EQ(registry_form_text(text), text + 4);
    EXPECT_NE(registry_form_text("reg:x"), nullptr);
    EXPECT_NE(registry_form_text("ReG:"), nullptr);
    for (const char* other : {"REG", "REG\\HKEY_USERS", "REGX:", "", "PCI\\VEN_8086"})
        EXPECT_EQ(registry_form_text(other), nullptr) << other;
}

struct PathCase {
    const char* text;
    bool ok;
    RegistryRoot root;
    const char* key_path;
};

TEST(RegistryForm, RootNamesAndKeyPath) {
    const PathCase cases[] = {
        {"HKEY_CLASSES_ROOT\\.txt", true, ROOT_CLASSES_ROOT, ".txt"},
        {"HKEY_CURRENT_USER\\Software\\Wine", true, ROOT_CURRENT_USER, "Software\\Wine"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE", true, ROOT_LOCAL_MACHINE, "SOFTWARE"},
        {"hkey_local_machine\\software", true, ROOT_LOCAL_MACHINE, "software"},
        {"HKEY_USERS\\.DEFAULT", true, ROOT_USERS, ".DEFAULT"},
        {"HKEY_CURRENT_CONFIG\\Software", true, ROOT_CURRENT_CONFIG, "Software"},
        {"HKEY_LOCAL_MACHINE/SOFTWARE", true, ROOT_LOCAL_MACHINE, "SOFTWARE"},  // any one separator
        {"HKEY_LOCAL_MACHINE", true, ROOT_LOCAL_MACHINE, ""},                   // the root itself
        {"HKEY_LOCAL_MACHINE\\", true, ROOT_LOCAL_MACHINE, ""},
        {"HKLM\\SOFTWARE", false, ROOT_CLASSES_ROOT, nullptr},
        {"HKEY_USER\\.DEFAULT", false, ROOT_CLASSES_ROOT, nullptr},
        {"", false, ROOT_CLASSES_ROOT, nullptr},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.text);
        RegistryPath path = {ROOT_CLASSES_ROOT, nullptr};
        ASSERT_EQ(parse_registry_path(c.text, &path), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(path.root, c.root);
        EXPECT_STREQ(path.key_path, c.key_path);
    }
}

}  // namespace
