// What the runner's shell provides to the built-ins, for the test programs
// that call built-ins in-process (as the interpreter calls them): the stop
// flag, the optional functions, an error log that prints its lines, the
// folder constants (empty) and the desktop window. The input-lock calls come
// from the shell's own input_lock.cpp (no library bound: every call skipped).
#pragma once

#include <cstdint>

// Lines log_error printed so far; a test expects none unless it asks for one.
extern int inproc_logged_errors;

// Binds VirtualAllocEx and VirtualFreeEx as the shell does on the NT family,
// takes this program as the application instance and makes a hidden window
// the runner's main window.
void inproc_shell_start();
