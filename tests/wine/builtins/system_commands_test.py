#!/usr/bin/env python3
"""ostype, system, autologon, sleep, beep and exist through the real vxs.exe
under Wine.

Run inside the bench (`bench exec`). Each script reports what it saw through
its exit value; texts are compared as Shift-JIS bytes. `system` really ends
the session of its prefix, so it runs only in a throwaway prefix of its own.
"""
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from vxs_bench import *  # noqa: E402,F401,F403  (Folder, Run, probe, ...)

WRONG_WINDOWS = "この命令は、この Windows のバージョンで実行できません。"
WM_COMMAND = 0x0111
STOP_COMMAND = 40001

WINLOGON = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\Winlogon"


# `reg` runs under the 64-bit loader itself (bench exec), so that each call
# has ended before the next step: `bench wine` with the loader as its program
# returns at once and leaves it running, and a program started right after an
# unfinished `reg add` saw Wine's default version on a loaded machine.


def runner_as_windows(folder, version):
    """A copy of vxs.exe to which Wine reports Windows `version` (a winecfg
    name such as win10), set for that program name alone."""
    name = "vxs-%s.exe" % version
    exe = folder.file(name)
    shutil.copy(folder.exe, exe)
    subprocess.run([BENCH, "exec", WINE64, "reg", "add", r"HKCU\Software\Wine\AppDefaults" + "\\" + name,
                    "/v", "Version", "/d", version, "/f"], stdout=subprocess.DEVNULL, check=True)
    return exe


def autologon_value():
    """AutoAdminLogon as 64-bit programs read it, or None."""
    r = subprocess.run([BENCH, "exec", WINE64, "reg", "query", WINLOGON, "/v", "AutoAdminLogon"],
                       stdout=subprocess.PIPE)
    for line in r.stdout.decode("ascii", "replace").splitlines():
        words = line.split()
        if words[:2] == ["AutoAdminLogon", "REG_SZ"]:
            return " ".join(words[2:])
    return None


class Ostype(RunnerTest):
    def test_version_numbers(self):
        # Wine's own default is Windows 7; the manifest declares Windows 10,
        # so a program told it runs there sees 10.0.
        cases = [(None, 10601), ("win10", 11000), ("winxp", 10501), ("win98", 410)]
        for version, number in cases:
            with self.subTest(version):
                folder = Folder("ostype")
                exe = runner_as_windows(folder, version) if version else None
                self.assertEqual(run_script(folder, "exit (ostype());\n", exe), (number, None))

    def test_autologon_refused_on_the_95_family(self):
        folder = Folder("autologon-98")
        exe = runner_as_windows(folder, "win98")
        self.assertEqual(run_script(folder, "autologon(TRUE);\n", exe), (FAILED_RUN, log_line(folder, 1, WRONG_WINDOWS)))


