// The buffer that another program's control reads and writes (remote_buffer.h).
#include "remote_buffer.h"

#include <cstring>

#include "../shell/shell.h"

// Gives a control in another program a block of memory it can reach, so that messages carrying
// pointers work across processes. Callers open a buffer, fill it through `local`, exchange it with
// the control and read the reply from `local` again; `target` is the address the control sees.
// Where VirtualAllocEx and VirtualFreeEx are available, `local` is a private copy that must be
// pushed and pulled. Otherwise both names mean one shared view, and the transfers do nothing.
const RemoteMemoryCalls WINDOWS_MEMORY_CALLS = {WriteProcessMemory, ReadProcessMemory};
const RemoteMemoryCalls* remote_memory = &WINDOWS_MEMORY_CALLS;

namespace {

constexpr DWORD ALL_PROCESS_RIGHTS = 0x1FFFFF;
constexpr uint64_t NARROW_ADDRESS_LIMIT = 0x100000000ull;  // a 32-bit process sees below 4 GiB

bool is_wow64_process(HANDLE process) {
    BOOL wow64 = FALSE;
    return IsWow64Process(process, &wow64) && wow64;
}

bool open_allocated(HWND control, size_t size, RemoteBuffer* b) {
    DWORD pid = 0;
    GetWindowThreadProcessId(control, &pid);
    if (!pid) return false;
    b->process = OpenProcess(ALL_PROCESS_RIGHTS, FALSE, pid);
    if (!b->process) return false;
    b->narrow = is_wow64_process(b->process);
    b->target =
        static_cast<char*>(optional_functions.VirtualAllocEx(b->process, nullptr, size, MEM_COMMIT, PAGE_READWRITE));
    // An address a 32-bit control cannot hold is as unusable as none.
    if (b->target && b->narrow && reinterpret_cast<uintptr_t>(b->target) + size > NARROW_ADDRESS_LIMIT) {
        optional_functions.VirtualFreeEx(b->process, b->target, 0, MEM_RELEASE);
        b->target = nullptr;
    }
    if (!b->target) {
        CloseHandle(b->process);
        b->process = nullptr;
        return false;
    }
    // `local` now points into the RemoteBuffer itself, so an open one must not be copied or moved
    // by value.
    b->local = b->copy;
    return true;
}

bool open_shared_view(size_t size, RemoteBuffer* b) {
    b->mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(size), nullptr);
    if (!b->mapping) return false;
    b->target = static_cast<char*>(MapViewOfFile(b->mapping, FILE_MAP_WRITE, 0, 0, size));
    if (!b->target) {
        CloseHandle(b->mapping);
        b->mapping = nullptr;
        return false;
    }
    // `process` stays null here, which is how push_remote, pull_remote and close_remote_buffer
    // recognise this form.
    b->local = b->target;
    return true;
}

}  // namespace

bool open_remote_buffer(HWND control, size_t size, RemoteBuffer* b) {
    // Cleared before the size check, so closing a buffer that failed to open does nothing.
    memset(b, 0, sizeof *b);
    if (size > REMOTE_BUFFER_MAX) return false;
    b->size = size;
    if (optional_functions.VirtualAllocEx && optional_functions.VirtualFreeEx) return open_allocated(control, size, b);
    return open_shared_view(size, b);
}

void close_remote_buffer(RemoteBuffer* b) {
    if (b->process) {
        optional_functions.VirtualFreeEx(b->process, b->target, 0, MEM_RELEASE);
        CloseHandle(b->process);
    } else if (b->mapping) {
        UnmapViewOfFile(b->target);
        CloseHandle(b->mapping);
    }
    memset(b, 0, sizeof *b);
}

void clear_remote(RemoteBuffer* b) {
    memset(b->local, 0, b->size);
}

void put_u32(RemoteBuffer* b, size_t offset, uint32_t value) {
    memcpy(b->local + offset, &value, sizeof value);
}

uint32_t get_u32(const RemoteBuffer* b, size_t offset) {
    uint32_t value;
    memcpy(&value, b->local + offset, sizeof value);
    return value;
}

void put_handle(RemoteBuffer* b, size_t offset, uint64_t value) {
    if (b->narrow)
        put_u32(b, offset, static_cast<uint32_t>(value));
    else
        memcpy(b->local + offset, &value, sizeof value);
}

void put_target_pointer(RemoteBuffer* b, size_t offset, size_t target_offset) {
    // The control follows this pointer in its own address space, hence `target` and not `local`.
    put_handle(b, offset, reinterpret_cast<uintptr_t>(b->target + target_offset));
}

LPARAM target_address(const RemoteBuffer* b, size_t offset) {
    return reinterpret_cast<LPARAM>(b->target + offset);
}

const char* remote_text(RemoteBuffer* b, size_t offset) {
    // Overwrites the last byte of the text field, so a reply without a terminator still ends
    // inside it; the whole field must lie within the buffer.
    b->local[offset + REMOTE_TEXT_SIZE - 1] = '\0';
    return b->local + offset;
}

bool push_remote(RemoteBuffer* b, size_t offset, size_t length) {
    if (!b->process) return true;
    SIZE_T done = 0;
    // A partial transfer counts as a failure.
    return remote_memory->write(b->process, b->target + offset, b->local + offset, length, &done) && done == length;
}

bool pull_remote(RemoteBuffer* b, size_t offset, size_t length) {
    if (!b->process) return true;
    SIZE_T done = 0;
    return remote_memory->read(b->process, b->target + offset, b->local + offset, length, &done) && done == length;
}

// `result` is left unset when the push fails, but is already set when only the pull fails.
bool exchange_remote(RemoteBuffer* b, HWND control, UINT message, WPARAM wparam, LRESULT* result) {
    if (!push_remote(b, 0, b->size)) return false;
    *result = SendMessageA(control, message, wparam, target_address(b, 0));
    return pull_remote(b, 0, b->size);
}
