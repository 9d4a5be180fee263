// Files, media and number formatting. The number formatters need no Windows
// and build everywhere; the file and media built-ins join them under _WIN32.
#include <cstdio>
#include <cstring>

#include "../frontend/messages.h"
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
    if (args[1].value == ULTOS_HEX_FORM)
        snprintf(ultos_text, sizeof ultos_text, "0x%08lX", low);
    else
        snprintf(ultos_text, sizeof ultos_text, "%lu", low);
    return push_result((uint64_t)(uintptr_t)ultos_text, TYPE_STRING);
}

#ifdef _WIN32
#include <windows.h>
#include <mmsystem.h>

#include <cstdlib>

#include "../shell/cmdline.h"
#include "../shell/shell.h"
#include "shared.h"
#include "system_calls.h"

namespace {

constexpr size_t PATH_SIZE = MAX_PATH;  // paths are at most 259 characters
const char ALL_ENTRIES[] = "\\*.*";     // the search pattern after a folder
// Room a folder's path needs for what follows it in 260 bytes: its own
// search pattern; a sub-folder's "\name\*.*"; a file's "\name".
constexpr size_t FOLDER_PATTERN_ROOM = 4;
constexpr size_t SUB_FOLDER_ROOM = 5;
constexpr size_t FILE_ROOM = 2;

bool is_dot_entry(const char* name) {
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

bool delete_contents_at(const char* folder);

// Deletes every entry that the open search over `folder` finds, the first one
// being in `entry`; stops at the first entry that cannot be deleted.
bool delete_contents(HANDLE search, WIN32_FIND_DATAA* entry, const char* folder) {
    size_t folder_length = strlen(folder);
    do {
        if (is_dot_entry(entry->cFileName)) continue;
        size_t name_length = strlen(entry->cFileName);
        DWORD attributes = entry->dwFileAttributes;
        char sub[PATH_SIZE];
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (folder_length + name_length + SUB_FOLDER_ROOM >= PATH_SIZE) return fail(MSG_PATH_TOO_LONG);
            snprintf(sub, sizeof sub, "%s\\%s", folder, entry->cFileName);
            SetFileAttributesA(sub, attributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
            // A junction or symbolic link is removed as a link and never entered,
            // so nothing outside the tree is deleted.
            bool is_link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            if (!is_link && !delete_contents_at(sub)) return false;
            if (!RemoveDirectoryA(sub)) return false;
        } else {
            if (folder_length + name_length + FILE_ROOM >= PATH_SIZE) return fail(MSG_PATH_TOO_LONG);
            snprintf(sub, sizeof sub, "%s\\%s", folder, entry->cFileName);
            SetFileAttributesA(sub, attributes & ~FILE_ATTRIBUTE_READONLY);
            if (!DeleteFileA(sub)) return false;
        }
    } while (FindNextFileA(search, entry));
    return true;
}

// Deletes the contents of `folder` when a search over it opens.
bool delete_contents_at(const char* folder) {
    char pattern[PATH_SIZE];
    snprintf(pattern, sizeof pattern, "%s%s", folder, ALL_ENTRIES);
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) return true;
    bool deleted = delete_contents(search, &entry, folder);
    FindClose(search);
    return deleted;
}

// play: the file is opened under this alias, played to its end and closed.
const char PLAY_ALIAS[] = "mfile";
const char PLAY_COMMAND[] = "play mfile wait";
const char PLAY_CLOSE[] = "close mfile";

// playcd: the commands to the audio CD device, opened under the alias "cd"
// with times in track:minutes:seconds:frames.
const char CD_OPEN[] = "open cdaudio alias cd wait shareable";
const char CD_TIME_FORMAT[] = "set cd time format tmsf wait";
const char CD_READY[] = "status cd ready";
const char CD_NOT_READY[] = "false";
const char CD_TRACK_COUNT[] = "status cd number of tracks";
const char CD_TRACK_LENGTH[] = "status cd length track %lu";
const char CD_PLAY[] = "play cd from %lu:0:0:0 to %lu:%u:%u:0 notify";
const char CD_EJECT[] = "set cd door open wait";
const char CD_CLOSE[] = "close cd";
constexpr uint32_t CD_LONGEST_SECONDS = 60;  // also the default and what 0 or more than 60 become
constexpr size_t MCI_ANSWER_SIZE = 256;
constexpr DWORD CD_SECOND_MS = 1000;  // playcd waits for the playing time a second at a time

const char* string_of(const StackValue& v) {
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(v.value));
}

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

