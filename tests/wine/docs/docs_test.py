#!/usr/bin/env python3
"""Every script example of the documentation runs as shown.

Each ```c block of the given Markdown files is a whole script. It is run
through the real vxs.exe, started from a console, and must end without an
error log and without a fatal message. A block whose text says
"exit status N" (in a comment) must end with exactly that status.

    docs_test.py FILE.md...     (inside the bench)
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from vxs_bench import Folder, run_console, win_path  # noqa: E402

BLOCK = re.compile(r"^```c\n(.*?)^```", re.S | re.M)
STATED_STATUS = re.compile(r"exit status (\d+)")
FATAL_BASE = 1000


def examples(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for n, m in enumerate(BLOCK.finditer(text), 1):
        line = text.count("\n", 0, m.start()) + 2
        yield "%s:%d" % (os.path.basename(path), line), m.group(1)


def check(name, script):
    folder = Folder("docs-example")
    path = folder.script("example.vxs", script)
    status = run_console(folder, win_path(path))
    log = folder.error_log()
    problems = []
    if log is not None:
        problems.append("error log %r" % log.decode("cp932", "replace"))
    stated = STATED_STATUS.search(script)
    if stated and status != int(stated.group(1)):
        problems.append("exit status %d, the example says %s" % (status, stated.group(1)))
    elif not stated and status >= FATAL_BASE:
        problems.append("exit status %d (a fatal message)" % status)
    return problems


def main(paths):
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
