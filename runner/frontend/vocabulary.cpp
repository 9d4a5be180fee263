// The fixed vocabulary of the script language, as tables. Named constants are
// grouped by their prefix so that a token is compared with one group only.
#include "vocabulary.h"

#include <cstddef>
#include <cstring>

namespace {

// A spelling and its code word. For a type keyword the code is the TYPE_ value itself, the same
// number that a Constant carries as its type.
struct Word {
    const char* name;
    uint64_t code;
};

// Lookup by name yields only the code; value and type are fetched later by constant_value. Names
// may share a code, as CTRL_BUTTON and CTRL_CHECKBOX do, but then their value and type must agree,
// because constant_value answers from the first row with that code. The reverse is free:
// WIN_MAXIMIZE and WIN_SHOWMAXIMIZED are both 3 under different codes.
struct Constant {
    const char* name;
    uint64_t code;
    uint64_t value;
    uint64_t type;
    // constant_value returns false for such a row, so the 0 in its value field is not handed out.
    bool computed;  // value taken by the host when evaluated
};

// No code or type is stored: vk_code derives the code from vk, and constant_value gives every key
// the type ulong. The 8-bit vk keeps each code within the 256 codes that constant_value tests for.
struct VirtualKey {
    const char* name;
    uint8_t vk;
};

// Used for WAIT_INFINITE and WIN_FOREGROUND; WIN_CLOSE is one less. This keeps the two window
// actions apart from the show-window commands in the same table, whose values run from 0 to 10.
constexpr uint64_t ALL_ONES = ~0ull;
// Shortens the rows below, which give their codes as offsets: IDOK is C + 0x14. An offset must not
// be reused for a constant with another value, or constant_value would give the value of whichever
// row comes first.
constexpr uint64_t C = CODE_CONSTANT;
constexpr uint64_t U = TYPE_ULONG;

const Word type_keywords[] = {
    {"boolean", TYPE_BOOLEAN},
    {"long", TYPE_LONG},
    {"ulong", TYPE_ULONG},
    {"string", TYPE_STRING},
};

const Word statement_keywords[] = {
    {"if", KW_IF},       {"else", KW_ELSE},         {"for", KW_FOR},   {"while", KW_WHILE},
    {"break", KW_BREAK}, {"continue", KW_CONTINUE}, {"exit", KW_EXIT},
};

// In dispatch order: built-in n has the code word CODE_BUILTIN + n.
const char* const builtin_names[BUILTIN_COUNT] = {
    "getwid", "clkitem", "ctrlw", "putstr", "getstr", "msgbox",      "slctbox",   "vkey", "winfo",
    "wexec",  "sleep",   "cmd",   "play",   "system", "ostype",      "autologon", "rmv",  "rmvdir",
    "playcd", "exist",   "beep",  "ltos",   "ultos",  "getchildwid", "chkstring",
};

// Constants without a group prefix.
const Constant plain_constants[] = {
    {"TRUE", C + 0x00, 1, TYPE_BOOLEAN, false},
    {"FALSE", C + 0x01, 0, TYPE_BOOLEAN, false},
    {"UNIT_SEC", C + 0x60, 0, U, false},
    {"UNIT_MSEC", C + 0x61, 1, U, false},
    {"WID_NOTFOUND", C + 0x80, 0, U, false},
    {"WID_DESKTOP", CONST_WID_DESKTOP, 0, U, true},
    {"WAIT_INFINITE", C + 0xA7, ALL_ONES, U, false},
    {"WINDOWS_DIR", CONST_WINDOWS_DIR, 0, TYPE_STRING, true},
    {"SYSTEM_DIR", CONST_SYSTEM_DIR, 0, TYPE_STRING, true},
    {"CURRENT_DIR", CONST_CURRENT_DIR, 0, TYPE_STRING, true},
};

// Message-box results.
const Constant id_constants[] = {
    {"IDABORT", C + 0x10, 3, U, false}, {"IDCANCEL", C + 0x11, 2, U, false},    {"IDIGNORE", C + 0x12, 5, U, false},
    {"IDNO", C + 0x13, 7, U, false},    {"IDOK", C + 0x14, 1, U, false},        {"IDRETRY", C + 0x15, 4, U, false},
    {"IDYES", C + 0x16, 6, U, false},   {"IDTRYAGAIN", C + 0x17, 10, U, false}, {"IDCONTINUE", C + 0x18, 11, U, false},
};

// Message-box button styles.
const Constant btn_constants[] = {
    {"BTN_ABORTRETRYIGNORE", C + 0x19, 2, U, false},
    {"BTN_OK", C + 0x1A, 0, U, false},
    {"BTN_OKCANCEL", C + 0x1B, 1, U, false},
    {"BTN_RETRYCANCEL", C + 0x1C, 5, U, false},
    {"BTN_YESNO", C + 0x1D, 4, U, false},
    {"BTN_YESNOCANCEL", C + 0x1E, 3, U, false},
    {"BTN_CANCELTRYCONTINUE", C + 0x1F, 6, U, false},
};

// Message-box icon styles.
const Constant icon_constants[] = {
    {"ICON_WARNING", C + 0x20, 0x30, U, false},
    {"ICON_INFORMATION", C + 0x21, 0x40, U, false},
    {"ICON_QUESTION", C + 0x22, 0x20, U, false},
    {"ICON_ERROR", C + 0x23, 0x10, U, false},
};

// Message-box default buttons.
const Constant def_constants[] = {
    {"DEF_BTN1", C + 0x24, 0x000, U, false},
    {"DEF_BTN2", C + 0x25, 0x100, U, false},
    {"DEF_BTN3", C + 0x26, 0x200, U, false},
    {"DEF_BTN4", C + 0x27, 0x300, U, false},
};

// Shutdown flags.
const Constant pwr_constants[] = {
    {"PWR_LOGOFF", C + 0x70, 0, U, false}, {"PWR_POWEROFF", C + 0x71, 8, U, false},
    {"PWR_REBOOT", C + 0x72, 2, U, false}, {"PWR_SHUTDOWN", C + 0x73, 1, U, false},
    {"PWR_FORCE", C + 0x74, 4, U, false},  {"PWR_FORCEIFHUNG", C + 0x75, 0x10, U, false},
};

// Windows versions (10,000 for the NT family + 100 x major + minor), then the
// show-window commands and the two window actions.
const Constant win_constants[] = {
    {"WIN_95", C + 0x40, 400, U, false},
    {"WIN_98", C + 0x41, 410, U, false},
    {"WIN_ME", C + 0x42, 490, U, false},
    {"WIN_NT35", C + 0x43, 10351, U, false},
    {"WIN_NT40", C + 0x44, 10400, U, false},
    {"WIN_2000", C + 0x45, 10500, U, false},
    {"WIN_XP", C + 0x46, 10501, U, false},
    {"WIN_VISTA", C + 0x47, 10600, U, false},
    {"WIN_7", C + 0x48, 10601, U, false},
    {"WIN_8", C + 0x49, 10602, U, false},
    {"WIN_81", C + 0x4A, 10603, U, false},
    {"WIN_10", C + 0x4B, 11000, U, false},
    {"WIN_HIDE", C + 0x90, 0, U, false},
    {"WIN_MAXIMIZE", C + 0x91, 3, U, false},
    {"WIN_MINIMIZE", C + 0x92, 6, U, false},
    {"WIN_RESTORE", C + 0x93, 9, U, false},
    {"WIN_SHOW", C + 0x94, 5, U, false},
    {"WIN_SHOWDEFAULT", C + 0x95, 10, U, false},
    {"WIN_SHOWMAXIMIZED", C + 0x96, 3, U, false},
    {"WIN_SHOWMINIMIZED", C + 0x97, 2, U, false},
    {"WIN_SHOWMINNOACTIVE", C + 0x98, 7, U, false},
    {"WIN_SHOWNA", C + 0x99, 8, U, false},
    {"WIN_SHOWNOACTIVATE", C + 0x9A, 4, U, false},
    {"WIN_SHOWNORMAL", C + 0x9B, 1, U, false},
    {"WIN_FOREGROUND", C + 0x9C, ALL_ONES, U, false},
    {"WIN_CLOSE", C + 0x9D, ALL_ONES - 1, U, false},
};

// Control kinds; the kinds handled alike share one code word.
const Constant ctrl_constants[] = {
    {"CTRL_BUTTON", C + 0xA0, 0, U, false},      {"CTRL_CHECKBOX", C + 0xA0, 0, U, false},
    {"CTRL_RADIOBUTTON", C + 0xA0, 0, U, false}, {"CTRL_LISTBOX", C + 0xA1, 1, U, false},
    {"CTRL_COMBOBOX", C + 0xA1, 1, U, false},    {"CTRL_TAB", C + 0xA2, 2, U, false},
    {"CTRL_MENU", C + 0xA3, 3, U, false},        {"CTRL_TREEVIEW", C + 0xA4, 4, U, false},
    {"CTRL_LISTVIEW", C + 0xA5, 5, U, false},    {"CTRL_TOOLBAR", C + 0xA6, 6, U, false},
};

// Window information items: the value is the code word less 0x20000200.
const Constant inf_constants[] = {
    {"INF_TITLENAME", C + 0x200, 0, U, false}, {"INF_CLASSNAME", C + 0x201, 1, U, false},
    {"INF_PARENT", C + 0x202, 2, U, false},    {"INF_TOP", C + 0x203, 3, U, false},
    {"INF_LEFT", C + 0x204, 4, U, false},      {"INF_BOTTOM", C + 0x205, 5, U, false},
    {"INF_WIDTH", C + 0x207, 7, U, false},     {"INF_HEIGHT", C + 0x208, 8, U, false},
    {"INF_XPOS", C + 0x209, 9, U, false},      {"INF_YPOS", C + 0x20A, 10, U, false},
    {"INF_STATUS", C + 0x20B, 11, U, false},
};

// Button kinds of the selection window.
const Constant sb_constants[] = {
    {"SB_BUTTON", C + 0x400, 0, U, false},
    {"SB_CHECKBOX", C + 0x401, 1, U, false},
    {"SB_RADIOBUTTON", C + 0x402, 2, U, false},
};

// The Windows virtual-key codes the language names (VK_INSERT is not one).
const VirtualKey virtual_keys[] = {
    {"VK_LBUTTON", 0x01},
    {"VK_RBUTTON", 0x02},
    {"VK_CANCEL", 0x03},
    {"VK_MBUTTON", 0x04},
    {"VK_XBUTTON1", 0x05},
    {"VK_XBUTTON2", 0x06},
    {"VK_BACK", 0x08},
    {"VK_TAB", 0x09},
    {"VK_CLEAR", 0x0C},
    {"VK_RETURN", 0x0D},
    {"VK_SHIFT", 0x10},
    {"VK_CONTROL", 0x11},
    {"VK_MENU", 0x12},
    {"VK_PAUSE", 0x13},
    {"VK_CAPITAL", 0x14},
    {"VK_KANA", 0x15},
    {"VK_HANGUL", 0x15},
    {"VK_JUNJA", 0x17},
    {"VK_FINAL", 0x18},
    {"VK_HANJA", 0x19},
    {"VK_KANJI", 0x19},
    {"VK_ESCAPE", 0x1B},
    {"VK_CONVERT", 0x1C},
    {"VK_NONCONVERT", 0x1D},
    {"VK_ACCEPT", 0x1E},
    {"VK_MODECHANGE", 0x1F},
    {"VK_SPACE", 0x20},
    {"VK_PRIOR", 0x21},
    {"VK_NEXT", 0x22},
    {"VK_END", 0x23},
    {"VK_HOME", 0x24},
    {"VK_LEFT", 0x25},
    {"VK_UP", 0x26},
    {"VK_RIGHT", 0x27},
    {"VK_DOWN", 0x28},
    {"VK_SELECT", 0x29},
    {"VK_PRINT", 0x2A},
    {"VK_EXECUTE", 0x2B},
    {"VK_SNAPSHOT", 0x2C},
    {"VK_DELETE", 0x2E},
    {"VK_HELP", 0x2F},
    {"VK_0", 0x30},
    {"VK_1", 0x31},
    {"VK_2", 0x32},
    {"VK_3", 0x33},
    {"VK_4", 0x34},
    {"VK_5", 0x35},
    {"VK_6", 0x36},
    {"VK_7", 0x37},
    {"VK_8", 0x38},
    {"VK_9", 0x39},
    {"VK_A", 0x41},
    {"VK_B", 0x42},
    {"VK_C", 0x43},
    {"VK_D", 0x44},
    {"VK_E", 0x45},
    {"VK_F", 0x46},
    {"VK_G", 0x47},
    {"VK_H", 0x48},
    {"VK_I", 0x49},
    {"VK_J", 0x4A},
    {"VK_K", 0x4B},
    {"VK_L", 0x4C},
    {"VK_M", 0x4D},
    {"VK_N", 0x4E},
    {"VK_O", 0x4F},
    {"VK_P", 0x50},
    {"VK_Q", 0x51},
    {"VK_R", 0x52},
    {"VK_S", 0x53},
    {"VK_T", 0x54},
    {"VK_U", 0x55},
    {"VK_V", 0x56},
    {"VK_W", 0x57},
    {"VK_X", 0x58},
    {"VK_Y", 0x59},
    {"VK_Z", 0x5A},
    {"VK_LWIN", 0x5B},
    {"VK_RWIN", 0x5C},
    {"VK_APPS", 0x5D},
    {"VK_SLEEP", 0x5F},
    {"VK_NUMPAD0", 0x60},
    {"VK_NUMPAD1", 0x61},
    {"VK_NUMPAD2", 0x62},
    {"VK_NUMPAD3", 0x63},
    {"VK_NUMPAD4", 0x64},
    {"VK_NUMPAD5", 0x65},
    {"VK_NUMPAD6", 0x66},
    {"VK_NUMPAD7", 0x67},
    {"VK_NUMPAD8", 0x68},
    {"VK_NUMPAD9", 0x69},
    {"VK_MULTIPLY", 0x6A},
    {"VK_ADD", 0x6B},
    {"VK_SEPARATOR", 0x6C},
    {"VK_SUBTRACT", 0x6D},
    {"VK_DECIMAL", 0x6E},
    {"VK_DIVIDE", 0x6F},
    {"VK_F1", 0x70},
    {"VK_F2", 0x71},
    {"VK_F3", 0x72},
    {"VK_F4", 0x73},
    {"VK_F5", 0x74},
    {"VK_F6", 0x75},
    {"VK_F7", 0x76},
    {"VK_F8", 0x77},
    {"VK_F9", 0x78},
    {"VK_F10", 0x79},
    {"VK_F11", 0x7A},
    {"VK_F12", 0x7B},
    {"VK_F13", 0x7C},
    {"VK_F14", 0x7D},
    {"VK_F15", 0x7E},
    {"VK_F16", 0x7F},
    {"VK_F17", 0x80},
    {"VK_F18", 0x81},
    {"VK_F19", 0x82},
    {"VK_F20", 0x83},
    {"VK_F21", 0x84},
    {"VK_F22", 0x85},
    {"VK_F23", 0x86},
    {"VK_F24", 0x87},
    {"VK_NUMLOCK", 0x90},
    {"VK_SCROLL", 0x91},
    {"VK_LSHIFT", 0xA0},
    {"VK_RSHIFT", 0xA1},
    {"VK_LCONTROL", 0xA2},
    {"VK_RCONTROL", 0xA3},
    {"VK_LMENU", 0xA4},
    {"VK_RMENU", 0xA5},
    {"VK_BROWSER_BACK", 0xA6},
    {"VK_BROWSER_FORWARD", 0xA7},
    {"VK_BROWSER_REFRESH", 0xA8},
    {"VK_BROWSER_STOP", 0xA9},
    {"VK_BROWSER_SEARCH", 0xAA},
    {"VK_BROWSER_FAVORITES", 0xAB},
    {"VK_BROWSER_HOME", 0xAC},
    {"VK_VOLUME_MUTE", 0xAD},
    {"VK_VOLUME_DOWN", 0xAE},
    {"VK_VOLUME_UP", 0xAF},
    {"VK_MEDIA_NEXT_TRACK", 0xB0},
    {"VK_MEDIA_PREV_TRACK", 0xB1},
    {"VK_MEDIA_STOP", 0xB2},
    {"VK_MEDIA_PLAY_PAUSE", 0xB3},
    {"VK_LAUNCH_MAIL", 0xB4},
    {"VK_LAUNCH_MEDIA_SELECT", 0xB5},
    {"VK_LAUNCH_APP2", 0xB7},
    {"VK_OEM_1", 0xBA},
    {"VK_OEM_PLUS", 0xBB},
    {"VK_OEM_COMMA", 0xBC},
    {"VK_OEM_MINUS", 0xBD},
    {"VK_OEM_PERIOD", 0xBE},
    {"VK_OEM_2", 0xBF},
    {"VK_OEM_3", 0xC0},
    {"VK_OEM_4", 0xDB},
    {"VK_OEM_5", 0xDC},
    {"VK_OEM_6", 0xDD},
    {"VK_OEM_7", 0xDE},
    {"VK_OEM_8", 0xDF},
    {"VK_OEM_102", 0xE2},
    {"VK_PROCESSKEY", 0xE5},
    {"VK_PACKET", 0xE7},
    {"VK_ATTN", 0xF6},
    {"VK_CRSEL", 0xF7},
    {"VK_EXSEL", 0xF8},
    {"VK_EREOF", 0xF9},
    {"VK_PLAY", 0xFA},
    {"VK_ZOOM", 0xFB},
    {"VK_NONAME", 0xFC},
    {"VK_PA1", 0xFD},
    {"VK_OEM_CLEAR", 0xFE},
};

// One prefix and the table of names that share it. Each name in the table must begin with the
// prefix: find_constant would never reach one that did not, although constant_value and
// visit_vocabulary would still see it.
struct ConstantGroup {
    const char* prefix;
    const Constant* entries;
    size_t count;
};

// A macro, so that sizeof sees the array itself and not a pointer to it. For sb_constants it gives
// 3, and a row added to a table is counted without further change.
#define GROUP(prefix, table) \
    { prefix, table, sizeof(table) / sizeof(table[0]) }
// The group with the empty prefix must stay last, since that prefix matches every token. None of
// the other prefixes begins another, so their order does not change what is found. A plain
// constant must not begin with a group's prefix, or the search would stop in that group:
// WINDOWS_DIR is found among the plain ones because it lacks the underscore of WIN_.
const ConstantGroup constant_groups[] = {
    GROUP("ID", id_constants),    GROUP("BTN_", btn_constants), GROUP("ICON_", icon_constants),
    GROUP("DEF_", def_constants), GROUP("PWR_", pwr_constants), GROUP("WIN_", win_constants),
    GROUP("INF_", inf_constants), GROUP("SB_", sb_constants),   GROUP("CTRL_", ctrl_constants),
    GROUP("", plain_constants),  // no prefix: compared when no group's prefix matched
};
#undef GROUP

// Virtual keys have a table of another row type, so they stay out of constant_groups and
// find_constant tests this prefix first.
const char VK_PREFIX[] = "VK_";

// The array is taken by reference so that N is deduced and the loop covers the whole table without
// a count being passed.
template <size_t N>
uint64_t find_word(const Word (&table)[N], const char* token) {
    for (const Word& w : table)
        if (std::strcmp(w.name, token) == 0) return w.code;
    // vocabulary_code tests this result as a condition and goes on to the next table, which relies
    // on CODE_NONE being 0.
    return CODE_NONE;
}

// An empty prefix compares zero bytes and so matches every text. A text shorter than the prefix
// does not match, as the comparison stops at its NUL.
bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The one place where a key's code is formed, used for lookup in both directions and for the
// visitor. VK_RETURN, 0x0D, becomes CODE_CONSTANT + CODE_VK_FLAG + 0x0D. Names with the same key,
// such as VK_KANA and VK_HANGUL, get the same code.
uint64_t vk_code(uint8_t vk) {
    return CODE_CONSTANT + CODE_VK_FLAG + vk;
}

// The prefix picks one table and that table alone decides. WIN_XP passes over five groups, matches
// WIN_ and is then compared with the names of win_constants only.
uint64_t find_constant(const char* token) {
    if (starts_with(token, VK_PREFIX)) {
        for (const VirtualKey& k : virtual_keys)
            if (std::strcmp(k.name, token) == 0) return vk_code(k.vk);
        // An unknown VK_ name ends here and is not tried as a plain constant; VK_INSERT gets this
        // answer.
        return CODE_NONE;
    }
    for (const ConstantGroup& g : constant_groups) {
        if (!starts_with(token, g.prefix)) continue;
        for (size_t i = 0; i < g.count; i++)
            if (std::strcmp(g.entries[i].name, token) == 0) return g.entries[i].code;
        // A prefix that matched settles the search, so an unknown name such as WIN_FOO is not
        // compared with the plain constants. The last group has the empty prefix and simply lets
        // the loop run out.
        if (g.prefix[0] != '\0') return CODE_NONE;
    }
    return CODE_NONE;
}

// The position in builtin_names is the number added to the code: getwid is CODE_BUILTIN and
// clkitem is CODE_BUILTIN + 1. A name inserted in the middle would shift the codes of all names
// after it.
uint64_t find_builtin(const char* token) {
    // BUILTIN_COUNT must equal the number of names listed: a slot without a name would be a null
    // pointer, which strcmp cannot take.
    for (uint64_t n = 0; n < BUILTIN_COUNT; n++)
        if (std::strcmp(builtin_names[n], token) == 0) return CODE_BUILTIN + n;
    return CODE_NONE;
}

}  // namespace

