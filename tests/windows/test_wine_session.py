"""The Wine session that the Windows tests run in (wine_session.sh), here in
a prefix of its own: however start finds the prefix, it leaves a server that
stays with no program running, longer than one that is not persistent would,
and stop ends that server with every process of the prefix."""

import contextlib
import os
import subprocess
import tempfile
import time
import unittest

from process_state import (WAIT, ended_on_leaving, input_taken, kill_and_wait, wait_for_end,
                           wine_server)
from program import COMMAND, RUNNER

SESSION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wine_session.sh")
# Seconds with no program in the prefix: well beyond the few by which a
# server that is not persistent outlives its last program (it ends the
# prefix's services after 3 s unless told otherwise, and then itself).
IDLE = 10
# Seconds that start or stop may take, an upper bound only: making a prefix
# takes some ten seconds here under the emulator of the 32-bit Wine.
SESSION_LIMIT = 180
LOOK = 0.01  # seconds between two looks for the processes of the prefix


def processes_of(prefix):
    """The running processes whose WINEPREFIX is `prefix`: the server, the
    services and the programs of a session there, each started with it in
    its environment or given it by the one that started it."""
    return [int(entry) for entry in os.listdir("/proc")
            if entry.isdigit() and runs_in(entry, prefix)]


def runs_in(pid, prefix):
    """Whether the process runs with `prefix` as its WINEPREFIX."""
    try:
        # Empty for a process that has ended and waits to be reaped.
        with open(f"/proc/{pid}/environ", "rb") as environment:
            return b"WINEPREFIX=" + os.fsencode(prefix) in environment.read().split(b"\0")
    except OSError:  # gone, or not ours
        return False


def commands(pids):
    """What each process runs, for a failure's message."""
    shown = []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as command:
                shown.append(command.read().replace(b"\0", b" ").decode(errors="replace").strip())
        except OSError:
            continue
    return shown


@unittest.skipUnless("wine" in os.path.basename(RUNNER), "a session of Wine's")
class Session(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.prefix = os.path.join(folder.name, "prefix")  # made by the first start
        self.environment = {**os.environ, "WINEPREFIX": self.prefix}
        self.addCleanup(self.end_everything)

    def session(self, action):
        result = subprocess.run(["sh", SESSION, action, RUNNER], env=self.environment,
                                stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=SESSION_LIMIT)
        self.assertEqual(result.returncode, 0,
                         f"{action} failed: {result.stderr.decode(errors='replace')}")

    def program_waiting_for_input(self):
        """The program started in the prefix with no session, waiting for its
        first line: the server it runs with is the one that Wine starts for a
        program, which leaves soon after its last one."""
        program = subprocess.Popen(COMMAND, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, env=self.environment)
        return ended_on_leaving(program)

    def test_start_leaves_a_server_that_stays_with_no_program_until_stop_ends_everything(self):
        # In turn, each case leaving the prefix to the next as it found it.
        cases = [("a prefix not made yet", contextlib.nullcontext),
                 ("a prefix made, with no server", contextlib.nullcontext),
                 ("a server that a program in the prefix started", self.program_waiting_for_input)]
        for name, before in cases:
            with self.subTest(name), before() as program:
                if program is not None:
                    input_taken(self, program.pid, program.stdin)
                    self.assertIsNotNone(wine_server(self.prefix),
                                         "no Wine server found for the program")
                self.session("start")
                server = wine_server(self.prefix)
                self.assertIsNotNone(server, "no Wine server runs for the prefix after start")
                if program is not None:
                    # Whatever start did with it, the program is gone now, and
                    # with it what would keep a server that is not persistent.
                    program.stdin.close()
                    self.assertIsNotNone(wait_for_end(program), "the program runs on")
                time.sleep(IDLE)  # the idle time is the point, not a wait for a state
                self.assertEqual(wine_server(self.prefix), server,
                                 f"the session's server did not stay {IDLE} s with no program")
                self.session("stop")
                self.assert_all_end()

    def assert_all_end(self):
        """Waits until no process of the prefix runs, WAIT seconds at most."""
        deadline = time.monotonic() + WAIT
        while left := processes_of(self.prefix):
            if time.monotonic() >= deadline:
                self.fail(f"still running {WAIT} s after stop: {commands(left)}")
            time.sleep(LOOK)

    def end_everything(self):
        """What a failure leaves of the prefix: stopped, and whatever still
        runs killed, so that nothing of it outlives the test."""
        subprocess.run(["sh", SESSION, "stop", RUNNER], env=self.environment,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=SESSION_LIMIT)
        handles = []
        try:
            for pid in processes_of(self.prefix):
                try:
                    handle = os.pidfd_open(pid)
                except ProcessLookupError:  # ended meanwhile
                    continue
                handles.append(handle)
                # Looked at again once the handle keeps to the process: its
                # number may have gone to another meanwhile.
                if not runs_in(pid, self.prefix):
                    handles.pop()
                    os.close(handle)
            kill_and_wait(handles)
        finally:
            for handle in handles:
                os.close(handle)


if __name__ == "__main__":
    unittest.main()
