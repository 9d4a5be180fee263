#!/usr/bin/env python3
"""Runs vxs-check on checker case files and compares what it prints.

A case file begins with comment lines that state what the checker reports:

    // check: 4 構文エラー      one line: line number, message, in print order
    // status: 0               the exit status (default: 1 with check lines, else 0)

    check_cases.py native VXS_CHECK CASE...   the native checker; also its
                                              statuses, options and encodings
    check_cases.py wine CASE...               vxs-check.exe under the bench, with
                                              --utf8 and in the console's code page
"""
import os
import re
import subprocess
import sys
import tempfile

HEADER = re.compile(r"^//\s*(check|status):\s?(.*)$")
LINE = re.compile(rb"^\[(.*?)\] \[LINE# = (-?\d+)\] (.*)$")


class Case:
    def __init__(self, path):
        self.path = os.path.realpath(path)
        self.name = os.path.basename(path)
        self.lines = []  # (line, message as UTF-8 bytes)
        self.status = None
        with open(path, encoding="utf-8-sig") as f:  # a case may start with a byte-order mark
            for text in f:
                m = HEADER.match(text.rstrip("\r\n"))
                if m and m.group(1) == "check":
                    line, _, message = m.group(2).partition(" ")
                    self.lines.append((int(line), message.encode("utf-8")))
                elif m:
                    self.status = int(m.group(2))
                elif not text.startswith("//"):
                    break
        if self.status is None:
            self.status = 1 if self.lines else 0


def parse(out, path):
    """The (line, message) pairs of the output; every line must be one."""
    pairs, problems = [], []
    raws = out.split(b"\r\n")
    if raws[-1] == b"":
        raws.pop()  # after the last line end
    for raw in raws:
        m = LINE.match(raw)
        if not m or m.group(1) != path:
            problems.append("not a log line of %s: %r" % (path, raw))
        else:
            pairs.append((int(m.group(2)), m.group(3)))
    return pairs, problems


def compare(case, status, out, shown_path):
    pairs, problems = parse(out, shown_path.encode("utf-8"))
    if status != case.status:
        problems.append("status %s, expected %d" % (status, case.status))
    if pairs != case.lines:
        problems.append("reported\n  got:  %r\n  want: %r" % (
            [(n, m.decode("utf-8", "replace")) for n, m in pairs],
            [(n, m.decode("utf-8")) for n, m in case.lines]))
    return problems


def run(cmd):
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return done.returncode, done.stdout, done.stderr


def native_case(checker, case):
    status, out, _ = run([checker, "--utf8", case.path])
    return compare(case, status, out, case.path)


def native_interface(checker, cases):
    """Statuses for usage and read errors, several scripts, the encodings."""
    problems = []
    clean = [c for c in cases if c.status == 0][0]
    faulty = [c for c in cases if c.lines][0]
    for args, want in (([], 2), (["--utf8"], 2), (["--bogus", clean.path], 2),
                       ([clean.path + ".missing"], 2), ([clean.path, clean.path + ".missing"], 2),
                       ([clean.path], 0), ([clean.path, faulty.path], 1), ([faulty.path, clean.path], 1)):
        status, out, err = run([checker] + args)
        if status != want:
            problems.append("%r: status %d, expected %d" % (args, status, want))
        if want == 2 and not err:
            problems.append("%r: nothing on stderr" % args)
    # Two scripts: the faulty one's lines, under its own path, and only those.
    status, out, _ = run([checker, "--utf8", clean.path, faulty.path])
    problems += compare(faulty, status, out, faulty.path)
    # Without --utf8 the messages are the error log's Shift-JIS bytes.
    status, out, _ = run([checker, faulty.path])
    pairs, bad = parse(out, faulty.path.encode("utf-8"))
    want = [(n, m.decode("utf-8").encode("cp932")) for n, m in faulty.lines]
    if bad or pairs != want:
        problems.append("Shift-JIS output\n  got:  %r\n  want: %r" % (pairs, want))
    # A window title in Shift-JIS is no sign of UTF-8 (utf8_text.vxs is the other side).
    with tempfile.TemporaryDirectory() as tmp:
        sjis = os.path.join(tmp, "sjis_title.vxs")
        with open(sjis, "wb") as f:
            f.write('long w;\nw = getwid("メモ帳", , 10);\n'.encode("cp932"))
        status, out, _ = run([checker, "--utf8", sjis])
        if status != 0 or out:
            problems.append("Shift-JIS title: status %d, %r" % (status, out))
    return problems


def wine_case(exe, case):
    bench = os.environ.get("VX_BENCH") or os.path.join(os.environ["VX_SOURCE_DIR"], "tests", "wine", "bench", "bench")
    winpath = "Z:" + case.path.replace("/", "\\")
    status, out, _ = run([bench, "wine", exe, "--utf8", winpath])
    return compare(case, status, out, winpath)


def wine_code_page(exe, case):
    """Without --utf8, the console's code page: 932 on the bench."""
    bench = os.environ.get("VX_BENCH") or os.path.join(os.environ["VX_SOURCE_DIR"], "tests", "wine", "bench", "bench")
    winpath = "Z:" + case.path.replace("/", "\\")
    status, out, _ = run([bench, "wine", exe, winpath])
    pairs, problems = parse(out, winpath.encode("utf-8"))
    want = [(n, m.decode("utf-8").encode("cp932")) for n, m in case.lines]
    if status != case.status or pairs != want:
        problems.append("status %s\n  got:  %r\n  want: %r" % (status, pairs, want))
    return problems


def report(results):
    failed = 0
    for name, problems in results:
        if problems:
            failed += 1
            print("FAIL %s: %s" % (name, "; ".join(problems)))
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed or not results else 0


def main(argv):
    mode = argv[1]
    if mode == "native":
        checker, cases = argv[2], [Case(p) for p in argv[3:]]
        results = [(c.name, native_case(checker, c)) for c in cases]
        results.append(("options and statuses", native_interface(checker, cases)))
    elif mode == "wine":
        exe = os.path.join(os.environ.get("VX_WIN64_BIN", ""), "vxs-check.exe")
        if not os.path.exists(exe):
            print("FAIL: %s has not been built" % exe)
            return 1
        cases = [Case(p) for p in argv[2:]]
        results = [(c.name, wine_case(exe, c)) for c in cases]
        results.append(("console code page", wine_code_page(exe, [c for c in cases if c.lines][0])))
    else:
        print(__doc__)
        return 2
    return report(results)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
