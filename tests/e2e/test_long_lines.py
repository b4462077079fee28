"""What a long line costs in memory: its own storage once, never a second copy
for its translation, and nothing kept once the dialogue has moved on."""

import subprocess
import tempfile
import unittest

from facts import (BUFFER_SIZE, CLOSING_LINES, CONSONANTS, PROMPT, as_line,
                   lines_to_outrun, translate, translated_cycle)
from xoxrun import (SANITIZED, ended, pipe_capacity, read_exactly, start, status_kib,
                    waiting_with_output_held, wait_until_writing)

MIB = 1 << 20


# A line of 64 MiB is read a buffer at a time and its translation written a
# buffer at a time: past this many calls a run takes minutes, not seconds.
MOST_CALLS = 16_000_000


@unittest.skipIf(SANITIZED, "the sanitizers' own bookkeeping is counted in the memory too")
@unittest.skipUnless(CONSONANTS, "with no consonants, no translation is longer than its line")
@unittest.skipIf(4 * 64 * MIB // BUFFER_SIZE > MOST_CALLS,
                 "a buffer this small takes too many calls for a line of 64 MiB")
class LongLineMemory(unittest.TestCase):
    # Consonants only: the translation is three times the line.
    LINE = CONSONANTS[:1] * (64 * MIB)

    def translation(self):
        return translate(self.LINE[:1]) * len(self.LINE)

    def test_a_long_line_peaks_at_its_own_storage_not_its_translation(self):
        if len(PROMPT) >= pipe_capacity():
            self.skipTest("the prompt alone fills the pipe: a write waits before the line is read")
        with tempfile.TemporaryFile() as given:
            given.write(self.LINE + b"\n")
            given.seek(0)
            process = start(self, stdin=given, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            # Output waits for a reader only once the whole line has been read
            # and its translation has begun: the peak is behind it.
            wait_until_writing(process, timeout=60)
            peak = status_kib(process.pid, "VmHWM") * 1024
            _, output, _ = ended(process, timeout=60)
        print(f"\npeak resident memory for a {len(self.LINE) // MIB} MiB line: "
              f"{peak / MIB:.1f} MiB, {peak / len(self.LINE):.2f} times the line")
        # The line once (1.04 times it, measured), the buffers it passes
        # through (a read's and an output buffer's, each at most twice the
        # buffer size) and the program itself: a second copy of the line
        # anywhere, or its translation held whole (three times the line),
        # goes past this.
        self.assertLessEqual(peak, 1.25 * len(self.LINE) + 4 * MIB + 8 * BUFFER_SIZE)
        expected = translated_cycle(self.translation()) + PROMPT
        self.assertEqual(len(output), len(expected))
        self.assertTrue(output == expected)

    def test_after_a_long_line_short_lines_need_no_more_than_if_it_had_never_come(self):
        # From a file, every read of short lines brings a line feed: lines go
        # on being taken whole, and no line is ever read on its own again.
        # Enough of them to fill the output pipe many times over.
        short_lines = b"a short line\n" * lines_to_outrun(b"a short line", pipe_capacity())
        translation = self.translation()
        long_cycle = len(translated_cycle(translation))
        # How the long line's cycle ends: its translation's last pieces and
        # the closing lines.
        long_tail = as_line(translation[-16:]) + b"".join(map(as_line, CLOSING_LINES))
        del translation
        resident = {}
        for name, head, read_first in [("after the long line", self.LINE + b"\n", long_cycle),
                                       ("short lines only", b"", 0)]:
            with tempfile.TemporaryFile() as given:
                given.write(head + short_lines)
                given.seek(0)
                process = start(self, stdin=given, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
                # The long line's cycle taken, then the short lines' output
                # left to fill the pipe: what stays resident there stays
                # for as long as short lines follow.
                taken = read_exactly(process.stdout, read_first, timeout=60)
                self.assertTrue(taken.endswith(long_tail) or not head, taken[-64:])
                waiting_with_output_held(process, timeout=60)
                resident[name] = status_kib(process.pid, "VmRSS") * 1024
                process.kill()
                process.wait()
        print(f"\nresident memory among short lines: {resident['after the long line'] // 1024} KiB "
              f"after a {len(self.LINE) // MIB} MiB line, "
              f"{resident['short lines only'] // 1024} KiB without it")
        self.assertLessEqual(resident["after the long line"], resident["short lines only"] + MIB,
                             resident)


if __name__ == "__main__":
    unittest.main()
