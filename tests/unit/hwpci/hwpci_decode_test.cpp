// The portable decoders of the PCI, memory, processor and controller code.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ata_identify.h"
#include "memory_decode.h"
#include "pci_decode.h"
#include "processor_decode.h"

namespace {
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes read_vector(const std::string& name) {
    std::ifstream f(std::string(VX_ATA_VECTORS) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// IDENTIFY words hold their text bytes swapped: "AB" is stored as "BA".
void put_text(Bytes& id, size_t first, const char* text, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        char c = i < std::strlen(text) ? text[i] : ' ';
        id[first + (i ^ 1)] = static_cast<uint8_t>(c);
    }
}

// ---- IDENTIFY ---------------------------------------------------------------------

std::string underscored(std::string text) {
    for (char& c : text) c = c == ' ' ? '_' : c;
    return text;
}

// "--" in a vector's file name stands for the dash of a model name as well as
// for the cut between model and firmware; read with single dashes.
std::string single_dashes(std::string name) {
    for (size_t at; (at = name.find("--")) != std::string::npos;) name.erase(at, 1);
    return name;
}

// Every real drive: its file name is the model and the firmware revision
// (spaces as underscores), joined by a dash or an underscore; a second
// sample of a drive ends in "-2". One name carries the serial number in
// place of the firmware (hdparm agrees: the table below checks it).
TEST(Identify, ModelAndFirmwareOfRealDrives) {
    int drives = 0;
    for (const auto& entry : fs::directory_iterator(VX_ATA_VECTORS)) {
        std::string file = entry.path().filename().string();
        std::string name = single_dashes(entry.path().stem().string());
        Bytes id = read_vector(file);
        IdentifyFields f;
        ASSERT_TRUE(identify_fields(id.data(), id.size(), &f)) << file;
        std::string model = underscored(f.model), firmware = underscored(f.firmware);
        if (file == "TOSHIBA_MK1651GSY--38IGT0G5T.idf") firmware = f.serial;
        ASSERT_GT(model.size(), 4u) << file;
        ASSERT_GT(firmware.size(), 3u) << file;
        ASSERT_EQ(0u, name.rfind(model, 0)) << file << ": model " << f.model;
        std::string rest = name.substr(model.size());
        EXPECT_TRUE(rest == "-" + firmware || rest == "_" + firmware || rest == "-" + firmware + "-2")
            << file << ": firmware " << f.firmware;
        EXPECT_EQ(0, f.device_type) << file;
        ++drives;
    }
    EXPECT_EQ(19, drives);
}

// Serial numbers and SATA generations as hdparm --Istdin decodes these drives.
TEST(Identify, SerialAndSpeedOfRealDrives) {
    struct Case {
        const char* file;
        const char* serial;
        const char* firmware;
        uint8_t supported;
    } const cases[] = {
        {"SAMSUNG_HD501LJ--CR100-12.idf", "S0MUJ1NQ110060", "CR100-12", 2},
        {"WDC_WD5000AAKS--00TMA0-12.01C01.idf", "WD-WCAPW0493929", "12.01C01", 2},
        {"INTEL_SSDSA2CW120G3--4PC10302.idf", "CVPR109301UZ120LGN", "4PC10302", 2},
        {"FUJITSU_MHY2250BH--0085000B.idf", "K432T81269H2", "0085000B", 1},
        {"TOSHIBA_MK1651GSY--38IGT0G5T.idf", "38IGT0G5T", "LD001D", 2},
    };
    for (const Case& c : cases) {
        Bytes id = read_vector(c.file);
        IdentifyFields f;
        ASSERT_TRUE(identify_fields(id.data(), id.size(), &f)) << c.file;
        EXPECT_STREQ(c.serial, f.serial) << c.file;
        EXPECT_STREQ(c.firmware, f.firmware) << c.file;
        EXPECT_EQ(c.supported, f.supported_speed) << c.file;
        EXPECT_EQ(id[511] & 0x0F, f.current_speed) << c.file;
    }
}

TEST(Identify, TextCleaning) {
    Bytes id(IDENTIFY_SIZE, 0);
    put_text(id, 54, "  MODEL\x01X", 40);  // leading spaces stay, control byte
    put_text(id, 46, "FW\x80", 8);         // a byte above 0x7E
    put_text(id, 20, "   SER 1  ", 20);    // spaces on both ends
    IdentifyFields f;
    ASSERT_TRUE(identify_fields(id.data(), id.size(), &f));
    EXPECT_STREQ("  MODEL*X", f.model);
    EXPECT_STREQ("FW*", f.firmware);
    EXPECT_STREQ("SER 1", f.serial);

    // The text ends at a NUL: padding with NULs is not turned into '*'.
    Bytes nul(IDENTIFY_SIZE, 0);
    put_text(nul, 54, "ABCD", 4);
    ASSERT_TRUE(identify_fields(nul.data(), nul.size(), &f));
    EXPECT_STREQ("ABCD", f.model);
    EXPECT_STREQ("", f.firmware);

    // All spaces: empty fields.
    Bytes blank(IDENTIFY_SIZE, ' ');
    ASSERT_TRUE(identify_fields(blank.data(), blank.size(), &f));
    EXPECT_STREQ("", f.model);
    EXPECT_STREQ("", f.serial);
}

TEST(Identify, DeviceTypeFromWordZero) {
    struct Case {
        uint8_t high;
        uint8_t type;
    } const cases[] = {{0x85, 5}, {0x80, 5}, {0xC0, 0}, {0x40, 0}, {0x04, 0}};
    for (const Case& c : cases) {
        Bytes id(IDENTIFY_SIZE, 0);
        id[1] = c.high;
        IdentifyFields f;
        ASSERT_TRUE(identify_fields(id.data(), id.size(), &f));
        EXPECT_EQ(c.type, f.device_type) << std::hex << int(c.high);
    }
}

TEST(Identify, WrongSizeAndOutOfRangeText) {
    Bytes id = read_vector("ST320410A--3.39.idf");
    IdentifyFields f;
    std::memset(&f, 'x', sizeof f);
    EXPECT_FALSE(identify_fields(id.data(), 511, &f));
    EXPECT_STREQ("", f.model);
    EXPECT_FALSE(identify_fields(nullptr, 512, &f));

    // Text past the end of a short answer is not read; an odd tail byte is dropped.
    char out[41];
    EXPECT_EQ(0u, identify_text(id.data(), 60, 60, 40, IdentifyTrim::trailing_sanitised, out, sizeof out));
    EXPECT_STREQ("", out);
    EXPECT_EQ(2u, identify_text(id.data(), 57, 54, 40, IdentifyTrim::trailing_sanitised, out, sizeof out));
    EXPECT_STREQ("ST", out);
    // A field smaller than the text gets what fits.
    char small[5];
    EXPECT_EQ(4u, identify_text(id.data(), id.size(), 54, 40, IdentifyTrim::trailing_sanitised, small, sizeof small));
    EXPECT_STREQ("ST32", small);
}

TEST(Identify, SpeedCode) {
    struct Case {
        uint8_t word76_low, code;
    } const cases[] = {{0x0E, 3}, {0x01, 0}, {0x00, 0}, {0x02, 1}, {0x06, 2}, {0x80, 7}, {0xFF, 7}, {0x11, 4}};
    for (const Case& c : cases) EXPECT_EQ(c.code, ata_speed_code(c.word76_low)) << int(c.word76_low);
}

// ---- memory ------------------------------------------------------------------------

TEST(Memory, SizesAndBankNames) {
    EXPECT_EQ(0u, memory_device_mb(0x8000));
    EXPECT_EQ(0u, memory_device_mb(0x8400));
    EXPECT_EQ(0x7FFFu, memory_device_mb(0x7FFF));

    struct Module {
        uint8_t installed;
        uint32_t mb;
    } const modules[] = {{0x00, 1}, {0x0A, 1024}, {0x8A, 1024}, {0x1F, 0x80000000u}, {0x20, 0}, {0x7C, 0},
                         {0x7D, 0}, {0x7E, 0},    {0x7F, 0}};
    for (const Module& m : modules) EXPECT_EQ(m.mb, memory_module_mb(m.installed)) << int(m.installed);

    struct Bank {
        uint8_t connections;
        const char* name;
    } const banks[] = {{0x01, "BANK 0&1"}, {0xF2, "BANK 2"}, {0xFF, ""}, {0x2F, "BANK 2"}, {0xEC, "BANK 14&12"}};
    for (const Bank& b : banks) {
        char name[16];
        std::memset(name, 'x', sizeof name);
        memory_bank_name(b.connections, name, sizeof name);
        EXPECT_STREQ(b.name, name) << std::hex << int(b.connections);
    }
    char tiny[4];
    memory_bank_name(0x01, tiny, sizeof tiny);
    EXPECT_STREQ("BAN", tiny);
}

TEST(Memory, FallbackRoundsUpToNext256) {
    const uint64_t mb = 1048576;
    EXPECT_EQ(4096u, memory_fallback_mb(3994 * mb));  // 3.9 GiB
    EXPECT_EQ(4352u, memory_fallback_mb(4096 * mb));  // a whole multiple gains 256
    EXPECT_EQ(256u, memory_fallback_mb(0));
    EXPECT_EQ(256u, memory_fallback_mb(mb - 1));
}

// ---- processor ---------------------------------------------------------------------

std::vector<uint32_t> brand_registers(const char* text) {
    char raw[48] = {};
    std::memcpy(raw, text, std::min<size_t>(std::strlen(text), 48));
    std::vector<uint32_t> regs(12);
    std::memcpy(regs.data(), raw, 48);
    return regs;
}

TEST(Processor, BrandString) {
    char out[50];
    cpu_brand_string(brand_registers("       Intel(R) Core(TM)2 CPU").data(), out, sizeof out);
    EXPECT_STREQ("Intel(R) Core(TM)2 CPU", out);
    cpu_brand_string(brand_registers("AMD\x01 EPYC\x7F").data(), out, sizeof out);
    EXPECT_STREQ("AMD* EPYC*", out);
    // 48 characters without a NUL are all kept.
    std::string full(48, 'Z');
    cpu_brand_string(brand_registers(full.c_str()).data(), out, sizeof out);
    EXPECT_EQ(full, out);
    char small[8];
    cpu_brand_string(brand_registers("  Genuine processor").data(), small, sizeof small);
    EXPECT_STREQ("Genuine", small);
}

TEST(Processor, VendorSignatureAndBrandTable) {
    char vendor[13];
    // EBX "Genu", EDX "ineI", ECX "ntel"
    cpu_vendor_string(0x756E6547, 0x49656E69, 0x6C65746E, vendor);
    EXPECT_STREQ("GenuineIntel", vendor);

    CpuInfo info = {};
    cpu_signature_fields(0x00A00F11, &info);  // family 0x19 model 1 stepping 1 (ext fields)
    EXPECT_EQ(0xF, info.family);
    EXPECT_EQ(1, info.model);
    EXPECT_EQ(1, info.stepping);
    EXPECT_EQ(0, info.processor_type);
    cpu_signature_fields(0x00003F6A, &info);
    EXPECT_EQ(3, info.processor_type);
    EXPECT_EQ(0xF, info.family);
    EXPECT_EQ(6, info.model);
    EXPECT_EQ(0xA, info.stepping);

    EXPECT_STREQ("Celeron(TM)", cpu_brand_table_name(1));
    EXPECT_STREQ("Pentium(R)III Xeon(TM)", cpu_brand_table_name(3));
    EXPECT_STREQ("Pentium(R)4", cpu_brand_table_name(8));
    EXPECT_STREQ("Xeon(TM)", cpu_brand_table_name(14));
    EXPECT_EQ(nullptr, cpu_brand_table_name(5));
    EXPECT_EQ(nullptr, cpu_brand_table_name(0));
}
}  // namespace
