#!/usr/bin/env python3
"""Screenshots that show what a script saw: the bench's prefix draws Japanese
text with a Japanese font, and the screenshot tool of `./vx run --shot` writes
a small, valid PNG.

Fonts: fontcheck asks Windows for the faces a Japanese Windows has, and for
the request the select window measures its texts with, and reports the font
file that answers (by its PostScript name) and how many glyphs of a Japanese
text it lacks. Shots: two pictures of the same Notepad window holding two
Japanese texts of the same length. Drawn as empty boxes they would look alike;
drawn with a font they differ in the edit control's rectangle, and only where
a Japanese font draws.
"""
import os
import struct
import subprocess
import sys
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from vxs_bench import *  # noqa: E402,F401,F403  (Folder, probe, run_console, ...)
from wine_start import run_started  # noqa: E402

WM_CLOSE = 0x0010
IDNO = 7
MAX_SHOT_BYTES = 300 * 1024
SCREEN = (1280, 1024)  # the bench's Xvfb screen
# Same length, no character in common: boxes would draw them alike.
TEXTS = ("日本語の文字を見る", "別な言葉で試験する")
# More differing pixels than a blinking caret (a line of 2 pixels across one
# text line) can make.
MIN_TEXT_PIXELS = 200

PROPORTIONAL, FIXED = "IPAPGothic", "IPAGothic"
# Face asked for, the font file that must answer. "" is the 12-pixel
# DEFAULT_CHARSET request with no face, which the select window draws and the
# geometry tests measure with.
FACES = [
    ("MS UI Gothic", PROPORTIONAL), ("MS PGothic", PROPORTIONAL), ("ＭＳ Ｐゴシック", PROPORTIONAL),
    ("MS Gothic", FIXED), ("ＭＳ ゴシック", FIXED), ("Meiryo", PROPORTIONAL), ("メイリオ", PROPORTIONAL),
    ("Yu Gothic UI", PROPORTIONAL), ("MS Shell Dlg", PROPORTIONAL), ("MS Shell Dlg 2", PROPORTIONAL),
    ("System", PROPORTIONAL), ("@system", PROPORTIONAL), ("@gui", PROPORTIONAL), ("@caption", PROPORTIONAL),
    ("@menu", PROPORTIONAL), ("@message", PROPORTIONAL), ("", FIXED),
]


def fontcheck(*faces):
    """{face asked: (font file's PostScript name, glyphs missing)}"""
    r = run_started([BENCH, "wine", os.path.join(WIN64_BIN, "fontcheck.exe"), *faces], stdout=subprocess.PIPE,
                    timeout=60)
    answers = {}
    for line in r.stdout.decode("utf-8").splitlines():
        fields = dict(item.split("=", 1) for item in line.split("\t"))
        answers[fields["asked"]] = (fields["font"], int(fields["missing"]))
    return r.returncode, answers


class Fonts(unittest.TestCase):
    def test_japanese_faces_are_drawn_by_the_japanese_font(self):
        rc, answers = fontcheck(*(face for face, _ in FACES))
        self.assertEqual(rc, 0)
        for face, font in FACES:
            with self.subTest(face=face):
                self.assertEqual(answers.get(face), (font, 0))


