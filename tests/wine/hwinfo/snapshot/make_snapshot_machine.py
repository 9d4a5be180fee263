#!/usr/bin/env python3
"""Writes the machine descriptions of the configuration snapshot tests.

    make_snapshot_machine.py VECTORS_DIR OUT_DIR

snapshot-pc is the P6T6 PC of tests/fixtures/machines (its PCI tree, the
T430's SMBIOS dump, the Samsung, WDC and Intel drives on the SATA
controller's AHCI ports 0 to 2) with these changes:
- a compatibility-mode IDE function at 00:01.1 (8086:7010, class 0x0101,
  BAR0 to BAR3 0, as virtual machines and many boards have it), the first
  storage controller of the walk, which no drive is found at;
- the SATA controller at 00:1f.2 runs as an Intel RAID controller (device
  ID 0x2822 instead of 0x3a22), and a packet device (a DVD writer, SATA
  generations 1 and 2, its link at 1) is on its port 3;
- a made-up add-in controller 105A:3570 at 05:00.0 (55 PCI functions in
  all), with a drive behind channel 0's memory base and a slave behind
  channel 1's, which is never asked for (one device per channel there);
- four storage adapters: 0 (ATA) the Samsung at target 0 and the WDC at
  target 1, each with its miniport IDENTIFY; 1 (SATA) that DVD writer at target
  1; 2 (SATA) a RAID adapter, marked by its processor device, with a volume
  at path 0 target 1 and one at path 6 (position 16, past the last); 3 (SCSI)
  a disk at target 2, a tape at path 1 target 3, and a disk at path 2
  (position 16, past the last);
- floppy drives A: (3.5") and B: (8") for the in-process harness.

snapshot-same-address has one SATA adapter that reports the Samsung, the WDC
and the Intel drive all as target 0, on paths 0, 1 and 2; nothing else.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "drives"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "fixtures", "machines"))
import make_drives_machine as drives  # noqa: E402
import make_machines as machines  # noqa: E402

SAMSUNG = "SAMSUNG_HD501LJ--CR100-12"
WDC = "WDC_WD5000AAKS--00TMA0-12.01C01"
INTEL = "INTEL_SSDSA2CW120G3--4PC10302"
SEAGATE = "ST9160821AS--3.CLH"
TOSHIBA = "TOSHIBA_MK1651GSY--38IGT0G5T"

RAID_DEVICE_ID = 0x2822
MMIO_BAR3 = 0xFB000000
MMIO_CHANNELS = (MMIO_BAR3 + 0x200, MMIO_BAR3 + 0x280)


def ata_text(text, size):
    """An IDENTIFY text field: space-padded, the bytes of each word swapped."""
    raw = text.encode().ljust(size)
    return bytes(b for i in range(0, size, 2) for b in (raw[i + 1], raw[i]))


def packet_identify():
    """IDENTIFY PACKET DEVICE data of a DVD writer: word 0 0x85C0."""
    d = bytearray(512)
    struct.pack_into("<H", d, 0, 0x85C0)
    d[20:40] = ata_text("K13T6GCB40012", 20)
    d[46:54] = ata_text("SB01", 8)
    d[54:94] = ata_text("TSSTcorp CDDVDW SH-S223C", 40)
    d[152] = 0x06  # SATA generations 1 and 2
    return bytes(d)


def storage_controller(device_id, bar3):
    """A type-0 configuration space of a RAID-class controller with BAR3."""
    c = bytearray(256)
    struct.pack_into("<HHHH", c, 0, 0x105A, device_id, 0x0006, 0x0210)
    c[8:12] = bytes([0x02, 0x00, 0x04, 0x01])  # revision 2, class 01 04 00
    struct.pack_into("<I", c, 0x10 + 4 * 3, bar3)
    struct.pack_into("<HH", c, 0x2C, 0x105A, 0x3571)
    c[0x3C] = 11
    return bytes(c)


def compatibility_ide():
    """A type-0 configuration space of an IDE function in compatibility mode:
    the fixed legacy ports, so BAR0 to BAR3 are 0; bus master I/O at BAR4."""
    c = bytearray(256)
    struct.pack_into("<HHHH", c, 0, 0x8086, 0x7010, 0x0005, 0x0280)
    c[8:12] = bytes([0x00, 0x80, 0x01, 0x01])  # revision 0, class 01 01 80
    struct.pack_into("<I", c, 0x10 + 4 * 4, 0xC001)
    return bytes(c)


def make_snapshot_pc(out, vectors):
    machines.make_pc(out, vectors, "tree-asus-p6t6", [SAMSUNG, WDC, INTEL], [2, 1, 2])
    drives.write(out, "pci/00-01-1.cfg", compatibility_ide())
    read = lambda name: machines.read(os.path.join(vectors, "ata", name + ".idf"))
    sata_path = os.path.join(out, "pci", "00-1F-2.cfg")
    sata = bytearray(machines.read(sata_path))
    struct.pack_into("<H", sata, 2, RAID_DEVICE_ID)
    machines.write(sata_path, sata)
    ahci_base = machines.bars(sata)[5]
    drives.write(out, "ahci/%08X-03.idf" % ahci_base, packet_identify())
    drives.write(out, "ahci/%08X-03.port" % ahci_base, machines.ahci_port_registers(1))
    drives.write(out, "pci/05-00-0.cfg", storage_controller(0x3570, MMIO_BAR3))
    drives.write(out, "mmio/%08X-0.idf" % MMIO_CHANNELS[0], read(SEAGATE))
    drives.write(out, "mmio/%08X-1.idf" % MMIO_CHANNELS[1], read(TOSHIBA))

    inq = drives.inquiry
    drives.write(out, "scsi/0.inq", drives.inquiry_answer([
        [(0, 0, inq(0, "SAMSUNG", "HD501LJ", "CR10")), (1, 0, inq(0, "WDC", "WD5000AAKS-00TMA", "12.0"))]]))
    drives.write(out, "scsi/0.adp", drives.adapter_property(3))
    drives.write(out, "scsi/0-0.idf", read(SAMSUNG))
    drives.write(out, "scsi/0-1.idf", read(WDC))
    drives.write(out, "scsi/1.inq", drives.inquiry_answer([
        [(1, 0, inq(5, "TSSTcorp", "CDDVDW SH-S223C", "SB01"))]]))
    drives.write(out, "scsi/1.adp", drives.adapter_property(11))
    volume = lambda product: inq(0, "Intel", product, "1.0.")
    drives.write(out, "scsi/2.inq", drives.inquiry_answer(
        [[(0, 0, inq(3, "Intel", "RAID Controller", "1.0.")), (1, 0, volume("Raid 0 Volume"))]]
        + [[]] * 5 + [[(0, 0, volume("Raid 1 Volume"))]]))
    drives.write(out, "scsi/2.adp", drives.adapter_property(11))
    drives.write(out, "scsi/3.inq", drives.inquiry_answer([
        [(2, 0, inq(0, "SEAGATE", "ST373455LW", "0003"))],
        [(3, 0, inq(1, "HP", "Ultrium 3-SCSI", "G54W"))],
        [(0, 0, inq(0, "IBM", "DDYS-T36950M", "S96H"))]]))
    drives.write(out, "scsi/3.adp", drives.adapter_property(1))
    drives.write(out, "volume/A.media", drives.geometries([2, 5]))
    drives.write(out, "volume/B.media", drives.geometries([22]))


def make_same_address(out, vectors):
    inq = drives.inquiry
    drives.write(out, "scsi/0.inq", drives.inquiry_answer([
        [(0, 0, inq(0, "SAMSUNG", "HD501LJ", "CR10"))],
        [(0, 0, inq(0, "WDC", "WD5000AAKS-00TMA", "12.0"))],
        [(0, 0, inq(0, "INTEL", "SSDSA2CW120G3", "4PC1"))]]))
    drives.write(out, "scsi/0.adp", drives.adapter_property(11))


def main():
    vectors, out = sys.argv[1], sys.argv[2]
    make_snapshot_pc(os.path.join(out, "snapshot-pc"), vectors)
    make_same_address(os.path.join(out, "snapshot-same-address"), vectors)
    # No storage, no floppy drive, no PCI: only the CMOS.
    empty = os.path.join(out, "snapshot-empty")
    os.makedirs(empty, exist_ok=True)
    with open(os.path.join(empty, "cmos.bin"), "wb") as f:
        f.write(bytes(128))
    with open(os.path.join(out, ".stamp"), "w") as f:
        f.write("ok\n")


if __name__ == "__main__":
    main()
