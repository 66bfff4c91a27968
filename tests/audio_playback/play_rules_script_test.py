#!/usr/bin/env python3
"""A score with a play rule and a played chord line, built by a scoredump
script and saved as a native file: korvalin-engine events hears the rule's
staff and the chords but not the silenced source, a MIDI file made from the
native file holds them all (mido), saves of the loaded file keep them and
differ only in their revision, and bad scripts fail cleanly.

Usage: play_rules_script_test.py SCOREDUMP KORVALIN-ENGINE"""
import os
import subprocess
import sys
import tempfile

try:
    import mido
except ImportError:
    print("python3-mido is missing: skipped")
    sys.exit(77)

WHOLE = 161280
# Two bars of whole-note triads on staff 0; staves 1 and 2 only carry the
# instruments of the chord line and of the rule.
SCRIPT = """time 0 4 4
staff 0
staff 0
staff 0
instrument 0
instrument 1
instrument 2
note 0 0 60 161280
note 0 0 64 161280
note 0 0 67 161280
note 0 161280 65 161280
note 0 161280 69 161280
note 0 161280 72 161280
chords 0 C / F
chordplay 0 1
rule 0 All 2 velocity 0 127 40 100
"""
RULE_KEYS = [60, 64, 67, 65, 69, 72]
# The chords C and F from octave 4.
CHORD_ONS = [(0, 48), (0, 52), (0, 55), (WHOLE, 53), (WHOLE, 57), (WHOLE, 60)]


def run(*args, env=None):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=600, env=env)


def revision_offset(data):
    at = data.rfind(b"VUVE")
    return at - 6 - 6 - 2 if at > 0 else -1


def events(engine, path):
    """(staff, tick, key, velocity) of every note-on."""
    r = run(engine, "events", path)
    if r.returncode != 0:
        return None, f"events failed: {r.stderr.strip()}"
    ons = []
    for line in r.stdout.splitlines():
        w = line.split()
        if w[0] == "on":
            ons.append((int(w[3]), int(w[1]), int(w[4]), int(w[5])))
    return ons, None


def check_events(engine, path):
    ons, error = events(engine, path)
    if error:
        return [error]
    failures = []
    by_staff = {}
    for staff, tick, key, velocity in ons:
        by_staff.setdefault(staff, []).append((tick, key, velocity))
    if 0 in by_staff:
        failures.append(f"the silenced source sounds: {by_staff[0]}")
    rule = [s for s, notes in by_staff.items() if sorted(k for _, k, _ in notes) == sorted(RULE_KEYS)]
    if len(rule) != 1:
        failures.append(f"no staff plays the rule's six notes: {by_staff}")
    elif any(v != 70 for _, _, v in by_staff[rule[0]]):
        failures.append(f"rule velocities {by_staff[rule[0]]}, wanted 70")
    chords = [s for s, notes in by_staff.items() if sorted((t, k) for t, k, _ in notes) == CHORD_ONS]
    if len(chords) != 1:
        failures.append(f"no staff plays C then F a whole note apart: {by_staff}")
    return failures


