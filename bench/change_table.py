#!/usr/bin/env python3
"""Makes each ordinary change to xox the way a newcomer would, and says what
it costs: one edit to one text, the inserted vowel or the buffer size, in a
scratch copy of the tree's commit, then whether it builds, whether the program
still writes exactly what the dialogue model says, its instructions per input
byte, and the unit tests' result and time. Prints a Markdown table, one row a
change, with the unchanged tree first for comparison.

Run by hand from anywhere in the repository: bench/change_table.py [-j N]
[--only NAME ...]. Needs python3, git, tar, cmake and a C++ compiler, strace
and valgrind. Each scratch copy lives in a temporary directory and is removed
when its row is done.
"""

import argparse
import concurrent.futures
import dataclasses
import hashlib
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, BENCH)
sys.dont_write_bytecode = True  # leave no cache in the tree
import dialogue_model  # noqa: E402  (beside this script)

PROSE_BYTES = 5_000_000
MIXED_LINES = 20_000
MIXED_SEED = 20_000
SIZES = "src/dialogue/sizes.h"
TRANSLATION = "src/translation/translation.h"
# Letters, consonants among them, spaces and punctuation, but nothing that a
# C++ string literal would take as more than itself (no quote, no backslash).
TEXT_CHARACTERS = "The quick brown fox, jumps over twelve lazy dogs; WXYZ: 42! (Hm?) & so on... "


# How long one run of a changed program may take before it counts as hung.
RUN_SECONDS = 600


class NoPlaceToEdit(Exception):
    pass


class Hung(Exception):
    pass


def run_limited(arguments, seconds=None, input=None, **streams):
    """subprocess.run, but a run past `seconds` is ended with everything it
    started and raises Hung."""
    process = subprocess.Popen(arguments, start_new_session=True,
                               stdin=subprocess.PIPE if input is not None else streams.pop("stdin", None),
                               **streams)
    seconds = seconds or RUN_SECONDS
    try:
        out, err = process.communicate(input, timeout=seconds)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        raise Hung(f"did not end within {seconds} s") from None
    return subprocess.CompletedProcess(arguments, process.returncode, out, err)


