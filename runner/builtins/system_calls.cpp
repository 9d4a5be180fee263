// The real functions behind the built-ins' system-call table.
#include "system_calls.h"

#include <objbase.h>

const SystemCalls WINDOWS_CALLS = {
    mciSendCommandA, mciSendStringA, Sleep,          // media
    LoadLibraryA,    GetProcAddress, CoTaskMemFree,  // the known folder
};

const SystemCalls* system_calls = &WINDOWS_CALLS;
