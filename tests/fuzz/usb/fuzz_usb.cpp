// Any bytes as a hub's answer (connection information, a string
// descriptor request, a root-hub or connection name): every text the walk
// takes from it lies inside the bytes returned, and a root hub's name gives
// one of the two versions.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "usb_decode.h"

namespace {
void require(bool cond) {
    if (!cond) __builtin_trap();
}

// The text's characters are all inside the answer, and within the field.
void require_inside(UsbText text, size_t size, size_t max_chars) {
    require(text.chars <= max_chars);
    if (text.chars) require(text.offset + 2 * text.chars <= size);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the bytes given, so that a read past them shows under ASan.
    std::vector<uint8_t> answer(data, data + size);
    const uint8_t* a = answer.data();

    UsbConnection c;
    usb_connection(a, size, &c);
    require(usb_speed(c.usb_version, USB20, c.low_speed) <= 2);

    if (size <= USB_DESCRIPTOR_REQUEST_SIZE) {
        require_inside(usb_string_text(a, size), size, 126);  // a length byte holds at most 126 characters
        usb_first_language(a, size, 0);
    }
    require_inside(usb_name_text(a, size, 4), size, USB_NAME_CHARS);
    require_inside(usb_name_text(a, size, 8), size, USB_NAME_CHARS);

    std::vector<char> name(answer.begin(), answer.end());
    name.push_back('\0');
    uint16_t version = usb_root_hub_version(name.data());
    require(version == USB11 || version == USB20);
    return 0;
}
