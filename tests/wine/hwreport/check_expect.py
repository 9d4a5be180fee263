#!/usr/bin/env python3
"""vxhwreport.exe --expect under Wine with the driver stand-in, on the
snapshot machine and the real-data machines:

- an order that holds (exit 0) and one in which each test kind fails
  (exit 1), line by line with the value each NG line shows;
- the same orders with --from on the report saved with --json, by the
  program alone in a folder without the library, with the same lines;
- --json results, parsed;
- every kind of bad input: exit 2, its message on stderr, nothing on stdout,
  before the library is looked for;
- the example order of docs/vxhwreport.md and the lines it shows.

    check_expect.py REPORT_EXE MACHINES_DIR BUILD_DIR
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from host_cpu import cpuinfo  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_report  # noqa: E402
from check_report import EXPECTED, report, windows_path  # noqa: E402

EXE = MACHINES = BUILD = None
ORDER_LIMIT = 1024 * 1024


SNAPSHOT = "snapshot-pc"
P6T6 = "p6t6-pci-t430-smbios-surface-rsmb"
P8010 = "p8010-pci-t430-smbios-surface-rsmb"


def machines():
    """name: folder of the machines the orders are checked on."""
    return {SNAPSHOT: os.path.join(BUILD, "machines-snapshot", SNAPSHOT),
            P6T6: os.path.join(MACHINES, P6T6), P8010: os.path.join(MACHINES, P8010)}




def stored_document(machine):
    with open(os.path.join(EXPECTED, machine + ".json"), encoding="utf-8") as f:
        return json.load(f)


# The number of PCI functions of each, as its stored document has them.
PCI_COUNT = {m: len(stored_document(m)["pci"]) for m in (SNAPSHOT, P6T6, P8010)}
# All three carry the T430's SMBIOS table (the board at structure 16) and
# 8 GB in two slots; the rest is each machine's own.
COMMON_HOLDS = {
    "/memory/total_mb": {"min": 8192, "max": 8192},
    "/memory/slots": {"count": 2, "all": {"/size_mb": {"equals": 4096}}},
    "/smbios/structures": {"min_count": 40,
                           "any": {"/type": {"equals": 2}, "/product_name": {"equals": "2347A49"}}},
    "/smbios/structures/16/manufacturer": {"contains": "LENOVO", "matches": "^LEN"},
    "/smbios/version": {"equals": "2.7"},
}
HOLDS = {
    SNAPSHOT: {"/pci": {"count": PCI_COUNT[SNAPSHOT],
                        "any": {"/vendor_id": {"equals": "10ec"}, "/class": {"matches": "^02"}}},
               "/drives": {"min_count": 2, "any": {"/model": {"contains": "SAMSUNG"}},
                           "all": {"/device_type": {"max": 5}}}},
    P6T6: {"/pci": {"count": PCI_COUNT[P6T6], "any": {"/vendor_id": {"equals": "10de"}, "/class": {"equals": "0300"}}},
           "/drives": {"count": 0}},
    P8010: {"/pci": {"count": PCI_COUNT[P8010], "any": {"/vendor_id": {"equals": "8086"}, "/class": {"matches": "^02"}}},
            "/drives": {"count": 0}},
}

# (pointer, test, value, what the NG line shows as got); one per test kind,
# and pointers the report lacks. {pci} is the machine's number of functions.
FAILS = [
    ("/memory/total_mb", "equals", 4096, "8192"),
    ("/memory/total_mb", "min", 16384, "8192"),
    ("/memory/total_mb", "max", 4096, "8192"),
    ("/smbios/structures/16/product_name", "contains", "ThinkCentre", '"2347A49"'),
    ("/smbios/structures/16/product_name", "matches", "^23[0-3]", '"2347A49"'),
    ("/pci", "count", 1, "{pci} elements"),
    ("/memory/slots", "min_count", 4, "2 elements"),
    ("/pci", "any", {"/vendor_id": {"equals": "dead"}}, "0 of {pci} elements"),
    ("/memory/slots", "all", {"/size_mb": {"min": 8192}}, "0 of 2 elements"),
    ("/memory/slots/2/size_mb", "equals", 4096, "missing"),
    ("/gpu", "min_count", 1, "missing"),
    ("/memory/total_mb", "contains", "8192", "8192 (not a text)"),
]


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def processor_holds():
    host, count = cpuinfo()
    return {"/processor/vendor": {"equals": host["vendor_id"]},
            "/processor/logical_processors": {"equals": count & 0xFF}}


def holding_order(machine):
    order = dict(COMMON_HOLDS)
    order.update(HOLDS[machine])
    order.update(processor_holds())
    return order


def holding_lines(order):
    return ["OK %s %s %s got " % (pointer, test, compact(value))
            for pointer, tests in order.items() for test, value in tests.items()]


def failing_order():
    order = {}
    for pointer, test, value, _ in FAILS:
        order.setdefault(pointer, {})[test] = value
    return order


def failing_lines(machine):
    # In the order's order: the tests of one pointer together.
    lines = {}
    for pointer, test, value, got in FAILS:
        lines.setdefault(pointer, []).append(
            "NG %s %s %s got %s" % (pointer, test, compact(value), got.format(pci=PCI_COUNT[machine])))
    return [line for group in lines.values() for line in group]


class Folder:
    """A temporary folder with files in it; Windows paths to them."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="vxhwreport-expect-")

    def write(self, name, data):
        full = os.path.join(self.path, name)
        with open(full, "wb") as f:
            f.write(data if isinstance(data, bytes) else json.dumps(data, ensure_ascii=False).encode("utf-8"))
        return windows_path(full)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


