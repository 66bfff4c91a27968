#!/usr/bin/env python3
"""Notes of small staves, read by a job as a user runs it,
`korvalin -c -format XML`.

musescore-small-staves prints a flute and a cello at a space of 1.4 mm,
the cello's staff printed small besides (its lines closer still). Each
staff's full-size notes are judged against that staff: none of them is a
cue note, whatever its size on the page. Bar 3 of both parts holds cue
notes only, smaller than their staff's own: they stay cue notes.
lilypond-short-staves prints two bars at staff size 15, the line left
ragged: a staff whose lines are far shorter than a page's usual staff.

    small_staves_job_test.py KORVALIN FIXTURES
"""
import os
import sys
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "recognised"))
import job_truth_test  # noqa: E402

# case: PDF, then its truth (a MusicXML file, or per part, per bar, the
# (pitch, type, cue) of each note).
CASES = {
    "musescore-small-staves": ("pdf/musescore-small-staves.pdf", "pdf/musescore-small-staves.musicxml"),
    "lilypond-short-staves": ("pdf/lilypond-short-staves.pdf",
                              [[[("C5", "half", False), ("D5", "half", False)], [("E5", "whole", False)]]]),
}


def notes_by_bar(path):
    """Per part, per bar: the (pitch, type, cue) of each note."""
    parts = []
    for part in ElementTree.parse(path).getroot().iter("part"):
        parts.append([[(n.findtext("pitch/step") + n.findtext("pitch/octave"), n.findtext("type"),
                        n.find("cue") is not None)
                       for n in measure.iter("note") if n.find("pitch") is not None]
                      for measure in part.iter("measure")])
    return parts


def main(argv):
    program, fixtures = argv[1:3]
    if job_truth_test.xmllint_missing():
        return 77
    failures = []
    for pdf, truth in CASES.values():
        expected = notes_by_bar(os.path.join(fixtures, truth)) if isinstance(truth, str) else truth
        with job_truth_test.converted(program, fixtures, pdf, failures) as written:
            if not written:
                continue
            found = notes_by_bar(written)
            if len(found) != len(expected):
                failures.append(f"{pdf}: {len(found)} parts, expected {len(expected)}")
            for number, (ours, theirs) in enumerate(zip(found, expected), 1):
                if len(ours) != len(theirs):
                    failures.append(f"{pdf}: part {number}: {len(ours)} bars, expected {len(theirs)}")
                for bar, (a, b) in enumerate(zip(ours, theirs), 1):
                    if a != b:
                        failures.append(f"{pdf}: part {number} bar {bar}: {a}, expected {b}")
            cues = sum(note[2] for part in found for bar in part for note in bar)
            print(f"{pdf}: {sum(len(bar) for part in found for bar in part)} notes, {cues} cue notes")
    return job_truth_test.report(failures)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
