#!/usr/bin/python3
"""A job whose settings folder cannot be made: the folder's error goes to
standard error as the job's own line (no alert caption), the job ends
non-zero at once, and nothing waits for an answer.

    job_settings_folder_test.py KORVALIN FIXTURES
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

KORVALIN = FIXTURES = None
PDF = "lilypond-staff-group.pdf"


class UnwritableSettingsFolder(unittest.TestCase):
    def test_the_error_is_a_line_of_the_job_and_nothing_waits(self):
        top = tempfile.mkdtemp(prefix="korvalin-job-")
        self.addCleanup(shutil.rmtree, top, True)
        work = os.path.join(top, "work")
        os.makedirs(work)
        shutil.copyfile(os.path.join(FIXTURES, "pdf", PDF), os.path.join(work, "x.pdf"))
        config = os.path.join(top, "home", ".config")
        # A file where the settings folder goes: no folder can be made
        # there, whoever runs the test (root writes into any folder).
        maker = os.path.join(config, "VEMOPREF", "Talvex")
        os.makedirs(maker)
        with open(os.path.join(maker, "Korvalin"), "w") as f:
            f.write("not a folder\n")
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env["HOME"] = os.path.join(top, "home")
        env["XDG_CONFIG_HOME"] = config
        # No input and a short time: a question waiting for an answer
        # would hang until the time-out.
        done = subprocess.run([KORVALIN, "-c", "-format", "XML", "x.pdf"], cwd=work, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              errors="replace", timeout=120)
        self.assertNotEqual(done.returncode, 0, done.stderr)
        lines = done.stderr.splitlines()
        errors = [line for line in lines if "The settings folder" in line]
        self.assertEqual(len(errors), 1, done.stderr)
        self.assertTrue(errors[0].startswith("The settings folder '"), errors[0])
        self.assertIn("cannot be created or written.", errors[0])
        self.assertNotIn("W-VEMO", done.stderr)
        self.assertFalse(os.path.exists(os.path.join(work, "x.xml")))


if __name__ == "__main__":
    KORVALIN, FIXTURES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