def lines_of(out):
    return out.decode("cp932").replace("\r\n", "\n").splitlines()


class ProgramAlone(unittest.TestCase):
    """A folder with a copy of the program and no library beside it."""

    @classmethod
    def setUpClass(cls):
        cls.folder = Folder()
        shutil.copy(EXE, cls.folder.path)
        cls.alone = os.path.join(cls.folder.path, "vxhwreport.exe")

    @classmethod
    def tearDownClass(cls):
        cls.folder.remove()


class Orders(ProgramAlone):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.saved = {}
        for machine, folder in machines().items():
            status, out, err = report("--json", machine=folder)
            assert status == 0, err
            cls.saved[machine] = cls.folder.write(machine + ".json", out)

    def check(self, order, *args, machine=None, exe=None):
        path = self.folder.write("order.json", order)
        return report("--expect", path, *args, machine=machine, exe=exe)

    def each_way(self, machine, order):
        """(status, lines) of this machine, then of its saved report."""
        live = self.check(order, machine=machines()[machine])
        saved = self.check(order, "--from", self.saved[machine], exe=self.alone)
        return [(status, lines_of(out), err) for status, out, err in (live, saved)]

    def test_an_order_that_holds(self):
        for machine in machines():
            order = holding_order(machine)
            for way, (status, lines, err) in zip(("live", "from"), self.each_way(machine, order)):
                with self.subTest(machine=machine, way=way):
                    self.assertEqual((status, err), (0, ""))
                    expected = holding_lines(order)
                    self.assertEqual(len(lines), len(expected), lines)
                    for line, start in zip(lines, expected):
                        self.assertTrue(line.startswith(start), (line, start))

    def test_each_test_kind_failing(self):
        for machine in machines():
            for way, (status, lines, err) in zip(("live", "from"), self.each_way(machine, failing_order())):
                with self.subTest(machine=machine, way=way):
                    self.assertEqual((status, err), (1, ""))
                    self.assertEqual(lines, failing_lines(machine))

    def test_one_failing_test_among_holding_ones(self):
        machine = SNAPSHOT
        order = holding_order(machine)
        order["/drives"] = {"min_count": 2, "all": {"/model": {"contains": "SAMSUNG"}}}
        status, lines, _ = self.each_way(machine, order)[1]
        self.assertEqual(status, 1)
        self.assertIn('NG /drives all {"/model":{"contains":"SAMSUNG"}} got 1 of 9 elements', lines)
        self.assertEqual(sum(line.startswith("NG ") for line in lines), 1, lines)

    def test_json_results(self):
        machine = P8010
        order = failing_order()
        order["/pci"]["min_count"] = 22
        live = self.check(order, "--json", machine=machines()[machine])
        saved = self.check(order, "--json", "--from", self.saved[machine], exe=self.alone)
        for status, out, err in (live, saved):
            self.assertEqual((status, err), (1, ""))
            doc = json.loads(out.decode("utf-8"))
            self.assertEqual(list(doc), ["ok", "results"])
            self.assertIs(doc["ok"], False)
            results = {(r["pointer"], r["test"]): r for r in doc["results"]}
            self.assertEqual(len(results), len(FAILS) + 1)
            for r in doc["results"]:
                self.assertEqual(list(r), ["pointer", "test", "expected", "got", "ok", "missing"])
            self.assertEqual(results[("/pci", "min_count")],
                             {"pointer": "/pci", "test": "min_count", "expected": 22, "got": 22, "ok": True,
                              "missing": False})
            self.assertEqual(results[("/pci", "any")]["got"], 0)
            self.assertEqual(results[("/memory/total_mb", "max")]["got"], 8192)
            self.assertEqual(results[("/smbios/structures/16/product_name", "matches")]["got"], "2347A49")
            self.assertEqual(results[("/gpu", "min_count")], {"pointer": "/gpu", "test": "min_count",
                                                              "expected": 1, "got": None, "ok": False,
                                                              "missing": True})
            self.assertEqual([r["ok"] for r in doc["results"]].count(True), 1)

    def test_texts_in_the_console_code_page(self):
        # The awkward-strings machine's system manufacturer, Japanese with
        # 0x5C trail bytes: CP932 on the lines, UTF-8 in --json.
        machine = os.path.join(BUILD, "machines-report", "awkward-strings")
        name = "株式会社ソフト構成表"
        order = {"/smbios/structures/1/manufacturer": {"equals": name, "contains": "ソフト"}}
        status, out, err = self.check(order, machine=machine)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, ('OK /smbios/structures/1/manufacturer equals "%s" got "%s"\r\n'
                               'OK /smbios/structures/1/manufacturer contains "ソフト" got "%s"\r\n'
                               % (name, name, name)).encode("cp932"))
        status, out, err = self.check(order, "--json", machine=machine)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual([r["got"] for r in json.loads(out.decode("utf-8"))["results"]], [name, name])

    def test_without_the_library(self):
        status, out, err = self.check(failing_order(), exe=self.alone)
        self.assertEqual((status, out), (3, b""))
        self.assertIn("vxhwapi.dll", err)


