#!/usr/bin/env python3
"""abcm2ps prints its time signatures as text in a document without a music
font, LilyPond the digits of a number edge to edge. A job as a user runs
it, `korvalin -c -format XML`, must still open every part of such a PDF
with the time signature of its source (the M: line of the .abc, or the
\time of the .ly, beside the fixture).

    printed_time_signatures_job_test.py KORVALIN FIXTURES
"""
import os
import re
import sys
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "recognised"))
import job_truth_test  # noqa: E402

# Breeches' digits are in a font the PDF does not embed (Times-Bold), so
# only the words of the page carry them; Fellow's and Twinkle's are
# embedded. Abctab prints the numbers on a staff and on a tablature staff.
# Drums prints them on a staff of whole-bar rests under a treble clef: they
# are its time signature, not the fret numbers of a tablature.
CASES = ["pdf/abcm2ps-breeches.pdf", "pdf/abcm2ps-abctab.pdf", "pdf/abcm2ps-fellow.pdf",
         "pdf/abcm2ps-twinkle.pdf", "pdf/abcm2ps-drums.pdf", "pdf/lilypond-twelve-eight.pdf"]


def source_meter(source):
    """The first M: line of the tune, or \\time of the LilyPond file, as (beats, beat-type)."""
    pattern = r"\\time\s+(\d+)/(\d+)" if source.endswith(".ly") else r"^M:\s*(\d+)/(\d+)"
    with open(source, encoding="utf-8", errors="replace") as f:
        for line in f:
            match = re.search(pattern, line)
            if match:
                return match.group(1), match.group(2)
    raise RuntimeError(f"{source}: no numeric time signature")


def first_times(written):
    """Per part, the (beats, beat-type) of its first measure's time, or None."""
    found = []
    for part in ElementTree.parse(written).getroot().iter("part"):
        measure = part.find("measure")
        time = measure.find("attributes/time") if measure is not None else None
        found.append(None if time is None else (time.findtext("beats"), time.findtext("beat-type")))
    return found


def main(argv):
    program, fixtures = argv[1:3]
    if job_truth_test.xmllint_missing():
        return 77
    failures = []
    for pdf in CASES:
        stem = os.path.join(fixtures, os.path.splitext(pdf)[0])
        expected = source_meter(stem + ".ly" if os.path.exists(stem + ".ly") else stem + ".abc")
        with job_truth_test.converted(program, fixtures, pdf, failures) as written:
            if not written:
                continue
            times = first_times(written)
            print(f"{pdf}: {times}, source {expected}")
            if not times or any(time != expected for time in times):
                failures.append(f"{pdf}: first measures' times {times}, source {expected}")
            root = ElementTree.parse(written).getroot()
            if pdf == "pdf/abcm2ps-drums.pdf":
                pitches, tunings = len(root.findall(".//note/pitch")), len(root.findall(".//staff-tuning"))
                print(f"{pdf}: {pitches} pitched notes, {tunings} string tunings")
                if pitches or tunings:
                    failures.append(f"{pdf}: {pitches} notes and {tunings} string tunings on a page of rests")
    return job_truth_test.report(failures)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
