"""The program as users combine it with other tools: started with signals
ignored (nohup, background jobs), writing to a reader that stalls or quits,
interrupted in the middle of a huge line, under a file size limit, and
short of memory from its very first step."""

import errno
import os
import resource
import signal
import subprocess
import tempfile
import time
import unittest

from facts import (BUFFER_SIZE, LABEL, PROMPT, cycle, leaving, lines_to_fill, lines_to_outrun,
                   operation_writing, translate, whole_run)
from xoxrun import (EOF_LINE, SANITIZED, XOX, address_space_in_use, as_foreground_job, diagnostic,
                    ended, give, loader_failed, pipe_capacity, read_to_end, start, wait_for,
                    wait_until_stopped, waiting_for_input, wait_until_writing)

INTERRUPTED = 252


def input_file(contents: bytes):
    """A temporary file holding `contents`, ready to be read from the start."""
    file = tempfile.TemporaryFile()
    file.write(contents)
    file.seek(0)
    return file


def contents(file) -> bytes:
    file.seek(0)
    return file.read()


class InheritedIgnoredSignals(unittest.TestCase):
    def test_a_signal_the_parent_ignored_stays_ignored_for_the_whole_run(self):
        # nohup ignores SIGHUP; a shell starts a background job with SIGINT
        # and SIGQUIT ignored.
        for number in (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT):
            with self.subTest(number.name), tempfile.TemporaryFile() as out:
                process = start(self, stdin=subprocess.PIPE, stdout=out, stderr=subprocess.PIPE,
                                preexec_fn=lambda: signal.signal(number, signal.SIG_IGN))
                give(process, b"Hello\n")
                waiting_for_input(process)
                process.send_signal(number)
                give(process, b"bye\n")
                process.stdin.close()
                status, _, stderr = ended(process)
                self.assertEqual(status, 1)
                self.assertEqual(stderr, EOF_LINE)
                self.assertEqual(contents(out), whole_run([b"Hello", b"bye"]))


class StalledReader(unittest.TestCase):
    def test_ctrl_c_while_a_write_waits_ends_the_run_with_what_was_handed_over(self):
        for reader in ("reads on", "quits"):
            reading, writing = os.pipe()
            # Far more output than the pipe holds, so that a write waits for
            # the reader.
            count = lines_to_outrun(b"Hello", pipe_capacity())
            whole = cycle(b"Hello") * count + PROMPT
            with self.subTest(reader=reader), input_file(b"Hello\n" * count) as given:
                process = start(self, stdin=given, stdout=writing, stderr=subprocess.PIPE,
                                preexec_fn=as_foreground_job())
                os.close(writing)
                try:
                    wait_until_writing(process)
                    process.send_signal(signal.SIGINT)
                    if reader == "reads on":
                        received = read_to_end([reading], time.monotonic() + 10)
                        self.assertIsNotNone(received, "the program's output stayed open")
                        received = received[0]
                finally:
                    os.close(reading)
                status, _, stderr = ended(process)
                self.assertEqual(status, INTERRUPTED)
                self.assertEqual(stderr, b"", "a failure after Ctrl-C is part of it")
                if reader == "reads on":
                    self.assertEqual(received, whole[:len(received)],
                                     "nothing lost, nothing doubled")
                    self.assertLess(len(received), len(whole), "the dialogue stopped")


