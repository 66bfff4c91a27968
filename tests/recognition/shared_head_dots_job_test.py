#!/usr/bin/env python3
"""Dots on heads that two voices share, read by a job as a user runs it,
`korvalin -c -format XML`.

In musescore-Dichterliebe01 the piano's lower staff opens four bars with one
head carrying two stems: a beamed sixteenth going up, a dotted quarter going
down, and one dot right of the head. The dot is the quarter's: the sixteenth
stays plain, or its beam group (and the bar) no longer adds up.

    shared_head_dots_job_test.py KORVALIN FIXTURES
"""
import os
import sys
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "recognised"))
import job_truth_test  # noqa: E402

PDF = "pdf/musescore-Dichterliebe01.pdf"
# Measures (counted from 0, the pickup first) whose lower staff opens with
# the shared head, and its pitch.
SHARED_HEADS = [(10, "B3"), (13, "C#3"), (21, "B3"), (24, "C#3")]


def pitch_name(note):
    alter = note.findtext("pitch/alter")
    return note.findtext("pitch/step") + {"1": "#", "-1": "b"}.get(alter, "") + note.findtext("pitch/octave")


def lower_staff_notes(written, index):
    """(pitch, type, dotted, stem) of the piano's lower-staff notes in the measure."""
    piano = ElementTree.parse(written).getroot().findall("part")[1]
    measure = piano.findall("measure")[index]
    return [(pitch_name(n), n.findtext("type"), n.find("dot") is not None, n.findtext("stem"))
            for n in measure.iter("note") if n.find("pitch") is not None and n.findtext("staff") == "2"]


def main(argv):
    program, fixtures = argv[1:3]
    if job_truth_test.xmllint_missing():
        return 77
    failures = []
    with job_truth_test.converted(program, fixtures, PDF, failures) as written:
        if written:
            for index, pitch in SHARED_HEADS:
                notes = [n for n in lower_staff_notes(written, index) if n[0] == pitch]
                quarters = [n for n in notes if n[1] == "quarter" and n[3] == "down"]
                sixteenths = [n for n in notes if n[1] == "16th" and n[3] == "up"]
                if not quarters or not all(n[2] for n in quarters):
                    failures.append(f"measure {index}: the {pitch} quarter is not dotted: {notes}")
                if not sixteenths or any(n[2] for n in sixteenths):
                    failures.append(f"measure {index}: the {pitch} sixteenth is missing or dotted: {notes}")
            print(f"{PDF}: {len(SHARED_HEADS)} shared heads checked")
    return job_truth_test.report(failures)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
