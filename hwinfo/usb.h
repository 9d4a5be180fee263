// usb.h - internal seam of the USB report, for in-process tests.
#pragma once

#include <stddef.h>

// The first `chars` UTF-16 characters of `wide` in the ANSI code page into
// `out`, NUL-terminated: as many whole characters as fit its out_size - 1
// bytes, never half a double-byte character or a surrogate pair.
void usb_ansi_text(const wchar_t* wide, size_t chars, char* out, int out_size);
