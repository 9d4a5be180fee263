#!/usr/bin/env python3
"""wexec and cmd through the real vxs.exe under Wine.

The programs started are copies of the recorder (tests/fixtures/recorder),
which appends how it was started (its command line, working folder, own path,
parent, the names beside it) to a log, and on request stays until a file
appears, or starts a follow-on copy of itself. Every stay is bounded (30 s
in the recorder, 30 s for a run in the probe), so no test can hang.
"""
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from vxs_bench import *  # noqa: E402,F401,F403  (Folder, Run, probe, ...)

LOCAL_APP_DATA = os.path.join(os.environ.get("WINEPREFIX", ""), "drive_c", "users", "root", "AppData", "Local")
LOCAL_APP_DATA_WIN = "C:\\users\\root\\AppData\\Local"
COPY_FOLDER = os.path.join(LOCAL_APP_DATA, "NorvikSetupTemp")
COPY_FOLDER_WIN = LOCAL_APP_DATA_WIN + "\\NorvikSetupTemp"
FOLLOW_ON_FOLDER = "VxsFollowOn"  # under the local application data folder
SW_SHOWNORMAL = 1
# How long a program that is waited for stays: long beside a start, so a run
# that did not wait ends well before it.
LINGER_MS = 3000
START_TRIES = 3  # runs of a script that is to start a program (Setup.run)


def text_expression(text, piece=100):
    """`text` as a script expression: literals joined with +, so that no
    literal token outgrows its limit."""
    return " + ".join(lit(text[i:i + piece]) for i in range(0, len(text), piece))


def results_script(calls):
    """A script that makes the calls in order and exits with their results as
    bits: bit i set when call i returned TRUE."""
    lines = ["ulong r;"]
    for i, call in enumerate(calls):
        lines.append("if (%s) r = r | %d;" % (call, 1 << i))
    lines.append("exit (r);")
    return "\n".join(lines) + "\n"


