#!/usr/bin/env python3
"""Writes the machine description of the USB tests.

    make_usb_machine.py OUT_DIR

The tree is made up, not dumped from a real machine, with descriptors in
the shape real devices give them: a USB 2.0 host controller whose root hub
has a USB 2.0 flash drive on port 1, a USB 2.0 hub that cannot be entered
(its connection has no name) on port 2 and a full-speed hub on port 3
(behind it a USB 2.0 receiver on port 1 and a low-speed keyboard on port 2), and a
USB 1.1 host controller with a USB 2.0 device and no strings on port 2.

A third controller holds a chain of hubs eight deep (the eighth, on level 7,
is not entered: the mouse below it is never reported) and a second hub on
levels 0 and 1, each with a keyboard.

Two more controllers hold hubs that the walk enters and later passes over:
on the fourth, hub A (port 2 empty) with hub B on its port 1 and a device
on B's port 1; on the fifth the same with one more hub between, so that a
hub is passed over at two levels.

usb-language has one controller with a mouse whose strings are in Japanese
only (language 0x0411).
"""
import os
import shutil
import struct
import sys

GUID = "{f18a0e88-c30c-11d0-8815-00a0c906bed8}"
LANGUAGES = bytes([4, 3, 0x09, 0x04])  # English (United States)


def string_descriptor(text):
    data = text.encode("utf-16-le")
    return bytes([2 + len(data), 3]) + data


def connection(usb, vendor, product, release, strings, low_speed=False, hub=False):
    """The 31 bytes from the device descriptor to the connection status."""
    descriptor = struct.pack("<BBHBBBBHHHBBBB", 18, 1, usb, 9 if hub else 0, 0, 0, 64, vendor,
                             product, release, *strings, 1)
    return descriptor + struct.pack("<BBBHII", 1, 1 if low_speed else 0, 1 if hub else 0, 2, 1, 1)


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("ascii"))


def device(folder, hub, port, con, texts, languages=LANGUAGES):
    base = "%s-%02X" % (hub, port)
    write(folder, base + ".con", con)
    if texts:
        write(folder, base + "-00.str", languages)
    for index, text in enumerate(texts, 1):
        write(folder, "%s-%02X.str" % (base, index), string_descriptor(text))


def hub(folder, parent, port, hub_id, ports, product):
    """A USB 2.0 hub on a port of parent, named hub_id, with ports ports."""
    device(folder, parent, port, connection(0x200, 0x1A40, 0x0101, 0x0111, (0, 1, 0), hub=True),
           [product])
    write(folder, "%s-%02X.hub" % (parent, port), hub_id)
    write(folder, hub_id + ".hub",
          bytes([ports]) + ("USB#VID_1A40&PID_0101#6&%s&0&%d#%s" % (hub_id, port, GUID)).encode())


def keyboard(folder, parent, port, product):
    device(folder, parent, port, connection(0x110, 0x413C, 0x2113, 0x0108, (0, 1, 0), low_speed=True),
           [product])


def deep_tree(folder):
    write(folder, "HCD2.ctl", "root2")
    write(folder, "root2.hub", bytes([2]) + ("USB#ROOT_HUB20#4&3c4d5e6f&0#" + GUID).encode())
    parent = "root2"
    for depth in range(1, 9):
        hub(folder, parent, 1, "chain%d" % depth, 2 if depth == 1 else 1, "Chain hub %d" % depth)
        parent = "chain%d" % depth
    device(folder, "chain8", 1, connection(0x200, 0x046D, 0xC077, 0x7200, (0, 1, 0), low_speed=True),
           ["Mouse below level 7"])
    hub(folder, "chain1", 2, "second1", 1, "Second hub on level 1")
    keyboard(folder, "second1", 1, "Keyboard on level 2")
    hub(folder, "root2", 2, "second0", 1, "Second hub on level 0")
    keyboard(folder, "second0", 1, "Keyboard on level 1")


def nested_tree(folder, controller, hubs):
    """Root hub of one port, then a chain of two-port hubs with their port 2
    empty, and a drive on port 1 of the last."""
    root = "root%d" % controller
    write(folder, "HCD%d.ctl" % controller, root)
    write(folder, root + ".hub", bytes([1]) + ("USB#ROOT_HUB20#4&5e6f7a%02x&0#%s" % (controller, GUID)).encode())
    parent = root
    for name in hubs:
        hub(folder, parent, 1, "%s%d" % (name, controller), 2, "Hub %s" % name)
        parent = "%s%d" % (name, controller)
    device(folder, parent, 1, connection(0x200, 0x0781, 0x5567, 0x0100 + controller, (1, 2, 0)),
           ["SanDisk", "Cruzer Blade"])


def language_machine(folder):
    os.makedirs(folder, exist_ok=True)
    write(folder, "HCD0.ctl", "root0")
    write(folder, "root0.hub", bytes([1]) + ("USB#ROOT_HUB20#4&5e6f7a00&0#" + GUID).encode())
    device(folder, "root0", 1, connection(0x110, 0x056E, 0x0141, 0x0100, (1, 2, 0)), ["ELECOM", "M-BT13BR"],
           bytes([4, 3, 0x11, 0x04]))  # Japanese


def main():
    # Each machine is written afresh: no file of an earlier version lingers.
    for name in ("usb-lab", "usb-language"):
        shutil.rmtree(os.path.join(sys.argv[1], name), ignore_errors=True)
    folder = os.path.join(sys.argv[1], "usb-lab", "usb")
    os.makedirs(folder, exist_ok=True)
    write(folder, "HCD0.ctl", "root0")
    write(folder, "root0.hub", bytes([4]) + ("USB#ROOT_HUB20#4&2f9a7c1&0#" + GUID).encode())
    device(folder, "root0", 1, connection(0x200, 0x0951, 0x1666, 0x0100, (1, 2, 3)),
           ["Kingston", "DataTraveler 3.0", "001A4D5F1C7EE120"])
    device(folder, "root0", 2, connection(0x200, 0x2109, 0x2812, 0x0590, (0, 0, 0), hub=True), [])
    device(folder, "root0", 3, connection(0x110, 0x05E3, 0x0606, 0x0702, (0, 1, 0), hub=True),
           ["USB Hub"])
    write(folder, "root0-03.hub", "hub1")
    write(folder, "hub1.hub",
          bytes([2]) + ("USB#VID_05E3&PID_0606#5&1b2c3d4e&0&3#" + GUID).encode())
    device(folder, "hub1", 1, connection(0x200, 0x046D, 0xC52B, 0x1201, (1, 2, 0)),
           ["Logitech", "USB Receiver"])
    device(folder, "hub1", 2, connection(0x110, 0x413C, 0x2107, 0x0178, (1, 2, 0), low_speed=True),
           ["DELL", "Dell USB Entry Keyboard"])
    write(folder, "HCD1.ctl", "root1")
    write(folder, "root1.hub", bytes([2]) + ("USB#ROOT_HUB#4&11aa22bb&0#" + GUID).encode())
    device(folder, "root1", 2, connection(0x200, 0x0461, 0x4D15, 0x0200, (0, 0, 0)), [])
    deep_tree(folder)
    nested_tree(folder, 3, ["A", "B"])
    nested_tree(folder, 4, ["A", "B", "C"])
    language_machine(os.path.join(sys.argv[1], "usb-language", "usb"))
    with open(os.path.join(sys.argv[1], ".stamp"), "w"):
        pass


if __name__ == "__main__":
    main()
