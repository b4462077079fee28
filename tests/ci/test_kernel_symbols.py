"""ci/kernel_symbols.sh on this build's objects with a fault forced in: a
kernel that keeps a std::min<std::size_t> fails, naming it and the other
object keeping the same, and so does one whose copy no other object shares
yet, another object defining a kernel's Kernel, and a kernel object without
its Kernel; the same objects without the fault pass, and objects it cannot
read are errors."""

import os
import shutil
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "ci",
                      "kernel_symbols.sh")


def object_sets():
    """The objects the build made for the check, by set (kernel_symbols.cmake)."""
    sets = {}
    with open(os.environ["KERNEL_SYMBOLS_OBJECTS"], encoding="utf-8") as listing:
        for line in listing:
            if line.strip():
                name, path = line.rstrip("\n").split(" ", 1)
                sets.setdefault(name, []).append(path)
    return sets


OBJECTS = object_sets()


def one(set_name, file_name):
    """The object of `set_name` built from the file named `file_name`."""
    found = [path for path in OBJECTS[set_name]
             if os.path.basename(path).startswith(file_name + ".")]
    assert len(found) == 1, (set_name, file_name, OBJECTS[set_name])
    return found[0]


def check(kernels, others=()):
    arguments = ["bash", SCRIPT, "--nm", os.environ["NM"], *kernels]
    if others:
        arguments += ["--others", *others]
    return subprocess.run(arguments, capture_output=True, text=True, check=False)


def line_naming(output, *parts):
    """The first line of `output` holding every one of `parts`, or None."""
    return next((line for line in output.splitlines()
                 if all(part in line for part in parts)), None)


class KernelSymbols(unittest.TestCase):

    def setUp(self):
        self.ssse3 = one("kernels", "kernel_ssse3.cpp")
        self.avx2 = one("kernels", "kernel_avx2.cpp")
        self.faulty_avx2 = one("faulty", "kernel_avx2.cpp")
        self.min_elsewhere = one("elsewhere", "shared_min_elsewhere.cpp")
        self.kernel_elsewhere = one("elsewhere", "avx2_kernel_elsewhere.cpp")
        self.program = OBJECTS["program"]

    def assertFails(self, result, *parts):
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIsNotNone(line_naming(result.stderr, *parts), result.stderr)

    def test_the_kernels_pass_beside_an_object_keeping_std_min(self):
        # What the faults below add is all that makes them fail.
        result = check([self.ssse3, self.avx2], [*self.program, self.min_elsewhere])
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_std_min_shared_with_another_object_is_named_with_it(self):
        result = check([self.ssse3, self.faulty_avx2], [*self.program, self.min_elsewhere])
        self.assertFails(result, "kernel_avx2.cpp", "std::min<unsigned",
                         os.path.basename(self.min_elsewhere))

    def test_a_std_min_no_other_object_keeps_yet_fails_too(self):
        result = check([self.ssse3, self.faulty_avx2])
        self.assertFails(result, "kernel_avx2.cpp", "std::min<unsigned")

    def test_a_kernel_defined_elsewhere_too_is_named(self):
        result = check([self.ssse3, self.avx2], [*self.program, self.kernel_elsewhere])
        self.assertFails(result, "xox::detail::avx2Kernel",
                         os.path.basename(self.kernel_elsewhere))

    def test_a_kernel_object_without_its_kernel_fails(self):
        impostors = {
            "the SSSE3 kernel": self.ssse3,
            "an object defining nothing": one("elsewhere", "nothing_defined.cpp"),
        }
        for description, impostor in impostors.items():
            with self.subTest(description), tempfile.TemporaryDirectory() as folder:
                # Under the AVX2 kernel's file name.
                renamed = os.path.join(folder, os.path.basename(self.avx2))
                shutil.copyfile(impostor, renamed)
                result = check([renamed])
                self.assertFails(result, "does not define xox::detail::avx2Kernel")

    def test_objects_it_cannot_read_are_errors(self):
        missing = os.path.join(os.path.dirname(self.avx2), "missing", "kernel_avx2.cpp.o")
        for kernels, others in [([missing], []), ([self.ssse3], [missing]), ([], self.program)]:
            with self.subTest(kernels=kernels, others=others):
                result = check(kernels, others)
                self.assertEqual(result.returncode, 2, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
