#!/usr/bin/env python3
"""Makes each ordinary change to xox the way a newcomer would, and says what
it costs: one edit of one value (a text, the closing lines, the consonants,
the inserted vowel or the buffer size) in a scratch copy of the tree's commit,
then whether it builds, whether the program still writes exactly what the
dialogue model says, in the writes it says, its instructions per input byte,
and the whole ctest result of the copy, with the failing tests by name.
Prints a Markdown table, one row a change, with the unchanged tree first for
comparison.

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
import pty
import random
import re
import select
import shutil
import signal
import string
import subprocess
import sys
import tempfile
import time
import tty

BENCH = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, BENCH)
sys.dont_write_bytecode = True  # leave no cache in the tree
import dialogue_model  # noqa: E402  (beside this script)
from dialogue_model import Dialogue  # noqa: E402

PROSE_BYTES = 5_000_000
MIXED_LINES = 20_000
MIXED_SEED = 20_000
# The writes traced from a file to a file: the prose is cut short where a
# small buffer would make more, so that strace stays quick.
TRACED_WRITES = 20_000
TRACED_BYTES_AT_LEAST = 100_000
# The lines given when standard output is a terminal.
TERMINAL_LINES = 400
SIZES = "src/dialogue/sizes.h"
TRANSLATION = "src/translation/translation.h"
# Letters, consonants among them, spaces and punctuation.
TEXT_CHARACTERS = b"The quick brown fox, jumps over twelve lazy dogs; WXYZ: 42! (Hm?) & so on... "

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
        raise Hung(f"did not end within {seconds:.0f} s") from None
    return subprocess.CompletedProcess(arguments, process.returncode, out, err)


def text_of_length(length):
    """A text of `length` characters, the same every time."""
    repeated = TEXT_CHARACTERS * (length // len(TEXT_CHARACTERS) + 1)
    return repeated[:length]


# The escapes a newcomer would write for these.
NAMED_ESCAPES = {9: "\\t", 10: "\\n", 13: "\\r", 34: '\\"', 39: "\\'", 92: "\\\\"}


def string_literal(text):
    """A C++ string literal of the bytes `text`: printable ones as they are,
    others escaped, the literal cut after a \\xNN that a hex digit follows
    ("\\xe9" "abc"), as the escape would swallow it."""
    out = ['"']
    hex_escaped = False
    for value in text:
        character = chr(value)
        if value in NAMED_ESCAPES and value != 39:
            out.append(NAMED_ESCAPES[value])
            hex_escaped = False
        elif 32 <= value < 127:
            if hex_escaped and character in string.hexdigits:
                out.append('" "')
            out.append(character)
            hex_escaped = False
        else:
            out.append(f"\\x{value:02x}")
            hex_escaped = True
    out.append('"')
    return "".join(out)


def char_literal(value):
    if value in NAMED_ESCAPES and value != 34:
        return f"'{NAMED_ESCAPES[value]}'"
    if 32 <= value < 127:
        return f"'{chr(value)}'"
    return f"'\\x{value:02x}'"


# A string literal, or several side by side.
LITERALS = r'"(?:[^"\\\n]|\\.)*"(?:\s*"(?:[^"\\\n]|\\.)*")*'


def replace_one(pattern, replacement):
    """An edit that replaces the first match of `pattern` in a file's text."""
    def edit(source):
        edited, count = re.subn(pattern, replacement, source, count=1)
        if count == 0:
            raise NoPlaceToEdit
        return edited
    return edit


def set_value(name, value):
    # The definition, not a use such as label.size().
    return replace_one(r"(\b" + name + r"\s*=\s*)" + LITERALS, lambda match: match.group(1) + value)


def set_text(name, text):
    return set_value(name, string_literal(text))


def set_closing_lines(lines):
    arguments = ", ".join(string_literal(line) for line in lines)
    return replace_one(r'(\bclosingLines\s*=\s*linesOf\()(?:[^"()]|' + LITERALS + r")*\)",
                       lambda match: match.group(1) + arguments + ")")


def set_buffer_size(size):
    return replace_one(r"(\bstreamBufferSize\s*=\s*)\d+", lambda match: match.group(1) + str(size))


def set_vowel(vowel):
    return replace_one(r"(\binsertedVowel\s*=\s*)'(?:[^'\\]|\\[^']+)'",
                       lambda match: match.group(1) + char_literal(vowel[0]))


