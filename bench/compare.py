#!/usr/bin/env python3
"""Times xox beside the tools a user would reach for instead, and beside the
floor that its read and write calls set: dd making as many reads and writes
of the same sizes, a program making as many calls and nothing else, and one
replaying xox's own calls, recorded with strace, in their order and sizes.

Every command produces the same bytes as xox for the same input: the prompt,
label and empty lines, the translated lines, and 13 10 line ends. The input
ends its lines with a line feed alone, so the peers need not drop 13s; xox
is timed on the same lines with 13 10 ends too, which it reads as the same.
Prints Markdown tables of medians and writes them, with a data file for the
chart, to the output directory.
"""

import argparse
import math
import os
import platform
import re
import shlex
import statistics
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import make_input

CONSONANTS = "bcdfghjklmnpqrstvwxzBCDFGHJKLMNPQRSTVXZW"
# Each input line gives a prompt line, the label and translation, and an empty
# line; the end of input gives one more prompt line.
SED_SCRIPT = (
    f"s/[{CONSONANTS}]/&o&/g; "
    r"s/^/Write your string: \r\nTranslated: /; s/$/\r\n\r/; $s/$/\nWrite your string: \r/"
)
PERL_SCRIPT = (
    f"s/([{CONSONANTS}])/${{1}}o${{1}}/g; "
    r's/\n/\r\n\r\n/; s/^/Write your string: \r\nTranslated: /; '
    r'$_ .= "Write your string: \r\n" if eof'
)
STDIN_BUFFER = 512
# The rows of the tables, in order.
COMMANDS = ("xox", "sed -E", "perl -pe", "dd floor", "calls replayed", "calls alone")
# A call on a standard descriptor as strace shows it with -s 0:
# read(0, ""..., 512) = 512
TRACED_CALL = re.compile(r'^(read|write)\(([012]), .*, (\d+)\)\s+= ')
MIB = 1 << 20


def sh(command):
    """Runs a shell command in the C locale, so that every tool sees bytes."""
    environment = dict(os.environ, LC_ALL="C")
    return subprocess.run(["bash", "-c", command], env=environment, check=False)


def q(path):
    return shlex.quote(str(path))


