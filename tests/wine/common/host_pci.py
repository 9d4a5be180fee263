"""PCI functions as an lspci -xxx listing (tests/vectors) shows them, for the
tests that compare the hardware library's PCI walk with it."""
import re

HEAD = re.compile(r"^([0-9a-f]{2}):([0-9a-f]{2})\.([0-7]) .*")
REVISION = re.compile(r"\(rev ([0-9a-f]{2})\)")
DUMP = re.compile(r"^([0-9a-f]{2,3}): ((?:[0-9a-f]{2} ?){16})$")


class Function:
    """One function: its address, the revision its head line names (0 when
    none) and its configuration space bytes by offset, from the dump."""

    def __init__(self, bus, device, function, revision):
        self.bus, self.device, self.function = bus, device, function
        self.revision = revision
        self.config = {}

    def slot(self):
        """bb:dd.f, as lspci writes it."""
        return "%02x:%02x.%x" % (self.bus, self.device, self.function)

    def u8(self, at):
        return self.config[at]

    def u16(self, at):
        return self.config[at] | (self.config[at + 1] << 8)


def lspci_functions(listing):
    """The functions of the listing, in the order it lists them."""
    functions = []
    with open(listing, encoding="utf-8", errors="replace") as f:
        for line in f.read().splitlines():
            head = HEAD.match(line)
            if head:
                m = REVISION.search(line)
                functions.append(Function(*(int(g, 16) for g in head.groups()),
                                          revision=int(m.group(1), 16) if m else 0))
                continue
            dump = DUMP.match(line.strip())
            if dump and functions:
                at = int(dump.group(1), 16)
                for i, byte in enumerate(dump.group(2).split()):
                    functions[-1].config[at + i] = int(byte, 16)
    return functions
