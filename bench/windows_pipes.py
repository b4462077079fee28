#!/usr/bin/env python3
"""Times the Windows program under Wine against the calls alone: a trivial
Windows program that makes the same 512-byte `_read` calls and two `_write`
calls per read (windows_call_floor.cpp), side by side in one run. Standard
input comes from a file, through a pipe made outside Wine (`cat input |`),
and through a pipe made by a Windows program: the launcher
(windows_launcher.cpp) makes it with CreatePipe, starts the program with it and
feeds it the file, as the command prompt would. The launcher starts the
program in all three cases and times it inside Wine, from its start to its
end, leaving Wine's own start out.

Inputs: about 10 MB of prose lines (make_input.py) and the same bytes as one
line. Each round runs every case of xox.exe and of the calls alone, each pair
back to back in an order that alternates from round to round, so that both
meet the same load; standard output goes to a file, and the first round
checks that xox.exe wrote the same bytes whatever its input came through.

Last, CPU while input trickles in: 500 short lines, 4 ms apart, through a
pipe made outside Wine, to xox.exe and to the calls alone, each program's own
processor time (user and system, from the kernel) from its first read on.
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

PATHS = ["from a file", "pipe made outside Wine", "pipe made by a Windows program"]
TRICKLE_LINES = 500
TRICKLE_GAP = 0.004  # seconds


def make_inputs(directory, size):
    prose = directory / "prose"
    with prose.open("wb") as out:
        subprocess.run([sys.executable, str(BENCH / "make_input.py"), "--bytes", str(size)],
                       stdout=out, check=True)
    one_line = directory / "one-line"
    one_line.write_bytes(prose.read_bytes().replace(b"\n", b" ").rstrip(b" ") + b"\n")
    return [("prose lines", prose), ("one line", one_line)]


def timed(runner, launcher, program, stdin_path, output_path, path):
    """Seconds the program ran, as the launcher saw it inside Wine. Both
    programs end with status 1 at the end of their input."""
    command = [runner, launcher, "--time"]
    if path != "pipe made by a Windows program":
        command.append("--pass-input")
    command.append(program)
    with open(stdin_path, "rb") as source, open(output_path, "wb") as output:
        if path == "pipe made outside Wine":
            feeder = subprocess.Popen(["cat"], stdin=source, stdout=subprocess.PIPE)
            run = subprocess.run(command, stdin=feeder.stdout, stdout=output,
                                 stderr=subprocess.PIPE, check=False)
            feeder.stdout.close()
            feeder.wait()
        else:
            run = subprocess.run(command, stdin=source, stdout=output, stderr=subprocess.PIPE,
                                 check=False)
    if run.returncode != 1:
        sys.exit(f"windows_pipes: {Path(program).name} ended with status {run.returncode}, not 1")
    # The program's diagnostic line comes first; the launcher's time last.
    return float(run.stderr.splitlines()[-1])


def same_bytes(first, second):
    return subprocess.run(["cmp", "-s", str(first), str(second)], check=False).returncode == 0


def measure(runner, launcher, programs, inputs, rounds, work):
    times = {}
    for round_number in range(rounds):
        for name, stdin_path in inputs:
            for path in PATHS:
                order = programs if round_number % 2 == 0 else programs[::-1]
                for label, program in order:
                    output = work / f"out-{label}-{PATHS.index(path)}"
                    seconds = timed(runner, launcher, program, stdin_path, output, path)
                    times.setdefault((name, path, label), []).append(seconds)
            if round_number == 0:
                outputs = [work / f"out-xox-{index}" for index in range(len(PATHS))]
                if not all(same_bytes(outputs[0], other) for other in outputs[1:]):
                    sys.exit(f"windows_pipes: {name}: xox.exe wrote other bytes through a pipe")
    return times


def trickle_cpu(runner, program, work):
    """Processor seconds of the program while the lines trickle in."""
    line = b"The quick brown fox jumps over the lazy dog.\n"
    with open(work / "out-trickle", "wb") as output:
        started = subprocess.Popen([runner, program], stdin=subprocess.PIPE, stdout=output,
                                   stderr=subprocess.DEVNULL)
        # Wine's start is left out: the program is waiting in its first read
        # once it has used no processor time for a while.
        before = settled_cpu(started.pid)
        for _ in range(TRICKLE_LINES):
            started.stdin.write(line)
            started.stdin.flush()
            time.sleep(TRICKLE_GAP)
        started.stdin.close()
        _, status, usage = os.wait4(started.pid, 0)
        started.returncode = os.waitstatus_to_exitcode(status)
    if started.returncode != 1:
        sys.exit(f"windows_pipes: {Path(program).name} ended with status {started.returncode}")
    return usage.ru_utime + usage.ru_stime - before


def settled_cpu(pid):
    """The process's processor seconds once they stop growing."""
    ticks = os.sysconf("SC_CLK_TCK")
    last = None
    while True:
        time.sleep(0.5)
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        now = (int(fields[11]) + int(fields[12])) / ticks
        if now == last:
            return now
        last = now


