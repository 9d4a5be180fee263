// Files, media and number formatting. The number formatters need no Windows
// and build everywhere; the file and media built-ins join them under _WIN32.
#include <cstdio>
#include <cstring>

#include "../exec/exec_messages.h"
#include "../exec/host.h"
#include "../exec/valuestack.h"
#include "builtins.h"

// Each formatter owns one result buffer; its next call overwrites the text
// (the evaluator keeps a copy for as long as an expression needs it).
static char ltos_text[256];
static char ultos_text[256];

// The format of ultos that gives hexadecimal digits.
constexpr uint64_t ULTOS_HEX_FORM = 1;

int builtin_ltos(uint64_t count) {
  StackValue args[1] = {{0, 0}};  // required
  if (!pop_args(args, count, 1, 1)) return 0;
  if (!is_number_type(args[0].type)) return fail(MSG_ARG_TYPE);
  snprintf(ltos_text, sizeof ltos_text, "%ld", (long)(int32_t)args[0].value);
  return push_result((uint64_t)(uintptr_t)ltos_text, TYPE_STRING);
}

int builtin_ultos(uint64_t count) {
  StackValue args[2] = {{0, 0}, {0, TYPE_ULONG}};
  if (!pop_args(args, count, 2, 1)) return 0;
  if (!is_number_type(args[0].type) || !is_number_type(args[1].type)) return fail(MSG_ARG_TYPE);
  unsigned long low = (uint32_t)args[0].value;
  if (args[1].value == ULTOS_HEX_FORM) snprintf(ultos_text, sizeof ultos_text, "0x%08lX", low);
  else snprintf(ultos_text, sizeof ultos_text, "%lu", low);
  return push_result((uint64_t)(uintptr_t)ultos_text, TYPE_STRING);
}

#ifdef _WIN32
#include <windows.h>

#include "shared.h"

namespace {

constexpr size_t kPathSize = MAX_PATH;    // paths are at most 259 characters
const char kAllEntries[] = "\\*.*";       // the search pattern after a folder
// Room a folder's path needs for what follows it in 260 bytes: its own
// search pattern; a sub-folder's "\name\*.*"; a file's "\name".
constexpr size_t kFolderPatternRoom = 4;
constexpr size_t kSubFolderRoom = 5;
constexpr size_t kFileRoom = 2;

bool is_dot_entry(const char* name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

bool delete_contents_at(const char* folder);

// Deletes every entry that the open search over `folder` finds, the first one
// being in `entry`; stops at the first entry that cannot be deleted.
bool delete_contents(HANDLE search, WIN32_FIND_DATAA* entry, const char* folder) {
  size_t folder_length = strlen(folder);
  do {
    if (is_dot_entry(entry->cFileName)) continue;
    size_t name_length = strlen(entry->cFileName);
    DWORD attributes = entry->dwFileAttributes;
    char sub[kPathSize];
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (folder_length + name_length + kSubFolderRoom >= kPathSize) return fail(MSG_PATH_TOO_LONG);
      snprintf(sub, sizeof sub, "%s\\%s", folder, entry->cFileName);
      SetFileAttributesA(sub, attributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
      // A junction or symbolic link is removed as a link and never entered,
      // so nothing outside the tree is deleted.
      bool is_link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      if (!is_link && !delete_contents_at(sub)) return false;
      if (!RemoveDirectoryA(sub)) return false;
    } else {
      if (folder_length + name_length + kFileRoom >= kPathSize) return fail(MSG_PATH_TOO_LONG);
      snprintf(sub, sizeof sub, "%s\\%s", folder, entry->cFileName);
      SetFileAttributesA(sub, attributes & ~FILE_ATTRIBUTE_READONLY);
      if (!DeleteFileA(sub)) return false;
    }
  } while (FindNextFileA(search, entry));
  return true;
}

// Deletes the contents of `folder` when a search over it opens.
bool delete_contents_at(const char* folder) {
  char pattern[kPathSize];
  snprintf(pattern, sizeof pattern, "%s%s", folder, kAllEntries);
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(pattern, &entry);
  if (search == INVALID_HANDLE_VALUE) return true;
  bool deleted = delete_contents(search, &entry, folder);
  FindClose(search);
  return deleted;
}

const char* string_of(const StackValue& v) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(v.value)); }

// The path argument of rmv and rmvdir: exactly one string. With no argument
// at all there is no string to check, which is a type error.
bool take_path(uint64_t count, const char** path) {
  StackValue args[1] = {{0, 0}};
  if (!pop_args(args, count, 1, 0)) return false;
  if (args[0].type != TYPE_STRING) return fail(MSG_ARG_TYPE);
  *path = string_of(args[0]);
  return true;
}

}  // namespace

TreeDeletion delete_folder_tree(const char* path) {
  if (strlen(path) + kFolderPatternRoom >= kPathSize) {
    fail(MSG_PATH_TOO_LONG);
    return TREE_PATH_TOO_LONG;
  }
  if (!delete_contents_at(path)) return TREE_NOT_DELETED;
  return RemoveDirectoryA(path) ? TREE_DELETED : TREE_NOT_DELETED;
}

int builtin_rmv(uint64_t count) {
  const char* path = nullptr;
  if (!take_path(count, &path)) return 0;
  return push_result(DeleteFileA(path) ? 1 : 0, TYPE_BOOLEAN);
}

int builtin_rmvdir(uint64_t count) {
  const char* path = nullptr;
  if (!take_path(count, &path)) return 0;
  TreeDeletion outcome = delete_folder_tree(path);
  if (outcome == TREE_PATH_TOO_LONG) return 0;
  return push_result(outcome == TREE_DELETED ? 1 : 0, TYPE_BOOLEAN);
}

int builtin_play(uint64_t count) { return not_built_yet("play"); }
int builtin_playcd(uint64_t count) { return not_built_yet("playcd"); }

#endif  // _WIN32
