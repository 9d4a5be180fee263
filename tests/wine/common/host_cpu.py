"""The host's processor as /proc/cpuinfo tells it, for the tests that compare
what the hardware library measures with it."""


def cpuinfo():
    """The fields of the first processor, and the number of processors."""
    fields = {}
    with open("/proc/cpuinfo") as f:
        lines = f.read().splitlines()
    for line in lines:
        if ":" in line:
            key, value = (part.strip() for part in line.split(":", 1))
            fields.setdefault(key, value)
    return fields, sum(1 for line in lines if line.startswith("processor"))
