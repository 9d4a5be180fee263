#!/usr/bin/env python3
"""Writes the machine description of the drive tests.

    make_drives_machine.py VECTORS_DIR OUT_DIR

The storage is made up around real IDENTIFY answers (tests/vectors/ata):
adapter 0 (SATA) has on path 0 a WDC WD5000AAKS with two logical units and
a Samsung HD501LJ, no devices on path 1, and a DVD writer on path 2;
adapter 1 has no adapter property and an Intel SSD (its vendor "ATA" padded
with NULs) that only SMART on PhysicalDrive0 identifies. Volumes: C: on the WDC, D: on the Samsung (its
product ID with a space as ninth character and a hexadecimal serial number),
E: a RAID volume, F: the Intel SSD seen only through the volume's
IDENTIFY, A: a 3.5" floppy drive. no-storage has none of them.

drive-28 has one SATA adapter with the Samsung, which only SMART on
PhysicalDrive28 identifies (its device map bit for a packet device would
lie beyond the map's eight bits).

sata-volumes has one SATA adapter with the Samsung (its vendor "ATA" padded
with NULs) at target 0 and the WDC at target 1, both with miniport
IDENTIFY answers, and their volumes, none with an IDENTIFY answer of its
own: the Samsung's C:, whose product ID is the model and whose INQUIRY data
carries word 76 of IDENTIFY data at byte 152 (SATA generations 1 to 3), and
D:, whose product ID has a space as ninth character and the drive's serial
number in hexadecimal; the WDC's E:, whose device-property answer of 512
bytes carries word 76 at byte 152 (generations 1 and 2).

smart-ahci has an AHCI controller (8086:3A22 at 00:1f.2, its port 0 linked
at SATA generation 1) and one SATA adapter with the WDC, whose miniport
IDENTIFY answer has a blank serial number; PhysicalDrive0 is the WDC, so
only the SMART identify pass gives its serial number and link speeds.

blank-inquiry has one adapter without an adapter property whose disk gives
blank vendor and product IDs, and a volume C: whose miniport IDENTIFY is
the WDC's: no text of the WDC may go to that disk.
"""
import os
import shutil
import struct
import sys

WDC = "WDC_WD5000AAKS--00TMA0-12.01C01.idf"
SAMSUNG = "SAMSUNG_HD501LJ--CR100-12.idf"
INTEL = "INTEL_SSDSA2CW120G3--4PC10302.idf"


def inquiry(device_type, vendor, product, revision, extra=b"", pad=b" "):
    """Standard INQUIRY data; some adapters pad the vendor with NULs."""
    data = bytes([device_type, 0, 5, 2, 31 + len(extra), 0, 0, 0])
    data += vendor.encode().ljust(8, pad) + product.encode()[:16].ljust(16) + revision.encode()[:4].ljust(4)
    return data + extra


def inquiry_answer(buses):
    """IOCTL_SCSI_GET_INQUIRY_DATA: bus records, then each bus's chain."""
    out = bytearray(2048)
    out[0] = len(buses)
    at = 4 + 8 * len(buses)
    for i, entries in enumerate(buses):
        first = at if entries else 0
        struct.pack_into("<BBxxI", out, 4 + 8 * i, len(entries), 7, first)
        for k, (target, lun, data) in enumerate(entries):
            size = (12 + len(data) + 7) & ~7
            nxt = at + size if k + 1 < len(entries) else 0
            struct.pack_into("<BBBBII", out, at, i, target, lun, 0, len(data), nxt)
            out[at + 12:at + 12 + len(data)] = data
            at += size
    return bytes(out)


def adapter_property(bus_type):
    """STORAGE_ADAPTER_DESCRIPTOR, bus type at byte 24."""
    d = bytearray(32)
    struct.pack_into("<II", d, 0, 1, 32)
    d[24] = bus_type
    return bytes(d)


def device_property(vendor, product, revision, serial):
    """STORAGE_DEVICE_DESCRIPTOR with its texts after the 40-byte head."""
    texts = b""
    offsets = []
    for t in (vendor, product, revision, serial):
        offsets.append(40 + len(texts) if t is not None else 0)
        if t is not None:
            texts += t.encode() + b"\0"
    head = struct.pack("<IIBBBBIIIIII", 1, 40 + len(texts), 0, 0, 0, 0, *offsets, 11, 0)
    return head.ljust(40, b"\0") + texts


def with_word76(answer, size, speeds):
    """An answer zero-filled to size bytes, with the low byte of IDENTIFY
    word 76 (the supported SATA speeds) at byte 152."""
    out = bytearray(answer.ljust(size, b"\0"))
    out[152] = speeds
    return bytes(out)


AHCI_BASE = 0xF9EFC000


def ahci_controller(bar5):
    """A type-0 configuration space of an AHCI controller (class 01 06 01,
    memory space on) with its registers at BAR5."""
    c = bytearray(256)
    struct.pack_into("<HHHH", c, 0, 0x8086, 0x3A22, 0x0006, 0x02B0)
    c[8:12] = bytes([0x00, 0x01, 0x06, 0x01])
    struct.pack_into("<I", c, 0x10 + 4 * 5, bar5)
    return bytes(c)


