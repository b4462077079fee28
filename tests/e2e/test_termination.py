"""Every way a run ends without a console: end of input, failed reads and
writes, exhausted memory, and signals that are not interrupt keys."""

import errno
import os
import resource
import signal
import subprocess
import tempfile
import threading
import unittest

from facts import (PROMPT, lines_to_fill, translate, translated_cycle, whole_run, writes,
                   written_while_running)
from xoxrun import (EOF_LINE, SANITIZED, XOX, as_foreground_job, diagnostic, ended, run, start,
                    waiting_for_input)


class EndOfInput(unittest.TestCase):
    def test_empty_input_leaves_one_prompt_and_the_end_of_file_line(self):
        result = run(b"")
        self.assertEqual(result.stdout, PROMPT)
        self.assertEqual(result.stderr, EOF_LINE)
        self.assertEqual(result.returncode, 1)


class FailedStreams(unittest.TestCase):
    def test_standard_output_a_pipe_nobody_reads(self):
        reading, writing = os.pipe()
        os.close(reading)
        # More output than the buffer holds, so that a write happens while
        # the dialogue still runs, reported by the operation that filled it.
        lines = [b"Hello"] * lines_to_fill(b"Hello")
        try:
            result = run(b"".join(line + b"\n" for line in lines), stdout=writing)
        finally:
            os.close(writing)
        _, operation = writes(lines)[0]
        self.assertEqual(result.stderr, diagnostic(
            f"<stdout>: {operation}: resource vanished ({os.strerror(errno.EPIPE)})"))
        self.assertEqual(result.returncode, 1)

    def test_standard_output_a_full_device(self):
        with open("/dev/full", "wb") as full:
            result = run(b"Hello\n", stdout=full)
        # A character device is written a line at a time: the first write is
        # the prompt's, at its terminator, or a full buffer within it.
        _, operation = writes([b"Hello"], line_mode=True)[0]
        self.assertEqual(result.stderr, diagnostic(
            f"<stdout>: {operation}: resource exhausted ({os.strerror(errno.ENOSPC)})"))
        self.assertEqual(result.returncode, 1)

    def test_unreadable_standard_input(self):
        cases = [
            ("closed", subprocess.DEVNULL, True, "invalid argument", errno.EBADF),
            ("a directory", "dir", False, "inappropriate type", errno.EISDIR),
        ]
        for name, source, close_it, kind, number in cases:
            with self.subTest(name):
                if source == "dir":
                    descriptor = os.open(".", os.O_RDONLY | os.O_DIRECTORY)
                    result = subprocess.run(["xox"], executable=XOX, stdin=descriptor,
                                            capture_output=True, timeout=60)
                    os.close(descriptor)
                else:
                    # The shell closes standard input before starting the program.
                    result = subprocess.run(["sh", "-c", 'exec "$0" <&-', XOX],
                                            capture_output=True, timeout=60)
                self.assertEqual(result.stdout, PROMPT)
                self.assertTrue(result.stderr.endswith(
                    f"<stdin>: hGetLine: {kind} ({os.strerror(number)})\r\n".encode()),
                    result.stderr)
                self.assertEqual(result.returncode, 1)

    def test_closed_standard_output_loses_only_what_it_could_not_take(self):
        # Held output that can never be written is given up silently; the run
        # still ends with the reason it stopped: the end of input, or a
        # buffer that filled before it.
        result = subprocess.run(["sh", "-c", 'exec "$0" >&-', XOX], input=b"Hello\n",
                                capture_output=True, timeout=60)
        _, operation = writes([b"Hello"])[0]
        reason = (b"<stdin>: hGetLine: end of file" if operation is None else
                  f"<stdout>: {operation}: invalid argument ({os.strerror(errno.EBADF)})".encode())
        self.assertEqual(result.stderr, diagnostic(reason))
        self.assertEqual(result.returncode, 1)


def feed_then_close(pipe, chunks):
    try:
        for chunk in chunks:
            pipe.write(chunk)
    except (BrokenPipeError, OSError):
        pass
    finally:
        try:
            pipe.close()
        except OSError:
            pass


class Limits(unittest.TestCase):
    @unittest.skipIf(SANITIZED, "the sanitizers reserve more address space than the limit allows")
    def test_a_line_larger_than_memory_allows_ends_with_out_of_memory(self):
        limit = 256 * 1024 * 1024

        def lower_address_space():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        with tempfile.TemporaryFile() as out:
            process = start(self, stdin=subprocess.PIPE, stdout=out, stderr=subprocess.PIPE,
                            preexec_fn=lower_address_space)
            chunks = [b"first\n"] + [b"s" * (1 << 20)] * 512  # a 512 MiB line
            feeder = threading.Thread(target=feed_then_close, args=(process.stdin, chunks))
            feeder.start()
            try:
                status, _, stderr = ended(process, timeout=120)
            finally:
                # The program's end closes the pipe the feeder writes to.
                feeder.join(timeout=10)
            self.assertFalse(feeder.is_alive(), "the feeder still writes")
            out.seek(0)
            # What the dialogue produced before is not lost.
            self.assertEqual(out.read(), whole_run([b"first"]))
        self.assertEqual(stderr, diagnostic("out of memory"))
        self.assertEqual(status, 1)

    def test_a_long_line_needs_no_more_stack_than_a_short_one(self):
        def lower_stack():
            resource.setrlimit(resource.RLIMIT_STACK, (128 * 1024, 128 * 1024))

        count = 2 * 1024 * 1024
        result = run(b"Stack " * count + b"\n", preexec_fn=lower_stack)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, EOF_LINE)
        self.assertTrue(result.stdout == translated_cycle(translate(b"Stack ") * count) + PROMPT)


class Signals(unittest.TestCase):
    def start_waiting(self):
        process = start(self, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE, preexec_fn=as_foreground_job())
        waiting_for_input(process)
        return process

    def test_hang_up_ends_the_run_at_once_through_the_default_action(self):
        process = self.start_waiting()
        process.send_signal(signal.SIGHUP)
        stdout, stderr = process.communicate(timeout=10)
        self.assertEqual(process.returncode, -signal.SIGHUP)
        self.assertEqual(stderr, b"")
        self.assertEqual(stdout, written_while_running([]),
                         "held output is not flushed on a hang-up")

    def test_interrupt_signal_from_outside_writes_held_output_and_ends_with_252(self):
        process = self.start_waiting()
        process.send_signal(signal.SIGINT)
        stdout, stderr = process.communicate(timeout=10)
        self.assertEqual(process.returncode, 252)
        self.assertEqual(stdout, PROMPT)
        self.assertEqual(stderr, b"")

    def test_termination_signal_keeps_its_default_action(self):
        process = self.start_waiting()
        process.send_signal(signal.SIGTERM)
        process.communicate(timeout=10)
        self.assertEqual(process.returncode, -signal.SIGTERM)


if __name__ == "__main__":
    unittest.main()
