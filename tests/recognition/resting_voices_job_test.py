#!/usr/bin/env python3
"""Whole rests of a resting voice, in a job's MusicXML: `korvalin -c
-format XML` on a PDF of the fixtures, then every measure the case names
must hold, on the named staff, a rest from the measure's start to its end
in a voice where nothing else is written. MuseScore prints such a rest
clear of the staff's other voice, above or below its notes; read as one
voice with those notes it made the bar too long and the correction took
it out.

    resting_voices_job_test.py KORVALIN FIXTURES
"""
import os
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "recognised"))
from job_truth_test import converted, report, xmllint_missing  # noqa: E402

# PDF, part id, then {measure number: staff} of the truth's whole rests
# that share their staff with a voice of notes filling the measure. The
# truth's measure 18 has one too; its small notes are not all read at
# their printed values yet.
CASES = [("pdf/musescore-Telemann.pdf", "P2", {13: 2, 14: 2, 16: 2, 19: 1, 31: 1, 32: 1, 35: 1})]


def measure_events(measure, divisions):
    """(onset, duration, voice, staff, is_rest) of every note and rest of
    the measure in quarter notes, and the measure's length."""
    events, time, onset, length = [], 0.0, 0.0, 0.0
    for child in measure:
        if child.tag == "attributes" and child.findtext("divisions"):
            divisions = int(child.findtext("divisions"))
        elif child.tag == "backup":
            time -= int(child.findtext("duration")) / divisions
        elif child.tag == "forward":
            time += int(child.findtext("duration")) / divisions
        elif child.tag == "note":
            if child.find("grace") is not None:
                continue
            duration = int(child.findtext("duration") or 0) / divisions
            if child.find("chord") is None:
                onset = time
                time += duration
            events.append((onset, duration, child.findtext("voice") or "1", child.findtext("staff") or "1",
                           child.find("rest") is not None))
        length = max(length, time)
    return events, length, divisions


def resting_staves(path, part_id):
    """{measure number: staves holding a whole-measure rest in a voice of its own}."""
    found = {}
    part = next(p for p in ET.parse(path).getroot().findall("part") if p.get("id") == part_id)
    divisions = 1
    for measure in part.findall("measure"):
        events, length, divisions = measure_events(measure, divisions)
        for onset, duration, voice, staff, is_rest in events:
            alone = sum(1 for e in events if e[2] == voice and e[3] == staff) == 1
            if is_rest and alone and onset == 0 and abs(duration - length) < 1e-9:
                found.setdefault(int(measure.get("number")), set()).add(int(staff))
    return found


def main(argv):
    program, fixtures = argv[1:3]
    if xmllint_missing():
        return 77
    failures = []
    for pdf, part_id, expected in CASES:
        with converted(program, fixtures, pdf, failures) as written:
            if not written:
                continue
            found = resting_staves(written, part_id)
            right = [m for m, staff in expected.items() if staff in found.get(m, set())]
            print(f"{pdf}: {len(right)} of {len(expected)} resting voices found")
            for number, staff in expected.items():
                if number not in right:
                    failures.append(f"{pdf}: measure {number} has no whole rest in a voice of its own on staff "
                                    f"{staff} (found {sorted(found.get(number, set()))})")
    return report(failures)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
