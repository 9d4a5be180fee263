// The hub answers behind the USB walk: a device descriptor as a hub gives
// it, string descriptors whose length byte disagrees with the bytes
// returned, names without a terminator, and the speed rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "usb_decode.h"

namespace {
using Bytes = std::vector<uint8_t>;

// UTF-16LE of an ASCII text.
Bytes wide(const std::string& text) {
    Bytes b;
    for (char c : text) {
        b.push_back(static_cast<uint8_t>(c));
        b.push_back(0);
    }
    return b;
}

// The characters a decoded text stands for, back as ASCII.
std::string narrow(const Bytes& answer, UsbText text) {
    std::string s;
    for (size_t i = 0; i < text.chars; ++i) s += static_cast<char>(answer[text.offset + 2 * i]);
    return s;
}

TEST(UsbConnection, DecodesTheDeviceDescriptorOfAConnectedPort) {
    // Port 1: a USB 2.0 flash drive (0951:1666, release 1.00, strings 1 2 3).
    const Bytes device = {18, 1, 0x00, 0x02, 0, 0, 0, 64, 0x51, 0x09, 0x66, 0x16, 0x00, 0x01, 1, 2, 3, 1};
    Bytes info = {1, 0, 0, 0};
    info.insert(info.end(), device.begin(), device.end());
    info.resize(USB_CONNECTION_INFO_SIZE, 0);
    info[CONN_STATUS] = DEVICE_CONNECTED;
    UsbConnection c;
    ASSERT_TRUE(usb_connection(info.data(), info.size(), &c));
    EXPECT_EQ(c.vendor_id, 0x0951);
    EXPECT_EQ(c.product_id, 0x1666);
    EXPECT_EQ(c.release, 0x0100);
    EXPECT_EQ(c.usb_version, 0x0200);
    EXPECT_EQ(c.manufacturer_index, 1);
    EXPECT_EQ(c.product_index, 2);
    EXPECT_EQ(c.serial_index, 3);
    EXPECT_FALSE(c.is_hub);

    // Bytes past what the hub returned count as zero: no status, no device.
    EXPECT_FALSE(usb_connection(info.data(), CONN_STATUS, &c));
    EXPECT_EQ(c.vendor_id, 0x0951);
}

TEST(UsbSpeed, HighOnlyWhenDeviceAndHubAreBothUsb2) {
    struct Case {
        uint16_t device, parent;
        bool low;
        uint32_t speed;
    } const cases[] = {
        {0x200, 0x200, false, 2}, {0x210, 0x300, false, 2}, {0x200, 0x110, false, 1},
        {0x110, 0x200, false, 1}, {0x110, 0x200, true, 0},  {0x200, 0x110, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(usb_speed(c.device, c.parent, c.low), c.speed) << std::hex << c.device << " below " << c.parent;
}

// A descriptor request as the hub returns it: the 12 request bytes, then
// the descriptor (length byte, type 3, UTF-16 text).
Bytes string_answer(uint8_t length_byte, const std::string& text) {
    Bytes b(DESCRIPTOR_DATA, 0);
    b.push_back(length_byte);
    b.push_back(3);
    Bytes t = wide(text);
    b.insert(b.end(), t.begin(), t.end());
    return b;
}

TEST(UsbString, TakesTheShorterOfItsLengthByteAndTheBytesReturned) {
    struct Case {
        uint8_t length_byte;
        std::string text;
        size_t returned_cut;  // bytes left off the end of the answer
        std::string expected;
    } const cases[] = {
        {2 + 16, "Kingston", 0, "Kingston"},
        {2 + 8, "Kingston", 0, "King"},      // the length byte says less
        {255, "Kingston", 0, "Kingston"},    // the length byte says more than came
        {2 + 16, "Kingston", 3, "Kingst"},   // cut inside a character
        {2 + 15, "Kingston", 0, "Kingsto"},  // an odd length: no half character
        {2, "Kingston", 0, ""},
        {1, "Kingston", 0, ""},
        {0, "Kingston", 0, ""},
    };
    for (const Case& c : cases) {
        Bytes answer = string_answer(c.length_byte, c.text);
        size_t returned = answer.size() - c.returned_cut;
        EXPECT_EQ(narrow(answer, usb_string_text(answer.data(), returned)), c.expected)
            << "length byte " << int(c.length_byte) << ", " << c.returned_cut << " bytes cut";
    }
    Bytes answer = string_answer(18, "Kingston");
    EXPECT_EQ(usb_string_text(answer.data(), DESCRIPTOR_DATA).chars, 0u) << "no descriptor bytes at all";
}

TEST(UsbString, FirstLanguageOfTheListOrTheOneBefore) {
    Bytes list(DESCRIPTOR_DATA, 0);
    list.insert(list.end(), {4, 3, 0x09, 0x04, 0x11, 0x04});
    EXPECT_EQ(usb_first_language(list.data(), list.size(), 0), 0x0409);
    EXPECT_EQ(usb_first_language(list.data(), DESCRIPTOR_DATA + 3, 0x0411), 0x0411) << "answer ends inside the ID";
}

TEST(UsbName, EndsAtTheNulTheAnswerOrTheFieldWhicheverComesFirst) {
    const std::string name = "USB#ROOT_HUB20#4&2f9a7c1&0";
    Bytes answer = {0, 0, 0, 0};
    Bytes w = wide(name);
    answer.insert(answer.end(), w.begin(), w.end());
    Bytes ended = answer;
    ended.insert(ended.end(), {0, 0, 'X', 0});
    EXPECT_EQ(narrow(ended, usb_name_text(ended.data(), ended.size(), 4)), name);
    EXPECT_EQ(narrow(answer, usb_name_text(answer.data(), answer.size(), 4)), name) << "no terminator";
    EXPECT_EQ(narrow(answer, usb_name_text(answer.data(), answer.size() - 1, 4)), name.substr(0, name.size() - 1));
    EXPECT_EQ(usb_name_text(answer.data(), 3, 4).chars, 0u) << "shorter than the header";

    Bytes full(4 + 2 * (USB_NAME_CHARS + 10), 'A');
    EXPECT_EQ(usb_name_text(full.data(), full.size(), 4).chars, USB_NAME_CHARS) << "longer than the field";
}

TEST(UsbRootHub, VersionFromTheName) {
    struct Case {
        const char* name;
        uint16_t version;
    } const cases[] = {
        {"USB#ROOT_HUB20#4&2f9a7c1&0#{f18a0e88}", USB20},
        {"USB#ROOT_HUB#4&11aa22bb&0#{f18a0e88}", USB11},
        {"USB#ROOT_HUB2", USB11},  // ends before the two characters
        {"USB#ROOT_HUB20", USB20},
        {"ROOT_HUB20", USB11},  // no "#"
        {"", USB11},
    };
    for (const Case& c : cases) EXPECT_EQ(usb_root_hub_version(c.name), c.version) << c.name;
}
}  // namespace
