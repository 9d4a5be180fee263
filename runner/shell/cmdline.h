// Text helpers of the run sequence that need no Windows: splitting the
// command line and finding a folder's end in a Shift-JIS path.
#pragma once

#include <cstddef>

// The command line is copied into a buffer of this size, the script's path
// into one of the other (both with their NUL).
constexpr size_t COMMAND_LINE_SIZE = 1024;
constexpr size_t SCRIPT_PATH_SIZE = 260;

struct CommandLineWords {
    int count;          // words on the line, the program's own path first
    size_t last_start;  // offset of the last word
};

// Counts the words of `line` (tabs already made blanks). A word starts at a
// non-blank that follows a blank outside double quotes; the start of the line
// counts as such a blank.
CommandLineWords count_words(const char* line);

// Copies the last word of `line`, from its start to the end of the line,
// without one leading and one trailing double quote, into `out` (size
// `out_size`). Returns false, leaving `out` empty, when it does not fit.
bool take_last_word(const char* line, size_t last_start, char* out, size_t out_size);

// Offset of the last backslash of `path`, stepping over the second bytes of
// Shift-JIS double-byte characters (one may be 0x5C); -1 when there is none.
long last_backslash(const char* path);
