"""The waits the Windows tests make, on plain Linux processes: a wait fails at
once, saying how, when the program it waits for ends, quiet is the state of
every thread, not a time, and a console event is handled while a write waits
once the thread started for it has come and gone; and a test that fails ends
what its program started."""

import itertools
import os
import select
import signal
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

import process_state
from process_state import (ended_on_leaving, handled_while_writing, kill_and_wait, quiet,
                           read_to_end, threads, wait_until, waiting_to_write)

# What Wine does with a SIGINT, in Python: the thread the signal reaches starts
# a thread for the handler and goes on with what it did. The handler's thread
# notes in the file named first that it has run, and ends. The write waits on
# the main thread, or on a thread of its own ("aside") while the main thread,
# which the signal reaches, waits for signals.
LIKE_WINE = """
import os, signal, sys, threading, time
note = open(sys.argv[1], "w")
def handler():
    time.sleep(0.2)  # lives a while, as Wine's thread does
    note.write("handled")
    note.flush()
signal.signal(signal.SIGINT, lambda *_: threading.Thread(target=handler).start())
def write():
    while True:
        os.write(1, b"x" * 65536)
if sys.argv[2] == "aside":
    threading.Thread(target=write).start()
    while True:
        signal.pause()
write()
"""


class Waits(unittest.TestCase):
    def start(self, script):
        program = subprocess.Popen(["sh", "-c", script])
        self.addCleanup(program.wait)
        self.addCleanup(program.kill)
        return program

    def test_a_wait_fails_at_once_saying_how_the_program_ended(self):
        # The limit is far beyond the program's life: only its end can cut
        # the wait short, and the message tells the two apart.
        for script, told in [("exit 3", "the program ended with status 3 while"),
                             ("kill -KILL $$", "the program was ended by SIGKILL while")]:
            with self.subTest(script):
                program = self.start(script)
                with self.assertRaises(AssertionError) as failure:
                    wait_until(self, program.pid, lambda: False, "do what never comes")
                self.assertIn(told, str(failure.exception))
                # Left for the test to reap, with its status.
                self.assertEqual(program.wait(), 3 if script == "exit 3" else -9)

    def test_quiet_needs_every_thread_asleep(self):
        # A program that sleeps is quiet as soon as the Wine server sleeps
        # too; one that never sleeps never is, however long the wait.
        asleep = self.start("exec sleep 1000")
        quiet(self, asleep.pid, [asleep.pid])
        busy = self.start("exec yes >/dev/null")
        with mock.patch.object(process_state, "WAIT", 2), \
                self.assertRaises(AssertionError) as failure:
            quiet(self, busy.pid, [busy.pid])
        self.assertIn("within 2 s", str(failure.exception))
        # The Wine server's threads count as well: a program asleep while the
        # server works for it is not quiet.
        with mock.patch.object(process_state, "WAIT", 2), \
                mock.patch.object(process_state, "wine_server", lambda: busy.pid), \
                self.assertRaises(AssertionError):
            quiet(self, asleep.pid, [asleep.pid])

    def test_quiet_waits_for_the_watched_value(self):
        asleep = self.start("exec sleep 1000")
        values = itertools.count()
        # A value that changes at every look is never settled on.
        with mock.patch.object(process_state, "WAIT", 2), self.assertRaises(AssertionError):
            quiet(self, asleep.pid, [asleep.pid], lambda: next(values))
        with mock.patch.object(process_state, "WAIT", 2), self.assertRaises(AssertionError):
            quiet(self, asleep.pid, [asleep.pid], lambda: 1, reached=lambda value: value == 0)
        quiet(self, asleep.pid, [asleep.pid], lambda: 0, reached=lambda value: value == 0)

    def test_a_write_is_handled_once_the_handler_thread_has_come_and_gone(self):
        for writer_thread in ["main", "aside"]:
            with self.subTest(writer_thread), tempfile.NamedTemporaryFile("r") as note:
                program = subprocess.Popen([sys.executable, "-c", LIKE_WINE, note.name,
                                            writer_thread], stdout=subprocess.PIPE)
                self.addCleanup(program.stdout.close)
                self.addCleanup(program.wait)
                self.addCleanup(program.kill)
                writer = waiting_to_write(self, program.pid, program.stdout)
                before = set(threads(program.pid))
                program.send_signal(signal.SIGINT)
                handled_while_writing(self, program.pid, program.stdout, writer, before)
                self.assertEqual(note.read(), "handled")


class Ending(unittest.TestCase):
    def test_a_failure_ends_the_child_and_what_shares_its_streams_and_nothing_else(self):
        # The child starts a process that it does not wait for, as a Windows
        # program under Wine starts another, with one of its streams; a
        # process of the test's that shares none is left alone.
        unrelated = subprocess.Popen(["sleep", "1000"], stdin=subprocess.DEVNULL)
        self.addCleanup(unrelated.wait)
        self.addCleanup(unrelated.kill)
        for shared in ["a file of the test's", "a pipe of the child's"]:
            with self.subTest(shared), tempfile.TemporaryFile() as output:
                told, telling = os.pipe()
                self.addCleanup(os.close, told)
                child = subprocess.Popen(
                    ["sh", "-c", f"sleep 1000 {telling}>&- & echo $! >&{telling}; "
                                 f"exec sleep 1000 {telling}>&-"],
                    stdin=subprocess.DEVNULL, pass_fds=[telling],
                    stdout=output if shared == "a file of the test's" else subprocess.PIPE)
                self.addCleanup(child.wait)
                self.addCleanup(child.kill)
                os.close(telling)
                started = os.pidfd_open(int(read_to_end(self, told)))
                self.addCleanup(os.close, started)
                self.addCleanup(kill_and_wait, [started])
                streams = [output] if shared == "a file of the test's" else []
                with self.assertRaises(AssertionError), ended_on_leaving(child, *streams):
                    self.fail("the test's failure")
                self.assertIsNotNone(child.returncode, "the child is not reaped")
                self.assertTrue(child.stdout is None or child.stdout.closed,
                                "its pipe is left open")
                self.assertTrue(select.select([started], [], [], 0)[0], "what it started runs on")
                self.assertIsNone(unrelated.poll(), "a process that shares nothing was ended")

    def test_the_null_device_is_refused(self):
        # Every Wine server and service writes there.
        child = subprocess.Popen(["true"])
        self.addCleanup(child.wait)
        with open(os.devnull, "wb") as null, self.assertRaises(ValueError):
            with ended_on_leaving(child, null):
                pass


if __name__ == "__main__":
    unittest.main()
