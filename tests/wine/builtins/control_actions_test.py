#!/usr/bin/env python3
"""clkitem and ctrlw through the real vxs.exe under Wine.

The target is tests/fixtures/targetapp, a window of every control kind that
logs each command, notification and control message it receives; every case
runs against its 64-bit and its 32-bit build (the 32-bit one needs the 32-bit
structure layouts across processes). Real programs follow: regedit (tree view,
list view) and winecfg (combo box, tab control, a button by its Japanese
text). Texts are compared as Shift-JIS bytes, in the bench's code page 932.

The menu search cannot be shown across processes under Wine (another
process's menu is unreadable there); control_actions_inproc.exe tests it
in-process.

Scripts get the target's window handle as a number: each case is one script
whose exit value has one bit per call that yielded TRUE.
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from vxs_bench import *  # noqa: E402,F401,F403  (Folder, run_console, probe, ...)

WM_CLOSE = 0x0010
WM_APP = 0x8000
TVM_GETNEXTITEM, TVGN_CHILD, TVGN_CARET = 0x110A, 4, 9
TVM_GETITEMSTATE, TVIS_EXPANDED = 0x1127, 0x20
LVM_GETNEXTITEM, LVNI_SELECTED = 0x100C, 2
TCM_GETCURSEL = 0x130B


# Ends a part of a case's calls: the test waits until the target has handled
# what the part posted (a clicked button's new state) before the next part runs.
SETTLE = "settle"
# Set in every exit status of script_of: a status without it did not come from
# the script (a second runner beside a left-over one ends with 0 at once).
SCRIPT_MARK = 1 << 30


def script_of(window, calls, first_bit=0):
    """A script that makes `calls` (script expressions) in order and exits
    with bit first_bit + i set when call i yielded TRUE, and SCRIPT_MARK.
    Entries ending with ";" are statements of their own and take no bit."""
    lines = ["ulong w, c, r;", "w = %s;" % window, "r = %d;" % SCRIPT_MARK]
    bit = 1 << first_bit
    for call in calls:
        if call.endswith(";"):
            lines.append(call)
            continue
        lines.append("if (%s) r = r | %d;" % (call, bit))
        bit <<= 1
    lines.append("exit (r);")
    return "\n".join(lines) + "\n"


def run_calls_script(test, folder, name, window, calls, first_bit=0):
    """Runs script_of's script; returns its bits, holding the run to its mark
    and to an empty error log."""
    got = run_console(folder, win_path(folder.script(name, script_of(window, calls, first_bit))))
    test.assertTrue(got & SCRIPT_MARK, "exit status %d is not the script's" % got)
    test.assertIsNone(folder.error_log())
    return got & ~SCRIPT_MARK


def parts(calls):
    """The calls split at SETTLE, each part with the number of its first bit."""
    part, first, bit = [], 0, 0
    for call in calls:
        if call == SETTLE:
            yield part, first
            part, first = [], bit
            continue
        part.append(call)
        if not call.endswith(";"):
            bit += 1
    yield part, first


def bits(*results):
    return sum(1 << i for i, r in enumerate(results) if r)


def send(window, msg, wparam=0, lparam=0):
    _, out = probe("send", str(window), str(msg), str(wparam), str(lparam))
    return int(out.strip())


def children(window):
    """(handle, identifier, class, text bytes) of every descendant."""
    _, out = probe("children", window)
    found = []
    for line in out.splitlines():
        parts = line.split(" ")
        found.append((parts[0], int(parts[1]), parts[2], bytes.fromhex(parts[3]) if len(parts) > 3 else b""))
    return found


def window_text(window):
    _, out = probe("text", str(window))
    return bytes.fromhex(out.strip())


def sjis(text):
    return text.encode("cp932")


class Target(TargetApp):
    """One running targetapp and its log."""

    def __init__(self, bin_dir, tag):
        super().__init__(bin_dir, os.path.join(WORK, "targetapp-%s.log" % tag))

    def control(self, ident):
        return next(h for h, i, _, _ in children(self.window) if i == ident)


class TargetAppCases:
    """The cases; a subclass names the build of targetapp they run against."""

    BIN = None
    TAG = None

    @classmethod
    def setUpClass(cls):
        cls.app = Target(cls.BIN, cls.TAG)
        assert cls.app.window, "targetapp did not show its window"

    @classmethod
    def tearDownClass(cls):
        cls.app.close()

    def run_calls(self, calls, folder_name="controls", lock_library=None):
        """Runs the calls as one script; returns the exit value and the log
        lines the target wrote meanwhile (up to its state report)."""
        folder = Folder(folder_name + "-" + self.TAG, lock_library)
        before = len(self.app.lines())
        status = self.run_parts(folder, "case", calls)
        self.folder = folder
        lines = self.app.settle()[before:]
        # the state report of the last settle only: those between parts are
        # of states passed through
        ends = [i for i, line in enumerate(lines) if line.startswith("state end ")]
        last = ends[-2] + 1 if len(ends) > 1 else 0
        return status, [line for i, line in enumerate(lines) if i >= last or not line.startswith("state ")]

    def run_parts(self, folder, name, calls):
        """Runs each part of the calls as a script; returns their bits."""
        status = 0
        for n, (part, first) in enumerate(parts(calls)):
            if n:
                self.app.settle()
            status |= run_calls_script(self, folder, "%s%d.vxs" % (name, n), self.app.window, part, first)
        return status

    @staticmethod
    def state(lines, prefix):
        return [line[len("state "):] for line in lines if line.startswith("state " + prefix)]

    def test_buttons(self):
        calls = [
            'clkitem(w, "OK", CTRL_BUTTON, TRUE, 2)',   # the second button beginning with OK
            'clkitem(w, "Next", CTRL_BUTTON)',          # the text is "&Next >": no match
            'clkitem(w, "&Next", CTRL_BUTTON)',
            'clkitem(w, "Disabled")',                   # enabled, then clicked
            'clkitem(w, "Check A", CTRL_CHECKBOX, FALSE)',  # unchecked: nothing to do
            'clkitem(w, "Check A", CTRL_CHECKBOX, TRUE)',
            SETTLE,
            'clkitem(w, "Check A", CTRL_CHECKBOX, TRUE)',   # checked: nothing to do
            'clkitem(w, "Check A", CTRL_CHECKBOX, FALSE)',
            SETTLE,
            'clkitem(w, "Radio 2", CTRL_RADIOBUTTON)',
            'clkitem(w, "Twin B", CTRL_CHECKBOX)',  # its checked twin has the same identifier
        ]
        status, lines = self.run_calls(calls)
        self.assertEqual(status, bits(1, 0, 1, 1, 1, 1, 1, 1, 1, 1))
        clicks = [line for line in lines if "BM_CLICK" in line or line.startswith("WM_COMMAND") and " 0 " in line]
        self.assertEqual(clicks, [
            "ok-too BM_CLICK", "WM_COMMAND 102 0 ok-too",
            "next BM_CLICK", "WM_COMMAND 103 0 next",
            "disabled BM_CLICK", "WM_COMMAND 104 0 disabled",
            "check BM_CLICK", "WM_COMMAND 110 0 check check=1",
            "check BM_CLICK", "WM_COMMAND 110 0 check check=0",
            "radio2 BM_CLICK", "WM_COMMAND 112 0 radio2 check=1",
            "twin-b BM_CLICK", "WM_COMMAND 116 0 twin-b check=1",
        ])
        self.assertEqual(self.state(lines, "buttons"),
                         ["buttons check=0 radio1=0 radio2=1 keep-open=0 twin-a=1 twin-b=1 disabled-enabled=1"])

    def test_list_and_combo_boxes(self):
        calls = [
            'clkitem(w, "banana")',                    # any kind: the list box
            'clkitem(w, "りんご", CTRL_LISTBOX)',
            'clkitem(w, "ap", CTRL_LISTBOX, TRUE, 2)',  # apple in the list box, then apricot in the combo box
            'clkitem(w, "south", CTRL_COMBOBOX)',       # the ComboBoxEx32
            'clkitem(w, "cherry", CTRL_LISTBOX)',
        ]
        status, lines = self.run_calls(calls, lock_library="vxskm.dll")
        self.assertEqual(status, bits(1, 1, 1, 1, 0))
        picked = [line for line in lines if "SETCURSEL" in line or line.startswith("WM_COMMAND") and
                  line.split()[2] in ("1", "9")]
        self.assertEqual(picked, [
            "listbox LB_SETCURSEL 1", "WM_COMMAND 120 1 listbox sel=1",
            "listbox LB_SETCURSEL 2", "WM_COMMAND 120 1 listbox sel=2",
            "combobox CB_SETCURSEL 1", "WM_COMMAND 130 9 combobox sel=1", "WM_COMMAND 130 1 combobox sel=1",
            "comboex CB_SETCURSEL 1", "WM_COMMAND 140 9 comboex sel=1", "WM_COMMAND 140 1 comboex sel=1",
        ])
        # The input lock is told which control is about to be operated.
        self.assertIn("SetActiveWnd window=" + self.app.control(120), self.folder.lock_log())

    def test_tab_control(self):
        calls = [
            'clkitem(w, "Tab Two", CTRL_TAB)',
            'clkitem(w, "Tab One", CTRL_TAB)',
            'clkitem(w, "タブ3", CTRL_TAB)',
            'clkitem(w, "Tab Four", CTRL_TAB)',
        ]
        status, lines = self.run_calls(calls)
        self.assertEqual(status, bits(1, 1, 1, 0))
        tab = [line.replace("WM_NOTIFY 150 ", "") for line in lines
               if line.startswith("tab ") or "TCN_SELCHANGE " in line]
        left, right = "0x25", "0x27"

        def keys(first, middle, second, final):
            return ["tab WM_KEYDOWN " + first, "TCN_SELCHANGE tab cur=%d" % middle, "tab WM_KEYUP " + first,
                    "tab WM_KEYDOWN " + second, "TCN_SELCHANGE tab cur=%d" % final, "tab WM_KEYUP " + second]

        self.assertEqual(tab, ["tab TCM_SETCURSEL 1", "tab TCM_SETCURFOCUS 1"] + keys(left, 0, right, 1) +
                         ["tab TCM_SETCURSEL 0", "tab TCM_SETCURFOCUS 0"] + keys(right, 1, left, 0) +
                         ["tab TCM_SETCURSEL 2", "tab TCM_SETCURFOCUS 2"] + keys(left, 1, right, 2))

    def test_tree_view(self):
        calls = [
            'clkitem(w, "", CTRL_TREEVIEW, TRUE, 4)',   # depth-first: Root A, Leaf A1, Branch A2, Deep Leaf
            'clkitem(w, "Many", CTRL_TREEVIEW, TRUE)',  # claims 3 children: expanded
            'clkitem(w, "Many", CTRL_TREEVIEW, FALSE)',
            'clkitem(w, "Root B", CTRL_TREEVIEW, TRUE)',  # no children: only selected
            'clkitem(w, "Branch A2", CTRL_TREEVIEW, FALSE)',
            'clkitem(w, "葉っぱ", CTRL_TREEVIEW)',      # inside the branch just collapsed
            'clkitem(w, "Root C", CTRL_TREEVIEW)',
        ]
        status, lines = self.run_calls(calls)
        self.assertEqual(status, bits(1, 1, 1, 1, 1, 1, 0))
        self.assertEqual([line for line in lines if line.startswith("tree ")], [
            "tree TVM_SELECTITEM 9 Deep Leaf",
            "tree TVM_SELECTITEM 9 Many", "tree TVM_EXPAND 2 Many",
            "tree TVM_SELECTITEM 9 Many", "tree TVM_EXPAND 1 Many",
            "tree TVM_SELECTITEM 9 Root B",
            "tree TVM_SELECTITEM 9 Branch A2", "tree TVM_EXPAND 1 Branch A2",
            "tree TVM_SELECTITEM 9 葉っぱ",
        ])
        tree = self.state(lines, "tree")
        self.assertIn("tree Many expanded=0 selected=0 children=3", tree)
        self.assertIn("tree 葉っぱ expanded=0 selected=1 children=0", tree)

    def test_list_view(self):
        calls = [
            'clkitem(w, "Item 2", CTRL_LISTVIEW)',
            'clkitem(w, "項目3", CTRL_LISTVIEW)',
            'clkitem(w, "Item", CTRL_LISTVIEW, FALSE)',  # never selects; clears every item
        ]
        status, lines = self.run_calls(calls)
        self.assertEqual(status, bits(1, 1, 0))
        cleared = ["listview LVM_SETITEMSTATE %d state=0 mask=15" % i for i in range(3)]
        self.assertEqual([line for line in lines if line.startswith("listview ")],
                         cleared[:2] + ["listview LVM_SETITEMSTATE 1 state=3 mask=15"] +
                         cleared + ["listview LVM_SETITEMSTATE 2 state=3 mask=15"] +
                         cleared)
        self.assertEqual(self.state(lines, "listview"), ["listview %d state=0" % i for i in range(3)])

    def test_toolbar(self):
        status, lines = self.run_calls(['clkitem(w, "Italic", CTRL_TOOLBAR)', 'clkitem(w, "Bol")',
                                        'clkitem(w, "Underline", CTRL_TOOLBAR)'])
        self.assertEqual(status, bits(1, 1, 0))
        self.assertEqual([line for line in lines if "toolbar" in line],
                         ["WM_COMMAND 182 0 toolbar", "WM_COMMAND 181 0 toolbar"])

    def test_window_commands(self):
        # Named to run last: it closes the target.
        calls = [
            'clkitem(0, "OK")',
            'ctrlw(w, 11)',
            'c = WIN_CLOSE;',                # a variable keeps 32 bits: not the constant's word
            'ctrlw(w, c)',
            'c = WIN_FOREGROUND;',
            'ctrlw(w, c)',
            'ctrlw(w, WIN_FOREGROUND)',
            'ctrlw(w, WIN_HIDE)',
        ]
        status, lines = self.run_calls(calls)
        self.assertEqual(status, bits(0, 0, 0, 0, 1, 1))
        self.assertNotIn("WM_CLOSE", "\n".join(lines))
        self.assertIsNone(wait_window("--title", "VX Target", timeout_ms=0))

        calls = [
            'ctrlw(w, WIN_SHOW)',
            'clkitem(w, "Keep open", CTRL_CHECKBOX)',
            SETTLE,
            'ctrlw(w, WIN_CLOSE)',           # TRUE although the window refuses
            SETTLE,
            'clkitem(w, "Keep open", CTRL_CHECKBOX, FALSE)',
            SETTLE,
            'ctrlw(w, WIN_CLOSE)',
        ]
        folder = Folder("window-commands-" + self.TAG)
        status = self.run_parts(folder, "close", calls)
        self.assertEqual(status, bits(1, 1, 1, 1, 1))
        self.app.proc.wait(timeout=10)
        closing = [line for line in self.app.lines() if line.startswith("WM_CLOSE")]
        self.assertEqual(closing, ["WM_CLOSE refused", "WM_CLOSE"])


class TargetApp64(TargetAppCases, RunnerTest):
    BIN = WIN64_BIN
    TAG = "64"


class TargetApp32(TargetAppCases, RunnerTest):
    BIN = WIN32_BIN
    TAG = "32"


class WineRegistryEditor(RunnerTest):
    """regedit: its tree view by key name (HKEY_LOCAL_MACHINE claims more
    than one child), and the values of a key of ours in its list view."""

    VALUES = ["alpha", "beta", "ガンマ"]

    def setUp(self):
        for name in self.VALUES:
            subprocess.run([BENCH, "wine", "reg", "add", r"HKCU\Software\VxTest", "/v", name, "/d", "1", "/f"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        self.proc = subprocess.Popen([BENCH, "wine", "regedit"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = wait_window("--class", "RegEdit_RegEdit")
        self.assertIsNotNone(self.window)
        found = {cls: h for h, _, cls, _ in children(self.window)}
        self.tree, self.list, self.status_bar = found["SysTreeView32"], found["SysListView32"], found["msctls_statusbar32"]

    def tearDown(self):
        probe("post", self.window, str(WM_CLOSE), "0", "0")
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        subprocess.run([BENCH, "wine", "reg", "delete", r"HKCU\Software\VxTest", "/f"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def run_calls(self, calls):
        return run_calls_script(self, Folder("regedit"), "case.vxs", self.window, calls)

    def selected_key(self):
        caret = send(self.tree, TVM_GETNEXTITEM, TVGN_CARET, 0)
        expanded = send(self.tree, TVM_GETITEMSTATE, caret, TVIS_EXPANDED) & TVIS_EXPANDED != 0
        return window_text(self.status_bar).split(b"\\", 1)[1], expanded

    def test_tree_and_list_view(self):
        self.assertEqual(self.run_calls(['clkitem(w, "HKEY_LOCAL_MACHINE", CTRL_TREEVIEW)']), 1)
        self.assertEqual(self.selected_key(), (b"HKEY_LOCAL_MACHINE", True))
        self.assertEqual(self.run_calls(['clkitem(w, "HKEY_LOCAL_MACHINE", CTRL_TREEVIEW, FALSE)']), 1)
        self.assertEqual(self.selected_key(), (b"HKEY_LOCAL_MACHINE", False))

        status = self.run_calls(['clkitem(w, "HKEY_CURRENT_USER", CTRL_TREEVIEW)',
                                 'clkitem(w, "Software", CTRL_TREEVIEW)',
                                 'clkitem(w, "VxTest", CTRL_TREEVIEW)',
                                 'clkitem(w, "ガンマ", CTRL_LISTVIEW)'])
        self.assertEqual(status, bits(1, 1, 1, 1))
        self.assertEqual(self.selected_key()[0], b"HKEY_CURRENT_USER\\Software\\VxTest")
        # The default value comes first, then ours in the order they were made.
        self.assertEqual(send(self.list, LVM_GETNEXTITEM, -1, LVNI_SELECTED), 1 + self.VALUES.index("ガンマ"))


class WineConfiguration(RunnerTest):
    """winecfg: a combo box entry, a tab by its Japanese text (its page must
    appear), and the cancel button by its Japanese text."""

    def test_combo_tab_and_cancel(self):
        proc = subprocess.Popen([BENCH, "wine", "winecfg"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = wait_window("--class", "#32770", "--title", "Wine 設定")
            self.assertIsNotNone(window)
            drives_page = sjis("ドライブの設定")
            self.assertNotIn(drives_page, [text for _, _, _, text in children(window)])
            folder = Folder("winecfg")
            calls = ['clkitem(w, "Windows 10", CTRL_COMBOBOX)', 'clkitem(w, "ドライブ", CTRL_TAB)']
            self.assertEqual(run_calls_script(self, folder, "case.vxs", window, calls), bits(1, 1))
            # the page is made as the tab control tells its window of the change
            self.assertTrue(wait_for(lambda: drives_page in [text for _, _, _, text in children(window)]))
            shown = children(window)
            version = next(h for h, ident, cls, _ in shown if ident == 1012)
            self.assertEqual(window_text(version), b"Windows 10")
            self.assertIn(drives_page, [text for _, _, _, text in shown])

            calls = ['clkitem(w, "キャンセル")']
            self.assertEqual(run_calls_script(self, folder, "cancel.vxs", window, calls), 1)
            proc.wait(timeout=10)
        finally:
            if proc.poll() is None:
                proc.kill()


if __name__ == "__main__":
    unittest.main(verbosity=2)
