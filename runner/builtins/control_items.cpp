// Reading the controls that clkitem operates (control_items.h).
#include "control_items.h"

#include <commctrl.h>

#include <cstddef>
#include <cstring>

namespace {

// Caps the length a control reports, because the character count is later cast to int for
// WideCharToMultiByte.
constexpr LRESULT LONGEST_LIST_TEXT = 0x7FFFFFFF;

// Tree items are read with their text, state and child count.
constexpr UINT TREE_ITEM_MASK = TVIF_TEXT | TVIF_STATE | TVIF_CHILDREN;
constexpr UINT MENU_DETAILS = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE;
// Tested before the submenu check, so a bitmap item is passed over together with whatever submenu
// it opens.
constexpr UINT MENU_SKIPPED_TYPES = MFT_SEPARATOR | MFT_BITMAP;
// Applied to submenus alone in walk_menu_commands; a command in either state still reaches the
// visitor.
constexpr UINT MENU_UNAVAILABLE = MFS_DISABLED | MFS_GRAYED;

const char EDIT_CLASS[] = "edit";  // compared without case; rich edits do not qualify

// Classes compared without case, in no particular order (a name is one class).
const ControlClass CONTROL_CLASSES[] = {
    {"BUTTON", KIND_BUTTON, FORM_BUTTON},
    {"LISTBOX", KIND_LIST, FORM_LIST_BOX},
    {"COMBOBOX", KIND_LIST, FORM_COMBO_BOX},
    {"ComboBoxEx32", KIND_LIST, FORM_COMBO_BOX},
    {"SysTabControl32", KIND_TAB, FORM_TAB},
    {"SysTreeView32", KIND_TREE, FORM_TREE_VIEW},
    {"SysListView32", KIND_LIST_VIEW, FORM_LIST_VIEW},
    {"ToolbarWindow32", KIND_TOOLBAR, FORM_TOOLBAR},
};

// The messages of the list and combo box entries.
struct EntryMessages {
    UINT count, length, text;
};
constexpr EntryMessages LIST_BOX_ENTRY = {LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT};
constexpr EntryMessages COMBO_BOX_ENTRY = {CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT};

// Only the list box and combo box forms belong here: any form other than FORM_LIST_BOX gets the
// combo box messages.
const EntryMessages& entry_messages(ControlForm form) {
    return form == FORM_LIST_BOX ? LIST_BOX_ENTRY : COMBO_BOX_ENTRY;
}

// Structure layouts in the control's process, [0] 64-bit and [1] 32-bit
// (WOW64); each buffer holds the structure and then a 256-byte text area at
// the structure's size. Buffers are allocated at the 64-bit size.
struct TabItemLayout {
    // Byte offsets within the structure. The size doubles as the offset of the text area, which
    // starts right behind it: 40 for a 64-bit tab control, 28 for a 32-bit one.
    size_t size, mask, text, text_max;
};
constexpr TabItemLayout TAB_ITEM[2] = {{40, 0, 16, 24}, {28, 0, 12, 16}};

struct ListViewItemLayout {
    size_t size, mask, item, state, state_mask, text, text_max;
};
constexpr ListViewItemLayout LIST_VIEW_ITEM[2] = {{88, 0, 4, 12, 16, 24, 32}, {60, 0, 4, 12, 16, 20, 24}};

struct TreeItemLayout {
    size_t size, mask, item, state, state_mask, text, text_max, children;
};
constexpr TreeItemLayout TREE_ITEM[2] = {{56, 0, 8, 16, 20, 24, 32, 44}, {40, 0, 4, 8, 12, 16, 20, 32}};

struct ToolbarButtonLayout {
    size_t size, command;
};
// The command sits at 4 in both forms; only the size differs, and with it the place of the text
// area.
constexpr ToolbarButtonLayout TOOLBAR_BUTTON[2] = {{32, 4}, {20, 4}};

// The hit-test structures: a POINT, the flags, then (list view, tree view)
// the item found; the tree's item handle sits after padding in the 64-bit form.
struct HitTestLayout {
    size_t x, y, flags, item;
};
// The tab index comes back as the message's result, so the item offset is an unused 0.
constexpr HitTestLayout TAB_HIT = {0, 4, 8, 0};
// One layout serves both word sizes, since the fields up to the item are all 32 bits wide.
constexpr HitTestLayout LIST_VIEW_HIT = {0, 4, 8, 12};
constexpr HitTestLayout TREE_HIT[2] = {{0, 4, 8, 16}, {0, 4, 8, 12}};
// TB_HITTEST takes a bare POINT; the flags and item offsets are fillers that must not be read.
constexpr HitTestLayout TOOLBAR_HIT = {0, 4, 0, 0};
// Leaves out the expand button, the indent and the space right of the label, for which the tree
// view also reports an item.
constexpr UINT TREE_ON_ITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
constexpr LRESULT LIST_OUTSIDE = 0x10000;  // LB_ITEMFROMPOINT: the point is outside the client area

// These checks tie the [0] rows to the Windows headers. The [1] rows describe another word size
// and have no such check, so a change there must be worked out by hand.
static_assert(sizeof(TCITEMA) == 40 && offsetof(TCITEMA, pszText) == 16 && offsetof(TCITEMA, cchTextMax) == 24,
              "64-bit TCITEMA layout");
static_assert(offsetof(LVITEMA, state) == 12 && offsetof(LVITEMA, stateMask) == 16 &&
                  offsetof(LVITEMA, pszText) == 24 && offsetof(LVITEMA, cchTextMax) == 32,
              "64-bit LVITEMA layout");
static_assert(sizeof(TVITEMA) == 56 && offsetof(TVITEMA, hItem) == 8 && offsetof(TVITEMA, state) == 16 &&
                  offsetof(TVITEMA, pszText) == 24 && offsetof(TVITEMA, cChildren) == 44,
              "64-bit TVITEMA layout");
static_assert(sizeof(TBBUTTON) == 32 && offsetof(TBBUTTON, idCommand) == 4, "64-bit TBBUTTON layout");
static_assert(offsetof(TCHITTESTINFO, flags) == 8 && offsetof(LVHITTESTINFO, iItem) == 12 &&
                  offsetof(TVHITTESTINFO, hItem) == 16,
              "64-bit hit-test layouts");
static_assert(sizeof(MENUITEMINFOA) == 80, "MENUITEMINFOA is the 80-byte form");

template <typename Layout>
const Layout& layout_for(const Layout (&layouts)[2], const RemoteBuffer& buffer) {
    return layouts[buffer.narrow ? 1 : 0];
}

// A menu item by position: its text (empty when it has none) and its type,
// state, identifier and submenu.
bool read_menu_item(HMENU menu, int position, MENUITEMINFOA* info, char text[ITEM_TEXT_SIZE]) {
    // An item without text never reaches the second query, so the empty string has to be in place
    // beforehand.
    text[0] = '\0';
    *info = {};
    info->cbSize = sizeof *info;
    // With no text buffer given, this query only reports the text length in cch.
    info->fMask = MIIM_TYPE;
    if (!GetMenuItemInfoA(menu, position, TRUE, info)) return false;
    if (info->cch != 0) {
        *info = {};
        info->cbSize = sizeof *info;
        info->fMask = MIIM_TYPE;
        info->dwTypeData = text;
        // On input cch is the buffer's capacity, on output the text's length, so it is set anew
        // after the first query.
        info->cch = ITEM_TEXT_SIZE;
        if (!GetMenuItemInfoA(menu, position, TRUE, info)) return false;
        text[ITEM_TEXT_SIZE - 1] = '\0';
    }
    *info = {};
    info->cbSize = sizeof *info;
    // The last query leaves no text pointer in info, which is why the text travels to the visitor
    // as a separate argument.
    info->fMask = MENU_DETAILS;
    return GetMenuItemInfoA(menu, position, TRUE, info) != 0;
}

// The control's hit test with the point in the buffer; the message's result.
bool hit_test(RemoteBuffer* buffer, HWND control, UINT message, const HitTestLayout& at, POINT client,
              LRESULT* result) {
    // The point goes in after the clearing, or it would be wiped. The result counts only when true
    // is returned; callers then read flags and item from the same buffer.
    clear_remote(buffer);
    put_u32(buffer, at.x, static_cast<uint32_t>(client.x));
    put_u32(buffer, at.y, static_cast<uint32_t>(client.y));
    return exchange_remote(buffer, control, message, 0, result);
}

}  // namespace