// Returns the code word of a fixed name, or CODE_NONE for a token in none of the tables. Names
// must match whole and in their own case: long is a type keyword, while Long is sought among the
// constants and not found.
uint64_t vocabulary_code(const char* token) {
    // Constants are upper case, keywords and built-ins lower case.
    if (token[0] >= 'A' && token[0] <= 'Z') return find_constant(token);
    if (uint64_t code = find_word(type_keywords, token)) return code;
    if (uint64_t code = find_word(statement_keywords, token)) return code;
    return find_builtin(token);
}

// The way back from a constant's code word to its value and type. False means either that no
// constant has this code or that the host has to compute the value, and the caller cannot tell
// which from the result. In both cases *value and *type are left as they were.
bool constant_value(uint64_t code, uint64_t* value, uint64_t* type) {
    // The range covers every code vk_code can give. A code within it is looked up among the keys
    // alone and never reaches the groups below.
    if (code >= CODE_CONSTANT + CODE_VK_FLAG && code <= CODE_CONSTANT + CODE_VK_FLAG + 0xFF) {
        for (const VirtualKey& k : virtual_keys) {
            // Where two names share a key the first row answers, with the same value, since the
            // code is made from that value.
            if (vk_code(k.vk) != code) continue;
            *value = k.vk;
            *type = TYPE_ULONG;
            return true;
        }
        // The code lies in the key range but no named key has it, as with 0x2D, which falls
        // between VK_SNAPSHOT and VK_DELETE.
        return false;
    }
    // A code tells nothing about its name's prefix, so the groups are searched one after another.
    for (const ConstantGroup& g : constant_groups) {
        for (size_t i = 0; i < g.count; i++) {
            const Constant& c = g.entries[i];
            if (c.code != code) continue;
            // Returns before the outputs are written, so a caller does not mistake the row's 0 for
            // the value.
            if (c.computed) return false;
            *value = c.value;
            *type = c.type;
            return true;
        }
    }
    return false;
}

