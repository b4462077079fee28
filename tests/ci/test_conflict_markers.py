"""ci/conflict_markers.sh, on scratch repositories: it fails on every kind of
marker a merge leaves, naming the file and line, and passes lines that only
look alike."""

import os
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "ci",
                      "conflict_markers.sh")

MARKERS = [
    "<<<<<<< HEAD",
    "=======",
    ">>>>>>> other-branch",
    ">>>>>>>",
    "<<<<<<<",
]
LOOKALIKES = [
    "=====================",  # a text file's underline
    "<<<<<<<< eight",
    "======== eight",
    " >>>>>>> indented",
    "=======x",
    "a <<<<<<< inside a line",
]


def git(repository, *arguments):
    subprocess.run(["git", "-C", repository, *arguments], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def check(files, tracked=True):
    """Runs the script on a repository holding `files` (name to text)."""
    with tempfile.TemporaryDirectory() as repository:
        git(repository, "init", "-q")
        for name, text in files.items():
            with open(os.path.join(repository, name), "w", encoding="utf-8") as file:
                file.write(text)
            if tracked:
                git(repository, "add", name)
        return subprocess.run(["bash", SCRIPT, repository], capture_output=True, text=True)


class ConflictMarkers(unittest.TestCase):
    def test_each_marker_fails_and_is_named_by_file_and_line(self):
        for marker in MARKERS:
            with self.subTest(marker=marker):
                result = check({"notes.md": "first\nsecond\n" + marker + "\nlast\n"})
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, "notes.md:3:" + marker + "\n")
                self.assertIn("unresolved", result.stderr)

    def test_lines_that_only_look_like_markers_pass(self):
        result = check({"README.txt": "Title\n" + "\n".join(LOOKALIKES) + "\n"})
        self.assertEqual((result.returncode, result.stdout), (0, ""))

    def test_a_marker_on_a_last_line_without_its_end_fails(self):
        result = check({"a.cpp": "int a;\n======="})
        self.assertEqual(result.returncode, 1)

    def test_untracked_files_are_not_looked_at(self):
        result = check({"scratch.txt": "<<<<<<< HEAD\n"}, tracked=False)
        self.assertEqual(result.returncode, 0)

    def test_a_folder_that_is_no_repository_is_an_error_not_a_pass(self):
        with tempfile.TemporaryDirectory() as folder:
            result = subprocess.run(["bash", SCRIPT, folder], capture_output=True, text=True)
        self.assertEqual(result.returncode, 2)


if __name__ == "__main__":
    unittest.main()