// Whole names are compared, so "Button" finds "BUTTON" but a longer name does not. The pointer
// leads into the static table and is not to be freed; null means a class clkitem does not operate.
const ControlClass* control_class_of(const char* class_name) {
    for (const ControlClass& c : CONTROL_CLASSES)
        if (lstrcmpiA(class_name, c.name) == 0) return &c;
    return nullptr;
}

// Case counts: "Save" matches "Save As" but not "save". An empty wanted text matches every item.
bool item_begins_with(const char* text, const char* wanted) {
    return strncmp(text, wanted, strlen(wanted)) == 0;
}

// A control that answers with an error gives a negative count, which makes the callers' loops run
// zero times.
LRESULT list_entry_count(HWND control, ControlForm form) {
    return SendMessageW(control, entry_messages(form).count, 0, 0);
}

// Fetches the entry as wide text and converts it to the ANSI code page. The caller owns the result
// and releases it with free_entry_text; null means the entry could not be read or memory ran out.
char* list_entry_text(HWND control, ControlForm form, WPARAM index) {
    const EntryMessages& m = entry_messages(form);
    LRESULT length = SendMessageW(control, m.length, index, 0);
    if (length < 0 || length > LONGEST_LIST_TEXT) return nullptr;
    HANDLE heap = GetProcessHeap();
    WCHAR* wide = static_cast<WCHAR*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, (length + 1) * sizeof(WCHAR)));
    if (!wide) return nullptr;
    char* text = nullptr;
    LRESULT got = SendMessageW(control, m.text, index, reinterpret_cast<LPARAM>(wide));
    if (got >= 0) {
        // The entry may change between the two messages, so the smaller length is converted:
        // announced 5, received 3, gives 3.
        int chars = static_cast<int>(got < length ? got : length);
        int bytes = WideCharToMultiByte(CP_ACP, 0, wide, chars, nullptr, 0, nullptr, nullptr);
        // An explicit character count makes the conversion write no terminator; the extra zeroed
        // byte supplies it. An empty entry gives 0 bytes and so an empty string, not null.
        text = static_cast<char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, bytes + 1));
        if (text) WideCharToMultiByte(CP_ACP, 0, wide, chars, text, bytes, nullptr, nullptr);
    }
    HeapFree(heap, 0, wide);
    return text;
}