class Setup:
    """A test folder with vxs.exe, and recorder copies that log to rec.log."""

    def __init__(self, name, lock_library=None):
        self.folder = Folder(name, lock_library)
        self.log = self.folder.file("rec.log")

    def program(self, relative, *settings):
        """Puts a recorder at `relative` (a path inside the folder, with "/")
        with the settings lines given; returns its Windows path."""
        path = self.folder.file(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copy(os.path.join(WIN64_BIN, "recorder.exe"), path)
        with open(os.path.splitext(path)[0] + ".cfg", "w") as f:
            f.write("\n".join(["log " + win_path(self.log), *settings]) + "\n")
        return win_path(path)

    def go_file(self, name="go"):
        return win_path(self.folder.file(name))

    def release(self, name="go"):
        open(self.folder.file(name), "w").close()

    def run(self, text, must_start=False):
        return self.timed_run(text, must_start)[0]

    def timed_run(self, text, must_start=False):
        """The run's status and the seconds it took. `must_start`: the run is
        to start a recorder; a run that started none at all (status 0: every
        wexec of the script returned FALSE, and no recorder wrote a record),
        as when Wine could not start a program on a loaded machine, is run
        again after a pause (nothing of it was started, so nothing is left
        over). A recorder started without a wait may write its record only
        after the run has ended, so a run with another status is never run
        again."""
        for _ in range(START_TRIES):
            started = time.monotonic()
            status = run_console(self.folder, win_path(self.folder.script("t.vxs", text)))
            seconds = time.monotonic() - started
            if not must_start or status != 0 or self.records():
                break
            sys.stderr.write("%s: no program started (status %d), run again after a pause\n" % (self.folder.path, status))
            time.sleep(2)
        return status, seconds

    def records(self):
        """The records in the order written, each a dict; "ended" tells
        whether the process wrote its last line."""
        if not os.path.exists(self.log):
            return []
        records, ended = [], set()
        with open(self.log, encoding="utf-8") as f:
            for line in f.read().splitlines():
                key, _, value = line.partition("=")
                if key == "pid":
                    records.append({})
                if key == "end":
                    ended.add(value)
                else:
                    records[-1][key] = value
        for r in records:
            r["ended"] = r["pid"] in ended
        return records

    def wait_for_end(self, count):
        return wait_for(lambda: sum(r["ended"] for r in self.records()) >= count, 35)


def clear_copy_folder():
    shutil.rmtree(COPY_FOLDER, ignore_errors=True)


class WexecStarts(RunnerTest):
    def setUp(self):
        clear_copy_folder()

    def test_program_and_parameters_split_by_what_exists(self):
        s = Setup("proc-split")
        program = s.program("my media/Setup/setup.exe")
        os.makedirs(s.folder.file("my"))  # a folder named like the text's first word
        relative = "my media\\Setup\\setup.exe"
        # Each case: the command text, the parameters the program must get.
        cases = [
            (program + " /s /v", "/s /v"),
            ('"' + program + '"', ""),
            ('  ""' + program + '"" ', ""),
            (relative + " -q", "-q"),
            ("\\" + relative, ""),
        ]
        status = s.run(results_script(["wexec(%s, TRUE, FALSE)" % lit(text) for text, _ in cases]))
        self.assertEqual(status, (1 << len(cases)) - 1)
        records = s.records()
        self.assertEqual(len(records), len(cases))
        for (text, args), record in zip(cases, records):
            with self.subTest(text):
                self.assertEqual(record["path"], program)
                self.assertEqual(record["args"], args)
                self.assertEqual(record["show"], str(SW_SHOWNORMAL))
                # No working folder is given: the program runs in the script's.
                self.assertEqual(record["cwd"], win_path(s.folder.path))
                self.assertTrue(record["ended"])
        self.assertIsNone(s.folder.error_log())

    def test_waits_for_input_idle_only_without_parameters(self):
        # A program that never reads its message queue is never ready for
        # input; under Wine that wait then ends when the program ends. The
        # wait shows in the time the run took (a slow start only adds to it);
        # without it the run ends while the program still holds.
        s = Setup("proc-idle")
        program = s.program("Setup/setup.exe", "deaf", "linger %d" % LINGER_MS)
        status, seconds = s.timed_run(results_script(["wexec(%s, FALSE, FALSE)" % lit(program)]), must_start=True)
        self.assertEqual(status, 1)
        self.assertGreaterEqual(seconds, LINGER_MS / 1000)
        self.assertTrue(s.wait_for_end(1))

        s = Setup("proc-idle-parameters")
        program = s.program("Setup/setup.exe", "deaf", "hold " + s.go_file())
        try:
            status = s.run(results_script(["wexec(%s, FALSE, FALSE)" % lit(program + " /x")]), must_start=True)
            self.assertEqual(status, 1)
            self.assertTrue(wait_for(lambda: len(s.records()) == 1))
            self.assertFalse(s.records()[0]["ended"])
        finally:
            s.release()
        self.assertTrue(s.wait_for_end(1))

    def test_missing_program_is_false_not_an_error(self):
        s = Setup("proc-missing")
        s.program("media/Setup/setup.exe")
        open(s.folder.file("media/Setup/data.txt"), "w").close()
        status = s.run(results_script([
            'wexec("nowhere\\\\setup.exe", TRUE, FALSE)',
            'wexec("media\\\\Setup\\\\gone.exe", TRUE)',
            'wexec("media\\\\Setup\\\\setup.exe", FALSE, FALSE)',
        ]))
        self.assertEqual(status, 4)
        self.assertIsNone(s.folder.error_log())
        # The folder that would hold the missing program was still copied,
        # and with the start failed it is left in place.
        self.assertTrue(os.path.exists(os.path.join(COPY_FOLDER, "data.txt")))


class WexecCopy(RunnerTest):
    def setUp(self):
        clear_copy_folder()

    def tearDown(self):
        clear_copy_folder()

    def test_waited_copy_is_made_used_and_deleted(self):
        # Each case: the program's folder inside Media, the parent flag, where
        # the copy of the program runs, the names in the folder above it.
        # 表 ends in the byte of a backslash in Shift-JIS (0x95 0x5C).
        cases = [
            ("Setup", "FALSE", "\\setup.exe", None),
            ("Setup", "TRUE", "\\Setup\\setup.exe", "Setup|readme.txt"),
            ("Setup表", "TRUE", "\\Setup表\\setup.exe", "Setup表|readme.txt"),
        ]
        for setup, parent, path, above in cases:
            with self.subTest(setup=setup, parent=parent):
                s = Setup("proc-copy")
                program = s.program("Media/%s/setup.exe" % setup)
                for name in (setup + "/data.txt", setup + "/sub/more.txt", "readme.txt"):
                    os.makedirs(os.path.dirname(s.folder.file("Media/" + name)), exist_ok=True)
                    open(s.folder.file("Media/" + name), "w").close()
                status = s.run(results_script(["wexec(%s, TRUE, TRUE, %s)" % (lit('"' + program + '"'), parent)]))
                self.assertEqual(status, 1)
                [record] = s.records()
                self.assertEqual(record["path"], COPY_FOLDER_WIN + path)
                self.assertEqual(record["cmdline"], '"%s"' % (COPY_FOLDER_WIN + path))
                self.assertEqual(record["beside"], "data.txt|setup.cfg|setup.exe|sub")
                if above:
                    self.assertEqual(record["above"], above)
                self.assertTrue(record["ended"])
                self.assertFalse(os.path.exists(COPY_FOLDER))
                self.assertIsNone(s.folder.error_log())

    def test_unwaited_run_returns_before_the_program_ends_and_keeps_the_copy(self):
        s = Setup("proc-nowait")
        s.program("Setup/setup.exe", "hold " + s.go_file())
        try:
            status = s.run(results_script(['wexec("Setup\\\\setup.exe")']))
            self.assertEqual(status, 1)
            [record] = s.records()
            self.assertEqual(record["path"], COPY_FOLDER_WIN + "\\setup.exe")
            self.assertFalse(record["ended"])
            self.assertTrue(os.path.exists(os.path.join(COPY_FOLDER, "setup.exe")))
        finally:
            s.release()
        self.assertTrue(s.wait_for_end(1))


class FollowOnWait(RunnerTest):
    def tearDown(self):
        shutil.rmtree(os.path.join(LOCAL_APP_DATA, FOLLOW_ON_FOLDER), ignore_errors=True)

    def test_waits_for_a_follow_on_under_local_app_data_only(self):
        # Each case: where the program's follow-on runs, how long it stays,
        # whether the waited call must outlast it.
        # The wait for the follow-on shows in the time the run took; a
        # follow-on elsewhere still holds when the run has ended.
        cases = [
            ("local app data", LOCAL_APP_DATA_WIN + "\\" + FOLLOW_ON_FOLDER, "linger %d" % LINGER_MS, True),
            ("elsewhere", None, "hold", False),
        ]
        for name, where, stay, waited in cases:
            with self.subTest(name):
                s = Setup("proc-follow")
                where = where or win_path(s.folder.file("elsewhere"))
                if stay == "hold":
                    stay = "hold " + s.go_file()
                program = s.program("Setup/setup.exe", "follow " + where, "child " + stay)
                try:
                    status, seconds = s.timed_run(results_script(["wexec(%s, TRUE, FALSE)" % lit(program)]))
                    self.assertEqual(status, 1)
                    first, follow_on = s.records()
                    self.assertEqual(follow_on["path"], where + "\\setup.exe")
                    self.assertEqual(follow_on["parent"], first["pid"])
                    self.assertTrue(first["ended"])
                    if waited:
                        self.assertGreaterEqual(seconds, LINGER_MS / 1000)
                    else:
                        self.assertFalse(follow_on["ended"])
                finally:
                    s.release()
                self.assertTrue(s.wait_for_end(2))

    def test_newest_process_that_does_not_follow_on_is_not_waited_for(self):
        # The started program stays until go1; meanwhile an unrelated program
        # starts from under the local application data folder, so that it is
        # the newest process there when the started one ends.
        s = Setup("proc-unrelated")
        program = s.program("Setup/setup.exe", "hold " + s.go_file("go1"))
        os.makedirs(os.path.join(LOCAL_APP_DATA, FOLLOW_ON_FOLDER), exist_ok=True)
        other = os.path.join(LOCAL_APP_DATA, FOLLOW_ON_FOLDER, "other.exe")
        shutil.copy(os.path.join(WIN64_BIN, "recorder.exe"), other)
        with open(os.path.splitext(other)[0] + ".cfg", "w") as f:
            f.write("log %s\nhold %s\n" % (win_path(s.log), s.go_file("go2")))
        script = win_path(s.folder.script("t.vxs", results_script(["wexec(%s, TRUE, FALSE)" % lit(program)])))
        run = Run(s.folder, [script], console=True)
        unrelated = None
        try:
            self.assertTrue(wait_for(lambda: len(s.records()) == 1))
            unrelated = subprocess.Popen([BENCH, "wine", other], stdout=subprocess.DEVNULL)
            self.assertTrue(wait_for(lambda: len(s.records()) == 2))
            s.release("go1")
            self.assertEqual(run.status(), 1)
            started, newest = s.records()
            self.assertTrue(started["ended"])
            self.assertEqual(newest["path"], LOCAL_APP_DATA_WIN + "\\" + FOLLOW_ON_FOLDER + "\\other.exe")
            self.assertFalse(newest["ended"])
        finally:
            s.release("go1")
            s.release("go2")
            if unrelated:
                unrelated.wait(timeout=40)
        self.assertTrue(s.wait_for_end(2))


class InputLock(RunnerTest):
    def test_waited_starts_release_and_relock_also_when_the_start_fails(self):
        s = Setup("proc-lock", lock_library="vxskm.dll")
        program = s.program("Setup/setup.exe")
        status = s.run(results_script([
            "wexec(%s, TRUE, FALSE)" % lit(program),   # UnlockKM, RelockKM
            'wexec("nowhere.exe", TRUE, FALSE)',       # UnlockKM, RelockKM
            "wexec(%s, FALSE, FALSE)" % lit(program),  # nothing
            'cmd("rem")',                              # RelockKM only
            'cmd("rem", FALSE)',                       # nothing
        ]))
        self.assertEqual(status, 0b11101)
        self.assertEqual([c.split()[0] for c in s.folder.lock_log()],
                         ["LockKM", "UnlockKM", "RelockKM", "UnlockKM", "RelockKM", "RelockKM", "UnlockKM"])


class Cmd(RunnerTest):
    BATCH = '@echo off\r\necho ran [%~1]>> "%~dp0out.txt"\r\n'

    def test_quoting_as_the_interpreter_sees_it(self):
        s = Setup("proc-cmd")
        os.makedirs(s.folder.file("my dir"))
        with open(s.folder.file("my dir/w.cmd"), "w", newline="") as f:
            f.write(self.BATCH)
        batch = win_path(s.folder.file("my dir/w.cmd"))
        plain = win_path(s.folder.file("plain.txt"))
        long_out = win_path(s.folder.file("long.txt"))
        # The longest text a script can make (254 bytes) quoted in one pair
        # needs 256 characters.
        filler = "x" * (254 - len("echo > " + long_out))
        cases = [
            "echo plain> " + plain,             # no quotes: one pair
            '"%s"' % batch,                     # one pair: two pairs
            '"%s" "arg two"' % batch,           # a quoted program and a quoted argument
            '""%s" "two pairs""' % batch,       # two pairs stay two
            "echo %s> %s" % (filler, long_out),
        ]
        self.assertEqual(len(cases[-1]), 254)
        status = s.run(results_script(["cmd(%s)" % text_expression(text) for text in cases]))
        self.assertEqual(status, (1 << len(cases)) - 1)
        self.assertIsNone(s.folder.error_log())
        self.assertEqual(read_text(s.folder.file("plain.txt")).splitlines(), ["plain"])
        self.assertEqual(read_text(s.folder.file("my dir/out.txt")).splitlines(),
                         ["ran []", "ran [arg two]", "ran [two pairs]"])
        self.assertEqual(read_text(s.folder.file("long.txt")).splitlines(), [filler])

    def test_unwaited_command_returns_before_it_ends(self):
        s = Setup("proc-cmd-nowait")
        program = s.program("Setup/setup.exe", "hold " + s.go_file())
        try:
            # The interpreter waits for the program it runs; the call does not.
            status = s.run(results_script(["cmd(%s, FALSE)" % lit('"%s"' % program)]))
            self.assertEqual(status, 1)
            self.assertTrue(wait_for(lambda: len(s.records()) == 1))
            [record] = s.records()
            self.assertEqual(record["path"], program)
            self.assertFalse(record["ended"])
        finally:
            s.release()
        self.assertTrue(s.wait_for_end(1))


if __name__ == "__main__":
    unittest.main(verbosity=2)
