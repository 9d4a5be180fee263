#!/usr/bin/env python3
"""Writes vxs.ico: icon 101 of vxs.exe.

Two images: 32 x 32 with a 256-colour palette and 16 x 16 in true colour
(32 bits with alpha). The picture is a white "V" on a blue rounded tile.
"""
import struct
import sys

BLUE = (0x1E, 0x5A, 0xB4)
WHITE = (0xFF, 0xFF, 0xFF)


def picture(size):
    """Rows top to bottom of None (transparent), BLUE or WHITE."""
    rows = []
    stroke = max(2, size // 8)
    for y in range(size):
        row = []
        for x in range(size):
            corner = size // 6
            dx = max(corner - x, x - (size - 1 - corner), 0)
            dy = max(corner - y, y - (size - 1 - corner), 0)
            if dx * dx + dy * dy > corner * corner:
                row.append(None)
                continue
            # The V: two strokes from the top corners to the bottom middle.
            top, bottom = size * 0.2, size * 0.8
            if top <= y <= bottom:
                t = (y - top) / (bottom - top)
                left = size * 0.22 + t * (size * 0.5 - size * 0.22)
                right = size * 0.78 - t * (size * 0.78 - size * 0.5)
                if abs(x + 0.5 - left) <= stroke / 2 or abs(x + 0.5 - right) <= stroke / 2:
                    row.append(WHITE)
                    continue
            row.append(BLUE)
        rows.append(row)
    return rows


def mask_rows(rows):
    size = len(rows)
    stride = ((size + 31) // 32) * 4
    out = b""
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, c in enumerate(row):
            if c is None:
                bits[x // 8] |= 0x80 >> (x % 8)
        out += bytes(bits)
    return out


def header(size, bits, colours):
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, colours, 0)


def image_8bit(size):
    rows = picture(size)
    palette = [(0, 0, 0), BLUE, WHITE] + [(0, 0, 0)] * 253
    index = {None: 0, BLUE: 1, WHITE: 2}
    pixels = b""
    for row in reversed(rows):
        line = bytes(index[c] for c in row)
        pixels += line + bytes((-len(line)) % 4)
    pal = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in palette)
    return header(size, 8, 256) + pal + pixels + mask_rows(rows)


def image_32bit(size):
    rows = picture(size)
    pixels = b""
    for row in reversed(rows):
        for c in row:
            pixels += struct.pack("BBBB", 0, 0, 0, 0) if c is None else struct.pack("BBBB", c[2], c[1], c[0], 255)
    return header(size, 32, 0) + pixels + mask_rows(rows)


def main(out_path):
    images = [(32, 0, 8, image_8bit(32)), (16, 0, 32, image_32bit(16))]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, colours, bits, blob in images:
        entries += struct.pack("<BBBBHHII", size, size, colours, 0, 1, bits, len(blob), offset)
        offset += len(blob)
        blobs += blob
    with open(out_path, "wb") as f:
        f.write(data + entries + blobs)


if __name__ == "__main__":
    main(sys.argv[1])
