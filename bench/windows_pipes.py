#!/usr/bin/env python3
"""Times the Windows program under Wine with standard input from a file and
through a pipe, side by side in one run, and prints the pipe-to-file ratio.

Inputs: about 10 MB of prose lines (make_input.py) and the same bytes as one
line. Each round runs the file case and the pipe case one after the other, in
an order that alternates from round to round, so that both meet the same load;
standard output goes to a file in both cases, and the two outputs must be the
same bytes. Times are wall times of whole runs, Wine's start included, which
the empty-input row shows on its own.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

BENCH = Path(__file__).resolve().parent
WINE_SESSION = BENCH.parent / "tests" / "windows" / "wine_session.sh"


def make_inputs(directory, size):
    prose = directory / "prose"
    with prose.open("wb") as out:
        subprocess.run([sys.executable, str(BENCH / "make_input.py"), "--bytes", str(size)],
                       stdout=out, check=True)
    one_line = directory / "one-line"
    one_line.write_bytes(prose.read_bytes().replace(b"\n", b" ").rstrip(b" ") + b"\n")
    empty = directory / "empty"
    empty.write_bytes(b"")
    return [("prose lines", prose), ("one line", one_line), ("no input (Wine's start)", empty)]


def timed(command, stdin_path, output_path, through_pipe):
    """Wall time of one run; its exit status must be 1, the end of input."""
    with open(stdin_path, "rb") as source, open(output_path, "wb") as output:
        start = time.monotonic()
        if through_pipe:
            feeder = subprocess.Popen(["cat"], stdin=source, stdout=subprocess.PIPE)
            program = subprocess.run(command, stdin=feeder.stdout, stdout=output,
                                     stderr=subprocess.DEVNULL, check=False)
            feeder.stdout.close()
            feeder.wait()
        else:
            program = subprocess.run(command, stdin=source, stdout=output,
                                     stderr=subprocess.DEVNULL, check=False)
        elapsed = time.monotonic() - start
    if program.returncode != 1:
        sys.exit(f"windows_pipes: {command[-1]} ended with status {program.returncode}, not 1")
    return elapsed


def same_bytes(first, second):
    return subprocess.run(["cmp", "-s", str(first), str(second)], check=False).returncode == 0


def measure(command, inputs, rounds, work):
    rows = []
    for name, path in inputs:
        times = {"file": [], "pipe": []}
        for round_number in range(rounds):
            order = ("file", "pipe") if round_number % 2 == 0 else ("pipe", "file")
            for case in order:
                output = work / f"out-{case}"
                times[case].append(timed(command, path, output, through_pipe=case == "pipe"))
            if round_number == 0 and not same_bytes(work / "out-file", work / "out-pipe"):
                sys.exit(f"windows_pipes: {name}: the pipe run wrote other bytes than the file run")
        rows.append((name, path.stat().st_size, times))
    return rows


def seconds(values):
    return f"{statistics.median(values):.2f} s ({min(values):.2f} to {max(values):.2f})"


def report(label, rows, rounds, loads):
    print(f"### {label}\n")
    print(f"Medians of {rounds} rounds each, fastest to slowest in brackets; load average "
          f"{loads[0]:.1f} before, {loads[1]:.1f} after.\n")
    print("| input | bytes | from a file | through a pipe | pipe / file |")
    print("|---|---:|---:|---:|---:|")
    for name, size, times in rows:
        ratio = statistics.median(times["pipe"]) / statistics.median(times["file"])
        print(f"| {name} | {size:,} | {seconds(times['file'])} | {seconds(times['pipe'])} "
              f"| {ratio:.2f} |")
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--xox", required=True, help="the Windows program")
    parser.add_argument("--runner", required=True, help="the Wine loader that runs it")
    parser.add_argument("--prefix", required=True, help="the Wine prefix to run it in")
    parser.add_argument("--label", default="xox.exe")
    parser.add_argument("--bytes", type=int, default=10_000_000, help="size of each input")
    parser.add_argument("--rounds", type=int, default=5)
    arguments = parser.parse_args()

    os.environ.update(WINEPREFIX=os.path.abspath(arguments.prefix), WINEDEBUG="-all",
                      WINEDLLOVERRIDES="mscoree,mshtml=")
    command = [arguments.runner, arguments.xox]
    work = Path(tempfile.mkdtemp(prefix="xox-windows-pipes-"))
    # One Wine session for every run, as in the tests: otherwise each run
    # would start and stop a server of its own.
    subprocess.run(["sh", str(WINE_SESSION), "start", arguments.runner], check=True)
    try:
        inputs = make_inputs(work, arguments.bytes)
        before = os.getloadavg()[0]
        rows = measure(command, inputs, arguments.rounds, work)
        report(arguments.label, rows, arguments.rounds, (before, os.getloadavg()[0]))
    finally:
        subprocess.run(["sh", str(WINE_SESSION), "stop", arguments.runner], check=False)
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