void free_entry_text(char* text) {
    if (text) HeapFree(GetProcessHeap(), 0, text);
}

// The 64-bit size is the larger for each form, so one allocation fits both layouts. Forms read
// without a structure return false; after true the caller must call close_remote_buffer.
bool open_item_buffer(HWND control, ControlForm form, RemoteBuffer* buffer) {
    size_t size = 0;
    switch (form) {
        case FORM_TAB: size = TAB_ITEM[0].size; break;
        case FORM_LIST_VIEW: size = LIST_VIEW_ITEM[0].size; break;
        case FORM_TREE_VIEW: size = TREE_ITEM[0].size; break;
        case FORM_TOOLBAR: size = TOOLBAR_BUTTON[0].size; break;
        default: return false;
    }
    return open_remote_buffer(control, size + REMOTE_TEXT_SIZE, buffer);
}

LRESULT tab_count(HWND control) {
    return SendMessageA(control, TCM_GETITEMCOUNT, 0, 0);
}

// ITEM_FAILED means the exchange itself failed and callers stop; ITEM_NONE means the control
// refused this index and they go on. The text is set only with ITEM_READ.
ItemRead read_tab_text(RemoteBuffer* buffer, HWND control, WPARAM index, const char** text) {
    const TabItemLayout& at = layout_for(TAB_ITEM, *buffer);
    clear_remote(buffer);
    put_u32(buffer, at.mask, TCIF_TEXT);
    // The control writes through this pointer, so it must be an address in its own process,
    // directly behind the structure.
    put_target_pointer(buffer, at.text, at.size);
    put_u32(buffer, at.text_max, REMOTE_TEXT_SIZE);
    LRESULT read = 0;
    if (!exchange_remote(buffer, control, TCM_GETITEMA, index, &read)) return ITEM_FAILED;
    if (!read) return ITEM_NONE;
    *text = remote_text(buffer, at.size);
    return ITEM_READ;
}

