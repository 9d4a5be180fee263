#!/usr/bin/env python3
"""What vxs.exe must not do while it runs with administrator rights: delete
through a junction or symbolic link, load a library or start a helper
program from the script's folder, or go on with the script after the stop
command.

Host symbolic links stand in for junctions: Wine shows them as folders with
the reparse-point attribute. Run inside the bench (`bench exec`).
"""
import os
import random
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from vxs_bench import *  # noqa: E402,F401,F403  (Folder, Run, RunnerTest, lit, probe, ...)

LOCAL_APP_DATA = os.path.join(os.environ.get("WINEPREFIX", ""), "drive_c", "users", "root", "AppData", "Local")
COPY_FOLDER = os.path.join(LOCAL_APP_DATA, "NorvikSetupTemp")
COPY_FOLDER_WIN = "C:\\users\\root\\AppData\\Local\\NorvikSetupTemp"


def make_file(path, text="x"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    return path


def tree(path):
    """Every file below `path`, relative, sorted."""
    found = []
    for top, _, files in os.walk(path):
        found += [os.path.relpath(os.path.join(top, name), path) for name in files]
    return sorted(found)


def canary(folder):
    """A folder outside the test's tree with files and a sub-folder in it."""
    path = folder.file("canary")
    make_file(os.path.join(path, "a.txt"))
    make_file(os.path.join(path, "sub", "b.txt"))
    return path


CANARY_FILES = ["a.txt", os.path.join("sub", "b.txt")]


def records(log):
    """The recorder's records in `log`, each a dict of its lines."""
    found = []
    if os.path.exists(log):
        with open(log, encoding="utf-8") as f:
            for line in f.read().splitlines():
                key, _, value = line.partition("=")
                if key == "pid":
                    found.append({})
                if key != "end":
                    found[-1][key] = value
    return found


def recorder(path, log=None):
    """A copy of the recorder at `path`, logging to `log` (default: NAME.log
    beside itself)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    shutil.copy(os.path.join(WIN64_BIN, "recorder.exe"), path)
    if log:
        with open(os.path.splitext(path)[0] + ".cfg", "w") as f:
            f.write("log %s\n" % win_path(log))
    return path


def remove_copy_folder():
    if os.path.islink(COPY_FOLDER):
        os.remove(COPY_FOLDER)
    else:
        shutil.rmtree(COPY_FOLDER, ignore_errors=True)


class FolderLinks(RunnerTest):
    # Wine cannot remove a host symbolic link (RemoveDirectoryA and DeleteFileA
    # refuse it), so here the link stays where Windows removes a junction.

    def test_rmvdir_of_a_link_leaves_its_target_alone(self):
        # Each case: the path rmvdir is given, relative to the script's folder;
        # with a backslash at its end the path names the link's target.
        for relative in ("link", "link\\", "work\\link"):
            with self.subTest(relative):
                folder = Folder("safety-rmvdir")
                outside = canary(folder)
                os.makedirs(folder.file("work"))
                link = folder.file(relative.rstrip("\\").replace("\\", "/"))
                os.symlink(outside, link)
                status = run_console(folder, win_path(folder.script(
                    "t.vxs", "if (rmvdir(%s)) exit (1); exit (2);\n" % lit(relative))))
                self.assertEqual(status, 2)
                self.assertTrue(os.path.islink(link))
                self.assertEqual(tree(outside), CANARY_FILES)
                self.assertIsNone(folder.error_log())


class CopyFolderLink(RunnerTest):
    def setUp(self):
        remove_copy_folder()

    def tearDown(self):
        remove_copy_folder()

    def test_a_planted_copy_folder_link_is_neither_filled_nor_emptied(self):
        folder = Folder("safety-copy-link")
        outside = canary(folder)
        os.symlink(outside, COPY_FOLDER)
        log = folder.file("rec.log")
        program = win_path(recorder(folder.file("Setup/setup.exe"), log))
        make_file(folder.file("Setup/data.txt"))
        status = run_console(folder, win_path(folder.script(
            "t.vxs", "if (wexec(%s, TRUE)) exit (1); exit (2);\n" % lit(program))))
        self.assertEqual(status, 1)
        # Nothing was copied into the link's target, and the clean-up after
        # the waited run deleted nothing there.
        self.assertEqual(tree(outside), CANARY_FILES)
        # The link cannot be made a real folder here, so the program starts
        # where it is, as when there is no local application data folder.
        [record] = records(log)
        self.assertEqual(record["path"], program)
        self.assertTrue(os.path.islink(COPY_FOLDER))
        self.assertIsNone(folder.error_log())


class FoundByName(RunnerTest):
    """Started by double-click, the runner's current folder is the script's;
    a library or helper program of a system name planted there is never
    used."""

    def setUp(self):
        remove_copy_folder()

    def tearDown(self):
        remove_copy_folder()

    def run_from_script_folder(self, folder, text):
        scripts = folder.file("scripts")
        script = folder.script("scripts/t.vxs", text)
        here = os.getcwd()
        os.chdir(scripts)
        try:
            return Run(folder, [win_path(script)], console=True).status()
        finally:
            os.chdir(here)

    def test_no_helper_program_or_library_of_a_system_name_is_used(self):
        # Each case: where the stand-ins go, relative to the program's folder.
        # Windows' search by bare name looks into the current folder, Wine's
        # program search only into the program's; either must not matter.
        for place in ("scripts", "."):
            with self.subTest(place=place):
                remove_copy_folder()
                folder = Folder("safety-search")
                scripts = folder.file("scripts")
                os.makedirs(scripts)
                planted = os.path.normpath(folder.file(place))
                for name in ("xcopy.exe", "cmd.exe"):
                    recorder(os.path.join(planted, name))
                if place == "scripts":
                    shutil.copy(os.path.join(WIN64_BIN, "vxskm.dll"), planted)
                log = folder.file("rec.log")
                program = win_path(recorder(folder.file("Setup/setup.exe"), log))
                make_file(folder.file("Setup/data.txt"))
                status = self.run_from_script_folder(folder, (
                    'ulong r;\n'
                    'if (cmd("echo ran> cmd-ran.txt")) r = r | 1;\n'
                    'if (wexec(%s, TRUE)) r = r | 2;\n'
                    'exit (r + 16);\n') % lit(program))
                self.assertEqual(status, 19)
                self.assertEqual(sorted(n for n in os.listdir(planted) if n.endswith(".log")), ["rec.log"] * (place == "."),
                                 "a stand-in was loaded or started")
                # The real command interpreter ran in the script's folder, and
                # the real xcopy made the copy the program started from.
                with open(os.path.join(scripts, "cmd-ran.txt")) as f:
                    self.assertEqual(f.read().strip(), "ran")
                [record] = records(log)
                self.assertEqual(record["path"], COPY_FOLDER_WIN + "\\setup.exe")
                self.assertEqual(record["beside"], "data.txt|setup.cfg|setup.exe")
                self.assertIsNone(folder.error_log())

    def test_the_library_beside_the_program_is_still_loaded(self):
        folder = Folder("safety-search-lock", "vxskm.dll")
        os.makedirs(folder.file("scripts"))
        self.assertEqual(self.run_from_script_folder(folder, "exit (17);\n"), 17)
        self.assertEqual([c.split()[0] for c in folder.lock_log()], ["LockKM", "UnlockKM"])


WM_COMMAND = 0x0111
STOP_COMMAND = 40001  # the tray menu's stop command
STOP_RUNS = 10
LONGEST_STOP_DELAY = 0.5  # seconds after the runner's window appears


class StopCommand(RunnerTest):
    # An operator's stop at a random moment of a loop: the loop ends at its
    # next check, and the statement after it must not begin.
    SCRIPT = (
        "long i, j;\n"
        "while (TRUE) { i++; if (i % 2 == 0) continue; for (j = 0; j < 3; j++) { if (j == 5) { break; } } }\n"
        'if (TRUE) { cmd("echo ran> after.txt", TRUE); }\n'
        "exit (9);\n")

    def test_no_statement_begins_after_a_stop(self):
        seed = random.randrange(1 << 32)
        moments = random.Random(seed)
        for n in range(STOP_RUNS):
            with self.subTest(run=n, seed=seed):
                folder = Folder("safety-stop-%d" % n)
                run = Run(folder, [win_path(folder.script("t.vxs", self.SCRIPT))], console=True)
                try:
                    window = main_window()
                    self.assertIsNotNone(window)
                    time.sleep(moments.uniform(0, LONGEST_STOP_DELAY))  # the moment of the stop, not a wait
                    probe("post", window, str(WM_COMMAND), str(STOP_COMMAND), "0")
                    self.assertEqual(run.status(), 0)
                finally:
                    if run.running():
                        run.proc.kill()
                self.assertFalse(os.path.exists(folder.file("after.txt")), "the statement after the loop ran")
                self.assertIsNone(folder.error_log())


if __name__ == "__main__":
    os.makedirs(WORK, exist_ok=True)
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
