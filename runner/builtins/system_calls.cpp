// The real functions behind the built-ins' system-call table.
#include "system_calls.h"

const SystemCalls WINDOWS_CALLS = {
    mciSendCommandA, mciSendStringA, Sleep,  // media
};

const SystemCalls* system_calls = &WINDOWS_CALLS;
