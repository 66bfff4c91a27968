#!/usr/bin/env python3
"""The dynamics and hairpins of a job's MusicXML against the piece's truth:
`korvalin -c -format XML` on one PDF of the fixtures, then the <dynamics>
and <wedge> elements counted per part and staff must be the truth's. An
engraver that prints a part's marks below its staff, in the gap above the
next staff of the system, fails it when such a mark is written for the
staff below; marks printed above the first staff of a system, in the gap
under the system before, must stay with it.

    directions_job_test.py KORVALIN FIXTURES CASE
"""
import collections
import os
import sys
import zipfile
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "recognised"))
from job_truth_test import converted, report, xmllint_missing  # noqa: E402

# case: PDF, then the truth, or the counts by (part, staff, element) where
# the fixtures keep no truth with directions. Brassed_Up: its truth's
# wedges (xmllint: 26, 24, 32 and 12 per part); its dynamics as printed:
# the source hides 13 of the truth's 79 (3, 4, 5 and 1 per part), and the
# truth writes each of its two "fmf" marks (an "f" and an "mf" printed
# side by side, in parts 1 and 2) as one other-dynamics. SchbAvMa and
# FaurReve: a piano's marks between its staves belong to its upper staff;
# FaurReve's voice has its hairpins above it, under the system before.
CASES = {
    "musescore-Brassed_Up": ("pdf/musescore-Brassed_Up.pdf",
                             {(1, "1", "dynamics"): 17, (2, "1", "dynamics"): 19, (3, "1", "dynamics"): 20,
                              (4, "1", "dynamics"): 12, (1, "1", "wedge"): 26, (2, "1", "wedge"): 24,
                              (3, "1", "wedge"): 32, (4, "1", "wedge"): 12}),
    "musescore-Fugue_1": ("pdf/musescore-Fugue_1.pdf", "musicxml/Fugue_1.truth.mxl"),
    "lilypond-SchbAvMaSample": ("pdf/lilypond-SchbAvMaSample.pdf", "musicxml/SchbAvMaSample.mxl"),
    "lilypond-FaurReveSample": ("pdf/lilypond-FaurReveSample.pdf", "musicxml/FaurReveSample.mxl"),
}


def score_root(path):
    """The root element of a MusicXML file, or of the score in a zip
    container (.mxl)."""
    if not path.endswith(".mxl"):
        return ElementTree.parse(path).getroot()
    with zipfile.ZipFile(path) as archive:
        name = next(n for n in archive.namelist() if not n.startswith("META-INF/") and n.endswith("xml"))
        return ElementTree.fromstring(archive.read(name))


def marks(root):
    """Counts of <dynamics> and <wedge> by (part ordinal, staff, element)."""
    counts = collections.Counter()
    for number, part in enumerate(root.iter("part"), 1):
        for direction in part.iter("direction"):
            staff = direction.findtext("staff") or "1"
            for element in ("dynamics", "wedge"):
                found = sum(1 for _ in direction.iter(element))
                if found:
                    counts[(number, staff, element)] += found
    return counts


def main(argv):
    program, fixtures, case = argv[1:4]
    if xmllint_missing():
        return 77
    pdf, truth = CASES[case]
    failures = []
    with converted(program, fixtures, pdf, failures) as written:
        if written:
            found = marks(score_root(written))
            expected = (collections.Counter(truth) if isinstance(truth, dict)
                        else marks(score_root(os.path.join(fixtures, truth))))
            for key in sorted(set(found) | set(expected)):
                print(f"{pdf}: part {key[0]} staff {key[1]} {key[2]}: {found[key]} of {expected[key]}")
                if found[key] != expected[key]:
                    failures.append(f"{pdf}: part {key[0]} staff {key[1]}: {found[key]} {key[2]}, "
                                    f"expected {expected[key]}")
    return report(failures)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
