#!/usr/bin/env python3
"""What xox writes for a given input, and in which writes, worked out without
the program.

The dialogue, cycle by cycle: the prompt and a line end; a line read; the
label, the line's translation and a line end; each closing line with a line
end (the shipped program has one, the empty line). At the end of input the
last prompt line, the diagnostic line on standard error and status 1.

A line read ends at a line feed, and a 13 directly before that line feed
belongs to the line end; a 13 anywhere else is an ordinary character, and a
last line without a line feed is still a line. The translation writes every
consonant, the inserted vowel and the consonant again, and copies every other
byte.

What the program puts on standard output is a run of characters in which
every line feed is a line end: those it ends lines with, and any inside a
text or made by the translation. Each leaves as 13 10 and counts as one
character of the stream's buffer. A 13 before it stays a character of its
own, so a text holding 13 10 leaves as 13 13 10: which bytes are line ends is
known from the characters, never guessed from the bytes.

Writes: in block mode (a pipe or a file) one of every full buffer of
characters, and the rest at exit; in line mode (a terminal) also one of what
is held at every line end.

Everything the program's definitions fix is an argument of Dialogue, so that
a changed program is checked against the same model. From the command line
it reads standard input and writes what xox would write on standard output
(the diagnostic line on standard error, for the program name given).
"""

import argparse
import dataclasses
import sys

PROMPT = b"Write your string: "
LABEL = b"Translated: "
CLOSING_LINES = (b"",)
VOWEL = b"o"
# Only membership matters; W stands last among the capitals.
CONSONANTS = b"bcdfghjklmnpqrstvwxzBCDFGHJKLMNPQRSTVXZW"
BUFFER_SIZE = 512
LINE_END = b"\r\n"
EXPECTED_STATUS = 1


def input_lines(data):
    """The lines read from `data`, without their line ends."""
    pieces = data.split(b"\n")
    lines = pieces[:-1]
    if pieces[-1]:
        lines.append(pieces[-1])  # the last line, without a line feed
    return [line[:-1] if line.endswith(b"\r") and index < len(pieces) - 1 else line
            for index, line in enumerate(lines)]


def expected_error(program_name=b"xox"):
    """The diagnostic line at the end of input; it ends in 13 10 like every
    line xox writes."""
    return program_name + b": <stdin>: hGetLine: end of file" + LINE_END


def pieces_of_buffers(length, buffer_size):
    """The characters of each write of a run of `length` characters that
    starts with an empty buffer: every full buffer, then the rest."""
    full, rest = divmod(length, buffer_size)
    return [buffer_size] * full + ([rest] if rest else [])


@dataclasses.dataclass(frozen=True)
class Dialogue:
    prompt: bytes = PROMPT
    label: bytes = LABEL
    closing_lines: tuple = CLOSING_LINES
    consonants: bytes = CONSONANTS
    vowel: bytes = VOWEL
    buffer_size: int = BUFFER_SIZE  # in characters, a line end counting as one

    def translation_table(self):
        """Every byte value's piece: a consonant, the vowel and the consonant
        again, or the byte alone."""
        table = [bytes([value]) for value in range(256)]
        for consonant in self.consonants:
            table[consonant] = bytes([consonant]) + self.vowel + bytes([consonant])
        return table

    def translate(self, line):
        table = self.translation_table()
        return b"".join(table[value] for value in line)

    def characters(self, data):
        """The characters put on standard output for the input `data`, each
        line feed a line end, before line ends become 13 10."""
        table = self.translation_table()
        prompt_line = self.prompt + b"\n"
        closing = b"".join(line + b"\n" for line in self.closing_lines)
        out = []
        for line in input_lines(data):
            out += (prompt_line, self.label, b"".join(table[value] for value in line), b"\n",
                    closing)
        out.append(prompt_line)
        return b"".join(out)

    def output(self, data):
        """The bytes xox writes on standard output for the input `data`."""
        return self.characters(data).replace(b"\n", LINE_END)

    def write_sizes(self, data, line_mode=False):
        """The bytes of each write on standard output, in order."""
        characters = self.characters(data)
        # A stretch that starts with an empty buffer: the whole output in
        # block mode; in line mode each line up to and including its line end.
        if line_mode:
            stretches = characters.split(b"\n")
            ended = [stretch + b"\n" for stretch in stretches[:-1]] + [stretches[-1]]
        else:
            ended = [characters]
        sizes = []
        for stretch in ended:
            start = 0
            for length in pieces_of_buffers(len(stretch), self.buffer_size):
                piece = stretch[start:start + length]
                sizes.append(length + piece.count(b"\n"))  # each line end leaves as two bytes
                start += length
        return sizes


def expected_output(data, **definitions):
    """The bytes xox writes on standard output for `data`, with the shipped
    definitions but those given (see Dialogue)."""
    return Dialogue(**definitions).output(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--prompt", default=PROMPT.decode("latin-1"))
    parser.add_argument("--label", default=LABEL.decode("latin-1"))
    parser.add_argument("--closing-line", action="append", dest="closing_lines",
                        help="a line written after each translation's line; may be given more "
                             "than once (the empty line once)")
    parser.add_argument("--no-closing-lines", action="store_true", help="none at all")
    parser.add_argument("--consonants", default=CONSONANTS.decode("latin-1"))
    parser.add_argument("--vowel", default=VOWEL.decode("latin-1"))
    parser.add_argument("--name", default="xox", help="the program name in the diagnostic line")
    arguments = parser.parse_args()
    closing = CLOSING_LINES
    if arguments.no_closing_lines:
        closing = ()
    elif arguments.closing_lines is not None:
        closing = tuple(line.encode("latin-1") for line in arguments.closing_lines)
    dialogue = Dialogue(prompt=arguments.prompt.encode("latin-1"),
                        label=arguments.label.encode("latin-1"), closing_lines=closing,
                        consonants=arguments.consonants.encode("latin-1"),
                        vowel=arguments.vowel.encode("latin-1"))
    sys.stdout.buffer.write(dialogue.output(sys.stdin.buffer.read()))
    sys.stdout.flush()
    sys.stderr.buffer.write(expected_error(arguments.name.encode("latin-1")))
    return EXPECTED_STATUS


if __name__ == "__main__":
    sys.exit(main())
