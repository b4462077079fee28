#!/usr/bin/env python3
"""Prints the resident memory xox holds while it translates short lines, after
a long line and without one, from a file into a pipe: what a long line leaves
behind once the dialogue has moved on.

Each run's standard input is a file; its resident memory (VmRSS) is sampled
from /proc while the file's read position lies past the long line, and the
largest sample is printed beside the run's peak (VmHWM). Needs python3 and a
built xox (build/release/xox, or --xox PATH).
"""

import argparse
import os
import subprocess
import sys
import tempfile
import threading
import time

MIB = 1 << 20


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise LookupError(field)


def read_position(pid):
    with open(f"/proc/{pid}/fdinfo/0") as info:
        for line in info:
            if line.startswith("pos:"):
                return int(line.split()[1])
    raise LookupError("pos")


def drain(pipe):
    while pipe.read(1 << 16):
        pass


def measure(xox, given, short_from):
    """The largest VmRSS sampled once the read position is past `short_from`,
    the run's VmHWM, and the number of samples, in KiB."""
    process = subprocess.Popen(["xox"], executable=xox, stdin=given, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    reader = threading.Thread(target=drain, args=(process.stdout,))
    reader.start()
    resident, peak, samples = 0, 0, 0
    try:
        while process.poll() is None:
            try:
                position = read_position(process.pid)
                rss = status_kib(process.pid, "VmRSS")
                peak = status_kib(process.pid, "VmHWM")
            except (OSError, LookupError):
                break  # ended between two looks
            # Past the long line by more than a read, and short of the end.
            if short_from + 4096 < position < os.fstat(given.fileno()).st_size - 4096:
                resident = max(resident, rss)
                samples += 1
            time.sleep(0.002)
    finally:
        process.wait()
        reader.join()
    return resident, peak, samples


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--xox", default="build/release/xox")
    parser.add_argument("--line-mib", type=int, default=64)
    parser.add_argument("--short-lines", type=int, default=2_000_000)
    arguments = parser.parse_args()
    short_lines = b"a short line\n" * arguments.short_lines
    long_line = b"b" * (arguments.line_mib * MIB) + b"\n"
    print(f"{arguments.short_lines} short lines from a file into a pipe, resident memory "
          "in KiB while they are translated (largest sample) and the run's peak")
    for name, head in [(f"after a {arguments.line_mib} MiB line", long_line),
                       ("short lines only", b"")]:
        with tempfile.TemporaryFile() as given:
            given.write(head + short_lines)
            given.seek(0)
            resident, peak, samples = measure(arguments.xox, given, len(head))
        print(f"{name:>24}: resident {resident:>8} KiB, peak {peak:>8} KiB "
              f"({samples} samples)")
        if samples == 0:
            sys.exit("no sample fell among the short lines: give more of them")


if __name__ == "__main__":
    main()
