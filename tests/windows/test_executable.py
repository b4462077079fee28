"""What the Windows executable is, read from its headers: a console program
for the expected processor that imports nothing but the DLLs every Windows
has, so that xox.exe runs on its own wherever it is copied."""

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


if __name__ == "__main__":
    unittest.main()
