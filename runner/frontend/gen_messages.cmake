# Turns messages.txt (identifier, tab, UTF-8 text; \n for a line break) into
# an include file of MESSAGE(id, "bytes") lines whose texts are Shift-JIS,
# every byte escaped so that no trail byte 0x5C reaches the compiler as a
# backslash.
#   cmake -DIN=messages.txt -DOUT=messages_cp932.inc -DWORK=dir -P gen_messages.cmake
file(STRINGS ${IN} lines ENCODING UTF-8)
set(out "// Generated from messages.txt by gen_messages.cmake; do not edit.\n")
file(MAKE_DIRECTORY ${WORK})
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^([A-Z0-9_]+)\t(.*)$")
    message(FATAL_ERROR "messages.txt: bad line: ${line}")
  endif()
  set(id ${CMAKE_MATCH_1})
  set(text "${CMAKE_MATCH_2}")
  string(REPLACE "\\n" "\n" text "${text}")  # a written \n is a line break
  file(WRITE ${WORK}/${id}.utf8 "${text}")
  execute_process(COMMAND iconv -f UTF-8 -t CP932 ${WORK}/${id}.utf8
                  OUTPUT_FILE ${WORK}/${id}.cp932 RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "iconv could not convert ${id} to CP932")
  endif()
  file(READ ${WORK}/${id}.cp932 hex HEX)
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
  string(APPEND out "MESSAGE(${id}, \"${escaped}\")\n")
endforeach()
file(WRITE ${OUT}.tmp "${out}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
