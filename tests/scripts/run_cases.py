#!/usr/bin/env python3
"""Runs script case files and compares what they leave with their header.

A case file begins with comment lines that state its expectations:

    // exit: 3                      the script's exit value (1005: a failed run)
    // log: 4 構文エラー             one error-log line: line number, message
    // host: native                 run only through the native host

The log lines are written in UTF-8 and compared as Shift-JIS (code page 932)
bytes, after "[<full script path>] [LINE# = n] " and before "\\r\\n". A case
without log lines expects an empty error log.

    run_cases.py native VXS_HOST CASE...   through the native host
    run_cases.py wine CASE...              through vxs.exe under Wine, started
                                           from a console by the probe
"""
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine", "common"))
from vxs_bench import STARTED  # noqa: E402  (the probe's mark of a program that ran)
from wine_start import START_RETRY_PAUSE, START_TRIES  # noqa: E402

HEADER = re.compile(r"^//\s*(exit|log|host):\s?(.*)$")


class Case:
    def __init__(self, path):
        self.path = os.path.realpath(path)
        self.name = os.path.basename(path)
        self.exit = 0
        self.log = []  # (line, message)
        self.hosts = None
        with open(path, encoding="utf-8") as f:
            for text in f:
                m = HEADER.match(text.rstrip("\r\n"))
                if not m:
                    if text.startswith("//"):
                        continue
                    break
                key, value = m.groups()
                if key == "exit":
                    self.exit = int(value)
                elif key == "log":
                    line, _, message = value.partition(" ")
                    self.log.append((int(line), message))
                else:
                    self.hosts = value.split()

    def runs_on(self, host):
        return self.hosts is None or host in self.hosts

    def expected_log(self, shown_path):
        path = shown_path.encode("cp932")
        return b"".join(
            b"[" + path + b"] [LINE# = %d] " % line + message.encode("cp932") + b"\r\n"
            for line, message in self.log)


def compare(case, status, log, shown_path):
    problems = []
    if status != case.exit:
        problems.append("exit value %s, expected %d" % (status, case.exit))
    want = case.expected_log(shown_path)
    if log != want:
        problems.append("error log\n  got:  %r\n  want: %r" % (log, want))
    return problems


def run_native(host, case):
    out = subprocess.run([host, case.path], stdout=subprocess.PIPE, timeout=60).stdout
    first, _, log = out.partition(b"\n")
    m = re.match(rb"exit=(-?\d+)$", first)
    status = int(m.group(1)) if m else "unreadable (%r)" % first
    return compare(case, status, log, case.path)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


# Under a loaded wineserver a process start has been seen failing before the
# program ran at all. The probe prints "started pid=N" once the program runs:
# only a start without that line is tried again, after a pause; a run that
# started is never repeated.
def run_wine(exe, case):
    bench = os.environ["VX_BENCH"] if "VX_BENCH" in os.environ else os.path.join(
        os.environ["VX_SOURCE_DIR"], "tests", "wine", "bench", "bench")
    log_path = os.path.join(os.path.dirname(exe), "vxs_error.log")
    status = "not reported"
    for attempt in range(1, START_TRIES + 1):
        # A log left by the case before must not count for this one.
        if os.path.exists(log_path):
            os.remove(log_path)
        with tempfile.TemporaryDirectory() as tmp:
            status_file = os.path.join(tmp, "status")
            # The probe's output goes to a file: a program the case leaves
            # running would hold a pipe open.
            with open(os.path.join(tmp, "out"), "w+b") as out:
                subprocess.run([bench, "wine", "probe64", "console", "--status-file", status_file, "--",
                                windows_path(exe), windows_path(case.path)],
                               stdout=out, timeout=120)
                out.seek(0)
                said = out.read().decode("ascii", "replace")
            if STARTED.search(said):
                try:
                    with open(status_file) as f:
                        status = int(f.read().strip())
                except (OSError, ValueError):
                    status = "not reported (probe said %r)" % said
                break
            status = "never started"
            print("%s: start %d of %d did not run the program (probe said %r)%s"
                  % (case.name, attempt, START_TRIES, said.strip(),
                     "; trying again" if attempt < START_TRIES else ""), flush=True)
            if attempt < START_TRIES:
                time.sleep(START_RETRY_PAUSE)
    log = b""
    if os.path.exists(log_path):
        with open(log_path, "rb") as f:
            log = f.read()
    return compare(case, status, log, windows_path(case.path))


def no_runner_left():
    bench = os.environ["VX_BENCH"]
    r = subprocess.run([bench, "wine", "probe64", "wait-window", "--class", "VXSCRIPT", "--hidden", "--gone",
                        "--timeout", "10000"], stdout=subprocess.DEVNULL, timeout=120)
    return r.returncode == 0


def main(argv):
    mode = argv[1]
    if mode == "native":
        host, paths = argv[2], argv[3:]
        runner = lambda case: run_native(host, case)
    elif mode == "wine":
        exe = os.path.join(os.environ.get("VX_WIN64_BIN", ""), "vxs.exe")
        if not os.path.exists(exe):
            # A missing deliverable is a failed run, never a skipped one.
            print("FAIL: %s has not been built" % exe)
            return 1
        paths = argv[2:]
        runner = lambda case: run_wine(exe, case)
        if not no_runner_left():
            # A second runner beside it would end every case with 0 at once.
            print("FAIL: a runner (window class VXSCRIPT) is still there")
            return 1
    else:
        print(__doc__)
        return 2
    passed = failed = 0
    for path in paths:
        case = Case(path)
        if not case.runs_on(mode):
            continue
        problems = runner(case)
        if problems:
            failed += 1
            print("FAIL %s: %s" % (case.name, "; ".join(problems)))
        else:
            passed += 1
    print("%d passed, %d failed" % (passed, failed))
    # A run of no case shows nothing: it fails like a failed case.
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
