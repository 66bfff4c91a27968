#!/usr/bin/env python3
"""Beams that cross from one staff to the other, read by a job as a user
runs it, `korvalin -c -format XML`.

In musescore-Dichterliebe01 the piano's bars 12 and 23 open with four
sixteenths rising from the lower staff into the upper one, their two beams
between the staves and a slur drawn across the beams. The slur's box holds
the beams and its ink touches theirs, yet the beams are no piece of it:
the four notes are sixteenths, one after the other (also in the last bar,
under a slur that rises more than it runs). Bars 5, 7, 16 and 18
open with such a group whose last note alone stands on the upper staff,
in bars the staves are voiced one by one: it follows the other three.

    cross_staff_beams_job_test.py KORVALIN FIXTURES
"""
import os
import sys
from fractions import Fraction
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "recognised"))
import job_truth_test  # noqa: E402
from shared_head_dots_job_test import pitch_name  # noqa: E402

PDF = "pdf/musescore-Dichterliebe01.pdf"
# Measures (counted from 0, the pickup first) and the beamed group: pitch
# and onset in quarters (None: any) of each sixteenth.
RISING = [("D3", 0), ("A3", Fraction(1, 4)), ("D4", Fraction(1, 2)), ("F#4", Fraction(3, 4))]
LAST_ALONE = [("D3", 0), ("B3", Fraction(1, 4)), ("D4", Fraction(1, 2)), ("F#4", Fraction(3, 4))]
# The last bar's slur rises more than it runs; beside its group, a third
# voice on the lower staff enters at the group's third note.
STEEP = [("C#3", 0), ("G#3", Fraction(1, 4)), ("C#4", Fraction(1, 2)), ("E#4", Fraction(3, 4))]
GROUPS = [(12, RISING), (23, RISING), (26, STEEP), (5, LAST_ALONE), (7, LAST_ALONE), (16, LAST_ALONE),
          (18, LAST_ALONE)]


def piano_notes(written, index):
    """(pitch, onset in quarters, type) of the piano's pitched notes in the measure."""
    piano = ElementTree.parse(written).getroot().findall("part")[1]
    divisions = 1
    for measure in piano.findall("measure")[:index + 1]:
        for value in measure.iter("divisions"):
            divisions = int(value.text)
    measure = piano.findall("measure")[index]
    notes, time, last = [], Fraction(0), Fraction(0)
    for element in measure:
        duration = Fraction(int(element.findtext("duration") or 0), divisions)
        if element.tag == "backup":
            time -= duration
        elif element.tag == "forward":
            time += duration
        elif element.tag == "note":
            onset = last if element.find("chord") is not None else time
            if element.find("pitch") is not None:
                notes.append((pitch_name(element), onset, element.findtext("type")))
            if element.find("chord") is None:
                last, time = time, time + duration
    return notes


def main(argv):
    program, fixtures = argv[1:3]
    if job_truth_test.xmllint_missing():
        return 77
    failures = []
    with job_truth_test.converted(program, fixtures, PDF, failures) as written:
        if written:
            for index, group in GROUPS:
                notes = piano_notes(written, index)
                for pitch, onset in group:
                    if not any(n[0] == pitch and onset in (None, n[1]) and n[2] == "16th" for n in notes):
                        failures.append(f"measure {index}: no {pitch} sixteenth at {onset}: {notes}")
            print(f"{PDF}: {len(GROUPS)} cross-staff groups checked")
    return job_truth_test.report(failures)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
