#!/usr/bin/env python3
"""What the Wine tests of the real vxs.exe share: each test's own folder with a
copy of the program, runs started through the probe the way a technician
starts them, and the probe's answers (texts as Shift-JIS bytes in hex).

Import it with the folder of this file on sys.path; the tests run inside the
bench (`bench exec`), which sets the environment read here.
"""
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

from wine_start import START_RETRY_PAUSE, START_TRIES, not_started

BENCH = os.environ.get("VX_BENCH", "")
WIN64_BIN = os.environ.get("VX_WIN64_BIN", "")
WIN32_BIN = os.environ.get("VX_WIN32_BIN", "")
WINE64 = os.environ.get("VX_WINE64", "")  # the bench's 64-bit loader
WORK = os.path.join(os.environ.get("VX_BENCH_DIR", "/tmp"), "runner-tests")

IDOK = 1
RUN_TIMEOUT_MS = 30000
RUNNER_CLASS = "VXSCRIPT"
# What a check script exits with when every check held: not 0, which a second
# runner started from a console gives at once while another one runs.
CHECKS_PASSED = 4242
FAILED_RUN = 1005
STARTED = re.compile(r"^started pid=\d+\r?$", re.M)


def win_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# Probe commands that only look. Wine's debugger reports a crash on the
# crashed program's output ("Unhandled exception: ..."); the probe has crashed
# inside Wine's own libraries while listing another process's windows, so a
# looking command that crashed is run again. A command with an effect never is.
PROBE_LOOKS = {"children", "text", "pid", "focus", "geometry", "extent", "foreground", "desktop", "acp",
               "wait-window"}
PROBE_TRIES = 3
CRASH_REPORT = "Unhandled exception:"


def probe(*args, timeout=60):
    """Runs the 64-bit probe; returns (exit status, stdout)."""
    for _ in range(PROBE_TRIES):
        r = subprocess.run([BENCH, "wine", "probe64", *args], stdout=subprocess.PIPE, timeout=timeout)
        out = r.stdout.decode("ascii", "replace")
        # A start that Wine's loader refused (wine_start.py) ran nothing of
        # the probe, so any command, also one with an effect, is run again.
        if not_started(out):
            sys.stderr.write("probe %s did not start (status %d), run again after a pause\n" % (args[0], r.returncode))
            time.sleep(START_RETRY_PAUSE)
            continue
        if CRASH_REPORT not in out or args[0] not in PROBE_LOOKS:
            break
        sys.stderr.write("probe %s crashed (status %d), run again; its output:\n%s\n" % (args[0], r.returncode, out))
    return r.returncode, out


def field(output, name):
    for line in output.splitlines():
        if line.startswith(name + "="):
            return line[len(name) + 1:]
    return None