LRESULT list_view_count(HWND control) {
    return SendMessageA(control, LVM_GETITEMCOUNT, 0, 0);
}

ItemRead read_list_view_text(RemoteBuffer* buffer, HWND control, LRESULT index, const char** text) {
    const ListViewItemLayout& at = layout_for(LIST_VIEW_ITEM, *buffer);
    clear_remote(buffer);
    put_u32(buffer, at.mask, LVIF_TEXT);
    // Unlike a tab, the item is named inside the structure and wParam stays 0. The cleared subitem
    // field selects the first column.
    put_u32(buffer, at.item, static_cast<uint32_t>(index));
    put_target_pointer(buffer, at.text, at.size);
    put_u32(buffer, at.text_max, REMOTE_TEXT_SIZE);
    LRESULT read = 0;
    if (!exchange_remote(buffer, control, LVM_GETITEMA, 0, &read)) return ITEM_FAILED;
    if (!read) return ITEM_NONE;
    *text = remote_text(buffer, at.size);
    return ITEM_READ;
}

// Only bits in the mask change: state 0 with mask 15 clears all four, state 3 sets two and clears
// the others. This reuses the buffer that held the item's text, so list_view_step copies the text
// first.
bool set_list_view_state(RemoteBuffer* buffer, HWND control, LRESULT index, UINT state, UINT mask) {
    const ListViewItemLayout& at = layout_for(LIST_VIEW_ITEM, *buffer);
    clear_remote(buffer);
    put_u32(buffer, at.mask, LVIF_STATE);
    put_u32(buffer, at.item, static_cast<uint32_t>(index));
    put_u32(buffer, at.state, state);
    put_u32(buffer, at.state_mask, mask);
    LRESULT done = 0;
    return exchange_remote(buffer, control, LVM_SETITEMSTATE, index, &done);
}

// Parent 0 asks for the first root item. A result of 0 means there is none and ends the loop in
// tree_view_step.
uint64_t tree_first_item(HWND control, uint64_t parent) {
    if (parent) return SendMessageA(control, TVM_GETNEXTITEM, TVGN_CHILD, static_cast<LPARAM>(parent));
    return SendMessageA(control, TVM_GETNEXTITEM, TVGN_ROOT, 0);
}

uint64_t tree_next_item(HWND control, uint64_t item) {
    return SendMessageA(control, TVM_GETNEXTITEM, TVGN_NEXT, static_cast<LPARAM>(item));
}

// False means the exchange failed. An item the control refuses still returns true, with a null
// text that callers must test.
bool read_tree_item(RemoteBuffer* buffer, HWND control, uint64_t item, TreeItem* out) {
    const TreeItemLayout& at = layout_for(TREE_ITEM, *buffer);
    clear_remote(buffer);
    put_u32(buffer, at.mask, TREE_ITEM_MASK);
    put_handle(buffer, at.item, item);
    put_u32(buffer, at.state_mask, TVIS_EXPANDED);
    put_target_pointer(buffer, at.text, at.size);
    put_u32(buffer, at.text_max, REMOTE_TEXT_SIZE);
    LRESULT read = 0;
    if (!exchange_remote(buffer, control, TVM_GETITEMA, 0, &read)) return false;
    out->text = read ? remote_text(buffer, at.size) : nullptr;
    out->state = get_u32(buffer, at.state);
    // Signed, so that I_CHILDRENCALLBACK reads as -1 and counts as having children.
    out->children = static_cast<int32_t>(get_u32(buffer, at.children));
    return true;
}

LRESULT toolbar_count(HWND control) {
    return SendMessageA(control, TB_BUTTONCOUNT, 0, 0);
}

