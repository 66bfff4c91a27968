#!/usr/bin/python3
"""The case check after a run of one CTest test per GoogleTest suite: a
small build folder with case lists and XML reports per case; the check
passes when every listed case ran (skipped ones included) and fails, naming
the case, when a listed case has no report (a crashed or unregistered
suite) or a case ran that no list holds.

    test_cases_test.py
"""
import os
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(TOP, "scripts", "test_cases.py")


def report(cases):
    """A GoogleTest XML report of one suite: (suite, case, status, result)."""
    rows = "".join(
        f'<testcase name="{case}" status="{status}" result="{result}" time="0" classname="{suite}"/>'
        for suite, case, status, result in cases)
    return f'<?xml version="1.0"?><testsuites><testsuite name="x">{rows}</testsuite></testsuites>'


RAN = ("run", "completed")
SKIPPED = ("run", "skipped")
DISABLED = ("notrun", "suppressed")

# name, case lists (label -> lines), reports (path below Testing/cases ->
# text), exit code, texts the output must hold
CASES = [
    ("every listed case ran",
     {"core": ["Bars.Count", "Bars.Split"]},
     {"core/Bars.xml": report([("Bars", "Count", *RAN), ("Bars", "Split", *RAN)])},
     0, ["2 listed, 2 ran, 0 of them skipped"]),
    ("a skipped case counts as run and is named",
     {"core": ["Fonts.Installed"]},
     {"core/Fonts.xml": report([("Fonts", "Installed", *SKIPPED)])},
     0, ["1 listed, 1 ran, 1 of them skipped", "skipped: core: Fonts.Installed"]),
    ("parameterised suites report below their prefix's folder",
     {"app": ["Keys/AltLetters.Post/0", "Keys/AltLetters.Post/1"]},
     {"app/Keys/AltLetters.xml": report([("Keys/AltLetters", "Post/0", *RAN),
                                         ("Keys/AltLetters", "Post/1", *RAN)])},
     0, ["2 listed, 2 ran"]),
    ("a disabled case in a report is no case run",
     {"core": ["Bars.Count"]},
     {"core/Bars.xml": report([("Bars", "Count", *RAN), ("Bars", "DISABLED_Slow", *DISABLED)])},
     0, ["1 listed, 1 ran"]),
    ("a suite without a report (it crashed) names each of its cases",
     {"core": ["Bars.Count", "Heap.Grow", "Heap.Shrink"]},
     {"core/Bars.xml": report([("Bars", "Count", *RAN)])},
     1, ["3 listed, 1 ran", "not run: core: Heap.Grow", "not run: core: Heap.Shrink"]),
    ("a truncated report counts as no case run",
     {"core": ["Bars.Count"]},
     {"core/Bars.xml": report([("Bars", "Count", *RAN)])[:60]},
     1, ["not run: core: Bars.Count"]),
    ("the same case name under another label does not count",
     {"core": ["Bars.Count"], "model": ["Bars.Count"]},
     {"core/Bars.xml": report([("Bars", "Count", *RAN)])},
     1, ["2 listed, 1 ran", "not run: model: Bars.Count"]),
    ("a case that ran unlisted means a stale list",
     {"core": ["Bars.Count"]},
     {"core/Bars.xml": report([("Bars", "Count", *RAN), ("Bars", "Added", *RAN)])},
     1, ["ran but not listed: core: Bars.Added"]),
    ("no case lists at all fails",
     {},
     {},
     1, ["no case lists"]),
]


def run_check(lists, reports):
    with tempfile.TemporaryDirectory() as build:
        if lists:
            os.makedirs(os.path.join(build, "test-cases"))
        for label, lines in lists.items():
            with open(os.path.join(build, "test-cases", label + ".txt"), "w") as f:
                f.write("".join(line + "\n" for line in lines))
        for path, text in reports.items():
            full = os.path.join(build, "Testing", "cases", path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, build], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


class CaseCheck(unittest.TestCase):
    def test_cases(self):
        for name, lists, reports, code, texts in CASES:
            with self.subTest(name):
                result, output = run_check(lists, reports)
                self.assertEqual(result, code, output)
                for text in texts:
                    self.assertIn(text, output)

    def test_wrong_command_line_is_refused(self):
        done = subprocess.run([sys.executable, CHECK], capture_output=True, text=True)
        self.assertEqual(done.returncode, 2)
        self.assertIn("usage", done.stderr)


if __name__ == "__main__":
    unittest.main()
