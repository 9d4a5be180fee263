#!/usr/bin/env python3
"""vxs-record.exe under Wine, with real input.

xdotool moves and clicks the real pointer and types on the bench's Xvfb
display while the recorder runs, through targetapp (both word sizes: a tab,
a list-view item and the Down key, tree items, a check box, combo box
entries, an edit, a radio button, and a menu command, which reaches
targetapp but gives no step: its menu cannot be read from another process
under Wine), winecfg (two tabs, its combo box, キャンセル) and Notepad
(typed lines). Each time the recorder is ended with --stop (once with its
tray menu's item instead); the script it wrote must be exactly the expected
lines and clean under the whole-file checker; then, against a fresh start
of the same program, vxs.exe runs it with exit status 0 and the end state,
read from outside (targetapp's own state report, the edit texts by
WM_GETTEXT through the inspector, whether winecfg ended), equals the
recorded run's.

    record_test.py CHECKER   (inside the bench; CHECKER is the native vxs-check)
"""
import json
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from vxs_bench import (BENCH, WIN32_BIN, WIN64_BIN, WORK, Folder, RunnerTest, TargetApp, WineProgram, probe, run_script,  # noqa: E402
                       wait_for, wait_value, wait_window)
from wine_start import run_started  # noqa: E402

CHECKER = sys.argv.pop(1) if len(sys.argv) > 1 else ""
RECORDER = os.path.join(WIN64_BIN, "vxs-record.exe")
RECORDER_CLASS = "VxsRecorder"

WM_CLOSE, WM_GETTEXTLENGTH, WM_APP = 0x0010, 0x000E, 0x8000
BM_GETCHECK = 0x00F0
CB_GETCURSEL, CB_GETDROPPEDSTATE = 0x0147, 0x0157
LB_GETTOPINDEX, LB_GETITEMHEIGHT = 0x018E, 0x01A1
TCM_GETCURSEL = 0x130B
LVM_GETNEXTITEM, LVNI_SELECTED = 0x100C, 2
TVM_GETITEMHEIGHT, TVM_GETINDENT = 0x111C, 0x1106
IDNO = 7
HOLD_SECONDS = "0.15"  # how long the person holds the button down


def sjis(text):
    return text.encode("cp932")


def wait_other(read, than, seconds=10):
    """Polls `read()` until it gives something else than `than`; the last value."""
    return wait_value(lambda: read() != than, True, seconds) and read()


def send(window, msg, wparam=0, lparam=0):
    _, out = probe("send", str(window), str(msg), str(wparam), str(lparam))
    return int(out.strip())


def display():
    with open(os.path.join(os.environ["VX_BENCH_DIR"], "env")) as f:
        return re.search(r"DISPLAY='?([^'\n]+)", f.read()).group(1)


# --- the person ------------------------------------------------------------------

def xdotool(*args):
    subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display()), check=True, timeout=30)


def click(x, y):
    xdotool("mousemove", str(x), str(y), "mousedown", "1", "sleep", HOLD_SECONDS, "mouseup", "1")


