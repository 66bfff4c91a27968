#!/usr/bin/env python3
"""Bars inserted into real material: each MusicXML file becomes a scoredump
script (as musicxml_scripts.py makes it), two bars are inserted at the third
bar as the editing commands insert them, and every note of the file must
still be there: the notes before the third bar where they were, every later
note moved by exactly the length of the inserted bars, and the bars after
the inserted ones keeping the file's lengths.

    bar_insertion_scripts.py --scoredump PROGRAM FILE.xml...
"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import musicxml_scripts  # noqa: E402

AT, COUNT = 2, 2


def dump_with_insertion(program, script):
    with tempfile.NamedTemporaryFile("w", suffix=".txt") as f:
        f.write(script)
        f.flush()
        run = subprocess.run([program, "--script", f.name, "--insert-bars", str(AT), str(COUNT)],
                             capture_output=True, text=True)
    if run.returncode != 0 or run.stderr:
        return None, run.stderr.strip() or f"exit code {run.returncode}"
    return json.loads(run.stdout), None


def check(program, path):
    bars, events = musicxml_scripts.read_score(path)
    script, keys = musicxml_scripts.make_script(bars, events)
    dump, failure = dump_with_insertion(program, script)
    if failure:
        return [f"{path}: scoredump failed: {failure}"]
    errors = []
    lengths = [length for _, _, length in bars]
    got_bars = dump["bars"]
    if len(got_bars) < len(bars) + COUNT:
        return [f"{path}: {len(got_bars)} bars after inserting {COUNT} into {len(bars)}"]
    at_tick = sum(lengths[:AT])
    if got_bars[AT]["start"] != at_tick:
        errors.append(f"{path}: the inserted bars start at {got_bars[AT]['start']}, expected {at_tick}")
    inserted = sum(b["length"] for b in got_bars[AT:AT + COUNT])
    if inserted <= 0:
        errors.append(f"{path}: the inserted bars last {inserted} ticks")
    later = [b["length"] for b in got_bars[AT + COUNT:AT + COUNT + len(bars) - AT]]
    if later != lengths[AT:]:
        errors.append(f"{path}: the bars after the inserted ones changed their lengths")
    notes = 0
    for s, key in enumerate(keys):
        expected = sorted((start + (inserted if start >= at_tick else 0), pitch, duration)
                          for k, start, pitch, duration in set(events) if k == key and pitch >= 0)
        objects = dump["staves"][s]["objects"] if s < len(dump["staves"]) else []
        got = sorted((o["start"], o["pitch"], o["duration"]) for o in objects if o["pitch"] >= 0)
        notes += len(expected)
        if got != expected:
            missing = sorted(set(expected) - set(got))[:5]
            extra = sorted(set(got) - set(expected))[:5]
            errors.append(f"{path}: staff {key}: missing {missing}, unexpected {extra}")
    print(f"{path}: {COUNT} bars of {inserted} ticks at bar {AT}, {notes} notes, {len(errors)} errors")
    return errors


def main(argv):
    if len(argv) < 3 or argv[0] != "--scoredump":
        print(__doc__, file=sys.stderr)
        return 2
    return musicxml_scripts.check_files(argv[1], argv[2:], check)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
