#!/usr/bin/env python3
"""Machine descriptions for the SMBIOS tests, made from the real tables:
firmware-table answers of each table, a BIOS area with a bad anchor before
the good one, a table that runs across a 64 KiB block, and broken answers.

    make_smbios_machines.py VECTORS_DIR OUT_DIR
"""
import os
import shutil
import struct
import sys

BIOS_AREA = 0xF0000
BLOCK = 0x10000


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(bytes(data))


def rsmb(table, major, minor, length=None):
    """An 'RSMB' answer: method, major, minor, DMI revision, u32 length."""
    stated = len(table) if length is None else length
    return bytes([0, major, minor, 0]) + struct.pack("<I", stated) + table


def dmi_entry(length, address, count, revision, checksum_ok=True):
    """The 16 bytes of a _DMI_ entry point (byte 15 is what follows it)."""
    e = bytearray(b"_DMI_" + bytes(11))
    struct.pack_into("<HIHB", e, 6, length, address, count, revision)
    e[5] = (-sum(e[0:15])) & 0xFF
    if not checksum_ok:
        e[5] = (e[5] + 1) & 0xFF
    return e


def bios_machine(out, table, count, entries, table_at):
    """Physical memory from the BIOS area up to the table's end, in 64 KiB
    blocks; entries is a list of (address, 16 bytes)."""
    end = table_at + len(table)
    memory = bytearray(((end - BIOS_AREA + BLOCK - 1) // BLOCK) * BLOCK)
    for address, entry in entries:
        memory[address - BIOS_AREA:address - BIOS_AREA + 16] = entry
    memory[table_at - BIOS_AREA:end - BIOS_AREA] = table
    for i in range(0, len(memory), BLOCK):
        write(os.path.join(out, "mem", "%08X.bin" % (BIOS_AREA + i)), memory[i:i + BLOCK])


def main():
    vectors, out_root = sys.argv[1], sys.argv[2]
    smbios = os.path.join(vectors, "smbios")
    laptop = read(os.path.join(smbios, "dmidecode.bin"))[0x20:]
    workstation = read(os.path.join(smbios, "dmi_v3.bin"))
    server = read(os.path.join(smbios, "dmi_v3_short.bin"))
    real_rsmb = read(os.path.join(smbios, "rsmb-jeffgerlap-3.2.0.bin"))
    server_entry = read(os.path.join(smbios, "entry_v3_short.bin"))
    server_stated = struct.unpack_from("<I", server_entry, 0x0C)[0]

    answers = {
        "smbios-rsmb-laptop": rsmb(laptop, 2, 7),
        "smbios-rsmb-workstation": rsmb(workstation, 3, 0),
        "smbios-rsmb-server": rsmb(server, 3, 0),
        "smbios-rsmb-short": real_rsmb[:7],
        # the server table with the length its broken entry point states
        "smbios-rsmb-overlong": rsmb(server, 3, 0, server_stated),
    }
    shutil.rmtree(out_root, ignore_errors=True)
    for name, answer in answers.items():
        write(os.path.join(out_root, name, "firmware", "RSMB.bin"), answer)

    # A bad-checksum anchor first (pointing nowhere), the good one after it.
    bios_machine(os.path.join(out_root, "smbios-bad-anchor"), laptop, 69,
                 [(0xF0000, dmi_entry(len(laptop), 0xDEAD0000, 69, 0x27, False)),
                  (0xF0400, dmi_entry(len(laptop), 0xF1000, 69, 0x27))], 0xF1000)
    # The table starts 2 KiB before the end of its block and runs into the next.
    straddle_at = BIOS_AREA + BLOCK - 0x800
    bios_machine(os.path.join(out_root, "smbios-straddle"), laptop, 69,
                 [(0xF0800, dmi_entry(len(laptop), straddle_at, 69, 0x27))], straddle_at)

    with open(os.path.join(out_root, ".stamp"), "w") as f:
        f.write("\n".join(sorted(os.listdir(out_root))) + "\n")


if __name__ == "__main__":
    main()
