// The recorder's own texts: the comments of the script it writes, its usage,
// its messages and its tray. The Windows build holds them in Shift-JIS.
#pragma once

#include <string>

namespace record {

// ORDER TextId
enum TextId {
    TXT_SCRIPT_HEADER,
    TXT_STEP_WINDOW,
    TXT_STEP_BUTTON,
    TXT_STEP_CHECKED,
    TXT_STEP_UNCHECKED,
    TXT_STEP_RADIO,
    TXT_STEP_LIST_ITEM,
    TXT_STEP_COMBO_ITEM,
    TXT_STEP_TAB,
    TXT_STEP_MENU,
    TXT_STEP_TREE_ITEM,
    TXT_STEP_LIST_VIEW_ITEM,
    TXT_STEP_TOOLBAR_BUTTON,
    TXT_STEP_TYPED,
    TXT_STEP_KEY,
    TXT_NOTE_CUT,
    TXT_NOTE_MODIFIERS_DROPPED,
    TXT_USAGE,
    TXT_CANNOT_WRITE,
    TXT_ALREADY_RECORDING,
    TXT_NOT_RECORDING,
    TXT_CANNOT_START,
    TXT_TITLE,
    TXT_TRAY_TIP,
    TXT_MENU_STOP,
    TXT_COUNT
};

const char* text(TextId id);

// printf-style formatting, of any length.
std::string format(const char* pattern, ...);

}  // namespace record
