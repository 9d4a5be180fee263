#!/usr/bin/env python3
"""Checks the built vxhwapi.dll as a file: the section VXHW_DAT is there,
shared, readable and writable, and every name of vxhwapi.def is exported
undecorated.

    check_image.py OBJDUMP DLL DEF
"""
import re
import struct
import subprocess
import sys
import unittest

OBJDUMP, DLL, DEF = sys.argv[1:4]
del sys.argv[1:4]

# IMAGE_SCN_MEM_SHARED, _READ, _WRITE
SCN_SHARED, SCN_READ, SCN_WRITE = 0x10000000, 0x40000000, 0x80000000


def objdump(*args):
    return subprocess.run([OBJDUMP, *args, DLL], check=True, capture_output=True,
                          text=True).stdout


def section_characteristics(name):
    """The Characteristics word of a section, from the PE section table."""
    with open(DLL, "rb") as f:
        image = f.read()
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    count = struct.unpack_from("<H", image, pe + 6)[0]
    optional_size = struct.unpack_from("<H", image, pe + 20)[0]
    table = pe + 24 + optional_size
    for i in range(count):
        entry = table + 40 * i
        if image[entry:entry + 8].rstrip(b"\0") == name.encode():
            return struct.unpack_from("<I", image, entry + 36)[0]
    return None


def exported_names():
    out = objdump("-p")
    names = set()
    in_table = False
    for line in out.splitlines():
        if "[Ordinal/Name Pointer] Table" in line:
            in_table = True
            continue
        if in_table:
            m = re.match(r"\s*\[\s*\d+\]\s+(\S+)", line)
            if not m:
                break
            names.add(m.group(1))
    return names


def def_names():
    names = []
    with open(DEF) as f:
        lines = f.read().splitlines()
    in_exports = False
    for line in lines:
        word = line.split(";")[0].strip()
        if word == "EXPORTS":
            in_exports = True
        elif in_exports and word:
            names.append(word.split()[0])
    return names


class Image(unittest.TestCase):
    def test_shared_section(self):
        flags = section_characteristics("VXHW_DAT")
        self.assertIsNotNone(flags, "no section VXHW_DAT")
        wanted = SCN_SHARED | SCN_READ | SCN_WRITE
        self.assertEqual(flags & wanted, wanted, "characteristics %08x" % flags)

    def test_exports_by_name(self):
        exported = exported_names()
        wanted = def_names()
        self.assertIn("StartVxhwService", wanted)
        self.assertEqual(sorted(exported), sorted(wanted))
        for name in exported:
            self.assertRegex(name, r"^[A-Za-z][A-Za-z0-9]*$", "decorated name")


if __name__ == "__main__":
    unittest.main()
