#!/usr/bin/env python3
"""abcm2ps prints whose reference MIDI plays something else than the page
shows, read by a job as a user runs it, `korvalin -c -format XML`:

- jacky and demo-x12 are hornpipes: the reference plays every second eighth
  of a beat at two thirds of the beat (swing), the page prints plain eighths.
  With those eighths put back on the half beat (and the reference's chord
  notes, struck a few ticks apart, put together), every note of the
  reference is read at its pitch and onset and nothing else is read;
- abctab's second voice stands on its own staff an octave below the first,
  printed at the same time as the first: the reference plays it after the
  first and an octave higher. Its notes are read as printed, the first
  voice's pitches an octave lower at the first voice's onsets;
- a double bar closing a system (its first line too close to the staff's
  end to cut a bar) ends the last measure as light-light: demo-x4's four
  staves, the double bar drawn through them all, and demo-x8 end so; jacky's line ends, plain bar lines and
  repeats, give no light-light.

    swung_references_job_test.py KORVALIN FIXTURES
"""
import os
import sys
from collections import Counter
from fractions import Fraction
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "recognised"))
import job_truth_test  # noqa: E402


def notecheck_module(fixtures):
    sys.path.insert(0, os.path.join(fixtures, "notecheck"))
    import notecheck  # noqa: E402
    return notecheck


def unswung(onset):
    """The printed onset of a reference note: an onset two thirds into its
    beat goes back to the half beat; chord notes struck a few ticks late go
    to the nearest eighth of a beat."""
    beat = onset.numerator // onset.denominator
    if abs(onset - beat - Fraction(2, 3)) < Fraction(1, 24):
        onset = beat + Fraction(1, 2)
    return Fraction(round(onset * 8), 8)


def check_swung(notecheck, fixtures, pdf, reference, written, failures):
    expected = Counter((unswung(onset), key) for onset, key in notecheck.read_midi(os.path.join(fixtures, reference)))
    read = Counter(notecheck.read_musicxml_linear(written))
    missing, extra = expected - read, read - expected
    print(f"{pdf}: {sum(expected.values())} reference notes, {sum(read.values())} read, "
          f"{sum(missing.values())} missing, {sum(extra.values())} extra")
    if missing or extra:
        failures.append(f"{pdf}: missing {sorted(missing)[:6]}, extra {sorted(extra)[:6]}")


def check_abctab(notecheck, fixtures, written, failures):
    reference = notecheck.read_midi(os.path.join(fixtures, "pdf/abctab.linear.mid"))
    first = [(unswung(onset), key) for onset, key in reference if onset < 12]
    parts = ElementTree.parse(written).getroot().findall("part")
    read = []
    for part in parts:
        alone = ElementTree.ElementTree(ElementTree.Element("score-partwise"))
        alone.getroot().append(part)
        path = written + f".{len(read)}.xml"
        alone.write(path)
        read.append(notecheck.read_musicxml_linear(path))
    print("abctab parts:", [len(notes) for notes in read])
    if len(read) != 2:
        failures.append(f"abctab: {len(read)} parts, printed two staves")
        return
    if read[0] != first:
        failures.append(f"abctab: first staff {read[0]}, printed {first}")
    lower = [(onset, key - 12) for onset, key in first]
    if read[1] != lower:
        failures.append(f"abctab: second staff {read[1]}, printed {lower}")


def last_bar_styles(written):
    """Per part, the bar-style of its last measure's right bar line."""
    styles = []
    for part in ElementTree.parse(written).getroot().findall("part"):
        last = part.findall("measure")[-1]
        styles.append(last.findtext("barline[@location='right']/bar-style"))
    return styles


def all_bar_styles(written):
    return sorted({style.text for style in ElementTree.parse(written).getroot().iter("bar-style")})


def main(argv):
    program, fixtures = argv[1:3]
    if job_truth_test.xmllint_missing():
        return 77
    notecheck = notecheck_module(fixtures)
    failures = []
    with job_truth_test.converted(program, fixtures, "pdf/abcm2ps-jacky.pdf", failures) as written:
        if written:
            check_swung(notecheck, fixtures, "pdf/abcm2ps-jacky.pdf", "pdf/jacky.linear.mid", written, failures)
            styles = all_bar_styles(written)
            print("jacky bar styles:", styles)
            if "light-light" in styles:
                failures.append(f"jacky: bar styles {styles}, no double bar printed")
    with job_truth_test.converted(program, fixtures, "pdf/abcm2ps-demo-x12.pdf", failures) as written:
        if written:
            check_swung(notecheck, fixtures, "pdf/abcm2ps-demo-x12.pdf", "pdf/demo-x12.linear.mid", written, failures)
    with job_truth_test.converted(program, fixtures, "pdf/abcm2ps-abctab.pdf", failures) as written:
        if written:
            check_abctab(notecheck, fixtures, written, failures)
    for pdf, parts in (("pdf/abcm2ps-demo-x8.pdf", 1), ("pdf/abcm2ps-demo-x4.pdf", 4)):
        with job_truth_test.converted(program, fixtures, pdf, failures) as written:
            if written:
                styles = last_bar_styles(written)
                print(f"{pdf} last bar lines:", styles)
                if styles != ["light-light"] * parts:
                    failures.append(f"{pdf}: last bar lines {styles}, printed a double bar")
    return job_truth_test.report(failures)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
