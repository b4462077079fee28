"""What Linux shows of a Windows program under Wine, so that a test waits for
the state it means and not for a time: the bytes a pipe holds, a thread
asleep in a read or a write of a pipe, the thread Wine starts for a console
event, and, where the program waits on the Wine server alone (for a pipe made
by a Windows program, or the console), every thread of its processes and of
the Wine server asleep with none woken. Under Wine each thread of a Windows
program is a thread of its Linux process (of the emulator's, for the 32-bit
Wine), and one that waits for a pipe, or for the Wine server to finish a read
or a write for it, sleeps in the kernel.

Every wait here ends after WAIT seconds, and fails at once, saying how, when
the program it waits for has ended; and what a test starts is ended when the
test leaves it, whether it passed or failed."""

import contextlib
import fcntl
import os
import select
import signal
import struct
import termios
import time

WAIT = 60  # seconds, an upper bound only: it catches a hang, not a slow emulator
# Time between two looks. Short, since the thread Wine starts for a console
# event can live for a few milliseconds only, and a look is cheap: a few
# files of /proc.
POLL = 0.001  # seconds


def bytes_in_pipe(file):
    """The bytes a pipe holds, asked through either of its ends."""
    held = bytearray(4)
    fcntl.ioctl(file.fileno(), termios.FIONREAD, held)
    return struct.unpack("i", held)[0]


def how_it_ended(program):
    """How the test's child process `program` (a pid) has ended, in words, or
    None while it runs. It is left unreaped, for the test to wait for."""
    result = os.waitid(os.P_PID, program, os.WEXITED | os.WNOHANG | os.WNOWAIT)
    if result is None:
        return None
    if result.si_code == os.CLD_EXITED:
        return f"ended with status {result.si_status}"
    return f"was ended by {signal.Signals(result.si_status).name}"


class Limit:
    """The WAIT seconds that one wait of a test may take, and the test's child
    process `program` (a pid) whose end cuts it short; `what` says what the
    program should do meanwhile. A context manager."""

    def __init__(self, test, program, what):
        self.test = test
        self.program = program
        self.what = what
        self.deadline = time.monotonic() + WAIT
        self.ended = os.pidfd_open(program)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        os.close(self.ended)

    def pause(self, readable=(), seconds=POLL):
        """Sleeps up to `seconds`, or until one of the files `readable` has
        something to read; fails the test first if the program has ended or
        the time is up. The files that are readable."""
        ended = how_it_ended(self.program)
        if ended is not None:
            self.test.fail(f"the program {ended} while the test waited for it to {self.what}")
        left = self.deadline - time.monotonic()
        if left <= 0:
            self.test.fail(f"the program did not {self.what} within {WAIT} s")
        ready = select.select([self.ended, *readable], [], [], min(seconds, left))[0]
        return [file for file in ready if file != self.ended]


def wait_until(test, program, condition, what):
    """Waits until `condition()` holds, looking every POLL seconds, for at most
    WAIT seconds; fails the test at once if the test's child process `program`
    (a pid) ends first, saying how. `what` says what the program should do."""
    with Limit(test, program, what) as limit:
        while not condition():
            limit.pause()


def read_to_end(test, file):
    """All that can be read from `file` (a pipe, or a terminal's descriptor)
    until every writer has closed it, within WAIT seconds: what is left of a
    program's output once it ends. A terminal whose other side is closed
    reports an error, which ends it as well."""
    descriptor = file if isinstance(file, int) else file.fileno()
    deadline = time.monotonic() + WAIT
    got = b""
    while True:
        left = deadline - time.monotonic()
        test.assertGreater(left, 0, f"the program's output did not end within {WAIT} s")
        if not select.select([descriptor], [], [], left)[0]:
            continue
        try:
            chunk = os.read(descriptor, 65536)
        except OSError:
            return got
        if not chunk:
            return got
        got += chunk


