#!/usr/bin/env python3
"""Prints, in deb822 form, the Debian archive entries of this machine's apt
sources for one release, so that a private apt configuration fetches from the
archives the machine already uses and trusts, whatever their addresses.

    debian_sources.py [--sources-dir DIR] CODENAME            the release's suites
    debian_sources.py [--sources-dir DIR] CODENAME backports  its backports suite

The first form keeps every binary entry whose suite is CODENAME or
CODENAME-something (updates, security). Backports is served beside the
release's own suite but is seldom listed: it is derived from the entry that
carries CODENAME itself. Exits with status 1 if there is no such entry."""

import argparse
import pathlib
import sys


def deb822_entries(text):
    """The stanzas of a .sources file, as dicts of field name to value."""
    entries, fields, name = [], {}, None
    for line in text.splitlines() + [""]:
        if line.startswith("#"):
            continue
        if not line.strip():
            if fields:
                entries.append(fields)
            fields, name = {}, None
        elif line[0] in " \t" and name:
            fields[name] += " " + line.strip()
        elif ":" in line:
            name, value = line.split(":", 1)
            name = name.strip().lower()
            fields[name] = value.strip()
    return [
        {
            "types": entry.get("types", "").split(),
            "uris": entry.get("uris", "").split(),
            "suites": entry.get("suites", "").split(),
            "components": entry.get("components", "").split(),
            "signed-by": entry.get("signed-by", ""),
        }
        for entry in entries
        if entry.get("enabled", "yes").lower() != "no"
    ]


def one_line_entries(text):
    """The lines of a sources.list file, in the same shape as deb822_entries."""
    entries = []
    for line in text.splitlines():
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        kind, words = words[0], words[1:]
        options = {}
        if words and words[0].startswith("["):
            closing = next(i for i, word in enumerate(words) if word.endswith("]"))
            for option in " ".join(words[: closing + 1]).strip("[]").split():
                key, _, value = option.partition("=")
                options[key.lower()] = value
            words = words[closing + 1 :]
        if len(words) < 2:
            continue
        entries.append(
            {
                "types": [kind],
                "uris": [words[0]],
                "suites": [words[1]],
                "components": words[2:],
                "signed-by": options.get("signed-by", ""),
            }
        )
    return entries


def machine_entries(directory):
    entries = []
    listing = directory / "sources.list"
    if listing.is_file():
        entries += one_line_entries(listing.read_text())
    parts = directory / "sources.list.d"
    for path in sorted(parts.glob("*.list")) if parts.is_dir() else []:
        entries += one_line_entries(path.read_text())
    for path in sorted(parts.glob("*.sources")) if parts.is_dir() else []:
        entries += deb822_entries(path.read_text())
    return [entry for entry in entries if "deb" in entry["types"]]


def stanza(uris, suites, components, signed_by):
    lines = [
        "Types: deb",
        "URIs: " + " ".join(uris),
        "Suites: " + " ".join(suites),
        "Components: " + " ".join(components),
    ]
    if signed_by:
        lines.append("Signed-By: " + signed_by)
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sources-dir", type=pathlib.Path, default=pathlib.Path("/etc/apt"))
    parser.add_argument("codename")
    parser.add_argument("suite", nargs="?", choices=["backports"])
    arguments = parser.parse_args()
    codename = arguments.codename

    stanzas = []
    for entry in machine_entries(arguments.sources_dir):
        if arguments.suite == "backports":
            if codename in entry["suites"]:
                suites = [codename + "-backports"]
            else:
                continue
        else:
            suites = [s for s in entry["suites"] if s == codename or s.startswith(codename + "-")]
        if suites:
            stanzas.append(stanza(entry["uris"], suites, entry["components"], entry["signed-by"]))
    if not stanzas:
        print(f"no apt source of this machine serves {codename}", file=sys.stderr)
        return 1
    print("\n".join(stanzas), end="")
    return 0


if __name__ == "__main__":
    sys.exit(main())
