#!/usr/bin/python3
"""A command-line job as a controlling process runs it, with no display:
its progress lines at each verbosity, the console at the default one, the
MusicXML it writes, the PDF it leaves untouched, the signal file's last
message, and (with --strace) that a job without -signal never sleeps.

    job_progress_test.py KORVALIN FIXTURES [--strace]

Exits 77 (skipped) when --strace is asked for and strace is missing.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

KORVALIN = FIXTURES = None
TWO_PAGES = "lilypond-BWV_0773.pdf"  # LilyPond, two pages
ONE_PAGE = "lilypond-staff-group.pdf"  # LilyPond, one page, fast


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Job:
    """A private home and work folder holding x.pdf, a copy of a fixture."""

    def __init__(self, fixture):
        self.top = tempfile.mkdtemp(prefix="korvalin-job-")
        self.work = os.path.join(self.top, "work")
        os.makedirs(self.work)
        self.pdf = os.path.join(self.work, "x.pdf")
        shutil.copyfile(os.path.join(FIXTURES, "pdf", fixture), self.pdf)
        self.env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        self.env["HOME"] = os.path.join(self.top, "home")
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.top, "home", ".config")

    def command(self, *options):
        return [KORVALIN, "-c", *options, "x.pdf"]

    def run(self, *options, prefix=()):
        return subprocess.run([*prefix, *self.command(*options)], cwd=self.work, env=self.env,
                              capture_output=True, text=True, errors="replace", timeout=900)

    def close(self):
        shutil.rmtree(self.top, ignore_errors=True)


class JobProgress(unittest.TestCase):
    def test_verbosity_one_prints_a_line_per_phase_and_leaves_the_pdf_alone(self):
        job = Job(TWO_PAGES)
        self.addCleanup(job.close)
        before = digest(job.pdf)
        done = job.run("-v", "1", "-format", "XML")
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = (done.stdout + done.stderr).splitlines()
        for expected in ["Reading the pages : Page 1/2", "Reading the pages : Page 2/2",
                         "Finding the staves", "Reading the symbols",
                         "Grouping beams and tuplets : Page 1/2", "Grouping beams and tuplets : Page 2/2",
                         "Writing the score", "Done"]:
            self.assertIn(expected, lines)
        # The rhythm is corrected bar by bar, its progress told in pages.
        rhythm = [line for line in lines if line.startswith("Correcting the rhythm : ")]
        self.assertEqual(rhythm, ["Correcting the rhythm : Page 1/2", "Correcting the rhythm : Page 2/2"])
        repeated = [a for a, b in zip(lines, lines[1:]) if a == b]
        self.assertEqual(repeated, [], "a line printed twice in a row")
        self.assertEqual(digest(job.pdf), before, "the job changed the PDF")
        xml = os.path.join(job.work, "x.xml")
        self.assertTrue(os.path.isfile(xml))
        if shutil.which("xmllint"):
            env = dict(os.environ, XML_CATALOG_FILES=os.path.join(FIXTURES, "musicxml-schemas", "catalog.xml"))
            check = subprocess.run(["xmllint", "--noout", "--nonet", "--valid", xml], env=env,
                                   capture_output=True, text=True)
            self.assertEqual(check.returncode, 0, check.stderr[:2000])

    def test_verbosity_zero_prints_no_progress(self):
        job = Job(ONE_PAGE)
        self.addCleanup(job.close)
        done = job.run("-v", "0", "-format", "XML")
        self.assertEqual(done.returncode, 0, done.stderr)
        output = done.stdout + done.stderr
        for phase_line in ["Reading the pages", "Finding the staves", "Done"]:
            self.assertNotIn(phase_line, output)

    def test_signal_file_ends_with_done_zero(self):
        job = Job(ONE_PAGE)
        self.addCleanup(job.close)
        message_file = os.path.join(job.work, "C2F_job.txt")
        messages = []
        process = subprocess.Popen(job.command("-v", "1", "-format", "XML", "-pathtemp", job.work,
                                               "-signal", "job"),
                                   cwd=job.work, env=job.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)

        # The controller's side: read each message and delete it, so that the
        # job can send the next one.
        def consume():
            while True:
                if os.path.exists(message_file):
                    with open(message_file, "rb") as f:
                        messages.append(f.read().decode("cp437"))
                    os.remove(message_file)
                elif process.poll() is not None:
                    return
                time.sleep(0.005)

        reader = threading.Thread(target=consume)
        reader.start()
        process.wait(timeout=900)
        reader.join()
        self.assertEqual(process.returncode, 0)
        self.assertTrue(messages[0].startswith("!PID!="), messages[:3])
        self.assertTrue(any(m.startswith("Reading the pages") for m in messages), messages[:5])
        self.assertEqual(messages[-1], "!DONE!=0")


def phase_names():
    """The captions of the recognition's phases, from the program's
    language resources (the list "Progress phases")."""
    resources = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "resources",
                             "KorvalinLanguage.txt")
    names, inside = [], False
    with open(resources, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("resource 'STR#' 129 "):
                inside = True
            elif inside and line == "end":
                return names
            elif inside and line.startswith('"'):
                names.append(line[1:-1])
    raise AssertionError("no phase list in " + resources)


class JobConsole(unittest.TestCase):
    """What a user reads on the console: at the default verbosity the PDF
    opened, the phases and "Done"; trace lines only from -v on."""

    @classmethod
    def setUpClass(cls):
        cls.phases = [name for name in phase_names() if name]

    def phase_line(self, line):
        name, _, detail = line.partition(" : ")
        return name in self.phases and (not detail or detail.startswith("Page "))

    def setUp(self):
        self.job = Job(ONE_PAGE)
        self.addCleanup(self.job.close)

    def lines(self, *options):
        done = self.job.run(*options, "-format", "XML")
        self.assertEqual(done.returncode, 0, done.stderr)
        return (done.stdout + done.stderr).splitlines()

    def test_default_verbosity_prints_the_phases_and_done_only(self):
        lines, job = self.lines(), self.job
        self.assertEqual(lines[0], "Opening " + job.pdf, lines[:3])
        self.assertEqual(lines[-1], "Done", lines[-3:])
        others = [line for line in lines[1:] if not self.phase_line(line)]
        self.assertEqual(others, [], "lines that are not phases")
        for phase in ["Reading the pages", "Finding the staves", "Reading the symbols", "Writing the score"]:
            self.assertIn(phase, lines)

    def test_verbose_job_adds_the_trace_lines(self):
        quiet = self.lines()
        verbose = self.lines("-v")
        self.assertIn("DeterminePortees  9", verbose)  # the fixture's staves
        self.assertIn("No recognition message", verbose)
        self.assertEqual([line for line in verbose if line in quiet], quiet,
                         "the verbose job lost or moved a line of the quiet one")


class JobWithoutSignalNeverSleeps(unittest.TestCase):
    def test_no_sleep_call(self):
        job = Job(ONE_PAGE)
        self.addCleanup(job.close)
        trace = os.path.join(job.top, "trace.txt")
        # The leak check cannot run under a tracer.
        job.env["ASAN_OPTIONS"] = (job.env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        done = job.run("-v", "1", "-format", "XML",
                       prefix=("strace", "-f", "-qq", "-o", trace, "-e", "trace=nanosleep,clock_nanosleep"))
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(trace) as f:
            calls = [line for line in f if "nanosleep(" in line]
        self.assertEqual(calls, [], "".join(calls[:5]))


if __name__ == "__main__":
    KORVALIN, FIXTURES = sys.argv[1], sys.argv[2]
    with_strace = "--strace" in sys.argv[3:]
    if with_strace and not shutil.which("strace"):
        print("strace is missing: skipped")
        sys.exit(77)
    suites = [JobWithoutSignalNeverSleeps] if with_strace else [JobProgress, JobConsole]
    tests = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromTestCase(suite) for suite in suites)
    result = unittest.TextTestRunner(verbosity=2).run(tests)
    sys.exit(0 if result.wasSuccessful() else 1)