// Works in two steps: the structure yields the command identifier, and that identifier, not the
// index, asks for the text.
ItemRead read_toolbar_button(RemoteBuffer* buffer, HWND control, LRESULT index, WPARAM* command, const char** text) {
    const ToolbarButtonLayout& at = layout_for(TOOLBAR_BUTTON, *buffer);
    LRESULT done = 0;
    clear_remote(buffer);
    if (!exchange_remote(buffer, control, TB_GETBUTTON, index, &done)) return ITEM_FAILED;
    if (!done) return ITEM_NONE;
    *command = get_u32(buffer, at.command);
    // The message has no length limit: a text that would overrun the area is
    // not asked for.
    LRESULT length = SendMessageA(control, TB_GETBUTTONTEXTA, *command, 0);
    // The terminator needs a place too: in a 256-byte area a length of 255 fits and 256 does not.
    // A negative length means the button has no text.
    if (length < 0 || length >= static_cast<LRESULT>(REMOTE_TEXT_SIZE)) return ITEM_NONE;
    SendMessageA(control, TB_GETBUTTONTEXTA, *command, target_address(buffer, at.size));
    // The text message was sent directly, not through exchange_remote, so the text area has to be
    // fetched separately.
    if (!pull_remote(buffer, at.size, REMOTE_TEXT_SIZE)) return ITEM_FAILED;
    *text = remote_text(buffer, at.size);
    return ITEM_READ;
}

// Goes depth-first in menu order and stops at the first visit that returns true. For a null menu
// the count is -1, so nothing is visited and the result is false.
bool walk_menu_commands(HMENU menu, MenuVisit visit, void* context) {
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; i++) {
        MENUITEMINFOA info;
        char text[ITEM_TEXT_SIZE];
        if (!read_menu_item(menu, i, &info, text) || (info.fType & MENU_SKIPPED_TYPES)) continue;
        if (info.hSubMenu) {
            // A submenu without a hit does not end the walk; the next item at this level follows.
            if (!(info.fState & MENU_UNAVAILABLE) && walk_menu_commands(info.hSubMenu, visit, context)) return true;
            continue;
        }
        if (visit(info, text, context)) return true;
    }
    return false;
}

bool is_text_edit(HWND control) {
    char name[ITEM_TEXT_SIZE] = "";
    GetClassNameA(control, name, sizeof name);
    return lstrcmpiA(name, EDIT_CLASS) == 0 && IsWindowEnabled(control);
}

LRESULT list_entry_at(HWND control, POINT client) {
    LRESULT hit = SendMessageW(control, LB_ITEMFROMPOINT, 0, MAKELPARAM(client.x, client.y));
    // The low word is the index and the high word tells whether the point is outside: 0x10003
    // gives -1, 3 gives 3.
    if (hit < 0 || (hit & LIST_OUTSIDE)) return -1;
    return LOWORD(hit);
}

LRESULT tab_item_at(RemoteBuffer* buffer, HWND control, POINT client) {
    LRESULT index = -1;
    if (!hit_test(buffer, control, TCM_HITTEST, TAB_HIT, client, &index)) return -1;
    return index;
}

LRESULT list_view_item_at(RemoteBuffer* buffer, HWND control, POINT client) {
    LRESULT index = -1;
    if (!hit_test(buffer, control, LVM_HITTEST, LIST_VIEW_HIT, client, &index)) return -1;
    // Without this check a point beside the items would be taken for one; the index is read from
    // the structure only afterwards.
    if (!(get_u32(buffer, LIST_VIEW_HIT.flags) & LVHT_ONITEM)) return -1;
    return static_cast<int32_t>(get_u32(buffer, LIST_VIEW_HIT.item));
}

// Returns 0 when no item is hit or the exchange fails, as no item has handle 0.
uint64_t tree_item_at(RemoteBuffer* buffer, HWND control, POINT client) {
    const HitTestLayout& at = layout_for(TREE_HIT, *buffer);
    LRESULT item = 0;
    if (!hit_test(buffer, control, TVM_HITTEST, at, client, &item)) return 0;
    if (!(get_u32(buffer, at.flags) & TREE_ON_ITEM)) return 0;
    // A 32-bit control's item handles are 32-bit numbers.
    return buffer->narrow ? static_cast<uint32_t>(item) : static_cast<uint64_t>(item);
}

LRESULT toolbar_button_at(RemoteBuffer* buffer, HWND control, POINT client) {
    LRESULT index = -1;
    if (!hit_test(buffer, control, TB_HITTEST, TOOLBAR_HIT, client, &index)) return -1;
    // A negative result can still name a nearby button or a separator, so -3 becomes a plain -1.
    return index < 0 ? -1 : index;
}
