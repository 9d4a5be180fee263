"""Wine's loader, on a loaded machine, sometimes cannot start a program at
all: it prints its ShellExecuteEx report (in the bench's code page, with this
name in it) and nothing of the program runs. Such a start ran nothing, so it
is made again after a pause, whatever the program would have done."""
import subprocess
import sys
import time

NOT_STARTED_REPORT = "ShellExecuteEx"
START_TRIES = 3
START_RETRY_PAUSE = 2.0


def not_started(output):
    """Whether output (bytes or text) is the loader's report of a start that
    never ran the program."""
    if isinstance(output, bytes):
        return NOT_STARTED_REPORT.encode("ascii") in output
    return NOT_STARTED_REPORT in (output or "")


def program(command):
    """The Windows program of a command that starts one through wine."""
    return command[command.index("wine") + 1] if "wine" in command else command[0]


def started(run_once, name):
    """run_once() -> (a result with its returncode, its output), made again
    while the loader refused the start, at most START_TRIES times in all;
    the last result."""
    for attempt in range(1, START_TRIES + 1):
        result, output = run_once()
        if attempt == START_TRIES or not not_started(output):
            return result
        sys.stderr.write("%s did not start (status %d), run again after a pause\n" % (name, result.returncode))
        time.sleep(START_RETRY_PAUSE)


def run_started(command, **kwargs):
    """subprocess.run(command, **kwargs), its stdout captured, started again
    as started() says."""
    def run_once():
        r = subprocess.run(command, **kwargs)
        return r, r.stdout
    return started(run_once, program(command))
