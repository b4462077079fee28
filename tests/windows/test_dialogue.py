"""The Windows program end to end through pipes and files: the exact bytes a
run leaves on standard output and standard error, and its exit status. Every
run ends with status 1, and so does a program that cannot start at all: the
output is always compared whole."""

import os
import tempfile
import unittest

from facts import PROMPT, whole_run, writes, written_while_running
from program import END_OF_INPUT, LONG_LINE, run

# Standard input, and the standard output that the runtime's text mode makes of it.
CASES = [
    # The shipped texts, pinned for xox.exe as the Linux tests pin them for xox.
    ("worked example", b"Hello\nYes, 42!\n",
     b"Write your string: \r\nTranslated: HoHelollolo\r\n\r\n"
     b"Write your string: \r\nTranslated: Yesos, 42!\r\n\r\n"
     b"Write your string: \r\n"),
    ("no input at all", b"", PROMPT),
    ("empty line", b"\n", whole_run([b""])),
    ("last line without terminator", b"abc", whole_run([b"abc"])),
    ("13 10 line ends", b"a\r\nb\r\n", whole_run([b"a", b"b"])),
    ("a 13 alone stays", b"a\rb\n", whole_run([b"a\rb"])),
    ("NUL and bytes beyond ASCII", b"\x00\xe9\xffb\n", whole_run([b"\x00\xe9\xffb"])),
    ("line longer than a read", LONG_LINE + b"\n", whole_run([LONG_LINE])),
    # The runtime's text mode ends input at a byte 26 (Ctrl-Z) from a pipe or
    # a file, and reads nothing after it: the Linux build translates it like
    # any other byte. Within a line, after a whole line, and past the first read.
    ("byte 26 ends a line and the input", b"ab\x1acd\nef\n", whole_run([b"ab"])),
    ("byte 26 after a line end", b"Hello\n\x1aWorld\n", whole_run([b"Hello"])),
    ("byte 26 in a later read", LONG_LINE + b"\x1atail\n", whole_run([LONG_LINE])),
]


class EndOfInput(unittest.TestCase):
    maxDiff = None  # a failure shows standard error whole

    def assert_ended_by_input(self, result, expected):
        # Standard error first, as text: where Wine reports a crash, with its
        # address, module and backtrace, and what explains any other failure.
        self.assertEqual(result.stderr.decode(errors="replace"), END_OF_INPUT.decode())
        self.assertEqual(result.stdout, expected)
        self.assertEqual(result.returncode, 1)

    def test_input_through_a_pipe(self):
        for name, stdin, expected in CASES:
            with self.subTest(name):
                self.assert_ended_by_input(run(input=stdin), expected)

    def test_input_from_a_file(self):
        for name, stdin, expected in CASES:
            with self.subTest(name), tempfile.TemporaryFile() as input_file:
                input_file.write(stdin)
                input_file.seek(0)
                self.assert_ended_by_input(run(stdin=input_file), expected)

    def test_output_held_for_a_file_comes_before_the_diagnostic_line(self):
        with tempfile.TemporaryFile() as output:
            result = run(input=b"Hello\nYes, 42!\n", stdout=output, stderr=output)
            output.seek(0)
            self.assertEqual(output.read(), whole_run([b"Hello", b"Yes, 42!"]) + END_OF_INPUT)
        self.assertEqual(result.returncode, 1)


class ClosedOutput(unittest.TestCase):
    maxDiff = None  # a failure shows standard error whole, as above

    def run_into_closed_pipe(self, stdin):
        reading_end, writing_end = os.pipe()
        os.close(reading_end)
        try:
            return run(input=stdin, stdout=writing_end)
        finally:
            os.close(writing_end)

    def test_a_write_during_the_dialogue_is_reported(self):
        result = self.run_into_closed_pipe(LONG_LINE + b"\n")
        # By the operation that filled the first buffer.
        _, operation = writes([LONG_LINE])[0]
        self.assertEqual(
            result.stderr.decode(errors="replace"),
            f"xox.exe: <stdout>: {operation}: resource vanished (Broken pipe)\r\n",
        )
        self.assertEqual(result.returncode, 1)

    def test_a_refused_final_flush_leaves_the_end_of_input_report(self):
        if written_while_running([b"Hello"]):
            self.skipTest("a buffer fills before the run's end: the first write is not the flush")
        result = self.run_into_closed_pipe(b"Hello\n")
        self.assertEqual(result.stderr.decode(errors="replace"), END_OF_INPUT.decode())
        self.assertEqual(result.returncode, 1)


if __name__ == "__main__":
    unittest.main()
