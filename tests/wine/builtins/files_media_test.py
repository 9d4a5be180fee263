#!/usr/bin/env python3
"""rmv, rmvdir, play and playcd through the real vxs.exe under Wine.

Run inside the bench (`bench exec`). Each script reports what it saw through
its exit value; texts are compared as Shift-JIS bytes. ltos and ultos need no
Windows and are tested natively (tests/unit/exec/number_text_test.cpp).
"""
import os
import subprocess
import sys
import unittest
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from vxs_bench import *  # noqa: E402,F401,F403  (Folder, Run, probe, ...)

PATH_TOO_LONG = "パス名の文字列長が制限値を超えました。"


def make_file(path, text="x"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    return path


def set_attributes(path, *flags):
    subprocess.run([BENCH, "wine", "attrib", *flags, win_path(path)], stdout=subprocess.DEVNULL, check=True)


class Held:
    """A file kept open without sharing by the probe."""

    def __init__(self, path):
        self.proc = subprocess.Popen([BENCH, "wine", "probe64", "hold", win_path(path), "--timeout", "20000"],
                                     stdout=subprocess.PIPE)

    def __enter__(self):
        if self.proc.stdout.readline().strip() != b"held":
            raise RuntimeError("the probe could not hold the file")
        return self

    def __exit__(self, *exc):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()


class Rmv(RunnerTest):
    def test_results(self):
        folder = Folder("rmv")
        plain = make_file(folder.file("plain.txt"))
        read_only = make_file(folder.file("ro.txt"))
        set_attributes(read_only, "+r")
        script = ("ulong r;\n"
                  "if (rmv(%s)) r = r | 1;\n"
                  "if (rmv(%s)) r = r | 2;\n"
                  "if (rmv(%s)) r = r | 4;\n"
                  "exit (r);\n") % (lit(win_path(plain)), lit(win_path(read_only)),
                                    lit(win_path(folder.file("missing.txt"))))
        # Only the plain file goes: a read-only one is not made writable first.
        self.assertEqual(run_script(folder, script), (1, None))
        self.assertFalse(os.path.exists(plain))
        self.assertTrue(os.path.exists(read_only))
        set_attributes(read_only, "-r")


class Rmvdir(RunnerTest):
    def rmvdir(self, folder, path):
        """Runs rmvdir(path); returns (1 for TRUE or 2 for FALSE, error log)."""
        return run_script(folder, "if (rmvdir(%s)) exit (1);\nexit (2);\n" % lit(path))

    def test_whole_tree_with_read_only_and_hidden_entries(self):
        folder = Folder("rmvdir-tree")
        top = folder.file("top")
        for name in ("a.txt", "ro.txt", "hidden.txt", "sub/b.txt", "sub/deeper/c.txt", "sub/deeper/ro.txt"):
            make_file(os.path.join(top, name))
        os.makedirs(os.path.join(top, "empty"))
        set_attributes(os.path.join(top, "ro.txt"), "+r")
        set_attributes(os.path.join(top, "hidden.txt"), "+h")
        set_attributes(os.path.join(top, "sub", "deeper", "ro.txt"), "+r", "+h")
        set_attributes(os.path.join(top, "sub"), "+r", "+h")
        self.assertEqual(self.rmvdir(folder, win_path(top)), (1, None))
        self.assertFalse(os.path.exists(top))

    def test_empty_and_missing_folders(self):
        folder = Folder("rmvdir-simple")
        os.makedirs(folder.file("empty"))
        self.assertEqual(self.rmvdir(folder, win_path(folder.file("empty"))), (1, None))
        self.assertFalse(os.path.exists(folder.file("empty")))
        self.assertEqual(self.rmvdir(folder, win_path(folder.file("missing"))), (2, None))

    def test_file_held_open_stops_the_deletion(self):
        folder = Folder("rmvdir-held")
        top = folder.file("top")
        names = ["a.txt", "b.txt", "c.txt", "d.txt"]
        for name in names:
            make_file(os.path.join(top, name))
        # Wine hands the entries over sorted by name: a and b come first.
        with Held(os.path.join(top, "c.txt")):
            self.assertEqual(self.rmvdir(folder, win_path(top)), (2, None))
        self.assertEqual(sorted(os.listdir(top)), ["c.txt", "d.txt"])

    def test_link_inside_the_tree_is_not_entered(self):
        # Wine 8 makes no junctions (FSCTL_SET_REPARSE_POINT is refused and
        # CreateSymbolicLinkA makes nothing), but shows a host symbolic link to
        # a folder as a folder with FILE_ATTRIBUTE_REPARSE_POINT, which is
        # what a junction or a directory link looks like on Windows.
        folder = Folder("rmvdir-link")
        outside = make_file(folder.file("outside/keep.txt"))
        top = folder.file("top")
        make_file(os.path.join(top, "sub", "a.txt"))
        os.symlink(folder.file("outside"), os.path.join(top, "sub", "link"))
        status, log = self.rmvdir(folder, win_path(top))
        self.assertIsNone(log)
        self.assertTrue(os.path.exists(outside), "rmvdir deleted through the link")
        # Wine cannot remove the link itself (RemoveDirectoryA gives
        # ERROR_DIR_NOT_EMPTY for it), so the tree stays with the link;
        # Windows removes a junction with RemoveDirectoryA.
        self.assertEqual(status, 2)
        self.assertEqual(os.listdir(os.path.join(top, "sub")), ["link"])

    def test_longest_path_a_script_can_make_is_searched(self):
        # A string value holds at most 254 bytes made by concatenation, so the
        # folder's own length limit (256 with "\*.*" in 260 bytes) is never
        # reached from a script: 254 characters are searched (and not found).
        folder = Folder("rmvdir-long")
        script = ('string p;\np = "C:\\\\%s" + "%s";\n'
                  'if (rmvdir(p)) exit (1);\nexit (2);\n') % ("a" * 125, "b" * 126)
        self.assertEqual(run_script(folder, script), (2, None))

    def test_too_long_path_inside_the_tree_is_only_logged(self):
        folder = Folder("rmvdir-long-inside")
        top = folder.file("top")
        # A folder whose path leaves room for its own search pattern, holding a
        # file whose full path does not fit in 260 bytes.
        deep = os.path.join(top, "d" * (240 - len(win_path(top)) - 1))
        make_file(os.path.join(deep, "f" * 20))
        self.assertEqual(len(win_path(deep)), 240)
        status, log = run_script(folder, "if (rmvdir(%s)) exit (1);\nexit (2);\n" % lit(win_path(top)))
        self.assertEqual((status, log), (2, log_line(folder, 1, PATH_TOO_LONG)))
        self.assertTrue(os.path.exists(deep))

    def test_empty_path_deletes_nothing(self):
        # An empty path must not become "\*.*", the root of the current drive.
        # The script runs from a drive of its own, so that a fault stays in it.
        folder = Folder("rmvdir-empty-path")
        drive = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "q:")
        if os.path.lexists(drive):
            os.remove(drive)
        os.symlink(folder.path, drive)
        try:
            canary = make_file(folder.file("canary/keep.txt"))
            folder.script("t.vxs", 'if (rmvdir("")) exit (1);\nexit (2);\n')
            self.assertEqual(run_console(folder, "Q:\\t.vxs"), 2)
            self.assertTrue(os.path.exists(canary))
        finally:
            os.remove(drive)


def write_wave(path):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(b"\0\0" * 800)
    return path


class Media(RunnerTest):
    """Wine here has no wave devices and no CD drive."""

    def test_play_without_a_sound_device(self):
        folder = Folder("play")
        sound = write_wave(folder.file("tone.wav"))
        # The file opens but cannot be played; the missing one does not open.
        script = ("ulong r;\n"
                  "if (play(%s)) r = r | 1;\n"
                  "if (play(%s)) r = r | 2;\n"
                  "exit (r + 4);\n") % (lit(win_path(sound)), lit(win_path(folder.file("missing.wav"))))
        self.assertEqual(run_script(folder, script), (4, None))

    def test_playcd_without_a_drive(self):
        folder = Folder("playcd")
        script = ("ulong r;\n"
                  "if (playcd(1)) r = r | 1;\n"
                  "if (playcd(3, 10, TRUE)) r = r | 2;\n"
                  "exit (r + 4);\n")
        self.assertEqual(run_script(folder, script), (4, None))


if __name__ == "__main__":
    os.makedirs(WORK, exist_ok=True)
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
