#!/usr/bin/env python3
"""What xox writes for a given input, worked out without the program.

The dialogue, cycle by cycle: the prompt line, a line read, the label with the
line's translation, an empty line; at the end of input the last prompt line,
the diagnostic line on standard error and status 1. Every line xox writes ends
in 13 10. A line read ends at a line feed, and a 13 directly before that line
feed belongs to the line end; a 13 anywhere else is an ordinary character, and
a last line without a line feed is still a line.

The texts and the inserted vowel are arguments, so that a changed program can
be checked against the same model: `expected_output(data, prompt=..., ...)`.
From the command line it reads standard input and writes what xox would write
on standard output (the diagnostic line too, on standard error, for the
program name given).
"""

import argparse
import sys

PROMPT = b"Write your string: "
LABEL = b"Translated: "
VOWEL = b"o"
# Only membership matters; W stands last among the capitals.
CONSONANTS = b"bcdfghjklmnpqrstvwxzBCDFGHJKLMNPQRSTVXZW"
LINE_END = b"\r\n"


def translation_table(vowel=VOWEL):
    """Every byte value's piece: a consonant, the vowel and the consonant
    again, or the byte alone."""
    table = [bytes([value]) for value in range(256)]
    for consonant in CONSONANTS:
        table[consonant] = bytes([consonant]) + vowel + bytes([consonant])
    return table


def translate(line, table):
    return b"".join(table[value] for value in line)


def input_lines(data):
    """The lines read from `data`, without their line ends."""
    pieces = data.split(b"\n")
    lines = pieces[:-1]
    if pieces[-1]:
        lines.append(pieces[-1])  # the last line, without a line feed
    return [line[:-1] if line.endswith(b"\r") and index < len(pieces) - 1 else line
            for index, line in enumerate(lines)]


def expected_output(data, prompt=PROMPT, label=LABEL, vowel=VOWEL):
    """The bytes xox writes on standard output for the input `data`."""
    table = translation_table(vowel)
    prompt_line = prompt + LINE_END
    out = []
    for line in input_lines(data):
        out.append(prompt_line)
        out.append(label)
        out.append(translate(line, table))
        out.append(LINE_END + LINE_END)
    out.append(prompt_line)
    return b"".join(out)


def expected_error(program_name=b"xox"):
    """The diagnostic line at the end of input; it ends in 13 10 like every
    line xox writes."""
    return program_name + b": <stdin>: hGetLine: end of file" + LINE_END


EXPECTED_STATUS = 1


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--prompt", default=PROMPT.decode("latin-1"))
    parser.add_argument("--label", default=LABEL.decode("latin-1"))
    parser.add_argument("--vowel", default=VOWEL.decode("latin-1"))
    parser.add_argument("--name", default="xox", help="the program name in the diagnostic line")
    arguments = parser.parse_args()
    data = sys.stdin.buffer.read()
    sys.stdout.buffer.write(expected_output(data, arguments.prompt.encode("latin-1"),
                                            arguments.label.encode("latin-1"),
                                            arguments.vowel.encode("latin-1")))
    sys.stdout.flush()
    sys.stderr.buffer.write(expected_error(arguments.name.encode("latin-1")))
    return EXPECTED_STATUS


if __name__ == "__main__":
    sys.exit(main())
