"""Ctrl-C against the Windows program end to end. Under Wine a SIGINT sent to
the program is delivered to it as the console's Ctrl-C event, and a program
on a pseudo-terminal gets a console that turns a typed Ctrl-C into one."""

import fcntl
import os
import re
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

from process_state import (WAIT, Limit, bytes_in_pipe, ended_on_leaving, ended_within,
                           handled_while_writing, input_taken, processes_on_terminal_of, quiet,
                           read_to_end, threads, wait_for_end, wait_until, waiting_to_write)
from facts import (LABEL, PROMPT, PROMPT_TEXT, cycle, lines_to_outrun, translate, whole_run,
                   written_while_running)
from program import (COMMAND, INTERRUPTED, LAUNCHED_COMMAND, LONG_LINE, RUNNER,
                     processes_writing_to)


def pipe_capacity():
    """The bytes a new pipe holds."""
    reading, writing = os.pipe()
    try:
        return fcntl.fcntl(reading, getattr(fcntl, "F_GETPIPE_SZ", 1032))
    finally:
        os.close(reading)
        os.close(writing)


def report_time(case, seconds):
    """Prints the time from the key (or the reader's return) to the end of the
    run: a figure of responsiveness for bench/README.md, never a pass or fail."""
    print(f"key to exit: {case}: {seconds * 1000:.0f} ms", file=sys.stderr, flush=True)

# Where the program's standard input comes from, the bytes it has delivered
# last before the key, and how often the key is pressed. A line and a 13 in
# one write stay in the runtime's read, which waits for the byte after the
# 13: the line is never translated.
WAITING_READS = [
    ("idle pipe made outside Wine", False, b"", 1),
    ("idle pipe made outside Wine, two presses", False, b"", 2),
    ("idle pipe made by a Windows program", True, b"", 1),
    ("pipe made outside Wine whose last byte is 13", False, b"\r", 1),
    ("pipe made by a Windows program whose last byte is 13", True, b"\r", 1),
    ("pipe made outside Wine given a line and a 13 in one write", False, b"Hello\n\r", 1),
]


@unittest.skipUnless("wine" in os.path.basename(RUNNER), "a SIGINT becomes Ctrl-C only under Wine")
class CtrlC(unittest.TestCase):
    maxDiff = None  # a failure shows standard error whole

    def test_a_waiting_read_ends_the_run_with_held_output_written(self):
        # The long line's label line overflows the buffer of standard output
        # (a file, so block-buffered): the writes of the buffers it fills
        # show that the line was read, and the rest of the cycle and the next
        # prompt stay held until the run ends.
        written_first = len(written_while_running([LONG_LINE]))
        for name, launched, last_bytes, presses in WAITING_READS:
            with self.subTest(name), tempfile.TemporaryFile() as output, \
                    tempfile.TemporaryFile() as errors:
                command = LAUNCHED_COMMAND if launched else COMMAND
                program = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=output,
                                           stderr=errors)

                def press():
                    program.stdin.write(LONG_LINE + b"\n")
                    program.stdin.flush()
                    wait_until(self, program.pid,
                               lambda: os.fstat(output.fileno()).st_size >= written_first,
                               f"write the {written_first} bytes of the buffers the line fills")
                    target = self.launched_program(output, program) if launched else program.pid
                    program.stdin.write(last_bytes)
                    program.stdin.flush()
                    # Waiting in the next read, with all it was given taken.
                    input_taken(self, program.pid, program.stdin)
                    if launched:
                        # The launcher waits in its next read of the test's
                        # pipe, having handed everything on. The pipe it
                        # made is kept by the Wine server, so a read of it
                        # shows in Linux as any wait for the server does: a
                        # thread asleep on its own line to the server. Only
                        # quiet tells that the program waits in that read:
                        # every thread of both processes and of the server
                        # asleep at once.
                        quiet(self, program.pid, [program.pid, target],
                              lambda: bytes_in_pipe(program.stdin), reached=lambda held: held == 0)
                    pressed = time.monotonic()
                    for _ in range(presses):
                        os.kill(target, signal.SIGINT)
                    return pressed

                status, took = self.end(program, press, output, errors)
                self.assert_interrupted(status, errors)
                report_time(name, took)
                output.seek(0)
                self.assertEqual(output.read(), whole_run([LONG_LINE]))

    def test_a_write_waiting_on_a_stopped_reader_ends_the_run_once_it_resumes(self):
        # Far more output than a pipe holds, from input that never waits.
        lines = lines_to_outrun(b"Hello", pipe_capacity())
        with tempfile.TemporaryFile() as source, tempfile.TemporaryFile() as errors:
            source.write(b"Hello\n" * lines)
            source.seek(0)
            program = subprocess.Popen(COMMAND, stdin=source, stdout=subprocess.PIPE,
                                       stderr=errors)
            written = []

            def press_then_resume():
                # The pipe is full: the program waits in a write to it.
                writer = waiting_to_write(self, program.pid, program.stdout)
                before = set(threads(program.pid))
                program.send_signal(signal.SIGINT)
                # The handler has come and gone, and the write still waits.
                handled_while_writing(self, program.pid, program.stdout, writer, before)
                resumed = time.monotonic()
                written.append(read_to_end(self, program.stdout))
                return resumed

            status, took = self.end(program, press_then_resume, source, errors)
            self.assert_interrupted(status, errors)
            report_time("a write waiting on a stopped reader, from the reader's return", took)
        # Held output is written out: the run stops where the key found it,
        # after what filled the pipe and well before the input's end.
        whole = cycle(b"Hello") * lines + PROMPT
        self.assertEqual(len(written), 1)
        self.assertGreater(len(written[0]), 4096)
        self.assertLess(len(written[0]), len(whole))
        self.assertEqual(written[0], whole[: len(written[0])])

    def assert_interrupted(self, status, errors):
        """The run ended with the interrupted status and wrote nothing to
        standard error, which a failure shows whole (Wine's report of a crash
        goes there)."""
        errors.seek(0)
        self.assertEqual(errors.read().decode(errors="replace"), "")
        self.assertEqual(status, INTERRUPTED)

    @staticmethod
    def end(program, act, *streams):
        """Runs `act`, which returns the moment from which the end is timed,
        and waits for the program to end. Its status, "still running" if it
        does not end in time, and the seconds it took. However `act` ends, the
        program is ended then, with what it started (whatever else has one
        of the files `streams` or of its pipes for a standard stream)."""
        with ended_on_leaving(program, *streams):
            started = act()
            status = wait_for_end(program)
            if status is None:
                return "still running", None
            return status, time.monotonic() - started

    def launched_program(self, output, launcher):
        """The program the launcher started: under Wine a process of its own."""
        found = processes_writing_to(output, leaving_out=launcher.pid)
        self.assertEqual(len(found), 1, "cannot tell which process the launcher started")
        return found[0]


