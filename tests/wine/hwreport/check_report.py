#!/usr/bin/env python3
"""vxhwreport.exe under Wine with the driver stand-in:

- on the real-data machines its JSON, read by Python's JSON parser, against
  dmidecode --from-dump of their SMBIOS dump and the lspci listings of their
  PCI trees, and its processor section against this host;
- on the machine of make_report_machines.py, strings that need escaping and
  converting still give valid JSON with every text intact, and the text
  report shows the same texts in the console's code page;
- on the snapshot machine, the real-data machines and that one, the JSON
  document and the text report as stored in expected/ (what the report gave
  before its JSON moved to nlohmann/json), member order included, but for
  the sections that show this host (processor, network), whose members are
  checked (--store in front of the arguments writes expected/ anew, after a
  machine or the library has changed on purpose);
- the drives, network cards and USB devices of the drive, network and USB
  test machines of tests/wine/hwinfo, field by field;
- the exit statuses, with and without the driver service.

- with a stand-in library whose clock is not measured at first, that the
  report asks for it again, three calls at most, and says "not measured".

    check_report.py REPORT_EXE VECTORS_DIR MACHINES_DIR REPORT_MACHINES_DIR BUILD_DIR CARDS_EXE CLOCK_DLL
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from host_cpu import cpuinfo  # noqa: E402
from host_pci import lspci_functions  # noqa: E402
from wine_start import run_started  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_report_machines as awkward  # noqa: E402

EXE = VECTORS = MACHINES = REPORT_MACHINES = BUILD = CARDS = CLOCK_DLL = None
WINE64 = os.environ.get("VX_WINE64", "")  # the bench names its 64-bit loader
PCI_MACHINES = {"p6t6-pci-t430-smbios-surface-rsmb": "tree-asus-p6t6",
                "p8010-pci-t430-smbios-surface-rsmb": "tree-fujitsu-p8010"}
CLOCK_TOLERANCE = 0.03
CLOCK_REPORTS = 3  # reports at most until one has a measured clock
ALL_SECTIONS = ["smbios", "pci", "memory", "processor", "drives", "network", "usb"]
NO_STRING = "Not Specified"  # dmidecode's text for string number 0

# dmidecode's labels of the string fields, by structure type.
DMIDECODE_STRINGS = {
    0: {"Vendor": "vendor", "Version": "version", "Release Date": "release_date"},
    1: {"Manufacturer": "manufacturer", "Product Name": "product_name", "Version": "version",
        "Serial Number": "serial_number"},
    2: {"Manufacturer": "manufacturer", "Product Name": "product_name", "Version": "version",
        "Serial Number": "serial_number"},
    3: {"Manufacturer": "manufacturer", "Version": "version", "Serial Number": "serial_number",
        "Asset Tag": "asset_tag"},
    4: {"Socket Designation": "socket", "Manufacturer": "manufacturer", "Version": "version",
        "Serial Number": "serial_number", "Asset Tag": "asset_tag", "Part Number": "part_number"},
    7: {"Socket Designation": "socket"},
    8: {"Internal Reference Designator": "internal_designator",
        "External Reference Designator": "external_designator"},
    9: {"Designation": "designation"},
    17: {"Locator": "locator", "Bank Locator": "bank_locator", "Manufacturer": "manufacturer",
         "Serial Number": "serial_number", "Asset Tag": "asset_tag", "Part Number": "part_number"},
}


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def set_machine(folder):
    # reg.exe has been seen failing once under a heavily loaded wineserver:
    # a set-up step, so it is tried again before the test gives up.
    command = [WINE64, "reg", "add", r"HKLM\SOFTWARE\VxhwSim", "/v", "MachineDir", "/t", "REG_SZ",
               "/d", windows_path(folder), "/f"]
    for attempt in range(3):
        r = subprocess.run(command, capture_output=True)
        if r.returncode == 0:
            return
        time.sleep(1)
    raise AssertionError("reg add MachineDir failed (%d): %r %r" % (r.returncode, r.stdout, r.stderr))


def report(*args, machine=None, exe=None, env=None):
    """(exit status, stdout bytes, stderr text) of one run; env adds to the
    environment."""
    if machine:
        set_machine(machine)
    run = run_started(["wine", exe or EXE, *args], capture_output=True, timeout=120,
                      env={**os.environ, **(env or {})})
    return run.returncode, run.stdout, run.stderr.decode("utf-8", "replace")


def json_report(*args, machine=None):
    status, out, err = report("--json", *args, machine=machine)
    if status != 0:
        raise AssertionError("exit %d: %s" % (status, err))
    return json.loads(out.decode("utf-8"))


def dmidecode(dump):
    """(version, [(handle, type, length, {label: value})]) of a dump."""
    text = subprocess.run(["dmidecode", "--from-dump", dump], capture_output=True, text=True,
                          check=True).stdout
    version = re.search(r"^SMBIOS (\d+\.\d+) present", text, re.M).group(1)
    structures = []
    for block in text.split("\n\n"):
        m = re.search(r"^Handle 0x([0-9A-F]+), DMI type (\d+), (\d+) bytes", block, re.M)
        if not m:
            continue
        fields = dict(re.findall(r"^\t([^\t:][^:]*): (.*)$", block, re.M))
        structures.append((int(m.group(1), 16), int(m.group(2)), int(m.group(3)), fields))
    return version, structures


def dmidecode_size_mb(text):
    if text == "No Module Installed":
        return 0
    number, unit = text.split()
    return int(number) * {"MB": 1, "GB": 1024}[unit]


def lspci_rows(listing):
    """The functions of an lspci -xxx listing, as the report names their
    fields, from the hexadecimal dumps."""
    rows = []
    for f in sorted(lspci_functions(listing), key=lambda f: (f.bus, f.device, f.function)):
        c = f.config
        u16 = lambda at: "%04x" % f.u16(at)
        rows.append({"bus": f.bus, "device": f.device, "function": f.function,
                     "vendor_id": u16(0), "device_id": u16(2),
                     "class": "%02x%02x" % (c[0x0B], c[0x0A]), "prog_if": "%02x" % c[0x09],
                     "revision": "%02x" % c[0x08], "subsystem_vendor_id": u16(0x2C),
                     "subsystem_id": u16(0x2E)})
    return rows


class RealMachines(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.reports = {m: json_report(machine=os.path.join(MACHINES, m)) for m in PCI_MACHINES}
        cls.version, cls.dmi = dmidecode(os.path.join(VECTORS, "smbios", "dmidecode.bin"))

    def test_every_section_of_this_library(self):
        for machine, doc in self.reports.items():
            self.assertEqual(list(doc), ALL_SECTIONS, machine)

    def test_pci_functions_match_the_listing(self):
        for machine, tree in PCI_MACHINES.items():
            with self.subTest(machine=machine):
                expected = lspci_rows(os.path.join(VECTORS, "pci", tree, "lspci.txt"))
                self.assertEqual(len(self.reports[machine]["pci"]), len(expected))
                for ours, theirs in zip(self.reports[machine]["pci"], expected):
                    self.assertEqual(ours, theirs)

    def test_text_report_lists_each_function_on_a_line(self):
        status, out, err = report("--section", "pci", machine=os.path.join(MACHINES, "p6t6-pci-t430-smbios-surface-rsmb"))
        self.assertEqual(status, 0, err)
        lines = out.decode("cp932").replace("\r\n", "\n").splitlines()
        self.assertEqual(lines[0], "== PCI functions ==")
        expected = ["  %02x:%02x.%x %s: %s:%s (rev %s) (prog-if %s) subsystem %s:%s" % (
            f["bus"], f["device"], f["function"], f["class"], f["vendor_id"], f["device_id"],
            f["revision"], f["prog_if"], f["subsystem_vendor_id"], f["subsystem_id"])
            for f in lspci_rows(os.path.join(VECTORS, "pci", "tree-asus-p6t6", "lspci.txt"))]
        self.assertEqual(lines[1:-1], expected)
        self.assertEqual(lines[-1], "")

    def test_structures_match_dmidecode(self):
        smbios = self.reports["p6t6-pci-t430-smbios-surface-rsmb"]["smbios"]
        self.assertEqual(smbios["version"], self.version)
        self.assertEqual([(s["handle"], s["type"], s["length"]) for s in smbios["structures"]],
                         [(h, t, n) for h, t, n, _ in self.dmi])

    def test_strings_match_dmidecode(self):
        checked = 0
        structures = self.reports["p6t6-pci-t430-smbios-surface-rsmb"]["smbios"]["structures"]
        for ours, (handle, stype, _, fields) in zip(structures, self.dmi):
            for label, key in DMIDECODE_STRINGS.get(stype, {}).items():
                with self.subTest(handle=handle, field=key):
                    if label not in fields:
                        self.assertNotIn(key, ours)
                        continue
                    value = ours[key] if ours[key] is not None else NO_STRING
                    self.assertEqual(value, fields[label])
                    checked += 1
        self.assertGreater(checked, 40)

    def test_numbers_match_dmidecode(self):
        structures = self.reports["p6t6-pci-t430-smbios-surface-rsmb"]["smbios"]["structures"]
        sizes = []
        for ours, (_, stype, _, fields) in zip(structures, self.dmi):
            if stype == 1:
                self.assertEqual(ours["uuid"], fields["UUID"].lower())
            elif stype == 4:
                self.assertEqual(ours["processor_id"], fields["ID"].replace(" ", "").lower())
                self.assertEqual(ours["max_speed"], int(fields["Max Speed"].split()[0]))
            elif stype == 17:
                self.assertEqual(ours["size_mb"], dmidecode_size_mb(fields["Size"]))
                sizes.append((ours["locator"], ours["size_mb"]))
        self.assertTrue(sizes)
        memory = self.reports["p6t6-pci-t430-smbios-surface-rsmb"]["memory"]
        self.assertEqual([(s["locator"], s["size_mb"]) for s in memory["slots"]], sizes)
        self.assertEqual(memory["total_mb"], sum(size for _, size in sizes))

    def test_processor_matches_the_host(self):
        cpu = self.reports["p6t6-pci-t430-smbios-surface-rsmb"]["processor"]
        host, count = cpuinfo()
        self.assertEqual(cpu["vendor"], host["vendor_id"])
        self.assertEqual(cpu["brand"], host["model name"].strip())
        self.assertEqual((cpu["family"], cpu["model"], cpu["stepping"]),
                         (int(host["cpu family"]), int(host["model"]), int(host["stepping"])))
        self.assertEqual(cpu["logical_processors"], count & 0xFF)
        # null is a clock not measured (a busy machine): another report, a
        # few at most, before it is held to the host's figure.
        for attempt in range(CLOCK_REPORTS):
            if cpu["clock_mhz"] is not None:
                break
            cpu = json_report("--section", "processor")["processor"]
        self.assertIsNotNone(cpu["clock_mhz"], "no report of %d measured the clock" % CLOCK_REPORTS)
        mhz = float(host["cpu MHz"])
        self.assertLess(abs(cpu["clock_mhz"] - mhz) / mhz, CLOCK_TOLERANCE,
                        "measured %.1f MHz, host says %.1f MHz" % (cpu["clock_mhz"], mhz))


def ordered(text):
    """A JSON document whose objects are lists of (name, value): comparing
    two compares their members' order too."""
    return json.loads(text, object_pairs_hook=lambda pairs: [(k, v) for k, v in pairs])