def check_midi(engine, native, folder):
    midi = os.path.join(folder, "S.mid")
    r = run(engine, "save", native, midi)
    if r.returncode != 0:
        return [f"MIDI save failed: {r.stderr.strip()}"]
    song = mido.MidiFile(midi)
    ons = []
    for track in song.tracks:
        t = 0
        for message in track:
            t += message.time
            if message.type == "note_on" and message.velocity > 0:
                ons.append((t, message.note, message.velocity))
    whole = 4 * song.ticks_per_beat
    rule = sorted(n for _, n, v in ons if v == 70)
    chord = sorted((t // whole * WHOLE, n) for t, n, v in ons if v != 70)
    failures = []
    if rule != sorted(RULE_KEYS):
        failures.append(f"MIDI notes at velocity 70: {rule}")
    if chord != CHORD_ONS:
        failures.append(f"MIDI chord notes {chord}, wanted {CHORD_ONS}")
    return failures


def differing_beyond_revision(first, second):
    """Failures unless the two saves differ only in the revision, raised by one."""
    a, b = open(first, "rb").read(), open(second, "rb").read()
    at = revision_offset(a)
    names = f"{os.path.basename(first)} and {os.path.basename(second)}"
    if len(a) != len(b) or at < 0:
        return [f"{names}: {len(a)} and {len(b)} bytes"]
    differing = [i for i in range(len(a)) if a[i] != b[i]]
    ra, rb = int.from_bytes(a[at:at + 2], "big"), int.from_bytes(b[at:at + 2], "big")
    if any(i not in (at, at + 1) for i in differing) or rb != ra + 1:
        return [f"{names} differ at {differing[:8]} (revision {ra} -> {rb})"]
    return []


def check_round_trip(engine, native, folder):
    """The script's file opened and saved, and that save opened and saved
    again: each save differs from the file it was opened from only in the
    revision, raised by one, and still plays the rule and the chords as the
    script's file does."""
    second, third = os.path.join(folder, "S2.tlv"), os.path.join(folder, "S3.tlv")
    failures = []
    for source, target in ((native, second), (second, third)):
        r = run(engine, "save", source, target, "--plain")
        if r.returncode != 0:
            return [f"saving {os.path.basename(source)} failed: {r.stderr.strip()}"]
        failures += differing_beyond_revision(source, target)
    if events(engine, third)[0] != events(engine, native)[0]:
        failures.append("the saved file plays otherwise than the script's")
    return failures + check_events(engine, third)


def check_bad_scripts(scoredump, folder):
    rules = "".join(f"rule 0 r{i} 0\n" for i in range(1000))
    long_chord = "C" * 300
    crowded = " ".join(["C"] * 100)
    cases = [
        ("thousand rules", SCRIPT + rules, 0),
        ("long chord text", SCRIPT.replace("chords 0 C / F", f"chords 0 {long_chord} / F"), 0),
        ("open bracket", SCRIPT.replace("chords 0 C / F", "chords 0 C7[A / F"), 0),
        ("crowded bar", SCRIPT.replace("chords 0 C / F", f"chords 0 {crowded} / F"), 0),
        ("no such instrument", SCRIPT + "rule 0 x 30000\n", 1),
        ("bad velocity", SCRIPT + "rule 0 x 2 velocity 0 300 0 1\n", 1),
        ("unknown option", SCRIPT + "rule 0 x 2 loud\n", 1),
        ("chords past the bars", SCRIPT + "chords 0 C / F / G / A\n", 1),
        ("naming size", SCRIPT + "naming 0 size 9\n", 1),
        ("chordplay without instrument", SCRIPT + "chordplay 0\n", 1),
    ]
    failures = []
    for name, text, code in cases:
        path = os.path.join(folder, "bad.txt")
        out = os.path.join(folder, "bad.tlv")
        with open(path, "w") as f:
            f.write(text)
        r = run(scoredump, "--prepare", path)
        if r.returncode != code or (code and not r.stderr.strip()):
            failures.append(f"{name}: --prepare exit {r.returncode}, wanted {code}: {r.stderr.strip()[-200:]}")
        if code == 0:
            r = run(scoredump, "--script", path, "--save", out)
            if r.returncode != 0:
                failures.append(f"{name}: --save failed: {r.stderr.strip()[-200:]}")
    r = run(scoredump, "--script", os.path.join(folder, "bad.txt"), "--save", os.path.join(folder, "x.mid"))
    if r.returncode == 0:
        failures.append("--save accepted a file that is not native")
    return failures


def main():
    scoredump, engine = sys.argv[1], sys.argv[2]
    env = dict(os.environ, SOURCE_DATE_EPOCH="1700000000")
    os.environ.update(env)
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        script = os.path.join(folder, "S.txt")
        native = os.path.join(folder, "S.tlv")
        with open(script, "w") as f:
            f.write(SCRIPT)
        r = run(scoredump, "--script", script, "--save", native)
        if r.returncode != 0:
            print(f"scoredump --save failed: {r.stderr.strip()}")
            return 1
        failures += check_events(engine, native)
        failures += check_midi(engine, native, folder)
        failures += check_round_trip(engine, native, folder)
        failures += check_bad_scripts(scoredump, folder)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
