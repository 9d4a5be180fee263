/*
 * Looks up message texts through a switch whose cases come from an included list.
 */
#include "exec_messages.h"

#include "host.h"

const char* exec_message(ExecMessageId id) {
  switch (id) {
#define MESSAGE(name, text) \
  case name:                \
    return text;
#include "exec_messages_cp932.inc"
#undef MESSAGE
    case EXEC_MSG_COUNT:
      break;
  }
  // EXEC_MSG_COUNT or an unlisted id yields empty text, not null.
  return "";
}

int fail(ExecMessageId id) {
  log_error("%s", exec_message(id));
  return 0;
}
