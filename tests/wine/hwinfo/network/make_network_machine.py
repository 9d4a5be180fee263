#!/usr/bin/env python3
"""Writes the machine description of the network card tests.

    make_network_machine.py OUT_DIR

Each file ndis/NAME.OOOOOOOO is card NAME's answer to the NDIS OID
OOOOOOOO. The answers are made up, not taken from real cards, in the
shape real drivers give them: a u32 media state (0 connected, 1 not), a
u32 link speed in units of 100 bit/s, a 6-byte address, a NUL-terminated
vendor text. The registry side of the cards is written by the test itself.
"""
import os
import struct
import sys

MEDIA, SPEED, ADDRESS, VENDOR = 0x00010114, 0x00010107, 0x01010101, 0x0001010D

CARDS = {
    # connected at 1 Gbit/s
    "{5B3D2A41-8C7E-4F19-9A2B-3C4D5E6F7A81}": {
        MEDIA: struct.pack("<I", 0),
        SPEED: struct.pack("<I", 10000000),
        ADDRESS: bytes([0x00, 0x1B, 0x21, 0x3A, 0x4F, 0x5C]),
        VENDOR: b"Intel(R) PRO/1000 PT Desktop Adapter\0",
    },
    # cable out: its speed answer must not be asked for
    "{5B3D2A41-8C7E-4F19-9A2B-3C4D5E6F7A82}": {
        MEDIA: struct.pack("<I", 1),
        SPEED: struct.pack("<I", 1000000),
        ADDRESS: bytes([0x00, 0xE0, 0x4C, 0x68, 0x01, 0x02]),
        VENDOR: b"Realtek RTL8168C(P)/8111C(P) Family PCI-E Gigabit Ethernet NIC\0",
    },
    # outside input at its limits: a vendor text of 256 bytes without a NUL,
    # a speed answer longer than the 4 bytes asked, no address answer
    "{5B3D2A41-8C7E-4F19-9A2B-3C4D5E6F7A84}": {
        MEDIA: struct.pack("<I", 0),
        SPEED: struct.pack("<Q", 1000000),
        VENDOR: b"V" * 256,
    },
}


def main():
    out = os.path.join(sys.argv[1], "net-lab", "ndis")
    os.makedirs(out, exist_ok=True)
    for name, answers in CARDS.items():
        for oid, data in answers.items():
            with open(os.path.join(out, "%s.%08X" % (name, oid)), "wb") as f:
                f.write(data)
    with open(os.path.join(sys.argv[1], ".stamp"), "w"):
        pass


if __name__ == "__main__":
    main()
