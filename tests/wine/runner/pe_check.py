#!/usr/bin/env python3
"""vxs.exe is a GUI-subsystem program that needs no MinGW runtime DLL, and
links at load only the libraries its start needs: winmm, ole32, advapi32 and
comctl32 are bound when a built-in first calls them.

    pe_check.py OBJDUMP EXE
"""
import subprocess
import sys
import unittest

MINGW_RUNTIME = ("libgcc", "libstdc++", "libwinpthread", "libssp")
# The window, its class brush and the tray icon; the C runtime.
START_LIBRARIES = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "msvcrt.dll"}


class PeFile(unittest.TestCase):
    def test_subsystem_and_imports(self):
        out = subprocess.run([OBJDUMP, "-p", EXE], stdout=subprocess.PIPE, check=True).stdout.decode()
        self.assertRegex(out, r"Subsystem\s+00000002\s+\(Windows GUI\)")
        dlls = [line.split(":", 1)[1].strip().lower() for line in out.splitlines() if "DLL Name:" in line]
        self.assertIn("user32.dll", dlls)  # the import table was read at all
        self.assertEqual([d for d in dlls if d.startswith(MINGW_RUNTIME)], [])
        self.assertEqual(set(dlls), START_LIBRARIES)


if __name__ == "__main__":
    OBJDUMP, EXE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]], verbosity=2)
