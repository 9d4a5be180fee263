/*
 * Keeps the tool's usage and note wordings in one constant table, looked up by position, and turns
 * a wording with placeholders into a finished string. A TextId is the index into the table, so an
 * entry added to the enum needs its wording at the same place here, or the later ids fetch the
 * wrong text. Lookup does no formatting: a pattern holding %zu or %s still has to go through the
 * formatter with a matching argument.
 */
#include "texts.h"

#include <cstdarg>
#include <cstdio>

namespace spy {

namespace {

// ORDER TextId
const char* const TEXTS[TXT_COUNT] = {
    // TXT_USAGE
    "usage: vxs-spy [--json] [TITLE [CLASS]]\n"
    "\n"
    "Without TITLE: every visible top-level window. With TITLE (and CLASS):\n"
    "the window getwid(TITLE, CLASS) would return now, by the runner's own\n"
    "rules (the exact pass, then the prefix pass), and all its descendants\n"
    "with their items and the script line that reaches each of them.\n"
    "\n"
    "  --json  one JSON document in UTF-8 instead of the text\n"
    "\n"
    "Exit status: 0 something was listed, 1 no window matched, 2 wrong\n"
    "command line.\n",
    // TXT_NOTHING_FOUND
    "vxs-spy: no window matched\n",
    // TXT_NOTE_NO_TITLE
    "no title: getwid never finds this window",
    // TXT_NOTE_TITLE_CUT
    "the title is too long for one literal: the line gives its first %zu bytes",
    // TXT_NOTE_NOT_UNIQUE
    "another window with this title and class comes first: getwid finds %s",
    // TXT_NOTE_CHILD_TEXT_USED
    "the line names the text of a descendant that only this window of them has (getwid's fifth argument)",
    // TXT_NOTE_PREFIX_FIRST
    "while this window is not open, the prefix pass finds %s first",
    // TXT_NOTE_FOUND_BY_PREFIX
    "found by the prefix pass: no window's title and class equal the ones asked for",
    // TXT_NOTE_TEXT_CUT
    "the text is too long for one literal: the line gives its first %zu bytes",
    // TXT_NOTE_EDIT_DISABLED
    "disabled: putstr and getstr pass over it",
    // TXT_NOTE_CHILD_NO_TEXT
    "no text: getchildwid cannot find it",
    // TXT_NOTE_CHILD_HIDDEN
    "hidden: getchildwid cannot find it",
    // TXT_NOTE_CHILD_NOT_UNIQUE
    "another descendant with this text and class comes first: getchildwid finds %s",
    // TXT_NOTE_CHILD_PREFIX_FIRST
    "while this control is not there, the prefix pass finds %s first",
    // TXT_NOTE_MENU_UNREADABLE
    "the menu bar cannot be read from this process",
    // TXT_NOTE_OWNER_DRAWN
    "owner-drawn without strings: the entries' texts are what clkitem compares, not what the control shows",
};

}  // namespace

const char* text(TextId id) {
    // TXT_COUNT is 16, so ids 0 to 15 index the table; 16 itself, like a negative value, gives an
    // empty string instead of a read outside the array.
    return id >= 0 && id < TXT_COUNT ? TEXTS[id] : "";
}

// The arguments are unchecked variadics: %zu needs a size_t and %s a char pointer, so a
// std::string must be passed as c_str().
std::string format(const char* pattern, ...) {
    char out[512];
    va_list args;
    va_start(args, pattern);
    // The size includes the terminating NUL, so a longer result is cut after 511 bytes.
    vsnprintf(out, sizeof out, pattern, args);
    va_end(args);
    return out;
}

}  // namespace spy
