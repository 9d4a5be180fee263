// The hub answers behind GetUsbDeviceInfo (see usb_decode.h).
#include "usb_decode.h"

#include <string.h>

// Assembles the value byte by byte, low byte first, so p needs no alignment: bytes 34 12 give
// 0x1234.
uint16_t usb_u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t usb_u32(const uint8_t* p) {
    return usb_u16(p) | (static_cast<uint32_t>(usb_u16(p + 2)) << 16);
}

bool usb_connection(const uint8_t* info, size_t returned, UsbConnection* out) {
    uint8_t answer[USB_CONNECTION_INFO_SIZE] = {};
    // The zeroed copy lets every field be read at its fixed offset; an answer ending before
    // CONN_STATUS decodes as not connected.
    if (returned) memcpy(answer, info, returned < sizeof answer ? returned : sizeof answer);
    const uint8_t* d = answer + CONN_DESCRIPTOR;
    out->connected = usb_u32(answer + CONN_STATUS) == DEVICE_CONNECTED;
    out->is_hub = answer[CONN_IS_HUB] != 0;
    out->low_speed = answer[CONN_LOW_SPEED] != 0;
    out->vendor_id = usb_u16(d + DESC_VENDOR);
    out->product_id = usb_u16(d + DESC_PRODUCT);
    out->release = usb_u16(d + DESC_RELEASE);
    out->usb_version = usb_u16(d + DESC_USB);
    out->manufacturer_index = d[DESC_MANUFACTURER];
    out->product_index = d[DESC_PRODUCT_STRING];
    out->serial_index = d[DESC_SERIAL];
    return out->connected;
}

uint32_t usb_speed(uint16_t device_version, uint16_t parent_version, bool low_speed) {
    if (device_version >= USB20 && parent_version >= USB20) return 2;
    return low_speed ? 0 : 1;
}

UsbText usb_name_text(const uint8_t* answer, size_t returned, size_t header) {
    // Testing returned against header first keeps the unsigned subtraction from wrapping; an odd
    // last byte is dropped, so 11 bytes after a 4-byte header give 3 characters.
    UsbText text = {header, returned > header ? (returned - header) / 2 : 0};
    if (text.chars > USB_NAME_CHARS) text.chars = USB_NAME_CHARS;
    // Lowering text.chars to i also ends the loop.
    for (size_t i = 0; i < text.chars; ++i)
        if (usb_u16(answer + header + 2 * i) == 0) text.chars = i;
    return text;
}

UsbText usb_string_text(const uint8_t* request, size_t returned) {
    UsbText text = {DESCRIPTOR_DATA + 2, 0};
    if (returned > USB_DESCRIPTOR_REQUEST_SIZE) returned = USB_DESCRIPTOR_REQUEST_SIZE;
    if (returned <= DESCRIPTOR_DATA) return text;
    // The descriptor's own length is the device's word: never past the answer.
    size_t length = request[DESCRIPTOR_DATA];
    size_t got = returned - DESCRIPTOR_DATA;
    if (length > got) length = got;
    // The length byte counts its two header bytes: 18 gives 8 characters, but only 5 when got is
    // 12. Lengths below 2 must not reach the subtraction.
    text.chars = length > 2 ? (length - 2) / 2 : 0;
    return text;
}

uint16_t usb_first_language(const uint8_t* request, size_t returned, uint16_t otherwise) {
    if (returned < DESCRIPTOR_DATA + 4 || returned > USB_DESCRIPTOR_REQUEST_SIZE) return otherwise;
    return usb_u16(request + DESCRIPTOR_DATA + 2);
}

uint16_t usb_root_hub_version(const char* name) {
    const char* mark = strchr(name, '#');
    // The strnlen test proves that mark[10] lies inside the name; in "#ROOT_HUB20" the digits are
    // mark[9] and mark[10].
    if (mark && strnlen(mark, 11) == 11 && mark[9] == '2' && mark[10] == '0') return USB20;
    return USB11;
}
