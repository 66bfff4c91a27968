#!/usr/bin/env python3
"""Real material through the staff record: each MusicXML file becomes a
scoredump script (as tests/engine_model/musicxml_scripts.py makes it), and
`scoredump --staff-records`, which writes every staff to a memory stream and
reads it back before printing, must print exactly what `scoredump --script`
prints.

    staff_records_scripts.py --scoredump PROGRAM FILE...
    staff_records_scripts.py --scoredump PROGRAM --notecheck NOTECHECK.py FILE...

With --notecheck the notes of both dumps are also written as MIDI files and
compared by that program: the notes read back must match the score's with
"notecheck F1=1.000", and match the MusicXML file exactly as well as the
score's own notes do (the script maker, not the staff record, decides how
well that is).
"""
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "engine_model"))
import musicxml_scripts  # noqa: E402

QUARTER = 40320
PPQ = 480


def run(program, option, script):
    with tempfile.NamedTemporaryFile("w", suffix=".txt") as f:
        f.write(script)
        f.flush()
        done = subprocess.run([program, option, f.name], capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


def varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def write_midi(dump, path):
    """One track of every sounding note of the dump, at PPQ ticks a quarter."""
    events = []
    for staff in dump["staves"]:
        for o in staff["objects"]:
            if o["pitch"] < 0:
                continue
            on = round(o["start"] * PPQ / QUARTER)
            off = max(on + 1, round((o["start"] + o["duration"]) * PPQ / QUARTER))
            events.append((on, 1, o["pitch"]))
            events.append((off, 0, o["pitch"]))
    events.sort()
    track = bytearray()
    now = 0
    for tick, on, pitch in events:
        track += varlen(tick - now) + bytes([0x90 if on else 0x80, pitch, 80 if on else 0])
        now = tick
    track += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, PPQ))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


def check(program, notecheck, path):
    bars, events = musicxml_scripts.read_score(path)
    script, _ = musicxml_scripts.make_script(bars, events)
    plain = run(program, "--script", script)
    records = run(program, "--staff-records", script)
    if plain[0] != 0 or records[0] != 0:
        return [f"{path}: scoredump failed: {plain[2].strip()} {records[2].strip()}"]
    if records[1] != plain[1]:
        return [f"{path}: the staves read back differ from the score"]
    if not notecheck:
        return []
    import json

    def f1(a, b):
        done = subprocess.run([sys.executable, notecheck, a, b], capture_output=True, text=True)
        lines = done.stdout.strip().splitlines()
        return lines[-1] if lines else done.stderr.strip()

    with tempfile.TemporaryDirectory() as folder:
        before = os.path.join(folder, "plain.mid")
        after = os.path.join(folder, "records.mid")
        write_midi(json.loads(plain[1]), before)
        write_midi(json.loads(records[1]), after)
        same = f1(before, after)
        file_plain, file_records = f1(path, before), f1(path, after)
    print(f"{os.path.basename(path)}: read back against the score {same}; "
          f"against the file {file_records} (the score itself {file_plain})")
    if same != "notecheck F1=1.000" or file_plain != file_records:
        return [f"{path}: the notes read back differ"]
    return []


def main(argv):
    if len(argv) < 3 or argv[0] != "--scoredump":
        print(__doc__, file=sys.stderr)
        return 2
    program, rest = argv[1], argv[2:]
    notecheck = None
    if len(rest) >= 2 and rest[0] == "--notecheck":
        notecheck, rest = rest[1], rest[2:]
    errors = []
    for path in rest:
        errors += check(program, notecheck, path)
    for e in errors:
        print(e, file=sys.stderr)
    print(f"{len(rest)} files, {len(errors)} failures")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