# The sections that show this host rather than the machine description.
HOST_SECTIONS = {"processor": "Processor", "network": "Network cards"}
PROCESSOR_KEYS = ["vendor", "brand", "signature", "family", "model", "stepping", "logical_processors",
                  "clock_mhz"]
NETWORK_KEYS = ["vendor", "description", "connected", "speed_mbps", "address"]
EXPECTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "expected")


def stored_machines():
    return {"snapshot-pc": os.path.join(BUILD, "machines-snapshot", "snapshot-pc"),
            awkward.MACHINE: os.path.join(REPORT_MACHINES, awkward.MACHINE),
            **{m: os.path.join(MACHINES, m) for m in PCI_MACHINES}}


def text_without_host(out):
    blocks = re.split(r"(?m)^(?=== )", out.decode("cp932").replace("\r\n", "\n"))
    host = ["== %s ==" % title for title in HOST_SECTIONS.values()]
    return "".join(b for b in blocks if not any(b.startswith(h) for h in host))


def store_documents():
    """Writes expected/ from this build's report, after a machine or the
    library has changed on purpose: check_report.py --store ARGS..."""
    for name, folder in stored_machines().items():
        status, out, err = report("--json", machine=folder)
        assert status == 0, err
        doc = {k: v for k, v in json.loads(out.decode("utf-8")).items() if k not in HOST_SECTIONS}
        with open(os.path.join(EXPECTED, name + ".json"), "w", encoding="utf-8") as f:
            json.dump(doc, f, ensure_ascii=False, indent=1)
            f.write("\n")
        status, out, err = report(machine=folder)
        assert status == 0, err
        with open(os.path.join(EXPECTED, name + ".txt"), "w", encoding="utf-8", newline="") as f:
            f.write(text_without_host(out))