class Workload:
    """The input file, xox's output for it, and the commands to compare."""

    def __init__(self, xox, call_floor, call_replay, work, input_path):
        self.xox = xox
        self.call_floor = call_floor
        self.call_replay = call_replay
        self.work = work
        self.input = input_path
        self.crlf_input = work / "input-crlf.txt"
        self.crlf_input.write_bytes(input_path.read_bytes().replace(b"\n", b"\r\n"))
        self.expected = work / "expected.out"
        self.out = work / "out"

    def tools(self):
        return {
            "xox": f"{q(self.xox)} 2>/dev/null",
            "sed -E": f"sed -E {q(SED_SCRIPT)}",
            "perl -pe": f"perl -pe {q(PERL_SCRIPT)}",
        }

    def prepare(self):
        """Makes the expected output, checks the peers against it and counts
        xox's read and write calls, which set the floor."""
        sh(f"{q(self.xox)} <{q(self.input)} >{q(self.expected)} 2>/dev/null")
        for name, command in self.tools().items():
            sh(f"{command} <{q(self.input)} >{q(self.out)}")
            if not same_bytes(self.out, self.expected):
                sys.exit(f"{name} does not produce xox's output")
        sh(f"{q(self.xox)} <{q(self.crlf_input)} >{q(self.out)} 2>/dev/null")
        if not same_bytes(self.out, self.expected):
            sys.exit("xox does not read 13 10 line ends as line feeds")
        self.replayed = {}
        for medium in ("file", "pipe"):
            calls = record_calls(self.xox, self.input, self.work, medium)
            self.replayed[medium] = self.work / f"calls-{medium}.bin"
            write_calls(calls, self.replayed[medium])
            if medium == "file":
                self.reads = sum(1 for kind, fd, _ in calls if (kind, fd) == ("read", 0))
                self.writes = sum(1 for kind, fd, _ in calls if (kind, fd) == ("write", 1))
            else:
                self.pipe_calls = len(calls)
        size = self.output_bytes = self.expected.stat().st_size
        self.block = math.ceil(size / self.writes)
        self.floor_writes = math.ceil(size / self.block)

    def cases(self):
        """(name, command, output file or None) for every timed command."""
        cases = []
        floor_in = f"dd if={q(self.input)} of=/dev/null bs={STDIN_BUFFER} status=none"
        floor_out = f"dd if={q(self.expected)} bs={self.block} status=none"
        for name, command in self.tools().items():
            cases.append((f"{name}, file", f"{command} <{q(self.input)} >{q(self.out)}", self.out))
        cases.append(("xox on 13 10, file",
                      f"{q(self.xox)} <{q(self.crlf_input)} >{q(self.out)} 2>/dev/null", self.out))
        calls_alone = f"{q(self.call_floor)} {self.writes} {self.block}"
        cases.append(
            ("dd floor, file", f"{floor_in}; {floor_out} of={q(self.out)}", self.out))
        cases.append(("calls replayed, file",
                      f"{q(self.call_replay)} {q(self.replayed['file'])} <{q(self.input)} "
                      f">{q(self.out)} 2>/dev/null", self.out))
        cases.append(
            ("calls alone, file", f"{calls_alone} <{q(self.input)} >{q(self.out)}", self.out))
        for name, command in self.tools().items():
            cases.append((f"{name}, pipe", f"cat {q(self.input)} | {command} | cat >/dev/null", None))
        cases.append(("xox on 13 10, pipe",
                      f"cat {q(self.crlf_input)} | {q(self.xox)} 2>/dev/null | cat >/dev/null", None))
        cases.append(("dd floor, pipe",
                      f"cat {q(self.input)} | dd of=/dev/null bs={STDIN_BUFFER} status=none; "
                      f"{floor_out} | cat >/dev/null", None))
        cases.append(("calls replayed, pipe",
                      f"cat {q(self.input)} | {q(self.call_replay)} {q(self.replayed['pipe'])} "
                      f"2>/dev/null | cat >/dev/null", None))
        cases.append(("calls alone, pipe",
                      f"cat {q(self.input)} | {calls_alone} | cat >/dev/null", None))
        return cases

    def peak_memory(self, name):
        """Peak resident memory in KiB of the tool itself, from a file and
        through pipes."""
        command = self.tools()[name]
        peaks = {}
        report = self.work / "time.txt"
        measured = f"/usr/bin/time -o {q(report)} -f %M {command}"
        for medium, line in (("file", f"{measured} <{q(self.input)} >{q(self.out)}"),
                             ("pipe", f"cat {q(self.input)} | {measured} | cat >/dev/null")):
            sh(line)
            peaks[medium] = int(report.read_text().split()[-1])
        return peaks


def same_bytes(a, b):
    return sh(f"cmp -s {q(a)} {q(b)}").returncode == 0


def record_calls(xox, input_path, work, medium):
    """xox's read and write calls on the standard descriptors, in order, as
    (kind, descriptor, size asked for), from a run from a file to a file or
    through pipes. The loader's reads of the libraries are left out."""
    trace = work / f"trace-{medium}.txt"
    traced = f"strace -s 0 -e trace=read,write -o {q(trace)} {q(xox)}"
    if medium == "file":
        sh(f"{traced} <{q(input_path)} >{q(work / 'traced.out')} 2>/dev/null")
    else:
        sh(f"cat {q(input_path)} | {traced} 2>/dev/null | cat >/dev/null")
    calls = []
    with trace.open() as lines:
        for line in lines:
            match = TRACED_CALL.match(line)
            if match:
                calls.append((match[1], int(match[2]), int(match[3])))
    return calls


