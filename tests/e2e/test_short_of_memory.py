"""Every ending of a run under an address-space limit, swept in steps fine
enough that no band between two limits goes untried: from the lowest limit at
which the program gets to run at all up to where a run of a few cycles has
all the memory it needs. At each limit the run ends as it should, or with
"out of memory" and status 1 after what it had produced; never by a signal,
and never with the runtime's own text."""

import errno
import os
import resource
import signal
import subprocess
import tempfile
import unittest

from facts import BUFFER_SIZE, lines_to_fill, whole_run
from xoxrun import (EOF_LINE, SANITIZED, XOX, address_space_in_use, as_foreground_job, diagnostic,
                    ended, loader_failed, put_down, waiting_for_input, ProgramEnded)

STEP = 8 << 10


class Dialogue:
    """The lines a run is given, and everything it writes when it has all
    the memory it needs. Each input fills more than a buffer, so that a reader
    gone is seen while the dialogue runs."""

    def __init__(self, name, lines):
        self.name = name
        self.input = b"".join(line + b"\n" for line in lines)
        self.whole_run = whole_run(lines)


DIALOGUES = [
    # Lines that lie whole in the read buffer are handed out where they were
    # read and translated straight into the output buffer: nothing before the
    # ending needs the heap, so the ending is the first thing that does.
    Dialogue("short lines", [b"Hello"] * lines_to_fill(b"Hello")),
    # A line longer than one read: it is gathered in line storage, whose
    # first block the run asks for in its middle.
    Dialogue("a long line", [b"Hello, world", b"Short of memory? " * (4 * BUFFER_SIZE // 17 + 1),
                             b"bye"]),
]
OUT_OF_MEMORY = diagnostic("out of memory")
READER_GONE = diagnostic(
    "<stdout>: commitAndReleaseBuffer: resource vanished (" + os.strerror(errno.EPIPE) + ")")


def limited_to(limit):
    return lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


class Ending:
    """One way a run ends, tried under a limit: `run` gives the exit status,
    standard output (None where it goes nowhere) and standard error, and the
    run should leave the whole run's output (or none) and `stderr`."""

    def __init__(self, name, run, status, stderr, whole_output):
        self.name, self.run, self.status, self.stderr = name, run, status, stderr
        self.whole_output = whole_output


def end_of_input(limit, dialogue):
    result = subprocess.run(["xox"], executable=XOX, input=dialogue.input, capture_output=True,
                            timeout=60, preexec_fn=limited_to(limit))
    return result.returncode, result.stdout, result.stderr


def ctrl_c_while_reading(limit, dialogue):
    with tempfile.TemporaryFile() as out:
        process = subprocess.Popen(["xox"], executable=XOX, stdin=subprocess.PIPE, stdout=out,
                                   stderr=subprocess.PIPE,
                                   preexec_fn=as_foreground_job(limited_to(limit)))
        try:
            try:
                process.stdin.write(dialogue.input)
                process.stdin.flush()
            except BrokenPipeError:
                pass  # it ended before it read everything
            try:
                waiting_for_input(process)
                process.send_signal(signal.SIGINT)
            except ProgramEnded:
                pass  # short of memory before it came to wait
            status, _, stderr = ended(process, timeout=60)
        finally:
            put_down(process)
        out.seek(0)
        return status, out.read(), stderr


def reader_gone(limit, dialogue):
    reading, writing = os.pipe()
    os.close(reading)
    try:
        result = subprocess.run(["xox"], executable=XOX, input=dialogue.input, stdout=writing,
                                stderr=subprocess.PIPE, timeout=60, preexec_fn=limited_to(limit))
    finally:
        os.close(writing)
    return result.returncode, None, result.stderr


ENDINGS = [
    Ending("end of input", end_of_input, 1, EOF_LINE, True),
    Ending("Ctrl-C", ctrl_c_while_reading, 252, b"", True),
    Ending("reader gone", reader_gone, 1, READER_GONE, False),
]


@unittest.skipIf(SANITIZED, "the sanitizers reserve more address space than the limits allow")
class ShortOfMemory(unittest.TestCase):
    def lowest_limit_that_runs(self):
        """The lowest limit, to the step, at which the program gets past the
        dynamic loader: found by halving, between half of what it maps when
        it runs (far too little: the loader fails, and says so, or the kernel
        cannot even map the program's own image, whose buffers grow with the
        buffer size, and kills it before any of it runs) and twice that."""
        def runs(limit):
            status, stdout, stderr = end_of_input(limit, DIALOGUES[0])
            never_mapped = status == -signal.SIGSEGV and not stdout and not stderr
            return not (loader_failed(status, stderr) or never_mapped)

        in_use = address_space_in_use()
        low, high = in_use // 2 // STEP * STEP, in_use * 2
        # Buffers of a size that dwarfs the program take more than half of
        # what it maps, and are taken on the heap after the loader is done.
        while low > STEP and runs(low):
            low = low // 2 // STEP * STEP
        self.assertFalse(runs(low))
        self.assertTrue(runs(high))
        while high - low > STEP:
            middle = (low + high) // 2 // STEP * STEP
            if runs(middle):
                high = middle
            else:
                low = middle
        return high

    def check(self, ending, dialogue, limit):
        """Runs the ending under the limit; returns how it came out."""
        status, stdout, stderr = ending.run(limit, dialogue)
        expected = dialogue.whole_run if ending.whole_output else None
        context = (f"{ending.name} after {dialogue.name} under {limit // 1024} KiB: "
                   f"status {status}, {stderr[-200:]!r}")
        if loader_failed(status, stderr):
            return "the loader failed"
        self.assertGreaterEqual(status, 0, "ended by a signal: " + context)
        if stderr == OUT_OF_MEMORY:
            self.assertEqual(status, 1, context)
            if expected is not None:
                self.assertEqual(stdout, expected[:len(stdout)],
                                 "what was written is the run's beginning: " + context)
            return "out of memory"
        self.assertEqual((status, stderr), (ending.status, ending.stderr), context)
        if expected is not None:
            self.assertEqual(stdout, expected, context)
        return "as it should"

    def test_every_ending_at_every_limit_is_its_own_or_out_of_memory(self):
        start = self.lowest_limit_that_runs() - 8 * STEP
        # Once every ending has come out as it should at this many limits in
        # a row, the run has all it needs and the sweep stops.
        enough = 16
        outcomes = {(ending.name, dialogue.name): set() for ending in ENDINGS
                    for dialogue in DIALOGUES}
        whole_in_a_row = 0
        limit = start
        while whole_in_a_row < enough:
            self.assertLess(limit, start + (256 << 20), "the runs never got all they need")
            results = {(ending.name, dialogue.name): self.check(ending, dialogue, limit)
                       for ending in ENDINGS for dialogue in DIALOGUES}
            for name, outcome in results.items():
                outcomes[name].add(outcome)
            whole = all(outcome == "as it should" for outcome in results.values())
            whole_in_a_row = whole_in_a_row + 1 if whole else 0
            limit += STEP
        for name, seen in outcomes.items():
            self.assertIn("out of memory", seen, f"{name}: the limits never bit")
        print(f"\nswept {start // 1024} to {limit // 1024} KiB in {STEP // 1024} KiB steps: {outcomes}")


if __name__ == "__main__":
    unittest.main()