class StoredDocuments(unittest.TestCase):
    def test_json_as_stored(self):
        for name, folder in stored_machines().items():
            with self.subTest(machine=name):
                status, out, err = report("--json", machine=folder)
                self.assertEqual(status, 0, err)
                doc = ordered(out.decode("utf-8"))
                self.assertEqual([k for k, _ in doc], ALL_SECTIONS)
                host = {k: v for k, v in doc if k in HOST_SECTIONS}
                self.assertEqual([k for k, _ in host["processor"]], PROCESSOR_KEYS)
                for card in host["network"]:
                    self.assertEqual([k for k, _ in card], NETWORK_KEYS)
                with open(os.path.join(EXPECTED, name + ".json"), encoding="utf-8") as f:
                    stored = ordered(f.read())
                self.assertEqual([(k, v) for k, v in doc if k not in HOST_SECTIONS], stored)

    def test_text_as_stored(self):
        for name, folder in stored_machines().items():
            with self.subTest(machine=name):
                status, out, err = report(machine=folder)
                self.assertEqual(status, 0, err)
                with open(os.path.join(EXPECTED, name + ".txt"), encoding="utf-8", newline="") as f:
                    self.assertEqual(text_without_host(out), f.read())


class AwkwardStrings(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.machine = os.path.join(REPORT_MACHINES, awkward.MACHINE)
        status, cls.raw, err = report("--json", machine=cls.machine)
        assert status == 0, err
        status, cls.text, err = report(machine=cls.machine)
        assert status == 0, err

    def test_json_is_valid_and_texts_intact(self):
        doc = json.loads(self.raw.decode("utf-8"))  # strict: a raw control byte fails here
        structures = doc["smbios"]["structures"]
        self.assertEqual(doc["smbios"]["version"], "2.7")
        self.assertEqual([s["handle"] for s in structures], [h for _, h, _, _, _ in awkward.STRUCTURES])
        for ours, (stype, handle, _, _, expected) in zip(structures, awkward.STRUCTURES):
            for key, pair in expected.items():
                with self.subTest(type=stype, field=key):
                    self.assertEqual(ours[key], pair[1] if pair else None)
        by_handle = {s["handle"]: s for s in structures}
        for handle, members in awkward.LISTS.items():
            for key, value in members.items():
                with self.subTest(handle=handle, field=key):
                    self.assertEqual(by_handle[handle][key], value)

    def test_escapes_in_the_document(self):
        text = self.raw.decode("utf-8")
        self.assertIn(r'"Vendor \"Q\" \\back\\slash\\"', text)
        # DEL (0x7F) needs no escape in JSON and has none.
        self.assertIn("v1\\u0001\\u0007\\u001f\x7fend\\ttab\\r\\n", text)
        self.assertIn('"株式会社ソフト構成表"', text)  # 0x5C trail bytes are no backslashes

    def test_memory_from_the_library(self):
        memory = json.loads(self.raw.decode("utf-8"))["memory"]
        self.assertEqual(memory["total_mb"], awkward.MEMORY_MB)
        self.assertEqual([(s["locator"], s["size_mb"]) for s in memory["slots"]],
                         [(awkward.LOCATOR[1], awkward.MEMORY_MB)])

    def test_text_report(self):
        text = self.text.decode("cp932").replace("\r\n", "\n")
        titles = re.findall(r"^== (.*) ==$", text, re.M)
        self.assertEqual(titles, ["SMBIOS structures", "PCI functions", "Memory", "Processor", "Drives",
                                  "Network cards", "USB devices"])
        self.assertIn("      manufacturer: 株式会社ソフト構成表\n", text)
        self.assertIn("      product name: ｱｲｳｴｵ\n", text)
        self.assertIn("      version: v1????end?tab??\n", text)
        self.assertIn("      serial number: " + awkward.PATH[1] + "\n", text)
        self.assertIn("== PCI functions ==\n  (none)\n", text)
        self.assertIn("      version: -\n", text)  # a string the board does not give


# The machines of tests/wine/hwinfo/{drives,network,usb}: what their files
# hold, as the report names the fields.
DRIVES = [  # adapter, path, target, bus type, device type, model, firmware, serial
    (0, 0, 0, 11, 0, "WDC WD5000AAKS-00TMA", "12.0", "WD-WCAPW0493929"),
    (0, 0, 1, 11, 0, "ATA SAMSUNG HD501LJ", "CR10", ""),
    (0, 2, 2, 11, 5, "HL-DT-STDVDRAM GH22NS50", "TN01", ""),
    (1, 0, 0, 3, 0, "INTEL SSDSA2CW12", "4PC1", ""),
]
INTEL_IDENTIFY = ("4PC10302", "CVPR109301UZ120LGN")  # firmware and serial of its IDENTIFY
USB = [  # vendor, product, release, strings, USB version, speed: in walk order
    ("0951", "1666", "0100", ("Kingston", "DataTraveler 3.0", "001A4D5F1C7EE120"), "0200", 2),
    ("2109", "2812", "0590", ("", "", ""), "0200", 2),
    ("046d", "c52b", "1201", ("Logitech", "USB Receiver", ""), "0200", 1),
    ("413c", "2107", "0178", ("DELL", "Dell USB Entry Keyboard", ""), "0110", 0),
    ("05e3", "0606", "0702", ("", "USB Hub", ""), "0110", 1),
    ("0461", "4d15", "0200", ("", "", ""), "0200", 1),
    *[("1a40", "0101", "0111", ("", "Chain hub %d" % n, ""), "0200", 2) for n in range(8, 1, -1)],
    ("413c", "2113", "0108", ("", "Keyboard on level 2", ""), "0110", 0),
    ("1a40", "0101", "0111", ("", "Second hub on level 1", ""), "0200", 2),
    ("1a40", "0101", "0111", ("", "Chain hub 1", ""), "0200", 2),
    ("413c", "2113", "0108", ("", "Keyboard on level 1", ""), "0110", 0),
    ("1a40", "0101", "0111", ("", "Second hub on level 0", ""), "0200", 2),
    # Hubs passed over (walked to their end with nothing in their last call).
    ("0781", "5567", "0103", ("SanDisk", "Cruzer Blade", ""), "0200", 2),
    ("1a40", "0101", "0111", ("", "Hub B", ""), "0200", 2),
    ("1a40", "0101", "0111", ("", "Hub A", ""), "0200", 2),
    ("0781", "5567", "0104", ("SanDisk", "Cruzer Blade", ""), "0200", 2),
    ("1a40", "0101", "0111", ("", "Hub C", ""), "0200", 2),
    ("1a40", "0101", "0111", ("", "Hub B", ""), "0200", 2),
    ("1a40", "0101", "0111", ("", "Hub A", ""), "0200", 2),
]
# Registry key, description, service (the card's device), then the card's
# answers: vendor, connected, speed, address. Keys sort before Wine's own.
CARD_LIST = [
    ("0.r1", "Office LAN", "{5B3D2A41-8C7E-4F19-9A2B-3C4D5E6F7A81}",
     "Intel(R) PRO/1000 PT Desktop Adapter", 1, 1000, "00:1b:21:3a:4f:5c"),
    ("0.r2", "Cable out", "{5B3D2A41-8C7E-4F19-9A2B-3C4D5E6F7A82}",
     "Realtek RTL8168C(P)/8111C(P) Family PCI-E Gigabit Ethernet NIC", 0, 0, "00:e0:4c:68:01:02"),
    # a vendor text longer than its field: the library keeps 255 bytes and a NUL
    ("0.r3", "Full vendor", "{5B3D2A41-8C7E-4F19-9A2B-3C4D5E6F7A84}", "V" * 255, 1, 100, None),
]


def list_card(*args):
    return run_started(["wine", CARDS, *args], capture_output=True).returncode


class DeviceSections(unittest.TestCase):
    def machine(self, name, folder):
        return os.path.join(BUILD, "machines-" + name, folder)

    def test_drives_field_by_field(self):
        doc = json_report(machine=self.machine("drives", "drives-pc"))
        got = [(d["adapter"], d["path"], d["target"], d["bus_type"], d["device_type"], d["model"],
                d["firmware"], d["serial"]) for d in doc["drives"]]
        self.assertEqual(got[:3], DRIVES[:3])
        # The Intel SSD: its IDENTIFY reaches the library only through SMART on
        # PhysicalDrive0, which under Wine has been seen both failing and
        # answering from run to run; either answer is whole.
        self.assertEqual(len(got), len(DRIVES))
        self.assertEqual(got[3][:6], DRIVES[3][:6])
        self.assertIn(got[3][6:], [DRIVES[3][6:], INTEL_IDENTIFY])
        self.assertEqual(json_report(machine=self.machine("drives", "no-storage"))["drives"], [])

    def test_usb_field_by_field(self):
        doc = json_report(machine=self.machine("usb", "usb-lab"))
        got = [(u["vendor_id"], u["product_id"], u["release"], (u["manufacturer"], u["product"], u["serial"]),
                u["usb_version"], u["speed"]) for u in doc["usb"]]
        self.assertEqual(got, USB)

    def test_usb_text_report(self):
        status, out, err = report("--section", "usb", "--section", "pci", machine=self.machine("usb", "usb-lab"))
        self.assertEqual(status, 0, err)
        text = out.decode("cp932").replace("\r\n", "\n")
        self.assertIn("== USB devices ==\n", text)
        for vendor, product, _, strings, _, _ in USB:
            self.assertIn(vendor, text)
            self.assertIn(product, text)
            for s in strings:
                self.assertIn(s, text)

    def test_network_field_by_field(self):
        try:
            for key, description, service, *_ in CARD_LIST:
                self.assertEqual(list_card("add", key, description, service), 0)
            doc = json_report(machine=self.machine("network", "net-lab"))
        finally:
            for key, *_ in CARD_LIST:
                list_card("delete", key)
        ours = [c for c in doc["network"] if c["description"] in {card[1] for card in CARD_LIST}]
        self.assertEqual(len(ours), len(CARD_LIST))
        for card, (_, description, _, vendor, connected, speed, address) in zip(ours, CARD_LIST):
            with self.subTest(card=description):
                self.assertEqual((card["description"], card["vendor"], card["connected"]),
                                 (description, vendor, connected))
                if address:
                    self.assertEqual((card["speed_mbps"], card["address"]), (speed, address))
                self.assertRegex(card["address"], r"^[0-9a-f]{2}(:[0-9a-f]{2}){5}$")


class ExitStatus(unittest.TestCase):
    def test_help(self):
        status, out, _ = report("--help")
        self.assertEqual(status, 0)
        self.assertIn(b"--section NAME", out)

    def test_usage_errors(self):
        cases = [(["--bogus"], "unknown option '--bogus'"),
                 (["--section"], "--section needs a section name"),
                 (["--section", "disks"], "unknown section 'disks'"),
                 (["--json", "pci"], "unknown option 'pci'")]
        for args, message in cases:
            with self.subTest(args=args):
                status, out, err = report(*args)
                self.assertEqual(status, 2)
                self.assertIn(message, err)
                self.assertEqual(out, b"")

    def test_sections_limit_the_report(self):
        machine = os.path.join(MACHINES, "p6t6-pci-t430-smbios-surface-rsmb")
        doc = json_report("--section", "processor", "--section", "pci", machine=machine)
        self.assertEqual(list(doc), ["pci", "processor"])
        status, out, err = report("--section", "memory", "--section", "usb", machine=machine)
        self.assertEqual(status, 0)
        self.assertEqual(re.findall(rb"^== (.*) ==", out, re.M), [b"Memory", b"USB devices"])

    def test_without_the_library(self):
        folder = tempfile.mkdtemp(prefix="vxhwreport-")
        try:
            shutil.copy(EXE, folder)
            status, out, err = report("--json", exe=os.path.join(folder, "vxhwreport.exe"))
            self.assertEqual((status, out), (3, b""))
            self.assertIn("vxhwapi.dll", err)
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def test_without_the_service(self):
        # The program and the library without the driver beside them: the
        # service is registered with a missing file and does not start.
        folder = tempfile.mkdtemp(prefix="vxhwreport-")
        try:
            bin_dir = os.path.dirname(os.path.abspath(EXE))
            for name in ("vxhwreport.exe", "vxhwapi.dll"):
                shutil.copy(os.path.join(bin_dir, name), folder)
            exe = os.path.join(folder, "vxhwreport.exe")
            status, out, err = report("--json", exe=exe)
            self.assertEqual(status, 1)
            self.assertIn("driver service could not be started", err)
            doc = json.loads(out.decode("utf-8"))
            self.assertEqual(list(doc), ["smbios", "memory", "processor", "network", "usb"])
            self.assertGreater(doc["memory"]["total_mb"], 0)
            self.assertEqual(doc["memory"]["slots"], [])
            self.assertTrue(doc["processor"]["vendor"])
            # Only the processor asked for: the driver is not needed.
            status, out, err = report("--json", "--section", "processor", exe=exe)
            self.assertEqual((status, err), (0, ""))
        finally:
            shutil.rmtree(folder, ignore_errors=True)
            # The registration the failed start left behind.
            subprocess.run([WINE64, "sc", "delete", "VxhwInfo"], capture_output=True)


class ClockNotMeasured(unittest.TestCase):
    """GetCpuType of the stand-in gives clock 0 for its first FAILS calls,
    then 1000 MHz times the call's number."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="vxhwreport-clock-")
        shutil.copy(EXE, cls.folder)
        shutil.copy(CLOCK_DLL, os.path.join(cls.folder, "vxhwapi.dll"))
        cls.exe = os.path.join(cls.folder, "vxhwreport.exe")
        cls.calls = os.path.join(cls.folder, "calls.txt")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def run_report(self, fails, *args):
        """(exit status, stdout, number of GetCpuType calls)."""
        if os.path.exists(self.calls):
            os.remove(self.calls)
        status, out, err = report(*args, exe=self.exe,
                                  env={"VX_CLOCK_FAILS": str(fails), "VX_CLOCK_CALLS": windows_path(self.calls)})
        self.assertEqual(status, 0, err)
        with open(self.calls) as f:
            return out, len(f.read().splitlines())

    def test_calls_until_measured(self):
        # (calls that fail, the clock reported, calls made)
        for fails, clock, calls in [(0, 1000.0, 1), (1, 2000.0, 2), (2, 3000.0, 3), (3, None, 3), (50, None, 3)]:
            with self.subTest(fails=fails):
                out, made = self.run_report(fails, "--json")
                processor = json.loads(out.decode("utf-8"))["processor"]
                self.assertEqual((processor["clock_mhz"], made), (clock, calls))
                self.assertEqual(processor["brand"], "Stand-in CPU, call %d" % (1 if clock is None else calls))

    def test_text_says_not_measured(self):
        out, _ = self.run_report(3)
        text = out.decode("cp932").replace("\r\n", "\n")
        self.assertIn("\n  clock mhz: not measured\n", text)
        out, _ = self.run_report(2)
        self.assertIn("\n  clock mhz: 3000.0\n", out.decode("cp932").replace("\r\n", "\n"))


if __name__ == "__main__":
    store = sys.argv[1:2] == ["--store"]
    args = sys.argv[2:] if store else sys.argv[1:]
    EXE, VECTORS, MACHINES, REPORT_MACHINES, BUILD, CARDS, CLOCK_DLL = args[:7]
    if store:
        store_documents()
    else:
        unittest.main(argv=sys.argv[:1], verbosity=2)
