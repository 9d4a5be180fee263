#!/usr/bin/env python3
"""Checks the SMBIOS exports on Wine's own 'RSMB' answer against dmidecode.

    check_firmware.py CLIENT_EXE DUMP_FILE

The client (run without the driver service) saves the answer it got from
GetSystemFirmwareTable and prints what the exports made of it; dmidecode
then reads the same table from a dump file made here, and the two must
agree on the revision, the number of structures and every string."""
import os
import re
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "common"))
from wine_start import run_started  # noqa: E402

CLIENT, DUMP = sys.argv[1], sys.argv[2]

# dmidecode's names for the fields the client prints.
FIELDS = {
    0: ("BIOS Information", {"Vendor": "bios.vendor", "Version": "bios.version",
                              "Release Date": "bios.release_date"}),
    1: ("System Information", {"Manufacturer": "system.manufacturer",
                                "Product Name": "system.product", "Version": "system.version",
                                "Serial Number": "system.serial"}),
    2: ("Base Board Information", {"Manufacturer": "board.manufacturer",
                                    "Product Name": "board.product", "Version": "board.version",
                                    "Serial Number": "board.serial"}),
    3: ("Chassis Information", {"Manufacturer": "chassis.manufacturer",
                                 "Version": "chassis.version", "Serial Number": "chassis.serial",
                                 "Asset Tag": "chassis.asset_tag"}),
}
NO_STRING = "Not Specified"  # dmidecode's text for string number 0


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def dmidecode_dump(answer, path):
    """A dmidecode dump: a 32-bit _SM_ entry point, the table at 0x20."""
    major, minor, length = answer[1], answer[2], struct.unpack_from("<I", answer, 4)[0]
    table = answer[8:8 + length]
    ep = bytearray(0x1F)
    ep[0:4] = b"_SM_"
    ep[5], ep[6], ep[7] = 0x1F, major, minor
    ep[0x10:0x15] = b"_DMI_"
    struct.pack_into("<HIHB", ep, 0x16, len(table), 0x20, 0, (major << 4) | (minor & 0x0F))
    ep[0x15] = (-sum(ep[0x10:0x1F])) & 0xFF
    ep[4] = (-sum(ep)) & 0xFF
    with open(path, "wb") as f:
        f.write(bytes(ep) + b"\0" + table)


def dmidecode_records(text):
    """{type: {field: value}} of the first structure of each type."""
    records = {}
    for block in text.split("\n\n"):
        m = re.search(r"^Handle 0x[0-9A-F]+, DMI type (\d+),", block, re.M)
        if not m or int(m.group(1)) in records:
            continue
        fields = {}
        for line in block.splitlines():
            f = re.match(r"^\t([^\t:][^:]*): (.*)$", line)
            if f:
                fields[f.group(1)] = f.group(2)
        records[int(m.group(1))] = fields
    return records


class WineFirmwareTable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        run = run_started(["wine", CLIENT, "firmware", windows_path(DUMP)],
                          capture_output=True, text=True, timeout=120)
        cls.client = run.stdout
        cls.client_status = run.returncode
        with open(DUMP, "rb") as f:
            cls.answer = f.read()
        dump = DUMP + ".dmidecode"
        dmidecode_dump(cls.answer, dump)
        cls.dmidecode = subprocess.run(["dmidecode", "--from-dump", dump], capture_output=True,
                                       text=True, check=True).stdout
        cls.fields = dict(re.findall(r"^field ([a-z_.]+)=(.*)$", cls.client, re.M))

    def test_client_checks_pass(self):
        self.assertEqual(self.client_status, 0, self.client)

    def test_entry_point_from_the_answer_header(self):
        m = re.search(r"^entry address=(\d+) count=(\d+) length=(\d+) revision=(\d+)$",
                      self.client, re.M)
        self.assertIsNotNone(m, self.client)
        address, count, length, revision = map(int, m.groups())
        self.assertEqual((address, count), (0, 0))
        self.assertEqual(length, struct.unpack_from("<I", self.answer, 4)[0] & 0xFFFF)
        v = re.search(r"^SMBIOS (\d+)\.(\d+)", self.dmidecode, re.M)
        self.assertEqual(revision, int(v.group(1)) * 16 + int(v.group(2)))

    def test_walk_visits_every_structure(self):
        m = re.search(r"^structures (\d+)$", self.client, re.M)
        self.assertEqual(int(m.group(1)), len(re.findall(r"^Handle ", self.dmidecode, re.M)))

    def test_strings_match_dmidecode(self):
        records = dmidecode_records(self.dmidecode)
        checked = 0
        for structure_type, (title, names) in FIELDS.items():
            if structure_type not in records:
                continue
            for dmi_name, field in names.items():
                with self.subTest(field=field):
                    self.assertIn(field, self.fields)
                    expected = records[structure_type].get(dmi_name, NO_STRING)
                    ours = self.fields[field]
                    self.assertEqual(ours if ours else NO_STRING, expected)
                    checked += 1
        self.assertGreater(checked, 0, "no structure of types 0 to 3 in the answer")

    def test_uuid_matches_dmidecode(self):
        uuid = dmidecode_records(self.dmidecode)[1]["UUID"].replace("-", "").lower()
        v = re.search(r"^SMBIOS (\d+)\.(\d+)", self.dmidecode, re.M)
        raw = bytes.fromhex(uuid)
        if (int(v.group(1)), int(v.group(2))) >= (2, 6):  # first three fields little-endian
            raw = raw[3::-1] + raw[5:3:-1] + raw[7:5:-1] + raw[8:]
        self.assertEqual(self.fields["system.uuid"], raw.hex())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
