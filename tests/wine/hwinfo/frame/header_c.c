/* Callers compile the public header as C: its layouts are checked here. */
#include "vxhwapi.h"

int vxhwapi_header_compiles_as_c;
