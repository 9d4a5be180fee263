// A buffer that another program's control can read and write: the common
// controls take structures with embedded text pointers, and those pointers
// must be valid in the control's own process.
//
// On the NT family the buffer is allocated in the control's process
// (VirtualAllocEx) and the structure is prepared in a local copy that is
// written there before each message and read back after it. On the Windows 95
// family a paging-file view is visible to every process, so the structure is
// prepared in the view itself and the copies are no-ops.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

constexpr size_t REMOTE_BUFFER_MAX = 344;  // the largest buffer: list view, 64-bit
constexpr size_t REMOTE_TEXT_SIZE = 256;   // a text area after a structure

struct RemoteBuffer {
    HANDLE process;  // the control's process (allocated form), or null
    HANDLE mapping;  // the paging-file mapping (shared-view form), or null
    char* target;    // the buffer's address as the control's process sees it
    char* local;     // where the structure is prepared
    size_t size;
    bool narrow;  // the control's process runs 32-bit code (WOW64)
    char copy[REMOTE_BUFFER_MAX];
};

// The copies to and from the control's process. Only through this table, so
// that an in-process test can make one fail at a chosen moment.
struct RemoteMemoryCalls {
    BOOL(WINAPI* write)(HANDLE, LPVOID, LPCVOID, SIZE_T, SIZE_T*);
    BOOL(WINAPI* read)(HANDLE, LPCVOID, LPVOID, SIZE_T, SIZE_T*);
};
extern const RemoteMemoryCalls WINDOWS_MEMORY_CALLS;  // WriteProcessMemory, ReadProcessMemory
extern const RemoteMemoryCalls* remote_memory;        // WINDOWS_MEMORY_CALLS unless a test replaced it

// Opens a buffer of `size` bytes for `control`. False when the process cannot
// be opened or the memory cannot be had; nothing is left open then.
bool open_remote_buffer(HWND control, size_t size, RemoteBuffer* buffer);
void close_remote_buffer(RemoteBuffer* buffer);

// The local structure: zeroing, and 32-bit fields and pointers at offsets.
void clear_remote(RemoteBuffer* buffer);
void put_u32(RemoteBuffer* buffer, size_t offset, uint32_t value);
uint32_t get_u32(const RemoteBuffer* buffer, size_t offset);
// A pointer field (4 or 8 bytes by the control's word size) that holds the
// target-side address of byte `target_offset` of the buffer.
void put_target_pointer(RemoteBuffer* buffer, size_t offset, size_t target_offset);
// A pointer-sized field holding `value` (an item handle of the control).
void put_handle(RemoteBuffer* buffer, size_t offset, uint64_t value);
// The target-side address of byte `offset`, to pass as a message parameter.
LPARAM target_address(const RemoteBuffer* buffer, size_t offset);
// The text area at `offset` as read back, cut to its 255 bytes: a control
// that filled the whole area left no terminator of its own.
const char* remote_text(RemoteBuffer* buffer, size_t offset);

// Copies `length` bytes at `offset` to the target side, or back. False when
// the copy failed, in which case the message must not be sent.
bool push_remote(RemoteBuffer* buffer, size_t offset, size_t length);
bool pull_remote(RemoteBuffer* buffer, size_t offset, size_t length);

// The whole buffer to the target, SendMessageA with its address as lParam,
// the whole buffer back. False (and nothing sent) when the copy there failed.
bool exchange_remote(RemoteBuffer* buffer, HWND control, UINT message, WPARAM wparam, LRESULT* result);
