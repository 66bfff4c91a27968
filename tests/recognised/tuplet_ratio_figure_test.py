#!/usr/bin/env python3
"""Tuplet ratios on real material: `korvalin -c -format XML` on the LilyPond
and MuseScore PDFs of SchbAvMaSample and FaurReveSample, the notes written
with a <time-modification> counted against the truth's. Both counts are
printed; the test fails when a job fails or when it gives a ratio to more
notes than the truth has (ratios invented where there is no tuplet).

    tuplet_ratio_figure_test.py KORVALIN FIXTURES
"""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

CASES = [
    ("pdf/lilypond-SchbAvMaSample.pdf", "musicxml/SchbAvMaSample.mxl"),
    ("pdf/musescore-SchbAvMaSample.pdf", "musicxml/SchbAvMaSample.mxl"),
    ("pdf/lilypond-FaurReveSample.pdf", "musicxml/FaurReveSample.mxl"),
    ("pdf/musescore-FaurReveSample.pdf", "musicxml/FaurReveSample.mxl"),
]


def read_score(path):
    if path.endswith(".mxl"):
        with zipfile.ZipFile(path) as archive:
            container = ET.fromstring(archive.read("META-INF/container.xml"))
            rootfile = next(e for e in container.iter() if e.tag.endswith("rootfile"))
            return ET.fromstring(archive.read(rootfile.get("full-path")))
    return ET.parse(path).getroot()


def notes_with_ratio(root):
    """Pitched and unpitched notes (not rests) that carry a ratio."""
    count = 0
    for note in root.iter("note"):
        if note.find("rest") is None and note.find("time-modification") is not None:
            count += 1
    return count


def main(argv):
    program, fixtures = (os.path.abspath(a) for a in argv[1:3])
    failures = []
    for pdf, truth in CASES:
        expected = notes_with_ratio(read_score(os.path.join(fixtures, truth)))
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, os.path.basename(pdf))
            shutil.copyfile(os.path.join(fixtures, pdf), source)
            done = subprocess.run([program, "-c", "-v", "0", "-format", "XML", source], capture_output=True,
                                  text=True, errors="replace", cwd=folder)
            written = os.path.splitext(source)[0] + ".xml"
            if done.returncode != 0 or not os.path.exists(written):
                failures.append(f"{pdf}: exit {done.returncode}: {done.stderr[-300:]!r}")
                continue
            found = notes_with_ratio(read_score(written))
        print(f"{pdf}: {found} notes with a tuplet ratio, truth {expected}")
        if found > expected:
            failures.append(f"{pdf}: {found} notes with a ratio, more than the truth's {expected}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
