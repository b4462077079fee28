"""The facts the program ships with, pinned here and nowhere else: the
bytes of a run of two lines, from the program itself, and the facts file
that every other test takes the texts, the consonants, the vowel and the
buffer size from."""

import unittest

import facts
from xoxrun import run


class ShippedFacts(unittest.TestCase):
    def test_two_lines_leave_exactly_these_bytes(self):
        result = run(b"Hello\nYes, 42!\n")
        self.assertEqual(result.stdout,
                         b"Write your string: \r\n"
                         b"Translated: HoHelollolo\r\n"
                         b"\r\n"
                         b"Write your string: \r\n"
                         b"Translated: Yesos, 42!\r\n"
                         b"\r\n"
                         b"Write your string: \r\n")
        self.assertEqual(result.stderr, b"xox: <stdin>: hGetLine: end of file\r\n")
        self.assertEqual(result.returncode, 1)

    def test_the_facts_file_holds_the_shipped_facts(self):
        self.assertEqual(facts.PROMPT_TEXT, b"Write your string: ")
        self.assertEqual(facts.LABEL, b"Translated: ")
        self.assertEqual(facts.CLOSING_LINES, (b"",), "one empty line after the label line")
        self.assertEqual(facts.CONSONANTS, b"bcdfghjklmnpqrstvwxzBCDFGHJKLMNPQRSTVXZW")
        self.assertEqual(facts.VOWEL, b"o")
        self.assertEqual(facts.BUFFER_SIZE, 512)


if __name__ == "__main__":
    unittest.main()
