"""Running the built program for end-to-end tests: on pipes, on files and on a
pseudo-terminal, with exact bytes in and out."""

import fcntl
import os
import platform
import pty
import signal
import struct
import subprocess
import termios
import time

XOX = os.environ.get("XOX", "")
SANITIZED = os.environ.get("XOX_SANITIZED") == "1"

PROMPT = b"Write your string: \r\n"
EOF_LINE = b"xox: <stdin>: hGetLine: end of file\r\n"


# What the dynamic loader says when it cannot set the program up, before any
# of the program runs (under a tight address-space limit, say).
_LOADER_FAILURES = (b"error while loading shared libraries",
                    b"cannot allocate TLS data structures")


def loader_failed(status, stderr: bytes) -> bool:
    return status == 127 and any(message in stderr for message in _LOADER_FAILURES)


def diagnostic(message, name: bytes = b"xox") -> bytes:
    """The line a run leaves on standard error; `message` as text or bytes."""
    if isinstance(message, str):
        message = message.encode()
    return name + b": " + message + b"\r\n"


def as_foreground_job(then=lambda: None):
    """A preexec_fn that starts the program as a shell starts a foreground
    job, with the console signals' default actions, whatever these tests were
    started with (a background job has SIGINT and SIGQUIT ignored, nohup
    SIGHUP, and the program keeps them so); then runs `then`."""
    def set_up():
        for number in (signal.SIGINT, signal.SIGQUIT, signal.SIGHUP):
            signal.signal(number, signal.SIG_DFL)
        then()
    return set_up


def cycle(translation: bytes) -> bytes:
    """What one answered line puts on standard output."""
    return PROMPT + b"Translated: " + translation + b"\r\n\r\n"


def run(input_bytes=b"", argv0="xox", **kwargs):
    """Runs the program to its end with `input_bytes` on a pipe."""
    kwargs.setdefault("stdout", subprocess.PIPE)
    kwargs.setdefault("stderr", subprocess.PIPE)
    return subprocess.run([argv0], executable=XOX, input=input_bytes, timeout=60, **kwargs)


# The read and write system calls' numbers, to see from outside that the
# program waits in one.
_READ_SYSCALL, _WRITE_SYSCALL = {"x86_64": (0, 1), "aarch64": (63, 64)}.get(platform.machine())
# fcntl's request for a pipe's capacity, which Python names only from 3.10 on.
_F_GETPIPE_SZ = getattr(fcntl, "F_GETPIPE_SZ", 1032)


def _where(pid):
    """How many bytes the process has read so far, the fields of the system
    call it sleeps in, and its state letter; None once it has ended. Read in
    that order: the kernel shows a system call only while the process sleeps
    in it, and a read sleeps only before it has taken any bytes, never after
    they are counted. So a read shown after the count is one that started
    after every byte counted."""
    try:
        with open(f"/proc/{pid}/io") as io:
            rchar = int(next(l for l in io if l.startswith("rchar:")).split()[1])
        with open(f"/proc/{pid}/syscall") as call:
            fields = call.read().split()
        with open(f"/proc/{pid}/stat") as stat:
            state = stat.read().rsplit(")", 1)[1].split()[0]
        return rchar, fields, state
    except (OSError, StopIteration, IndexError):
        return None


def _asleep_in(fields, state, number, descriptor):
    return state == "S" and fields[:2] == [str(number), hex(descriptor)]


def _unread(pipe):
    """The bytes a pipe holds, asked through the end the test writes to."""
    held = bytearray(4)
    fcntl.ioctl(pipe.fileno(), termios.FIONREAD, held)
    return struct.unpack("i", held)[0]


def waiting_for_input(process, given=0, since=None, timeout=10.0):
    """Waits until the process sleeps in a read of its standard input that
    started after it had taken all it was given, and returns the count of
    every byte it has read by then; returns None if it ends first.

    What counts is the program's own reads, never the dynamic loader's: with
    standard input a pipe the test writes to (process.stdin), that the pipe
    holds nothing unread; otherwise `given` bytes read since `since`, which
    this function returned when the process first slept in a read of its
    standard input, before anything was given."""
    pipe = process.stdin
    if pipe is None and given > 0:
        assert since is not None, "no count of where the program's reads began"
    deadline = time.monotonic() + timeout
    while process.poll() is None:
        if time.monotonic() > deadline:
            raise AssertionError(f"the program neither ended nor waited for input after {given} bytes")
        # The pipe first: a read shown sleeping after it was seen empty came
        # after the read that emptied it.
        taken = pipe is None or _unread(pipe) == 0
        where = _where(process.pid)
        if taken and where is not None:
            rchar, fields, state = where
            if _asleep_in(fields, state, _READ_SYSCALL, 0) and (
                    pipe is not None or given == 0 or rchar >= since + given):
                return rchar
        time.sleep(0.002)
    return None


