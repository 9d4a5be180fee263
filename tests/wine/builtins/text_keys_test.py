#!/usr/bin/env python3
"""putstr, getstr and vkey through the real vxs.exe under Wine: against the
edit controls of the winlab fixture, whose log shows every text set and every
key message with its scan code, extended flag and extra information, and
against Wine's notepad.
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vxs_bench import *  # noqa: E402,F401,F403  (Folder, Run, probe, ...)
from window_lookup_test import Lab  # noqa: E402

WM_CLOSE = 0x0010
IDNO = 7
VK_SHIFT, VK_CONTROL, VK_MENU = 0x10, 0x11, 0x12
VK_RETURN, VK_END, VK_A, VK_F4 = 0x0D, 0x23, 0x41, 0x73
QUIET_KEY = 0xE8
# MapVirtualKey scan codes of the keys used here (US layout).
SCAN = {QUIET_KEY: 0x00, VK_RETURN: 0x1C, VK_SHIFT: 0x2A, VK_CONTROL: 0x1D, VK_MENU: 0x38, VK_F4: 0x3E,
        VK_END: 0x4F}


def stroke(kind, vk):
    """The log line of one key message at the edit control "keys"."""
    plain = 0x30 <= vk <= 0x5A
    # Wine's server clears the extended flag of Shift, whatever the sender set.
    extended = not plain and vk != VK_SHIFT
    return "key keys %s vk=0x%02x scan=0x%02x ext=%d" % (kind, vk, 0 if plain else SCAN[vk], extended)


def key_lines(lab):
    return [l for l in lab.lines() if l.startswith("key ")]


def strokes(lab):
    """The key lines without their extra information."""
    return [l.partition(" extra=")[0] for l in key_lines(lab)]


class Edits(RunnerTest):
    """The n-th enabled edit control: disabled ones are skipped, hidden ones count."""

    def test_write_and_read_by_position(self):
        folder = Folder("text-edits")
        lab = Lab(folder, "window", "Lab Form", "static", "Name", "edit-disabled", "d1", "edit", "e2",
                  "edit-hidden", "h3", "edit", "k4").wait_shown()
        try:
            form = lab.handles["Lab Form"]
            checks = [
                "putstr(%d, \"abc\")" % form,
                "getstr(%d) == \"abc\"" % form,
                "getstr(%d, 0) == \"abc\"" % form,
                "getstr(%d, 2) == \"h3\"" % form,
                "getstr(%d, 3) == \"k4\"" % form,
                "getstr(%d, 4) == \"\"" % form,
                "!putstr(%d, \"zz\", 4)" % form,
                "putstr(%d, \"def\", 3)" % form,
                "getstr(%d) == \"\"" % lab.handles["Name"],
                "!putstr(%d, \"abc\")" % lab.handles["Name"],
            ]
            run_checks(self, folder, [], checks)
            self.assertEqual([l for l in lab.lines() if l.startswith("settext")],
                             ["settext e2 abc", "settext k4 def"])
        finally:
            lab.close()


class Keys(RunnerTest):
    """The exact key messages that reach the edit control."""

    def test_key_sequences(self):
        folder = Folder("text-keys")
        # The window keeps the foreground itself: what is checked here is the
        # sequence of key events, not how the window came to the front. The
        # runner then does not see its console start, so the checks report
        # by files.
        lab = Lab(folder, "window", "Lab Keys", "front", "edit", "keys").wait_shown()
        try:
            edit = lab.handles["keys"]
            checks = [
                "vkey(%d, VK_RETURN)" % edit,
                "!vkey(%d, 300)" % edit,
                "!vkey(%d, VK_A, 255)" % edit,
                "vkey(%d, VK_A)" % edit,
                "!vkey(0, VK_A)",
                "vkey(%d, VK_MENU, VK_F4)" % edit,
                "vkey(%d, VK_SHIFT, VK_CONTROL, VK_END)" % edit,
                "vkey(%d, VK_CONTROL)" % edit,
            ]
            run_checks_by_files(self, folder, [], checks)
            quiet = stroke("up", QUIET_KEY)
            expected = [
                quiet, stroke("down", VK_RETURN), stroke("up", VK_RETURN),
                quiet, stroke("down", VK_A), stroke("up", VK_A),
                # Alt held over F4: system keys, and the window is still there
                quiet, stroke("sysdown", VK_MENU), stroke("sysdown", VK_F4), stroke("sysup", VK_F4),
                stroke("up", VK_MENU),
                # a second modifier is an ordinary key typed under the first
                quiet, stroke("down", VK_SHIFT), stroke("down", VK_CONTROL), stroke("up", VK_CONTROL),
                stroke("up", VK_SHIFT), stroke("down", VK_END), stroke("up", VK_END),
                quiet, stroke("down", VK_CONTROL), stroke("up", VK_CONTROL),
            ]
            # vkey returns before the window has handled the keys
            self.assertEqual(wait_value(lambda: strokes(lab), expected), expected)
            keys = key_lines(lab)
            # Every event carries the runner's process id as its extra information.
            for k in keys:
                extra, _, runner = k.partition(" extra=")[2].partition(" runner=")
                self.assertEqual(extra, runner, k)
                self.assertNotEqual(runner, "0", k)
        finally:
            lab.close()


    def test_keys_reach_a_window_behind_another(self):
        # vkey brings the edit control's window to the front itself: the
        # window made last is in front when the script starts.
        folder = Folder("text-keys-behind")
        lab = Lab(folder, "window", "Lab Behind", "edit", "keys", "window", "Lab Ahead", "static", "x").wait_shown()
        try:
            _, out = probe("foreground")
            self.assertEqual(int(out.split()[0], 16), lab.handles["Lab Ahead"])
            run_checks(self, folder, [], ["vkey(%d, VK_A)" % lab.handles["keys"]])
            expected = [stroke("up", QUIET_KEY), stroke("down", VK_A), stroke("up", VK_A)]
            self.assertEqual(wait_value(lambda: strokes(lab), expected), expected)
        finally:
            lab.close()


class Notepad(RunnerTest):
    """A real 32-bit program's edit control, typed into by its main window."""

    def test_write_type_and_read(self):
        folder = Folder("text-notepad")
        notepad = subprocess.Popen([BENCH, "wine", "notepad"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = None
        try:
            window = wait_window("--class", "Notepad")
            self.assertIsNotNone(window)
            _, out = probe("text", window)
            title = bytes.fromhex(out.strip()).decode("cp932")
            checks = [
                "(w = getwid(%s, \"Notepad\", 10)) != 0" % lit(title),
                "putstr(w, \"hello\")",
                "getstr(w) == \"hello\"",
                "vkey(w, VK_END, VK_SHIFT, VK_B, VK_C, VK_SHIFT, VK_1)",
                # vkey returns before Notepad has handled the keys: read
                # until they have arrived (bounded)
                script_wait('getstr(w) == "helloBc!"'),
                "getstr(w) == \"helloBc!\"",
                "!putstr(w, \"x\", 2)",
                "getstr(w, 2) == \"\"",
            ]
            run_checks(self, folder, ["ulong w;"], checks)
        finally:
            if window:
                probe("post", window, str(WM_CLOSE), "0", "0")
                probe("msgbox", "--timeout", "5000", "--press", str(IDNO))
            notepad.wait(timeout=20)


if __name__ == "__main__":
    unittest.main(verbosity=2)
