"""The dialogue on a terminal: what the user sees, and the interrupt keys."""

import tempfile
import unittest

from facts import PROMPT, cycle, whole_run, written_while_running
from xoxrun import EOF_LINE, Terminal

CTRL_C = b"\x03"
CTRL_BACKSLASH = b"\x1c"


class Console(unittest.TestCase):
    def setUp(self):
        self.terminals = []

    def tearDown(self):
        for terminal in self.terminals:
            terminal.kill()

    def terminal(self, **kwargs):
        terminal = Terminal(**kwargs)
        self.terminals.append(terminal)
        return terminal

    def test_the_prompt_is_shown_before_anything_is_typed_and_a_line_comes_back_translated(self):
        terminal = self.terminal()
        self.assertEqual(terminal.read_until(PROMPT), PROMPT)
        terminal.type(b"Hello\n")
        self.assertEqual(terminal.read_until(cycle(b"Hello")[len(PROMPT):] + PROMPT),
                         whole_run([b"Hello"]))
        terminal.type(b"Yes, 42!\r")  # Enter as the terminal sends it
        self.assertEqual(terminal.read_until(cycle(b"Yes, 42!")[len(PROMPT):] + PROMPT),
                         whole_run([b"Hello", b"Yes, 42!"]))
        terminal.type(b"\x04")  # end of input typed at the start of a line
        status, stderr = terminal.finish()
        self.assertEqual(status, 1)
        self.assertEqual(stderr, EOF_LINE)

    def test_interrupt_keys_while_waiting_end_the_run_with_252_and_nothing_more(self):
        for name, keys in [("Ctrl-C", CTRL_C), ("Ctrl-\\", CTRL_BACKSLASH),
                           ("Ctrl-C twice", CTRL_C + CTRL_C)]:
            with self.subTest(name):
                terminal = self.terminal()
                terminal.read_until(PROMPT)
                # The program has slept in its read since the terminal was
                # made, and the terminal hands it these in the order typed.
                terminal.type(b"half a li")  # not yet a line: given up with the read
                terminal.type(keys)
                status, stderr = terminal.finish()
                self.assertEqual(status, 252)
                self.assertEqual(stderr, b"", "no diagnostic, and never the end-of-file line")
                self.assertEqual(terminal.seen, PROMPT, "no label line follows")

    def test_interrupt_with_output_in_a_file_writes_out_everything_held(self):
        with tempfile.TemporaryFile() as out:
            terminal = self.terminal(stdout=out)
            terminal.type(b"Hello\n")
            terminal.wait_until_reading(len(b"Hello\n"))
            out.seek(0)
            self.assertEqual(out.read(), written_while_running([b"Hello"]),
                             "a file is written only when the buffer is full")
            terminal.type(CTRL_C)
            status, stderr = terminal.finish()
            out.seek(0)
            self.assertEqual(out.read(), whole_run([b"Hello"]))
        self.assertEqual(status, 252)
        self.assertEqual(stderr, b"")


if __name__ == "__main__":
    unittest.main()
