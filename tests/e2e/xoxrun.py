"""Running the built program for end-to-end tests: on pipes, on files and on a
pseudo-terminal, with exact bytes in and out."""

import errno
import fcntl
import os
import platform
import pty
import select
import signal
import struct
import subprocess
import termios
import time

XOX = os.environ.get("XOX", "")
SANITIZED = os.environ.get("XOX_SANITIZED") == "1"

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


def start(test, argv0="xox", **kwargs):
    """Starts the program, with `kwargs` as for subprocess.Popen, and has
    `test` end it once the test is over, however that ends."""
    process = subprocess.Popen([argv0], executable=XOX, **kwargs)
    test.addCleanup(put_down, process)
    return process


def put_down(process):
    """Ends a process that still runs, and lets go of its pipes."""
    if process.poll() is None:
        process.kill()
    process.wait()
    for pipe in (process.stdin, process.stdout, process.stderr):
        if pipe is not None:
            try:
                pipe.close()
            except BrokenPipeError:  # what was left unwritten to its input
                pass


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


def pipe_capacity() -> int:
    """The bytes a new pipe holds."""
    reading, writing = os.pipe()
    try:
        return fcntl.fcntl(reading, _F_GETPIPE_SZ)
    finally:
        os.close(reading)
        os.close(writing)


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


# Seconds a wait gives the program unless told otherwise: an upper bound that
# catches a hang, never a time the program is expected to take.
WAIT = 10.0
# Seconds between two looks at the program's state, and the longest a read of
# its terminal waits before it looks at the program again.
POLL = 0.002
LOOK = 0.05


def how_it_ended(status) -> str:
    """An exit status as subprocess gives it, in words."""
    if status >= 0:
        return f"exit status {status}"
    try:
        return f"killed by {signal.Signals(-status).name}"
    except ValueError:
        return f"killed by signal {-status}"


class ProgramEnded(AssertionError):
    """What a wait raises when it finds the program ended: what it waited for
    can never come."""

    def __init__(self, status, awaited, stderr=None):
        self.status = status
        message = f"the program ended ({how_it_ended(status)}) while the test waited for {awaited}"
        if stderr is not None:
            message += f"; its standard error: {stderr!r}"
        super().__init__(message)


def _put_down(process):
    """Kills and reaps a process that a failed wait would leave running, so
    that nothing of the test outlives its failure."""
    if process.poll() is None:
        process.kill()
        process.wait()


def wait_for(process, state, awaited, timeout=WAIT):
    """Looks at `state()` until it gives something other than None, and
    returns that. Fails with ProgramEnded as soon as the process has ended,
    and with an AssertionError once `timeout` seconds have passed, having
    killed the process; `awaited` names the state in both."""
    deadline = time.monotonic() + timeout
    while True:
        # The process first: a state seen after it was found running is one
        # the process was in, not the remains of one that has ended.
        status = process.poll()
        if status is not None:
            raise ProgramEnded(status, awaited)
        found = state()
        if found is not None:
            return found
        if time.monotonic() >= deadline:
            _put_down(process)
            raise AssertionError(f"{timeout} s passed without {awaited}")
        time.sleep(POLL)


def waiting_for_input(process, given=0, since=None, timeout=WAIT):
    """Waits until the process sleeps in a read of its standard input that
    started after it had taken all it was given, and returns the count of
    every byte it has read by then; fails with ProgramEnded if it ends first.

    What counts is the program's own reads, never the dynamic loader's: with
    standard input a pipe the test writes to (process.stdin), that the pipe
    holds nothing unread; otherwise `given` bytes read since `since`, which
    this function returned when the process first slept in a read of its
    standard input, before anything was given."""
    pipe = process.stdin
    if pipe is None and given > 0:
        assert since is not None, "no count of where the program's reads began"

    def reading_after_all_given():
        # The pipe first: a read shown sleeping after it was seen empty came
        # after the read that emptied it.
        taken = pipe is None or _unread(pipe) == 0
        where = _where(process.pid)
        if taken and where is not None:
            rchar, fields, state = where
            if _asleep_in(fields, state, _READ_SYSCALL, 0) and (
                    pipe is not None or given == 0 or rchar >= since + given):
                return rchar
        return None

    return wait_for(process, reading_after_all_given,
                    f"a read of standard input that follows the {given} bytes given", timeout)


def _asleep_in_a_write(pid):
    """Whether the process sleeps in a write to its standard output."""
    where = _where(pid)
    return where is not None and _asleep_in(where[1], where[2], _WRITE_SYSCALL, 1)


def wait_until_writing(process, timeout=WAIT):
    """Waits until the process sleeps in a write to its standard output."""
    wait_for(process, lambda: True if _asleep_in_a_write(process.pid) else None,
             "a write to standard output that waits", timeout)


