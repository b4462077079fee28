"""The waits of these tests, on stand-in programs: each ends by its limit
whatever the program does, and fails at once, with the exit status, when
the program has ended."""

import os
import signal
import subprocess
import time
import unittest

from xoxrun import (ProgramEnded, Terminal, ended, give, read_to_end, waiting_for_input,
                    wait_until_stopped, wait_until_writing)

LIMIT = 1.0  # seconds: the limit of a wait that is meant to run out
MARGIN = 5.0  # seconds past its limit that a wait may take on a busy machine
LONG = 60.0  # seconds: the limit of a wait that is meant to end far sooner
MORE_THAN_A_PIPE_HOLDS = b"x" * (1 << 20)


class Waits(unittest.TestCase):
    def start(self, command, **kwargs):
        # A session of its own, so that whatever it starts is ended with it.
        process = subprocess.Popen(command, start_new_session=True, **kwargs)

        def put_down():
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait()
            for pipe in (process.stdin, process.stdout, process.stderr):
                if pipe is not None:
                    try:
                        pipe.close()
                    except BrokenPipeError:
                        pass

        self.addCleanup(put_down)
        return process

    def terminal(self, command):
        terminal = Terminal(command=command)
        self.addCleanup(terminal.kill)
        return terminal

    def idle(self, **kwargs):
        """A process that never reads, writes, stops or ends by itself."""
        return self.start(["sleep", "600"], **kwargs)

    def test_a_wait_for_what_never_comes_fails_by_its_limit(self):
        cases = [
            ("a line on the terminal", lambda: self.terminal(["cat"]),
             lambda terminal: terminal.read_until(b"never shown", timeout=LIMIT)),
            ("the end of the terminal's program", lambda: self.terminal(["cat"]),
             lambda terminal: terminal.finish(timeout=LIMIT)),
            ("a read of standard input", lambda: self.idle(stdin=subprocess.PIPE),
             lambda process: waiting_for_input(process, timeout=LIMIT)),
            ("a write that waits", self.idle,
             lambda process: wait_until_writing(process, timeout=LIMIT)),
            ("a stop", self.idle, lambda process: wait_until_stopped(process, timeout=LIMIT)),
            ("the end", lambda: self.idle(stdout=subprocess.PIPE),
             lambda process: ended(process, timeout=LIMIT)),
            ("room for input", lambda: self.idle(stdin=subprocess.PIPE),
             lambda process: give(process, MORE_THAN_A_PIPE_HOLDS, timeout=LIMIT)),
            ("the end of a program that closed its input",
             lambda: self.start(["sh", "-c", "exec 0<&-; exec sleep 600"], stdin=subprocess.PIPE),
             lambda process: give(process, MORE_THAN_A_PIPE_HOLDS, timeout=LIMIT)),
        ]
        for name, start, wait in cases:
            with self.subTest(name):
                subject = start()
                began = time.monotonic()
                with self.assertRaises(AssertionError) as caught:
                    wait(subject)
                elapsed = time.monotonic() - began
                self.assertNotIsInstance(caught.exception, ProgramEnded)
                self.assertGreaterEqual(elapsed, LIMIT)
                self.assertLess(elapsed, LIMIT + MARGIN)
                # Nothing of a failed test is left running.
                process = getattr(subject, "process", subject)
                self.assertIsNotNone(process.poll(), "the wait left the program running")

    def test_the_wait_for_the_end_kills_a_program_that_runs_on(self):
        process = self.idle(stdout=subprocess.PIPE)
        with self.assertRaises(AssertionError):
            ended(process, timeout=LIMIT)
        self.assertIsNotNone(process.poll(), "the program was left running")

    def test_a_pipe_held_open_is_read_until_the_deadline(self):
        reading, writing = os.pipe()
        self.addCleanup(os.close, reading)
        self.addCleanup(os.close, writing)
        os.write(writing, b"not the end")
        began = time.monotonic()
        self.assertIsNone(read_to_end([reading], began + LIMIT))
        self.assertLess(time.monotonic() - began, LIMIT + MARGIN)

    def test_a_wait_on_a_program_that_ended_fails_at_once_with_how_it_ended(self):
        endings = [(["sh", "-c", "exit 3"], 3, "exit status 3"),
                   (["sh", "-c", "kill -KILL $$"], -9, "killed by SIGKILL"),
                   # Its pipes outlive it, in what it started.
                   (["sh", "-c", "exec 3<&0; sleep 600 & exit 4"], 4, "exit status 4")]
        waits = [
            ("a read of standard input", {"stdin": subprocess.PIPE},
             lambda process: waiting_for_input(process, timeout=LONG)),
            ("a write that waits", {}, lambda process: wait_until_writing(process, timeout=LONG)),
            ("a stop", {}, lambda process: wait_until_stopped(process, timeout=LONG)),
            ("room for input", {"stdin": subprocess.PIPE},
             lambda process: give(process, MORE_THAN_A_PIPE_HOLDS, timeout=LONG)),
        ]
        for command, status, words in endings:
            for name, kwargs, wait in waits:
                with self.subTest(name, ending=words):
                    process = self.start(command, **kwargs)
                    began = time.monotonic()
                    with self.assertRaises(ProgramEnded) as caught:
                        wait(process)
                    self.assertLess(time.monotonic() - began, LONG / 4)
                    self.assertEqual(caught.exception.status, status)
                    self.assertIn(words, str(caught.exception))

    def test_a_terminal_whose_program_ends_before_it_reads_fails_at_once_with_its_standard_error(self):
        began = time.monotonic()
        with self.assertRaises(ProgramEnded) as caught:
            Terminal(command=["sh", "-c", "echo gave up >&2; exit 3"])
        self.assertLess(time.monotonic() - began, LONG / 4)
        self.assertEqual(caught.exception.status, 3)
        self.assertIn("gave up", str(caught.exception))

    def test_the_terminal_is_read_to_its_end_when_its_program_ends(self):
        # What the program wrote last counts; a wait for what it never wrote
        # fails once it has ended, with what it did write.
        for expected, found in [(b"last words", True), (b"never shown", False)]:
            with self.subTest(expected=expected):
                terminal = self.terminal(["sh", "-c", "read line; printf 'last words'; exit 3"])
                terminal.type(b"go\n")
                # Ended before a byte of the terminal is read.
                self.assertEqual(terminal.process.wait(timeout=LONG), 3)
                began = time.monotonic()
                if found:
                    self.assertEqual(terminal.read_until(expected, timeout=LONG), b"last words")
                else:
                    with self.assertRaises(ProgramEnded) as caught:
                        terminal.read_until(expected, timeout=LONG)
                    self.assertEqual(caught.exception.status, 3)
                    self.assertIn("last words", str(caught.exception))
                self.assertLess(time.monotonic() - began, LONG / 4)

    def test_a_wait_for_no_bytes_typed_is_refused(self):
        terminal = self.terminal(["cat"])
        with self.assertRaises(ValueError):
            terminal.wait_until_reading(0)


if __name__ == "__main__":
    unittest.main()
