// The vocabulary against a table written here, row by row, from the language's
// reference: each row lists names in order with the code word of the first
// (the others follow one by one unless shared) and their values.
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "frontend_fixture.h"
#include "vocabulary.h"

namespace {

// Extraction skips runs of blanks, so a trailing space or an empty list gives no empty words;
// vk_names builds its list with a space after each name and relies on this.
std::vector<std::string> words(const std::string& list) {
    std::istringstream in(list);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Names and values run in parallel. Name i has code first_code + i unless the code is shared, so a
// gap in the codes needs a new row: INF_BOTTOM ends its row at 0x20000205, and INF_WIDTH starts
// another at 0x20000207.
struct Row {
    const char* names;
    uint64_t first_code;
    bool shared_code;  // every name of the row has first_code
    std::vector<uint64_t> values;
    uint64_t type;
};

// All 64 bits set, the unsigned form of -1; ONES - 1 is then -2.
const uint64_t ONES = ~0ull;
const uint64_t U = TYPE_ULONG;

// Values may repeat while codes stay apart: WIN_MAXIMIZE and WIN_SHOWMAXIMIZED are both 3 but have
// codes 0x20000091 and 0x20000096. A new name also changes the total checked in the test below.
const Row constant_rows[] = {
    {"TRUE FALSE", 0x20000000, false, {1, 0}, TYPE_BOOLEAN},
    {"IDABORT IDCANCEL IDIGNORE IDNO IDOK IDRETRY IDYES IDTRYAGAIN IDCONTINUE",
     0x20000010,
     false,
     {3, 2, 5, 7, 1, 4, 6, 10, 11},
     U},
    {"BTN_ABORTRETRYIGNORE BTN_OK BTN_OKCANCEL BTN_RETRYCANCEL BTN_YESNO BTN_YESNOCANCEL "
     "BTN_CANCELTRYCONTINUE",
     0x20000019,
     false,
     {2, 0, 1, 5, 4, 3, 6},
     U},
    {"ICON_WARNING ICON_INFORMATION ICON_QUESTION ICON_ERROR", 0x20000020, false, {0x30, 0x40, 0x20, 0x10}, U},
    {"DEF_BTN1 DEF_BTN2 DEF_BTN3 DEF_BTN4", 0x20000024, false, {0, 0x100, 0x200, 0x300}, U},
    {"WIN_95 WIN_98 WIN_ME WIN_NT35 WIN_NT40 WIN_2000 WIN_XP WIN_VISTA WIN_7 WIN_8 WIN_81 WIN_10",
     0x20000040,
     false,
     {400, 410, 490, 10351, 10400, 10500, 10501, 10600, 10601, 10602, 10603, 11000},
     U},
    {"UNIT_SEC UNIT_MSEC", 0x20000060, false, {0, 1}, U},
    {"PWR_LOGOFF PWR_POWEROFF PWR_REBOOT PWR_SHUTDOWN PWR_FORCE PWR_FORCEIFHUNG",
     0x20000070,
     false,
     {0, 8, 2, 1, 4, 0x10},
     U},
    {"WID_NOTFOUND", 0x20000080, false, {0}, U},
    {"WIN_HIDE WIN_MAXIMIZE WIN_MINIMIZE WIN_RESTORE WIN_SHOW WIN_SHOWDEFAULT WIN_SHOWMAXIMIZED "
     "WIN_SHOWMINIMIZED WIN_SHOWMINNOACTIVE WIN_SHOWNA WIN_SHOWNOACTIVATE WIN_SHOWNORMAL",
     0x20000090,
     false,
     {0, 3, 6, 9, 5, 10, 3, 2, 7, 8, 4, 1},
     U},
    {"WIN_FOREGROUND WIN_CLOSE", 0x2000009C, false, {ONES, ONES - 1}, U},
    {"CTRL_BUTTON CTRL_CHECKBOX CTRL_RADIOBUTTON", 0x200000A0, true, {0, 0, 0}, U},
    {"CTRL_LISTBOX CTRL_COMBOBOX", 0x200000A1, true, {1, 1}, U},
    {"CTRL_TAB CTRL_MENU CTRL_TREEVIEW CTRL_LISTVIEW CTRL_TOOLBAR", 0x200000A2, false, {2, 3, 4, 5, 6}, U},
    {"WAIT_INFINITE", 0x200000A7, false, {ONES}, U},
    {"INF_TITLENAME INF_CLASSNAME INF_PARENT INF_TOP INF_LEFT INF_BOTTOM", 0x20000200, false, {0, 1, 2, 3, 4, 5}, U},
    {"INF_WIDTH INF_HEIGHT INF_XPOS INF_YPOS INF_STATUS", 0x20000207, false, {7, 8, 9, 10, 11}, U},
    {"SB_BUTTON SB_CHECKBOX SB_RADIOBUTTON", 0x20000400, false, {0, 1, 2}, U},
};

// Goes from name to code and from that code to value and type, so both lookups are held to the
// same row. IDYES is name 6 of its row: code 0x20000010 + 6 = 0x20000016, value 6.
TEST(Vocabulary, EveryNamedConstantHasItsCodeValueAndType) {
    size_t count = 0;
    for (const Row& row : constant_rows) {
        std::vector<std::string> names = words(row.names);
        // Must stop the test here, since the loop below indexes values by the position of the
        // name.
        ASSERT_EQ(names.size(), row.values.size()) << row.names;
        for (size_t i = 0; i < names.size(); i++, count++) {
            uint64_t code = row.first_code + (row.shared_code ? 0 : i);
            EXPECT_EQ(vocabulary_code(names[i].c_str()), code) << names[i];
            // 7777 is a value of no row, so a lookup that returns true without writing the value
            // is noticed.
            uint64_t value = 7777, type = 0;
            ASSERT_TRUE(constant_value(code, &value, &type)) << names[i];
            EXPECT_EQ(value, row.values[i]) << names[i];
            EXPECT_EQ(type, row.type) << names[i];
        }
    }
    // Counts names, not codes: the two rows with a shared code hold five names for two codes. A
    // row lost from the table shows up here.
    EXPECT_EQ(count, 86u);
}

// These words are known to the vocabulary, but constant_value must refuse their codes, so a caller
// cannot take a fixed number for them.
TEST(Vocabulary, ComputedConstantsHaveCodesButNoFixedValue) {
    const std::pair<const char*, uint64_t> computed[] = {{"WID_DESKTOP", 0x20000081},
                                                         {"WINDOWS_DIR", 0x200000B0},
                                                         {"SYSTEM_DIR", 0x200000B1},
                                                         {"CURRENT_DIR", 0x200000B2}};
    for (const auto& c : computed) {
        EXPECT_EQ(vocabulary_code(c.first), c.second) << c.first;
        uint64_t value, type;
        EXPECT_FALSE(constant_value(c.second, &value, &type)) << c.first;
    }
    // The named constants must agree with the codes that the lookup hands out for the same words.
    EXPECT_EQ(CONST_WID_DESKTOP, 0x20000081u);
    EXPECT_EQ(CONST_CURRENT_DIR, 0x200000B2u);
}

// The position of a built-in is both its offset from 0x80000000 and the index builtin_name takes:
// putstr is number 3, code 0x80000003. Inserting a name in the middle would shift every later
// code. The keywords carry explicit numbers because theirs skip from 3 to 6.
TEST(Vocabulary, KeywordsAndBuiltinsInDispatchOrder) {
    const std::vector<std::string> types = words("boolean long ulong string");
    for (size_t i = 0; i < types.size(); i++) EXPECT_EQ(vocabulary_code(types[i].c_str()), 0x10000000 + i);
    const std::pair<const char*, uint64_t> keywords[] = {{"if", 0},    {"else", 1},     {"for", 2}, {"while", 3},
                                                         {"break", 6}, {"continue", 7}, {"exit", 8}};
    for (const auto& k : keywords) EXPECT_EQ(vocabulary_code(k.first), 0x40000000 + k.second) << k.first;
    const std::vector<std::string> builtins = words(
        "getwid clkitem ctrlw putstr getstr msgbox slctbox vkey winfo wexec sleep cmd play system ostype "
        "autologon rmv rmvdir playcd exist beep ltos ultos getchildwid chkstring");
    ASSERT_EQ(builtins.size(), 25u);
    for (size_t n = 0; n < builtins.size(); n++) {
        EXPECT_EQ(vocabulary_code(builtins[n].c_str()), 0x80000000 + n) << builtins[n];
        // The right side is a std::string, so the text is compared and not the pointers.
        EXPECT_EQ(builtin_name(n), builtins[n]);
    }
    // One past the last index, 24, gives null rather than a name.
    EXPECT_EQ(builtin_name(25), nullptr);
}

// Lookup is exact and case-sensitive: a bare prefix, a known word with a tail, another case and
// the empty text all give CODE_NONE.
TEST(Vocabulary, NearMissesAreNoVocabulary) {
    const char* misses[] = {"If",     "IF",    "Long",   "true", "True",   "VK_INSERT", "VK_LAUNCH_APP1", "VK_",
                            "VK_a",   "ID",    "IDOKAY", "WIN_", "WIN_31", "WINDOWS",   "INF_6",          "CTRL_EDIT",
                            "getWid", "exit_", "SB_",    "WID_", "CHAR",   "char",      "string_",        ""};
    for (const char* m : misses) EXPECT_EQ(vocabulary_code(m), CODE_NONE) << m;
    uint64_t value, type;
    // The first code after FALSE, in the gap before the row that starts at 0x20000010.
    EXPECT_FALSE(constant_value(0x20000002, &value, &type));
    EXPECT_FALSE(constant_value(0x20001000 + 0x2D, &value, &type)) << "VK_INSERT's code";
    EXPECT_FALSE(constant_value(OP_ADD, &value, &type));
}

// The 170 virtual-key names in the order the reference lists them.
std::vector<std::string> vk_names() {
    // Each piece ends in a space so that the next one starts a new word; the VK_ prefix is added
    // once, after splitting.
    std::string list =
        "LBUTTON RBUTTON CANCEL MBUTTON XBUTTON1 XBUTTON2 BACK TAB CLEAR RETURN SHIFT CONTROL MENU PAUSE "
        "CAPITAL KANA HANGUL JUNJA FINAL HANJA KANJI ESCAPE CONVERT NONCONVERT ACCEPT MODECHANGE SPACE PRIOR "
        "NEXT END HOME LEFT UP RIGHT DOWN SELECT PRINT EXECUTE SNAPSHOT DELETE HELP ";
    for (char c = '0'; c <= '9'; c++) list += std::string(1, c) + " ";
    for (char c = 'A'; c <= 'Z'; c++) list += std::string(1, c) + " ";
    list += "LWIN RWIN APPS SLEEP ";
    for (int i = 0; i <= 9; i++) list += "NUMPAD" + std::to_string(i) + " ";
    list += "MULTIPLY ADD SEPARATOR SUBTRACT DECIMAL DIVIDE ";
    for (int i = 1; i <= 24; i++) list += "F" + std::to_string(i) + " ";
    list +=
        "NUMLOCK SCROLL LSHIFT RSHIFT LCONTROL RCONTROL LMENU RMENU BROWSER_BACK BROWSER_FORWARD "
        "BROWSER_REFRESH BROWSER_STOP BROWSER_SEARCH BROWSER_FAVORITES BROWSER_HOME VOLUME_MUTE VOLUME_DOWN "
        "VOLUME_UP MEDIA_NEXT_TRACK MEDIA_PREV_TRACK MEDIA_STOP MEDIA_PLAY_PAUSE LAUNCH_MAIL "
        "LAUNCH_MEDIA_SELECT LAUNCH_APP2 OEM_1 OEM_PLUS OEM_COMMA OEM_MINUS OEM_PERIOD OEM_2 OEM_3 OEM_4 "
        "OEM_5 OEM_6 OEM_7 OEM_8 OEM_102 PROCESSKEY PACKET ATTN CRSEL EXSEL EREOF PLAY ZOOM NONAME PA1 "
        "OEM_CLEAR";
    std::vector<std::string> names;
    for (const std::string& w : words(list)) names.push_back("VK_" + w);
    return names;
}

TEST(Vocabulary, VirtualKeysCarryTheirCodeInTheCodeWord) {
    std::vector<std::string> names = vk_names();
    ASSERT_EQ(names.size(), 170u);
    // Names are appended in list order, which fixes the order expected in the shared pairs below.
    std::map<uint64_t, std::vector<std::string>> by_code;
    for (const std::string& name : names) {
        uint64_t code = vocabulary_code(name.c_str());
        // Clearing the low 12 bits leaves the group of the code word; the key itself is in the low
        // byte, as 0x41 in 0x20001041 for VK_A.
        ASSERT_EQ(code & ~0xFFFull, 0x20001000u) << name;
        uint64_t value, type;
        ASSERT_TRUE(constant_value(code, &value, &type)) << name;
        EXPECT_EQ(value, code & 0xFF) << name;
        EXPECT_EQ(type, TYPE_ULONG);
        by_code[code].push_back(name);
    }
    // Only the two pairs of the Asian-language keys share a code.
    EXPECT_EQ(by_code.size(), 168u);
    // Indexing a map adds a missing key, so the size has to be checked before these lookups.
    EXPECT_EQ(by_code[0x20001015], (std::vector<std::string>{"VK_KANA", "VK_HANGUL"}));
    EXPECT_EQ(by_code[0x20001019], (std::vector<std::string>{"VK_HANJA", "VK_KANJI"}));
    // Digits and letters are their ASCII codes (the platform header has no names for them).
    EXPECT_EQ(vocabulary_code("VK_0"), 0x20001030u);
    EXPECT_EQ(vocabulary_code("VK_9"), 0x20001039u);
    EXPECT_EQ(vocabulary_code("VK_A"), 0x20001041u);
    EXPECT_EQ(vocabulary_code("VK_Z"), 0x2000105Au);
}

#ifdef VX_WINUSER_H
// Each named virtual key has the value the platform's own header gives it.
TEST(Vocabulary, VirtualKeyCodesAreThePlatformValues) {
    std::ifstream header(VX_WINUSER_H);
    ASSERT_TRUE(header.good()) << VX_WINUSER_H;
    std::map<std::string, uint64_t> platform;
    // Takes only names defined directly as a hexadecimal or decimal number; a macro defined
    // through another name does not match.
    const std::regex define(R"(^\s*#define\s+(VK_[A-Z0-9_]+)\s+(0x[0-9A-Fa-f]+|[0-9]+)\b)");
    for (std::string line; std::getline(header, line);) {
        std::smatch m;
        // Base 0 lets the prefix decide, so 0x0D is read as 13 and plain digits as decimal.
        if (std::regex_search(line, m, define)) platform[m[1]] = std::stoull(m[2], nullptr, 0);
    }
    size_t checked = 0;
    for (const std::string& name : vk_names()) {
        auto it = platform.find(name);
        if (it == platform.end()) continue;  // VK_0..VK_9, VK_A..VK_Z
        EXPECT_EQ(vocabulary_code(name.c_str()), 0x20001000 + it->second) << name;
        checked++;
    }
    // The 36 are the ten digits and 26 letters skipped above. The exact count makes the test fail
    // if any other name is missing from the header, or if the pattern stops matching.
    EXPECT_EQ(checked, 170u - 36u);
}
#endif

// Every keyword, built-in and constant tokenises to its code word.
TEST_F(FrontEnd, VocabularyTokensClassifyToTheirCodes) {
    for (const Row& row : constant_rows)
        for (const std::string& name : words(row.names)) {
            // Clears the previous word's result, so that code_stream[0] belongs to this name.
            reset_front_end();
            ASSERT_TRUE(tokenize(name + ";")) << name;
            // Comparing with the lookup is enough, because the tests above tie the lookup to
            // literal codes.
            EXPECT_EQ(code_stream[0].code, vocabulary_code(name.c_str()));
        }
    for (const std::string& name : vk_names()) {
        reset_front_end();
        // No semicolon here, unlike above, so a word ended by the end of the input is covered as
        // well.
        ASSERT_TRUE(tokenize(name)) << name;
        EXPECT_EQ(code_stream[0].code, vocabulary_code(name.c_str()));
    }
}

}  // namespace
