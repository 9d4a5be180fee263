// Script lines for windows, controls and items (script_lines.h).
#include "script_lines.h"

#include "codestream.h"  // TOKEN_MAX: the longest literal a script may hold
#include "control_items.h"
#include "literal_fit.h"
#include "texts.h"
#include "window_search.h"

namespace spy {

const char WINDOW_VARIABLE[] = "w";

namespace {

const char GETWID_TIMEOUT[] = "10";  // seconds the window line waits
const char CHILD_VARIABLE[] = "c";
const char EDIT_CLASS[] = "Edit";  // compared without case, as putstr does

// A text as one literal: the whole text, or the longest beginning that fits
// one token (a note says so).
std::string literal_line_text(const std::string& value, std::vector<std::string>* notes,
                              TextId cut_note = TXT_NOTE_TEXT_CUT) {
    size_t fits = literal_prefix_length(value, TOKEN_MAX);
    if (fits < value.size() && notes) notes->push_back(format(text(cut_note), fits));
    return literal_of(value.substr(0, fits));
}

// The beginning of `value` that its line's literal holds.
std::string line_text(const std::string& value) {
    return value.substr(0, literal_prefix_length(value, TOKEN_MAX));
}

// What a line's search (the texts its literals hold) meets by the same two
// passes getwid and getchildwid make: another window first in the exact pass
// (this one is then out of the line's reach), or in the prefix pass (which
// decides while this one is not there).
// Returns what the exact pass finds.
HWND search_notes(HWND parent, HWND self, const std::string& title, const std::string& window_class,
                  TextId not_unique, TextId prefix_first, std::vector<std::string>* notes) {
    std::string line_title = line_text(title), line_class = line_text(window_class);
    WindowSearch line = {line_title.c_str(), line_class.c_str(), nullptr, true, nullptr};
    HWND exact = search_pass(parent, &line, true);
    HWND prefix = search_pass(parent, &line, false);
    if (exact && exact != self)
        notes->push_back(format(text(not_unique), window_name(exact).c_str()));
    else if (prefix && prefix != self)
        notes->push_back(format(text(prefix_first), window_name(prefix).c_str()));
    return exact;
}

// --- the window ------------------------------------------------------------------

// A visible descendant's text (cut to what getwid takes of it) that makes
// getwid's exact pass reach this window past the ones with the same title
// and class before it; empty when none does.
std::string distinguishing_child_text(const Window& w) {
    std::string title = line_text(w.title), klass = line_text(w.class_name);
    for (const Control& c : w.controls) {
        if (!c.visible || c.caption.empty()) continue;
        std::string child = c.caption.substr(0, character_prefix_length(c.caption, CHILD_TEXT_LIMIT));
        if (child.empty()) continue;
        WindowSearch search = {title.c_str(), klass.c_str(), child.c_str(), true, nullptr};
        if (search_pass(nullptr, &search, true) == w.handle) return child;
    }
    return "";
}

void window_line(Window* w, const char* asked_title, const char* asked_class) {
    if (asked_title) {
        WindowSearch asked = {asked_title, asked_class, nullptr, true, nullptr};
        if (search_pass(nullptr, &asked, true) != w->handle) w->notes.push_back(text(TXT_NOTE_FOUND_BY_PREFIX));
    }
    if (w->title.empty()) {
        w->notes.push_back(text(TXT_NOTE_NO_TITLE));
        return;
    }
    std::string title = literal_line_text(w->title, &w->notes, TXT_NOTE_TITLE_CUT);
    std::string klass = literal_line_text(w->class_name, &w->notes);
    w->script = format("%s = getwid(%s, %s, %s);", WINDOW_VARIABLE, title.c_str(), klass.c_str(), GETWID_TIMEOUT);

    // What the line's own search meets, by the same passes getwid makes.
    HWND exact =
        search_notes(nullptr, w->handle, w->title, w->class_name, TXT_NOTE_NOT_UNIQUE, TXT_NOTE_PREFIX_FIRST, &w->notes);
    if (!exact || exact == w->handle) return;
    std::string child = distinguishing_child_text(*w);
    if (child.empty()) return;
    w->script = format("%s = getwid(%s, %s, %s, UNIT_SEC, %s);", WINDOW_VARIABLE, title.c_str(), klass.c_str(),
                       GETWID_TIMEOUT, literal_of(child).c_str());
    w->notes.push_back(text(TXT_NOTE_CHILD_TEXT_USED));
}

// --- clkitem's matches -------------------------------------------------------------

// One thing clkitem compares, in the order it compares them.
struct Match {
    uint64_t kind;
    const std::string* text;
    uint64_t* occurrence;
    std::string* script;
    const char* kind_name;
};

std::vector<Match> clkitem_matches(Window* w) {
    std::vector<Match> matches;
    for (Control& c : w->controls) {
        if (!c.kind_name) continue;
        if (c.form == FORM_BUTTON) {
            matches.push_back({c.kind, &c.caption, &c.occurrence, &c.script, c.kind_name});
            continue;
        }
        for (Item& item : c.items) matches.push_back({c.kind, &item.text, &item.occurrence, &item.script, c.kind_name});
    }
    for (Item& item : w->menu) matches.push_back({KIND_MENU, &item.text, &item.occurrence, &item.script, "CTRL_MENU"});
    return matches;
}

// clkitem(w, TEXT, KIND) counts down every match of its kind whose text
// begins with TEXT; the line for match k names the count that reaches k.
void clkitem_lines(Window* w) {
    std::vector<Match> matches = clkitem_matches(w);
    for (size_t k = 0; k < matches.size(); k++) {
        const Match& m = matches[k];
        std::string wanted = line_text(*m.text), literal = literal_of(wanted);
        uint64_t n = 0;
        for (size_t j = 0; j <= k; j++)
            if (matches[j].kind == m.kind && item_begins_with(matches[j].text->c_str(), wanted.c_str())) n++;
        *m.occurrence = n;
        if (n == 1)
            *m.script = format("clkitem(%s, %s, %s);", WINDOW_VARIABLE, literal.c_str(), m.kind_name);
        else
            *m.script = format("clkitem(%s, %s, %s, TRUE, %llu);", WINDOW_VARIABLE, literal.c_str(), m.kind_name,
                               static_cast<unsigned long long>(n));
    }
}

// --- putstr and getchildwid ------------------------------------------------------------

void edit_lines(Window* w) {
    uint64_t n = 0;
    for (Control& c : w->controls) {
        if (!is_text_edit(c.handle)) {
            if (lstrcmpiA(c.class_name.c_str(), EDIT_CLASS) == 0) c.notes.push_back(text(TXT_NOTE_EDIT_DISABLED));
            continue;
        }
        n++;
        std::string literal = literal_line_text(c.text, &c.notes);
        c.script = format("putstr(%s, %s, %llu);", WINDOW_VARIABLE, literal.c_str(), static_cast<unsigned long long>(n));
    }
}

void child_line(HWND window, Control* c) {
    if (!c->visible) {
        c->notes.push_back(text(TXT_NOTE_CHILD_HIDDEN));
        return;
    }
    if (c->caption.empty()) {
        c->notes.push_back(text(TXT_NOTE_CHILD_NO_TEXT));
        return;
    }
    std::string title = literal_line_text(c->caption, &c->notes);
    std::string klass = literal_line_text(c->class_name, nullptr);
    c->script = format("%s = getchildwid(%s, %s, %s, 0);", CHILD_VARIABLE, WINDOW_VARIABLE, title.c_str(), klass.c_str());
    search_notes(window, c->handle, c->caption, c->class_name, TXT_NOTE_CHILD_NOT_UNIQUE, TXT_NOTE_CHILD_PREFIX_FIRST,
                 &c->notes);
}

}  // namespace

std::string window_name(HWND window) {
    char title[ITEM_TEXT_SIZE] = "";
    GetWindowTextA(window, title, sizeof title);
    return format("%#llx \"%s\"", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)), title);
}

void write_lines(Window* w, const char* asked_title, const char* asked_class) {
    window_line(w, asked_title, asked_class);
    clkitem_lines(w);
    edit_lines(w);
    // The controls clkitem and putstr pass over are found by their text.
    for (Control& c : w->controls)
        if (!c.kind_name && lstrcmpiA(c.class_name.c_str(), EDIT_CLASS) != 0) child_line(w->handle, &c);
}

}  // namespace spy
