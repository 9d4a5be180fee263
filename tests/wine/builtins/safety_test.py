#!/usr/bin/env python3
"""What vxs.exe must not do while it runs with administrator rights: delete
through a junction or symbolic link.

Host symbolic links stand in for junctions: Wine shows them as folders with
the reparse-point attribute. Run inside the bench (`bench exec`).
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from vxs_bench import *  # noqa: E402,F401,F403  (Folder, Run, probe, ...)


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


if __name__ == "__main__":
    os.makedirs(WORK, exist_ok=True)
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