# (name, file bytes, what stderr says). The program alone runs these: a bad
# order is found before the library is looked for.
BAD_ORDERS = [
    ("not JSON", b'{\n  "/memory/total_mb": {"min": 8192}\n  "/pci": {"count": 1}\n}',
     " is not JSON: parse error at line 3, column 8: syntax error while parsing object - unexpected string literal"),
    ("a name twice", b'{"/drives": {"min_count": 1}, "/drives": {"min_count": 2}}',
     ": '/drives' is given twice in one object"),
    ("not an object", b'[{"/memory/total_mb": {"min": 8192}}]',
     ": an order is a JSON object of pointers and their tests"),
    ("key not a pointer", b'{"memory/total_mb": {"min": 8192}}',
     ": 'memory/total_mb' is not a JSON pointer: JSON pointer must be empty or begin with '/'"),
    ("bad escape in a pointer", b'{"/a~9": {"min": 1}}', ": '/a~9' is not a JSON pointer: escape character '~'"),
    ("unknown test", b'{"/memory/total_mb": {"at_least": 8192}}',
     ": /memory/total_mb: unknown test 'at_least' (tests: equals, min, max"),
    ("test of the wrong type", b'{"/memory/total_mb": {"min": "8 GB"}}', ": /memory/total_mb: 'min' needs a number"),
    ("count not whole", b'{"/drives": {"count": 1.5}}', ": /drives: 'count' needs a whole number from 0"),
    ("tests not an object", b'{"/drives": 2}', ": /drives: its tests are an object such as"),
    ("inner key not a pointer", b'{"/drives": {"any": {"model": {"contains": "SSD"}}}}',
     ": '/drives any model' is not a JSON pointer"),
    ("bad regex", b'{"/processor/brand": {"matches": "Core(TM"}}',
     ': /processor/brand: the regular expression "Core(TM" does not compile'),
    ("invalid UTF-8", b'{"/processor/brand": {"contains": "Pentium\xae"}}', " is not UTF-8 text: line 1, column 43"),
]


