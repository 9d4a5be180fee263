#!/usr/bin/env python3
"""msgbox and slctbox through the real vxs.exe under Wine: the message box's
caption, text, buttons and result; the selection window's geometry, styles,
keyboard navigation, time-out and results; the input lock around both. Their
argument errors are script cases (tests/scripts/err_msgbox_*, err_slctbox_*).

Run inside the bench (`bench exec`). Scripts end with `exit (...)` of the
built-in's result, so a console start reports it as the exit status.
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from vxs_bench import *  # noqa: E402,F401,F403  (Folder, Run, probe, ...)

SELECT_CLASS = "VXS SELECT DIALOG"
MSG_NOT_PERMITTED = "許可されていない値を使用しました。"

WM_SETFOCUS = 0x0007
WM_CLOSE = 0x0010
WM_KEYDOWN = 0x0100
BM_GETCHECK = 0x00F0
PBM_GETRANGE = 0x0407
PBM_GETPOS = 0x0408
VK_TAB, VK_RETURN, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN = 0x09, 0x0D, 0x25, 0x26, 0x27, 0x28

WS_CHILD, WS_POPUP, WS_SYSMENU, WS_CAPTION = 0x40000000, 0x80000000, 0x00080000, 0x00C00000
WS_EX_DLGMODALFRAME, WS_EX_TOPMOST = 0x1, 0x8
BS_TYPEMASK, BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_AUTOCHECKBOX, BS_AUTORADIOBUTTON = 0xF, 0, 1, 3, 9
PBS_SMOOTH = 0x1

FIRST_ITEM = 104
PROGRESS = 102
SB_BUTTON, SB_CHECKBOX, SB_RADIOBUTTON = 0, 1, 2




def quoted(texts):
    return ", ".join(lit(t) for t in texts)


def slctbox_call(kind, timeout, text, title, items):
    return "slctbox(%s, %s, %s)" % (kind, timeout, quoted([text, title] + list(items)))


def start(folder, source, name="s.vxs"):
    return Run(folder, [win_path(folder.script(name, source))], console=True)


def runner_window():
    return wait_window("--class", "VXSCRIPT", "--hidden")


def select_window(title=None):
    args = ["--class", SELECT_CLASS] + (["--title", title] if title else [])
    return wait_window(*args)


def send(window, msg, wparam=0, lparam=0):
    _, out = probe("send", window, str(msg), str(wparam), str(lparam))
    return int(out.strip())


def focus_id(window):
    """The identifier of the control with the focus in the window's thread."""
    rc, out = probe("focus", window)
    return int(out.split()[1]) if rc == 0 else None


def press(window, vk):
    """Sends a key to the control that has the focus; handled when it returns."""
    _, out = probe("focus", window)
    probe("send", out.split()[0], str(WM_KEYDOWN), str(vk), "0")


def geometry(window):
    """The probe's geometry lines: the window's fields and its children by id."""
    rc, out = probe("geometry", window)
    fields, children = {}, {}
    for line in out.splitlines():
        if line.startswith("child "):
            child = dict(item.split("=", 1) for item in line.split()[1:])
            child["rect"] = [int(v) for v in child["rect"].split(",")]
            child["style"] = int(child["style"], 16)
            children[int(child["id"])] = child
        elif "=" in line:
            name, value = line.split("=", 1)
            fields[name] = value
    return fields, children


def numbers(text):
    return [int(v, 0) for v in text.split(",")]


def extents(*texts):
    """Width and height of each text in a 12-pixel normal font, as the window
    measures them."""
    _, out = probe("extent", *texts)
    return [tuple(int(v) for v in line.split()) for line in out.splitlines()]


