#!/usr/bin/env python3
"""The trace of built-in calls through the real vxs.exe under Wine: a script
against the targetapp fixture writes one line per call, with the fields the
runner's documentation gives, and the fatal message's line at the end; a
trace file that cannot be opened changes nothing about the run.
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from vxs_bench import *  # noqa: E402,F401,F403  (Folder, probe, run_console, ...)

WM_CLOSE = 0x0010
TRACE = "VXS_TRACE"
GETWID_WAIT_MS = 500
# 表 ends in the byte 0x5C; the literal is written as the language needs it.
PUT_LITERAL = '"say \\"表示\\" \\\\ ok"'

# The script, line by line from 1, and the call each line makes: (name,
# arguments as the trace writes them or None to compute, result or None).
SCRIPT = [
    "ulong w;",
    "ulong none;",
    'none = getwid("No such window", , %d, UNIT_MSEC);' % GETWID_WAIT_MS,
    'w = getwid("VX Target", , 10);',
    'clkitem(w, "OK");',
    "putstr(w, %s);" % PUT_LITERAL,
    "getstr(w);",
    'ltos("x");',
    "exit 3;",
]
FAILED = "error"
FATAL_SYNTAX = 5
ID_OK = 101  # targetapp's button "OK"


def run_traced(folder, trace_path, script="t.vxs"):
    """Runs the folder's script from a console with VXS_TRACE set to
    trace_path (None: unset); returns the exit status."""
    old = os.environ.pop(TRACE, None)
    try:
        if trace_path is not None:
            os.environ[TRACE] = trace_path
        return run_console(folder, win_path(folder.file(script)))
    finally:
        os.environ.pop(TRACE, None)
        if old is not None:
            os.environ[TRACE] = old


def trace_lines(path):
    """The trace's lines as lists of fields (bytes, Shift-JIS)."""
    with open(path, "rb") as f:
        data = f.read()
    test_lines = data.split(b"\r\n")
    assert test_lines[-1] == b"", "the trace does not end with a line break: %r" % data
    return [line.split(b"\t") for line in test_lines[:-1]]


class Trace(unittest.TestCase):
    def test_one_line_per_call_and_the_fatal_message_last(self):
        folder = Folder("trace-calls")
        folder.script("t.vxs", "\n".join(SCRIPT) + "\n")
        trace = folder.file("trace.txt")
        target = TargetApp(WIN64_BIN, folder.file("targetapp.log"))
        try:
            self.assertIsNotNone(target.window, "targetapp did not show its window")
            status = run_traced(folder, win_path(trace))
        finally:
            target.close()
        self.assertEqual(status, 1000 + FATAL_SYNTAX)

        handle = "0x%08X" % int(target.window, 16)
        put = PUT_LITERAL.encode("cp932")
        # line, call, result; None where the test reads the value below
        expected = [
            (3, b'getwid("No such window", , %d, 1)' % GETWID_WAIT_MS, b"0x00000000"),
            (4, b'getwid("VX Target", , 10)', handle.encode()),
            (5, b'clkitem(%s, "OK")' % handle.encode(), b"TRUE"),
            (6, b"putstr(%s, %s)" % (handle.encode(), put), b"TRUE"),
            (7, b"getstr(%s)" % handle.encode(), put),
            (8, b'ltos("x")', FAILED.encode()),
        ]
        lines = trace_lines(trace)
        self.assertEqual(lines[-1], [b"fatal %d" % FATAL_SYNTAX])
        calls = lines[:-1]
        self.assertEqual([(int(f[1]), f[2], f[3]) for f in calls], expected)
        self.assertTrue(all(len(f) == 5 for f in calls), calls)

        starts = [int(f[0]) for f in calls]
        durations = [int(f[4]) for f in calls]
        self.assertGreaterEqual(durations[0], GETWID_WAIT_MS)
        # Calls follow one another: each starts no earlier than the one
        # before ended (whole milliseconds, so one may round across).
        for i in range(1, len(calls)):
            self.assertGreaterEqual(starts[i] + 1, starts[i - 1] + durations[i - 1], calls)
        # The run began just before: the first call within a few seconds.
        self.assertLess(starts[0], 10000)
        # What the trace says happened did: the button OK (101) was clicked.
        with open(target.log, "rb") as f:
            self.assertIn(b"WM_COMMAND %d " % ID_OK, f.read())

    def test_a_run_that_cannot_load_its_script_has_only_the_fatal_line(self):
        folder = Folder("trace-missing")
        trace = folder.file("trace.txt")
        self.assertEqual(run_traced(folder, win_path(trace), script="missing.vxs"), 1002)
        self.assertEqual(trace_lines(trace), [[b"fatal 2"]])

    def test_a_trace_that_cannot_be_opened_changes_nothing(self):
        folder = Folder("trace-unwritable")
        folder.script("t.vxs", 'ulong w;\nw = getwid("No such window", , 100, UNIT_MSEC);\nltos(w);\n'
                               'exit ltos("x");\n')
        untraced = run_traced(folder, None)
        untraced_log = folder.error_log()
        self.assertIsNotNone(untraced_log)

        held = folder.file("held.txt")
        open(held, "wb").close()
        holder = subprocess.Popen([BENCH, "wine", "probe64", "hold", win_path(held), "--timeout", "60000"],
                                  stdout=subprocess.PIPE)
        try:
            self.assertEqual(holder.stdout.readline().strip(), b"held")
            cases = [
                ("a folder that does not exist", win_path(folder.file("no-such-folder/trace.txt"))),
                ("a folder", win_path(folder.path)),
                ("a file held without sharing", win_path(held)),
            ]
            for name, path in cases:
                with self.subTest(name):
                    self.assertEqual(run_traced(folder, path), untraced)
                    self.assertEqual(folder.error_log(), untraced_log)
        finally:
            holder.kill()
            holder.wait()
            holder.stdout.close()
        self.assertEqual(os.path.getsize(held), 0)
        self.assertFalse(os.path.exists(folder.file("no-such-folder")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
