// What the built-in groups share among themselves on Windows: the version
// number, bringing a window to the front, and deleting a folder tree.
#pragma once

#include <windows.h>

#include <cstdint>

// system_commands.cpp: major x 100 + minor, plus 10000 on the NT family;
// 0 on a platform of neither family. The value `ostype` returns.
uint64_t windows_version();
constexpr uint64_t VERSION_NT_FAMILY = 10000;  // WIN_NT35 and above
constexpr uint64_t VERSION_WIN2000 = 10500;    // WIN_2000

// control_actions.cpp: make a top-level window the foreground window despite
// the foreground lock.
void bring_to_front(HWND window);
// control_actions.cpp: the control's window to the front and the keyboard
// focus on the control; each of its two waits ends after 1000 ms or on a
// stop request. Returns 1 when the control got there; callers go on anyway.
int focus_control(HWND control);

// files_media.cpp: deletes a folder with everything in it, as `rmvdir` does.
enum TreeDeletion {
    TREE_DELETED,       // the folder and its contents are gone
    TREE_NOT_DELETED,   // an entry or the folder itself could not be removed
    TREE_PATH_TOO_LONG  // the folder's own path does not fit (message logged)
};
TreeDeletion delete_folder_tree(const char* path);
// files_media.cpp: a junction or a symbolic link to a folder, which is
// removed as a link and never entered.
bool is_folder_link(const char* path);