def write_calls(calls, path):
    """The calls as call_replay.cpp reads them: a 32-bit word each, the size
    in the low 16 bits, the descriptor in the next 8, 1 above for a write."""
    with path.open("wb") as out:
        for kind, descriptor, size in calls:
            out.write(struct.pack("<I", size | descriptor << 16 | (kind == "write") << 24))


def timed(command, output):
    if output is not None and output.exists():
        output.unlink()  # a file left from the last run would be truncated inside the timing
    start = time.perf_counter()
    sh(command)
    return time.perf_counter() - start


def timings(cases, repetitions):
    """Every case's wall times. Runs every case once per round, round after
    round, so that drift in the machine's speed spreads over all of them alike."""
    times = {name: [] for name, _, _ in cases}
    for _ in range(repetitions):
        for name, command, output in cases:
            times[name].append(timed(command, output))
    return times


def medians(times):
    return {name: statistics.median(values) for name, values in times.items()}


LONG_LINES = (("prose", 16), ("prose", 64), ("consonants", 64))


def long_lines(xox, work, repetitions):
    """Median time and peak memory for one line of 16 and of 64 MiB: prose,
    and consonants only (the longest translation)."""
    prose = b"".join(make_input.lines(7, 64 * MIB + 1000)).replace(b"\n", b" ")
    out = work / "line.out"
    cases = []
    for kind, mebibytes in LONG_LINES:
        source = prose if kind == "prose" else b"bcdfg" * (64 * MIB // 5 + 1)
        path = work / f"line-{kind}-{mebibytes}.txt"
        path.write_bytes(source[: mebibytes * MIB] + b"\n")
        cases.append(((kind, mebibytes), f"{q(xox)} <{q(path)} >{q(out)} 2>/dev/null", out))
    times = medians(timings(cases, repetitions))
    rows = []
    report = work / "time.txt"
    for name, command, _ in cases:
        sh(f"/usr/bin/time -o {q(report)} -f %M {command}")
        rows.append((*name, times[name], int(report.read_text().split()[-1])))
    return rows


def machine():
    model = "unknown processor"
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} cores, Linux {platform.release()}"


def main():
    here = Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--xox", required=True, type=Path, help="the built program")
    parser.add_argument("--call-floor", required=True, type=Path,
                        help="the program that makes xox's calls alone (xox_call_floor)")
    parser.add_argument("--call-replay", required=True, type=Path,
                        help="the program that replays xox's recorded calls (xox_call_replay)")
    parser.add_argument("--output", required=True, type=Path, help="directory for the results")
    parser.add_argument("--bytes", type=int, default=50_000_000, help="size of the input")
    parser.add_argument("--repetitions", type=int, default=7)
    parser.add_argument("--work", type=Path, help="scratch directory (default: a temporary one)")
    arguments = parser.parse_args()
    xox = arguments.xox.resolve()
    arguments.output.mkdir(parents=True, exist_ok=True)

    with tempfile.TemporaryDirectory(dir=arguments.work) as scratch:
        work = Path(scratch)
        input_path = work / "input.txt"
        sh(f"{q(sys.executable)} {q(here / 'make_input.py')} --bytes {arguments.bytes} "
           f">{q(input_path)}")
        input_bytes = input_path.stat().st_size
        input_lines = sum(1 for _ in input_path.open("rb"))
        workload = Workload(xox, arguments.call_floor.resolve(), arguments.call_replay.resolve(),
                            work, input_path)
        workload.prepare()
        times = timings(workload.cases(), arguments.repetitions)
        results = medians(times)
        peaks = {name: workload.peak_memory(name) for name in workload.tools()}
        lines = long_lines(xox, work, arguments.repetitions)

    report = render(arguments, input_bytes, input_lines, workload, times, peaks, lines)
    print(report)
    (arguments.output / "results.md").write_text(report)
    with (arguments.output / "medians.dat").open("w") as data:
        data.write("# command file_seconds pipe_seconds\n")
        for name in COMMANDS:
            data.write(f'"{name}" {results[name + ", file"]:.4f} {results[name + ", pipe"]:.4f}\n')


