#!/usr/bin/env python3
"""VXCInst.exe as a file: a 32-bit GUI program that takes only system DLLs,
calls the wide forms of Windows, and carries an empty application manifest
(resource 1 of type RT_MANIFEST, no execution level).

    check_pe.py VXCInst.exe
"""
import re
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

EXE = None
OBJDUMP = "i686-w64-mingw32-objdump"
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "shell32.dll", "msvcrt.dll"}
# The Windows calls of the launcher, in the form it must use and the other.
WIDE_CALLS = {
    "MessageBoxW": "MessageBoxA",
    "ShellExecuteExW": "ShellExecuteExA",
    "GetPrivateProfileStringW": "GetPrivateProfileStringA",
    "CreateFileW": "CreateFileA",
    "GetModuleFileNameW": "GetModuleFileNameA",
    "FormatMessageW": "FormatMessageA",
    "Process32FirstW": "Process32First",
    "Process32NextW": "Process32Next",
}
RT_MANIFEST = 24


def objdump_private_headers():
    return subprocess.run([OBJDUMP, "-p", EXE], check=True, capture_output=True, text=True).stdout


def imports(dump):
    """{dll name (lower case): [function names]} from objdump's import tables."""
    found, current = {}, None
    for line in dump.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            current = found.setdefault(m.group(1).lower(), [])
            continue
        m = re.match(r"\s*[0-9a-f]+\s+[0-9]+\s+(\w+)\s*$", line)
        if current is not None and m:
            current.append(m.group(1))
        elif current is not None and not line.strip():
            current = None
    return found


def resource(data, type_id, name_id):
    """The bytes of the first language of resource type_id/name_id."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    assert struct.unpack_from("<H", data, optional)[0] == 0x10B, "not a PE32 optional header"
    rsrc_rva = struct.unpack_from("<I", data, optional + 96 + 2 * 8)[0]  # data directory 2
    table = optional + optional_size

    def offset(rva):
        for i in range(sections):
            va, raw_size, raw = struct.unpack_from("<I I I", data, table + i * 40 + 12)
            size = max(raw_size, struct.unpack_from("<I", data, table + i * 40 + 8)[0])
            if va <= rva < va + size:
                return rva - va + raw
        raise ValueError("rva %#x outside every section" % rva)

    base = offset(rsrc_rva)

    def entry(directory, wanted):
        named, ids = struct.unpack_from("<H H", data, base + directory + 12)
        for i in range(named + ids):
            ident, target = struct.unpack_from("<I I", data, base + directory + 16 + i * 8)
            if wanted is None or ident == wanted:
                return target
        return None

    t = entry(0, type_id)
    if t is None:
        return None
    n = entry(t & 0x7FFFFFFF, name_id)
    if n is None:
        return None
    leaf = entry(n & 0x7FFFFFFF, None)
    rva, size = struct.unpack_from("<I I", data, base + (leaf & 0x7FFFFFFF))
    return data[offset(rva):offset(rva) + size]


class ProgramFile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dump = objdump_private_headers()
        cls.imports = imports(cls.dump)
        with open(EXE, "rb") as f:
            cls.data = f.read()

    def test_32_bit_gui_program(self):
        self.assertTrue("file format pei-i386" in self.dump, "not an i386 PE file")
        self.assertTrue(re.search(r"Subsystem\s+00000002\s+\(Windows GUI\)", self.dump), "not a GUI program")

    def test_only_system_dlls(self):
        self.assertTrue(self.imports, "no import tables found")
        self.assertLessEqual(set(self.imports), SYSTEM_DLLS)

    def test_wide_forms_of_windows(self):
        names = {f for fs in self.imports.values() for f in fs}
        for wide, narrow in WIDE_CALLS.items():
            self.assertTrue(wide in names, wide + " not imported")
            self.assertFalse(narrow in names, narrow + " imported")

    def test_empty_manifest(self):
        manifest = resource(self.data, RT_MANIFEST, 1)
        self.assertIsNotNone(manifest, "no manifest resource 1")
        root = ET.fromstring(manifest)
        self.assertEqual(root.tag, "{urn:schemas-microsoft-com:asm.v1}assembly")
        self.assertEqual(root.get("manifestVersion"), "1.0")
        self.assertEqual(list(root), [], "the manifest asks for something")


if __name__ == "__main__":
    EXE = sys.argv.pop(1)
    unittest.main()
