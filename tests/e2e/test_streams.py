"""The dialogue's bytes on pipes and files: line ends, buffering, long lines."""

import tempfile
import unittest

from facts import BUFFER_SIZE, CONSONANTS, whole_run
from xoxrun import EOF_LINE, run


class PipesAndFiles(unittest.TestCase):
    def test_two_lines_into_a_file_come_before_the_diagnostic(self):
        with tempfile.TemporaryFile() as out:
            # Both streams into the one file: the held output must be there
            # first, the diagnostic line last.
            result = run(b"Hello\nYes, 42!\n", stdout=out, stderr=out)
            out.seek(0)
            self.assertEqual(out.read(), whole_run([b"Hello", b"Yes, 42!"]) + EOF_LINE)
        self.assertEqual(result.returncode, 1)

    def test_input_bytes_and_line_ends(self):
        every_byte = bytes(range(256)).replace(b"\n", b"")
        cases = [
            ("crlf line ends", b"Hello\r\nbye\r\n", [b"Hello", b"bye"]),
            ("lone 13 stays", b"a\rb\n", [b"a\rb"]),
            ("13 at the very end stays", b"x\r", [b"x\r"]),
            ("final line without terminator", b"last", [b"last"]),
            ("empty lines", b"\n\n", [b"", b""]),
            ("any byte value", every_byte, [every_byte]),
            ("consonants only", CONSONANTS + b"\n", [CONSONANTS]),
        ]
        for name, given, lines in cases:
            with self.subTest(name):
                result = run(given)
                self.assertEqual(result.stdout, whole_run(lines))
                self.assertEqual(result.stderr, EOF_LINE)

    def test_lines_about_a_buffer_long_come_back_whole(self):
        # Around one read and one buffer, and over several of each.
        for length in (BUFFER_SIZE - 1, BUFFER_SIZE, BUFFER_SIZE + 1, 3 * BUFFER_SIZE + 7):
            with self.subTest(length=length):
                line = (b"Hello, world! " * (length // 14 + 1))[:length]
                result = run(line + b"\n" + line + b"\n")
                self.assertEqual(result.stdout, whole_run([line, line]))

    def test_program_name_is_the_first_argument_after_its_last_separator(self):
        for argv0, name in [("C:\\tools\\prog.exe", b"prog.exe"), ("prog", b"prog"),
                            ("\\prog.exe", b"\\prog.exe"), ("/usr/local/bin/xox", b"xox"),
                            ("tools\\", b"")]:
            with self.subTest(argv0):
                result = run(b"", argv0=argv0)
                self.assertEqual(result.stderr, name + b": <stdin>: hGetLine: end of file\r\n")


if __name__ == "__main__":
    unittest.main()