class Folder:
    """A test's own folder with a copy of vxs.exe (and the stand-in, if asked)."""

    def __init__(self, name, lock_library=None):
        self.path = os.path.join(WORK, name)
        shutil.rmtree(self.path, ignore_errors=True)
        os.makedirs(self.path)
        self.exe = os.path.join(self.path, "vxs.exe")
        shutil.copy(os.path.join(WIN64_BIN, "vxs.exe"), self.exe)
        if lock_library:
            shutil.copy(os.path.join(WIN64_BIN, lock_library), os.path.join(self.path, "vxskm.dll"))

    def file(self, name):
        return os.path.join(self.path, name)

    def script(self, name, text):
        path = self.file(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(text.encode("cp932") if isinstance(text, str) else text)
        return path

    def error_log(self):
        path = self.file("vxs_error.log")
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def lock_log(self):
        path = self.file("vxskm.log")
        if not os.path.exists(path):
            return []
        with open(path, "rb") as f:
            return f.read().decode("ascii").splitlines()


class Run:
    """vxs.exe started through the probe in the background."""

    def __init__(self, folder, args, console, tag="run", exe=None):
        self.status_file = folder.file(tag + ".status")
        if os.path.exists(self.status_file):
            os.remove(self.status_file)
        # What the probe says ("started pid=N" once the program runs) goes
        # to a file: a program that the script leaves running must not hold
        # the test's output open (the test runner would wait for it).
        self.said_file = folder.file(tag + ".probe")
        how = "console" if console else "start"
        with open(self.said_file, "wb") as said:
            self.proc = subprocess.Popen(
                [BENCH, "wine", "probe64", how, "--status-file", self.status_file, "--timeout", str(RUN_TIMEOUT_MS),
                 "--", win_path(exe or folder.exe), *args],
                stdout=said, stderr=subprocess.STDOUT)

    def said(self):
        with open(self.said_file, "rb") as f:
            return f.read().decode("cp932", "replace")

    def started(self):
        """Whether the program ran at all (the probe's "started" line)."""
        return STARTED.search(self.said()) is not None

    def status(self, timeout=None):
        """The runner's whole exit status (124: it did not end in time)."""
        # The probe ends the run after RUN_TIMEOUT_MS; the margin is for a
        # start on a busy machine.
        rc = self.proc.wait(timeout=timeout or RUN_TIMEOUT_MS / 1000 + 60)
        if not os.path.exists(self.status_file):
            raise NotStarted(self) if not self.started() else AssertionError(
                "the probe reported no status (exit %d): %r" % (rc, self.said()[-2000:]))
        with open(self.status_file) as f:
            return int(f.read().strip())

    def running(self):
        return self.proc.poll() is None


class NotStarted(AssertionError):
    """A start that failed before the program ran (seen under a loaded
    wineserver); only such a start is tried again."""

    def __init__(self, run):
        super().__init__("the program never started: %r" % run.said()[-2000:])


def run_to_end(folder, args, console=True, exe=None):
    """The whole exit status of a run from start to end; a start that never
    ran the program is tried again after a pause, a run that started never."""
    for attempt in range(1, START_TRIES + 1):
        try:
            return Run(folder, args, console=console, exe=exe).status()
        except NotStarted as e:
            if attempt == START_TRIES:
                raise
            print("start %d of %d: %s; trying again" % (attempt, START_TRIES, e), file=sys.stderr, flush=True)
            time.sleep(START_RETRY_PAUSE)


def run_console(folder, *args):
    return run_to_end(folder, list(args))


def answer_box(test):
    """Waits for a message box and presses OK; returns its text and caption
    (bytes) and the process id of its owner."""
    rc, out = probe("msgbox", "--timeout", "20000", "--press", str(IDOK))
    test.assertEqual(rc, 0, "no message box to answer: " + out)
    return bytes.fromhex(field(out, "text")), bytes.fromhex(field(out, "caption")), int(field(out, "pid"))


class ProbeError(Exception):
    pass


def wait_window(*args, timeout_ms=20000):
    """The window's handle, or None when the probe answers that there is no
    such window; any other answer (a crash, an error) raises ProbeError."""
    rc, out = probe("wait-window", *args, "--timeout", str(timeout_ms))
    if rc == 0 and out.strip():
        return out.strip()
    if rc == 1 and out.strip() == "none":
        return None
    raise ProbeError("probe wait-window %s: status %d, output %r" % (" ".join(args), rc, out))


def no_window(*args, timeout_ms=20000):
    """True once no window of that kind is there (waits for it to go)."""
    rc, out = probe("wait-window", *args, "--gone", "--timeout", str(timeout_ms))
    if rc not in (0, 1):
        raise ProbeError("probe wait-window --gone %s: status %d, output %r" % (" ".join(args), rc, out))
    return rc == 0


def main_window():
    """The runner's hidden window "VXS" of class "VXSCRIPT"."""
    return wait_window("--class", "VXSCRIPT", "--title", "VXS")


def read_text(path):
    with open(path) as f:
        return f.read()


POLL_SECONDS = 0.05


def wait_for(condition, seconds=20):
    """Polls until `condition()` holds; False when it has not in `seconds`."""
    end = time.monotonic() + seconds
    while True:
        if condition():
            return True
        if time.monotonic() >= end:
            return False
        time.sleep(POLL_SECONDS)


def wait_value(read, wanted, seconds=20):
    """Polls `read()` until it gives `wanted`; returns the last value read,
    so an assertion on it shows what was there instead."""
    value = [None]

    def arrived():
        value[0] = read()
        return value[0] == wanted

    wait_for(arrived, seconds)
    return value[0]


TARGET_TITLE = "VX Target"
WM_CLOSE = 0x0010
WM_APP = 0x8000  # asks targetapp for its state report


class WineProgram:
    """A Windows program started under the bench for a test, ended afterwards."""

    def __init__(self, *command):
        self.proc = subprocess.Popen([BENCH, "wine", *command], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)

    def close(self, window=None):
        """Asks `window` (when given and the program still runs) to close, and
        waits for the program to end; ends it after 10 s."""
        if self.proc.poll() is None and window:
            probe("post", window, str(WM_CLOSE), "0", "0")
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class TargetApp(WineProgram):
    """One running targetapp (tests/fixtures/targetapp) of the build in
    `bin_dir`, writing every command and notification it gets to `log`."""

    def __init__(self, bin_dir, log):
        self.log = log
        os.makedirs(os.path.dirname(log), exist_ok=True)
        if os.path.exists(log):
            os.remove(log)
        super().__init__(os.path.join(bin_dir, "targetapp.exe"), win_path(log))
        self.window = wait_window("--title", TARGET_TITLE)
        self.sequence = 0

    def lines(self):
        with open(self.log, "rb") as f:
            return f.read().decode("cp932").splitlines()

    def settle(self, seconds=30):
        """The log once the target has handled everything posted to it so far
        (a posted WM_APP arrives after the posted clicks), its state report
        included; raises when the report does not come."""
        self.sequence += 1
        end = "state end %d" % self.sequence
        probe("post", self.window, str(WM_APP), str(self.sequence), "0")
        if not wait_for(lambda: end in self.lines(), seconds):
            raise AssertionError("the target did not report its state %d" % self.sequence)
        return self.lines()

    def close(self, window=None):
        """Closes its window (refused while its "Keep open" box is checked)
        and ends the program."""
        super().close(window or self.window)


def lit(text):
    """`text` (str, or Shift-JIS bytes) as a script string literal of the
    same type, written by the runner's own literal writer's rules
    (runner/frontend/string_literal.cpp): the lexer reads bytes and takes the
    byte after any 0x5C along, the decoder reads Shift-JIS characters; so a
    quote after a trail byte 0x5C stays bare, and a 0x5C left pending before
    the closing quote takes one more backslash."""
    if isinstance(text, str):
        return _literal_bytes(text.encode("cp932")).decode("cp932")
    return _literal_bytes(text)


_LITERAL_ESCAPES = {0x08: b"b", 0x0C: b"f", 0x0A: b"n", 0x0D: b"r", 0x09: b"t"}


def _literal_bytes(data):
    out = bytearray(b'"')
    pending = False  # the lexer takes the next byte along

    def put(c):
        nonlocal pending
        out.append(c)
        pending = False if pending else c == 0x5C

    def is_lead(c):
        return 0x81 <= c <= 0x9F or 0xE0 <= c <= 0xEF

    i = 0
    while i < len(data):
        c = data[i]
        nxt = data[i + 1] if i + 1 < len(data) else 0
        if is_lead(c) and nxt not in (0, 0x22, 0x09, 0x0A, 0x0D):
            put(c)
            put(nxt)
            i += 2
            continue
        i += 1
        if c in _LITERAL_ESCAPES:
            put(0x5C)
            put(_LITERAL_ESCAPES[c][0])
        elif c == 0x5C:
            put(0x5C)
            put(0x5C)
        elif c == 0x22:
            if not pending:
                put(0x5C)
            put(c)
        elif is_lead(c):
            put(0x5C)
            put(c)
        else:
            put(c)
    if pending:
        put(0x5C)
    put(0x22)
    return bytes(out)


def run_script(folder, text, exe=None, name="t.vxs"):
    """Runs `text` from a console; returns (exit status, error log or None)."""
    script = win_path(folder.script(name, text))
    status = run_to_end(folder, [script], exe=exe)
    return status, folder.error_log()


def log_line(folder, line, message, name="t.vxs"):
    """The error-log line of `message` at `line` of the script `name`."""
    return ("[%s] [LINE# = %d] %s\r\n" % (win_path(folder.file(name)), line, message)).encode("cp932")


POLL_ROUND = "poll_round"  # the counter of script_wait's loops


def script_wait(condition, seconds=10):
    """A script statement that waits until `condition` (a script
    expression) holds, for at most `seconds`, looking every 50 ms."""
    return "for (%s = 0; %s < %d && !(%s); %s++) sleep(50, UNIT_MSEC);" % (
        POLL_ROUND, POLL_ROUND, seconds * 20, condition, POLL_ROUND)


def checks_script(declarations, checks):
    """A script that exits with i when the i-th check (from 1) is false, and
    with CHECKS_PASSED when all hold. An entry ending with ";" is a statement
    (such as a script_wait) and checks nothing itself."""
    lines = list(declarations)
    if any(POLL_ROUND in check for check in checks):
        lines.append("ulong %s;" % POLL_ROUND)
    for i, check in enumerate(checks, 1):
        lines.append(check if check.endswith(";") else "if (!(%s)) exit %d;" % (check, i))
    lines.append("exit %d;" % CHECKS_PASSED)
    return "\n".join(lines) + "\n"


def assert_checks_pass(test, folder, status, checks):
    failed = checks[status - 1] if 0 < status <= len(checks) else None
    test.assertEqual(status, CHECKS_PASSED, "failed check: %s; error log: %r" % (failed, folder.error_log()))


def run_checks(test, folder, declarations, checks):
    path = folder.script("checks.vxs", checks_script(declarations, checks))
    assert_checks_pass(test, folder, run_console(folder, win_path(path)), checks)


def run_checks_by_files(test, folder, declarations, checks):
    """run_checks for a run whose exit status cannot tell: a window that
    keeps the foreground to itself hides the console start, and the runner
    then ends with 0. Each check that holds deletes a file of its own; the
    script stops at the first that does not."""
    marks = []
    for i in range(1, len(checks) + 1):
        marks.append(folder.file("check-%d.mark" % i))
        open(marks[-1], "w").close()
    lines = list(declarations) + ["boolean mark_gone;"]
    for check, mark in zip(checks, marks):
        lines.append("if (!(%s)) exit 1;" % check)
        lines.append("mark_gone = rmv(%s);" % lit(win_path(mark)))
    path = folder.script("checks.vxs", "\n".join(lines) + "\n")
    Run(folder, [win_path(path)], console=True).status()
    failed = next((check for check, mark in zip(checks, marks) if os.path.exists(mark)), None)
    test.assertIsNone(failed, "failed check: %s; error log: %r" % (failed, folder.error_log()))
    test.assertIsNone(folder.error_log())


def no_runner_left(seconds=10):
    """True when no runner's window is there (one that is ending may take
    `seconds` to go)."""
    return no_window("--class", RUNNER_CLASS, "--hidden", timeout_ms=seconds * 1000)


class RunnerTest(unittest.TestCase):
    """A Wine test class that starts runners: a runner left over from an
    earlier test would make every console start beside it end with 0 at once,
    so the class starts only when none is left."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if not no_runner_left():
            raise AssertionError("a runner (window class %s) is still there before %s"
                                 % (RUNNER_CLASS, cls.__name__))
