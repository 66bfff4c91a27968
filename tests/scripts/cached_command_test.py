#!/usr/bin/python3
"""The data cache of a command that makes files (cmake/cached_command.cmake):
a stand-in trainer counts its runs; the same inputs in any clone folder are
served from the cache, a changed input, argument file or program runs it
again, a failed run stores nothing and leaves no output, an empty cache
setting turns the cache off, and only the newest entries are kept.

    cached_command_test.py
"""
import os
import stat
import subprocess
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(TOP, "cmake", "cached_command.cmake")

# Writes its label file's text and a count of its runs into the output.
TRAINER = """#!/bin/sh
echo run >> "$RUNS"
[ -n "$FAIL" ] && { echo partial > "$1"; exit 3; }
{ cat "$3"; echo "{flavour}"; } > "$1"
echo seed > "$2"
"""


class Clone:
    """A source folder (labels, a side file read unnamed) and a build tree."""

    def __init__(self, top, name, flavour="one"):
        self.source = os.path.join(top, name)
        self.build = os.path.join(self.source, "build")
        os.makedirs(self.build)
        self.trainer = os.path.join(self.build, "trainer")
        self.write_trainer(flavour)
        self.write("labels.txt", "clef\n")
        self.write("side.txt", "1\n")

    def write(self, name, text):
        with open(os.path.join(self.source, name), "w") as f:
            f.write(text)

    def write_trainer(self, flavour):
        with open(self.trainer, "w") as f:
            f.write(TRAINER.replace("{flavour}", flavour))
        os.chmod(self.trainer, stat.S_IRWXU)

    def output(self):
        with open(os.path.join(self.build, "filter.flt")) as f:
            return f.read()


class CachedCommand(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.top = self.folder.name
        self.cache = os.path.join(self.top, "cache")
        self.runs = os.path.join(self.top, "runs")

    def tearDown(self):
        self.folder.cleanup()

    def run_cached(self, clone, fail=False, cache=None):
        env = dict(os.environ, RUNS=self.runs, KORVALIN_DATA_CACHE=self.cache if cache is None else cache)
        env.pop("FAIL", None)
        if fail:
            env["FAIL"] = "1"
        flt = os.path.join(clone.build, "filter.flt")
        seed = os.path.join(clone.build, "seed.txt")
        return subprocess.run(
            ["cmake", f"-DSOURCE_DIR={clone.source}", f"-DBINARY_DIR={clone.build}", "-P", SCRIPT,
             "MAKES", flt, seed, "READS", os.path.join(clone.source, "side.txt"),
             "RUN", clone.trainer, flt, seed, os.path.join(clone.source, "labels.txt")],
            capture_output=True, text=True, env=env)

    def run_count(self):
        if not os.path.exists(self.runs):
            return 0
        with open(self.runs) as f:
            return len(f.readlines())

    def entries(self):
        return sorted(os.listdir(self.cache)) if os.path.isdir(self.cache) else []

    def test_same_inputs_in_another_clone_are_served(self):
        first, second = Clone(self.top, "a"), Clone(self.top, "b")
        self.assertEqual(self.run_cached(first).returncode, 0)
        done = self.run_cached(second)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.run_count(), 1)
        self.assertIn("Taken from the data cache", done.stdout)
        self.assertEqual(second.output(), "clef\none\n")
        self.assertEqual(len(self.entries()), 1)

    def test_a_change_of_what_the_command_reads_runs_it_again(self):
        changes = [
            ("label file named on the command line", lambda c: c.write("labels.txt", "rest\n")),
            ("file read without being named", lambda c: c.write("side.txt", "2\n")),
            ("program", lambda c: c.write_trainer("two")),
        ]
        for name, change in changes:
            with self.subTest(name):
                slug = name.replace(" ", "-")
                clone = Clone(self.top, slug)
                self.run_cached(clone)
                before = self.run_count()
                change(clone)
                self.assertEqual(self.run_cached(clone).returncode, 0)
                self.assertEqual(self.run_count(), before + 1)
                # A clone with the first inputs is still served.
                self.assertEqual(self.run_cached(Clone(self.top, "again-" + slug)).returncode, 0)
                self.assertEqual(self.run_count(), before + 1)

    def test_a_failed_run_stores_nothing_and_leaves_no_output(self):
        clone = Clone(self.top, "a")
        done = self.run_cached(clone, fail=True)
        self.assertNotEqual(done.returncode, 0)
        self.assertFalse(os.path.exists(os.path.join(clone.build, "filter.flt")))
        self.assertEqual(self.entries(), [])
        self.assertEqual(self.run_cached(clone).returncode, 0)
        self.assertEqual(self.run_count(), 2)

    def test_an_empty_cache_setting_always_runs(self):
        clone = Clone(self.top, "a")
        for _ in range(2):
            self.assertEqual(self.run_cached(clone, cache="").returncode, 0)
        self.assertEqual(self.run_count(), 2)
        self.assertFalse(os.path.exists(self.cache))

    def test_only_the_newest_entries_are_kept(self):
        clone = Clone(self.top, "a")
        for label in range(10):
            clone.write("labels.txt", f"{label}\n")
            self.assertEqual(self.run_cached(clone).returncode, 0)
        self.assertEqual(len(self.entries()), 8)
        clone.write("labels.txt", "9\n")
        self.run_cached(clone)
        self.assertEqual(self.run_count(), 10)


if __name__ == "__main__":
    unittest.main()
