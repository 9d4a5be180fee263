// The recorder's decisions (recording.h).
#include "recording.h"

#include <cstring>

#include "codestream.h"  // TOKEN_MAX: the longest literal a script may hold
#include "literal_fit.h"
#include "texts.h"
#include "vocabulary.h"

namespace record {

namespace {

const char WINDOW_VARIABLE[] = "w";
const char GETWID_TIMEOUT[] = "30";  // seconds: the window line stands for the person's pause
const char LINE_END[] = "\r\n";
const char DECLARATIONS[] = "ulong w;\r\nboolean ok;\r\n";
const char SCRIPT_END[] = "exit (0);\r\n";
constexpr size_t COMMENT_TEXT_MAX = 60;  // bytes of a text quoted in a step's comment

// The constant each kind (and form) is named by in a clkitem line, and the
// comment of its step.
struct KindLine {
    uint64_t kind;
    ClickForm form;
    const char* constant;
    TextId comment;
};
const KindLine KIND_LINES[] = {
    {KIND_BUTTON, CLICK_PLAIN, "CTRL_BUTTON", TXT_STEP_BUTTON},
    {KIND_BUTTON, CLICK_CHECK_BOX, "CTRL_CHECKBOX", TXT_STEP_CHECKED},
    {KIND_BUTTON, CLICK_RADIO_BUTTON, "CTRL_RADIOBUTTON", TXT_STEP_RADIO},
    {KIND_LIST, CLICK_PLAIN, "CTRL_LISTBOX", TXT_STEP_LIST_ITEM},
    {KIND_LIST, CLICK_COMBO_BOX, "CTRL_COMBOBOX", TXT_STEP_COMBO_ITEM},
    {KIND_TAB, CLICK_PLAIN, "CTRL_TAB", TXT_STEP_TAB},
    {KIND_MENU, CLICK_PLAIN, "CTRL_MENU", TXT_STEP_MENU},
    {KIND_TREE, CLICK_PLAIN, "CTRL_TREEVIEW", TXT_STEP_TREE_ITEM},
    {KIND_LIST_VIEW, CLICK_PLAIN, "CTRL_LISTVIEW", TXT_STEP_LIST_VIEW_ITEM},
    {KIND_TOOLBAR, CLICK_PLAIN, "CTRL_TOOLBAR", TXT_STEP_TOOLBAR_BUTTON},
};

const KindLine* kind_line(uint64_t kind, ClickForm form) {
    for (const KindLine& k : KIND_LINES)
        if (k.kind == kind && k.form == form) return &k;
    for (const KindLine& k : KIND_LINES)
        if (k.kind == kind) return &k;
    return nullptr;
}

// The modifier a vkey line holds over its key: one, the first of these held.
struct Modifier {
    uint32_t bit, key;
};
const Modifier MODIFIERS[] = {{MOD_CONTROL_KEY, VKEY_CONTROL}, {MOD_ALT_KEY, VKEY_MENU}, {MOD_SHIFT_KEY, VKEY_SHIFT}};

bool is_modifier_key(uint32_t key) {
    return key == VKEY_SHIFT || key == VKEY_CONTROL || key == VKEY_MENU || key == VKEY_LWIN || key == VKEY_RWIN ||
           (key >= VKEY_LSHIFT && key <= VKEY_RMENU);
}

bool is_command_key(uint32_t key) {
    return key == VKEY_TAB || key == VKEY_ESCAPE || (key >= VKEY_F1 && key <= VKEY_F24);
}

// The language's name of a virtual key (the first of two names of one code),
// or the number: a code without a constant is written as its value.
struct KeyNames {
    const char* names[256] = {};
};

void note_key_name(const char* name, VocabularyKind kind, uint64_t code, void* context) {
    if (kind != VOCAB_VIRTUAL_KEY) return;
    const char*& slot = static_cast<KeyNames*>(context)->names[code & 0xFF];
    if (!slot) slot = name;
}

std::string key_name(uint32_t key) {
    static KeyNames table;
    static bool filled = false;
    if (!filled) {
        visit_vocabulary(note_key_name, &table);
        filled = true;
    }
    const char* name = key < 256 ? table.names[key] : nullptr;
    return name ? name : format("%u", key);
}

// A text as a step's comment quotes it: control bytes shown as blanks, at
// most COMMENT_TEXT_MAX bytes, cut between characters.
std::string comment_text(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size() && i < COMMENT_TEXT_MAX;) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        size_t width = lead && i + 1 < text.size() ? 2 : 1;
        if (i + width > COMMENT_TEXT_MAX) break;
        if (width == 1 && c < 0x20)
            out += ' ';
        else
            out.append(text, i, width);
        i += width;
    }
    return out;
}

// The text a line's literal holds: all of it, or the longest beginning that
// one token takes.
std::string line_text(const std::string& text, bool* cut) {
    size_t fits = literal_prefix_length(text, TOKEN_MAX);
    *cut = fits < text.size();
    return text.substr(0, fits);
}

unsigned next_step(const Recording* r) {
    return static_cast<unsigned>(r->steps.size() + 1);
}

void add_step(Recording* r, const std::string& comment, const std::string& call, const std::string& check) {
    r->steps.push_back({"// " + comment, call, check});
}

std::string ok_check(unsigned step) {
    return format("if (!ok) exit (%u);", step);
}

