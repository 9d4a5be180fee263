#!/usr/bin/env python3
"""VXCInst.exe under Wine: which installer it starts, what it passes on,
when it waits and what it returns, and every message box it shows.

The bench's prefix is 64-bit, so the 32-bit launcher runs under WOW64 and
must take the "OS64" entry; the Windows32 group runs it in a 32-bit prefix of
its own, where it must take the "OS32" entry. Each test has its own folder with a copy of the
launcher, its VXCInst.ini and copies of the installer stand-ins
(tests/fixtures/installers), which log their command line to NAME.log and
exit with the code in NAME.cfg.

    launcher_test.py [unittest arguments, e.g. a class name]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from wine_start import started  # noqa: E402

BENCH = os.environ["VX_BENCH"]
WIN32_BIN = os.environ["VX_WIN32_BIN"]
WIN64_BIN = os.environ["VX_WIN64_BIN"]
RUNS = os.path.join(os.environ["VX_BENCH_DIR"], "launcher-runs")

LAUNCHER = "VXCInst.exe"
SETTINGS = "VXCInst.ini"
STANDIN = {32: "setup-standin32.exe", 64: "setup-standin64.exe"}
INSTALLER_CODE = 4660  # above 255, so the whole 32-bit status has to come through
IDOK = 1
BOX_TIMEOUT_MS = "30000"
# How long a launcher that does not wait may take: far less than a held
# stand-in stays (30 s), so a launcher that waits shows up as a timeout.
NO_WAIT_TIMEOUT_MS = "15000"

CAPTION = "VXCInst エラー"
ENDS = "\r\n\r\n終了します。\r\n"
MESSAGES = {
    "invalid_option": "無効なオプションが指定されました。\r\n"
                      "オプション指定した場合、-hidden または -autoinstallのみ有効です。" + ENDS,
    "no_settings": "VXCInst.iniファイルがありません。" + ENDS,
    "no_entry_64": "64bit OS用の定義がありません。" + ENDS,
    "no_file_64": "64bit OS用のファイルがありません。" + ENDS,
    "no_entry_32": "32bit OS用の定義がありません。" + ENDS,
    "no_file_32": "32bit OS用のファイルがありません。" + ENDS,
}
RUN_ERROR_CAPTION = "実行エラー"
RUN_ERROR = "ファイル実行に失敗しました。\r\n%s\r\n\r\n%s\r\n"
ERROR_BAD_EXE_FORMAT = 193


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Result:
    def __init__(self, returncode, stdout):
        self.returncode, self.stdout = returncode, stdout


def bench_wine(*args, cwd=None, timeout=120, env=None):
    """Runs a Windows program (in the bench, or with env in a prefix of a
    test's own, where "probe32" is the 32-bit probe); its output goes through
    a file, since every program it starts (an installer that keeps running)
    would hold a pipe open. Bytes that are not UTF-8 are kept visible rather
    than ending the test. A program that Wine could not start at all (as
    happens on a loaded machine) ran nothing and is started again."""
    def run_once():
        with tempfile.TemporaryFile("w+", errors="replace") as out:
            r = subprocess.run(wine_command(args, env), cwd=cwd, env=env, stdout=out, stderr=subprocess.DEVNULL,
                               timeout=timeout)
            out.seek(0)
            result = Result(r.returncode, out.read())
        return result, result.stdout
    return started(run_once, args[0])


def wine_command(args, env=None):
    if env is None:
        return [BENCH, "wine", *args]
    return ["wine", *[os.path.join(WIN32_BIN, "probe.exe") if a == "probe32" else a for a in args]]


def exit_status(probe_output):
    """The whole exit status the probe reported, or None on its timeout."""
    m = re.search(r"^exit=(-?\d+)$", probe_output, re.M)
    return int(m.group(1)) if m else None


class Folder:
    """One test's folder: the launcher, its settings and installer stand-ins."""

    def __init__(self, name):
        self.path = os.path.join(RUNS, name)
        shutil.rmtree(self.path, ignore_errors=True)
        os.makedirs(self.path)
        shutil.copy(os.path.join(WIN32_BIN, LAUNCHER), self.path)
        self.launcher = winpath(os.path.join(self.path, LAUNCHER))

    def file(self, name):
        return os.path.join(self.path, name)

    def standin(self, bits, name=None, code=0, hold=False):
        """Copies a stand-in in; returns its Windows path."""
        name = name or STANDIN[bits]
        shutil.copy(os.path.join(WIN64_BIN if bits == 64 else WIN32_BIN, STANDIN[bits]), self.file(name))
        base = self.file(os.path.splitext(name)[0])
        with open(base + ".cfg", "w") as f:
            f.write("exit %d\n" % code)
            if hold:
                f.write("hold\n")
        return winpath(self.file(name))

    def settings(self, text):
        with open(self.file(SETTINGS), "wb") as f:
            f.write(text.replace("\n", "\r\n").encode("cp932"))

    def log(self, name):
        """The stand-in's log as {key: value} plus "end" when it finished; None if it never ran."""
        path = self.file(os.path.splitext(name)[0] + ".log")
        if not os.path.exists(path):
            return None
        entries = {}
        with open(path, encoding="utf-8") as f:
            for line in f.read().splitlines():
                key, _, value = line.partition("=")
                entries[key] = value
        return entries

    def wait_log(self, name, key, seconds=20):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            entries = self.log(name)
            if entries is not None and key in entries:
                return entries
            time.sleep(0.05)
        return self.log(name)

    def release(self, name):
        open(self.file(os.path.splitext(name)[0] + ".go"), "w").close()


def double_click(folder, *options, timeout=NO_WAIT_TIMEOUT_MS):
    """Started as from the desktop: the probe's child, not a prompt's."""
    r = bench_wine("probe64", "start", "--timeout", timeout, "--", folder.launcher, *options, cwd=folder.path)
    return exit_status(r.stdout)


def from_prompt(folder, *options, timeout=NO_WAIT_TIMEOUT_MS):
    """Typed at a command prompt: cmd.exe is the parent and hands its status back."""
    r = bench_wine("probe64", "console", "--timeout", timeout, "--", "cmd", "/c", folder.launcher, *options,
                   cwd=folder.path)
    return exit_status(r.stdout)


def settings_64(path, extra=""):
    return "[OS64]\nexe=%s\n%s" % (path, extra)


class Starts(unittest.TestCase):
    """Which installer runs, with what, and whether the launcher waits."""

    def folder(self):
        return Folder(self.id().rsplit(".", 1)[-1])

    def assert_no_wait(self, folder, status, args):
        """The launcher came back with 0 while the held installer still runs."""
        name = STANDIN[64]
        self.assertEqual(status, 0)
        entries = folder.wait_log(name, "args")
        self.assertIsNotNone(entries, "the installer did not run")
        self.assertEqual(entries["args"], args)
        self.assertNotIn("end", entries, "the launcher waited for the installer")
        folder.release(name)
        self.assertIn("end", folder.wait_log(name, "end"))

    def test_without_option_starts_installer_bare_and_returns_at_once(self):
        for start in (double_click, from_prompt):
            with self.subTest(start=start.__name__):
                f = self.folder()
                f.settings(settings_64(f.standin(64, code=INSTALLER_CODE, hold=True)))
                self.assert_no_wait(f, start(f), "")

    def test_autoinstall_from_prompt_waits_and_returns_installer_code(self):
        for option in ("-AutoInstall", "-autoinstall", "-AUTOINSTALL"):
            with self.subTest(option=option):
                f = self.folder()
                f.settings(settings_64(f.standin(64, code=INSTALLER_CODE)))
                self.assertEqual(from_prompt(f, option), INSTALLER_CODE)
                entries = f.log(STANDIN[64])
                self.assertEqual(entries["args"], option)
                self.assertIn("end", entries)

    def test_only_first_word_counts(self):
        f = self.folder()
        f.settings(settings_64(f.standin(64, code=INSTALLER_CODE)))
        self.assertEqual(from_prompt(f, "-AutoInstall", "extra", "words"), INSTALLER_CODE)
        self.assertEqual(f.log(STANDIN[64])["args"], "-AutoInstall")
        f = self.folder()
        f.settings(settings_64(f.standin(64, code=INSTALLER_CODE, hold=True)))
        self.assert_no_wait(f, from_prompt(f, "-Hidden", "extra", "words"), "-Hidden")

    def test_options_that_do_not_wait(self):
        cases = [
            (double_click, "-autoinstall"),  # not from a prompt
            (double_click, "-hidden"),
            (from_prompt, "-hidden"),
        ]
        for start, option in cases:
            with self.subTest(start=start.__name__, option=option):
                f = self.folder()
                f.settings(settings_64(f.standin(64, code=INSTALLER_CODE, hold=True)))
                self.assert_no_wait(f, start(f, option), option)

    def test_parent_name_decides_prompt(self):
        # The probe copied under a prompt's name becomes the launcher's parent.
        cases = [("powershell.exe", True), ("PowerShell.exe", True), ("pwsh.exe", False), ("mycmd.exe", False)]
        for parent, waits in cases:
            with self.subTest(parent=parent):
                f = self.folder()
                f.settings(settings_64(f.standin(64, code=INSTALLER_CODE, hold=not waits)))
                shutil.copy(os.path.join(WIN64_BIN, "probe.exe"), f.file(parent))
                r = bench_wine(f.file(parent), "start", "--timeout", NO_WAIT_TIMEOUT_MS, "--", f.launcher,
                               "-autoinstall", cwd=f.path)
                if waits:
                    self.assertEqual(exit_status(r.stdout), INSTALLER_CODE)
                    self.assertIn("end", f.log(STANDIN[64]))
                else:
                    self.assert_no_wait(f, exit_status(r.stdout), "-autoinstall")

    def test_64_bit_windows_takes_os64_entry(self):
        f = self.folder()
        os32, os64 = f.standin(32, code=32), f.standin(64, code=64)
        f.settings("[OS32]\nexe=%s\n[OS64]\nexe=%s\n" % (os32, os64))
        self.assertEqual(from_prompt(f, "-autoinstall"), 64)
        self.assertEqual(f.log(STANDIN[64])["bits"], "64")
        self.assertIsNone(f.log(STANDIN[32]), "the 32-bit installer ran")

    def test_relative_path_is_taken_from_current_directory(self):
        # The launcher and its settings in one folder, the installer in the
        # folder the launcher is started in.
        f = self.folder()
        here = Folder(self.id().rsplit(".", 1)[-1] + "_cwd")
        here.standin(64, code=INSTALLER_CODE)
        f.standin(64, code=1)  # the same name beside the settings must not be taken
        f.settings(settings_64(STANDIN[64]))
        r = bench_wine("probe64", "console", "--", "cmd", "/c", f.launcher, "-autoinstall", cwd=here.path)
        self.assertEqual(exit_status(r.stdout), INSTALLER_CODE)
        self.assertIsNone(f.log(STANDIN[64]))

    def test_entry_of_259_characters_is_used_whole(self):
        f = self.folder()
        f.standin(64, code=INSTALLER_CODE)
        path = ".\\" * 120 + STANDIN[64]
        self.assertEqual(len(path), 259)
        f.settings(settings_64(path))
        self.assertEqual(from_prompt(f, "-autoinstall"), INSTALLER_CODE)


def run_to_box(test, folder, options=(), from_a_prompt=False, probe="probe64", env=None):
    """Starts the launcher, reads the box it shows, presses OK; returns
    (caption, text). A launcher started from a prompt runs under cmd /c."""
    how = ["console", "--timeout", "30000", "--", "cmd", "/c"] if from_a_prompt else ["start", "--timeout", "30000",
                                                                                       "--"]
    with tempfile.TemporaryFile("w+", errors="replace") as launcher_out:
        launcher = subprocess.Popen(wine_command([probe, *how, folder.launcher, *options], env), cwd=folder.path,
                                    env=env, stdout=launcher_out, stderr=subprocess.DEVNULL)
        box = None
        try:
            box = bench_wine(probe, "msgbox", "--timeout", BOX_TIMEOUT_MS, "--press", str(IDOK), env=env)
        finally:
            launcher.wait(timeout=60)
            launcher_out.seek(0)
            out = launcher_out.read()
            if box is None or box.returncode != 0 or exit_status(out) != 0:
                dismiss_boxes(probe, env)
    fields = dict(line.partition("=")[::2] for line in box.stdout.splitlines())
    test.assertEqual(box.returncode, 0, "no message box: " + box.stdout)
    test.assertEqual(exit_status(out), 0, "after the box: " + out)
    return (bytes.fromhex(fields["caption"]).decode("cp932"), bytes.fromhex(fields["text"]).decode("cp932"))


def check_missing_entry(test, missing, present):
    """The box for the OS<missing> entry absent in each way while the other
    one names an installer, which is not run."""
    entry, other = "[OS%d]" % missing, "[OS%d]\nexe=%%s\n" % present
    cases = {
        "no_section": other,
        "no_key": other + entry + "\nfile=setup.exe\n",
        "empty": other + entry + "\nexe=\n",
    }
    for name, text in cases.items():
        with test.subTest(case=name):
            f = test.folder("_" + name)
            f.settings(text % f.standin(present))
            test.assertEqual(test.run_to_box(f), (CAPTION, MESSAGES["no_entry_%d" % missing]))
            test.assertIsNone(f.log(STANDIN[present]), "the %d-bit installer ran" % present)


def dismiss_boxes(probe="probe64", env=None):
    """Presses every message box still open. A launcher whose box a failed
    check left open would otherwise hand that box to the next check, which
    then presses the wrong one and fails in turn."""
    for _ in range(10):
        if bench_wine(probe, "msgbox", "--timeout", "0", "--press", str(IDOK), env=env).returncode != 0:
            return


class MessageBoxes(unittest.TestCase):
    """Every error box: exact caption and text, pressed, and then exit 0."""

    def run_to_box(self, folder, options=(), start=double_click):
        return run_to_box(self, folder, options, start is not double_click)

    def folder(self, suffix=""):
        return Folder(self.id().rsplit(".", 1)[-1] + suffix)

    def test_invalid_options(self):
        options = [("-install",), ("-hiddenx",), ("/hidden",), ("-hidden,",), ("x" * 40,), ("-hidden" + "x" * 60,)]
        for i, option in enumerate(options):
            with self.subTest(option=option):
                f = self.folder(str(i))
                f.settings(settings_64(f.standin(64)))
                self.assertEqual(self.run_to_box(f, option, start=from_prompt), (CAPTION, MESSAGES["invalid_option"]))
                self.assertIsNone(f.log(STANDIN[64]), "the installer ran")

    def test_missing_settings_file(self):
        f = self.folder()
        f.standin(64)
        self.assertEqual(self.run_to_box(f), (CAPTION, MESSAGES["no_settings"]))

    def test_missing_64_bit_entry_even_with_32_bit_set(self):
        check_missing_entry(self, 64, 32)

    def test_missing_64_bit_file(self):
        # A value that does not fit the 260-character entry is not cut into a
        # shorter path: here the first 259 characters name a real installer.
        fits = ".\\" * 120 + STANDIN[64]
        cases = {
            "no_such_file": lambda f: winpath(f.file("setup64.exe")),
            "folder": lambda f: winpath(f.path),
            "too_long_by_one": lambda f: fits + "x",
            "far_too_long": lambda f: fits + "x" * 300,
        }
        for name, value in cases.items():
            with self.subTest(case=name):
                f = self.folder("_" + name)
                f.standin(64)
                f.settings(settings_64(value(f)))
                self.assertEqual(self.run_to_box(f), (CAPTION, MESSAGES["no_file_64"]))
                self.assertIsNone(f.log(STANDIN[64]), "an installer ran")

    def test_start_failure_shows_path_and_system_text(self):
        f = self.folder()
        with open(f.file("broken.exe"), "w") as bad:
            bad.write("not a program\n")
        path = winpath(f.file("broken.exe"))
        f.settings(settings_64(path))
        system = bench_wine(os.path.join(WIN32_BIN, "launcher-syserr.exe"), str(ERROR_BAD_EXE_FORMAT))
        self.assertEqual(system.returncode, 0)
        system_text = bytes.fromhex(system.stdout.strip()).decode("cp932")
        self.assertTrue(system_text.strip())
        self.assertEqual(self.run_to_box(f, ("-autoinstall",), start=from_prompt),
                         (RUN_ERROR_CAPTION, RUN_ERROR % (path, system_text)))


class Windows32(unittest.TestCase):
    """On 32-bit Windows: a 32-bit prefix of this group's own (made from a
    cached template) with its own wineserver, on the bench's display."""

    @classmethod
    def setUpClass(cls):
        cls.prefix = os.path.join(RUNS, "prefix32")
        subprocess.run([BENCH, "prefix32", cls.prefix], check=True, timeout=600)
        cls.env = dict(os.environ, WINEPREFIX=cls.prefix, WINEARCH="win32")
        subprocess.run(["wineserver", "-p"], env=cls.env, check=True, stderr=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=cls.env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=cls.env, stderr=subprocess.DEVNULL)
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def folder(self, suffix=""):
        return Folder("w32_" + self.id().rsplit(".", 1)[-1] + suffix)

    def test_32_bit_windows_takes_os32_entry(self):
        self.assertEqual(bench_wine("probe32", "acp", env=self.env).stdout.strip(), "932")
        f = self.folder()
        os32, os64 = f.standin(32, code=INSTALLER_CODE), f.standin(64, code=64)
        f.settings("[OS32]\nexe=%s\n[OS64]\nexe=%s\n" % (os32, os64))
        r = bench_wine("probe32", "console", "--timeout", NO_WAIT_TIMEOUT_MS, "--", "cmd", "/c", f.launcher,
                       "-autoinstall", cwd=f.path, env=self.env)
        self.assertEqual(exit_status(r.stdout), INSTALLER_CODE, r.stdout)
        self.assertEqual(f.log(STANDIN[32])["bits"], "32")
        self.assertEqual(f.log(STANDIN[32])["args"], "-autoinstall")
        self.assertIsNone(f.log(STANDIN[64]), "the 64-bit installer ran")

    def run_to_box(self, folder):
        return run_to_box(self, folder, probe="probe32", env=self.env)

    def test_missing_32_bit_entry_even_with_64_bit_set(self):
        check_missing_entry(self, 32, 64)

    def test_missing_32_bit_file(self):
        f = self.folder()
        f.standin(64)
        f.settings("[OS32]\nexe=%s\n[OS64]\nexe=%s\n" % (winpath(f.file("setup32.exe")), winpath(f.file(STANDIN[64]))))
        self.assertEqual(self.run_to_box(f), (CAPTION, MESSAGES["no_file_32"]))
        self.assertIsNone(f.log(STANDIN[64]), "an installer ran")


if __name__ == "__main__":
    unittest.main(verbosity=2)
