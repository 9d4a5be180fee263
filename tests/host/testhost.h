// The native test host: recording stand-ins for the services of
// runner/exec/host.h. Tests set the texts the host hands out and read back
// every error-log line exactly as vxs.exe would write it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Path printed in every log line ("script.vxs" until set).
void testhost_set_script_path(const char* path);

// Every line log_error produced since the last clear, each with its "\r\n".
const std::vector<std::string>& testhost_log();
// How many of them were logged before a stop had been requested (by the
// round bound, the stop command or exit): all of them when none was.
size_t testhost_lines_before_stop();
void testhost_clear_log();

// Values handed out by host_desktop_window and the host_*_dir functions.
void testhost_set_desktop_window(uint64_t handle);
void testhost_set_windows_dir(const char* path);
void testhost_set_system_dir(const char* path);
void testhost_set_current_dir(const char* path);

// Puts every setting above back to its default, clears the log and
// stop_requested.
void testhost_reset();
