/*
 * Keeps the recorder's wording in one table and turns its patterns into finished strings. A caller
 * fetches an entry with text() and, where it holds placeholders, passes it to format() with the
 * values. The table is matched to TextId by position alone, so an entry added or moved here needs
 * the same change in the enum. The placeholders are a contract too: their order and types must
 * agree with the arguments at each call, as %llu does with the unsigned long long casts in the
 * recorder.
 */
#include "texts.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace record {

namespace {

// ORDER TextId
const char* const TEXTS[TXT_COUNT] = {
    // TXT_SCRIPT_HEADER
    "// Recorded with vxs-record: one step per action of the person, each with\r\n"
    "// what was done. The exit status is the number of the step that failed,\r\n"
    "// 0 when every step worked.\r\n",
    // TXT_STEP_WINDOW
    "%u: the window \"%s\" (class %s) becomes the one acted on",
    // TXT_STEP_BUTTON
    "%u: clicked the button \"%s\"",
    // TXT_STEP_CHECKED
    "%u: checked the check box \"%s\"",
    // TXT_STEP_UNCHECKED
    "%u: unchecked the check box \"%s\"",
    // TXT_STEP_RADIO
    "%u: chose the radio button \"%s\"",
    // TXT_STEP_LIST_ITEM
    "%u: chose \"%s\" in a list box",
    // TXT_STEP_COMBO_ITEM
    "%u: chose \"%s\" in a combo box",
    // TXT_STEP_TAB
    "%u: clicked the tab \"%s\"",
    // TXT_STEP_MENU
    "%u: chose the menu command \"%s\"",
    // TXT_STEP_TREE_ITEM
    "%u: clicked the tree item \"%s\"",
    // TXT_STEP_LIST_VIEW_ITEM
    "%u: clicked the list-view item \"%s\"",
    // TXT_STEP_TOOLBAR_BUTTON
    "%u: clicked the toolbar button \"%s\"",
    // TXT_STEP_TYPED
    "%u: typed into edit %llu, which then held \"%s\"",
    // TXT_STEP_KEY
    "%u: pressed %s",
    // TXT_NOTE_CUT
    " (cut to what one literal holds)",
    // TXT_NOTE_MODIFIERS_DROPPED
    " (vkey holds one modifier: the others are left out)",
    // TXT_USAGE
    "usage: vxs-record OUT.vxs | vxs-record --stop\n"
    "\n"
    "Records what is done with the mouse and keyboard until the tray menu's\n"
    "\"記録終了\" is chosen or \"vxs-record --stop\" is run, then writes it to\n"
    "OUT.vxs as a script (Shift-JIS). Exit status: 0 written (--stop: the\n"
    "recorder ended), 1 the file cannot be written (--stop: none is running),\n"
    "2 wrong command line.\n",
    // TXT_CANNOT_WRITE
    "vxs-record: %s を書き込めません。",
    // TXT_ALREADY_RECORDING
    "vxs-record: 別の記録が実行中です。",
    // TXT_NOT_RECORDING
    "vxs-record: 実行中の記録はありません。",
    // TXT_CANNOT_START
    "vxs-record: 入力の監視を開始できません。",
    // TXT_TITLE
    "vxs-record",
    // TXT_TRAY_TIP
    "vxs-record: 記録中",
    // TXT_MENU_STOP
    "記録終了",
};

}  // namespace

// Any id outside the table, TXT_COUNT included, gives an empty string instead of a read past the
// end. The pointer refers to a constant literal, so callers keep it freely and never release it.
const char* text(TextId id) {
    return id >= 0 && id < TXT_COUNT ? TEXTS[id] : "";
}

std::string format(const char* pattern, ...) {
    // Two lists are needed because the measuring pass uses up the first one; the writing pass has
    // to start again from the first argument.
    va_list args, again;
    va_start(args, pattern);
    va_copy(again, args);
    int n = vsnprintf(nullptr, 0, pattern, args);
    va_end(args);
    // vsnprintf's count leaves out the terminator, hence the extra byte: "%u" with 45 measures 2
    // and gets 3. An empty or failed result leaves a single zero byte, which returns as an empty
    // string.
    std::vector<char> out(n > 0 ? n + 1 : 1, '\0');
    if (n > 0) vsnprintf(out.data(), out.size(), pattern, again);
    va_end(again);
    return out.data();
}

}  // namespace record
