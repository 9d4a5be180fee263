// The launcher's rules that need no Windows: the option on the command line,
// the prompt names and the filling of message patterns.
#pragma once

#include <cstddef>

#include "tables.h"

namespace vxci {

// Takes the first word of the command line (everything up to the first space
// after its first character) into option and says which option it is. A
// first word that does not fit the option buffer cannot be either option and
// is invalid; option is then left empty.
OptionKind take_option(const wchar_t* command_line, wchar_t option[OPTION_CHARS]);

// Equal when they differ only in the case of ASCII letters.
bool same_text_nocase(const wchar_t* a, const wchar_t* b);

// Whether an executable name is one of the command prompts.
bool is_prompt_name(const wchar_t* exe_name);

// Copies pattern into out (capacity characters with the terminator), putting
// args[0], args[1], ... in place of each "%s" in turn; a "%s" beyond count
// becomes empty. Cuts the result to fit and returns its length.
size_t fill_pattern(const wchar_t* pattern, const wchar_t* const* args, size_t count, wchar_t* out, size_t capacity);

// Copies src into dst (capacity characters with the terminator); false when
// it had to be cut.
bool copy_text(wchar_t* dst, size_t capacity, const wchar_t* src);

}  // namespace vxci
