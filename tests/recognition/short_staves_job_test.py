#!/usr/bin/env python3
"""Staves shorter than the page's staff lines, read by a job as a user runs
it, `korvalin -c -format XML`.

LilyPond prints a one-bar piece on a staff a third of the page wide, and a
last system of two bars under full-width ones: each is a staff, its notes
every one of the truth's, every measure found. A staff's lines shorter than
a fifth of the page are found only by the clef and heads of their size that
sit on them; a one-line rhythm staff as long as such a staff, heads on its
line, is a part of its own.

    short_staves_job_test.py KORVALIN FIXTURES
"""
import os
import sys
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "recognised"))
import job_truth_test  # noqa: E402

# piece PDF, its truth.
CASES = [("pdf/lilypond-one-bar-staff.pdf", "musicxml/one-bar-staff.musicxml"),
         ("pdf/lilypond-two-bar-last-system.pdf", "musicxml/two-bar-last-system.musicxml")]

# piece PDF, then per part the (pitch or "unpitched", type) of its notes.
PART_NOTES_CASES = [("pdf/lilypond-one-bar-rhythm-staff.pdf",
                     [[("C5", "quarter"), ("G4", "quarter")],
                      [("unpitched", "eighth"), ("unpitched", "eighth"), ("unpitched", "quarter")]])]


def part_notes(written):
    """Per part, the (pitch or "unpitched", type) of every note."""
    parts = []
    for part in ElementTree.parse(written).getroot().iter("part"):
        notes = []
        for note in part.iter("note"):
            pitch = note.find("pitch")
            name = pitch.findtext("step") + pitch.findtext("octave") if pitch is not None else "unpitched"
            notes.append((name if note.find("rest") is None else "rest", note.findtext("type")))
        parts.append(notes)
    return parts


def main(argv):
    program, fixtures = argv[1:3]
    if job_truth_test.xmllint_missing():
        return 77
    scorer = os.path.join(fixtures, "notecheck", "score_musicxml.py")
    failures = []
    for pdf, truth in CASES:
        with job_truth_test.converted(program, fixtures, pdf, failures) as written:
            if not written:
                continue
            result = job_truth_test.score(scorer, written, os.path.join(fixtures, truth))
            job_truth_test.check_measures(pdf, result["parts"], failures)
            print(f"{pdf}: F1 {result['f1']:.3f}")
            if result["f1"] < 1.0:
                failures.append(f"{pdf}: F1 {result['f1']:.3f}, every note expected")
    for pdf, expected in PART_NOTES_CASES:
        with job_truth_test.converted(program, fixtures, pdf, failures) as written:
            if not written:
                continue
            found = part_notes(written)
            print(f"{pdf}: {len(found)} parts")
            if found != expected:
                failures.append(f"{pdf}: parts {found}, printed {expected}")
    return job_truth_test.report(failures)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
