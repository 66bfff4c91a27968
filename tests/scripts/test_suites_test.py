#!/usr/bin/python3
"""The registration of GoogleTest suites as CTest tests
(cmake/test_suites.cmake), run on a stand-in program that prints a
listing: each suite runs whole in exactly one test (alone, or with the
suites after it until the test holds enough cases), every case is listed
once, parameter comments (which may hold ";", "[" or "#") change
nothing, disabled cases and suites are neither listed nor registered, and a
program that cannot list its cases fails the build.

    test_suites_test.py
"""
import os
import stat
import subprocess
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(TOP, "cmake", "test_suites.cmake")

LISTING = """Running main() from gtest_main.cc
Bars.
  Count
  Split
  DISABLED_Slow
Keys/AltLetters.
  Post/0  # GetParam() = 16-byte object <01-02 [00;00]>
  Post/1  # GetParam() = "a;b # c"
Typed/0.  # TypeParam = std::map<int, int>
  Reads
DISABLED_Heavy.
  Everything
"""


def read(path):
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return f.read()


def register(listing, exit_code=0, cases_per_test=None):
    """Exit code, output, CTest file and case list of the script run on a
    program printing `listing`."""
    with tempfile.TemporaryDirectory() as folder:
        program = os.path.join(folder, "fake_tests")
        with open(os.path.join(folder, "listing.txt"), "w") as f:
            f.write(listing)
        with open(program, "w") as f:
            f.write(f"#!/bin/sh\ncat '{folder}/listing.txt'\nexit {exit_code}\n")
        os.chmod(program, stat.S_IRWXU)
        tests_file = os.path.join(folder, "suites.cmake")
        cases_file = os.path.join(folder, "cases", "core.txt")
        done = subprocess.run(
            ["cmake", f"-DPROGRAM={program}", "-DLABEL=core", f"-DWORKING_DIRECTORY={folder}",
             f"-DTESTS_FILE={tests_file}", f"-DCASES_FILE={cases_file}",
             f"-DRESULTS={folder}/results"]
            + ([f"-DCASES_PER_TEST={cases_per_test}"] if cases_per_test is not None else [])
            + ["-P", SCRIPT],
            capture_output=True, text=True)
        return (done.returncode, done.stdout + done.stderr, read(tests_file),
                read(cases_file), program, folder)


class SuiteRegistration(unittest.TestCase):
    def test_one_test_per_suite_and_every_case_listed(self):
        code, output, tests, cases, program, folder = register(LISTING)
        self.assertEqual(code, 0, output)
        self.assertEqual(cases.splitlines(), [
            "Bars.Count", "Bars.Split", "Keys/AltLetters.Post/0", "Keys/AltLetters.Post/1",
            "Typed/0.Reads"])
        registered = [line for line in tests.splitlines() if line.startswith("add_test(")]
        self.assertEqual(len(registered), 3, tests)
        for suite in ("Bars", "Keys/AltLetters", "Typed/0"):
            with self.subTest(suite):
                self.assertIn(f"add_test([==[core:{suite}]==] [==[{program}]==] "
                              f"[==[--gtest_filter={suite}.*]==] "
                              f"[==[--gtest_output=xml:{folder}/results/{suite}.xml]==])", tests)
                self.assertIn(f"set_tests_properties([==[core:{suite}]==] PROPERTIES "
                              f"LABELS [==[core]==] WORKING_DIRECTORY [==[{folder}]==])", tests)
        self.assertNotIn("Heavy", tests)
        self.assertNotIn("GetParam", tests)

    def test_consecutive_suites_share_a_test_until_it_holds_enough_cases(self):
        listing = LISTING + "Only/Disabled.\n  DISABLED_A\nTail.\n  One\n"
        cases = [  # cases per test, the tests' names and filters
            ("3", [("Bars..Keys/AltLetters", "Bars.*:Keys/AltLetters.*"),
                   ("Typed/0..Tail", "Typed/0.*:Tail.*")]),
            ("2", [("Bars", "Bars.*"), ("Keys/AltLetters", "Keys/AltLetters.*"),
                   ("Typed/0..Tail", "Typed/0.*:Tail.*")]),
            ("100", [("Bars..Tail", "Bars.*:Keys/AltLetters.*:Typed/0.*:Tail.*")]),
            ("", [("Bars", "Bars.*"), ("Keys/AltLetters", "Keys/AltLetters.*"),
                  ("Typed/0", "Typed/0.*"), ("Tail", "Tail.*")]),
        ]
        for per_test, expected in cases:
            with self.subTest(per_test=per_test):
                code, output, tests, listed, program, folder = register(listing, cases_per_test=per_test)
                self.assertEqual(code, 0, output)
                self.assertEqual(len(listed.splitlines()), 6)
                registered = [line for line in tests.splitlines() if line.startswith("add_test(")]
                self.assertEqual(len(registered), len(expected), tests)
                for (name, filter), line in zip(expected, registered):
                    first = name.split("..")[0]
                    self.assertEqual(line, f"add_test([==[core:{name}]==] [==[{program}]==] "
                                           f"[==[--gtest_filter={filter}]==] "
                                           f"[==[--gtest_output=xml:{folder}/results/{first}.xml]==])")

    def test_a_program_that_cannot_list_fails_and_leaves_no_files(self):
        code, output, tests, cases, _, _ = register("Bars.\n  Count\n", exit_code=1)
        self.assertNotEqual(code, 0)
        self.assertIn("--gtest_list_tests failed", output)
        self.assertIsNone(tests)
        self.assertIsNone(cases)


if __name__ == "__main__":
    unittest.main()
