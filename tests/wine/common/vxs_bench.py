#!/usr/bin/env python3
"""What the Wine tests of the real vxs.exe share: each test's own folder with a
copy of the program, runs started through the probe the way a technician
starts them, and the probe's answers (texts as Shift-JIS bytes in hex).

Import it with the folder of this file on sys.path; the tests run inside the
bench (`bench exec`), which sets the environment read here.
"""
import os
import shutil
import subprocess
import sys
import time

BENCH = os.environ.get("VX_BENCH", "")
WIN64_BIN = os.environ.get("VX_WIN64_BIN", "")
WIN32_BIN = os.environ.get("VX_WIN32_BIN", "")
WORK = os.path.join(os.environ.get("VX_BENCH_DIR", "/tmp"), "runner-tests")

IDOK = 1
RUN_TIMEOUT_MS = 30000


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

    def __init__(self, folder, args, console, tag="run"):
        self.status_file = folder.file(tag + ".status")
        if os.path.exists(self.status_file):
            os.remove(self.status_file)
        how = "console" if console else "start"
        self.proc = subprocess.Popen(
            [BENCH, "wine", "probe64", how, "--status-file", self.status_file, "--timeout", str(RUN_TIMEOUT_MS),
             "--", win_path(folder.exe), *args],
            # A program that the script leaves running must not hold the
            # test's output open (the test runner would wait for it).
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def status(self, timeout=60):
        """The runner's whole exit status (124: it did not end in time)."""
        self.proc.wait(timeout=timeout)
        with open(self.status_file) as f:
            return int(f.read().strip())

    def running(self):
        return self.proc.poll() is None


def run_console(folder, *args):
    return Run(folder, list(args), console=True).status()


def answer_box(test):
    """Waits for a message box and presses OK; returns its text and caption
    (bytes) and the process id of its owner."""
    rc, out = probe("msgbox", "--timeout", "20000", "--press", str(IDOK))
    test.assertEqual(rc, 0, "no message box to answer: " + out)
    return bytes.fromhex(field(out, "text")), bytes.fromhex(field(out, "caption")), int(field(out, "pid"))


def wait_window(*args, timeout_ms=20000):
    rc, out = probe("wait-window", *args, "--timeout", str(timeout_ms))
    return out.strip() if rc == 0 else None


def main_window():
    """The runner's hidden window "VXS" of class "VXSCRIPT"."""
    return wait_window("--class", "VXSCRIPT", "--title", "VXS")


def read_text(path):
    with open(path) as f:
        return f.read()


def wait_for(condition, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.2)
    return False
