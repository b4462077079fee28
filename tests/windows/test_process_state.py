"""The waits the Windows tests make, on plain Linux processes: a wait fails at
once, saying how, when the program it waits for ends, and quiet is the state
of every thread, not a time."""

import itertools
import subprocess
import unittest
from unittest import mock

import process_state
from process_state import quiet, wait_until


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


if __name__ == "__main__":
    unittest.main()