def ahci_port(speed):
    """128 port-register bytes of a link up at that SATA generation."""
    regs = bytearray(128)
    struct.pack_into("<I", regs, 0x28, 0x103 | (speed << 4))
    return bytes(regs)


def geometries(media_types):
    return b"".join(struct.pack("<qIIII", 80, m, 2, 18, 512) for m in media_types)


def write(out, rel, data):
    path = os.path.join(out, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    vectors, out = sys.argv[1], sys.argv[2]
    # Each machine is written afresh: no file of an earlier version lingers.
    for name in ("drives-pc", "no-storage", "drive-28", "sata-volumes", "smart-ahci", "blank-inquiry"):
        shutil.rmtree(os.path.join(out, name), ignore_errors=True)
    read = lambda name: open(os.path.join(vectors, name), "rb").read()
    wdc, samsung, intel = read(WDC), read(SAMSUNG), read(INTEL)
    m = os.path.join(out, "drives-pc")
    wdc_inq = inquiry(0, "WDC", "WD5000AAKS-00TMA", "12.01C01")
    write(m, "scsi/0.inq", inquiry_answer([
        [(0, 0, wdc_inq), (0, 1, wdc_inq), (1, 0, inquiry(0, "ATA", "SAMSUNG HD501LJ", "CR100-12"))],
        [],
        [(2, 0, inquiry(5, "HL-DT-ST", "DVDRAM GH22NS50", "TN01"))],
    ]))
    write(m, "scsi/0.adp", adapter_property(11))
    write(m, "scsi/0-0.idf", wdc)  # the miniport answers for target 0 only
    write(m, "scsi/1.inq", inquiry_answer([[(0, 0, inquiry(0, "ATA", "INTEL SSDSA2CW12", "4PC1", pad=b"\0"))]]))
    write(m, "disk/0.idf", intel)
    write(m, "volume/C.dev", device_property("", "WDC WD5000AAKS-00TMA0", "12.01C01", None))
    write(m, "volume/C.idf", wdc)
    write(m, "volume/C.inq", inquiry(0, "WDC", "WD5000AAKS-00TMA", "12.01",
                                     b"Copyright\x01(C)\x80WDC 2008"))
    # Windows gives some serial numbers as the IDENTIFY bytes in hexadecimal.
    write(m, "volume/D.dev", device_property("", "SAMSUNG  HD501LJ", "CR100-12", samsung[20:40].hex()))
    write(m, "volume/E.dev", device_property("Intel", "Intel Raid 0 Volume", "1.0.0", None))
    write(m, "volume/A.media", geometries([2, 5]))
    # F: has no device property; only its miniport IDENTIFY (the Intel SSD)
    # names its drive, which the ATA pass for adapter 1 finds.
    write(m, "volume/F.idf", intel)
    write(os.path.join(out, "no-storage"), "cmos.bin", bytes(128))
    m = os.path.join(out, "drive-28")
    write(m, "scsi/0.inq", inquiry_answer([[(0, 0, inquiry(0, "SAMSUNG", "HD501LJ", "CR10"))]]))
    write(m, "scsi/0.adp", adapter_property(11))
    write(m, "disk/28.idf", samsung)
    m = os.path.join(out, "sata-volumes")
    write(m, "scsi/0.inq", inquiry_answer([[(0, 0, inquiry(0, "ATA", "SAMSUNG HD501LJ", "CR10", pad=b"\0")),
                                            (1, 0, wdc_inq)]]))
    write(m, "scsi/0.adp", adapter_property(11))
    write(m, "scsi/0-0.idf", samsung)
    write(m, "scsi/0-1.idf", wdc)
    write(m, "volume/C.dev", device_property("", "SAMSUNG HD501LJ", "CR10", None))
    write(m, "volume/C.inq", with_word76(inquiry(0, "SAMSUNG", "HD501LJ", "CR10", b"HD501LJ INQUIRY page"), 192, 0x0E))
    write(m, "volume/D.dev", device_property("", "SAMSUNG  HD501LJ", "CR10", samsung[20:40].hex()))
    write(m, "volume/E.dev", with_word76(device_property("", "WDC WD5000AAKS-00TMA0", "12.01C01", None), 512, 0x06))
    m = os.path.join(out, "smart-ahci")
    write(m, "pci/00-1F-2.cfg", ahci_controller(AHCI_BASE))
    write(m, "ahci/%08X-00.port" % AHCI_BASE, ahci_port(1))
    write(m, "scsi/0.inq", inquiry_answer([[(0, 0, inquiry(0, "WDC", "WD5000AAKS-00TMA", "12.0"))]]))
    write(m, "scsi/0.adp", adapter_property(11))
    write(m, "scsi/0-0.idf", wdc[:20] + b" " * 20 + wdc[40:])
    write(m, "disk/0.idf", wdc)
    write(os.path.join(out, "blank-inquiry"), "scsi/0.inq", inquiry_answer([[(0, 0, inquiry(0, "", "", ""))]]))
    write(os.path.join(out, "blank-inquiry"), "volume/C.idf", wdc)
    with open(os.path.join(out, ".stamp"), "w") as f:
        f.write("ok\n")


if __name__ == "__main__":
    main()
