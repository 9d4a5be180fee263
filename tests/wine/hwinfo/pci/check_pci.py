#!/usr/bin/env python3
"""GetPciInfo's walk on the real-data machines against their lspci
listings, and GetCpuType on this machine's processor against what the host
reports in /proc/cpuinfo.

    check_pci.py CLIENT.exe VECTORS_DIR
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "common"))
from host_cpu import cpuinfo  # noqa: E402
from host_pci import lspci_functions  # noqa: E402
from wine_start import run_started  # noqa: E402

CLIENT = None
VECTORS = None
# machine description: the PCI tree of the vectors it was made from
MACHINES = {"p6t6-pci-t430-smbios-surface-rsmb": "tree-asus-p6t6",
            "p8010-pci-t430-smbios-surface-rsmb": "tree-fujitsu-p8010"}
CLOCK_TOLERANCE = 0.03  # measured against the nominal clock


def run_client(*args):
    out = run_started(["wine", CLIENT, *args], capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        raise AssertionError("client %s failed (%d): %s" % (args, out.returncode, out.stderr[-2000:]))
    return out.stdout.replace("\r", "")


def lspci_rows(listing):
    """(slot, vendor, device, class, subsystem vendor, subsystem, rev, irq)
    for every function of an lspci -xxx listing, from its hexadecimal dump."""
    rows = []
    for f in lspci_functions(listing):
        c, u16 = f.config, f.u16
        rows.append("%s %04x:%04x %04x%04x class=%02x%02x%02x sub=%04x:%04x rev=%02x irq=%02x" % (
            f.slot(), u16(0), u16(2), u16(0), u16(2), c[0x0B], c[0x0A], c[0x09],
            u16(0x2C), u16(0x2E), f.revision, c[0x3C]))
    return rows


class PciWalk(unittest.TestCase):
    def test_walk_matches_listing(self):
        for machine, tree in MACHINES.items():
            with self.subTest(machine=machine):
                walk = run_client("walk", machine).split("\n")
                walk = [line for line in walk if line]
                expected = lspci_rows(os.path.join(VECTORS, "pci", tree, "lspci.txt"))
                self.assertEqual(len(walk), len(expected))
                # the driver walks in bus, device, function order
                self.assertEqual(walk, sorted(walk))
                self.assertEqual(walk, expected)


class CpuType(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.record = dict(line.split("=", 1) for line in run_client("cpu").split("\n") if "=" in line)
        cls.host, cls.count = cpuinfo()

    def test_identification(self):
        r, host = self.record, self.host
        self.assertEqual(r["vendor"], host["vendor_id"])
        self.assertEqual(r["brand"], host["model name"].strip())
        family, model = int(host["cpu family"]), int(host["model"])
        base_family = min(family, 15)
        self.assertEqual(int(r["family"]), base_family)
        self.assertEqual(int(r["stepping"]), int(host["stepping"]))
        signature = int(r["signature"], 16)
        ext_family = (signature >> 20) & 0xFF
        ext_model = (signature >> 16) & 0xF
        self.assertEqual(base_family + (ext_family if base_family == 15 else 0), family)
        full_model = int(r["model"]) + ((ext_model << 4) if base_family in (6, 15) else 0)
        self.assertEqual(full_model, model)
        self.assertEqual(int(r["processors"]), self.count & 0xFF)
        if host["vendor_id"] != "GenuineIntel":
            self.assertEqual(int(r["brand_index"]), 0)

    def test_clock(self):
        # The client calls GetCpuType a few times until it measures (0: no
        # attempt within the measurement's tolerance, on a busy machine).
        self.assertNotEqual(int(self.record["clock"]), 0, "clock not measured in any call")
        measured = int(self.record["clock"]) / 10.0
        host = float(self.host["cpu MHz"])
        self.assertLess(abs(measured - host) / host, CLOCK_TOLERANCE,
                        "measured %.1f MHz, host says %.1f MHz" % (measured, host))


if __name__ == "__main__":
    CLIENT, VECTORS = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