def text_of_length(length):
    """A text of `length` characters, the same every time."""
    repeated = TEXT_CHARACTERS * (length // len(TEXT_CHARACTERS) + 1)
    return repeated[:length]


def literal(text):
    return '"' + text + '"'


def replace_one(pattern, replacement):
    """An edit that replaces the first match of `pattern` in a file's text."""
    def edit(source):
        edited, count = re.subn(pattern, replacement, source, count=1)
        if count == 0:
            raise NoPlaceToEdit
        return edited
    return edit


def set_text(name, text):
    # The definition, not a use such as label.size().
    return replace_one(r'(\b' + name + r'\s*=\s*)"(?:[^"\\\n]|\\.)*"',
                       lambda match: match.group(1) + literal(text))


def set_buffer_size(size):
    return replace_one(r"(\bstreamBufferSize\s*=\s*)\d+", lambda match: match.group(1) + str(size))


def set_vowel(vowel):
    return replace_one(r"(\binsertedVowel\s*=\s*)'(?:[^'\\]|\\.)'",
                       lambda match: match.group(1) + "'" + vowel + "'")


@dataclasses.dataclass
class Change:
    name: str
    path: str = None  # the file edited, None for the unchanged tree
    edit: object = None  # the file's text to its edited text
    prompt: bytes = dialogue_model.PROMPT
    label: bytes = dialogue_model.LABEL
    vowel: bytes = dialogue_model.VOWEL
    buffer_size: int = 512  # what each write but the last holds, in characters


def changes():
    rows = [Change("baseline"),
            Change("vowel a", TRANSLATION, set_vowel("a"), vowel=b"a")]
    for length in (0, 1, 200, 1000):
        text = text_of_length(length)
        rows.append(Change(f"label {length}", SIZES, set_text("label", text), label=text.encode()))
    for length in (0, 300):
        text = text_of_length(length)
        rows.append(Change(f"prompt {length}", SIZES, set_text("prompt", text), prompt=text.encode()))
    for size in (16, 64, 100, 4096, 65536):
        rows.append(Change(f"buffer {size}", SIZES, set_buffer_size(size), buffer_size=size))
    return rows


def mixed_lines():
    """Lines of every kind a pipe may bring: empty ones, 13 10 line ends,
    stray 13s (before a 13 10 too), bytes 0 and 128 to 255, up to 3,000 bytes, and a last line
    without a line feed."""
    generator = random.Random(MIXED_SEED)
    printable = bytes(range(32, 127))
    pieces = []
    for index in range(MIXED_LINES):
        kind = generator.random()
        if kind < 0.1:
            length = 0
        elif kind < 0.7:
            length = generator.randint(1, 80)
        elif kind < 0.95:
            length = generator.randint(81, 1000)
        else:
            length = generator.randint(1001, 3000)
        line = bytearray(generator.choice(printable) for _ in range(length))
        for _ in range(generator.randint(0, 3) if length else 0):
            line[generator.randrange(length)] = generator.choice((0, 13, generator.randint(128, 255)))
        # A 13 before a 13 10 line end stays in the line.
        ending = generator.choices((b"\n", b"\r\n", b"\r\r\n"), weights=(65, 30, 5))[0]
        if index == MIXED_LINES - 1:
            ending = b"\r"  # a last line without a line feed keeps its 13
        pieces.append(bytes(line) + ending)
    return b"".join(pieces)


def first_difference(expected, actual):
    limit = min(len(expected), len(actual))
    offset = next((i for i in range(limit) if expected[i] != actual[i]), limit)
    return (f"differs at byte {offset:,}: {actual[offset:offset + 12]!r} where "
            f"{expected[offset:offset + 12]!r} was due ({len(actual):,} bytes written, "
            f"{len(expected):,} due)")


def check_ending(what, error, status):
    faults = []
    if error != dialogue_model.expected_error():
        faults.append(f"{what}: standard error {error[:80]!r}")
    if status != dialogue_model.EXPECTED_STATUS:
        faults.append(f"{what}: status {status}")
    return faults


def write_sizes(strace_log):
    """The bytes of each write call on standard output, in order."""
    sizes = []
    with open(strace_log, encoding="latin-1") as log:
        for line in log:
            found = re.match(r"(?:\d+ +)?write\(1,.*\) += (-?\d+)", line)
            if found:
                sizes.append(int(found.group(1)))
    return sizes


def check_writes(output, sizes, buffer_size):
    """Every write but the last holds a whole buffer of characters, a line
    end of 13 10 counting as one, and none holds more."""
    if sum(sizes) != len(output):
        return [f"the writes add up to {sum(sizes):,} bytes, the output has {len(output):,}"]
    faults = []
    start = 0
    for index, size in enumerate(sizes):
        chunk = output[start:start + size]
        # Every line feed xox writes follows the 13 of its line end.
        characters = size - chunk.count(b"\n")
        last = index == len(sizes) - 1
        if chunk.endswith(b"\r") and output[start + size:start + size + 1] == b"\n":
            faults.append(f"write {index + 1} of {len(sizes)} parts a 13 10 line end")
        elif characters > buffer_size or (not last and characters != buffer_size):
            faults.append(f"write {index + 1} of {len(sizes)} holds {characters} characters")
        if faults:
            break
        start += size
    return faults


def check_exact(change, program, work, prose_path, prose, mixed):
    """Faults found, an empty list when the program writes what the model
    says, and the count of writes from a file to a file."""
    faults = []
    model = dict(prompt=change.prompt, label=change.label, vowel=change.vowel)
    output_path = os.path.join(work, "prose.out")
    strace_log = os.path.join(work, "writes.strace")
    with open(prose_path, "rb") as stdin, open(output_path, "wb") as stdout:
        run = run_limited(["strace", "-o", strace_log, "-e", "trace=write", "-e", "signal=none",
                           "-s", "0", program], stdin=stdin, stdout=stdout, stderr=subprocess.PIPE)
    with open(output_path, "rb") as produced:
        output = produced.read()
    os.unlink(output_path)
    expected = dialogue_model.expected_output(prose, **model)
    if output != expected:
        faults.append("prose from a file: " + first_difference(expected, output))
    faults += check_ending("prose", run.stderr, run.returncode)
    sizes = write_sizes(strace_log)
    if output == expected:
        faults += ["prose: " + fault for fault in check_writes(output, sizes, change.buffer_size)]
    piped = run_limited([program], input=mixed, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    expected = dialogue_model.expected_output(mixed, **model)
    if piped.stdout != expected:
        faults.append("mixed lines through pipes: " + first_difference(expected, piped.stdout))
    faults += check_ending("mixed lines", piped.stderr, piped.returncode)
    return faults, len(sizes)


def count_instructions(copy, program):
    script = os.path.join(copy, "bench", "instructions.sh")
    if not os.path.exists(script):
        script = os.path.join(BENCH, "instructions.sh")
    try:
        run = run_limited(["bash", script, "--xox", program], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)
    except Hung as hung:
        return f"not counted: {hung}"
    found = re.search(r"instructions: (\d+) for (\d+) input bytes: ([\d.]+) per byte", run.stdout)
    return found.group(3) if found else "not counted: " + first_line(run.stderr or run.stdout)


def run_unit_tests(program, limit_seconds):
    """The result, as counts of passed and failed tests, and the wall time."""
    started = time.monotonic()
    process = subprocess.Popen([program], cwd=os.path.dirname(program), stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, errors="replace",
                               start_new_session=True)
    try:
        output, _ = process.communicate(timeout=limit_seconds)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        return f"timed out after {limit_seconds:.0f} s", time.monotonic() - started
    seconds = time.monotonic() - started
    passed = re.search(r"\[  PASSED  \] (\d+) test", output)
    failed = re.search(r"\[  FAILED  \] (\d+) test", output)
    if passed is None and failed is None:
        return f"ended with status {process.returncode} before its summary", seconds
    result = f"{passed.group(1) if passed else 0} passed"
    if failed:
        # gtest names each failed test again after its summary.
        names = re.findall(r"^\[  FAILED  \] ([\w/.]+)", output[failed.end():], re.MULTILINE)
        shown = ", ".join(f"`{name}`" for name in names[:3]) + (", ..." if len(names) > 3 else "")
        result += f", {failed.group(1)} failed ({shown})"
    return result, seconds


def first_line(text, pattern=r"\berror\b|Error"):
    for line in text.splitlines():
        if re.search(pattern, line):
            return line.strip()
    lines = [line for line in text.splitlines() if line.strip()]
    return lines[-1].strip() if lines else ""


def error_line(run, copy):
    """The first error line of a failed configuration or build, with paths
    inside the copy made relative, ready for a table cell."""
    return first_line(run.stdout + run.stderr).replace(copy + "/", "").replace("|", "\\|")


def snapshot(tree):
    files = {}
    for directory, _, names in os.walk(tree):
        for name in names:
            path = os.path.join(directory, name)
            with open(path, "rb") as contents:
                files[os.path.relpath(path, tree)] = hashlib.sha256(contents.read()).digest()
    return files


def run_change(change, options, prose_path, prose, mixed):
    row = dict(change=change.name, touched="0", builds="-", exact="-", instructions="-",
               tests="-", time="-")
    work = tempfile.mkdtemp(prefix="xox-change-")
    try:
        copy = os.path.join(work, "tree")
        os.mkdir(copy)
        archive = subprocess.Popen(["git", "-C", options.repository, "archive", options.commit],
                                   stdout=subprocess.PIPE)
        subprocess.run(["tar", "-x", "-C", copy], stdin=archive.stdout, check=True)
        archive.stdout.close()
        if archive.wait() != 0:
            raise RuntimeError(f"git archive {options.commit} failed")
        before = snapshot(copy)
        if change.edit is not None:
            path = os.path.join(copy, change.path)
            try:
                if not os.path.exists(path):
                    raise NoPlaceToEdit
                with open(path, encoding="utf-8") as source:
                    edited = change.edit(source.read())
            except NoPlaceToEdit:
                row["builds"] = f"no such place to edit in `{change.path}`"
                return row
            with open(path, "w", encoding="utf-8") as source:
                source.write(edited)
        touched = sorted(name for name, digest in snapshot(copy).items() if before.get(name) != digest)
        row["touched"] = f"{len(touched)}" + (
            " (" + ", ".join(f"`{os.path.basename(name)}`" for name in touched) + ")" if touched else "")
        build = os.path.join(copy, "build")
        configure = subprocess.run(["cmake", "-S", copy, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                                    "-DBUILD_TESTING=ON"], capture_output=True, text=True)
        if configure.returncode != 0:
            row["builds"] = "no: " + error_line(configure, copy)
            return row
        # The program first: when only the unit tests fail to build, the
        # program is still checked.
        built = {}
        for target in ("xox", "xox_tests"):
            built[target] = subprocess.run(["cmake", "--build", build, "-j", str(options.build_jobs),
                                            "--target", target], capture_output=True, text=True)
        if built["xox"].returncode != 0:
            row["builds"] = "no: " + error_line(built["xox"], copy)
            return row
        tests_built = built["xox_tests"].returncode == 0
        row["builds"] = "yes" if tests_built else (
            "the program only; unit tests: " + error_line(built["xox_tests"], copy))
        program = os.path.join(build, "xox")
        try:
            faults, writes = check_exact(change, program, work, prose_path, prose, mixed)
        except Hung as hung:
            faults, writes = [f"the program {hung}"], 0
        row["exact"] = ("yes" if not faults else "no: " + "; ".join(faults)).replace("|", "\\|")
        if not faults:
            row["exact"] += f" ({writes:,} writes from a file)"
        if not options.no_instructions:
            row["instructions"] = count_instructions(copy, program)
        if not tests_built:
            row["tests"] = "not built"
            return row
        result, seconds = run_unit_tests(os.path.join(build, "tests", "xox_tests"),
                                         options.test_minutes * 60)
        row["tests"], row["time"] = result, f"{seconds:.1f} s"
        return row
    finally:
        shutil.rmtree(work, ignore_errors=True)


def table(rows):
    lines = ["| change | files touched | builds | exact | instructions/byte | unit tests | time |",
             "|---|---|---|---|---|---|---|"]
    for row in rows:
        lines.append("| " + " | ".join(row[key] for key in (
            "change", "touched", "builds", "exact", "instructions", "tests", "time")) + " |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-j", "--jobs", type=int, default=2, help="rows made at once (2)")
    parser.add_argument("--build-jobs", type=int, default=0,
                        help="compiler jobs per row (the processors shared among the rows)")
    parser.add_argument("--only", action="append", default=[], metavar="NAME",
                        help="a row by name, or every row whose name begins with NAME "
                             "(\"label\"); may be given more than once; the baseline always runs")
    parser.add_argument("--list", action="store_true", help="list the rows and stop")
    parser.add_argument("--commit", default="HEAD", help="the commit to copy (HEAD)")
    parser.add_argument("--test-minutes", type=float, default=30,
                        help="how long the unit tests may take before they count as timed out (30)")
    parser.add_argument("--no-instructions", action="store_true", help="leave callgrind out")
    parser.add_argument("--output", help="also write the table to this file")
    options = parser.parse_args()
    options.repository = subprocess.run(["git", "-C", BENCH, "rev-parse", "--show-toplevel"],
                                        capture_output=True, text=True, check=True).stdout.strip()
    if options.build_jobs <= 0:
        options.build_jobs = max(1, (os.cpu_count() or 2) // max(1, options.jobs))

    rows = changes()
    if options.list:
        print("\n".join(change.name for change in rows))
        return 0
    if options.only:
        unknown = [name for name in options.only
                   if not any(change.name.startswith(name) for change in rows)]
        if unknown:
            parser.error("no row named " + ", ".join(unknown) + " (see --list)")
        rows = [change for change in rows if change.name == "baseline"
                or any(change.name.startswith(name) for name in options.only)]

    work = tempfile.mkdtemp(prefix="xox-changes-")
    try:
        prose_path = os.path.join(work, "prose")
        made = subprocess.run([sys.executable, os.path.join(BENCH, "make_input.py"),
                               "--bytes", str(PROSE_BYTES)], capture_output=True, check=True)
        prose = made.stdout[:PROSE_BYTES]  # the same bytes as the first 5 MB of the full input
        with open(prose_path, "wb") as file:
            file.write(prose)
        mixed = mixed_lines()
        results = {}
        with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
            futures = {pool.submit(run_change, change, options, prose_path, prose, mixed): change
                       for change in rows}
            for future in concurrent.futures.as_completed(futures):
                change = futures[future]
                try:
                    results[change.name] = future.result()
                except Exception as failure:  # one row's failure leaves the others their rows
                    results[change.name] = dict(change=change.name, touched="-",
                                                builds=f"not made: {failure}", exact="-",
                                                instructions="-", tests="-", time="-")
                print(table([results[change.name]]).splitlines()[-1], file=sys.stderr, flush=True)
        text = table([results[change.name] for change in rows])
        print(text)
        if options.output:
            with open(options.output, "w", encoding="utf-8") as file:
                file.write(text + "\n")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
