"""Running the built program for end-to-end tests: on pipes, on files and on a
pseudo-terminal, with exact bytes in and out."""

import fcntl
import os
import platform
import pty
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


def _where(pid):
    """How many bytes the process has read, and the fields of the system call
    it sits in (empty when they cannot be read, as once it has ended)."""
    try:
        with open(f"/proc/{pid}/io") as io:
            rchar = int(next(l for l in io if l.startswith("rchar:")).split()[1])
        with open(f"/proc/{pid}/syscall") as call:
            return rchar, call.read().split()
    except (OSError, StopIteration, IndexError):
        return -1, []


def _wait_for(pid, condition, what, timeout=10.0):
    """Waits until `condition(rchar, syscall fields)` holds for the process."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        rchar, fields = _where(pid)
        if fields and condition(rchar, fields):
            return
        time.sleep(0.01)
    raise AssertionError(f"the program did not come to {what}")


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
        wait_until_reading(process.pid, 0)
        return status_kib(process.pid, "VmSize") * 1024
    finally:
        process.kill()
        process.wait()
        process.stdin.close()


def wait_until_reading(pid, bytes_read, timeout=10.0):
    """Waits until the process has read at least `bytes_read` bytes and sits in
    a read again."""
    _wait_for(pid, lambda rchar, fields: rchar >= bytes_read and fields[0] == str(_READ_SYSCALL),
              f"wait for input after {bytes_read} bytes", timeout)


def reading_again(process, bytes_read, timeout=10.0) -> bool:
    """Waits until the process has read at least `bytes_read` bytes and sits in
    a read again (True), or has ended (False)."""
    deadline = time.monotonic() + timeout
    while process.poll() is None:
        if time.monotonic() > deadline:
            raise AssertionError(f"the program neither ended nor waited for input after {bytes_read} bytes")
        rchar, fields = _where(process.pid)
        if fields and rchar >= bytes_read and fields[0] == str(_READ_SYSCALL):
            return True
        time.sleep(0.002)
    return False


def wait_until_writing(pid, timeout=10.0):
    """Waits until the process sits in a write to its standard output."""
    _wait_for(pid, lambda rchar, fields: fields[0] == str(_WRITE_SYSCALL) and fields[1] == "0x1",
              "wait in a write to standard output", timeout)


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
            stderr=subprocess.PIPE, preexec_fn=become_session_leader)
        os.close(slave)
        self.seen = b""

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

    def wait_until_reading(self, bytes_read):
        wait_until_reading(self.process.pid, bytes_read)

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