@dataclasses.dataclass
class Change:
    name: str
    path: str = None  # the file edited, None for the unchanged tree
    edit: object = None  # the file's text to its edited text
    dialogue: Dialogue = Dialogue()  # what the changed program should do


# The texts each dialogue text is changed to, by row name: none, longer than
# a buffer, bytes above 127, a tab, a 13, a line feed inside, and a 13 before
# a line feed inside (which leaves as 13 13 10).
def texts(shipped):
    inside = lambda piece: shipped.replace(b" ", piece, 1)  # noqa: E731
    return {"empty": b"", "600": text_of_length(600), "1500": text_of_length(1500),
            "above 127": "Écris ta chaîne ÿ: ".encode(), "tab": inside(b"\t"),
            "13": inside(b"\r"), "line feed": inside(b"\n"), "13 10": inside(b"\r\n")}


def changes():
    shipped = Dialogue()
    rows = [Change("baseline")]
    for name, text in texts(shipped.prompt).items():
        rows.append(Change(f"prompt {name}", SIZES, set_text("prompt", text),
                           dataclasses.replace(shipped, prompt=text)))
    for name, text in texts(shipped.label).items():
        rows.append(Change(f"label {name}", SIZES, set_text("label", text),
                           dataclasses.replace(shipped, label=text)))
    # The shipped closing line is the empty one, the baseline itself.
    for name, text in texts(b"(more below)").items():
        if text:
            rows.append(Change(f"closing line {name}", SIZES, set_closing_lines([text]),
                               dataclasses.replace(shipped, closing_lines=(text,))))
    for name, lines in (("none", ()), ("three", (b"", b"Next:", b"-"))):
        rows.append(Change(f"closing lines {name}", SIZES, set_closing_lines(lines),
                           dataclasses.replace(shipped, closing_lines=lines)))
    consonants = shipped.consonants
    for name, chosen in (("above 127", consonants + b"\xe9"),
                         ("B without its capital", consonants.replace(b"B", b"")),
                         ("y added", consonants + b"y"),
                         ("vowels only", b"aeiouAEIOU"),
                         ("0 13 255", consonants + b"\x00\r\xff")):
        rows.append(Change(f"consonants {name}", TRANSLATION, set_text("listOfVocals", chosen),
                           dataclasses.replace(shipped, consonants=chosen)))
    for name, vowel in (("a", b"a"), ("O", b"O"), ("above 127", b"\xe9"), ("tab", b"\t"),
                        ("line feed", b"\n"), ("13", b"\r")):
        rows.append(Change(f"vowel {name}", TRANSLATION, set_vowel(vowel),
                           dataclasses.replace(shipped, vowel=vowel)))
    for size in (1, 2, 16, 100, 511, 513, 4096, 65536, 1048576):
        rows.append(Change(f"buffer {size}", SIZES, set_buffer_size(size),
                           dataclasses.replace(shipped, buffer_size=size)))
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


def first_write_difference(expected, actual):
    limit = min(len(expected), len(actual))
    index = next((i for i in range(limit) if expected[i] != actual[i]), limit)
    shown = lambda sizes: ", ".join(map(str, sizes[index:index + 3])) or "none"  # noqa: E731
    return (f"write {index + 1} of {len(actual):,} (of {len(expected):,} due): bytes "
            f"{shown(actual)} where {shown(expected)} were due")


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


def traced(program, strace_log):
    return ["strace", "-o", strace_log, "-e", "trace=write", "-e", "signal=none", "-s", "0",
            program]


def run_on_terminal(arguments, stdin_path, seconds=RUN_SECONDS):
    """Runs with standard output a pseudo-terminal, in raw mode so that its
    bytes are the program's own: what it wrote, standard error and status."""
    master, slave = pty.openpty()
    tty.setraw(slave)
    with open(stdin_path, "rb") as stdin:
        process = subprocess.Popen(arguments, stdin=stdin, stdout=slave, stderr=subprocess.PIPE,
                                   start_new_session=True)
    os.close(slave)
    deadline = time.monotonic() + seconds
    received = []
    try:
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                raise Hung(f"did not end within {seconds:.0f} s")
            ready, _, _ = select.select([master], [], [], left)
            if not ready:
                continue
            try:
                chunk = os.read(master, 65536)
            except OSError:  # every writer gone
                break
            if not chunk:
                break
            received.append(chunk)
        error = process.stderr.read()
        process.wait()
    finally:
        os.close(master)
        process.stderr.close()
    return b"".join(received), error, process.returncode


