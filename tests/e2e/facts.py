"""The dialogue's texts, consonants, vowel and buffer size as the program's
own definitions have them, read from the file that XOX_FACTS names (written
by the facts program, tests/facts.cpp), and the bytes and writes the
dialogue makes, worked out from them: what a test expects of the program,
whatever those facts are.

Every line leaves with the line end 13 10, and so does a line feed inside
one of the texts; every other byte leaves as it is."""

import json
import math
import os
import re


def _load():
    path = os.environ.get("XOX_FACTS", "")
    if not path:
        raise RuntimeError("XOX_FACTS names no facts file: ctest sets it, to the file that "
                           "the facts test writes in the build tree")
    with open(path, encoding="ascii") as file:
        facts = json.load(file)
    return ({name: bytes.fromhex(facts[name])
             for name in ("prompt", "label", "consonants", "inserted_vowel")},
            tuple(bytes.fromhex(line) for line in facts["closing_lines"]),
            int(facts["buffer_size"]))


_TEXTS, CLOSING_LINES, BUFFER_SIZE = _load()
PROMPT_TEXT = _TEXTS["prompt"]
LABEL = _TEXTS["label"]
# The characters doubled around VOWEL; every other byte is copied.
CONSONANTS = _TEXTS["consonants"]
VOWEL = _TEXTS["inserted_vowel"]
# BUFFER_SIZE: the characters a stream's buffer holds, a line end counting as
# one; also the most bytes one read asks for.

LINE_END = b"\r\n"

# The operations a write that fails is reported with: text output, and the
# character output of a line end.
TEXT_OUTPUT = "commitAndReleaseBuffer"
CHARACTER_OUTPUT = "hPutChar"


def leaving(text: bytes) -> bytes:
    """A text as it leaves the program: each line feed in it as 13 10."""
    return text.replace(b"\n", LINE_END)


def as_line(text: bytes) -> bytes:
    """A text written as a line, as it leaves."""
    return leaving(text) + LINE_END


_CONSONANT = re.compile(b"[" + b"".join(re.escape(bytes([c])) for c in CONSONANTS) + b"]")
# A substitution template: a backslash of its own is the one byte to escape.
_PIECE = b"\\g<0>" + VOWEL.replace(b"\\", b"\\\\") + b"\\g<0>"


def translate(line: bytes) -> bytes:
    """The translation: each consonant, then VOWEL, then the consonant again;
    every other byte once. The result is not looked at again."""
    return _CONSONANT.sub(_PIECE, line) if CONSONANTS else bytes(line)


# The prompt line, the first thing a run writes and the last before each read.
PROMPT = as_line(PROMPT_TEXT)


def cycle(line: bytes) -> bytes:
    """What one dialogue cycle writes for the input line `line` (without its
    terminator): the prompt line, the label line and the closing lines."""
    return translated_cycle(translate(line))


def translated_cycle(translation: bytes) -> bytes:
    """The cycle of a line whose translation is `translation`: for a huge
    line, whose translation a test makes faster than translate."""
    return PROMPT + as_line(LABEL + translation) + b"".join(map(as_line, CLOSING_LINES))


def whole_run(lines) -> bytes:
    """Everything a run given `lines` writes to standard output up to its end
    of input: a cycle for each, and the prompt it waits after."""
    return b"".join(map(cycle, lines)) + PROMPT


def characters(output: bytes) -> int:
    """The characters of the program's output, each line end (13 10) one."""
    return len(output) - output.count(b"\n")


def lines_to_fill(line: bytes, buffers=1) -> int:
    """The fewest copies of `line` (at least one) whose run fills `buffers`
    buffers before its end of input, so that a buffer is written while the
    dialogue runs."""
    prompt, each = characters(PROMPT), characters(cycle(line))
    return max(1, math.ceil((buffers * BUFFER_SIZE - prompt) / each))


def lines_to_outrun(line: bytes, pipe_holds: int) -> int:
    """Copies of `line` whose run writes far more than a pipe that holds
    `pipe_holds` bytes and the program's buffers together: a write of that
    run waits for its reader long before the run's end."""
    return math.ceil(16 * (pipe_holds + 4 * BUFFER_SIZE) / len(cycle(line)))


def _text(text):
    """A text as it is put: its pieces between line feeds, and each line feed
    as a line end of the text's own operation."""
    pieces = text.split(b"\n")
    for at, piece in enumerate(pieces):
        if at:
            yield None, TEXT_OUTPUT
        yield piece, TEXT_OUTPUT


def _pieces(lines):
    """The run's output in the order it is put: (text, operation) for a text
    and (None, operation) for a line end."""
    line_end = (None, CHARACTER_OUTPUT)
    yield from _text(PROMPT_TEXT)
    yield line_end
    for line in lines:
        yield from _text(LABEL)
        yield from _text(translate(line))
        yield line_end
        for closing in CLOSING_LINES:
            yield from _text(closing)
            yield line_end
        yield from _text(PROMPT_TEXT)
        yield line_end


def writes(lines, line_mode=False):
    """The writes to standard output of a run given `lines`, up to its end of
    input, as (bytes, operation): a buffer is written whenever it is full,
    by the operation that put its last character; in line mode also at each
    line end. What is held at the end is written by the flush that ends the
    run, named None: a failure of that write is never reported."""
    made = []
    held, count = [], 0
    for text, operation in _pieces(lines):
        if text is None:
            held.append(LINE_END)
            count += 1
            if count == BUFFER_SIZE or line_mode:
                made.append((b"".join(held), operation))
                held, count = [], 0
            continue
        while text:
            taken = min(len(text), BUFFER_SIZE - count)
            held.append(leaving(text[:taken]))
            count += taken
            text = text[taken:]
            if count == BUFFER_SIZE:
                made.append((b"".join(held), operation))
                held, count = [], 0
    if count:
        made.append((b"".join(held), None))
    return made


def written_while_running(lines, line_mode=False) -> bytes:
    """What a run given `lines` has written by the time it waits after them:
    every write but the flush that ends the run."""
    return b"".join(data for data, operation in writes(lines, line_mode) if operation is not None)


def operation_writing(lines, offset):
    """The operation whose write, in a run given `lines`, carries the byte at
    `offset` of the run's output: None for the flush that ends the run, and
    past the run's end."""
    end = 0
    for data, operation in writes(lines):
        end += len(data)
        if offset < end:
            return operation
    return None
