#!/usr/bin/env python3
"""The export resolutions on real material: each MusicXML file becomes a
scoredump script (as musicxml_scripts.py builds it), `scoredump --prepare`
computes the score's MIDI resolution, and at that resolution every start
and end of a note or rest of the file, as this script reads it, must be a
whole number of ticks; where 192 per quarter already holds them all, the
resolution must stay 192.

    time_division_scripts.py --scoredump PROGRAM FILE.xml...
    time_division_scripts.py --bad-input PROGRAM    damaged and extreme
                                                    scripts through --prepare
"""
import json
import os
import subprocess
import sys
import tempfile
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import musicxml_scripts  # noqa: E402

QUARTER = musicxml_scripts.QUARTER


def whole_at(resolution, ticks):
    return all((Fraction(t) * resolution / QUARTER).denominator == 1 for t in ticks)


def check(program, path):
    bars, events = musicxml_scripts.read_score(path)
    script, _ = musicxml_scripts.make_script(bars, events)
    dump, failure = musicxml_scripts.run_script(program, script, path, "--prepare")
    if failure:
        return [failure]
    midi, second = dump["timeDivision"]
    times = {e[1] for e in events} | {e[1] + e[3] for e in events}
    errors = []
    if not whole_at(midi, times):
        bad = sorted(t for t in times if not whole_at(midi, [t]))[:5]
        errors.append(f"{path}: at {midi} per quarter the starts {bad} are not whole")
    if whole_at(192, times) and midi != 192:
        errors.append(f"{path}: 192 per quarter holds every start, got {midi}")
    if not 105 <= second <= 420 or 420 % second:
        errors.append(f"{path}: second resolution {second}")
    print(f"{path}: {len(times)} times, MIDI resolution {midi}, second {second}, {len(errors)} errors")
    return errors


def bad_input(program):
    """Extreme scripts prepare without a crash; bad lines exit 1 with a message."""
    signs = ["time 0 4 4"] + ["staff 0"] + [f"note 0 {k * 40320} {60 + k} 40320" for k in range(4)]
    for bar in range(1, 201):
        signs.append(f"note 0 {bar * 161280} {-4 if bar % 3 == 0 and bar < 199 else -3} {161280}")
    cases = [
        ("200 signs in a row", "\n".join(signs) + "\n", 0),
        ("signs only", "time 0 3 4\nstaff 0\nnote 0 0 -3 120960\nnote 0 120960 -4 241920\n", 0),
        ("a sign in bar 0 then notes", "time 0 2 4\nstaff 0\nnote 0 0 -3 80640\nnote 0 80640 60 80640\n", 0),
        ("an unknown negative pitch", "time 0 4 4\nstaff 0\nnote 0 0 -5 40320\n", 1),
        ("an empty score", "", 0),
    ]
    errors = []
    for what, script, code in cases:
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as f:
            f.write(script)
            f.flush()
            try:
                run = subprocess.run([program, "--prepare", f.name], capture_output=True, text=True, timeout=120)
            except subprocess.TimeoutExpired:
                errors.append(f"{what}: no end")
                continue
        if run.returncode != code or "Sanitizer" in run.stderr or "runtime error" in run.stderr:
            errors.append(f"{what}: exit {run.returncode}, {run.stderr.strip()[:300]}")
            continue
        if code == 0:
            dump = json.loads(run.stdout)
            if "timeDivision" not in dump:
                errors.append(f"{what}: no time division")
            copies = [s for s in dump["staves"] if s["owner"] == 6]
            print(f"{what}: {len(dump['staves'])} staves, {len(copies)} playback copies")
    missing = subprocess.run([program, "--prepare", "/nonexistent/script.txt"], capture_output=True, text=True)
    if missing.returncode != 1:
        errors.append(f"a missing script: exit {missing.returncode}")
    return errors


def main(argv):
    if len(argv) == 2 and argv[0] == "--bad-input":
        errors = bad_input(argv[1])
        for e in errors:
            print(e, file=sys.stderr)
        return 1 if errors else 0
    if len(argv) >= 3 and argv[0] == "--scoredump":
        return musicxml_scripts.check_files(argv[1], argv[2:], check)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
