#!/usr/bin/env python3
"""What vxs.exe must not do while it runs with administrator rights: delete
through a junction or symbolic link, or copy into one.

Host symbolic links stand in for junctions: Wine shows them as folders with
the reparse-point attribute. Run inside the bench (`bench exec`).
"""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from vxs_bench import *  # noqa: E402,F401,F403  (Folder, Run, probe, ...)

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


class FolderLinks(unittest.TestCase):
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
                    "t.vxs", 'if (rmvdir("%s")) exit (1); exit (2);\n' % relative.replace("\\", "\\\\"))))
                self.assertEqual(status, 2)
                self.assertTrue(os.path.islink(link))
                self.assertEqual(tree(outside), CANARY_FILES)
                self.assertIsNone(folder.error_log())


class CopyFolderLink(unittest.TestCase):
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
            "t.vxs", 'if (wexec("%s", TRUE)) exit (1); exit (2);\n' % program.replace("\\", "\\\\"))))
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


if __name__ == "__main__":
    os.makedirs(WORK, exist_ok=True)
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
