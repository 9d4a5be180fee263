// The front end's error messages (Shift-JIS). log_error them with "%s" or,
// for those with a %s, as the format.
#pragma once

enum MessageId {
  MSG_NAME_POOL_FULL,      // (#1)
  MSG_SYMBOL_TABLE_FULL,   // (#2)
  MSG_VALUE_HEAP_FULL,     // (#3)
  MSG_DECLARE_HEAP_FULL,
  MSG_BAD_COMMENT,         // logged by run_script_text when strip_comments fails
  MSG_TOKEN_TOO_LONG,
  MSG_TOO_MANY_CODES,
  MSG_CHAR_TYPE,
  MSG_ALREADY_DEFINED,     // %s
  MSG_FORBIDDEN_CHAR,      // %s
  MSG_UNDEFINED,           // %s
  MSG_BAD_NUMBER,          // %s
  MSG_COUNT
};

const char* message(MessageId id);
