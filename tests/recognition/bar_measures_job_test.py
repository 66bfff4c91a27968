#!/usr/bin/env python3
"""The bars of a job's MusicXML against the piece's truth: `korvalin -c
-format XML` on one PDF of the fixtures, then score_musicxml.py (the
corpus's scorer) must find every measure of every part of the truth. Where
a case says so, the written bar lines (style and repeat, measure by measure,
left and right) must also be the truth's: an engraver's wide thin bar lines
read as heavy ones fail it; and the played-bar order read from the written
repeats, endings and jumps must be the truth's: text lines read as extra
lyric verses, for which repeats are forced, fail it.

    bar_measures_job_test.py KORVALIN FIXTURES CASE
"""
import os
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "recognised"))
sys.path.insert(0, os.path.join(HERE, "..", "engine_model"))
from job_truth_test import check_measures, converted, report, score, xmllint_missing  # noqa: E402
from played_order_scripts import expected_order, read_bars  # noqa: E402

# case: PDF, truth, whether the bar lines must be the truth's, whether the
# played-bar order must be the truth's.
CASES = {
    "lilypond-Saltarello": ("pdf/lilypond-Saltarello.pdf", "musicxml/Saltarello.xml", False, False),
    "musescore-Saltarello": ("pdf/musescore-Saltarello.pdf", "musicxml/Saltarello.xml", False, False),
    "lilypond-BWV_0773": ("pdf/lilypond-BWV_0773.pdf", "musicxml/BWV_0773.xml", False, False),
    # A system of one bar whose only inner strokes are beam ends.
    "musescore-BWV_0773": ("pdf/musescore-BWV_0773.pdf", "musicxml/BWV_0773.xml", False, False),
    # Tablature staves widen the page's mean interline: the stacked ends of
    # sixteenth beams on the notation staff must not read as dashed bar lines.
    "finale-BrookeWestSample": ("pdf/finale-BrookeWestSample.pdf", "musicxml/BrookeWestSample.mxl", False, False),
    "musescore-Fugue_1": ("pdf/musescore-Fugue_1.pdf", "musicxml/Fugue_1.truth.mxl", False, False),
    "musescore-Brassed_Up": ("pdf/musescore-Brassed_Up.pdf", "musicxml/Brassed_Up.xml", True, False),
    "musescore-Telemann": ("pdf/musescore-Telemann.pdf", "musicxml/Telemann.mxl", False, False),
    # A lead sheet: its chord-name lines are no lyric verses.
    "musescore-Unclaimed_Gift": ("pdf/musescore-Unclaimed_Gift.pdf", "musicxml/Unclaimed_Gift.xml", False, True),
}


def bar_lines(path):
    """(measure ordinal, location, bar style, repeat direction) of the first
    part's bar lines that show a style or a repeat."""
    part = ET.parse(path).getroot().find("part")
    lines = []
    for number, measure in enumerate(part.findall("measure"), 1):
        for barline in measure.findall("barline"):
            repeat = barline.find("repeat")
            line = (number, barline.get("location", "right"), barline.findtext("bar-style"),
                    repeat.get("direction") if repeat is not None else None)
            if line[2] or line[3]:
                lines.append(line)
    return lines


def main(argv):
    program, fixtures, case = argv[1:4]
    if xmllint_missing():
        return 77
    pdf, truth, styles, order = CASES[case]
    scorer = os.path.join(fixtures, "notecheck", "score_musicxml.py")
    failures = []
    with converted(program, fixtures, pdf, failures) as written:
        if written:
            truth_path = os.path.join(fixtures, truth)
            parts = score(scorer, written, truth_path)["parts"]
            for part in parts:
                print(f"{pdf}: part {part['truth_part']}: measures {part['measures_found']}/"
                      f"{part['measures_expected']}")
            check_measures(pdf, parts, failures)
            if styles and bar_lines(written) != bar_lines(truth_path):
                failures.append(f"{pdf}: bar lines {bar_lines(written)}, truth {bar_lines(truth_path)}")
            if order:
                played, expected = expected_order(read_bars(written)), expected_order(read_bars(truth_path))
                print(f"{pdf}: {len(played)} bars played, the truth {len(expected)}")
                if played != expected:
                    failures.append(f"{pdf}: played order {played}, truth {expected}")
    return report(failures)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
