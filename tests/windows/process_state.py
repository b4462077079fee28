"""What Linux shows of a Windows program under Wine, so that a test waits for
the state it means and not for a time: the bytes a pipe holds, a thread
asleep in a read or a write of a pipe, and, where the program waits on the
Wine server alone (for a pipe made by a Windows program, or the console),
whether every thread of a process waits with nothing happening. Under Wine each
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


def bytes_in_pipe(file):
    """The bytes a pipe holds, asked through either of its ends."""
    held = bytearray(4)
    fcntl.ioctl(file.fileno(), termios.FIONREAD, held)
    return struct.unpack("i", held)[0]


def _task_state(pid, tid):
    """A thread's state letter, as its stat file gives it."""
    with open(f"/proc/{pid}/task/{tid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0]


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
                state = _task_state(pid, tid)
                with open(f"/proc/{pid}/task/{tid}/status") as status:
                    switches = tuple(line.split()[1] for line in status if "ctxt_switches" in line)
            except (FileNotFoundError, ProcessLookupError):
                state, switches = "ended", ()
            seen[tid] = (state, switches)
    return seen


# The Linux system calls a thread can be seen sleeping in (the emulator of
# the 32-bit Wine makes the program's reads and writes as the same calls).
_READ, _WRITE = 0, 1


def _sleeping_in(pid, number, pipe):
    """Whether a thread of the process sleeps in the system call `number` on
    `pipe`, through any descriptor of its own (Wine reads and writes through
    a copy of the standard descriptor). The kernel shows a thread's system
    call only while the thread sleeps in it."""
    target = os.fstat(pipe.fileno())
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return False
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/syscall") as call:
                fields = call.read().split()
            if _task_state(pid, tid) != "S" or fields[0] != str(number):
                continue
            used = os.stat(f"/proc/{pid}/fd/{int(fields[1], 16)}")
        except (OSError, IndexError, ValueError):
            continue
        if (used.st_dev, used.st_ino) == (target.st_dev, target.st_ino):
            return True
    return False


def _wait_until(test, condition, what):
    deadline = time.monotonic() + WAIT
    while not condition():
        test.assertLess(time.monotonic(), deadline, f"the program never came to {what}")
        time.sleep(POLL / 10)


def input_taken(test, pid, pipe):
    """Waits until the process has taken everything written into `pipe` and
    sleeps in its next read of it: the pipe is seen empty first, and a read
    seen sleeping after that is never the one that emptied it, which had
    bytes to return."""
    _wait_until(test, lambda: bytes_in_pipe(pipe) == 0 and _sleeping_in(pid, _READ, pipe),
                "wait in a read of its input with all of it taken")


def waiting_to_write(test, pid, pipe):
    """Waits until the process sleeps in a write to `pipe`: the pipe is full."""
    _wait_until(test, lambda: _sleeping_in(pid, _WRITE, pipe), "wait in a write to its output")


def handled_while_writing(test, pid, pipe, before):
    """After a console event sent to a process that waited in a write to
    `pipe` (its threads were `before`, taken just before the event): waits
    until the thread Wine starts for the console handler has come and gone,
    and the write waits again. The thread the event wakes starts the
    handler's before it goes back to its write."""
    deadline = time.monotonic() + WAIT
    while threads([pid]) == before:
        test.assertLess(time.monotonic(), deadline, "the program never took the event")
        time.sleep(POLL / 10)

    def handled():
        # The write first: once it waits again, the handler's thread exists
        # or has ended, and the threads seen after tell which.
        if not _sleeping_in(pid, _WRITE, pipe):
            return False
        now = threads([pid])
        return now is not None and now != before and now.keys() == before.keys()
    _wait_until(test, handled, "end the handler and wait in its write again")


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
