"""The dialogue's bytes on pipes and files: line ends, buffering, long lines."""

import tempfile
import unittest

from xoxrun import EOF_LINE, PROMPT, cycle, run, translate


class PipesAndFiles(unittest.TestCase):
    def test_two_lines_through_a_pipe(self):
        result = run(b"Hello\nYes, 42!\n")
        self.assertEqual(result.stdout, cycle(b"HoHelollolo") + cycle(b"Yesos, 42!") + PROMPT)
        self.assertEqual(result.stderr, EOF_LINE)
        self.assertEqual(result.returncode, 1)

    def test_two_lines_into_a_file_come_before_the_diagnostic(self):
        with tempfile.TemporaryFile() as out:
            # Both streams into the one file: the held output must be there
            # first, the diagnostic line last.
            result = run(b"Hello\nYes, 42!\n", stdout=out, stderr=out)
            out.seek(0)
            self.assertEqual(out.read(),
                             cycle(b"HoHelollolo") + cycle(b"Yesos, 42!") + PROMPT + EOF_LINE)
        self.assertEqual(result.returncode, 1)

    def test_input_bytes_and_line_ends(self):
        cases = [
            ("crlf line ends", b"Hello\r\nbye\r\n", [b"HoHelollolo", b"bobye"]),
            ("lone 13 stays", b"a\rb\n", [b"a\rbob"]),
            ("13 at the very end stays", b"x\r", [b"xox\r"]),
            ("final line without terminator", b"last", [b"lolasostot"]),
            ("empty lines", b"\n\n", [b"", b""]),
            ("any byte value", bytes(range(256)).replace(b"\n", b""),
             [translate(bytes(range(256)).replace(b"\n", b""))]),
        ]
        for name, given, translations in cases:
            with self.subTest(name):
                result = run(given)
                self.assertEqual(result.stdout,
                                 b"".join(cycle(t) for t in translations) + PROMPT)
                self.assertEqual(result.stderr, EOF_LINE)

    def test_a_line_longer_than_the_buffer_comes_back_whole(self):
        line = b"Hello, world! " * 1000
        result = run(line + b"\n")
        self.assertEqual(result.stdout, cycle(translate(line)) + PROMPT)

    def test_program_name_is_the_first_argument_after_its_last_separator(self):
        for argv0, name in [("C:\\tools\\prog.exe", b"prog.exe"), ("prog", b"prog"),
                            ("\\prog.exe", b"\\prog.exe"), ("/usr/local/bin/xox", b"xox"),
                            ("tools\\", b"")]:
            with self.subTest(argv0):
                result = run(b"", argv0=argv0)
                self.assertEqual(result.stderr, name + b": <stdin>: hGetLine: end of file\r\n")


if __name__ == "__main__":
    unittest.main()
