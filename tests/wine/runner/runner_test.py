#!/usr/bin/env python3
"""The real vxs.exe under Wine: fatal messages, exit statuses, the error log,
single instance, the tray icon and its stop command, the end of the session
and the input-lock library.

Run inside the bench (`bench exec`), one test class per argument. Every test
works on its own copy of vxs.exe in a folder of its own, because the runner
deletes its log files beside itself. Texts are compared as Shift-JIS bytes.
"""
import glob
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from vxs_bench import *  # noqa: E402,F401,F403  (Folder, Run, probe, ...)
from wine_start import run_started  # noqa: E402


LOAD_ERROR = "スクリプトロードエラー"
SYNTAX_ERROR = "スクリプトシンタックスエラー"
FATAL = {
    1: ("複数のスクリプトファイルを一度に指定しないでください。\n実行できません。", LOAD_ERROR),
    2: ("スクリプトファイルをドラッグ＆ドロップするか、\n正しいスクリプトファイル名を指定してください。", LOAD_ERROR),
    3: ("スクリプトを実行するための十分なメモリーがありません。", LOAD_ERROR),
    4: ("スクリプトの読み込みに失敗しました。", LOAD_ERROR),
    5: ("スクリプトの文法に問題があります。\nエラーログを参照してください。", SYNTAX_ERROR),
}
COMMENT_ERROR = "コメントの記述に問題があります。"
GENERAL_SYNTAX_ERROR = "構文エラー"

WM_CLOSE = 0x0010
WM_QUERYENDSESSION = 0x0011
WM_ENDSESSION = 0x0016
WM_COMMAND = 0x0111
WM_KEYDOWN = 0x0100
WM_RBUTTONDOWN = 0x0204
WM_RBUTTONUP = 0x0205
VK_DOWN, VK_RETURN, VK_ESCAPE = 0x28, 0x0D, 0x1B
TRAY_CALLBACK = 0x83E8
STOP_COMMAND = 40001

LOOP_FOREVER = "while (TRUE) { }\n"


def tray_icons():
    """The icon windows in Wine's notification area."""
    tray = wait_window("--title", "Wine System Tray", timeout_ms=3000)
    if not tray:
        return []
    _, out = probe("children", tray)
    return [line.split()[0] for line in out.splitlines() if "__winex11_tray_icon" in line]


def tray_tips():
    """The tips of the icons in Wine's notification area."""
    r = run_started([BENCH, "wine", os.path.join(WIN64_BIN, "tray_tips.exe")], stdout=subprocess.PIPE, timeout=60)
    if r.returncode != 0:
        raise AssertionError("tray_tips could not read the notification area (status %d)" % r.returncode)
    return r.stdout.decode("cp932").splitlines()


def long_path(folder, length):
    """A script name of `length` bytes in its full form; the file is made
    (exiting with 9) where the host allows a name that long."""
    prefix = win_path(folder.path) + "\\"
    name = "a" * (length - len(prefix) - 4) + ".vxs"
    if len(name) <= 255:
        folder.script(name, "exit (9);\n")
    return prefix + name


def oversized_script(folder):
    """A sparse script file of 5 GiB, more than one buffer of the run can hold;
    it takes no room on the disk."""
    path = folder.file("huge.vxs")
    with open(path, "wb") as f:
        f.truncate(5 << 30)
    return path