def waiting_with_output_held(process, timeout=WAIT):
    """Waits until the process sleeps in a write to its standard output, a
    pipe the test reads from (process.stdout), while the pipe holds at least
    half of what it can: the process can make no progress until the test
    reads. Fails with ProgramEnded if the process ends first."""
    capacity = fcntl.fcntl(process.stdout.fileno(), _F_GETPIPE_SZ)

    def held_in_a_write():
        # The pipe first: a write shown sleeping after the pipe was seen
        # filled cannot have gone on.
        held = _unread(process.stdout)
        return True if _asleep_in_a_write(process.pid) and held >= capacity // 2 else None

    wait_for(process, held_in_a_write, "a write that waits on a standard output held full",
             timeout)


def read_exactly(pipe, count, timeout=WAIT):
    """Reads `count` bytes from `pipe` and no more, waiting for each part in
    select with the time left; fails at the pipe's end or at the limit."""
    deadline = time.monotonic() + timeout
    parts = []
    got = 0
    while got < count:
        part = _read_within(pipe.fileno(), deadline - time.monotonic(), most=count - got)
        if part is None:
            raise AssertionError(f"{timeout} s passed with {got} of {count} bytes read")
        if not part:
            raise AssertionError(f"the output ended after {got} of {count} bytes")
        parts.append(part)
        got += len(part)
    return b"".join(parts)


def wait_until_stopped(process, timeout=WAIT):
    """Waits until the process is stopped by a signal (SIGSTOP, say)."""
    def stopped():
        where = _where(process.pid)
        return True if where is not None and where[2] == "T" else None

    wait_for(process, stopped, "a stop by a signal", timeout)


def _read_some(descriptor, most=1 << 16) -> bytes:
    """What a descriptor found ready to read gives, `most` bytes at most: b""
    at its end, which a terminal gives as EIO once every copy of its other
    side is closed."""
    try:
        return os.read(descriptor, most)
    except OSError as error:
        if error.errno == errno.EIO:
            return b""
        raise


def _read_within(descriptor, seconds, most=1 << 16):
    """What the descriptor gives once it is ready, `most` bytes at most (b""
    at its end), or None if it is not ready within `seconds`."""
    ready, _, _ = select.select([descriptor], [], [], max(0.0, seconds))
    return _read_some(descriptor, most) if ready else None


def read_to_end(descriptors, deadline):
    """Reads each descriptor to its end, all of them at once so that none
    fills while another is waited for; returns their bytes in order, or None
    if the deadline (of time.monotonic) passes first."""
    chunks = {descriptor: [] for descriptor in descriptors}
    still_open = list(descriptors)
    while still_open:
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        ready, _, _ = select.select(still_open, [], [], left)
        for descriptor in ready:
            chunk = _read_some(descriptor)
            if chunk:
                chunks[descriptor].append(chunk)
            else:
                still_open.remove(descriptor)
    return [b"".join(chunks[descriptor]) for descriptor in descriptors]