void window_step(Recording* r, const WindowFacts& window) {
    if (r->window == window.handle) return;
    r->window = window.handle;
    unsigned n = next_step(r);
    bool cut_title = false, cut_class = false;
    std::string title = literal_of(line_text(window.title, &cut_title));
    std::string window_class = literal_of(line_text(window.class_name, &cut_class));
    std::string comment =
        format(text(TXT_STEP_WINDOW), n, comment_text(window.title).c_str(), comment_text(window.class_name).c_str());
    if (cut_title || cut_class) comment += text(TXT_NOTE_CUT);
    add_step(r, comment,
             format("%s = getwid(%s, %s, %s);", WINDOW_VARIABLE, title.c_str(), window_class.c_str(), GETWID_TIMEOUT),
             format("if (%s == WID_NOTFOUND) exit (%u);", WINDOW_VARIABLE, n));
}

// clkitem's flag: the state the click left a check box or a tree branch in;
// null where the default (TRUE) does what the click did.
const char* click_flag(const Action& a) {
    if (a.kind == KIND_BUTTON && a.form == CLICK_CHECK_BOX) return a.checked ? "TRUE" : "FALSE";
    if (a.kind == KIND_TREE && a.has_children) return a.expanded ? "TRUE" : "FALSE";
    return nullptr;
}

// clkitem counts down every match of its kind whose text begins with the
// wanted text, in its walk order: the clicked one is reached by the count of
// those up to it.
uint64_t occurrence_of(const std::string& wanted, const std::vector<std::string>& earlier) {
    uint64_t n = 1;
    for (const std::string& t : earlier)
        if (t.compare(0, wanted.size(), wanted) == 0) n++;
    return n;
}

void click_step(Recording* r, const Action& a) {
    const KindLine* k = kind_line(a.kind, a.form);
    if (!k) return;
    window_step(r, a.window);
    unsigned n = next_step(r);
    bool cut = false;
    std::string wanted = line_text(a.text, &cut);
    uint64_t occurrence = occurrence_of(wanted, a.earlier);
    const char* flag = click_flag(a);
    TextId comment_id = k->comment == TXT_STEP_CHECKED && !a.checked ? TXT_STEP_UNCHECKED : k->comment;
    std::string comment = format(text(comment_id), n, comment_text(a.text).c_str());
    if (cut) comment += text(TXT_NOTE_CUT);
    std::string call = format("ok = clkitem(%s, %s, %s", WINDOW_VARIABLE, literal_of(wanted).c_str(), k->constant);
    if (flag || occurrence > 1) call += format(", %s", flag ? flag : "TRUE");
    if (occurrence > 1) call += format(", %llu", static_cast<unsigned long long>(occurrence));
    add_step(r, comment, call + ");", ok_check(n));
}

void typed_step(Recording* r) {
    if (!r->typing) return;
    r->typing = false;
    const Action& a = r->typed;
    window_step(r, a.window);
    unsigned n = next_step(r);
    bool cut = false;
    std::string value = line_text(a.edit_text, &cut);
    std::string comment = format(text(TXT_STEP_TYPED), n, static_cast<unsigned long long>(a.edit_number),
                                 comment_text(a.edit_text).c_str());
    if (cut) comment += text(TXT_NOTE_CUT);
    add_step(r, comment,
             format("ok = putstr(%s, %s, %llu);", WINDOW_VARIABLE, literal_of(value).c_str(),
                    static_cast<unsigned long long>(a.edit_number)),
             ok_check(n));
}

void key_step(Recording* r, const Action& a) {
    window_step(r, a.window);
    unsigned n = next_step(r);
    std::string keys, shown;
    int held = 0;
    for (const Modifier& m : MODIFIERS) {
        if (!(a.modifiers & m.bit)) continue;
        if (held++ == 0) {
            keys = ", " + key_name(m.key);
            shown = key_name(m.key) + "+";
        }
    }
    keys += ", " + key_name(a.key);
    shown += key_name(a.key);
    std::string comment = format(text(TXT_STEP_KEY), n, shown.c_str());
    if (held > 1) comment += text(TXT_NOTE_MODIFIERS_DROPPED);
    add_step(r, comment, format("ok = vkey(%s%s);", WINDOW_VARIABLE, keys.c_str()), ok_check(n));
}

}  // namespace

KeyUse key_use(const Action& key) {
    if (is_modifier_key(key.key) || key.in_menu) return KEY_IGNORED;
    if (key.modifiers & (MOD_CONTROL_KEY | MOD_ALT_KEY)) return KEY_SENT;
    if (!key.edit_focused) return KEY_SENT;
    if (key.key == VKEY_RETURN) return key.edit_multiline ? KEY_TYPED : KEY_SENT;
    return is_command_key(key.key) ? KEY_SENT : KEY_TYPED;
}

void record_action(Recording* r, const Action& a) {
    if (a.type == ACTION_KEY) {
        KeyUse use = key_use(a);
        if (use == KEY_IGNORED) return;
        if (use == KEY_TYPED) {
            if (r->typing && r->typed.edit_handle != a.edit_handle) typed_step(r);
            r->typing = true;
            r->typed = a;
            return;
        }
        typed_step(r);
        key_step(r, a);
        return;
    }
    typed_step(r);
    click_step(r, a);
}

std::string finish_script(Recording* r) {
    typed_step(r);
    std::string out = text(TXT_SCRIPT_HEADER);
    out += DECLARATIONS;
    for (const Step& s : r->steps) out += LINE_END + s.comment + LINE_END + s.call + LINE_END + s.check + LINE_END;
    out += LINE_END;
    out += SCRIPT_END;
    return out;
}

}  // namespace record
