"""What Linux shows of a Windows program under Wine, so that a test waits for
the state it means and not for a time: the bytes a pipe holds, and whether
every thread of a process waits with nothing happening. Under Wine each
thread of a Windows program is a thread of its Linux process (of the
emulator's, for the 32-bit Wine), and one that waits for a pipe, or for the
Wine server to finish a read or a write for it, sleeps in the kernel."""

import fcntl
import os
import select
import struct
import termios
import time

WAIT = 60  # seconds, an upper bound only: it catches a hang, not a slow emulator
# Time with every thread asleep and none woken, after which nothing more
# happens without something from outside: a thread that waits on the Wine
# server alone is woken far sooner, even on a loaded machine.
SETTLED = 0.3  # seconds
POLL = 0.02  # seconds between two looks
F_GETPIPE_SZ = 1032  # Linux's fcntl command, which Python 3.9 lacks


def bytes_in_pipe(file):
    """The bytes a pipe holds, asked through either of its ends."""
    held = bytearray(4)
    fcntl.ioctl(file.fileno(), termios.FIONREAD, held)
    return struct.unpack("i", held)[0]


def pipe_capacity(file):
    """The bytes a pipe can hold before a write to it waits."""
    return fcntl.fcntl(file.fileno(), F_GETPIPE_SZ)


def threads(pids):
    """Each thread of the processes with its state letter and the number of
    times it has slept and been woken so far; None once a process has ended."""
    seen = {}
    for pid in pids:
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except FileNotFoundError:
            return None
        for tid in tids:
            try:
                with open(f"/proc/{pid}/task/{tid}/stat") as stat:
                    state = stat.read().rsplit(")", 1)[1].split()[0]
                with open(f"/proc/{pid}/task/{tid}/status") as status:
                    switches = tuple(line.split()[1] for line in status if "ctxt_switches" in line)
            except (FileNotFoundError, ProcessLookupError):
                state, switches = "ended", ()
            seen[tid] = (state, switches)
    return seen


def settle(test, pids, watched=lambda: None, reached=lambda value: True):
    """Waits until the `watched` value is one the test means (`reached`), and
    every thread of the processes has slept for SETTLED seconds with none
    woken and that value unchanged: a program still starting can sleep a
    while too, waiting for the Wine server. Fails the test if a process ends
    first, or after WAIT seconds."""
    deadline = time.monotonic() + WAIT
    last = None
    since = time.monotonic()
    while True:
        now = time.monotonic()
        seen = (threads(pids), watched())
        test.assertIsNotNone(seen[0], "the program ended while a test waited for it to settle")
        asleep = all(state == "S" for state, _ in seen[0].values())
        if not asleep or not reached(seen[1]) or seen != last:
            last, since = seen, now
        elif now - since >= SETTLED:
            return
        test.assertLess(now, deadline, f"the program never settled where meant: {seen}")
        time.sleep(POLL)


def changed_then_settled(test, pids, before):
    """After an event sent to the processes: waits until their threads show
    that it arrived (anything differs from `before`, taken just before it),
    then until they settle again."""
    deadline = time.monotonic() + WAIT
    while threads(pids) == before:
        test.assertLess(time.monotonic(), deadline, "the program never took the event")
        time.sleep(POLL)
    settle(test, pids)


def ended_within(pid, timeout=WAIT):
    """Whether the child process `pid` ends within `timeout`, not yet reaped.
    Told by the kernel, not by polling, so that the moment of the end is the
    kernel's."""
    handle = os.pidfd_open(pid)
    try:
        return bool(select.select([handle], [], [], timeout)[0])
    finally:
        os.close(handle)


def wait_for_end(process, timeout=WAIT):
    """Waits for a child process's end and returns its status, or None if it
    has not ended within `timeout`."""
    return process.wait() if ended_within(process.pid, timeout) else None
