// Control actions: clkitem operates a control item or menu command of another
// program, ctrlw shows, closes or activates a window; bring_to_front and
// focus_control put a window or control in the foreground first.
#include <windows.h>

#include <cstring>

#include "../exec/exec_messages.h"
#include "../exec/host.h"
#include "../exec/valuestack.h"
#include "../shell/input_lock.h"
#include "../shell/shell.h"
#include "builtins.h"
#include "shared.h"

namespace {

constexpr DWORD kFocusPhaseMs = 1000;   // each waiting phase of focus_control
constexpr DWORD kFocusPollMs = 100;
constexpr DWORD kSettledMs = 50;        // a control that already has the focus
constexpr int kForegroundPolls = 10;    // bring_to_front waits up to 10 x 50 ms
constexpr DWORD kForegroundPollMs = 50;
const char kConsoleClass[] = "ConsoleWindowClass";

bool is_console_window(HWND window) {
  char name[256] = "";
  return window && GetClassNameA(window, name, sizeof name) && lstrcmpiA(name, kConsoleClass) == 0;
}

// A console in the foreground gives the foreground away only after input: one
// motionless mouse event.
void nudge_console() {
  if (!optional_functions.SendInput) return;
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = MOUSEEVENTF_MOVE;
  static_assert(sizeof(INPUT) == 40, "INPUT is the 40-byte form");
  optional_functions.SendInput(1, &input, sizeof input);
}

DWORD thread_of(HWND window) { return GetWindowThreadProcessId(window, nullptr); }

// The control's parent window, or null for a top-level window.
HWND parent_of(HWND control) {
  HWND parent = GetAncestor(control, GA_PARENT);
  return parent == GetDesktopWindow() ? nullptr : parent;
}

// First phase of focus_control: the parent to the front, then SetFocus on the
// control from inside its thread's input state.
bool focus_through_parent(HWND control, HWND parent) {
  bring_to_front(parent);
  UpdateWindow(parent);
  DWORD me = GetCurrentThreadId();
  DWORD target = thread_of(control);
  BOOL attached = target != me && AttachThreadInput(me, target, TRUE);
  DWORD start = GetTickCount();
  bool focused = false;
  while (!focused) {
    if (GetTickCount() - start > kFocusPhaseMs || stop_requested) break;
    Sleep(kFocusPollMs);
    focused = IsWindowVisible(control) && SetFocus(control) != nullptr;
  }
  if (attached) AttachThreadInput(me, target, FALSE);
  return focused;
}

}  // namespace

void bring_to_front(HWND window) {
  if (!window || GetForegroundWindow() == window) return;
  HWND foreground = GetForegroundWindow();
  DWORD t_foreground = thread_of(foreground);
  DWORD t_window = thread_of(window);
  DWORD me = GetCurrentThreadId();
  AttachThreadInput(t_window, t_foreground, TRUE);
  if (is_console_window(foreground)) nudge_console();
  BOOL me_attached = t_foreground != me && AttachThreadInput(me, t_foreground, TRUE);

  DWORD saved_timeout = 0;
  SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &saved_timeout, 0);
  SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
  SetForegroundWindow(window);
  SetFocus(window);
  SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<PVOID>(static_cast<uintptr_t>(saved_timeout)), 0);

  if (me_attached) AttachThreadInput(me, t_foreground, FALSE);
  AttachThreadInput(t_window, t_foreground, FALSE);
  for (int i = 0; i < kForegroundPolls && GetForegroundWindow() != window; i++) Sleep(kForegroundPollMs);
}

int focus_control(HWND control) {
  if (GetForegroundWindow() == control || GetFocus() == control) {
    Sleep(kSettledMs);
    return 1;
  }
  call_SetActiveWnd(control);
  HWND parent = parent_of(control);
  if (parent && focus_through_parent(control, parent)) return 1;

  // Second phase: the control itself to the front.
  UpdateWindow(control);
  DWORD start = GetTickCount();
  while (!stop_requested) {
    Sleep(kFocusPollMs);
    if (GetForegroundWindow() == control) return 1;
    bring_to_front(control);
    if (GetTickCount() - start > kFocusPhaseMs) break;
  }
  return 0;
}

int builtin_clkitem(uint64_t count) { return not_built_yet("clkitem"); }
int builtin_ctrlw(uint64_t count) { return not_built_yet("ctrlw"); }
