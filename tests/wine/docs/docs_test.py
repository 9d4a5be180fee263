#!/usr/bin/env python3
"""Every script example of the documentation runs as shown.

Each ```c block of the given Markdown files is a whole script. It is run
through the real vxs.exe, started from a console, and must end without an
error log with the status its text states ("exit status N", in a comment):
a block that states none fails. A block that drives Notepad (its class
"Notepad" in the text) runs with Notepad open.

    docs_test.py FILE.md...     (inside the bench)
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from vxs_bench import BENCH, Folder, no_runner_left, probe, run_console, wait_window, win_path  # noqa: E402

BLOCK = re.compile(r"^```c\n(.*?)^```", re.S | re.M)
STATED_STATUS = re.compile(r"exit status (\d+)")
NEEDS_NOTEPAD = '"Notepad"'
WM_CLOSE = 0x0010
IDNO = 7


class Notepad:
    """Wine's Notepad for the time of one example."""

    def __enter__(self):
        self.proc = subprocess.Popen([BENCH, "wine", "notepad"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.window = wait_window("--class", "Notepad")
        if self.window is None:
            self.proc.kill()
            raise RuntimeError("Notepad did not open")
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            probe("post", self.window, str(WM_CLOSE), "0", "0")
            # an example that typed into it is asked about saving: no
            probe("msgbox", "--timeout", "3000", "--press", str(IDNO))
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def examples(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for n, m in enumerate(BLOCK.finditer(text), 1):
        line = text.count("\n", 0, m.start()) + 2
        yield "%s:%d" % (os.path.basename(path), line), m.group(1)


def check(name, script):
    stated = STATED_STATUS.search(script)
    if not stated:
        return ["the example states no exit status"]
    folder = Folder("docs-example")
    path = folder.script("example.vxs", script)
    if NEEDS_NOTEPAD in script:
        with Notepad():
            status = run_console(folder, win_path(path))
    else:
        status = run_console(folder, win_path(path))
    log = folder.error_log()
    problems = []
    if log is not None:
        problems.append("error log %r" % log.decode("cp932", "replace"))
    if status != int(stated.group(1)):
        problems.append("exit status %d, the example says %s" % (status, stated.group(1)))
    return problems


def main(paths):
    if not no_runner_left():
        # a second runner beside it would end every example with 0 at once
        print("FAIL: a runner (window class VXSCRIPT) is still there")
        return 1
    passed = failed = 0
    for path in paths:
        for name, script in examples(path):
            problems = check(name, script)
            if problems:
                failed += 1
                print("FAIL %s: %s" % (name, "; ".join(problems)))
            else:
                passed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
