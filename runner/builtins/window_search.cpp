// The passes of the window lookup (window_search.h).
#include "window_search.h"

#include <cstring>

namespace {

// The callback's LPARAM already carries the wanted text, so the answer returns through this flag,
// which has_child_text clears before each enumeration.
bool child_text_seen;  // set by the child-text callback when it matched

// Compares bytes, case included: "Notepad" begins with "Note", but "Note" does not begin with
// "Notepad". An empty `start` matches any text.
bool begins_with(const char* text, const char* start) {
    return strncmp(text, start, strlen(start)) == 0;
}

bool texts_match(const char* text, const char* wanted, bool exact) {
    return exact ? strcmp(text, wanted) == 0 : begins_with(text, wanted);
}

BOOL CALLBACK match_child_text(HWND child, LPARAM param) {
    const char* wanted = reinterpret_cast<const char*>(param);
    if (!IsWindowVisible(child)) return TRUE;
    char text[WINDOW_TEXT_SIZE] = "";
    GetWindowTextA(child, text, sizeof text);
    // The empty check comes first because an empty `wanted` would otherwise accept a child without
    // text.
    if (text[0] == '\0' || !begins_with(text, wanted)) return TRUE;
    child_text_seen = true;
    return FALSE;
}

BOOL CALLBACK match_window(HWND window, LPARAM param) {
    WindowSearch* search = reinterpret_cast<WindowSearch*>(param);
    if (!IsWindowVisible(window)) return TRUE;
    char text[WINDOW_TEXT_SIZE] = "";
    GetWindowTextA(window, text, sizeof text);
    if (text[0] == '\0' || !texts_match(text, search->title, search->exact)) return TRUE;
    // The class follows the same pass as the title: both equal, or both prefixes.
    if (search->window_class) {
        char name[WINDOW_TEXT_SIZE] = "";
        GetClassNameA(window, name, sizeof name);
        if (!texts_match(name, search->window_class, search->exact)) return TRUE;
    }
    // Tested last, as it enumerates the candidate's descendants inside the running enumeration.
    if (search->child_text && !has_child_text(window, search->child_text)) return TRUE;
    search->found = window;
    // FALSE stops the enumeration, so the first match is kept.
    return FALSE;
}

}  // namespace

bool has_child_text(HWND window, const char* wanted) {
    child_text_seen = false;
    EnumChildWindows(window, match_child_text, reinterpret_cast<LPARAM>(wanted));
    return child_text_seen;
}

HWND search_pass(HWND parent, WindowSearch* search, bool exact) {
    // Both fields are overwritten on each pass, so one WindowSearch can serve repeated passes.
    search->exact = exact;
    search->found = nullptr;
    LPARAM param = reinterpret_cast<LPARAM>(search);
    if (parent)
        EnumChildWindows(parent, match_window, param);
    else
        EnumWindows(match_window, param);
    return search->found;
}

HWND search_round(HWND parent, WindowSearch* search) {
    // An exact "Notes" wins even when "Notes - old" is enumerated earlier.
    HWND found = search_pass(parent, search, true);
    return found ? found : search_pass(parent, search, false);
}
