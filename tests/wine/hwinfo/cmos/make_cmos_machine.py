#!/usr/bin/env python3
"""Writes the machine description of the CMOS and physical memory tests.

    make_cmos_machine.py OUT_DIR

The bytes are made up, not taken from a real machine: 128 CMOS bytes with
a real-time clock in BCD (18 Dec 2026, 12:45:30) and every other byte
distinct from its neighbours, and two memory blocks whose bytes follow
their address, one below 1 MiB and one ending at 4 GiB.
"""
import os
import sys

LOW_BLOCK = 0x000E0000   # 128 KiB, ends at 1 MiB
TOP_BLOCK = 0xFFFF0000   # 64 KiB, ends at 4 GiB


def cmos_bytes():
    data = bytearray((i * 7 + 3) & 0xFF for i in range(128))
    clock = {0x00: 0x30, 0x02: 0x45, 0x04: 0x12, 0x06: 0x06, 0x07: 0x18, 0x08: 0x12,
             0x09: 0x26, 0x0A: 0x26, 0x0B: 0x02, 0x0C: 0x00, 0x0D: 0x80, 0x32: 0x20}
    for at, value in clock.items():
        data[at] = value
    return bytes(data)


def memory_bytes(address, size):
    return bytes(((a >> 8) ^ a ^ (a >> 16)) & 0xFF for a in range(address, address + size))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    out = os.path.join(sys.argv[1], "cmos-lab")
    write(os.path.join(out, "cmos.bin"), cmos_bytes())
    write(os.path.join(out, "mem", "%08X.bin" % LOW_BLOCK), memory_bytes(LOW_BLOCK, 0x20000))
    write(os.path.join(out, "mem", "%08X.bin" % TOP_BLOCK), memory_bytes(TOP_BLOCK, 0x10000))
    with open(os.path.join(sys.argv[1], ".stamp"), "w"):
        pass


if __name__ == "__main__":
    main()