class Autologon(RunnerTest):
    def tearDown(self):
        subprocess.run([BENCH, "exec", WINE64, "reg", "delete", WINLOGON, "/v", "AutoAdminLogon", "/f"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def test_value_written_and_read_back(self):
        for on, text in [("TRUE", "1"), ("FALSE", "0")]:
            with self.subTest(on):
                folder = Folder("autologon")
                self.assertEqual(run_script(folder, "if (autologon(%s)) exit (1);\nexit (2);\n" % on), (1, None))
                self.assertEqual(autologon_value(), text)


class Sleep(RunnerTest):
    def test_short_waits_return_true(self):
        folder = Folder("sleep")
        script = ("ulong r;\n"
                  "if (sleep(0)) r = r | 1;\n"
                  "if (sleep(50, UNIT_MSEC)) r = r | 2;\n"
                  "if (sleep(0, UNIT_SEC)) r = r | 4;\n"
                  "exit (r);\n")
        self.assertEqual(run_script(folder, script), (7, None))

    def test_waits_take_their_time(self):
        # Measured around the whole run, which the wait is part of: a wait
        # that ends early shows, a slow start can only add to the time.
        # Unit 7 is taken as seconds.
        for call, seconds in (("sleep(500, UNIT_MSEC)", 0.5), ("sleep(2, 7)", 2.0)):
            with self.subTest(call):
                folder = Folder("sleep-time")
                started = time.monotonic()
                self.assertEqual(run_script(folder, "if (%s) exit (1);\nexit (2);\n" % call), (1, None))
                self.assertGreaterEqual(time.monotonic() - started, seconds)

    def test_stop_command_ends_a_long_wait(self):
        folder = Folder("sleep-stop")
        run = Run(folder, [win_path(folder.script("s.vxs", "sleep(600, 7);\nexit (5);\n"))], console=True)
        window = main_window()
        self.assertIsNotNone(window)
        self.assertTrue(run.running())
        probe("post", window, str(WM_COMMAND), str(STOP_COMMAND), "0")
        # The script stops after the wait, before its exit statement.
        self.assertEqual(run.status(), 0)
        self.assertIsNone(folder.error_log())


class ExistAndBeep(RunnerTest):
    def test_results(self):
        folder = Folder("exist")
        script = ("ulong r;\n"
                  "if (exist(%s)) r = r | 1;\n"
                  "if (exist(%s)) r = r | 2;\n"
                  "if (exist(%s)) r = r | 4;\n"
                  "if (beep()) r = r | 8;\n"
                  "exit (r);\n") % (lit(win_path(folder.exe)), lit(win_path(folder.path)),
                                    lit(win_path(folder.file("missing.txt"))))
        # A folder does not open without backup semantics.
        self.assertEqual(run_script(folder, script), (9, None))


class System(RunnerTest):
    """ExitWindowsEx ends every other program of the prefix, so the runner
    calls it in a copy of the bench's template prefix with its own server."""

    def setUp(self):
        self.prefix = os.path.join(WORK, "throwaway-prefix")
        shutil.rmtree(self.prefix, ignore_errors=True)
        subprocess.run(["cp", "-a", os.path.join(os.environ["VX_BENCH_DIR"], "template"), self.prefix], check=True)
        self.env = dict(os.environ, WINEPREFIX=self.prefix)
        subprocess.run(["wineserver", "-p"], env=self.env, check=True, stderr=subprocess.DEVNULL)

    def tearDown(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.prefix, ignore_errors=True)

    def test_log_off_ends_the_other_programs(self):
        folder = Folder("system")
        markers = {name: folder.file(name) for name in ("accepted", "refused")}
        for path in markers.values():
            with open(path, "w"):
                pass
        # The script reports its result by deleting one of two files: a start
        # from a console would not do, as the probe's window ends too.
        script = folder.script("s.vxs", "if (system(PWR_LOGOFF)) rmv(%s);\nelse rmv(%s);\n"
                               % (lit(win_path(markers["accepted"])), lit(win_path(markers["refused"]))))
        notepad = subprocess.Popen(["wine", "notepad"], env=self.env, stderr=subprocess.DEVNULL)
        try:
            found = subprocess.run(["wine", os.path.join(WIN64_BIN, "probe.exe"), "wait-window", "--class", "Notepad",
                                    "--timeout", "20000"], env=self.env, stdout=subprocess.DEVNULL)
            self.assertEqual(found.returncode, 0, "notepad did not open")
            runner = subprocess.run([WINE64, folder.exe, win_path(script)], env=self.env, timeout=60)
            self.assertEqual(runner.returncode, 0)
            self.assertFalse(os.path.exists(markers["accepted"]))
            self.assertTrue(os.path.exists(markers["refused"]))
            notepad.wait(timeout=30)  # ended by the log-off, not by this test
        finally:
            if notepad.poll() is None:
                notepad.kill()
                notepad.wait()
        self.assertIsNone(folder.error_log())


if __name__ == "__main__":
    os.makedirs(WORK, exist_ok=True)
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
