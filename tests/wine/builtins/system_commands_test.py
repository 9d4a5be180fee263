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

ARG_TYPE = "引数の型が異なります。"
WRONG_WINDOWS = "この命令は、この Windows のバージョンで実行できません。"
FAILED_RUN = 1005
WM_COMMAND = 0x0111
STOP_COMMAND = 40001

WINE64 = "/usr/lib/wine/wine64"
WINLOGON = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\Winlogon"


def lit(path):
    """A script string literal of a Windows path."""
    return '"%s"' % path.replace("\\", "\\\\")


def run_script(folder, text, exe=None):
    """Runs `text` from a console; returns (exit status, error log or None)."""
    script = win_path(folder.script("t.vxs", text))
    status_file = folder.file("t.status")
    subprocess.run([BENCH, "wine", "probe64", "console", "--status-file", status_file, "--",
                    win_path(exe or folder.exe), script], stdout=subprocess.DEVNULL, timeout=120)
    return int(read_text(status_file).strip()), folder.error_log()


def log_line(folder, line, message):
    return ("[%s] [LINE# = %d] %s\r\n" % (win_path(folder.file("t.vxs")), line, message)).encode("cp932")


def runner_as_windows(folder, version):
    """A copy of vxs.exe to which Wine reports Windows `version` (a winecfg
    name such as win10), set for that program name alone."""
    name = "vxs-%s.exe" % version
    exe = folder.file(name)
    shutil.copy(folder.exe, exe)
    subprocess.run([BENCH, "wine", WINE64, "reg", "add", r"HKCU\Software\Wine\AppDefaults" + "\\" + name,
                    "/v", "Version", "/d", version, "/f"], stdout=subprocess.DEVNULL, check=True)
    return exe


def autologon_value():
    """AutoAdminLogon as 64-bit programs read it, or None."""
    r = subprocess.run([BENCH, "wine", WINE64, "reg", "query", WINLOGON, "/v", "AutoAdminLogon"],
                       stdout=subprocess.PIPE)
    for line in r.stdout.decode("ascii", "replace").splitlines():
        words = line.split()
        if words[:2] == ["AutoAdminLogon", "REG_SZ"]:
            return " ".join(words[2:])
    return None


class Ostype(unittest.TestCase):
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


class Autologon(unittest.TestCase):
    def tearDown(self):
        subprocess.run([BENCH, "wine", WINE64, "reg", "delete", WINLOGON, "/v", "AutoAdminLogon", "/f"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def test_value_written_and_read_back(self):
        for on, text in [("TRUE", "1"), ("FALSE", "0")]:
            with self.subTest(on):
                folder = Folder("autologon")
                self.assertEqual(run_script(folder, "if (autologon(%s)) exit (1);\nexit (2);\n" % on), (1, None))
                self.assertEqual(autologon_value(), text)


class Sleep(unittest.TestCase):
    def test_short_waits_return_true(self):
        folder = Folder("sleep")
        script = ("ulong r;\n"
                  "if (sleep(0)) r = r | 1;\n"
                  "if (sleep(50, UNIT_MSEC)) r = r | 2;\n"
                  "if (sleep(0, UNIT_SEC)) r = r | 4;\n"
                  "exit (r);\n")
        self.assertEqual(run_script(folder, script), (7, None))

    def test_stop_command_ends_a_long_wait(self):
        folder = Folder("sleep-stop")
        # Unit 7 means seconds: were it milliseconds, the script would have
        # reached its exit before the check that it still runs.
        run = Run(folder, [win_path(folder.script("s.vxs", "sleep(600, 7);\nexit (5);\n"))], console=True)
        window = main_window()
        self.assertIsNotNone(window)
        time.sleep(1)
        self.assertTrue(run.running())
        probe("post", window, str(WM_COMMAND), str(STOP_COMMAND), "0")
        # The script stops after the wait, before its exit statement.
        self.assertEqual(run.status(), 0)
        self.assertIsNone(folder.error_log())


class ExistAndBeep(unittest.TestCase):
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


class ArgumentErrors(unittest.TestCase):
    def test_counts_and_types(self):
        # None of these reaches ExitWindowsEx: system fails before it.
        cases = [
            ("ostype(1)", "引数が多すぎます。(1/0)"),
            ("beep(1)", "引数が多すぎます。(1/0)"),
            ("system()", "引数が足りません。(0/1)"),
            ("system(1, 2)", "引数が多すぎます。(2/1)"),
            ('system("1")', ARG_TYPE),
            ("system(TRUE)", ARG_TYPE),
            ("autologon()", "引数が足りません。(0/1)"),
            ("autologon(1)", ARG_TYPE),
            ("sleep()", "引数が足りません。(0/1)"),
            ("sleep(1, 1, 1)", "引数が多すぎます。(3/2)"),
            ('sleep("1")', ARG_TYPE),
            ("sleep(1, TRUE)", ARG_TYPE),
            ("exist()", "引数が足りません。(0/1)"),
            ("exist(1)", ARG_TYPE),
        ]
        for call, message in cases:
            with self.subTest(call):
                folder = Folder("system-args")
                self.assertEqual(run_script(folder, call + ";\n"), (FAILED_RUN, log_line(folder, 1, message)))


class System(unittest.TestCase):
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