class HugeLine(unittest.TestCase):
    def test_ctrl_c_takes_effect_in_the_middle_of_a_huge_lines_translation(self):
        line = b"s" * (128 << 20)
        piece = translate(b"s")
        head = PROMPT + leaving(LABEL)
        whole_output = len(head) + len(piece) * len(line)
        with input_file(line + b"\n") as given, tempfile.TemporaryFile() as out:
            process = start(self, stdin=given, stdout=out, stderr=subprocess.PIPE,
                            preexec_fn=as_foreground_job())
            first_mib = len(head) + (1 << 20)
            wait_for(process, lambda: True if os.fstat(out.fileno()).st_size >= first_mib else None,
                     "the line's first MiB to go out", timeout=60)
            # The key arrives while the program is stopped, and is taken as
            # it goes on: what it writes from there on is counted exactly,
            # however slowly the machine runs it.
            process.send_signal(signal.SIGSTOP)
            wait_until_stopped(process)
            written_before_the_key = os.fstat(out.fileno()).st_size
            process.send_signal(signal.SIGINT)
            process.send_signal(signal.SIGCONT)
            status, _, stderr = ended(process, timeout=60)
            self.assertEqual(status, INTERRUPTED)
            self.assertEqual(stderr, b"")
            written = contents(out)
        self.assertEqual(written[:len(head)], head)
        body = written[len(head):]
        repeated = piece * (len(body) // len(piece) + 2)
        self.assertEqual(body, leaving(repeated)[:len(body)], "what went out is whole")
        # The buffer whose write the key found under way, and what was held
        # when the run ended: of the line alone, so a byte a character.
        two_buffers = max(len(leaving(repeated[at:at + 2 * BUFFER_SIZE]))
                          for at in range(len(piece)))
        self.assertLessEqual(len(written) - written_before_the_key, two_buffers,
                             "Ctrl-C was taken only after more of the line had gone out")
        self.assertLess(len(written), whole_output // 2, "the rest of the line was not written")


class FileSizeLimit(unittest.TestCase):
    # Enough lines to fill a buffer: the limit is met while the dialogue runs.
    LINES = [b"Hello"] * lines_to_fill(b"Hello")
    WHOLE_RUN = whole_run(LINES)

    def test_a_write_past_the_limit_is_reported_and_leaves_exactly_what_fits(self):
        line_end = self.WHOLE_RUN.index(b"\r\n")
        inside = next(at for at in range(1, len(self.WHOLE_RUN))
                      if not set(self.WHOLE_RUN[at - 1:at + 1]) & set(b"\r\n"))
        for name, limit in [("inside a line", inside), ("between 13 and 10", line_end + 1),
                            ("after a line end", line_end + 2)]:
            with self.subTest(name), tempfile.TemporaryFile() as out:
                result = subprocess.run(
                    ["xox"], executable=XOX, input=b"".join(line + b"\n" for line in self.LINES),
                    stdout=out, stderr=subprocess.PIPE, timeout=60,
                    preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)))
                # Reported by the operation that filled the buffer whose write
                # met the limit; the flush that ends the run reports nothing.
                operation = operation_writing(self.LINES, limit)
                self.assertEqual(result.stderr, EOF_LINE if operation is None else diagnostic(
                    f"<stdout>: {operation}: permission denied ({os.strerror(errno.EFBIG)})"))
                self.assertEqual(result.returncode, 1)
                self.assertEqual(contents(out), self.WHOLE_RUN[:limit])


@unittest.skipIf(SANITIZED, "the sanitizers reserve more address space than the limits allow")
class MemoryFromTheStart(unittest.TestCase):
    # The longest argument the system passes on: a program name that needs
    # memory of its own if it is copied.
    NAME = b"n" * 100000
    LINE = b"Start " * 50000

    def run_limited(self, limit):
        def lower_address_space():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        return subprocess.run([self.NAME], executable=XOX, input=self.LINE + b"\n",
                              capture_output=True, timeout=60, preexec_fn=lower_address_space)

    def test_every_limit_ends_in_a_translation_or_out_of_memory_never_an_abort(self):
        in_use = address_space_in_use(self.NAME)
        outcomes = set()
        for limit in range(in_use - (2 << 20), in_use + (4 << 20), 64 << 10):
            with self.subTest(limit=limit):
                result = self.run_limited(limit)
                if loader_failed(result.returncode, result.stderr):
                    outcomes.add("could not start")  # before any of the program ran
                    continue
                self.assertEqual(result.returncode, 1, result.stderr[-200:])
                if result.stderr == diagnostic(b"out of memory", self.NAME):
                    outcomes.add("out of memory")
                else:
                    self.assertEqual(result.stderr, self.NAME + EOF_LINE[len(b"xox"):])
                    self.assertEqual(result.stdout, whole_run([self.LINE]))
                    outcomes.add("translated")
        self.assertIn("out of memory", outcomes, "the limits never bit")
        self.assertIn("translated", outcomes, "no limit was high enough")


if __name__ == "__main__":
    unittest.main()