bool is_folder_link(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

namespace {

// `path` without the separators at its end: "link\" names the link's target,
// "link" the link itself. A root ("C:\", "\") keeps its one.
void without_end_separators(const char* path, char out[PATH_SIZE]) {
    strcpy(out, path);
    for (size_t n = strlen(out); n > 1 && !(n == 3 && out[1] == ':'); n--) {
        bool separator = out[n - 1] == '/' || last_backslash(out) == static_cast<long>(n - 1);
        if (!separator) break;
        out[n - 1] = '\0';
    }
}

}  // namespace

TreeDeletion delete_folder_tree(const char* path) {
    // An empty path would search "\*.*", the root of the current drive.
    if (path[0] == '\0') return TREE_NOT_DELETED;
    if (strlen(path) + FOLDER_PATTERN_ROOM >= PATH_SIZE) {
        fail(MSG_PATH_TOO_LONG);
        return TREE_PATH_TOO_LONG;
    }
    // A folder that is itself a junction or symbolic link goes as a link: its
    // target may be anywhere, and is never entered.
    char link[PATH_SIZE];
    without_end_separators(path, link);
    if (is_folder_link(link)) return RemoveDirectoryA(link) ? TREE_DELETED : TREE_NOT_DELETED;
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

int builtin_play(uint64_t count) {
    StackValue args[1] = {{0, 0}};
    if (!pop_args(args, count, 1, 1)) return 0;
    if (args[0].type != TYPE_STRING) return fail(MSG_ARG_TYPE);
    // No device type: the system picks the device by the file's extension.
    MCI_OPEN_PARMSA open = {};
    open.lpstrElementName = string_of(args[0]);
    open.lpstrAlias = PLAY_ALIAS;
    if (system_calls->mci_send_command(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_OPEN_ALIAS,
                                       reinterpret_cast<DWORD_PTR>(&open)) != 0)
        return push_result(0, TYPE_BOOLEAN);
    bool played = system_calls->mci_send_string(PLAY_COMMAND, nullptr, 0, nullptr) == 0;
    system_calls->mci_send_string(PLAY_CLOSE, nullptr, 0, nullptr);
    return push_result(played ? 1 : 0, TYPE_BOOLEAN);
}

namespace {

// Sends one command string to the CD device; `answer` (MCI_ANSWER_SIZE bytes)
// receives its return text, empty when the command failed.
bool cd_command(const char* command, char* answer = nullptr) {
    if (answer) answer[0] = '\0';
    return system_calls->mci_send_string(command, answer, answer ? MCI_ANSWER_SIZE : 0, nullptr) == 0;
}

// Plays the first `seconds` of `track` on the open device "cd" and waits for
// them; false when there is no disc or no such track.
bool play_cd_track(uint32_t track, uint32_t seconds) {
    char answer[MCI_ANSWER_SIZE];
    cd_command(CD_TIME_FORMAT);
    cd_command(CD_READY, answer);
    if (strcmp(answer, CD_NOT_READY) == 0) return false;
    cd_command(CD_TRACK_COUNT, answer);
    unsigned long tracks = strtoul(answer, nullptr, 10);
    if (track == 0 || track > tracks) return false;

    char command[MCI_ANSWER_SIZE];
    snprintf(command, sizeof command, CD_TRACK_LENGTH, static_cast<unsigned long>(track));
    cd_command(command, answer);
    unsigned minutes = 0, secs = 0, frames = 0;
    sscanf(answer, "%u:%u:%u", &minutes, &secs, &frames);
    uint32_t length = minutes * 60 + secs;
    uint32_t playing = seconds < length ? seconds : length;

    // The end notification goes to the main window, which ignores it.
    snprintf(command, sizeof command, CD_PLAY, static_cast<unsigned long>(track), static_cast<unsigned long>(track),
             playing / 60, playing % 60);
    system_calls->mci_send_string(command, nullptr, 0, main_window);
    for (uint32_t i = 0; i < playing; ++i) system_calls->sleep(CD_SECOND_MS);
    return true;
}

}  // namespace

int builtin_playcd(uint64_t count) {
    StackValue args[3] = {{0, 0}, {CD_LONGEST_SECONDS, TYPE_ULONG}, {0, TYPE_BOOLEAN}};  // track required
    if (!pop_args(args, count, 3, 1)) return 0;
    if (!is_number_type(args[0].type) || !is_number_type(args[1].type) || args[2].type != TYPE_BOOLEAN)
        return fail(MSG_ARG_TYPE);
    uint32_t track = static_cast<uint32_t>(args[0].value);
    uint32_t seconds = static_cast<uint32_t>(args[1].value);
    if (seconds < 1 || seconds > CD_LONGEST_SECONDS) seconds = CD_LONGEST_SECONDS;
    bool eject = static_cast<uint32_t>(args[2].value) != 0;

    if (!cd_command(CD_OPEN)) return push_result(0, TYPE_BOOLEAN);
    bool played = play_cd_track(track, seconds);
    if (played && eject) cd_command(CD_EJECT);
    cd_command(CD_CLOSE);  // also stops playing
    return push_result(played ? 1 : 0, TYPE_BOOLEAN);
}

#endif  // _WIN32
