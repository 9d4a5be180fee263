// usb_decode.h - the hub answers behind GetUsbDeviceInfo: connection
// information with its device descriptor, string descriptors and the UTF-16
// names of hubs. Portable (no windows.h): every length in these answers
// comes from a device or its driver, so each is checked against the bytes
// actually returned; this builds natively for unit tests and fuzzing.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Connection information (USB_NODE_CONNECTION_INFORMATION, 30 pipes): the
// port, the 18-byte device descriptor, the speed and hub flags, the status.
constexpr size_t USB_CONNECTION_INFO_SIZE = 365;
constexpr size_t CONN_DESCRIPTOR = 4;
constexpr size_t CONN_LOW_SPEED = 23, CONN_IS_HUB = 24, CONN_STATUS = 31;
constexpr size_t DESC_USB = 2, DESC_VENDOR = 8, DESC_PRODUCT = 10, DESC_RELEASE = 12;
constexpr size_t DESC_MANUFACTURER = 14, DESC_PRODUCT_STRING = 15, DESC_SERIAL = 16;
constexpr uint32_t DEVICE_CONNECTED = 1;

// A descriptor request (USB_DESCRIPTOR_REQUEST) and its data area.
constexpr size_t USB_DESCRIPTOR_REQUEST_SIZE = 2060;
constexpr size_t SETUP_TYPE = 4, SETUP_REQUEST = 5, SETUP_VALUE = 6, SETUP_INDEX = 8, SETUP_LENGTH = 10,
                 DESCRIPTOR_DATA = 12;

constexpr uint16_t USB11 = 0x110, USB20 = 0x200;
constexpr size_t USB_NAME_CHARS = 256;  // the most characters a name field keeps

uint16_t usb_u16(const uint8_t* p);
uint32_t usb_u32(const uint8_t* p);

// The device on a connection, as far as the record needs it.
struct UsbConnection {
    bool connected;
    bool is_hub;
    bool low_speed;
    uint16_t vendor_id, product_id, release, usb_version;
    uint8_t manufacturer_index, product_index, serial_index;
};

// Decodes a connection answer of `returned` bytes (those past it read as
// zero); false when no device is connected there.
bool usb_connection(const uint8_t* info, size_t returned, UsbConnection* out);

// The record's speed code: 2 (high) only when the device and the hub above
// it are both USB 2.0 or later, else 0 for a low-speed connection, else 1.
uint32_t usb_speed(uint16_t device_version, uint16_t parent_version, bool low_speed);

// Where the UTF-16 text of an answer lies: `chars` characters at `offset`.
struct UsbText {
    size_t offset;
    size_t chars;
};

// A name answer (root hub or connection name): the UTF-16 characters after
// its `header` bytes, as many as the `returned` bytes hold, up to the first
// NUL and at most USB_NAME_CHARS. A name without a terminator ends with
// the answer.
UsbText usb_name_text(const uint8_t* answer, size_t returned, size_t header);

// A string descriptor request's answer of `returned` bytes: the text of the
// descriptor after its two header bytes, within both the descriptor's own
// length byte and the bytes returned.
UsbText usb_string_text(const uint8_t* request, size_t returned);

// The first language ID of a string descriptor 0 answer, or `otherwise`
// when the answer holds none.
uint16_t usb_first_language(const uint8_t* request, size_t returned, uint16_t otherwise);

// A root hub's USB version from its name: USB 2.0 when the two characters
// nine places after the "#" are "20" ("USB#ROOT_HUB20#..."), else 1.1.
uint16_t usb_root_hub_version(const char* name);
