#!/usr/bin/env python3
"""vxs-spy.exe, the window inspector, under Wine.

Against targetapp in both word sizes, Wine's Notepad (32-bit), regedit and
winecfg (64-bit): the windows, controls and items it lists equal what the
test reads itself through the probe (texts as Shift-JIS bytes, item counts
by the controls' own messages, the fixture's known items); the text form
holds the same script lines as the JSON; and every line it prints, run
through the real vxs.exe after the window line it printed, acts on the
control it names, which the test sees from outside (targetapp logs every
message and notification it gets; the others by their state).
"""
import json
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from vxs_bench import BENCH, WIN32_BIN, WIN64_BIN, WORK, Folder, TargetApp, WineProgram, probe, run_console, wait_for, wait_window, win_path  # noqa: E402
from wine_start import run_started  # noqa: E402

WM_CLOSE, WM_APP = 0x0010, 0x8000
BM_GETCHECK = 0x00F0
LB_GETCOUNT, CB_GETCOUNT = 0x018B, 0x0146
TCM_GETITEMCOUNT, TVM_GETCOUNT, LVM_GETITEMCOUNT, TB_BUTTONCOUNT = 0x1304, 0x1105, 0x1004, 0x0418
TVM_GETNEXTITEM, TVGN_CARET = 0x110A, 9

# What a line's script exits with: the window line found the window (and the
# getchildwid line its control), and the two ways it can fail.
FOUND, WRONG_WINDOW, WRONG_CONTROL = 4242, 4243, 4244
SCRIPT_STARTS = (b"w = getwid(", b"clkitem(", b"putstr(", b"c = getchildwid(")


def sjis(text):
    return text.encode("cp932")