# --- PNG, read with zlib and struct -------------------------------------------

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfilter(data, width, height, bpp=3):
    """The rows of pixel bytes, each PNG filter undone."""
    stride = width * bpp
    rows, above, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = data[pos], bytearray(data[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif kind == 2:
            line = bytearray((x + y) & 0xFF for x, y in zip(line, above))
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + (left + above[i]) // 2) & 0xFF
        elif kind == 4:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                up_left = above[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + paeth(left, above[i], up_left)) & 0xFF
        elif kind != 0:
            raise ValueError("unknown filter %d" % kind)
        rows.append(bytes(line))
        above = line
    if pos != len(data):
        raise ValueError("%d bytes after the last row" % (len(data) - pos))
    return rows


def read_png(path):
    """(width, height, rows of RGB bytes); raises ValueError for a broken file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != PNG_SIGNATURE:
        raise ValueError("no PNG signature")
    pos, chunks = 8, []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError("bad CRC in %r" % kind)
        chunks.append((kind, body))
        pos += 12 + length
    if chunks[0][0] != b"IHDR" or chunks[-1][0] != b"IEND":
        raise ValueError("chunks out of order: %r" % [k for k, _ in chunks])
    width, height, depth, colour, compression, filtering, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    if (depth, colour, compression, filtering, interlace) != (8, 2, 0, 0, 0):
        raise ValueError("not 8-bit RGB without interlace")
    pixels = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    return width, height, unfilter(pixels, width, height)


def differing_pixels(a, b, rect):
    """Pixels that differ between two pictures inside rect (l, t, r, b)."""
    left, top, right, bottom = rect
    count = 0
    for y in range(top, bottom):
        ra, rb = a[y], b[y]
        if ra[3 * left:3 * right] == rb[3 * left:3 * right]:
            continue
        for x in range(left, right):
            if ra[3 * x:3 * x + 3] != rb[3 * x:3 * x + 3]:
                count += 1
    return count


class NotepadShots(unittest.TestCase):
    def shot(self, folder, name):
        path = folder.file(name)
        r = run_started([BENCH, "wine", os.path.join(WIN64_BIN, "screenshot.exe"), win_path(path)],
                        stdout=subprocess.PIPE, timeout=60)
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stdout.decode().strip(), "%dx%d" % SCREEN)
        return path

    def put_text(self, folder, title, text):
        """Puts `text` into Notepad's edit control through the runner."""
        # Plain literals: neither text holds a quote or a byte 0x5C.
        for t in (title, text):
            self.assertFalse(set(t.encode("cp932")) & set(b'"\\'), t)
        script = folder.script("put.vxs", 'ulong w;\nw = getwid("%s", "Notepad", 10);\nif (w == 0) exit 1;\n'
                                          'if (!putstr(w, "%s")) exit 2;\nexit 0;\n' % (title, text))
        self.assertEqual(run_console(folder, win_path(script)), 0, folder.error_log())

    def edit_rect(self, window):
        """The screen rectangle of Notepad's edit control."""
        _, out = probe("geometry", window)
        ox, oy = (int(v) for v in field(out, "origin").split(","))
        for line in out.splitlines():
            if line.startswith("child ") and " class=Edit " in line:
                rect = [int(v) for v in line.split("rect=")[1].split()[0].split(",")]
                return (ox + rect[0], oy + rect[1], ox + rect[2], oy + rect[3])
        self.fail("Notepad has no edit control: %s" % out)

    def test_two_japanese_texts_differ_in_the_shots(self):
        folder = Folder("shots-notepad")
        notepad = subprocess.Popen([BENCH, "wine", "notepad"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = None
        try:
            window = wait_window("--class", "Notepad")
            self.assertIsNotNone(window)
            _, out = probe("text", window)
            title = bytes.fromhex(out.strip()).decode("cp932")
            shots = []
            for i, text in enumerate(TEXTS):
                self.put_text(folder, title, text)
                shots.append(self.shot(folder, "shot%d.png" % i))
            edit = self.edit_rect(window)
        finally:
            if window:
                probe("post", window, str(WM_CLOSE), "0", "0")
                probe("msgbox", "--timeout", "5000", "--press", str(IDNO))
            notepad.wait(timeout=20)

        pictures = []
        for path in shots:
            with self.subTest(shot=os.path.basename(path)):
                self.assertLessEqual(os.path.getsize(path), MAX_SHOT_BYTES)
                width, height, rows = read_png(path)
                self.assertEqual((width, height), SCREEN)
                pictures.append(rows)
        # The texts' own pixels: inside the edit control, and nowhere else.
        self.assertGreater(differing_pixels(pictures[0], pictures[1], edit), MIN_TEXT_PIXELS)
        whole = (0, 0) + SCREEN
        self.assertEqual(differing_pixels(pictures[0], pictures[1], whole),
                         differing_pixels(pictures[0], pictures[1], edit))


if __name__ == "__main__":
    unittest.main(verbosity=2)
