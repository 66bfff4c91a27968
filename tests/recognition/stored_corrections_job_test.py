#!/usr/bin/env python3
"""Stored corrections through a job, as a user's saved PDF carries them: a
"NoteDuration" correction (a quarter note made a half) and a "Key"
correction (three sharps at the third bar) are stored with
`korvalin_pdfsettings write` in a copy of lilypond-Saltarello.pdf; then
`korvalin -c -format XML` of the copy must write that note as a half, the
third bar with <fifths>3</fifths>, and every other bar as the job on the
uncorrected PDF writes it (after the key's bar, with the same rhythm). score_musicxml.py against the uncorrected
output is printed. Exit 77 (skipped) while korvalin_pdfsettings is not
built beside korvalin.

The ids are those the palettes record: the note is object 272 (the fourth
note of the second bar), the bar's identifier is 1044; the recognition
test "PaletteCorrectionsRealMaterial" checks both.

    stored_corrections_job_test.py KORVALIN FIXTURES
"""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

NOTE_ID = 272
NOTE_MEASURE = 2
KEY_BAR_ID = 1044
KEY_MEASURE = 3

SETTINGS = (
    "\nDebutConfig "
    "\nCorrectionSymbolsBegin "
    "\nCorrectionBegin \n\t NoteDuration \n\t IndexInPdf {note} \n\t Param 104 0 \nCorrectionEnd "
    "\nCorrectionBegin \n\t Key \n\t IndexInPdf {bar} \n\t Param 3 0 \nCorrectionEnd "
    "\nCorrectionSymbolsEnd "
    "\nFinConfig \n"
).format(note=NOTE_ID, bar=KEY_BAR_ID)


def convert(program, pdf, folder):
    done = subprocess.run([program, "-c", "-v", "0", "-format", "XML", pdf], capture_output=True, text=True,
                          errors="replace", cwd=folder)
    written = os.path.splitext(pdf)[0] + ".xml"
    if done.returncode != 0 or not os.path.exists(written):
        raise RuntimeError(f"{pdf}: exit {done.returncode}: {done.stderr[-300:]!r}")
    return written


def measures(path):
    """The first part's measures, by ordinal from 1."""
    root = ET.parse(path).getroot()
    part = root.find("part")
    return {i + 1: m for i, m in enumerate(part.findall("measure"))}


def rhythm(measure):
    return [(n.findtext("type"), n.findtext("duration"), n.find("chord") is not None) for n in measure.iter("note")]


def text_of(element):
    return ET.tostring(element, encoding="unicode")


def main(argv):
    program, fixtures = (os.path.abspath(a) for a in argv[1:3])
    tool = os.path.join(os.path.dirname(program), "korvalin_pdfsettings")
    if not os.access(tool, os.X_OK):
        print("korvalin_pdfsettings is not built")
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        plain = os.path.join(folder, "plain", "Saltarello.pdf")
        corrected = os.path.join(folder, "corrected", "Saltarello.pdf")
        for path in (plain, corrected):
            os.makedirs(os.path.dirname(path))
            shutil.copyfile(os.path.join(fixtures, "pdf", "lilypond-Saltarello.pdf"), path)
        settings = os.path.join(folder, "settings.txt")
        with open(settings, "w") as out:
            out.write(SETTINGS)
        stored = subprocess.run([tool, "write", corrected, settings], capture_output=True, text=True,
                                errors="replace", cwd=folder)
        if stored.returncode != 0:
            print(f"korvalin_pdfsettings write failed: {stored.stderr[-300:]!r}")
            return 1
        before = measures(convert(program, plain, os.path.dirname(plain)))
        after_path = convert(program, corrected, os.path.dirname(corrected))
        after = measures(after_path)

        if sorted(before) != sorted(after):
            failures.append(f"{len(before)} measures without the corrections, {len(after)} with them")
        types_before = [n.findtext("type") for n in before[NOTE_MEASURE].iter("note")]
        types_after = [n.findtext("type") for n in after[NOTE_MEASURE].iter("note")]
        changed = [(b, a) for b, a in zip(types_before, types_after) if b != a]
        print(f"measure {NOTE_MEASURE}: {types_before} -> {types_after}")
        if changed != [("quarter", "half")]:
            failures.append(f"measure {NOTE_MEASURE}: changed note types {changed}, expected one quarter made half")
        fifths = after[KEY_MEASURE].findtext("attributes/key/fifths")
        print(f"measure {KEY_MEASURE}: fifths {before[KEY_MEASURE].findtext('attributes/key/fifths')} -> {fifths}")
        if fifths != "3":
            failures.append(f"measure {KEY_MEASURE}: fifths {fifths}, expected 3")
        # The key holds on after its bar, so later bars may spell their notes
        # anew; their rhythm stays, and bars before it stay as they were.
        for number in before:
            if number == NOTE_MEASURE:
                continue
            if number < KEY_MEASURE:
                if text_of(before[number]) != text_of(after.get(number, ET.Element("measure"))):
                    failures.append(f"measure {number} differs")
            elif rhythm(before[number]) != rhythm(after.get(number, ET.Element("measure"))):
                failures.append(f"measure {number}: its rhythm differs")
        scorer = os.path.join(fixtures, "notecheck", "score_musicxml.py")
        if os.path.exists(scorer):
            plain_xml = os.path.splitext(plain)[0] + ".xml"
            score = subprocess.run([sys.executable, scorer, after_path, plain_xml], capture_output=True, text=True)
            lines = score.stdout.strip().splitlines()
            print("against the uncorrected output:", lines[-1] if lines else score.stderr[-200:])
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
