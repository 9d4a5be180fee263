// Files, media and number formatting. The number formatters need no Windows
// and build everywhere; the file and media built-ins join them under _WIN32.
#include <cstdio>

#include "../exec/exec_messages.h"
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
