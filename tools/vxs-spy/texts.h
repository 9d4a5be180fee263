// The inspector's own texts: usage, labels and notes.
#pragma once

#include <string>

namespace spy {

// ORDER TextId
enum TextId {
    TXT_USAGE,
    TXT_NOTHING_FOUND,
    TXT_NOTE_NO_TITLE,
    TXT_NOTE_TITLE_CUT,
    TXT_NOTE_NOT_UNIQUE,
    TXT_NOTE_CHILD_TEXT_USED,
    TXT_NOTE_PREFIX_FIRST,
    TXT_NOTE_FOUND_BY_PREFIX,
    TXT_NOTE_TEXT_CUT,
    TXT_NOTE_EDIT_DISABLED,
    TXT_NOTE_CHILD_NO_TEXT,
    TXT_NOTE_CHILD_HIDDEN,
    TXT_NOTE_CHILD_NOT_UNIQUE,
    TXT_NOTE_CHILD_PREFIX_FIRST,
    TXT_NOTE_MENU_UNREADABLE,
    TXT_NOTE_OWNER_DRAWN,
    TXT_COUNT
};

const char* text(TextId id);

// printf-style formatting of a short text (at most 511 bytes).
std::string format(const char* pattern, ...);

}  // namespace spy
