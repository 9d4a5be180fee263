#!/usr/bin/env python3
"""The machine of the report tests whose SMBIOS strings are awkward for a
report: quotes, backslashes, control bytes, Shift-JIS text with 0x5C trail
bytes, half-width katakana, bytes that are no character at all, spaces at
both ends. Its BIOS area holds a "_DMI_" entry point (SMBIOS 2.7) and the
table; it has no PCI functions.

    make_report_machines.py OUT_DIR

The checks import STRUCTURES, OEM_STRINGS and LISTS from here: what each string field
must read as in the report."""
import os
import shutil
import struct
import sys

MACHINE = "awkward-strings"
BIOS_AREA = 0xF0000
BIOS_AREA_SIZE = 0x10000
ENTRY_AT = 0xF0000
TABLE_AT = 0xF0100
REVISION = 0x27

R = "\ufffd"  # what a byte that is no character becomes
QUOTES = (b'Vendor "Q" \\back\\slash\\', 'Vendor "Q" \\back\\slash\\')
CONTROL = (b"v1\x01\x07\x1f\x7fend\ttab\r\n", "v1\x01\x07\x1f\x7fend\ttab\r\n")
# ソ, 構 and 表 end in 0x5C.
JAPANESE = ("株式会社ソフト構成表".encode("cp932"), "株式会社ソフト構成表")
KANA = ("ｱｲｳｴｵ".encode("cp932"), "ｱｲｳｴｵ")
INVALID = (b"bad\x80\xa0\xfd\xff\x82", "bad" + R * 5)
LEAD_THEN_QUOTE = (b'x\x81"y', "x" + R + '"y')
UNDEFINED_PAIR = (b"\x85\x40ok", R + "ok")
PADDED = (b"  padded  ", "  padded  ")
PATH = (b'C:\\dir\\"x"', 'C:\\dir\\"x"')
BACKSLASH_END = ("表示\\".encode("cp932"), "表示\\")
LOCATOR = (b'DIMM "A"\\0', 'DIMM "A"\\0')
BANK = ("バンク0".encode("cp932"), "バンク0")
MAKER = ("構成\x07".encode("cp932"), "構成\x07")
SERIAL = (b"S\\N", "S\\N")
SPACES = (b"   ", "   ")
PART = (b'P"N', 'P"N')
DATE = (b"12/18/2026", "12/18/2026")

# (type, handle, formatted bytes after the header, strings, {key: string})
# where a key names the report's field and the string is one of the pairs.
STRUCTURES = [
    (0, 0x0000,
     bytes([1, 2]) + struct.pack("<H", 0xE800) + bytes([3, 0x0F]) + struct.pack("<Q", 0x08) +
     bytes([0x01, 0x02, 2, 7, 0xFF, 0xFF]),
     [QUOTES, CONTROL, DATE],
     {"vendor": QUOTES, "version": CONTROL, "release_date": DATE}),
    (1, 0x0001,
     bytes([1, 2, 3, 4]) + bytes(range(0x10, 0x20)) + bytes([6, 5, 6]),
     [JAPANESE, KANA, INVALID, PATH, PADDED, LEAD_THEN_QUOTE],
     {"manufacturer": JAPANESE, "product_name": KANA, "version": INVALID,
      "serial_number": PATH}),
    (2, 0x0002, bytes([1, 2, 0, 0]), [BACKSLASH_END, UNDEFINED_PAIR],
     {"manufacturer": BACKSLASH_END, "product_name": UNDEFINED_PAIR, "version": None,
      "serial_number": None}),
    (5, 0x0005,
     bytes([3, 4, 3, 3, 0x0B]) + struct.pack("<HHBBHHB", 0x0004, 0x0580, 0x04, 2, 0x0011, 0x0012, 0x04),
     [], {}),
    (10, 0x000A, bytes([0x83, 1, 0x05, 2]), [JAPANESE, QUOTES], {}),
    (11, 0x000B, bytes([3]), [JAPANESE, QUOTES, CONTROL], {}),
    (16, 0x0010, bytes([3, 3, 3]) + struct.pack("<IHH", 4 * 1024 * 1024, 0xFFFE, 1), [], {}),
    (17, 0x0011,
     struct.pack("<HHHHHBBBBBHH", 0x0010, 0xFFFE, 64, 64, 4096, 9, 0, 1, 2, 0x18, 0x0080, 1333) +
     bytes([3, 4, 5, 6]),
     [LOCATOR, BANK, MAKER, SERIAL, SPACES, PART],
     {"locator": LOCATOR, "bank_locator": BANK, "manufacturer": MAKER,
      "serial_number": SERIAL, "asset_tag": SPACES, "part_number": PART}),
    (127, 0x007F, b"", [], {}),
]
OEM_STRINGS = [JAPANESE[1], QUOTES[1], CONTROL[1]]
# The lists of the report, by handle.
LISTS = {
    0x0005: {"slot_count": 2, "slot_handles": [0x0011, 0x0012], "enabled_error_correcting": 4},
    0x000A: {"devices": [{"device_type": 3, "enabled": 1, "description": JAPANESE[1]},
                         {"device_type": 5, "enabled": 0, "description": QUOTES[1]}]},
    0x000B: {"count": 3, "strings": OEM_STRINGS},
}
MEMORY_MB = 4096


def structure(stype, handle, formatted, strings):
    head = struct.pack("<BBH", stype, 4 + len(formatted), handle)
    tail = b"".join(s + b"\0" for s, _ in strings) + b"\0" if strings else b"\0\0"
    return head + formatted + tail


def table():
    return b"".join(structure(t, h, f, s) for t, h, f, s, _ in STRUCTURES)


def dmi_entry(length, address, count):
    e = bytearray(b"_DMI_" + bytes(11))
    struct.pack_into("<HIHB", e, 6, length, address, count, REVISION)
    e[5] = (-sum(e[0:15])) & 0xFF
    return e


def main():
    out = os.path.join(sys.argv[1], MACHINE)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(os.path.join(out, "mem"))
    t = table()
    area = bytearray(BIOS_AREA_SIZE)
    area[ENTRY_AT - BIOS_AREA:ENTRY_AT - BIOS_AREA + 16] = dmi_entry(len(t), TABLE_AT, len(STRUCTURES))
    area[TABLE_AT - BIOS_AREA:TABLE_AT - BIOS_AREA + len(t)] = t
    with open(os.path.join(out, "mem", "%08X.bin" % BIOS_AREA), "wb") as f:
        f.write(area)
    with open(os.path.join(sys.argv[1], ".stamp"), "w") as f:
        f.write(MACHINE + "\n")


if __name__ == "__main__":
    main()