def threads(pid):
    """Each thread of the process by id, with its state letter and the number
    of times it has slept and been woken so far, and been preempted; empty
    once the process has ended."""
    seen = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return seen
    for tid in tids:
        try:
            state = _task_state(pid, tid)
            with open(f"/proc/{pid}/task/{tid}/status") as status:
                switches = tuple(line.split()[1] for line in status if "ctxt_switches" in line)
        except (FileNotFoundError, ProcessLookupError):
            continue  # it has just ended
        seen[tid] = (state, switches)
    return seen


def _task_state(pid, tid):
    """A thread's state letter, as its stat file gives it."""
    with open(f"/proc/{pid}/task/{tid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0]


# The Linux system calls a thread can be seen sleeping in (the emulator of
# the 32-bit Wine makes the program's reads and writes as the same calls).
_READ, _WRITE = 0, 1


def _thread_in(pid, number, pipe):
    """The thread of the process that sleeps in the system call `number` on
    `pipe`, through any descriptor of its own (Wine reads and writes through
    a copy of the standard descriptor), or None. The kernel shows a thread's
    system call only while the thread sleeps in it."""
    target = os.fstat(pipe.fileno())
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return None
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
            return tid
    return None


def input_taken(test, program, pipe):
    """Waits until the test's child `program` has taken everything written
    into `pipe` and sleeps in its next read of it: the pipe is seen empty
    first, and a read seen sleeping after that is never the one that emptied
    it, which had bytes to return."""
    wait_until(test, program,
               lambda: bytes_in_pipe(pipe) == 0 and _thread_in(program, _READ, pipe) is not None,
               "wait in a read of its input with all of it taken")


def waiting_to_write(test, program, pipe):
    """Waits until a thread of the test's child `program` sleeps in a write to
    `pipe`, which is then full, and returns that thread's id with its counts
    of switches then."""
    found = []

    def writing():
        found[:] = [_thread_in(program, _WRITE, pipe)]
        return found[0] is not None
    wait_until(test, program, writing, "wait in a write to its output")
    # Nothing wakes the write until the test acts: these are the counts of
    # the sleep just seen.
    return found[0], threads(program)[found[0]][1]


def handled_while_writing(test, program, pipe, writer, before):
    """After a console event sent to the test's child `program` while its
    thread `writer` (as waiting_to_write gave it) waited in a write to `pipe`,
    and its threads were `before` (their ids): waits until the thread Wine
    starts for the console handler has come and gone, and the write waits
    again.

    Wine starts that thread from the handler of the signal, in the thread the
    signal reached, before that thread goes on with what it did. So it has
    existed once it has been seen, or once the writer has been woken (nothing
    else wakes a write to a full pipe that nobody reads) and sleeps in the
    write again; and it has gone once no thread beyond `before` is left. Each
    look takes the writer's counts first and the threads last, so that a
    thread started between the two is never taken for one that has gone."""
    writer_tid, switches_then = writer
    started = False

    def handled():
        nonlocal started
        woken = threads(program).get(writer_tid, (None, switches_then))[1] != switches_then
        writing_again = _thread_in(program, _WRITE, pipe) == writer_tid
        now = set(threads(program))
        if now - before:
            started = True
            return False
        return (started or woken) and writing_again
    wait_until(test, program, handled,
               "start Wine's thread for the console handler, end it and wait in its write again")


def wine_server(prefix=None):
    """The Wine server of the prefix `prefix`, this test's (WINEPREFIX) unless
    named, or None: it works in a folder named after the prefix's device and
    inode."""
    if prefix is None:
        prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
    try:
        found = os.stat(prefix)
    except FileNotFoundError:
        return None  # no prefix, so no server of it
    folder = f"server-{found.st_dev:x}-{found.st_ino:x}"
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.path.basename(os.readlink(f"/proc/{entry}/cwd")) == folder:
                return int(entry)
        except OSError:  # gone, or not ours
            continue
    return None


def processes_on_terminal_of(pid):
    """The processes whose controlling terminal is that of the process `pid`:
    under Wine, the program and the console host that serves it."""
    def terminal(entry):
        with open(f"/proc/{entry}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[4]
    own = terminal(pid)
    found = []
    for entry in os.listdir("/proc"):
        try:
            if entry.isdigit() and terminal(entry) == own:
                found.append(int(entry))
        except OSError:
            continue
    return found


def quiet(test, program, pids, watched=lambda: None, reached=lambda value: True):
    """Waits until every thread of the processes `pids` and of the Wine server
    is seen asleep in two looks in a row, with none of them woken or
    preempted in between, and the `watched` value is one the test means
    (`reached`) in both. Fails at once if the test's child `program` ends, and
    after WAIT seconds.

    This is a state, not a time: each thread has slept from its look in the
    first to its look in the second, so all of them slept at once, when the
    first look ended. A thread that a starved server or process has still to
    answer is then asleep with the one it waits for runnable, not asleep; and
    a request, a reply or bytes on their way wake the thread they are for at
    once. With all asleep at once, nothing of theirs moves without something
    from outside: the program waits where it will go on waiting."""
    server = wine_server()
    test.assertIsNotNone(server, "no Wine server runs for this prefix")
    last = [None]

    def look():
        seen = tuple(threads(pid) for pid in [*pids, server])
        value = watched()
        previous, last[0] = last[0], (seen, value)
        return (previous == last[0] and reached(value) and all(seen) and
                all(state == "S" for each in seen for state, _ in each.values()))
    wait_until(test, program, look, "wait with every thread of it and of the Wine server asleep")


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


def _identity(stream):
    """What tells the file open as `stream` (a file, or a descriptor) from any
    other, through whichever descriptor of whichever process."""
    status = os.fstat(stream if isinstance(stream, int) else stream.fileno())
    return status.st_dev, status.st_ino


def _holds(pid, identities):
    """Whether the standard input, output or error of the process is one of
    the files `identities`."""
    for number in (0, 1, 2):
        try:
            status = os.stat(f"/proc/{pid}/fd/{number}")
        except OSError:  # closed, gone, or not ours
            continue
        if (status.st_dev, status.st_ino) in identities:
            return True
    return False


def kill_and_wait(handles):
    """Kills each process of the pidfds `handles` that still runs, and waits
    until all have ended, WAIT seconds at most."""
    for handle in handles:
        with contextlib.suppress(ProcessLookupError):  # ended and reaped
            signal.pidfd_send_signal(handle, signal.SIGKILL)
    deadline = time.monotonic() + WAIT
    for handle in handles:
        select.select([handle], [], [], max(0, deadline - time.monotonic()))


@contextlib.contextmanager
def ended_on_leaving(process, *streams):
    """Ends, as the block is left, passed or failed, the test's child
    `process` (a subprocess.Popen) and every other process whose standard
    input, output or error is one of the child's pipes or of the files
    `streams` (files or descriptors, as they are now): under Wine the
    program that a launcher starts, and the console host of a program on a
    terminal, are processes of their own, children of no process of the
    test. Then the child is reaped and its pipes are closed. The files are
    the test's own: one that others share too, such as the null device, is
    refused."""
    pipes = [pipe for pipe in (process.stdin, process.stdout, process.stderr) if pipe is not None]
    identities = {_identity(stream) for stream in [*pipes, *streams]}
    null = os.stat(os.devnull)
    if (null.st_dev, null.st_ino) in identities:
        raise ValueError("every process that writes to the null device would be ended")
    try:
        yield process
    finally:
        handles = []
        try:
            # A child once reaped may have left its number to another process.
            if process.poll() is None:
                handles.append(os.pidfd_open(process.pid))
            handles += _holding(identities, leaving_out=process.pid)
            kill_and_wait(handles)
        finally:
            for handle in handles:
                os.close(handle)
        process.wait(timeout=WAIT)
        for pipe in pipes:
            with contextlib.suppress(BrokenPipeError):  # input it never took
                pipe.close()


def _holding(identities, leaving_out):
    """Pidfds of the processes, other than this one and `leaving_out`, whose
    standard input, output or error is one of the files `identities`."""
    handles = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in (os.getpid(), leaving_out):
            continue
        try:
            handle = os.pidfd_open(int(entry))
        except OSError:  # gone already
            continue
        # Looked at once the handle is open, which keeps to the process found
        # even if another takes its number.
        if _holds(entry, identities):
            handles.append(handle)
        else:
            os.close(handle)
    return handles