def seconds(values):
    return f"{statistics.median(values):.2f} s ({min(values):.2f} to {max(values):.2f})"


def report(label, inputs, times, rounds, cpu, loads):
    print(f"### {label}\n")
    print(f"Medians of {rounds} rounds, fastest to slowest in brackets, as the launcher timed "
          f"the program inside Wine; load average {loads[0]:.1f} before, {loads[1]:.1f} "
          "after.\n")
    print("| input | standard input | xox.exe | calls alone | xox.exe / calls alone |")
    print("|---|---|---:|---:|---:|")
    for name, _ in inputs:
        for path in PATHS:
            xox = times[(name, path, "xox")]
            floor = times[(name, path, "floor")]
            ratios = [mine / theirs for mine, theirs in zip(xox, floor)]
            print(f"| {name} | {path} | {seconds(xox)} | {seconds(floor)} | "
                  f"{statistics.median(xox) / statistics.median(floor):.2f} "
                  f"({min(ratios):.2f} to {max(ratios):.2f} paired) |")
    xox, floor = cpu["xox"], cpu["floor"]
    print(f"| {TRICKLE_LINES} lines {TRICKLE_GAP * 1000:.0f} ms apart, CPU | pipe made outside "
          f"Wine | {seconds(xox)} | {seconds(floor)} | "
          f"{statistics.median(xox) / statistics.median(floor):.2f} |")
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--xox", required=True, help="the Windows program")
    parser.add_argument("--floor", required=True, help="the calls alone, built for Windows")
    parser.add_argument("--launcher", required=True, help="the launcher, built for Windows")
    parser.add_argument("--runner", required=True, help="the Wine loader that runs them")
    parser.add_argument("--prefix", required=True, help="the Wine prefix to run them in")
    parser.add_argument("--label", default="xox.exe")
    parser.add_argument("--bytes", type=int, default=10_000_000, help="size of each input")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cpu-rounds", type=int, default=3)
    arguments = parser.parse_args()

    os.environ.update(WINEPREFIX=os.path.abspath(arguments.prefix), WINEDEBUG="-all",
                      WINEDLLOVERRIDES="mscoree,mshtml=")
    programs = [("xox", arguments.xox), ("floor", arguments.floor)]
    work = Path(tempfile.mkdtemp(prefix="xox-windows-pipes-"))
    # One Wine session for every run, as in the tests: otherwise each run
    # would start and stop a server of its own.
    subprocess.run(["sh", str(WINE_SESSION), "start", arguments.runner], check=True)
    try:
        inputs = make_inputs(work, arguments.bytes)
        before = os.getloadavg()[0]
        times = measure(arguments.runner, arguments.launcher, programs, inputs,
                        arguments.rounds, work)
        cpu = {}
        for round_number in range(arguments.cpu_rounds):
            order = programs if round_number % 2 == 0 else programs[::-1]
            for label, program in order:
                cpu.setdefault(label, []).append(trickle_cpu(arguments.runner, program, work))
        report(arguments.label, inputs, times, arguments.rounds, cpu,
               (before, os.getloadavg()[0]))
    finally:
        subprocess.run(["sh", str(WINE_SESSION), "stop", arguments.runner], check=False)
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