// Takes the built-in's number, not its code word, so CODE_BUILTIN must be subtracted first. A
// number past the table gives null, which a caller has to check before using the name.
const char* builtin_name(uint64_t n) {
    return n < BUILTIN_COUNT ? builtin_names[n] : nullptr;
}

// Calls visit once for every name in the tables, passing context through untouched. Names that
// share a code are each reported, so a visitor that maps codes to names meets some codes more than
// once, for example those of CTRL_LISTBOX and CTRL_COMBOBOX. The names are string literals and
// stay valid after the call.
void visit_vocabulary(void (*visit)(const char* name, VocabularyKind kind, uint64_t code, void* context),
                      void* context) {
    for (const Word& w : type_keywords) visit(w.name, VOCAB_TYPE, w.code, context);
    for (const Word& w : statement_keywords) visit(w.name, VOCAB_STATEMENT, w.code, context);
    for (uint64_t n = 0; n < BUILTIN_COUNT; n++) visit(builtin_names[n], VOCAB_BUILTIN, CODE_BUILTIN + n, context);
    // Computed constants are reported like the others; the visitor gets no sign that
    // constant_value will refuse them.
    for (const ConstantGroup& g : constant_groups)
        for (size_t i = 0; i < g.count; i++) visit(g.entries[i].name, VOCAB_CONSTANT, g.entries[i].code, context);
    // Keys have a kind of their own here, although their codes also count up from CODE_CONSTANT
    // and constant_value answers for them.
    for (const VirtualKey& k : virtual_keys) visit(k.name, VOCAB_VIRTUAL_KEY, vk_code(k.vk), context);
}
