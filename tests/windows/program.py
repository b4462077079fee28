"""Starting the Windows program for a test: directly on Windows, through the
emulator named by XOX_RUNNER elsewhere (wine64 on Linux), and through the
launcher named by LAUNCHER, which starts it as a Windows program does, with
standard input from a pipe the launcher makes and feeds."""

import os
import subprocess

from facts import BUFFER_SIZE

PROGRAM = os.environ["XOX"]
RUNNER = os.environ.get("XOX_RUNNER", "")
COMMAND = ([RUNNER] if RUNNER else []) + [PROGRAM]
LAUNCHED_COMMAND = ([RUNNER] if RUNNER else []) + [os.environ.get("LAUNCHER", ""), PROGRAM]

END_OF_INPUT = b"xox.exe: <stdin>: hGetLine: end of file\r\n"
INTERRUPTED = 252

# More than a buffer: more than one read, and a label line that overflows the
# buffer of a standard output that is not a console.
LONG_LINE = b"Hello " * (BUFFER_SIZE // 6 + 1)


def run(**streams):
    """Runs the program to its end; `input` or `stdin`, `stdout` and `stderr`
    as for subprocess.run, both outputs captured unless given."""
    streams.setdefault("stdout", subprocess.PIPE)
    streams.setdefault("stderr", subprocess.PIPE)
    return subprocess.run(COMMAND, timeout=60, **streams)


def processes_writing_to(file, leaving_out):
    """The processes, other than `leaving_out`, whose standard output is
    `file`: under Wine a program started by another runs as a process of its
    own, and this finds it."""
    target = os.fstat(file.fileno())
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == leaving_out:
            continue
        try:
            output = os.stat(f"/proc/{entry}/fd/1")
        except OSError:  # gone, or not ours
            continue
        if (output.st_dev, output.st_ino) == (target.st_dev, target.st_ino):
            found.append(int(entry))
    return found
