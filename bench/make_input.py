#!/usr/bin/env python3
"""Writes deterministic prose-like input for the whole-program comparison.

Lines of English-like words and punctuation, 10 to 150 characters long, each
ending in a line feed; the same arguments always give the same bytes.
"""

import argparse
import random
import sys

WORDS = (
    "the of and to in is was that for it with as his on be at by had this not "
    "but from or have an they which one you were her all she there would their "
    "we him been has when who will more no if out so said what up its about into "
    "than them can only other new some could time these two may then do first any "
    "my now such like our over man me even most made after also did many before "
    "must through back years where much your way well down should because each "
    "just those people how too little state good very make world still own see "
    "men work long get here between both life being under never day same another "
    "know while last might us great old year off come since against go came right "
    "used take three Mr. London Wednesday Thursday Xavier Zoe Quentin Yes, 42! "
    "rhythm strength twelfth crwth Björn café naïve"
).split()
PUNCTUATION = ("", "", "", "", "", ",", ",", ".", ";", ":", "?", "!")


def lines(seed, total_bytes):
    generator = random.Random(seed)
    produced = 0
    while produced < total_bytes:
        target = generator.randint(10, 150)
        words = []
        length = 0
        while length < target:
            word = generator.choice(WORDS) + generator.choice(PUNCTUATION)
            words.append(word)
            length += len(word) + 1
        line = (" ".join(words)[:target] + "\n").encode("utf-8")
        produced += len(line)
        yield line


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bytes", type=int, default=50_000_000, help="about this many bytes")
    parser.add_argument("--seed", type=int, default=1)
    arguments = parser.parse_args()
    out = sys.stdout.buffer
    chunk = []
    for line in lines(arguments.seed, arguments.bytes):
        chunk.append(line)
        if len(chunk) == 4096:
            out.write(b"".join(chunk))
            chunk.clear()
    out.write(b"".join(chunk))


if __name__ == "__main__":
    main()
