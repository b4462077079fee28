"""What the Windows executable is, read from its headers: a console program
for the expected processor that imports nothing but the DLLs every Windows
has, so that xox.exe runs on its own wherever it is copied, and from them, in
the 32-bit build, only what Windows XP has (allowed_imports.txt)."""

import os
import re
import subprocess
import unittest

PROGRAM = os.environ["XOX"]
OBJDUMP = os.environ["OBJDUMP"]
FORMAT = os.environ["EXECUTABLE_FORMAT"]

# The format objdump names and the optional header's magic that goes with it.
MAGIC = {"pei-i386": "010b\t(PE32)", "pei-x86-64": "020b\t(PE32+)"}

ALLOWED_DLLS = {"kernel32.dll", "msvcrt.dll"}
ALLOWED_IMPORTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "allowed_imports.txt")


def imports_by_dll(headers):
    """The imported names in objdump's listing, by DLL (in lower case)."""
    imports = {}
    names = None
    for line in headers.splitlines():
        if dll := re.match(r"^\s*DLL Name: (\S+)$", line):
            names = imports.setdefault(dll.group(1).lower(), set())
        elif names is not None and (entry := re.match(r"^\t[0-9a-f]+\t\s+\d+\s+(\S+)$", line)):
            names.add(entry.group(1))
        elif not line.strip():
            names = None
    return imports


def allowed_imports():
    """allowed_imports.txt: a [DLL] line, then its names, one a line."""
    allowed = {}
    names = None
    with open(ALLOWED_IMPORTS, encoding="ascii") as listing:
        for line in listing:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                names = allowed.setdefault(line.strip("[]").lower(), set())
            else:
                names.add(line)
    return allowed


class Executable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.headers = subprocess.run(
            [OBJDUMP, "-p", PROGRAM], check=True, capture_output=True, text=True
        ).stdout

    def header(self, name):
        found = re.search(rf"^{name}\s+(.*)$", self.headers, re.MULTILINE)
        self.assertIsNotNone(found, f"no {name} in the headers")
        return found.group(1)

    def test_is_a_console_program_for_the_expected_processor(self):
        self.assertEqual(re.search(r"file format (\S+)", self.headers).group(1), FORMAT)
        self.assertEqual(re.sub(r"\s+", " ", self.header("Magic")), re.sub(r"\s+", " ", MAGIC[FORMAT]))
        self.assertEqual(self.header("Subsystem"), "00000003\t(Windows CUI)")

    def test_imports_only_the_runtime_library_and_the_kernel(self):
        imported = re.findall(r"^\s*DLL Name: (\S+)$", self.headers, re.MULTILINE)
        self.assertEqual({dll.lower() for dll in imported}, ALLOWED_DLLS)

    @unittest.skipUnless(FORMAT == "pei-i386", "the x86-64 build is a twin for the tests only")
    def test_imports_nothing_windows_xp_lacks(self):
        imported = imports_by_dll(self.headers)
        self.assertTrue(imported.get("kernel32.dll"), "no imports read from the headers")
        allowed = allowed_imports()
        new = sorted(f"{dll}: {name}" for dll, names in imported.items()
                     for name in names - allowed.get(dll, set()))
        self.assertEqual(new, [], f"imports not in {os.path.basename(ALLOWED_IMPORTS)}")


if __name__ == "__main__":
    unittest.main()
