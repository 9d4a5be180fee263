// The recorder's input hooks: low-level mouse and keyboard hooks on a thread
// of their own. They only look: every event is passed on at once
// (CallNextHookEx), nothing is held back, changed or sent; what the recorder
// needs of an event is posted to the facts thread, which reads the facts.
#pragma once

#include <windows.h>

#include <cstdint>

// Posted to the facts thread: a left button went down or up (wParam WM_LBUTTONDOWN
// or WM_LBUTTONUP, lParam the screen point, see point_of), or a key went down
// (wParam the virtual key, lParam the MOD_ bits of recording.h held with it).
// Input that a program sent (flagged injected) is not the person's: not posted.
constexpr UINT WM_RECORD_MOUSE = WM_APP + 1;
constexpr UINT WM_RECORD_KEY = WM_APP + 2;

POINT point_of(LPARAM packed);

// Starts the hook thread; false when the hooks cannot be set.
bool start_hooks(DWORD worker_thread);
void stop_hooks();