class BadInput(ProgramAlone):
    def assert_usage(self, args, message):
        status, out, err = report(*args, exe=self.alone)
        self.assertEqual((status, out), (2, b""), err)
        self.assertIn(message, err)
        self.assertTrue(err.startswith("vxhwreport: "), err)

    def test_bad_orders(self):
        for name, data, message in BAD_ORDERS:
            with self.subTest(name):
                path = self.folder.write("order.json", data)
                self.assert_usage(["--expect", path], path + message)

    def test_order_over_one_megabyte(self):
        padded = b'{"/memory/total_mb": {"min": 8192}}'.ljust(ORDER_LIMIT, b" ")
        path = self.folder.write("exact.json", padded)
        saved = self.folder.write("report.json", {"memory": {"total_mb": 8192}})
        status, out, err = report("--expect", path, "--from", saved, exe=self.alone)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(lines_of(out), ["OK /memory/total_mb min 8192 got 8192"])
        path = self.folder.write("large.json", padded + b" ")
        self.assert_usage(["--expect", path], path + " is larger than 1 MB")

    def test_bad_report_files(self):
        order = self.folder.write("order.json", {"/memory/total_mb": {"min": 8192}})
        report_path = self.folder.write("report.json", b'{"memory": {"total_mb": 8192,}}')
        self.assert_usage(["--expect", order, "--from", report_path],
                          report_path + " is not JSON: parse error at line 1, column 30")
        missing = windows_path(os.path.join(self.folder.path, "none.json"))
        self.assert_usage(["--expect", order, "--from", missing], "cannot read " + missing)
        self.assert_usage(["--expect", missing], "cannot read " + missing)

    def test_command_lines(self):
        order = self.folder.write("order.json", {"/memory/total_mb": {"min": 8192}})
        cases = [(["--expect"], "--expect needs a file name"),
                 (["--expect", order, "--from"], "--from needs a file name"),
                 (["--from", order], "--from goes with --expect"),
                 (["--expect", order, "--from", order, "--section", "pci"], "--section does not go with --from")]
        for args, message in cases:
            with self.subTest(args=args):
                self.assert_usage(args, message)


DOC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "docs", "vxhwreport.md")


def doc_blocks(language):
    with open(DOC, encoding="utf-8") as f:
        return re.findall(r"^```%s\n(.*?)^```$" % language, f.read(), re.M | re.S)


def example_report(brand, drives, cards, boards):
    """A saved report with what the documentation's example order reads."""
    return {"smbios": {"version": "2.7", "structures": [{"handle": 2, "type": 2, "product_name": b}
                                                         for b in boards]},
            "memory": {"total_mb": 16384, "slots": []},
            "processor": {"vendor": "GenuineIntel", "brand": brand, "clock_mhz": None},
            "drives": [{"model": m} for m in drives],
            "network": [{"vendor": v} for v in cards]}


class DocumentedExample(ProgramAlone):
    def test_example_order(self):
        order = [b for b in doc_blocks("json") if '"/memory/total_mb": {"min": 8192}' in b]
        self.assertEqual(len(order), 1)
        path = self.folder.write("order.json", order[0].encode("utf-8"))
        holds = example_report("Intel(R) Core(TM) i7-4770 CPU @ 3.40GHz", ["Samsung SSD 850 EVO 250GB", "WDC WD10EZEX"],
                               ["Realtek PCIe GBE Family Controller", "Intel(R) Ethernet Connection I217-V"],
                               ["P8H67-M PRO"])
        status, out, err = report("--expect", path, "--from", self.folder.write("holds.json", holds), exe=self.alone)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual([line.split()[0] for line in lines_of(out)], ["OK"] * 6)
        # The report behind the lines the documentation shows.
        shown = [b for b in doc_blocks("") if b.startswith("OK /memory/total_mb")]
        self.assertEqual(len(shown), 1)
        fails = example_report("Intel(R) Pentium(R) CPU G2020 @ 2.90GHz", ["ST1000DM003", "WDC WD10EZEX"],
                               ["Realtek", "Intel(R) 82579V Gigabit", "WAN Miniport"], ["P8H61-M"] * 61)
        status, out, err = report("--expect", path, "--from", self.folder.write("fails.json", fails), exe=self.alone)
        self.assertEqual((status, err), (1, ""))
        self.assertEqual(lines_of(out), shown[0].splitlines())


if __name__ == "__main__":
    EXE, MACHINES, BUILD = sys.argv[1:4]
    check_report.EXE = EXE
    unittest.main(argv=sys.argv[:1], verbosity=2)