def shown(text, most=32):
    """The first run of printable ASCII in `text`, up to `most` characters
    and without white space at its ends: what the console shows of it as it
    is, whatever its code page, and within one row."""
    return re.match(rb"[ -~]*", text.lstrip()).group()[:most].strip()


# What the test looks for on the console: the prompt, the label line of the
# line it types, and the label.
PROMPT_SHOWN = shown(PROMPT_TEXT)
LABEL_LINE_SHOWN = shown(LABEL + translate(b"Hello"))
LABEL_SHOWN = shown(LABEL)


@unittest.skipUnless("wine" in os.path.basename(RUNNER), "needs Wine's console on a terminal")
@unittest.skipUnless(PROMPT_SHOWN and LABEL_LINE_SHOWN,
                     "the prompt or the label line shows nothing on the console to look for")
class CtrlCAtTheConsole(unittest.TestCase):
    def setUp(self):
        self.terminal, program_side = os.openpty()
        self.addCleanup(os.close, self.terminal)
        try:
            # The terminal is the program's controlling terminal, as a shell
            # gives it, and one that Wine knows, to set its console up on.
            self.program = subprocess.Popen(
                COMMAND, stdin=program_side, stdout=program_side, stderr=program_side,
                env={**os.environ, "TERM": "xterm"}, start_new_session=True,
                preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
            # The console host that Wine starts for it is on the terminal too.
            self.enterContext(ended_on_leaving(self.program, program_side))
        finally:
            os.close(program_side)
        self.pid = self.program.pid
        self.seen = b""

    def exit_status(self):
        """The program's exit status, or None if it does not end in time."""
        return self.program.wait() if ended_within(self.pid) else None

    def read_until(self, text, count=1, after=0):
        """What the console showed until `text` had appeared `count` times
        past its first `after` bytes."""
        with Limit(self, self.pid, f"show {text!r} (it showed {self.seen!r})") as limit:
            while self.seen.count(text, after) < count:
                if limit.pause([self.terminal], seconds=WAIT):
                    self.seen += os.read(self.terminal, 4096)
                    limit.what = f"show {text!r} (it showed {self.seen!r})"
        return self.seen

    def wait_for_raw_terminal(self):
        """Until Wine's console has taken the terminal over: keys typed before
        would be cooked by the terminal itself (Enter would arrive as 10)."""
        wait_until(self, self.pid, lambda: not termios.tcgetattr(self.terminal)[3] & termios.ICANON,
                   "have Wine's console take the terminal")

    def read_to_end(self):
        self.seen += read_to_end(self, self.terminal)
        return self.seen

    def test_ends_the_dialogue_waiting_for_a_line_with_252_and_no_message(self):
        # Console output is line-buffered: the prompt shows before the read waits.
        self.read_until(PROMPT_SHOWN)
        self.wait_for_raw_terminal()
        os.write(self.terminal, b"Hello\r")
        # The label line, and the next prompt after it.
        label_line = self.read_until(LABEL_LINE_SHOWN).index(LABEL_LINE_SHOWN)
        before_the_key = len(self.read_until(PROMPT_SHOWN, after=label_line))
        # Waiting for the next line. The console host reads the terminal and
        # hands the program its line through the Wine server, so the
        # program's read shows in Linux as any wait for the server does: only
        # quiet tells that it waits there. Once the console has shown the
        # prompt, every thread of the program, of the console host and of
        # the server asleep at once.
        quiet(self, self.pid, processes_on_terminal_of(self.pid))
        pressed = time.monotonic()
        os.write(self.terminal, b"\x03")
        self.assertEqual(self.exit_status(), INTERRUPTED)
        report_time("Wine's console on a terminal", time.monotonic() - pressed)
        after = self.read_to_end()[before_the_key:]
        self.assertNotIn(b"xox.exe", after)
        if LABEL_SHOWN:  # a label that shows nothing leaves no label line to see
            self.assertNotIn(LABEL_SHOWN, after)


if __name__ == "__main__":
    unittest.main()
