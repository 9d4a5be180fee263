#!/usr/bin/env python3
"""getwid, getchildwid, winfo and chkstring through the real vxs.exe under
Wine, against the windows of the winlab fixture and against Wine's notepad.

A script checks a table of expressions that must hold and exits with the
number of the first one that does not; the handles it compares with come from
winlab's log, so a result is checked against the exact window expected.
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import vxs_bench  # noqa: E402
from vxs_bench import *  # noqa: E402,F401,F403  (Folder, Run, probe, ...)

WM_CLOSE = 0x0010
WM_COMMAND = 0x0111
STOP_COMMAND = 40001
LONG_60 = "x" * 60


class Lab:
    """winlab with the windows its arguments describe; handles by text."""

    def __init__(self, folder, *layout):
        self.log = folder.file("winlab.log")
        if os.path.exists(self.log):
            os.remove(self.log)
        self.proc = subprocess.Popen([BENCH, "wine", os.path.join(WIN64_BIN, "winlab.exe"), win_path(self.log),
                                      *layout], stdout=subprocess.DEVNULL)
        self.handles = {}
        self.zorder = None

    def wait_shown(self, seconds=20):
        if not wait_for(lambda: "shown" in self.text(), seconds):
            raise AssertionError("winlab did not show its windows: " + self.text())
        for line in self.lines():
            kind, _, rest = line.partition(" ")
            if kind in ("window", "child"):
                name, _, handle = rest.rpartition(" hwnd=")
                self.handles[name] = int(handle, 16)
            elif kind == "zorder":
                self.zorder = rest.split("|")
        return self

    def text(self):
        return read_text(self.log) if os.path.exists(self.log) else ""

    def lines(self):
        return self.text().splitlines()

    def close(self):
        if self.proc.poll() is None:
            for line in self.lines():
                if line.startswith("window "):
                    probe("post", hex(int(line.rpartition("hwnd=")[2], 16)), str(WM_CLOSE), "0", "0")
                    break
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()


class Lookup(RunnerTest):
    """Searches, properties and texts of one set of windows."""

    @classmethod
    def setUpClass(cls):
        cls.folder = Folder("lookup-table")
        cls.lab = Lab(cls.folder,
                      "window", "Lab Setup", "class", "LabA", "at", "-8", "30", "800", "300",
                      "static", "Next >", "panel", "Lab Panel", "Lab Grand", "hiddenstatic", "Lab Hidden Next",
                      "static", LONG_60 + "END",
                      "window", "Lab Ghost", "class", "LabGhost", "hidden", "static", "Next >",
                      "window", "", "class", "LabEmpty",
                      "window", "Lab Setup (2)", "class", "LabB", "static", "< Back Next").wait_shown()

    @classmethod
    def tearDownClass(cls):
        cls.lab.close()

    def test_searches_and_properties(self):
        h = self.lab.handles
        # The preference for the exact title only shows with the other window on top.
        self.assertEqual([t for t in self.lab.zorder if t.startswith("Lab Setup")], ["Lab Setup (2)", "Lab Setup"])
        setup, setup2, panel, grand = h["Lab Setup"], h["Lab Setup (2)"], h["Lab Panel"], h["Lab Grand"]
        checks = [
            # getwid: exact pass first, then the prefix pass, class by the same rule
            "getwid(\"Lab Setup\") == %d" % setup,
            "getwid(\"Lab Setup (\") == %d" % setup2,
            "getwid(\"Lab Setup\", \"LabB\") == %d" % setup2,
            "getwid(\"Lab Setup\", \"\", 0) == %d" % setup2,
            "getwid(\"Lab Setup\", \"Lab\", 0) == %d" % setup2,
            "getwid(\"\", \"LabA\", 0) == %d" % setup,
            # hidden windows and empty titles are never found
            "getwid(\"Lab Ghost\", , 0) == 0",
            "getwid(\"\", \"LabEmpty\", 0) == 0",
            # a child text: a visible descendant's text must begin with it
            "getwid(\"Lab\", , 0, , \"Next\") == %d" % setup,
            "getwid(\"Lab\", , 0, , \"Lab Hidden\") == 0",
            "getwid(\"Lab\", , 0, , \"Back\") == 0",
            # getchildwid: all levels below the parent, never the parent itself
            "getchildwid(%d, \"Lab Grand\") == %d" % (setup, grand),
            "getchildwid(%d, \"Lab P\", \"Stat\") == %d" % (setup, panel),
            "getchildwid(%d, \"Lab Setup\", , 0) == 0" % setup,
            "getchildwid(%d, \"Lab Hidden Next\", , 0) == 0" % setup,
            "getchildwid(%d, \"Lab Grand\", \"Edit\", 0) == 0" % setup,
            "getchildwid(0, \"Lab Setup\", , 0) == 0",
            # winfo: edges and sizes as 32-bit signed numbers widened with their sign
            "winfo(%d, INF_LEFT) == 0 - 8" % setup,
            "winfo(%d, INF_XPOS) < 0" % setup,
            "winfo(%d, INF_TOP) == 30" % setup,
            "winfo(%d, INF_YPOS) == 30" % setup,
            "winfo(%d, 6) == 792" % setup,
            "winfo(%d, INF_BOTTOM) == 330" % setup,
            "winfo(%d, INF_WIDTH) == 800" % setup,
            "winfo(%d, INF_HEIGHT) == 300" % setup,
            "winfo(%d, 12) == 0" % setup,
            "winfo(%d, INF_STATUS) == 1" % setup,
            "winfo(%d, INF_PARENT) == %d" % (grand, panel),
            "winfo(%d, INF_PARENT) == 0" % setup,
            "winfo(%d, INF_CLASSNAME) == \"LabA\"" % setup,
            "winfo(%d, INF_TITLENAME) == \"Lab Setup (2)\"" % setup2,
            # chkstring: begins with, visible descendants only
            "chkstring(%d, \"Next\")" % setup,
            "!chkstring(%d, \"Next\")" % setup2,
            "chkstring(%d, \"< Back\")" % setup2,
            "!chkstring(%d, \"Lab Hidden\")" % setup,
            "chkstring(%d, \"Lab Grand\")" % setup,
            "!chkstring(0, \"Lab\")",
        ]
        run_checks(self, self.folder, [], checks)

    def test_texts_longer_than_60_bytes_are_cut_in_their_variable(self):
        setup = self.lab.handles["Lab Setup"]
        checks = [
            "(s = \"%s0123456789\") != \"\"" % LONG_60,
            "chkstring(%d, s)" % setup,
            "s == \"%s\"" % LONG_60,
            "(s = \"%sabcdefghij\") != \"\"" % LONG_60,
            "getwid(\"Lab Setup\", , 0, , s) == %d" % setup,
            "s == \"%s\"" % LONG_60,
            "!chkstring(%d, \"%sEND!\")" % (setup, LONG_60[:-4]),
        ]
        run_checks(self, self.folder, ["string s;"], checks)


class Waiting(RunnerTest):
    """Rounds, time limits and the stop command, against a window that comes late."""

    def test_short_waits_miss_a_late_window_and_a_long_one_finds_it(self):
        folder = Folder("lookup-late")
        lab = Lab(folder, "delay", "3000", "window", "Lab Late", "panel", "Lab Late Panel", "Lab Late Child")
        try:
            checks = [
                "getwid(\"Lab Late\", , 0) == 0",                # one round only
                "getwid(\"Lab Late\", , 500, UNIT_MSEC) == 0",   # milliseconds, not seconds
                "(w = getwid(\"Lab Late\", , 20)) != 0",
                "getchildwid(w, \"Lab Late Child\", , 1) != 0",
            ]
            run_checks(self, folder, ["ulong w;"], checks)
        finally:
            lab.close()

    def test_wait_infinite_is_unlimited_but_not_once_stored(self):
        # WAIT_INFINITE as written waits past the 30 s limit; the same value
        # kept in a ulong variable is 0xFFFFFFFF, which the limit holds to 30 s.
        folder = Folder("lookup-infinite")
        lab = Lab(folder, "delay", "34000", "window", "Lab Very Late")
        saved = vxs_bench.RUN_TIMEOUT_MS
        vxs_bench.RUN_TIMEOUT_MS = 90000
        try:
            checks = [
                "getwid(\"Lab Very Late\", , WAIT_INFINITE) != 0",
                "(t = WAIT_INFINITE) != 0",
                "getwid(\"Lab Never There\", , t, UNIT_MSEC) == 0",
            ]
            path = folder.script("checks.vxs", checks_script(["ulong t;"], checks))
            assert_checks_pass(self, folder, Run(folder, [win_path(path)], console=True).status(), checks)
        finally:
            vxs_bench.RUN_TIMEOUT_MS = saved
            lab.close()

    def test_stop_command_ends_an_unlimited_wait(self):
        folder = Folder("lookup-stop")
        path = folder.script("wait.vxs", "getwid(\"Lab Never There\", , WAIT_INFINITE);\nexit 7;\n")
        run = Run(folder, [win_path(path)], console=True)
        window = main_window()
        self.assertIsNotNone(window)
        self.assertTrue(run.running())
        probe("post", window, str(WM_COMMAND), str(STOP_COMMAND), "0")
        self.assertEqual(run.status(timeout=20), 0)
        self.assertIsNone(folder.error_log())


class Notepad(RunnerTest):
    """A real 32-bit program: its title is Japanese in the bench's locale."""

    def test_title_class_and_size(self):
        folder = Folder("lookup-notepad")
        key = "HKCU\\Software\\Microsoft\\Notepad"
        for name, value in (("iWindowPosX", 50), ("iWindowPosY", 60), ("iWindowPosDX", 640),
                            ("iWindowPosDY", 480)):
            subprocess.run([BENCH, "wine", "reg", "add", key, "/v", name, "/t", "REG_DWORD", "/d", str(value),
                            "/f"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        notepad = subprocess.Popen([BENCH, "wine", "notepad"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = wait_window("--class", "Notepad")
            self.assertIsNotNone(window)
            _, out = probe("text", window)
            title = bytes.fromhex(out.strip())
            self.assertIn("メモ帳".encode("cp932"), title)
            title = title.decode("cp932")
            checks = [
                "(w = getwid(%s, \"Notepad\", 10)) == %d" % (lit(title), int(window, 16)),
                "winfo(w, INF_CLASSNAME) == \"Notepad\"",
                "winfo(w, INF_TITLENAME) == %s" % lit(title),
                "winfo(w, INF_LEFT) == 50 && winfo(w, INF_TOP) == 60",
                "winfo(w, INF_WIDTH) == 640 && winfo(w, INF_HEIGHT) == 480",
                "getwid(%s, \"Note\", 0) == w" % lit(title[:2]),
            ]
            run_checks(self, folder, ["ulong w;"], checks)
        finally:
            probe("post", window or "0", str(WM_CLOSE), "0", "0")
            notepad.wait(timeout=20)


if __name__ == "__main__":
    unittest.main(verbosity=2)
