#!/usr/bin/python3
"""The string and fret assignment through `scoredump --fingering` on a real
tablature part: every note some string can play gets a string whose open
pitch (the file's staff-tuning plus its capo, read with xmllint) and fret
sound the note's pitch, the pitches are the part's own, and no chord puts
two notes on one string. Wrong arguments and a missing file are refused.

usage: fingering_command_test.py SCOREDUMP FILE.xml
"""
import collections
import subprocess
import sys
from xml.etree import ElementTree

STEPS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
HIGHEST_FRET = 24  # what an imported tuning gives every string


def xpath(path, expression):
    out = subprocess.run(["xmllint", "--xpath", expression, path], capture_output=True, timeout=60)
    return out.stdout.decode("utf-8").split()


def tab_part(path):
    """The id of the part whose clef is TAB."""
    ids = xpath(path, "//part[.//clef/sign='TAB']/@id")
    return ids[0].split("=")[1].strip('"') if ids else None


def tuning(path, part):
    """Open pitches by MusicXML line (1 is the lowest string), and the capo,
    from the part's first staff-details as xmllint gives it."""
    out = subprocess.run(["xmllint", "--xpath", f"(//part[@id='{part}']//staff-details[staff-tuning])[1]", path],
                         capture_output=True, timeout=60)
    details = ElementTree.fromstring(out.stdout)
    lines = {}
    for t in details.iterfind("staff-tuning"):
        alter = t.findtext("tuning-alter")
        lines[int(t.get("line"))] = (STEPS[t.findtext("tuning-step")] + 12 * (int(t.findtext("tuning-octave")) + 1)
                                     + (round(float(alter)) if alter else 0))
    capo = details.findtext("capo")
    return lines, int(capo) if capo else 0


def part_pitches(path, part):
    """The MIDI pitches of the part's notes."""
    root = ElementTree.parse(path).getroot()
    pitches = collections.Counter()
    for p in root.iterfind(f"part[@id='{part}']/measure/note/pitch"):
        alter = p.findtext("alter")
        pitches[STEPS[p.findtext("step")] + 12 * (int(p.findtext("octave")) + 1) + (round(float(alter)) if alter else 0)] += 1
    return pitches


def main():
    scoredump, path = sys.argv[1], sys.argv[2]
    errors = []
    for args in ([], [path, path], ["/nonexistent/none.xml"]):
        run = subprocess.run([scoredump, "--fingering"] + args, capture_output=True, timeout=60)
        if run.returncode == 0 or run.stdout:
            errors.append(f"--fingering {args}: exit {run.returncode}, expected a refusal")

    part = tab_part(path)
    lines, capo = tuning(path, part)
    pitches = part_pitches(path, part)
    count = sum(pitches.values())
    if sorted(lines) != [1, 2, 3, 4, 5, 6] or capo != 4:
        errors.append(f"the fixture's tuning {lines} capo {capo} is not the six strings with capo 4 expected")
    strings = len(lines)
    # String 0 is the top line, MusicXML's highest line number.
    opens = [lines[strings - s] + capo for s in range(strings)]

    run = subprocess.run([scoredump, "--fingering", path], capture_output=True, timeout=60)
    if run.returncode != 0:
        print(f"scoredump --fingering failed: {run.stderr.decode(errors='replace')}")
        return 1
    notes = [tuple(int(v) for v in line.split()) for line in run.stdout.decode("utf-8").splitlines()]
    if len(notes) != count:
        errors.append(f"{len(notes)} notes listed, the part has {count}")
    keys = collections.Counter(n[2] for n in notes)
    if keys != pitches:
        errors.append(f"the listed keys differ from the part's pitches: {keys - pitches} / {pitches - keys}")
    used = set()
    placed = 0
    for staff, tick, key, string, fret in notes:
        playable = any(0 <= key - o <= HIGHEST_FRET for o in opens)
        if string < 0:
            if playable:
                errors.append(f"staff {staff} tick {tick}: key {key} can be played but has no string")
            continue
        placed += 1
        if not 0 <= string < strings or opens[string] + fret != key:
            errors.append(f"staff {staff} tick {tick}: key {key} on string {string} fret {fret}")
        if (staff, tick, string) in used:
            errors.append(f"staff {staff} tick {tick}: two notes on string {string}")
        used.add((staff, tick, string))
    if placed < 100:
        errors.append(f"only {placed} notes placed")
    for e in errors:
        print(e)
    print(f"{placed} of {len(notes)} notes placed, {len(errors)} errors")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
