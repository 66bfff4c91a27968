#!/usr/bin/env python3
"""korvalin-engine events on real MusicXML: every line well formed, every
note-on released once with the same staff, key and event id no earlier than
it started, milliseconds growing with ticks; refusals of bad arguments.
Files named in EXPECTED_ONS must also give exactly those note-ons."""
import os
import subprocess
import sys

# Per fixture, its note-ons as (tick, staff, key, tie continuation).
EXPECTED_ONS = {
    # A beam alternating between the staves links its notes in the tie slot:
    # every one of them is struck; only the real tie continues a note.
    "beam_between_staves.xml": [(0, 0, 67, 0), (20160, 1, 48, 0), (40320, 0, 67, 0), (60480, 1, 48, 0),
                                (80640, 0, 72, 0), (120960, 0, 72, 1)],
}


def check(tool, path):
    run = subprocess.run([tool, "events", path], capture_output=True, text=True, timeout=600)
    if run.returncode != 0:
        return f"{path}: exit {run.returncode}: {run.stderr.strip()}"
    sounding = {}
    last = (-1, -1)
    for number, line in enumerate(run.stdout.splitlines(), 1):
        words = line.split()
        if len(words) != 8 or words[0] not in ("on", "off"):
            return f"{path}:{number}: malformed line {line!r}"
        tick, ms, staff, key, velocity, event, tie = map(int, words[1:])
        if not (0 <= key <= 127 and 0 <= velocity <= 127 and tie in (0, 1)):
            return f"{path}:{number}: values out of range {line!r}"
        note = (staff, key, event)
        if words[0] == "on":
            sounding.setdefault(note, []).append(tick)
            if tick < last[0] or (tick > last[0] and ms < last[1]):
                return f"{path}:{number}: note-ons go back in time {line!r}"
            last = (tick, ms)
        else:
            starts = sounding.get(note)
            if not starts:
                return f"{path}:{number}: note-off of a note never started {line!r}"
            if starts.pop(0) > tick:
                return f"{path}:{number}: note-off before its note-on {line!r}"
    left = [n for n, starts in sounding.items() if starts]
    if left:
        return f"{path}: notes never released: {left[:5]}"
    expected = EXPECTED_ONS.get(os.path.basename(path))
    if expected is not None:
        ons = sorted((int(w[1]), int(w[3]), int(w[4]), int(w[7]))
                     for w in (line.split() for line in run.stdout.splitlines()) if w[0] == "on")
        if ons != sorted(expected):
            return f"{path}: note-ons {ons}, wanted {sorted(expected)}"
    return None


def main():
    tool, files = sys.argv[1], sys.argv[2:]
    failures = [f for f in (check(tool, p) for p in files) if f]
    for args, code in ((["events"], 2), (["events", "/nonexistent/score.xml"], 1)):
        run = subprocess.run([tool] + args, capture_output=True, text=True)
        if run.returncode != code or not run.stderr:
            failures.append(f"{' '.join(args)}: exit {run.returncode}, wanted {code} with a message")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