def check_exact(dialogue, program, work, prose_path, prose, mixed):
    """Faults found, an empty list when the program writes what the model
    says in the writes it says, and the count of writes checked."""
    faults = []
    checked = 0
    # From a file to a file, the whole prose.
    output_path = os.path.join(work, "prose.out")
    with open(prose_path, "rb") as stdin, open(output_path, "wb") as stdout:
        run = run_limited([program], stdin=stdin, stdout=stdout, stderr=subprocess.PIPE)
    with open(output_path, "rb") as produced:
        output = produced.read()
    os.unlink(output_path)
    expected = dialogue.output(prose)
    if output != expected:
        faults.append("prose from a file: " + first_difference(expected, output))
    faults += check_ending("prose", run.stderr, run.returncode)

    # The same, traced, on as much of the prose as keeps the writes few.
    traced_bytes = min(len(prose), max(TRACED_BYTES_AT_LEAST, TRACED_WRITES * dialogue.buffer_size))
    traced_input = os.path.join(work, "traced")
    with open(traced_input, "wb") as file:
        file.write(prose[:traced_bytes])
    strace_log = os.path.join(work, "writes.strace")
    # Into a file, never /dev/null: a character device, so line mode.
    with open(traced_input, "rb") as stdin, open(output_path, "wb") as stdout:
        run_limited(traced(program, strace_log), stdin=stdin, stdout=stdout,
                    stderr=subprocess.DEVNULL)
    os.unlink(output_path)
    sizes, due = write_sizes(strace_log), dialogue.write_sizes(prose[:traced_bytes])
    if sizes != due:
        faults.append("writes to a file: " + first_write_difference(due, sizes))
    checked += len(sizes)

    piped = run_limited([program], input=mixed, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    expected = dialogue.output(mixed)
    if piped.stdout != expected:
        faults.append("mixed lines through pipes: " + first_difference(expected, piped.stdout))
    faults += check_ending("mixed lines", piped.stderr, piped.returncode)

    # A terminal: line mode, with a write at every line end.
    some_lines = b"\n".join(mixed.split(b"\n")[:TERMINAL_LINES]) + b"\n"
    with open(traced_input, "wb") as file:
        file.write(some_lines)
    output, error, status = run_on_terminal(traced(program, strace_log), traced_input)
    expected = dialogue.output(some_lines)
    if output != expected:
        faults.append("mixed lines to a terminal: " + first_difference(expected, output))
    faults += check_ending("terminal", error, status)
    sizes, due = write_sizes(strace_log), dialogue.write_sizes(some_lines, line_mode=True)
    if sizes != due:
        faults.append("writes to a terminal: " + first_write_difference(due, sizes))
    checked += len(sizes)
    return faults, checked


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


# How ctest names a failed test's outcome, and how the table says it.
CTEST_OUTCOMES = {"Failed": "", "Timeout": "timed out", "Not Run": "not run"}
SHOWN_FAILURES = 8


def run_ctest(build, jobs, test_seconds, limit_seconds):
    """The whole ctest result of a build, the failing tests by name, and the
    wall time."""
    started = time.monotonic()
    try:
        run = run_limited(["ctest", "--test-dir", build, "-j", str(jobs), "--timeout",
                           str(int(test_seconds))],
                          seconds=limit_seconds, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    except Hung as hung:
        return f"ctest {hung}", time.monotonic() - started
    seconds = time.monotonic() - started
    output = run.stdout.decode("utf-8", "replace")
    summary = re.search(r"(\d+)% tests passed, (\d+) tests? failed out of (\d+)", output)
    if summary is None:
        return "no result: " + first_line(output).replace("|", "\\|"), seconds
    failed, total = int(summary.group(2)), int(summary.group(3))
    result = f"{total - failed} of {total} passed"
    if failed:
        listed = output[summary.end():]
        names = []
        for name, outcome in re.findall(r"^\s*\d+ - (.+?) \(([^()]+)\)\s*$", listed, re.MULTILINE):
            # ctest lists the tests that skipped themselves too, which it
            # counts as passed.
            if outcome == "Skipped":
                continue
            said = CTEST_OUTCOMES.get(outcome, outcome.lower())
            names.append(f"`{name}`" + (f" ({said})" if said else ""))
        shown = ", ".join(names[:SHOWN_FAILURES])
        if len(names) > SHOWN_FAILURES:
            shown += f" and {len(names) - SHOWN_FAILURES} more"
        result += "; failed: " + shown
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
        configure = subprocess.run(["cmake", "-S", copy, "-B", build,
                                    f"-DCMAKE_BUILD_TYPE={options.build_type}",
                                    "-DBUILD_TESTING=ON"], capture_output=True, text=True)
        if configure.returncode != 0:
            row["builds"] = "no: " + error_line(configure, copy)
            return row
        # The program first, then everything else that builds: when only
        # some tests fail to build, the program is still checked and ctest
        # still runs the rest.
        jobs = str(options.row_jobs)
        program_built = subprocess.run(["cmake", "--build", build, "-j", jobs, "--target", "xox"],
                                       capture_output=True, text=True)
        if program_built.returncode != 0:
            row["builds"] = "no: " + error_line(program_built, copy)
            return row
        if options.no_ctest:
            row["builds"] = "the program"
        else:
            everything = subprocess.run(["cmake", "--build", build, "-j", jobs, "--", "-k"],
                                        capture_output=True, text=True)
            row["builds"] = "yes" if everything.returncode == 0 else (
                "the program; not all tests: " + error_line(everything, copy))
        program = os.path.join(build, "xox")
        try:
            faults, writes = check_exact(change.dialogue, program, work, prose_path, prose, mixed)
        except Hung as hung:
            faults, writes = [f"the program {hung}"], 0
        row["exact"] = ("yes" if not faults else "no: " + "; ".join(faults)).replace("|", "\\|")
        if not faults:
            row["exact"] += f" ({writes:,} writes checked)"
        if not options.no_instructions:
            row["instructions"] = count_instructions(copy, program)
        if options.no_ctest:
            return row
        result, seconds = run_ctest(build, options.row_jobs, options.test_seconds,
                                    options.ctest_minutes * 60)
        row["tests"], row["time"] = result, f"{seconds:.0f} s"
        return row
    finally:
        shutil.rmtree(work, ignore_errors=True)


def table(rows):
    lines = ["| change | files touched | builds | exact | instructions/byte | ctest | ctest time |",
             "|---|---|---|---|---|---|---|"]
    for row in rows:
        lines.append("| " + " | ".join(row[key] for key in (
            "change", "touched", "builds", "exact", "instructions", "tests", "time")) + " |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-j", "--jobs", type=int, default=3, help="rows made at once (3)")
    parser.add_argument("--row-jobs", type=int, default=0,
                        help="compiler jobs and ctest jobs a row (the processors shared among "
                             "the rows)")
    parser.add_argument("--only", action="append", default=[], metavar="NAME",
                        help="a row by name, or every row whose name begins with NAME "
                             "(\"label\"); may be given more than once; the baseline always runs")
    parser.add_argument("--list", action="store_true", help="list the rows and stop")
    parser.add_argument("--commit", default="HEAD", help="the commit to copy (HEAD)")
    parser.add_argument("--build-type", default="Release", help="CMAKE_BUILD_TYPE (Release)")
    parser.add_argument("--test-seconds", type=float, default=300,
                        help="how long one test may take before ctest counts it as timed out, "
                             "where it sets no limit of its own (300)")
    parser.add_argument("--ctest-minutes", type=float, default=30,
                        help="how long a row's whole ctest may take (30)")
    parser.add_argument("--no-instructions", action="store_true", help="leave callgrind out")
    parser.add_argument("--no-ctest", action="store_true",
                        help="build the program alone and leave ctest out")
    parser.add_argument("--output", help="also write the table to this file")
    options = parser.parse_args()
    options.repository = subprocess.run(["git", "-C", BENCH, "rev-parse", "--show-toplevel"],
                                        capture_output=True, text=True, check=True).stdout.strip()
    if options.row_jobs <= 0:
        options.row_jobs = max(1, (os.cpu_count() or 2) // max(1, options.jobs))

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

    started = time.monotonic()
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
            # The smallest buffers take longest, the end-to-end tests above
            # all: started first, they do not hold up the end.
            slowest_first = sorted(rows, key=lambda change: change.dialogue.buffer_size >= 64)
            futures = {pool.submit(run_change, change, options, prose_path, prose, mixed): change
                       for change in slowest_first}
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
    minutes = (time.monotonic() - started) / 60
    print(f"{len(rows)} rows in {minutes:.1f} minutes, {options.jobs} at a time with "
          f"{options.row_jobs} jobs each", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
