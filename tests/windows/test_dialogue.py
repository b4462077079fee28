"""The Windows program end to end through pipes and files: the exact bytes a
run leaves on standard output and standard error, and its exit status. Every
case ends at the end of input, so with status 1; the output is compared
whole, since a program that cannot start ends with status 1 too."""

import os
import subprocess
import tempfile
import unittest

from program import END_OF_INPUT, PROMPT, cycle, run

LONG_LINE = b"Hello " * 120  # 720 bytes: more than one read, and output past the buffer

# Standard input, and the standard output that the runtime's text mode makes of it.
CASES = [
    ("worked example", b"Hello\nYes, 42!\n", cycle(b"HoHelollolo") + cycle(b"Yesos, 42!") + PROMPT),
    ("no input at all", b"", PROMPT),
    ("empty line", b"\n", cycle(b"") + PROMPT),
    ("last line without terminator", b"abc", cycle(b"abobcoc") + PROMPT),
    ("13 10 line ends", b"a\r\nb\r\n", cycle(b"a") + cycle(b"bob") + PROMPT),
    ("a 13 alone stays", b"a\rb\n", cycle(b"a\rbob") + PROMPT),
    ("NUL and bytes beyond ASCII", b"\x00\xe9\xffb\n", cycle(b"\x00\xe9\xffbob") + PROMPT),
    ("line longer than a read", LONG_LINE + b"\n", cycle(b"HoHelollolo " * 120) + PROMPT),
]


class EndOfInput(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.scratch = scratch.name

    def file_with(self, name, content):
        path = os.path.join(self.scratch, name)
        with open(path, "wb") as file:
            file.write(content)
        return path

    def assert_ended_by_input(self, result, stdout, expected):
        self.assertEqual(stdout, expected)
        self.assertEqual(result.stderr, END_OF_INPUT)
        self.assertEqual(result.returncode, 1)

    def test_input_through_a_pipe(self):
        for name, stdin, expected in CASES:
            with self.subTest(name):
                result = run(input=stdin)
                self.assert_ended_by_input(result, result.stdout, expected)

    # A file is read on the dialogue's own thread, a pipe on a reader thread.
    def test_input_from_a_file(self):
        for name, stdin, expected in CASES:
            with self.subTest(name), open(self.file_with("input", stdin), "rb") as input_file:
                result = run(stdin=input_file)
                self.assert_ended_by_input(result, result.stdout, expected)

    def test_output_to_a_file_holds_every_line_at_the_end(self):
        name, stdin, expected = CASES[0]
        output_path = self.file_with("output", b"")
        with open(output_path, "wb") as output_file:
            result = run(input=stdin, stdout=output_file)
        with open(output_path, "rb") as output_file:
            self.assert_ended_by_input(result, output_file.read(), expected)


class ClosedOutput(unittest.TestCase):
    def run_into_closed_pipe(self, stdin):
        reading_end, writing_end = os.pipe()
        os.close(reading_end)
        try:
            return run(input=stdin, stdout=writing_end)
        finally:
            os.close(writing_end)

    def test_a_write_during_the_dialogue_is_reported(self):
        result = self.run_into_closed_pipe(LONG_LINE + b"\n")
        self.assertEqual(
            result.stderr,
            b"xox.exe: <stdout>: commitAndReleaseBuffer: resource vanished (Broken pipe)\r\n",
        )
        self.assertEqual(result.returncode, 1)

    def test_a_refused_final_flush_leaves_the_end_of_input_report(self):
        result = self.run_into_closed_pipe(b"Hello\n")
        self.assertEqual(result.stderr, END_OF_INPUT)
        self.assertEqual(result.returncode, 1)


if __name__ == "__main__":
    unittest.main()