def wait_until_writing(pid, timeout=10.0):
    """Waits until the process sleeps in a write to its standard output."""
    deadline = time.monotonic() + timeout
    while True:
        where = _where(pid)
        if where is not None and _asleep_in(where[1], where[2], _WRITE_SYSCALL, 1):
            return
        if time.monotonic() > deadline:
            raise AssertionError("the program did not come to wait in a write to standard output")
        time.sleep(0.01)


def waiting_with_output_held(process, timeout=10.0):
    """Waits until the process sleeps in a write to its standard output, a
    pipe the test reads from (process.stdout), while the pipe holds at least
    half of what it can: the process can make no progress until the test
    reads. Fails at once if the process ends first."""
    capacity = fcntl.fcntl(process.stdout.fileno(), _F_GETPIPE_SZ)
    deadline = time.monotonic() + timeout
    while process.poll() is None:
        if time.monotonic() > deadline:
            raise AssertionError("the program did not come to wait on a full standard output")
        # The pipe first: a write shown sleeping after the pipe was seen
        # filled cannot have gone on.
        held = _unread(process.stdout)
        where = _where(process.pid)
        if (where is not None and held >= capacity // 2
                and _asleep_in(where[1], where[2], _WRITE_SYSCALL, 1)):
            return
        time.sleep(0.002)
    raise AssertionError("the program ended before it waited on a full standard output")


def wait_until_stopped(pid, timeout=10.0):
    """Waits until the process is stopped by a signal (SIGSTOP, say)."""
    deadline = time.monotonic() + timeout
    while True:
        where = _where(pid)
        if where is not None and where[2] == "T":
            return
        if time.monotonic() > deadline:
            raise AssertionError("the program was not stopped")
        time.sleep(0.002)


def status_kib(pid, field):
    """A figure of /proc/PID/status in KiB, such as VmSize (the address space
    mapped), VmHWM (the peak resident memory) or VmRSS (resident now)."""
    with open(f"/proc/{pid}/status") as status:
        line = next(l for l in status if l.startswith(field + ":"))
    return int(line.split()[1])


def address_space_in_use(argv0="xox"):
    """What the program has mapped once it waits for its first line."""
    process = subprocess.Popen([argv0], executable=XOX, stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        waiting_for_input(process)
        return status_kib(process.pid, "VmSize") * 1024
    finally:
        process.kill()
        process.wait()
        process.stdin.close()


class Terminal:
    """The program on a pseudo-terminal that is its controlling terminal, so
    that Ctrl-C typed there reaches it as the terminal's interrupt."""

    def __init__(self, stdout=None):
        self.master, slave = pty.openpty()
        attributes = termios.tcgetattr(slave)
        # Output exactly as written (no 10 -> 13 10 of the terminal's own) and
        # no echo, so that what the master reads is the program's bytes alone.
        attributes[1] &= ~termios.OPOST
        attributes[3] &= ~termios.ECHO
        termios.tcsetattr(slave, termios.TCSANOW, attributes)

        def become_session_leader():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(
            ["xox"], executable=XOX, stdin=slave,
            stdout=stdout if stdout is not None else slave,
            stderr=subprocess.PIPE, preexec_fn=as_foreground_job(become_session_leader))
        os.close(slave)
        self.seen = b""
        # Where the program's own reads begin: nothing is typed before.
        self.reads_began = waiting_for_input(self.process)

    def read_until(self, expected: bytes, timeout=10.0) -> bytes:
        """Everything the terminal has shown, once it ends with `expected`."""
        deadline = time.monotonic() + timeout
        while not self.seen.endswith(expected):
            if time.monotonic() > deadline:
                raise AssertionError(f"terminal shows {self.seen!r}, expected it to end with {expected!r}")
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                time.sleep(0.01)
            self.seen += chunk
        return self.seen

    def type(self, keys: bytes):
        os.write(self.master, keys)

    def wait_until_reading(self, typed):
        """Waits until the program has read the `typed` bytes typed so far
        (lines given out by the terminal) and sleeps in its next read."""
        if waiting_for_input(self.process, typed, since=self.reads_began) is None:
            raise AssertionError("the program ended while it was meant to wait for input")

    def finish(self):
        """Waits for the end; returns the exit status and standard error."""
        try:
            status = self.process.wait(timeout=10)
            # Whatever the program wrote last is still to be read.
            while True:
                try:
                    chunk = os.read(self.master, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                self.seen += chunk
            return status, self.process.stderr.read()
        finally:
            self.process.stderr.close()
            os.close(self.master)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


CONSONANTS = b"bcdfghjklmnpqrstvwxzBCDFGHJKLMNPQRSTVXZW"


def translate(line: bytes) -> bytes:
    """The translation worked out one byte at a time, as a model to compare with."""
    return b"".join(bytes([c, ord("o"), c]) if c in CONSONANTS else bytes([c]) for c in line)