def render(arguments, input_bytes, input_lines, workload, times, peaks, lines):
    results = medians(times)

    def rate(seconds):
        return input_bytes / 1e6 / seconds

    def spread(case):
        """The median and, since pipe runs can be bimodal, the range."""
        return f"{results[case]:.3f} s ({min(times[case]):.2f} to {max(times[case]):.2f})"

    out = []
    out.append(f"Machine: {machine()}.")
    out.append(f"Input: {input_bytes} bytes in {input_lines} prose-like lines; "
               f"xox's output: {workload.output_bytes} bytes; "
               f"medians of {arguments.repetitions} runs, with their range.")
    out.append(f"xox made {workload.reads} reads on standard input and {workload.writes} writes "
               f"on standard output. The dd floor reads the input {STDIN_BUFFER} bytes per call "
               f"and writes xox's output {workload.block} bytes per call ({workload.floor_writes} "
               f"writes), each dd also making a call on its other side for each block; calls "
               f"replayed makes xox's own calls, recorded with strace from a run on the same "
               f"input (through pipes: {workload.pipe_calls} calls), in their order and sizes, "
               f"and nothing else; calls alone makes as many reads and writes, all reads "
               f"first.")
    out.append("")
    out.append("| command | file: median (range) | file: MB/s of input | pipes: median (range) | pipes: MB/s "
               "| peak resident memory (file / pipes) |")
    out.append("|---|---:|---:|---:|---:|---:|")
    for name in COMMANDS:
        file_seconds = results[f"{name}, file"]
        pipe_seconds = results[f"{name}, pipe"]
        memory = (f"{peaks[name]['file'] / 1024:.1f} MiB / {peaks[name]['pipe'] / 1024:.1f} MiB"
                  if name in peaks else "")
        out.append(f"| {name} | {spread(f'{name}, file')} | {rate(file_seconds):.0f} | "
                   f"{spread(f'{name}, pipe')} | {rate(pipe_seconds):.0f} | {memory} |")
    out.append("")
    for medium in ("file", "pipe"):
        xox = results[f"xox, {medium}"]
        out.append(f"- {medium}: xox/calls replayed = "
                   f"{xox / results[f'calls replayed, {medium}']:.2f}, "
                   f"xox/dd floor = {xox / results[f'dd floor, {medium}']:.2f}, "
                   f"xox/calls alone = {xox / results[f'calls alone, {medium}']:.2f}, "
                   f"xox/sed = {xox / results[f'sed -E, {medium}']:.2f} "
                   f"(sed takes {results[f'sed -E, {medium}'] / xox:.1f} times as long), "
                   f"xox/perl = {xox / results[f'perl -pe, {medium}']:.2f}, "
                   f"xox on 13 10 line ends / on line feeds = "
                   f"{results[f'xox on 13 10, {medium}'] / xox:.2f}")
    out.append("")
    out.append("| one line of | median | peak resident memory | memory / line |")
    out.append("|---|---:|---:|---:|")
    for kind, mebibytes, seconds, peak in lines:
        out.append(f"| {mebibytes} MiB, {kind} | {seconds:.3f} s | {peak / 1024:.1f} MiB | "
                   f"{peak / 1024 / mebibytes:.2f} |")
    prose16 = next(seconds for kind, size, seconds, _ in lines if (kind, size) == ("prose", 16))
    prose64 = next(seconds for kind, size, seconds, _ in lines if (kind, size) == ("prose", 64))
    out.append("")
    out.append(f"- a 64 MiB line takes {prose64 / prose16:.2f} times as long as a 16 MiB one")
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    main()
