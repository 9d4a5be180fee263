// The launcher's vocabulary: option words, prompt names, settings names and
// the texts of its message boxes. Everything a user or a settings file sees
// is spelled here and nowhere else.
#pragma once

#include <cstddef>

namespace vxci {

// Sizes of the process-wide buffers, in characters with the terminator.
const size_t PATH_CHARS = 260;
const size_t OPTION_CHARS = 32;
const size_t PARENT_NAME_CHARS = 256;
const size_t RUN_ERROR_CHARS = 1024;
const size_t SETTINGS_PATH_CHARS = PATH_CHARS + 16;  // the folder and "\VXCInst.ini"

enum OptionKind { OPTION_NONE, OPTION_HIDDEN, OPTION_AUTOINSTALL, OPTION_INVALID };

struct OptionWord {
    const wchar_t* word;
    OptionKind kind;
};
extern const OptionWord OPTION_WORDS[];
extern const size_t OPTION_WORD_COUNT;

// Parent programs that count as a command prompt.
extern const wchar_t* const PROMPT_NAMES[];
extern const size_t PROMPT_NAME_COUNT;

// The settings file beside the program.
extern const wchar_t SETTINGS_FILE_NAME[];  // "\VXCInst.ini", appended to the folder
extern const wchar_t SETTINGS_KEY[];        // "exe"

enum MessageId {
    MSG_INVALID_OPTION,
    MSG_NO_SETTINGS,
    MSG_NO_ENTRY_32,
    MSG_NO_FILE_32,
    MSG_NO_ENTRY_64,
    MSG_NO_FILE_64,
    MSG_RUN_FAILED,  // pattern: installer path, then the system's error text
    MSG_COUNT
};

struct MessageText {
    const wchar_t* text;
    const wchar_t* caption;
};
extern const MessageText MESSAGES[MSG_COUNT];

// One settings section per Windows word size.
enum WordSize { WORD_SIZE_32, WORD_SIZE_64 };
struct WordSizeEntry {
    const wchar_t* section;
    MessageId no_entry;
    MessageId no_file;
};
extern const WordSizeEntry WORD_SIZE_ENTRIES[2];

}  // namespace vxci