def expected_layout(kind, timeout, text, items):
    """The client size and the rectangles (left, top, width, height) of the
    label, progress bar, items and OK that the window must have."""
    sizes = extents(text, "OK", *items)
    width = max(0, *(w for w, _ in sizes))
    height = max(0, *(h for _, h in sizes))
    ok_width = 4 * sizes[1][0]
    button = kind == SB_BUTTON
    r = 2 * height if button else height
    n = len(items)
    hc = n * (r + 5) + 45 + (r if button else 2 * r) + (0 if button else 2 * r + 15) + (r + 15 if timeout else 0)
    wc = 3 * hc // 4 if 3 * hc > 4 * (width + 50) else max(width + 50, hc)
    cw = wc - 20
    rects = {-1: (10, 10, cw, r)}
    y = 10
    if timeout:
        y = r + 20
        rects[PROGRESS] = (10, y, cw, 12)
    if not button:
        y += r
    for i in range(n):
        y += r + 5
        rects[FIRST_ITEM + i] = (10, y, cw, r)
    if not button:
        rects[FIRST_ITEM + n] = ((cw - ok_width) // 2 + 10, y + r + 15, ok_width, 2 * r)
    return wc, hc, rects


def close_leftovers():
    """Closes what a failed check left open, so that the single-instance
    runner of the next check can start."""
    for _ in range(10):
        if wait_window("--class", "VXSCRIPT", "--hidden", timeout_ms=0) is None:
            return
        for window in filter(None, [wait_window("--class", SELECT_CLASS, timeout_ms=0)]):
            probe("post", window, str(WM_CLOSE), "0", "0")
        probe("msgbox", "--timeout", "0", "--press", str(IDOK))
        # the runner ends once its dialog has gone
        no_runner_left(5)


class DialogTest(RunnerTest):
    def setUp(self):
        close_leftovers()


class MessageBoxes(DialogTest):
    def test_default_box_has_its_caption_and_only_ok(self):
        folder = Folder("msgbox-default")
        run = start(folder, 'exit (msgbox("x"));\n')
        rc, out = probe("msgbox", "--timeout", "20000")
        self.assertEqual(rc, 0, out)
        self.assertEqual(bytes.fromhex(field(out, "caption")), b"Message Box")
        self.assertEqual(bytes.fromhex(field(out, "text")), b"x")
        box = wait_window("--class", "#32770")
        fields, children = geometry(box)
        self.assertEqual([i for i, c in children.items() if c["class"] == "Button"], [IDOK])
        self.assertEqual(int(fields["owner"], 16), int(runner_window(), 16))
        self.assertTrue(int(fields["exstyle"], 16) & WS_EX_TOPMOST)
        probe("click", box, str(IDOK))
        self.assertEqual(run.status(), IDOK)
        self.assertIsNone(folder.error_log())

    def test_flags_choose_buttons_and_default_and_the_pressed_id_returns(self):
        # flags, the buttons the box must have, its default button (which has
        # the focus), the one pressed
        cases = [
            ("BTN_YESNO | ICON_QUESTION | DEF_BTN2", [6, 7], 7, 7),
            ("BTN_OKCANCEL | ICON_ERROR", [1, 2], 1, 2),
            ("BTN_ABORTRETRYIGNORE | ICON_WARNING | DEF_BTN3", [3, 4, 5], 5, 4),
            ("BTN_YESNOCANCEL | ICON_INFORMATION | DEF_BTN3", [2, 6, 7], 2, 6),
            ("BTN_RETRYCANCEL", [2, 4], 4, 2),
            ("BTN_CANCELTRYCONTINUE | DEF_BTN2", [2, 10, 11], 10, 11),
        ]
        for flags, buttons, default, pressed in cases:
            with self.subTest(flags):
                folder = Folder("msgbox-flags")
                run = start(folder, 'exit (msgbox("続けますか", "確認", %s));\n' % flags)
                rc, out = probe("msgbox", "--timeout", "20000")
                self.assertEqual(rc, 0, out)
                self.assertEqual(bytes.fromhex(field(out, "caption")), "確認".encode("cp932"))
                self.assertEqual(bytes.fromhex(field(out, "text")), "続けますか".encode("cp932"))
                box = wait_window("--class", "#32770")
                _, children = geometry(box)
                focus = focus_id(box)
                probe("click", box, str(pressed))
                self.assertEqual(run.status(), pressed)
                got = sorted(i for i, c in children.items() if c["class"] == "Button")
                self.assertEqual(got, buttons)
                defaults = [i for i in got if children[i]["style"] & BS_TYPEMASK == BS_DEFPUSHBUTTON]
                self.assertEqual((defaults, focus), ([default], default))


class CancelTryContinue(DialogTest):
    APP_KEY = "HKCU\\Software\\Wine\\AppDefaults\\vxs.exe"

    def reg(self, *args):
        subprocess.run([BENCH, "wine", "reg", *args, "/f"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True, timeout=60)

    def test_rejected_before_windows_2000(self):
        # The buttons came with Windows 2000: on Windows 98 they are refused.
        self.reg("add", self.APP_KEY, "/v", "Version", "/d", "win98")
        try:
            folder = Folder("msgbox-win98")
            script = folder.script("e.vxs", "if (ostype() != WIN_98) {\n  exit (3);\n}\n"
                                            'exit (msgbox("a", "b", BTN_CANCELTRYCONTINUE));\n')
            self.assertEqual(run_console(folder, win_path(script)), FAILED_RUN)
        finally:
            self.reg("delete", self.APP_KEY)
        self.assertEqual(folder.error_log(), log_line(folder, 4, MSG_NOT_PERMITTED, "e.vxs"))


class SelectionWindow(DialogTest):
    def assert_layout(self, window, kind, timeout, text, title, items):
        wc, hc, rects = expected_layout(kind, timeout, text, items)
        fields, children = geometry(window)
        left, top, right, bottom = numbers(fields["window"])
        fx, fy = numbers(fields["dlgframe"])
        _, _, desk_w, desk_h = numbers(fields["desktop"])
        # The client rectangle centred on the desktop, enlarged by the frame.
        self.assertEqual((left, top, right, bottom),
                         ((desk_w - wc) // 2 - fx, (desk_h - hc) // 2 - fy,
                          (desk_w - wc) // 2 + wc + fx, (desk_h - hc) // 2 + hc + fy))
        style, exstyle = int(fields["style"], 16), int(fields["exstyle"], 16)
        self.assertEqual(style & 0xFFFF, 0x204)
        self.assertFalse(style & (WS_CHILD | WS_POPUP | WS_SYSMENU))
        self.assertEqual(exstyle & (WS_EX_TOPMOST | WS_EX_DLGMODALFRAME), WS_EX_TOPMOST | WS_EX_DLGMODALFRAME)
        self.assertEqual(int(fields["owner"], 16), int(runner_window(), 16))
        _, out = probe("text", window)
        self.assertEqual(bytes.fromhex(out.strip()), title.encode("cp932"))
        got = {i: (c["rect"][0], c["rect"][1], c["rect"][2] - c["rect"][0], c["rect"][3] - c["rect"][1])
               for i, c in children.items()}
        self.assertEqual(got, rects)
        self.assertEqual(children[-1]["class"], "Static")
        item_type = {SB_BUTTON: BS_PUSHBUTTON, SB_CHECKBOX: BS_AUTOCHECKBOX, SB_RADIOBUTTON: BS_AUTORADIOBUTTON}[kind]
        for i in range(len(items)):
            self.assertEqual(children[FIRST_ITEM + i]["style"] & BS_TYPEMASK, item_type)
        if kind != SB_BUTTON:
            self.assertEqual(children[FIRST_ITEM + len(items)]["style"] & BS_TYPEMASK, BS_DEFPUSHBUTTON)
        if timeout:
            self.assertEqual(children[PROGRESS]["class"], "msctls_progress32")
            self.assertTrue(children[PROGRESS]["style"] & PBS_SMOOTH)

    def test_geometry_and_styles(self):
        # kind as written, the kind it is taken as, the timeout as written and
        # as taken, label, title, items; and the result of a WM_CLOSE from outside
        cases = [
            ("SB_BUTTON", SB_BUTTON, "0", 0, "Choose", "Buttons", ["one", "two", "three"], 0),
            ("SB_CHECKBOX", SB_CHECKBOX, "30", 30, "Choose any", "Checks", ["a", "bb"], 0),
            ("SB_RADIOBUTTON", SB_RADIOBUTTON, "600", 600, "項目を選んでください", "選択",
             ["はい", "いいえ"], 1),
            ("5", SB_BUTTON, "601", 0, "A label much wider than any of the items below it",
             "Wide", ["x"], 0),
            ("SB_RADIOBUTTON", SB_RADIOBUTTON, "-1", 0, "r", "Tall", ["%d" % i for i in range(12)], 1),
        ]
        for kind_text, kind, timeout_text, timeout, text, title, items, closed in cases:
            with self.subTest(title):
                folder = Folder("select-geometry")
                run = start(folder, "exit (%s);\n" % slctbox_call(kind_text, timeout_text, text, title, items))
                window = select_window(title)
                self.assertIsNotNone(window)
                try:
                    self.assert_layout(window, kind, timeout, text, title, items)
                finally:
                    probe("post", window, str(WM_CLOSE), "0", "0")
                self.assertEqual(run.status(), closed)

    def drive(self, kind, items, steps, result):
        """Starts a window, checks the initial focus, presses each key and
        checks where the focus went and which radio button is checked."""
        folder = Folder("select-keys")
        run = start(folder, "exit (%s);\n" % slctbox_call(kind, 0, "keys", "Keys", items))
        window = select_window("Keys")
        self.assertIsNotNone(window)
        try:
            for key, focus, checked in steps:
                if key is not None:
                    press(window, key)
                # The window sets its first focus after it shows.
                self.assertEqual(wait_value(lambda: focus_id(window), focus), focus, "after key %s" % key)
                if checked is not None:
                    self.assertEqual(checked_items(window, len(items)), checked, "after key %s" % key)
            press(window, VK_RETURN)
        finally:
            probe("post", window, str(WM_CLOSE), "0", "0")  # left open by a failed check
        self.assertEqual(run.status(), result)

    def test_keyboard_navigation(self):
        ok3 = FIRST_ITEM + 3
        # kind, items, (key, focus after it, checked radio ids or None), result
        cases = [
            ("SB_BUTTON", ["a", "b", "c"], [(None, 104, None), (VK_DOWN, 105, None), (VK_DOWN, 106, None)], 3),
            ("SB_BUTTON", ["a", "b", "c"],
             [(None, 104, None), (VK_TAB, 105, None), (VK_TAB, 106, None), (VK_TAB, 104, None),
              (VK_UP, 106, None), (VK_RIGHT, 104, None), (VK_LEFT, 106, None)], 3),
            ("SB_RADIOBUTTON", ["a", "b", "c"], [(None, ok3, [104])], 1),
            ("SB_RADIOBUTTON", ["a", "b", "c"],
             [(None, ok3, [104]), (VK_DOWN, 104, [104]), (VK_DOWN, 105, [105])], 2),
            ("SB_RADIOBUTTON", ["a", "b", "c"],
             [(None, ok3, [104]), (VK_DOWN, 104, [104]), (VK_UP, ok3, [104])], 1),
            ("SB_RADIOBUTTON", ["a", "b", "c"],
             [(None, ok3, [104]), (VK_UP, 106, [106]), (VK_TAB, ok3, [106]), (VK_TAB, 106, [106]),
              (VK_TAB, ok3, [106])], 3),
            ("SB_CHECKBOX", ["a", "b", "c"],
             [(None, ok3, []), (VK_TAB, 104, []), (VK_TAB, 105, []), (VK_TAB, 106, []), (VK_TAB, ok3, []),
              (VK_DOWN, 104, [])], 0),
        ]
        for kind, items, steps, result in cases:
            with self.subTest(kind=kind, steps=[s[0] for s in steps]):
                self.drive(kind, items, steps, result)

    def test_check_box_masks(self):
        # Items 1 and 32 of 32 checked: bits 0 and 31, compared as a ulong;
        # then items 1 and 3 of three.
        folder = Folder("select-mask")
        many = ["c%d" % i for i in range(1, 33)]
        run = start(folder, "if (%s != 0x80000001) {\n  exit (2);\n}\nexit (%s);\n"
                    % (slctbox_call("SB_CHECKBOX", 0, "32", "Many", many),
                       slctbox_call("SB_CHECKBOX", 0, "3", "Few", ["a", "b", "c"])))
        for title, clicks, ok in (("Many", [104, 135], 136), ("Few", [104, 106, 105, 105], 107)):
            window = select_window(title)
            self.assertIsNotNone(window, title)
            for item in clicks:
                probe("click", window, str(item))
            probe("click", window, str(ok))
            self.assertTrue(no_window("--class", SELECT_CLASS, "--title", title))
        self.assertEqual(run.status(), 5)

    def test_time_out_steps_the_bar_and_returns_0(self):
        # The bar steps once a second up to the time-out. Each reading takes
        # the probe a while, longer on a busy machine: a time-out of several
        # seconds leaves steps to see between the first and the last.
        seconds = 8
        folder = Folder("select-timeout")
        run = start(folder, "exit (%s);\n" % slctbox_call("SB_RADIOBUTTON", seconds, "wait", "Timed", ["a", "b"]))
        window = select_window("Timed")
        self.assertIsNotNone(window)
        bar = child_handle(window, PROGRESS)
        self.assertEqual((send(bar, PBM_GETRANGE, 1), send(bar, PBM_GETRANGE, 0)), (0, seconds))
        positions = []
        while run.running() and len(positions) < 500:
            position = send(bar, PBM_GETPOS)
            if wait_window("--class", SELECT_CLASS, "--title", "Timed", timeout_ms=0) is None:
                break  # the reading may be of a destroyed bar
            positions.append(position)
        self.assertEqual(run.status(), 0)  # item 1 was selected, the time-out gives 0
        self.assertEqual(positions, sorted(positions))
        self.assertTrue(set(positions) <= set(range(seconds + 1)), positions)
        self.assertGreaterEqual(len(set(positions) & set(range(1, seconds))), 2, positions)

    def test_focus_returns_to_the_remembered_control(self):
        # The control that took the last key is remembered: after Down from
        # item 1 the focus is on item 2, and the window gaining the focus again
        # gives it to item 1.
        folder = Folder("select-remember")
        run = start(folder, "exit (%s);\n" % slctbox_call("SB_BUTTON", 0, "f", "Focus", ["a", "b", "c"]))
        window = select_window("Focus")
        self.assertIsNotNone(window)
        self.assertEqual(wait_value(lambda: focus_id(window), 104), 104)
        press(window, VK_DOWN)
        press(window, VK_DOWN)
        self.assertEqual(focus_id(window), 106)
        send(window, WM_SETFOCUS)
        self.assertEqual(focus_id(window), 105)
        press(window, VK_RETURN)
        self.assertEqual(run.status(), 2)


def checked_items(window, count):
    """The identifiers of the checked items among the first `count`."""
    states = [send(child_handle(window, FIRST_ITEM + i), BM_GETCHECK) for i in range(count)]
    return [FIRST_ITEM + i for i, s in enumerate(states) if s]


def child_handle(window, control_id):
    _, out = probe("children", window)
    for line in out.splitlines():
        parts = line.split()
        if int(parts[1]) == control_id:
            return parts[0]
    return None


class InputLock(DialogTest):
    def test_lock_released_only_while_a_dialog_waits(self):
        folder = Folder("dialog-lock", "vxskm.dll")
        run = start(folder, 'long v;\nv = msgbox("m");\nv = %s;\nexit (v);\n'
                    % slctbox_call("SB_BUTTON", 0, "s", "Locked", ["a", "b"]))
        names = lambda: [c.split()[0] for c in folder.lock_log()]  # noqa: E731
        rc, _ = probe("msgbox", "--timeout", "20000")
        self.assertEqual(rc, 0)
        self.assertEqual(names(), ["LockKM", "UnlockKM"])
        probe("click", wait_window("--class", "#32770"), str(IDOK))
        window = select_window("Locked")
        self.assertIsNotNone(window)
        self.assertEqual(names(), ["LockKM", "UnlockKM", "RelockKM", "UnlockKM"])
        probe("click", window, "105")
        self.assertEqual(run.status(), 2)
        self.assertEqual(names(), ["LockKM", "UnlockKM", "RelockKM", "UnlockKM", "RelockKM", "UnlockKM"])


if __name__ == "__main__":
    os.makedirs(WORK, exist_ok=True)
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