def ended(process, timeout=WAIT):
    """Waits for the process to end, reading its standard output and error
    meanwhile where they are pipes the test still holds; returns its exit
    status and their bytes (None for one that is no such pipe), and closes
    them. Standard input is the caller's to close. At the limit the process
    is killed, and the wait fails."""
    deadline = time.monotonic() + timeout
    pipes = [pipe for pipe in (process.stdout, process.stderr)
             if pipe is not None and not pipe.closed]
    try:
        contents = read_to_end([pipe.fileno() for pipe in pipes], deadline)
        status = None
        if contents is not None:
            try:
                status = process.wait(timeout=max(0.0, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                pass
        if status is None:
            early = process.poll()
            raise AssertionError(
                f"the program did not end within {timeout} s" if early is None else
                f"the program ended ({how_it_ended(early)}), but its pipes stayed open for {timeout} s")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        for pipe in pipes:
            pipe.close()
    held = dict(zip(pipes, contents))
    return status, held.get(process.stdout), held.get(process.stderr)


def give(process, data: bytes, timeout=WAIT):
    """Writes `data` to the process's standard input pipe, waiting for room
    with the time left instead of in a write that could block for ever; fails
    with ProgramEnded as soon as the process has ended, and kills it when it
    fails otherwise."""
    deadline = time.monotonic() + timeout
    process.stdin.flush()
    descriptor = process.stdin.fileno()
    rest = memoryview(data)
    os.set_blocking(descriptor, False)
    try:
        while rest:
            awaited = f"it to take {len(rest)} more of the {len(data)} bytes given"
            status = process.poll()
            if status is not None:
                raise ProgramEnded(status, awaited)
            left = deadline - time.monotonic()
            if left <= 0:
                _put_down(process)
                raise AssertionError(f"{timeout} s passed without {awaited}")
            _, room, _ = select.select([], [descriptor], [], min(left, LOOK))
            if not room:
                continue
            try:
                rest = rest[os.write(descriptor, rest):]
            except BlockingIOError:
                pass
            except BrokenPipeError:
                # Its end of the pipe is closed: the process is ending.
                try:
                    status = process.wait(timeout=max(0.0, left))
                except subprocess.TimeoutExpired:
                    _put_down(process)
                    raise AssertionError("the program closed its standard input, and runs on") from None
                raise ProgramEnded(status, awaited) from None
    finally:
        os.set_blocking(descriptor, True)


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
    that Ctrl-C typed there reaches it as the terminal's interrupt. Made once
    the program sleeps in its first read of the terminal."""

    def __init__(self, stdout=None, command=None):
        """`command`, an argument list, runs in place of the program: for the
        tests of these waits."""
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

        try:
            self.process = subprocess.Popen(
                command or ["xox"], executable=None if command else XOX, stdin=slave,
                stdout=stdout if stdout is not None else slave,
                stderr=subprocess.PIPE, preexec_fn=as_foreground_job(become_session_leader))
        except BaseException:
            os.close(self.master)
            raise
        finally:
            os.close(slave)
        self.seen = b""
        try:
            # Where the program's own reads begin: nothing is typed before.
            self.reads_began = waiting_for_input(self.process)
        except ProgramEnded as early:
            deadline = time.monotonic() + WAIT
            self._take_the_rest(deadline)
            stderr = read_to_end([self.process.stderr.fileno()], deadline)
            self.kill()
            raise ProgramEnded(early.status, f"its first read of the terminal, which shows {self.seen!r}",
                               stderr[0] if stderr is not None else None) from None
        except BaseException:
            self.kill()
            raise

    def read_until(self, expected: bytes, timeout=WAIT) -> bytes:
        """Everything the terminal has shown, once it ends with `expected`;
        at the limit the program is killed, and the wait fails."""
        deadline = time.monotonic() + timeout
        while not self.seen.endswith(expected):
            status = self.process.poll()
            if status is not None:
                # What it wrote before it ended is still to be read.
                self._take_the_rest(deadline)
                if self.seen.endswith(expected):
                    break
                raise ProgramEnded(status, f"the terminal to end with {expected!r}; it shows {self.seen!r}")
            left = deadline - time.monotonic()
            if left <= 0:
                self.kill()
                raise AssertionError(f"after {timeout} s the terminal shows {self.seen!r}, "
                                     f"expected it to end with {expected!r}")
            self._take(_read_within(self.master, min(left, LOOK)), deadline)
        return self.seen

    def type(self, keys: bytes):
        os.write(self.master, keys)

    def wait_until_reading(self, typed, timeout=WAIT):
        """Waits until the program has read the `typed` bytes typed so far
        (lines given out by the terminal) and sleeps in its next read."""
        if typed <= 0:
            raise ValueError("the program sleeps in a read of the terminal from the start: "
                             "a wait for no bytes typed would check nothing")
        waiting_for_input(self.process, typed, since=self.reads_began, timeout=timeout)

    def finish(self, timeout=WAIT):
        """Waits for the end; returns the exit status and standard error."""
        deadline = time.monotonic() + timeout
        try:
            # The terminal is read meanwhile, so that the program never waits
            # for room there.
            while self.process.poll() is None:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"the program did not end within {timeout} s; "
                                         f"the terminal shows {self.seen!r}")
                self._take(_read_within(self.master, min(left, LOOK)), deadline)
            self._take_the_rest(deadline)
            stderr = read_to_end([self.process.stderr.fileno()], deadline)
            if stderr is None:
                raise AssertionError("standard error stayed open after the program ended")
            return self.process.returncode, stderr[0]
        finally:
            self.kill()

    def kill(self):
        """Ends the program if it still runs, and lets go of the terminal and
        of its standard error."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.master is not None:
            os.close(self.master)
            self.master = None
        self.process.stderr.close()

    def _take(self, chunk, deadline):
        """Keeps what a read of the terminal gave. At the terminal's end (its
        other side closed everywhere) the program has ended, or is ending: its
        status is waited for by the deadline."""
        if chunk:
            self.seen += chunk
        elif chunk == b"":
            try:
                self.process.wait(timeout=max(0.0, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                raise AssertionError("the program closed its terminal, and runs on") from None

    def _take_the_rest(self, deadline):
        """Reads what the terminal still shows, up to its end or the deadline."""
        while chunk := _read_within(self.master, deadline - time.monotonic()):
            self.seen += chunk