def spy(*args):
    """Runs vxs-spy.exe; returns (exit status, stdout bytes)."""
    r = run_started([BENCH, "wine", os.path.join(WIN64_BIN, "vxs-spy.exe"), *args],
                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
    return r.returncode, r.stdout


def spy_json(*args):
    rc, out = spy("--json", *args)
    return rc, json.loads(out.decode("utf-8"))


def spy_window(test, *args):
    """The one window `vxs-spy --json ARGS` lists."""
    rc, doc = spy_json(*args)
    test.assertEqual(rc, 0)
    test.assertEqual(len(doc["windows"]), 1)
    return doc["windows"][0]


def walk(children):
    """The controls of a JSON tree in the order EnumChildWindows gives them:
    each control before its own descendants."""
    for c in children:
        yield c
        yield from walk(c["children"])


def script_lines(window):
    """Every script line of the JSON document's window, as Shift-JIS bytes."""
    lines = [window["script"]] + [i["script"] for i in window["menu"]]
    for c in walk(window["children"]):
        lines.append(c["script"])
        lines += [i["script"] for i in c["items"]]
    return sorted(sjis(line) for line in lines if line)


def text_script_lines(output):
    return sorted(line.strip() for line in output.split(b"\r\n") if line.strip().startswith(SCRIPT_STARTS))


def probe_children(window):
    """(handle, identifier, class, text bytes) of every descendant."""
    _, out = probe("children", window)
    found = []
    for line in out.splitlines():
        parts = line.split(" ")
        found.append((int(parts[0], 16), int(parts[1]), parts[2], bytes.fromhex(parts[3]) if len(parts) > 3 else b""))
    return found


def send(window, msg, wparam=0, lparam=0):
    _, out = probe("send", str(window), str(msg), str(wparam), str(lparam))
    return int(out.strip())


def pid_of(window):
    _, out = probe("pid", str(window))
    return int(out.strip())


def run_line(test, folder, name, window, line, control=None):
    """Runs the window line and `line` (bytes) as one script; returns its exit
    status (FOUND when the window line, and a getchildwid line, found the
    handles the inspector listed)."""
    script = [b"ulong w, c;", sjis(window["script"]),
              b"if (w != %d) exit (%d);" % (window["handle"], WRONG_WINDOW), line]
    if control is not None:
        script.append(b"if (c != %d) exit (%d);" % (control["handle"], WRONG_CONTROL))
    script.append(b"exit (%d);" % FOUND)
    status = run_console(folder, win_path(folder.script(name, b"\r\n".join(script) + b"\r\n")))
    test.assertIsNone(folder.error_log(), line)
    return status


def replace_literal(line, text):
    """A putstr line with another text to write (the one it shows is the
    edit's present contents)."""
    return re.sub(rb'^putstr\(w, ".*", (\d+)\);$', lambda m: b'putstr(w, "%s", %s);' % (text, m.group(1)), line)


class CommonChecks:
    """What holds for every window: the JSON matches the probe, the text form
    holds the same lines."""

    def check_against_probe(self, window, handle):
        self.assertEqual(window["handle"], int(handle, 16))
        _, title = probe("text", handle)
        self.assertEqual(sjis(window["title"]), bytes.fromhex(title.strip()))
        self.assertEqual(window["pid"], pid_of(handle))
        listed = [(c["handle"], c["id"], c["class"], sjis(c["text"])) for c in walk(window["children"])]
        self.assertEqual(listed, probe_children(handle))

    def check_text_form(self, window, *args):
        rc, out = spy(*args)
        self.assertEqual(rc, 0)
        # Compared as characters: code page 932 spells some characters twice
        # (the NEC and the IBM rows), and Windows writes the IBM row where
        # Python's codec writes the NEC one (an item read as its item data
        # can hold any of them).
        self.assertEqual(sorted(line.decode("cp932", "surrogateescape") for line in text_script_lines(out)),
                         sorted(line.decode("cp932", "surrogateescape") for line in script_lines(window)))


# --- targetapp -------------------------------------------------------------------------

BUTTON_NAMES = {"OK": "ok", "OK too": "ok-too", "&Next >": "next", "Disabled": "disabled", "Check A": "check",
                "Radio 1": "radio1", "Radio 2": "radio2", "Keep open": "keep-open", "Twin A": "twin-a",
                "Twin B": "twin-b"}
ITEMS = {
    120: ["apple", "banana", "りんご"],
    130: ["red", "apricot", "みどり"],
    140: ["north", "south"],
    150: ["Tab One", "Tab Two", "タブ3"],
    160: ["Root A", "Leaf A1", "Branch A2", "Deep Leaf", "葉っぱ", "Many", "Many 1", "Root B", "Root"],
    170: ["Item 1", "Item 2", "項目3"],
    180: ["Bold", "Italic"],
}
COUNT_MESSAGES = {120: LB_GETCOUNT, 130: CB_GETCOUNT, 140: CB_GETCOUNT, 150: TCM_GETITEMCOUNT, 160: TVM_GETCOUNT,
                  170: LVM_GETITEMCOUNT, 180: TB_BUTTONCOUNT}
KINDS = {120: "CTRL_LISTBOX", 130: "CTRL_COMBOBOX", 140: "CTRL_COMBOBOX", 150: "CTRL_TAB", 160: "CTRL_TREEVIEW",
         170: "CTRL_LISTVIEW", 180: "CTRL_TOOLBAR", 190: None, 191: None, 192: None}
EDIT_NAMES = {190: "edit", 191: "edit-disabled", 192: "edit-hidden"}
LABEL_ID = 195  # a static text naming the build's word size
EN_CHANGE = 0x300
# The log lines of an action on a control (not the notifications it causes).
ACTION = re.compile(r" BM_CLICK$| LB_SETCURSEL | CB_SETCURSEL | TCM_SETCURSEL | TVM_SELECTITEM |"
                    r" state=3 mask=15$|^WM_COMMAND 18\d 0 toolbar$|^WM_COMMAND \d+ %d " % EN_CHANGE)


def expected_action(control, index, item):
    """The action log line of the item's (or the button's) line."""
    name = {120: "listbox", 130: "combobox", 140: "comboex", 150: "tab", 160: "tree", 170: "listview"}.get(control["id"])
    if control["kind"] in ("CTRL_LISTBOX", "CTRL_COMBOBOX"):
        return "%s %s_SETCURSEL %d" % (name, "LB" if control["id"] == 120 else "CB", index)
    if control["kind"] == "CTRL_TAB":
        return "tab TCM_SETCURSEL %d" % index
    if control["kind"] == "CTRL_TREEVIEW":
        return "tree TVM_SELECTITEM 9 %s" % item
    if control["kind"] == "CTRL_LISTVIEW":
        return "listview LVM_SETITEMSTATE %d state=3 mask=15" % index
    return "WM_COMMAND %d 0 toolbar" % (181 + index)


class Target(TargetApp):
    """One running targetapp, logging to a file named by `tag`."""

    def __init__(self, bin_dir, tag):
        super().__init__(bin_dir, os.path.join(WORK, "spy-targetapp-%s.log" % tag))


class TargetAppCases(CommonChecks):
    BIN = None
    TAG = None
    BITS = None

    @classmethod
    def setUpClass(cls):
        cls.app = Target(cls.BIN, cls.TAG)
        assert cls.app.window, "targetapp did not show its window"

    @classmethod
    def tearDownClass(cls):
        cls.app.close()

    def inspect(self):
        return spy_window(self, "VX Target", "VxTargetApp")

    def test_0_listed_among_every_visible_window(self):
        rc, doc = spy_json()
        self.assertEqual(rc, 0)
        self.assertIn(int(self.app.window, 16), [w["handle"] for w in doc["windows"]])
        self.assertTrue(all(w["visible"] for w in doc["windows"]))

    def test_1_lists_what_the_probe_reads(self):
        w = self.inspect()
        self.check_against_probe(w, self.app.window)
        self.assertEqual((w["class"], w["bits"], w["image"].lower()), ("VxTargetApp", self.BITS, "targetapp.exe"))
        self.assertEqual(w["script"], 'w = getwid("VX Target", "VxTargetApp", 10);')
        self.assertEqual(len(w["rect"]), 4)
        self.assertTrue(w["visible"] and w["enabled"])
        # Another process's menu is unreadable under Wine: said, not guessed.
        self.assertEqual(w["menu"], [])
        self.assertTrue(w["notes"])
        self.check_text_form(w, "VX Target", "VxTargetApp")

        own = {c["id"]: c for c in w["children"] if c["id"] in ITEMS or c["id"] in EDIT_NAMES}
        for ident, texts in ITEMS.items():
            c = own[ident]
            self.assertEqual([i["text"] for i in c["items"]], texts, ident)
            self.assertEqual(len(c["items"]), send(c["handle"], COUNT_MESSAGES[ident]), ident)
            self.assertEqual(c["kind"], KINDS[ident])
        buttons = {c["text"]: c for c in w["children"] if c["class"].upper() == "BUTTON"}
        self.assertEqual(set(buttons), set(BUTTON_NAMES))
        self.assertEqual([buttons[t]["kind"] for t in ("OK", "Check A", "Radio 1")],
                         ["CTRL_BUTTON", "CTRL_CHECKBOX", "CTRL_RADIOBUTTON"])
        # "Root" begins "Root A" and "Root B" before it: its own match is the third.
        root = own[160]["items"][-1]
        self.assertEqual((root["occurrence"], root["script"]), (3, 'clkitem(w, "Root", CTRL_TREEVIEW, TRUE, 3);'))
        # The ComboBoxEx's own combo box keeps item data, not texts: said.
        inner = own[140]["children"][0]
        self.assertEqual((inner["class"], own[140]["notes"]), ("ComboBox", []))
        self.assertIn("owner-drawn", inner["notes"][0])
        # putstr counts the enabled edit controls, hidden ones too.
        self.assertEqual(own[190]["script"], 'putstr(w, "edit text", 1);')
        self.assertIsNone(own[191]["script"])
        self.assertEqual(own[192]["script"], 'putstr(w, "hidden edit", 2);')
        # A control clkitem and putstr pass over is found by its text.
        label = next(c for c in w["children"] if c["id"] == LABEL_ID)
        self.assertEqual((label["kind"], label["script"]),
                         (None, 'c = getchildwid(w, "Word size: %d-bit", "Static", 0);' % self.BITS))

    def test_2_every_line_acts_on_its_control(self):
        w = self.inspect()
        folder = Folder("spy-lines-" + self.TAG)
        runs = []
        for c in w["children"]:  # the targetapp's own controls, which it logs
            if c["class"].upper() == "BUTTON":
                checked = send(c["handle"], BM_GETCHECK) == 1  # a check box already checked stays so
                runs.append((c, sjis(c["script"]), [] if checked else ["%s BM_CLICK" % BUTTON_NAMES[c["text"]]]))
            elif c["id"] in EDIT_NAMES and c["script"]:
                line = replace_literal(sjis(c["script"]), b"spy %d" % c["id"])
                runs.append((c, line, ["WM_COMMAND %d %d %s" % (c["id"], EN_CHANGE, EDIT_NAMES[c["id"]])]))
            for n, item in enumerate(c["items"]):
                runs.append((c, sjis(item["script"]), [expected_action(c, n, item["text"])]))
        self.assertGreater(len(runs), 30)
        label = next(c for c in w["children"] if c["id"] == LABEL_ID)
        self.assertEqual(run_line(self, folder, "label.vxs", w, sjis(label["script"]), control=label), FOUND)
        for n, (control, line, expected) in enumerate(runs):
            before = len(self.app.settle())
            self.assertEqual(run_line(self, folder, "line%d.vxs" % n, w, line), FOUND, line)
            acted = [x for x in self.app.settle()[before:] if ACTION.search(x)]
            self.assertEqual(acted, expected, line)

    def test_3_texts_are_written_as_the_language_reads_them(self):
        # The edit's text holds backslashes, quotes and 表 (its second byte is
        # 0x5C) in the middle and at the end; the literal written by hand.
        text = b'C:\\dir "q" \x95\x5c"x \x95\x5c'
        literal = b'"C:\\\\dir \\"q\\" \x95\x5c"x \x95\x5c\\"'
        folder = Folder("spy-escape-" + self.TAG)
        w = self.inspect()
        self.assertEqual(run_line(self, folder, "put.vxs", w, b"putstr(w, %s, 1);" % literal), FOUND)
        edit = next(c for c in self.inspect()["children"] if c["id"] == 190)
        self.assertEqual(sjis(edit["text"]), text)
        printed = sjis(edit["script"])
        self.assertEqual(printed, b"putstr(w, %s, 1);" % literal)
        # The printed line, run after the edit was changed, puts the text back.
        self.assertEqual(run_line(self, folder, "other.vxs", w, b'putstr(w, "other", 1);'), FOUND)
        self.assertEqual(run_line(self, folder, "again.vxs", w, printed), FOUND)
        edit = next(c for c in self.inspect()["children"] if c["id"] == 190)
        self.assertEqual(sjis(edit["text"]), text)


class TargetApp64(TargetAppCases, unittest.TestCase):
    BIN, TAG, BITS = WIN64_BIN, "64", 64


class TargetApp32(TargetAppCases, unittest.TestCase):
    BIN, TAG, BITS = WIN32_BIN, "32", 32


class TwoTargets(unittest.TestCase):
    """Two windows with the same title and class: getwid finds the one
    first in Z order; the other's notes say so, and its line names the text
    of a descendant only it has (targetapp's label names its word size)."""

    def test_the_line_of_the_second_says_so(self):
        def titled():
            return {w["handle"]: w for w in spy_json()[1]["windows"] if w["title"] == "VX Target"}

        first = Target(WIN64_BIN, "first")
        second = WineProgram(os.path.join(WIN32_BIN, "targetapp.exe"), win_path(os.path.join(WORK, "spy-second.log")))
        try:
            self.assertIsNotNone(first.window)
            self.assertTrue(wait_for(lambda: len(titled()) == 2, 20))
            listed = titled()
            self.assertIn(int(first.window, 16), listed)
            self.assertEqual(len({pid_of(hex(h)) for h in listed}), 2)  # two programs, as the probe sees them
            found = spy_window(self, "VX Target", "VxTargetApp")["handle"]
            other = next(h for h in listed if h != found)
            self.assertFalse([n for n in listed[found]["notes"] if "comes first" in n])
            self.assertIn("%#x" % found, " ".join(listed[other]["notes"]))
            self.assertRegex(listed[other]["script"], r', 10, UNIT_SEC, "Word size: (32|64)-bit"\);$')
            folder = Folder("spy-two")
            for h in (found, other):
                self.assertEqual(run_line(self, folder, "%x.vxs" % h, listed[h], sjis(listed[h]["script"])), FOUND)
        finally:
            for h in titled():
                probe("post", hex(h), str(WM_CLOSE), "0", "0")
            first.close()
            second.close(None)


# --- Wine's own programs ---------------------------------------------------------------

class WineNotepad(CommonChecks, unittest.TestCase):
    """Notepad (32-bit) with a file whose name holds 表 and ソ (second bytes
    0x5C): the window line finds it, the edit's putstr line writes into it."""

    NAME = "表示ソ.txt"

    def setUp(self):
        os.makedirs(WORK, exist_ok=True)
        self.file = os.path.join(WORK, self.NAME)
        open(self.file, "wb").close()
        self.app = WineProgram("notepad", win_path(self.file))
        self.window = wait_window("--class", "Notepad")
        self.assertIsNotNone(self.window)

    def tearDown(self):
        self.app.close(self.window)

    def test_window_and_edit(self):
        title = self.NAME + " - メモ帳"
        wait_for(lambda: probe("text", self.window)[1].strip() == sjis(title).hex(), 10)
        w = spy_window(self, title, "Notepad")
        self.check_against_probe(w, self.window)
        self.assertEqual((w["bits"], w["image"].lower()), (32, "notepad.exe"))
        self.assertEqual(w["script"], 'w = getwid("%s", "Notepad", 10);' % title)
        self.check_text_form(w, title, "Notepad")
        # The prefix of the title finds it by the prefix pass, and says so.
        by_prefix = spy_window(self, "表示ソ")
        self.assertEqual(by_prefix["handle"], w["handle"])
        self.assertNotEqual(by_prefix["notes"], w["notes"])

        edit = next(c for c in walk(w["children"]) if c["class"].lower() == "edit")
        self.assertEqual(edit["script"], 'putstr(w, "", 1);')
        folder = Folder("spy-notepad")
        line = replace_literal(sjis(edit["script"]), b"\x95\x5c spy")
        self.assertEqual(run_line(self, folder, "put.vxs", w, line), FOUND)
        edit = next(c for c in walk(spy_window(self, title, "Notepad")["children"]) if c["class"].lower() == "edit")
        self.assertEqual(sjis(edit["text"]), b"\x95\x5c spy")


class WineRegistryEditor(CommonChecks, unittest.TestCase):
    """regedit (64-bit): every tree and list-view item, as many as the
    controls count, and a tree item's line selects it."""

    def setUp(self):
        self.app = WineProgram("regedit")
        self.window = wait_window("--class", "RegEdit_RegEdit")
        self.assertIsNotNone(self.window)

    def tearDown(self):
        self.app.close(self.window)

    def test_tree_and_list_view(self):
        w = spy_window(self, "", "RegEdit_RegEdit")  # the prefix pass: any title, this class
        self.check_against_probe(w, self.window)
        self.assertEqual(w["bits"], 64)
        self.check_text_form(w, "", "RegEdit_RegEdit")
        controls = {c["class"]: c for c in walk(w["children"])}
        tree, listview = controls["SysTreeView32"], controls["SysListView32"]
        self.assertEqual(len(tree["items"]), send(tree["handle"], TVM_GETCOUNT))
        self.assertEqual(len(listview["items"]), send(listview["handle"], LVM_GETITEMCOUNT))
        texts = [i["text"] for i in tree["items"]]
        self.assertIn("HKEY_CURRENT_USER", texts)

        item = tree["items"][texts.index("HKEY_CURRENT_USER")]
        self.assertEqual(item["script"], 'clkitem(w, "HKEY_CURRENT_USER", CTRL_TREEVIEW);')
        folder = Folder("spy-regedit")
        self.assertEqual(run_line(self, folder, "tree.vxs", w, sjis(item["script"])), FOUND)
        status_bar = controls["msctls_statusbar32"]["handle"]
        self.assertTrue(wait_for(lambda: probe("text", str(status_bar))[1].strip().endswith(
            sjis("HKEY_CURRENT_USER").hex()), 10))
        self.assertNotEqual(send(tree["handle"], TVM_GETNEXTITEM, TVGN_CARET), 0)


class WineConfiguration(CommonChecks, unittest.TestCase):
    """winecfg (64-bit): its tabs and combo box entries as the controls count
    them, a tab's line shows its page, a static text's getchildwid line finds
    it, and the cancel button's line closes the window."""

    def test_tabs_statics_and_cancel(self):
        app = WineProgram("winecfg")
        window = wait_window("--class", "#32770", "--title", "Wine 設定")
        self.assertIsNotNone(window)
        try:
            w = spy_window(self, "Wine 設定", "#32770")
            self.check_against_probe(w, window)
            self.assertEqual(w["bits"], 64)
            self.check_text_form(w, "Wine 設定", "#32770")
            controls = list(walk(w["children"]))
            tab = next(c for c in controls if c["class"] == "SysTabControl32")
            self.assertEqual(len(tab["items"]), send(tab["handle"], TCM_GETITEMCOUNT))
            for combo in (c for c in controls if c["class"] == "ComboBox"):
                self.assertEqual(len(combo["items"]), send(combo["handle"], CB_GETCOUNT))
            folder = Folder("spy-winecfg")

            static = next(c for c in controls if c["class"] == "Static" and c["script"] and not c["notes"])
            self.assertEqual(run_line(self, folder, "static.vxs", w, sjis(static["script"]), control=static), FOUND)

            drives = next(i for i in tab["items"] if i["text"].startswith("ドライブ"))
            self.assertEqual(run_line(self, folder, "tab.vxs", w, sjis(drives["script"])), FOUND)
            page = sjis("ドライブの設定")
            self.assertTrue(wait_for(lambda: page in [t for _, _, _, t in probe_children(window)], 10))

            cancel = next(c for c in controls if c["class"] == "Button" and c["text"] == "キャンセル")
            self.assertEqual(run_line(self, folder, "cancel.vxs", w, sjis(cancel["script"])), FOUND)
            app.proc.wait(timeout=10)
        finally:
            app.close(None)


# --- nothing found, usage ----------------------------------------------------------------

class ExitStatus(unittest.TestCase):
    def test_no_window_matched(self):
        self.assertEqual(spy("VX no such window", "NoSuchClass"), (1, b""))
        rc, doc = spy_json("VX no such window")
        self.assertEqual((rc, doc), (1, {"windows": []}))

    def test_usage(self):
        for args in (("a", "b", "c"), ("--bogus",), ("--json", "a", "b", "c")):
            self.assertEqual(spy(*args), (2, b""), args)


if __name__ == "__main__":
    unittest.main(verbosity=2)
