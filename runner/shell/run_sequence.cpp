// The interpreter thread's run sequence and the two diagnostics the whole
// interpreter uses: the error log and the numbered fatal messages.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "../exec/host.h"
#include "../exec/script.h"
#include "../frontend/codestream.h"
#include "../frontend/logline.h"
#include "call_trace_file.h"
#include "input_lock.h"
#include "shell.h"
#include "shell_text.h"

char script_path[SCRIPT_PATH_SIZE];
char error_log_path[SCRIPT_PATH_SIZE];
int32_t script_result;

namespace {

// The error log: created at the first error of the run, kept open without
// sharing until the interpreter thread ends.
HANDLE error_log = INVALID_HANDLE_VALUE;
bool error_log_opened = false;

void close_error_log() {
    if (error_log_opened) CloseHandle(error_log);
    error_log = INVALID_HANDLE_VALUE;
    error_log_opened = false;
}

// Words on the command line; 0 when the line or the script's name is too long
// for its buffer (the caller then refuses it as "no correct script name").
int parse_command_line() {
    char line[COMMAND_LINE_SIZE];
    const char* source = GetCommandLineA();
    size_t length = strlen(source);
    script_path[0] = '\0';
    if (length >= sizeof line) return 0;
    memcpy(line, source, length + 1);
    for (char* p = line; *p; ++p)
        if (*p == '\t') *p = ' ';
    CommandLineWords words = count_words(line);
    if (!take_last_word(line, words.last_start, script_path, sizeof script_path)) return 0;
    return words.count;
}

// Makes the script's folder the current directory, so that relative paths
// and CURRENT_DIR start out there.
void enter_script_folder() {
    char folder[SCRIPT_PATH_SIZE];
    strcpy(folder, script_path);
    long cut = last_backslash(folder);
    if (cut < 0) return;
    // "C:\x.vxs": the folder is the drive's root, which needs its backslash.
    folder[cut == 2 && folder[1] == ':' ? cut + 1 : cut] = '\0';
    SetCurrentDirectoryA(folder);
}

// Loads the script named on the command line into a heap buffer. 0 on
// success, else the result of report_fatal.
int load_script(char** text, size_t* length) {
    *text = nullptr;
    *length = 0;
    int words = parse_command_line();
    if (words >= 3) return report_fatal(FATAL_SEVERAL_FILES);
    if (words <= 1 || script_path[0] == '\0') return report_fatal(FATAL_NO_SCRIPT);

    char full[SCRIPT_PATH_SIZE];
    DWORD n = GetFullPathNameA(script_path, sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full) return report_fatal(FATAL_NO_SCRIPT);
    strcpy(script_path, full);

    HANDLE file = CreateFileA(script_path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return report_fatal(FATAL_NO_SCRIPT);
    enter_script_folder();

    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        return report_fatal(FATAL_READ_FAILED);
    }
    // One ReadFile reads the whole text, so its size must fit a DWORD.
    char* buffer = size.QuadPart <= MAXDWORD
                       ? static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(size.QuadPart)))
                       : nullptr;
    if (!buffer) {
        CloseHandle(file);
        return report_fatal(FATAL_NO_MEMORY);
    }
    DWORD wanted = static_cast<DWORD>(size.QuadPart);
    DWORD got = 0;
    if (!ReadFile(file, buffer, wanted, &got, nullptr) || got != wanted) {
        HeapFree(GetProcessHeap(), 0, buffer);
        CloseHandle(file);
        return report_fatal(FATAL_READ_FAILED);
    }
    CloseHandle(file);
    *text = buffer;
    *length = wanted;
    return 0;
}

}  // namespace

int report_fatal(int n) {
    int result = FATAL_BASE + n;
    trace_fatal(n);
    if (console_started) return result;
    call_UnlockKM();  // so that the user can answer the box; not locked again
    MessageBoxA(main_window, message(fatal_messages[n].text), message(fatal_messages[n].caption), MB_OK | MB_ICONERROR);
    return result;
}

int log_error(const char* format, ...) {
    if (!error_log_opened) {
        error_log =
            CreateFileA(error_log_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (error_log == INVALID_HANDLE_VALUE) return 1;
        error_log_opened = true;
    }
    char line[LOG_BUFFER_SIZE];
    va_list ap;
    va_start(ap, format);
    size_t length = format_log_line(line, sizeof line, script_path, current_line, format, ap);
    va_end(ap);
    DWORD written = 0;
    if (!WriteFile(error_log, line, static_cast<DWORD>(length), &written, nullptr) || written != length) return 1;
    return 0;
}

DWORD WINAPI interpreter_thread(LPVOID main_window_handle) {
    HWND window = static_cast<HWND>(main_window_handle);
    char* text = nullptr;
    size_t length = 0;
    open_call_trace();
    int32_t result = load_script(&text, &length);
    if (result == 0) {
        int32_t exit_value = 0;
        result = run_script_text(text, length, &exit_value) == SCRIPT_ENDED ? exit_value : report_fatal(FATAL_SYNTAX);
        HeapFree(GetProcessHeap(), 0, text);
    }
    close_error_log();
    close_call_trace();
    script_result = result;
    SendMessageA(window, WM_CLOSE, 0, 0);
    return 0;
}
