#!/usr/bin/env python3
"""The notes an imported MusicXML file sounds, as `scoredump FILE` prints
them, against notecheck's own reading of the same file: every object with a
pitch, tie continuations merged, cue-size notes, invisible twins and
percussion staves left out, the instrument's transposition added, onsets in
quarter notes within 1/8. Every file must score F1 1.000; a part that sings
lyrics in several voices, which the import merges onto one staff, is also
printed on its own and must reach 0.95.

    sounding_notes_test.py SCOREDUMP FILE...        the check
    sounding_notes_test.py SCOREDUMP --corpus DIR   every .xml and .mxl of DIR;
                                                    exit 77 when DIR is absent
"""
import json
import os
import subprocess
import sys
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "fixtures", "notecheck"))
sys.path.insert(0, os.path.dirname(HERE))
import notecheck  # noqa: E402
import score_musicxml  # noqa: E402
from musicxml_files import musicxml_files  # noqa: E402

PERCUSSION = 8
QUARTER = 40320
TOLERANCE = Fraction(1, 8)


def imported_notes(program, path):
    """(onset, key) of every sounding note of the dump, and per staff its part."""
    done = subprocess.run([program, path], capture_output=True, timeout=300)
    stderr = done.stderr.decode("utf-8", "replace")
    if done.returncode != 0 or "runtime error" in stderr or "Sanitizer" in stderr:
        raise RuntimeError(f"scoredump failed on {path}: {stderr[-2000:]}")
    return sounding_notes(json.loads(done.stdout.decode("utf-8")))


def sounding_notes(dump):
    """(onset, key) of every sounding note of a dump, and per staff its part."""
    transposition = {i["index"]: i["transposition"] for i in dump["instruments"]}
    notes, by_part = [], {}
    for staff in dump["staves"]:
        if staff["kind"] == PERCUSSION:
            continue
        shift = transposition.get(staff["instrument"], 0)
        for o in staff["objects"]:
            if o["pitch"] < 0 or o["size"] != 100 or o["tiedFromPrevious"]:
                continue
            note = (Fraction(o["start"], QUARTER), o["pitch"] + shift)
            notes.append(note)
            by_part.setdefault(staff["part"], []).append(note)
    return sorted(notes), by_part


def lyric_parts_with_voices(path):
    """Indexes of the parts whose notes carry lyrics in more than one voice."""
    root = score_musicxml.load_root(path)
    found = []
    for index, part in enumerate(root.findall("part")):
        voices = {(n.findtext("voice") or "1") for n in part.iter("note")}
        if len(voices) > 1 and any(n.find("lyric") is not None for n in part.iter("note")):
            found.append(index)
    return found


def reference_of_part(path, index):
    """notecheck's reading of one part alone."""
    root = score_musicxml.load_root(path)
    parts = root.findall("part")
    for k, part in enumerate(parts):
        if k != index:
            root.remove(part)
    saved = score_musicxml.load_root
    score_musicxml.load_root = lambda _path: root
    try:
        return notecheck.read_musicxml_linear(path)
    finally:
        score_musicxml.load_root = saved


def check(program, path):
    errors = []
    reference = notecheck.read_musicxml_linear(path)
    candidate, by_part = imported_notes(program, path)
    (p, r, f), tp, fp, fn = notecheck.compare(reference, candidate, TOLERANCE)
    name = os.path.basename(path)
    print(f"{name}: reference {len(reference)} imported {len(candidate)} F1={f:.3f} (fp={fp} fn={fn})")
    if round(f, 3) < 1.0:
        errors.append(f"{name}: F1 {f:.3f}")
    for index in lyric_parts_with_voices(path):
        (_, _, pf), *_ = notecheck.compare(reference_of_part(path, index), sorted(by_part.get(index, [])), TOLERANCE)
        print(f"{name}: lyric part {index} with several voices F1={pf:.3f}")
        if pf < 0.95:
            errors.append(f"{name}: lyric part {index} F1 {pf:.3f}")
    return errors


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    program = argv[1]
    paths = musicxml_files(argv[2:])
    if paths is None:
        return 77
    errors = []
    for path in paths:
        errors += check(program, path)
    for e in errors:
        print("FAIL", e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
