"""The diagnostic line leaves the Windows program in one write, as on Linux.

Where standard error is a character device (a console, or the NUL device) the
runtime library leaves it unbuffered, so a line put out piece by piece reaches
the device piece by piece. Under Wine, /dev/null is such a device; the Wine
process's write calls on it are counted with strace."""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from facts import PROMPT
from process_state import ended_on_leaving
from program import COMMAND, END_OF_INPUT, RUNNER

# strace -xx shows every byte of the data as \xNN.
WRITE = re.compile(r'^write\(\d+, "((?:\\x[0-9a-f]{2})*)"', re.MULTILINE)


def writes_to_null(trace_directory):
    """The data of each write call traced, in every traced process."""
    writes = []
    for trace in glob.glob(os.path.join(trace_directory, "trace.*")):
        with open(trace) as text:
            for data in WRITE.findall(text.read()):
                writes.append(bytes.fromhex(data.replace("\\x", "")))
    return writes


@unittest.skipUnless(RUNNER, "counts the write calls of the Wine process with strace")
class DiagnosticLine(unittest.TestCase):
    def test_leaves_a_character_device_in_one_write(self):
        strace = shutil.which("strace")
        self.assertIsNotNone(strace, "strace is needed to count the writes (ci/packages/windows.txt)")
        with tempfile.TemporaryDirectory() as traces, open(os.devnull, "wb") as null:
            # One file per process (-ff), so no call is split across lines.
            tracer = subprocess.Popen(
                [strace, "-ff", "-xx", "-s", "4096", "-e", "trace=write", "-P", os.devnull,
                 "-o", os.path.join(traces, "trace")] + COMMAND,
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=null)
            # The program is the tracer's child, which a tracer killed leaves
            # running: it is ended by the pipes they share.
            with ended_on_leaving(tracer):
                output = tracer.communicate(b"", timeout=60)[0]
            writes = writes_to_null(traces)
        self.assertEqual(output, PROMPT)
        self.assertEqual(tracer.returncode, 1)
        # Still in the runtime's text mode: the line ends in 13 10.
        self.assertEqual(writes, [END_OF_INPUT])


if __name__ == "__main__":
    unittest.main()
