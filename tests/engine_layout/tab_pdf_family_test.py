#!/usr/bin/python3
"""Tablature PDFs through the job into native files: the tab staff comes out
as a fretted staff (kind 7) with the guitar's six strings, and every note of
it sits on a string and fret that sound its pitch.

usage: tab_pdf_family_test.py KORVALIN SCOREDUMP PDF...
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

GUITAR = [64, 59, 55, 50, 45, 40]  # E4 B3 G3 D3 A2 E2, top string first


def check(korvalin, scoredump, pdf, folder):
    name = os.path.basename(pdf)
    copy = os.path.join(folder, name)
    shutil.copy(pdf, copy)
    job = subprocess.run([korvalin, "-c", "-format", "TLV", copy], capture_output=True, timeout=300)
    tlv = os.path.splitext(copy)[0] + ".tlv"
    if job.returncode != 0 or not os.path.exists(tlv):
        return [f"{name}: the job failed ({job.returncode})"]
    dump = subprocess.run([scoredump, tlv], capture_output=True, timeout=300)
    if dump.returncode != 0:
        return [f"{name}: scoredump failed"]
    staves = json.loads(dump.stdout.decode("utf-8"))["staves"]
    fretted = [s for s in staves if s["kind"] == 7]
    if not fretted:
        return [f"{name}: no kind-7 staff among kinds {[s['kind'] for s in staves]}"]
    errors = []
    for s in fretted:
        family = s.get("family") or {}
        strings = [entry[0] for entry in family.get("strings", [])]
        if strings != GUITAR:
            errors.append(f"{name}: strings {strings}, expected {GUITAR}")
            continue
        capo = family.get("capo", 0)
        notes = [o for o in s["objects"] if o["pitch"] >= 0 and "string" in o]
        wrong = [o for o in notes
                 if not 0 <= o["string"] < len(strings) or strings[o["string"]] + capo + o["fret"] != o["pitch"]]
        print(f"{name}: kind 7, strings {strings}, {len(notes)} notes, {len(wrong)} off their string and fret")
        if not notes or wrong:
            errors.append(f"{name}: {len(wrong)} of {len(notes)} notes off their string and fret")
    return errors


def main(argv):
    if len(argv) < 4:
        print(__doc__)
        return 2
    errors = []
    with tempfile.TemporaryDirectory() as folder:
        for pdf in argv[3:]:
            errors += check(argv[1], argv[2], pdf, folder)
    for e in errors:
        print("FAIL", e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
