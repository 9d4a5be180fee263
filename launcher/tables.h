// The launcher's vocabulary: option words, prompt names, settings names and
// the texts of its message boxes. Everything a user or a settings file sees
// is spelled here and nowhere else.
#pragma once

#include <cstddef>

namespace vxci {

// Sizes of the process-wide buffers, in characters with the terminator.
const size_t kPathChars = 260;
const size_t kOptionChars = 32;
const size_t kParentNameChars = 256;
const size_t kRunErrorChars = 1024;
const size_t kSettingsPathChars = kPathChars + 16;  // the folder and "\VXCInst.ini"

enum OptionKind { OPTION_NONE, OPTION_HIDDEN, OPTION_AUTOINSTALL, OPTION_INVALID };

struct OptionWord {
    const wchar_t* word;
    OptionKind kind;
};
extern const OptionWord kOptionWords[];
extern const size_t kOptionWordCount;

// Parent programs that count as a command prompt.
extern const wchar_t* const kPromptNames[];
extern const size_t kPromptNameCount;

// The settings file beside the program.
extern const wchar_t kSettingsFileName[];  // "\VXCInst.ini", appended to the folder
extern const wchar_t kSettingsKey[];       // "exe"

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
extern const MessageText kMessages[MSG_COUNT];

// One settings section per Windows word size.
enum WordSize { WORD_SIZE_32, WORD_SIZE_64 };
struct WordSizeEntry {
    const wchar_t* section;
    MessageId no_entry;
    MessageId no_file;
};
extern const WordSizeEntry kWordSizeEntries[2];

}  // namespace vxci