def click_in(rect, dx=None, dy=None):
    """A click inside a screen rectangle (left, top, right, bottom): at
    (dx, dy) from its top left, or at its middle."""
    left, top, right, bottom = rect
    click(left + (dx if dx is not None else (right - left) // 2), top + (dy if dy is not None else (bottom - top) // 2))


def type_text(text):
    xdotool("type", "--delay", "60", text)


def press(key):
    xdotool("key", key)


# --- windows seen from outside ------------------------------------------------------

def controls(window):
    """Every descendant: handle, id, class and its screen rectangle, from the
    probe's listing (both in EnumChildWindows order)."""
    _, geometry = probe("geometry", window)
    origin = [int(v) for v in re.search(r"^origin=(-?\d+),(-?\d+)", geometry, re.M).groups()]
    rects = re.findall(r"^child id=(-?\d+) class=(\S+) rect=(-?\d+),(-?\d+),(-?\d+),(-?\d+)", geometry, re.M)
    _, children = probe("children", window)
    handles = [line.split(" ")[0] for line in children.splitlines() if line.strip()]
    out = []
    for handle, (ident, klass, left, top, right, bottom) in zip(handles, rects):
        l, t, r, b = int(left), int(top), int(right), int(bottom)
        out.append({"handle": handle, "id": int(ident), "class": klass,
                    "rect": (origin[0] + l, origin[1] + t, origin[0] + r, origin[1] + b)})
    return out


def screen_rect(window):
    _, geometry = probe("geometry", window)
    return tuple(int(v) for v in re.search(r"^window=(-?\d+),(-?\d+),(-?\d+),(-?\d+)", geometry, re.M).groups())


def spy_window(title, klass):
    r = run_started([BENCH, "wine", os.path.join(WIN64_BIN, "vxs-spy.exe"), "--json", title, klass],
                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
    windows = json.loads(r.stdout.decode("utf-8"))["windows"]
    return windows[0] if windows else None


def walk(children):
    for c in children:
        yield c
        yield from walk(c["children"])


def edit_texts(title, klass):
    """The texts of the window's edit controls (WM_GETTEXT), as Shift-JIS."""
    w = spy_window(title, klass)
    return [sjis(c["text"]) for c in walk(w["children"]) if c["class"].lower() == "edit"]


def open_drop_down(combo):
    """Clicks the combo box open; its drop-down list's handle."""
    click_in(combo["rect"])
    assert wait_for(lambda: send(combo["handle"], CB_GETDROPPEDSTATE) == 1, 10), "the list did not drop down"
    return wait_window("--class", "ComboLBox")


def click_list_entry(list_window, row):
    """Clicks the entry `row` rows below the list's first visible one; its index."""
    left, top, right, _ = screen_rect(list_window)
    height = send(list_window, LB_GETITEMHEIGHT)
    click(left + (right - left) // 2, top + 1 + row * height + height // 2)
    return send(list_window, LB_GETTOPINDEX) + row


# --- the recorder ---------------------------------------------------------------------

def run_recorder(*args):
    r = run_started([BENCH, "wine", RECORDER, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    timeout=90)
    return r.returncode, r.stderr


class Recording:
    """vxs-record.exe recording into a file of WORK, until stop()."""

    def __init__(self, tag):
        self.path = os.path.join(WORK, "recorded-%s.vxs" % tag)
        os.makedirs(WORK, exist_ok=True)
        if os.path.exists(self.path):
            os.remove(self.path)
        self.proc = subprocess.Popen([BENCH, "wine", RECORDER, "Z:" + self.path.replace("/", "\\")],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.window = wait_window("--class", RECORDER_CLASS, "--hidden")
        assert self.window, "the recorder did not start"

    def stop(self, test):
        """Ends it with --stop; the script it wrote (bytes)."""
        test.assertEqual(run_recorder("--stop")[0], 0)
        status = self.proc.wait(timeout=60)
        test.assertEqual(status, 0, self.proc.stderr.read())
        self.proc.stderr.close()
        with open(self.path, "rb") as f:
            return f.read()

    def end(self):
        """Ends it if a failed test left it running."""
        if self.proc.poll() is None:
            run_recorder("--stop")
            self.proc.wait(timeout=60)
        self.proc.stderr.close()


def calls(script):
    """The script's call lines (the window lines and the checked calls)."""
    return [line for line in script.split(b"\r\n") if line.startswith((b"w = ", b"ok = "))]


def check_clean(test, script_path):
    """The whole-file checker finds nothing in the script."""
    r = subprocess.run([CHECKER, script_path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    test.assertEqual((r.returncode, r.stdout), (0, b""))


def replay(test, tag, script):
    folder = Folder("record-replay-" + tag)
    status, log = run_script(folder, script, name="recorded.vxs")
    test.assertEqual((status, log), (0, None))


# --- targetapp --------------------------------------------------------------------------

TABS = ["Tab One", "Tab Two", "タブ3"]
LIST_VIEW_ITEMS = ["Item 1", "Item 2", "項目3"]
COMBO_ITEMS = ["red", "apricot", "みどり"]
COMBO_EX_ITEMS = ["north", "south"]
TYPED = "xyz"


class Target(TargetApp):
    """targetapp and its log; state() is its report of its controls' states."""

    def __init__(self, bin_dir, tag):
        super().__init__(bin_dir, os.path.join(WORK, "record-targetapp-%s.log" % tag))

    def state(self):
        """The state lines of a report asked for now, once it has come."""
        lines = self.settle(10)
        last = first = lines.index("state end %d" % self.sequence)
        while first > 0 and lines[first - 1].startswith("state ") and not lines[first - 1].startswith("state end"):
            first -= 1
        return lines[first:last] + edit_texts("VX Target", "VxTargetApp")

    def control(self, ident):
        return next(c for c in controls(self.window) if c["id"] == ident)


class TargetAppCases:
    BIN = None
    TAG = None

    def act(self, app):
        """The person's actions; the lines they must give, after the window line."""
        tab, listview, tree = app.control(150), app.control(170), app.control(160)
        check, combo, edit, radio = app.control(110), app.control(130), app.control(190), app.control(112)
        header = next(c for c in controls(app.window) if c["class"] == "SysHeader32")
        lines = []

        click_in(tab["rect"], 90, 10)  # past the first tab
        tab_index = wait_other(lambda: send(tab["handle"], TCM_GETCURSEL), 0)
        self.assertTrue(tab_index, "the click selected no other tab")
        lines.append('ok = clkitem(w, "%s", CTRL_TAB);' % TABS[tab_index])

        row = header["rect"][3] - listview["rect"][1] + 17 + 8  # the second row, below the header
        click_in(listview["rect"], 30, row)
        item = wait_other(lambda: send(listview["handle"], LVM_GETNEXTITEM, 2 ** 64 - 1, LVNI_SELECTED), -1)
        lines.append('ok = clkitem(w, "%s", CTRL_LISTVIEW);' % LIST_VIEW_ITEMS[item])
        press("Down")  # a key that is no text, into the list view that has the focus
        self.assertEqual(wait_other(lambda: send(listview["handle"], LVM_GETNEXTITEM, 2 ** 64 - 1, LVNI_SELECTED),
                                    item), item + 1)
        lines.append("ok = vkey(w, VK_DOWN);")

        # "Root A", the first row: a branch the click leaves collapsed.
        height, indent = send(tree["handle"], TVM_GETITEMHEIGHT), send(tree["handle"], TVM_GETINDENT)
        click_in(tree["rect"], 2 + indent + 16, 2 + height // 2)
        self.assertTrue(wait_for(lambda: "state tree Root A expanded=0 selected=1 children=1" in app.state(), 10))
        lines.append('ok = clkitem(w, "Root A", CTRL_TREEVIEW, FALSE);')
        # "Root", the fourth row: "Root A" and "Root B" before it begin with
        # its text, so its line names the third match.
        click_in(tree["rect"], 2 + indent + 16, 2 + 3 * height + height // 2)
        self.assertTrue(wait_for(lambda: "state tree Root expanded=0 selected=1 children=0" in app.state(), 10))
        lines.append('ok = clkitem(w, "Root", CTRL_TREEVIEW, TRUE, 3);')

        click_in(check["rect"], 7)
        self.assertEqual(wait_value(lambda: send(check["handle"], BM_GETCHECK), 1), 1)
        lines.append('ok = clkitem(w, "Check A", CTRL_CHECKBOX, TRUE);')

        entry = click_list_entry(open_drop_down(combo), 1)
        self.assertEqual(wait_value(lambda: send(combo["handle"], CB_GETCURSEL), entry), entry)
        lines.append('ok = clkitem(w, "%s", CTRL_COMBOBOX);' % COMBO_ITEMS[entry])

        # The ComboBoxEx32's own combo box is clicked; clkitem meets the
        # ComboBoxEx32 first and reads its entries.
        inner = next(c for c in controls(app.window) if c["id"] == 140 and c["class"] == "ComboBox")
        entry = click_list_entry(open_drop_down(inner), 1)
        self.assertEqual(wait_value(lambda: send(inner["handle"], CB_GETCURSEL), entry), entry)
        lines.append('ok = clkitem(w, "%s", CTRL_COMBOBOX);' % COMBO_EX_ITEMS[entry])

        # Typed at the end of the edit's text; the focus leaves it for the radio button.
        click_in(edit["rect"], edit["rect"][2] - edit["rect"][0] - 4)
        type_text(TYPED)
        length = len("edit text" + TYPED)
        self.assertEqual(wait_value(lambda: send(edit["handle"], WM_GETTEXTLENGTH), length), length)
        lines.append('ok = putstr(w, "edit text%s", 1);' % TYPED)
        click_in(radio["rect"], 7)
        self.assertEqual(wait_value(lambda: send(radio["handle"], BM_GETCHECK), 1), 1)
        lines.append('ok = clkitem(w, "Radio 2", CTRL_RADIOBUTTON);')

        # A menu command chosen with the mouse reaches targetapp, but another
        # process's menu cannot be read under Wine: no step, and no step for
        # the clicks on the menu bar and the menu either.
        _, geometry = probe("geometry", app.window)
        x, y = [int(v) for v in re.search(r"^origin=(-?\d+),(-?\d+)", geometry, re.M).groups()]
        click(x + 15, y - 10)  # "&File" on the menu bar
        menu = wait_window("--class", "#32768")
        self.assertIsNotNone(menu)
        left, top, right, _ = screen_rect(menu)
        click(left + (right - left) // 2, top + 10)  # "&Open..."
        self.assertTrue(wait_for(lambda: "WM_COMMAND 201 0 menu" in app.lines(), 10))
        return lines

    def test_recorded_clicks_and_typing_replay_to_the_same_state(self):
        app = Target(self.BIN, "recorded-" + self.TAG)
        try:
            initial = app.state()
            recording = Recording("targetapp-" + self.TAG)
            self.addCleanup(recording.end)
            expected = ['w = getwid("VX Target", "VxTargetApp", 30);'] + self.act(app)
            script = recording.stop(self)
            recorded = app.state()
        finally:
            app.close()
        self.assertEqual(calls(script), [sjis(line) for line in expected], script)
        self.assertTrue(script.endswith(b"exit (0);\r\n"))
        check_clean(self, recording.path)
        self.assertNotEqual(recorded, initial)

        again = Target(self.BIN, "replayed-" + self.TAG)
        try:
            replay(self, self.TAG, script)
            self.assertEqual(wait_value(again.state, recorded, 10), recorded)
        finally:
            again.close()


class TargetApp64(TargetAppCases, RunnerTest):
    BIN, TAG = WIN64_BIN, "64"


class TargetApp32(TargetAppCases, RunnerTest):
    BIN, TAG = WIN32_BIN, "32"


# --- Wine's own programs ------------------------------------------------------------------

class WineConfiguration(RunnerTest):
    """winecfg: a tab, the first tab again, an entry of its Windows version
    combo box, キャンセル; the replay ends winecfg as the recording did."""

    TITLE = "Wine 設定"

    def start(self):
        app = WineProgram("winecfg")
        window = wait_window("--class", "#32770", "--title", self.TITLE)
        self.assertIsNotNone(window)
        return app, window

    def test_tabs_combo_box_and_cancel(self):
        app, window = self.start()
        try:
            recording = Recording("winecfg")
            self.addCleanup(recording.end)
            w = spy_window(self.TITLE, "#32770")
            listed = {c["handle"]: c for c in walk(w["children"])}
            seen = {c["handle"]: c for c in controls(window)}
            tab = next(c for c in seen.values() if c["class"] == "SysTabControl32")
            texts = [i["text"] for i in listed[int(tab["handle"], 16)]["items"]]

            # The tabs stand in two rows, the chosen tab's row below; the
            # bench's notification area covers the screen's top left corner,
            # over the upper row. So both clicks go to the lower row.
            click_in(tab["rect"], 180, 27)
            other = wait_other(lambda: send(tab["handle"], TCM_GETCURSEL), 0)
            self.assertTrue(other, "the click selected no other tab")
            click_in(tab["rect"], 60, 27)
            self.assertEqual(wait_value(lambda: send(tab["handle"], TCM_GETCURSEL), 0), 0)

            version = next(c for c in listed.values() if c["class"] == "ComboBox"
                           and any(i["text"].startswith("Windows 10") for i in c["items"]))
            combo = seen["%#x" % version["handle"]]
            entry = click_list_entry(open_drop_down(combo), 1)
            self.assertEqual(wait_value(lambda: send(combo["handle"], CB_GETCURSEL), entry), entry)

            cancel = next(c for c in listed.values() if c["class"] == "Button" and c["text"] == "キャンセル")
            click_in(seen["%#x" % cancel["handle"]]["rect"])
            app.proc.wait(timeout=20)
            script = recording.stop(self)
        finally:
            app.close(window)
        expected = ['w = getwid("%s", "#32770", 30);' % self.TITLE,
                    'ok = clkitem(w, "%s", CTRL_TAB);' % texts[other],
                    'ok = clkitem(w, "%s", CTRL_TAB);' % texts[0],
                    'ok = clkitem(w, "%s", CTRL_COMBOBOX);' % version["items"][entry]["text"],
                    'ok = clkitem(w, "キャンセル", CTRL_BUTTON);']
        self.assertEqual(calls(script), [sjis(line) for line in expected], script)
        check_clean(self, recording.path)

        app, window = self.start()
        try:
            replay(self, "winecfg", script)
            app.proc.wait(timeout=20)  # cancelled, as in the recording
        finally:
            app.close(window)


class WineNotepad(RunnerTest):
    """Notepad (32-bit): two typed lines become one putstr of the edit's text,
    which the replay puts into a fresh Notepad."""

    def start(self):
        app = WineProgram("notepad")
        window = wait_window("--class", "Notepad")
        self.assertIsNotNone(window)
        edit = next(c for c in controls(window) if c["class"].lower() == "edit")
        return app, window, edit

    def close(self, app, window, changed):
        probe("post", window, str(WM_CLOSE), "0", "0")
        if changed:  # typed keys mark the text changed: "don't save"
            probe("msgbox", "--timeout", "10000", "--press", str(IDNO))
        app.close()

    def test_typed_lines(self):
        app, window, edit = self.start()
        _, title = probe("text", window)
        title = bytes.fromhex(title.strip()).decode("cp932")
        try:
            recording = Recording("notepad")
            self.addCleanup(recording.end)
            click_in(edit["rect"])
            type_text("hello")
            press("Return")
            type_text("world")
            length = len("hello\r\nworld")
            self.assertEqual(wait_value(lambda: send(edit["handle"], WM_GETTEXTLENGTH), length), length)
            script = recording.stop(self)
            typed = edit_texts(title, "Notepad")
        finally:
            self.close(app, window, True)
        self.assertEqual(typed, [b"hello\r\nworld"])
        self.assertEqual(calls(script), [sjis('w = getwid("%s", "Notepad", 30);' % title),
                                         b'ok = putstr(w, "hello\\r\\nworld", 1);'])
        check_clean(self, recording.path)

        app, window, edit = self.start()
        try:
            replay(self, "notepad", script)
            self.assertEqual(edit_texts(title, "Notepad"), typed)
        finally:
            self.close(app, window, False)


# --- the tray menu ----------------------------------------------------------------------

WM_RBUTTONDOWN = 0x0204


class TrayMenu(unittest.TestCase):
    """The tray icon's menu item "記録終了" ends the recording as --stop does."""

    def test_stop_from_the_tray_menu(self):
        recording = Recording("tray")
        self.addCleanup(recording.end)
        tray = wait_window("--class", "__winex11_standalone_tray")
        self.assertIsNotNone(tray)
        # Each icon is a child window of the notification area; a right button
        # posted to it reaches the icon's program as on a click.
        icons = [line.split(" ")[0] for line in probe("children", tray)[1].splitlines() if line.strip()]
        self.assertTrue(icons)
        for icon in icons:
            probe("post", icon, str(WM_RBUTTONDOWN), "0", "0")
        menu = wait_window("--class", "#32768")
        self.assertIsNotNone(menu)
        left, top, right, _ = screen_rect(menu)
        click(left + (right - left) // 2, top + 10)  # its one item
        self.assertEqual(recording.proc.wait(timeout=60), 0)
        with open(recording.path, "rb") as f:
            script = f.read()
        self.assertEqual(calls(script), [])
        self.assertTrue(script.endswith(b"exit (0);\r\n"))
        check_clean(self, recording.path)


# --- exit statuses ----------------------------------------------------------------------

class ExitStatus(unittest.TestCase):
    def test_usage_no_recorder_and_unwritable_file(self):
        for args in ((), ("a.vxs", "b.vxs"), ("--bogus",)):
            status, err = run_recorder(*args)
            self.assertEqual(status, 2, args)
            self.assertIn(b"usage: vxs-record", err)
        self.assertEqual(run_recorder("--stop")[0], 1)
        status, err = run_recorder("Z:\\no\\such\\folder\\out.vxs")
        self.assertEqual(status, 1)
        self.assertIn(b"out.vxs", err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
