#include "messages.h"

const char* message(MessageId id) {
  switch (id) {
#define MESSAGE(name, text) \
  case name:                \
    return text;
#include "messages_cp932.inc"
#undef MESSAGE
    case MSG_COUNT:
      break;
  }
  return "";
}
