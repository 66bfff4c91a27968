#!/usr/bin/env python3
"""Staves matched to their parts across systems, read by a job as a user
runs it, `korvalin -c -format XML`, on small scores engraved for it.

lilypond-hidden-staves hides the staves of the horn and the trombone while
they rest, in the first system too: both parts start with bars that no
staff prints, and still begin under the key, time and clef the score and
their staves give. lilypond-braced-instruments puts a flute and a bassoon,
each named beside its staff, under one brace with the group's name in the
middle: two parts, not the two hands of one. musescore-grouped-horns
prints "Horn in F 1 2" over "3 4" and "Hn. 1 2" over "3 4" on the next
system: two parts. musescore-divisi divides the violins on two staves
named once, beside a cello abbreviated "Vc." on the second system.

Each file must give the truth's parts, every measure of each, every note
(F1 1.0), and each part's first measure the truth's key, time and clefs.

    parts_job_test.py KORVALIN FIXTURES
"""
import os
import sys
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "recognised"))
import job_truth_test  # noqa: E402

CASES = [("pdf/lilypond-hidden-staves.pdf", "pdf/lilypond-hidden-staves.musicxml"),
         ("pdf/lilypond-braced-instruments.pdf", "pdf/lilypond-braced-instruments.musicxml"),
         ("pdf/musescore-grouped-horns.pdf", "pdf/musescore-grouped-horns.musicxml"),
         ("pdf/musescore-divisi.pdf", "pdf/musescore-divisi.musicxml")]


def opening_signatures(path):
    """Per part, the key (fifths), time (beats/beat-type) and clefs (sign and
    line per staff) its first measure gives."""
    found = []
    for part in ElementTree.parse(path).getroot().iter("part"):
        measure = part.find("measure")
        fifths = time = None
        clefs = {}
        for attributes in measure.findall("attributes"):
            fifths = attributes.findtext("key/fifths", fifths)
            if attributes.find("time") is not None:
                time = attributes.findtext("time/beats") + "/" + attributes.findtext("time/beat-type")
            for clef in attributes.findall("clef"):
                clefs[clef.get("number", "1")] = clef.findtext("sign") + clef.findtext("line")
        found.append((fifths, time, sorted(clefs.items())))
    return found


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
            truth_path = os.path.join(fixtures, truth)
            result = job_truth_test.score(scorer, written, truth_path)
            job_truth_test.check_measures(pdf, result["parts"], failures)
            parts_written = len(list(ElementTree.parse(written).getroot().iter("part")))
            parts_expected = len(result["parts"])
            print(f"{pdf}: {parts_written} parts of {parts_expected}, F1 {result['f1']:.3f}")
            if parts_written != parts_expected or result["f1"] < 1.0:
                failures.append(f"{pdf}: {parts_written} parts of {parts_expected}, F1 {result['f1']:.3f}")
            found, expected = opening_signatures(written), opening_signatures(truth_path)
            for index, (got, want) in enumerate(zip(found, expected)):
                if got != want:
                    failures.append(f"{pdf}: part {index + 1} opens with {got}, the truth with {want}")
    return job_truth_test.report(failures)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