def read_bytes(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def unreadable_script():
    """A file that opens but cannot be read: a sysfs attribute of the host
    that answers every read with an I/O error. (Wine does not apply byte-range
    locks to reads, so a locked range does not make a read fail.)"""
    for path in sorted(glob.glob("/sys/devices/*/power/autosuspend_delay_ms")):
        try:
            with open(path, "rb") as f:
                f.read(1)
        except OSError:
            return path
    raise unittest.SkipTest("no host file whose read fails")


# Each case: a name, the command-line arguments (built from the folder) and
# the fatal message it must give.
FATAL_CASES = [
    ("no script name", lambda f: [], 2),
    ("three words", lambda f: [win_path(f.script("a.vxs", "")), win_path(f.script("b.vxs", ""))], 1),
    ("missing file", lambda f: [win_path(f.file("missing.vxs"))], 2),
    ("a folder", lambda f: [win_path(os.path.dirname(f.script("sub/x.vxs", "")))], 2),
    ("path longer than 259 bytes", lambda f: [long_path(f, 300)], 2),
    ("command line longer than 1,024 bytes", lambda f: [long_path(f, 1100)], 2),
    ("script too large for memory", lambda f: [win_path(oversized_script(f))], 3),
    ("script that cannot be read", lambda f: [win_path(unreadable_script())], 4),
    ("syntax error", lambda f: [win_path(f.script("bad.vxs", "long i;\n\ni = ;\n"))], 5),
    ("unclosed block comment", lambda f: [win_path(f.script("open.vxs", "long i;\n/* never closed\n"))], 5),
]


class FatalMessages(RunnerTest):
    def test_console_start_reports_by_exit_status(self):
        for name, args, n in FATAL_CASES:
            with self.subTest(name):
                folder = Folder("fatal-console")
                self.assertEqual(run_console(folder, *args(folder)), 1000 + n)
                _, out = probe("msgbox", "--timeout", "0")
                self.assertEqual(out.strip(), "none")

    def test_double_click_start_shows_the_box(self):
        for name, args, n in FATAL_CASES:
            with self.subTest(name):
                folder = Folder("fatal-box")
                run = Run(folder, args(folder), console=False)
                text, caption, _ = answer_box(self)
                self.assertEqual(text, FATAL[n][0].encode("cp932"))
                self.assertEqual(caption, FATAL[n][1].encode("cp932"))
                self.assertEqual(run.status(), 0)


class RunsAndErrorLog(RunnerTest):
    def test_exit_values(self):
        cases = [
            ("empty.vxs", b"", 0),
            ("exit3.vxs", "exit (3);\n", 3),
            ("my scripts/with blanks.vxs", "exit (7);\n", 7),
            ("count.vxs", "ulong i, n;\nfor (i = 0; i < 10; i++) n = n + 2;\nexit (n);\n", 20),
            ("neg.vxs", "long v;\nv = -2;\nexit (v);\n", -2),
        ]
        for name, text, status in cases:
            with self.subTest(name):
                folder = Folder("exit")
                self.assertEqual(run_console(folder, win_path(folder.script(name, text))), status)
                self.assertIsNone(folder.error_log())

    def test_longest_script_path(self):
        # 259 bytes fit the path's buffer with its NUL; one more does not.
        for length, status in [(259, 9), (260, 1002)]:
            with self.subTest(length):
                folder = Folder("long-path")
                self.assertEqual(run_console(folder, long_path(folder, length)), status)

    def test_locked_script_cannot_be_opened(self):
        folder = Folder("locked")
        script = win_path(folder.script("locked.vxs", "exit (3);\n"))
        holder = subprocess.Popen([BENCH, "wine", "probe64", "hold", script, "--timeout", "20000"],
                                  stdout=subprocess.PIPE)
        try:
            self.assertEqual(holder.stdout.readline().strip(), b"held")
            self.assertEqual(run_console(folder, script), 1002)
        finally:
            holder.kill()
            holder.wait()
        self.assertEqual(run_console(folder, script), 3)  # the same file, once let go

    def test_double_click_start_ends_with_status_0(self):
        folder = Folder("double-click")
        run = Run(folder, [win_path(folder.script("e.vxs", "exit (3);\n"))], console=False)
        self.assertEqual(run.status(), 0)
        self.assertIsNone(folder.error_log())

    def test_syntax_error_log_line(self):
        folder = Folder("log-line")
        # 構 ends in the byte 0x5C: the path must reach the log unchanged.
        script = folder.script("構文/bad.vxs", "long i;\n\ni = ;\n")
        self.assertEqual(run_console(folder, win_path(script)), 1005)
        self.assertEqual(folder.error_log(), log_line(folder, 3, GENERAL_SYNTAX_ERROR, "構文/bad.vxs"))

    def test_comment_error_log_line(self):
        folder = Folder("log-comment")
        script = folder.script("c.vxs", "long i;\n\n/* open\n\n")
        self.assertEqual(run_console(folder, win_path(script)), 1005)
        # The scanner stopped at the end of the text, after four line feeds.
        self.assertEqual(folder.error_log(), log_line(folder, 5, COMMENT_ERROR, "c.vxs"))

    def test_current_folder_is_the_scripts_folder(self):
        folder = Folder("curdir")
        # The script's name holds 構, whose second byte is a backslash.
        body = "if (CURRENT_DIR == %s) exit (1);\nexit (2);\n" % lit(win_path(folder.file("d")))
        self.assertEqual(run_console(folder, win_path(folder.script("d/構.vxs", body))), 1)

    def test_a_clean_run_leaves_no_log(self):
        folder = Folder("log-lifecycle")
        self.assertEqual(run_console(folder, win_path(folder.script("bad.vxs", "i = ;\n"))), 1005)
        self.assertIsNotNone(folder.error_log())
        self.assertEqual(run_console(folder, win_path(folder.script("ok.vxs", "exit;\n"))), 0)
        self.assertIsNone(folder.error_log())

    def test_old_logs_are_deleted_at_start(self):
        folder = Folder("log-delete")
        for name in ("vxs_error.log", "debug.log"):
            with open(folder.file(name), "w") as f:
                f.write("old\n")
        self.assertEqual(run_console(folder), 1002)  # fails before anything is logged
        self.assertFalse(os.path.exists(folder.file("vxs_error.log")))
        self.assertFalse(os.path.exists(folder.file("debug.log")))

    def test_directory_and_desktop_constants(self):
        folder = Folder("constants")
        r = subprocess.run([BENCH, "wine", "cmd", "/c", "echo", "%windir%"], stdout=subprocess.PIPE)
        windir = r.stdout.decode("ascii").strip()
        self.assertEqual(windir, "C:\\windows")
        flag = folder.script("wait.flag", "")
        # The script waits for the flag to go, so that the desktop window (which
        # Wine makes anew once no program uses it) is the same on both sides.
        body = ('if (WINDOWS_DIR != %s) exit (1);\n'
                'if (SYSTEM_DIR != %s) exit (2);\n'
                'while (exist(%s)) sleep(20, UNIT_MSEC);\n'
                'exit (WID_DESKTOP);\n') % tuple(lit(p) for p in (windir, windir + "\\system32", win_path(flag)))
        run = Run(folder, [win_path(folder.script("c.vxs", body))], console=True)
        self.assertIsNotNone(main_window())
        _, desktop = probe("desktop")
        os.remove(flag)
        self.assertEqual(run.status(), int(desktop, 16))
        self.assertIsNone(folder.error_log())

    def test_program_path_too_long_writes_no_log(self):
        # A program path of more than 259 bytes gives no program folder: no
        # log is written and nothing is deleted, least of all at the root of
        # the drive. CreateProcess refuses such a path; Wine's loader started
        # from the host folder takes it.
        folder = Folder("long-program")
        deep = os.path.join(folder.path, "d" * 130, "e" * 130)
        os.makedirs(deep)
        shutil.copy(folder.exe, deep)
        self.assertGreater(len(win_path(os.path.join(deep, "vxs.exe"))), 259)
        drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c")
        # The script lies on C: and its folder becomes the current one, where
        # "\vxs_error.log" is C:\vxs_error.log; at the start the current
        # folder is the Windows folder, where "\debug.log" is C:\debug.log.
        script_dir = os.path.join(drive_c, "long-program-test")
        shutil.rmtree(script_dir, ignore_errors=True)
        os.makedirs(script_dir)
        with open(os.path.join(script_dir, "bad.vxs"), "w") as f:
            f.write("i = ;\n")
        roots = [os.path.join(drive_c, name) for name in ("vxs_error.log", "debug.log")]
        for path in roots:
            with open(path, "w") as f:
                f.write("old\n")
        try:
            runner = subprocess.Popen([WINE64, "./vxs.exe", "C:\\long-program-test\\bad.vxs"],
                                      cwd=deep, stderr=subprocess.DEVNULL)
            text, _, _ = answer_box(self)  # the run itself goes on to its fatal message
            self.assertEqual(text, FATAL[5][0].encode("cp932"))
            runner.wait(timeout=30)
            self.assertEqual([read_bytes(path) for path in roots], [b"old\n", b"old\n"])
            self.assertEqual(os.listdir(deep), ["vxs.exe"])
        finally:
            for path in roots:
                if os.path.exists(path):
                    os.remove(path)
            shutil.rmtree(script_dir, ignore_errors=True)


class Examples(RunnerTest):
    """The example scripts a technician starts from keep running."""

    def test_examples(self):
        examples = os.path.join(os.environ.get("VX_SOURCE_DIR", ""), "examples")
        for name, status in [("countdown.vxs", 10), ("numbers.vxs", 0), ("notepad.vxs", 0)]:
            with self.subTest(name):
                folder = Folder("examples")
                self.assertEqual(run_console(folder, win_path(os.path.join(examples, name))), status)
                self.assertIsNone(folder.error_log())


class SingleInstance(RunnerTest):
    def test_second_runner_ends_at_once_and_leaves_the_first_alone(self):
        first = Folder("instance")
        run = Run(first, [win_path(first.script("bad.vxs", "i = ;\n"))], console=False)
        # The first waits in its fatal box with its error log written.
        self.assertTrue(wait_for(lambda: first.error_log() is not None))
        log = first.error_log()
        _, out = probe("msgbox", "--timeout", "20000")
        first_pid = field(out, "pid")

        second = Run(first, [win_path(first.script("ok.vxs", "exit (5);\n"))], console=True, tag="second")
        self.assertEqual(second.status(), 0)
        _, out = probe("msgbox", "--timeout", "1000")
        self.assertEqual(field(out, "pid"), first_pid)  # still the first one's box, and only that
        self.assertEqual(first.error_log(), log)

        answer_box(self)
        self.assertEqual(run.status(), 0)

    def test_second_runner_while_a_script_loops(self):
        folder = Folder("instance-loop")
        run = Run(folder, [win_path(folder.script("loop.vxs", LOOP_FOREVER))], console=True)
        window = main_window()
        self.assertIsNotNone(window)
        other = Folder("instance-loop-2")
        self.assertEqual(run_console(other, win_path(other.script("ok.vxs", "exit (5);\n"))), 0)
        self.assertTrue(run.running())
        probe("post", window, str(WM_COMMAND), str(STOP_COMMAND), "0")
        self.assertEqual(run.status(), 0)


class TrayAndStop(RunnerTest):
    def tearDown(self):
        # A runner that a failed test left looping would hold the single
        # instance, and the next test would find its window instead of its own.
        run = getattr(self, "run", None)
        if run and run.running():
            window = main_window()
            if window:
                probe("post", window, str(WM_COMMAND), str(STOP_COMMAND), "0")
            run.status()

    def start_loop(self, name):
        folder = Folder(name)
        run = self.run = Run(folder, [win_path(folder.script("loop.vxs", LOOP_FOREVER))], console=True)
        window = main_window()
        self.assertIsNotNone(window)
        self.assertTrue(wait_for(lambda: len(tray_icons()) == 1))
        self.assertEqual(tray_tips(), ["Norvik Vodozu Script"])
        return run, window

    def test_stop_from_the_tray_menu(self):
        run, _ = self.start_loop("tray-menu")
        icon = tray_icons()[0]
        probe("post", icon, str(WM_RBUTTONDOWN), "0", "0")
        probe("post", icon, str(WM_RBUTTONUP), "0", "0")
        menu = wait_window("--class", "#32768")
        self.assertIsNotNone(menu, "the tray menu did not open")
        self.assertTrue(run.running())
        probe("post", menu, str(WM_KEYDOWN), str(VK_DOWN), "0")
        probe("post", menu, str(WM_KEYDOWN), str(VK_RETURN), "0")
        self.assertEqual(run.status(), 0)
        self.assertTrue(wait_for(lambda: tray_icons() == []), "the tray icon stayed")
        self.assertEqual(tray_tips(), [])

    def test_stop_command_to_the_hidden_window(self):
        run, window = self.start_loop("tray-command")
        probe("post", window, str(TRAY_CALLBACK), "1", str(WM_RBUTTONUP))  # not a right-button press: no menu
        probe("post", window, str(WM_COMMAND), str(STOP_COMMAND + 1), "0")  # another command: goes on
        # A right-button press posted after them opens the menu once they
        # have been handled: the runner still runs then, and the menu is the
        # press's (one the first message opened would still be open, and the
        # press's would open after it: the stop posted below would wait
        # behind it and the run would not end).
        probe("post", window, str(TRAY_CALLBACK), "1", str(WM_RBUTTONDOWN))
        menu = wait_window("--class", "#32768")
        self.assertIsNotNone(menu, "the tray menu did not open")
        self.assertTrue(run.running())
        probe("post", menu, str(WM_KEYDOWN), str(VK_ESCAPE), "0")
        self.assertTrue(no_window("--class", "#32768"), "the menu stayed open")
        probe("post", window, str(WM_COMMAND), str(STOP_COMMAND), "0")
        self.assertEqual(run.status(), 0)

    def test_session_end_closes_the_runner_while_the_script_runs(self):
        # Whatever its wParam (0: another program called the end off), the
        # end of the session closes the runner, also while a script runs.
        for wparam in ("1", "0"):
            with self.subTest(wparam=wparam):
                run, window = self.start_loop("end-session-" + wparam)
                probe("post", window, str(WM_ENDSESSION), wparam, "0")
                self.assertEqual(run.status(), 0)
                self.assertTrue(wait_for(lambda: tray_icons() == []))

    def test_end_of_session_stops_the_script_without_deadlock(self):
        run, window = self.start_loop("end-session")
        rc, out = probe("send", window, str(WM_QUERYENDSESSION), "0", "0", timeout=20)
        self.assertEqual((rc, out.strip()), (0, "1"))  # the session may end
        self.assertEqual(run.status(timeout=20), 0)
        self.assertTrue(wait_for(lambda: tray_icons() == []))


class InputLock(RunnerTest):
    def test_normal_run(self):
        folder = Folder("lock-normal", "vxskm.dll")
        run = Run(folder, [win_path(folder.script("loop.vxs", LOOP_FOREVER))], console=True)
        window = main_window()
        self.assertIsNotNone(window)
        _, pid = probe("pid", window)
        self.assertEqual(len(folder.lock_log()), 1)  # locked while the script runs
        probe("post", window, str(WM_COMMAND), str(STOP_COMMAND), "0")
        self.assertEqual(run.status(), 0)
        calls = folder.lock_log()
        # Wine has a hidden Shell_TrayWnd, but no TrayNotifyWnd inside it:
        # the button is not found.
        taskbar = wait_window("--class", "Shell_TrayWnd", "--hidden", timeout_ms=0) or "0"
        self.assertEqual(calls, ["LockKM pid=%s reserved=0 window=%s rect=0,0,0,0 taskbar=%s notify=0"
                                 % (pid.strip(), window, taskbar), "UnlockKM"])

    def test_fatal_message_unlocks_before_the_box(self):
        folder = Folder("lock-fatal", "vxskm.dll")
        run = Run(folder, [], console=False)
        self.assertTrue(wait_for(lambda: len(folder.lock_log()) == 2))
        _, _, pid = answer_box(self)
        self.assertEqual(run.status(), 0)
        calls = folder.lock_log()
        self.assertEqual([c.split()[0] for c in calls], ["LockKM", "UnlockKM", "UnlockKM"], calls)
        self.assertEqual(calls[0].split()[1], "pid=%d" % pid)

    def test_console_fatal_shows_no_box_and_unlocks_at_the_end(self):
        folder = Folder("lock-console", "vxskm.dll")
        self.assertEqual(run_console(folder), 1002)
        self.assertEqual([c.split()[0] for c in folder.lock_log()], ["LockKM", "UnlockKM"])

    def test_library_without_some_functions(self):
        folder = Folder("lock-partial", "vxskm_lockonly.dll")
        self.assertEqual(run_console(folder, win_path(folder.script("e.vxs", "exit (3);\n"))), 3)
        self.assertEqual([c.split()[0] for c in folder.lock_log()], ["LockKM"])


class TaskbarTree(RunnerTest):
    """Against traytree, a Shell_TrayWnd > TrayNotifyWnd > ... > ToolbarWindow32
    tree that stands in for the Windows taskbar (Shell_NotifyIcon talks to it)."""

    NIM_ADD, NIM_MODIFY, NIM_DELETE = 0, 1, 2

    def run_with_tree(self, name, refuse=0):
        folder = Folder(name, "vxskm.dll")
        tree_file = folder.file("tree.txt")

        def tree_lines():
            return read_text(tree_file).splitlines() if os.path.exists(tree_file) else []

        args = [win_path(tree_file)] + ([str(refuse)] if refuse else [])
        tree = subprocess.Popen([BENCH, "wine", os.path.join(WIN64_BIN, "traytree.exe"), *args])
        try:
            self.assertTrue(wait_for(lambda: len(tree_lines()) > 0))
            status = run_console(folder, win_path(folder.script("ok.vxs", "exit (4);\n")))
        finally:
            if tree_lines():
                probe("post", tree_lines()[0].split()[0].split("=", 1)[1], str(WM_CLOSE), "0", "0")
            try:
                tree.wait(timeout=20)
            except subprocess.TimeoutExpired:
                tree.kill()
        self.assertEqual(status, 4)
        return tree_lines(), folder.lock_log()

    @staticmethod
    def icon_calls(lines):
        """(NIM_ message, accepted) of each icon call the tree received."""
        return [tuple(int(x.split("=")[1]) for x in line.split()[1:]) for line in lines[1:]]

    def test_button_rectangle_and_windows_reach_the_lock(self):
        lines, lock = self.run_with_tree("traytree")
        want = dict(item.split("=", 1) for item in lines[0].split())
        self.assertNotEqual(want["rect"], "0,0,0,0")
        self.assertEqual(lock[0].split()[0], "LockKM")
        got = dict(item.split("=", 1) for item in lock[0].split()[1:])
        self.assertEqual((got["rect"], got["taskbar"], got["notify"]), (want["rect"], want["taskbar"], want["notify"]))
        # The add is confirmed by a modify, then the icon is removed at the end.
        self.assertEqual(self.icon_calls(lines), [(self.NIM_ADD, 1), (self.NIM_MODIFY, 1), (self.NIM_DELETE, 1)])

    def test_icon_retried_until_the_notification_area_accepts_it(self):
        lines, lock = self.run_with_tree("traytree-retry", refuse=3)
        NIM_ADD, NIM_MODIFY, NIM_DELETE = self.NIM_ADD, self.NIM_MODIFY, self.NIM_DELETE
        icons = self.icon_calls(lines)
        # Three refusals: the first round's add and modify and the second
        # round's add; the second round's modify is accepted, and the icon is
        # removed at the end.
        self.assertEqual(icons, [(NIM_ADD, 0), (NIM_MODIFY, 0), (NIM_ADD, 0), (NIM_MODIFY, 1),
                                 (NIM_DELETE, 1)])
        self.assertEqual([c.split()[0] for c in lock], ["LockKM", "UnlockKM"])


if __name__ == "__main__":
    os.makedirs(WORK, exist_ok=True)
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
