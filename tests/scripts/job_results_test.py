#!/usr/bin/python3
"""The job tests' shared conversions (tests/recognised/job_truth_test.py):
a stand-in program counts its runs; within one results folder a fixture
converted with the same options runs once, other options or another PDF
run again, a failed or invalid conversion is not kept, and without the
folder every conversion runs.

    job_results_test.py
"""
import os
import shutil
import sys
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TOP, "tests", "recognised"))
import job_truth_test  # noqa: E402

# Writes a valid MusicXML file beside the PDF (its last argument), or with
# $BROKEN an invalid one, or fails with $FAIL; counts its runs.
PROGRAM = """#!/bin/sh
echo run >> "$RUNS"
[ -n "$FAIL" ] && exit 2
for last; do :; done
out="${last%.pdf}.xml"
if [ -n "$BROKEN" ]; then echo '<score-partwise/>' > "$out"; exit 0; fi
cat > "$out" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 4.0 Partwise//EN" "http://www.musicxml.org/dtds/partwise.dtd">
<score-partwise version="4.0"><part-list><score-part id="P1"><part-name>P</part-name></score-part></part-list>
<part id="P1"><measure number="1"><note><rest/><duration>1</duration></note></measure></part></score-partwise>
XML
"""


class SharedConversions(unittest.TestCase):
    def setUp(self):
        if not shutil.which("xmllint"):
            self.skipTest("xmllint is missing (libxml2-utils)")
        self.top = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.top)
        self.program = os.path.join(self.top, "korvalin")
        with open(self.program, "w") as f:
            f.write(PROGRAM)
        os.chmod(self.program, 0o755)
        self.fixtures = os.path.join(self.top, "fixtures")
        os.makedirs(os.path.join(self.fixtures, "pdf"))
        for name, text in (("a.pdf", "%PDF a"), ("b.pdf", "%PDF b")):
            with open(os.path.join(self.fixtures, "pdf", name), "w") as f:
                f.write(text)
        self.runs = os.path.join(self.top, "runs")
        self.results = os.path.join(self.top, "results")
        self.saved = dict(os.environ)
        self.addCleanup(self.restore)
        os.environ.update(RUNS=self.runs, KORVALIN_JOB_RESULTS=self.results)

    def restore(self):
        os.environ.clear()
        os.environ.update(self.saved)

    def run_count(self):
        if not os.path.exists(self.runs):
            return 0
        with open(self.runs) as f:
            return len(f.read().split())

    def convert(self, pdf, options=(), **environment):
        failures = []
        os.environ.update(environment)
        try:
            with job_truth_test.converted(self.program, self.fixtures, pdf, failures, options) as written:
                text = open(written).read() if written else None
        finally:
            for key in environment:
                del os.environ[key]
        return text, failures

    def test_conversions_run_once_per_fixture_and_options(self):
        # (pdf, options, runs counted after it)
        cases = [("pdf/a.pdf", (), 1), ("pdf/a.pdf", (), 1), ("pdf/a.pdf", ("-chords", "1"), 2),
                 ("pdf/a.pdf", ("-chords", "1"), 2), ("pdf/b.pdf", (), 3), ("pdf/a.pdf", (), 3)]
        for pdf, options, runs in cases:
            text, failures = self.convert(pdf, options)
            self.assertEqual(failures, [], (pdf, options))
            self.assertIn("score-partwise", text)
            self.assertEqual(self.run_count(), runs, (pdf, options))

    def test_a_failed_or_invalid_conversion_is_not_kept(self):
        for environment in ({"FAIL": "1"}, {"BROKEN": "1"}):
            before = self.run_count()
            _, failures = self.convert("pdf/a.pdf", **environment)
            self.assertEqual(len(failures), 1, environment)
            _, failures = self.convert("pdf/a.pdf", **environment)
            self.assertEqual(len(failures), 1, environment)
            self.assertEqual(self.run_count(), before + 2, environment)
        _, failures = self.convert("pdf/a.pdf")
        self.assertEqual(failures, [])
        self.assertEqual(self.run_count(), 5)

    def test_without_the_results_folder_every_conversion_runs(self):
        del os.environ["KORVALIN_JOB_RESULTS"]
        for _ in range(2):
            _, failures = self.convert("pdf/a.pdf")
            self.assertEqual(failures, [])
        self.assertEqual(self.run_count(), 2)
        self.assertFalse(os.path.exists(self.results))


if __name__ == "__main__":
    unittest.main()
