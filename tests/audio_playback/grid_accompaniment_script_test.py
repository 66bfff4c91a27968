#!/usr/bin/env python3
"""A score with a chord grid, a four-note grid part and a one-bar drum
pattern, built by a scoredump script and saved as a native file:
korvalin-engine events hears in every bar exactly the pitch classes of the
bar's chord on the grid part's staff and the pattern's two hits, the render
is not silent in any bar, saves of the loaded file differ only in their
revision, and bad accompaniment lines fail cleanly within seconds.

Usage: grid_accompaniment_script_test.py SCOREDUMP KORVALIN-ENGINE"""
import array
import os
import subprocess
import sys
import tempfile
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import fresh_home  # noqa: E402
from play_rules_script_test import differing_beyond_revision, run  # noqa: E402
from sound_files import missing_requirement  # noqa: E402

WHOLE = 161280
# Staff 0 holds four bars of rests (only the accompaniment sounds), staff 1
# (a percussion line) gives instrument 1 its drum sound, staff 2 gives the
# grid part instrument 2.
SCRIPT = """time 0 4 4
staff 0
staff 2
staff 0
instrument 0
instrument 1
instrument 2
note 0 0 -1 161280
note 0 161280 -1 161280
note 0 322560 -1 161280
note 0 483840 -1 161280
grid 0 C
grid 1 Am
grid 2 F
grid 3 G7
gridpart Piano 2 1 0
pattern Beat 1 4 4
track 0 Kick 1
pnote 0 0 0 36 40320
pnote 0 0 80640 38 40320
use grid 0 0 3
use pattern 0 0 3
"""
CHORD_CLASSES = [{0, 4, 7}, {9, 0, 4}, {5, 9, 0}, {7, 11, 2, 5}]
MELODY_STAFF = 0


def note_ons(engine, path):
    """{staff: [(tick, key, ms)]} of every note-on, or an error."""
    r = run(engine, "events", path)
    if r.returncode != 0:
        return None, f"events failed: {r.stderr.strip()}"
    by_staff = {}
    for line in r.stdout.splitlines():
        w = line.split()
        if w and w[0] == "on":
            by_staff.setdefault(int(w[3]), []).append((int(w[1]), int(w[4]), int(w[2])))
    return by_staff, None


def check_events(engine, path):
    by_staff, error = note_ons(engine, path)
    if error:
        return [error], None
    failures = []
    generated = {s: notes for s, notes in by_staff.items() if s != MELODY_STAFF}
    grid = [s for s, notes in generated.items() if {k % 12 for t, k, _ in notes if t < WHOLE} == CHORD_CLASSES[0]]
    if len(grid) != 1:
        return [f"no staff plays the C chord in bar 0: {by_staff}"], None
    for bar, classes in enumerate(CHORD_CLASSES):
        heard = [k for t, k, _ in generated[grid[0]] if bar * WHOLE <= t < (bar + 1) * WHOLE]
        if {k % 12 for k in heard} != classes or len(heard) != 4:
            failures.append(f"bar {bar}: the grid part plays {heard}, wanted four notes of {sorted(classes)}")
    drums = [s for s in generated if s != grid[0]]
    if len(drums) != 1:
        return failures + [f"no single pattern staff: {sorted(generated)}"], None
    hits = [t for t, _, _ in generated[drums[0]]]
    wanted = [bar * WHOLE + beat for bar in range(4) for beat in (0, 80640)]
    if sorted(hits) != wanted:
        failures.append(f"pattern hits at {sorted(hits)}, wanted {wanted}")
    bar_ms = sorted({ms for t, _, ms in generated[drums[0]] if t % WHOLE == 0})
    return failures, bar_ms


def check_render(engine, native, folder, bar_ms):
    """Some sound in every bar of the render, as a first start makes it."""
    missing = missing_requirement(engine)
    if missing:
        print(f"{missing}: the render is not checked")
        return []
    wav = os.path.join(folder, "S.wav")
    r = fresh_home.run(engine, ["render", native, wav], folder)
    if r.returncode != 0:
        return [f"render failed: {r.stderr.strip()}"]
    with wave.open(wav) as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        frames = w.readframes(w.getnframes())
    if width != 2:
        return [f"render wrote {8 * width}-bit samples"]
    samples = array.array("h", frames)
    failures = []
    starts = bar_ms + [bar_ms[-1] + (bar_ms[-1] - bar_ms[-2])]
    for bar in range(len(bar_ms)):
        a = starts[bar] * rate // 1000 * channels
        b = starts[bar + 1] * rate // 1000 * channels
        peak = max((abs(v) for v in samples[a:b]), default=0)
        if peak < 100:
            failures.append(f"bar {bar} of the render is silent (peak {peak})")
    return failures


def check_round_trip(engine, native, folder):
    second, third = os.path.join(folder, "S2.tlv"), os.path.join(folder, "S3.tlv")
    failures = []
    for source, target in ((native, second), (second, third)):
        r = run(engine, "save", source, target, "--plain")
        if r.returncode != 0:
            return [f"saving {os.path.basename(source)} failed: {r.stderr.strip()}"]
        failures += differing_beyond_revision(source, target)
    if note_ons(engine, third)[0] != note_ons(engine, native)[0]:
        failures.append("the saved file plays otherwise than the script's")
    return failures


def check_bad_scripts(scoredump, engine, folder):
    # Past 65535 objects a track's count no longer fits 16 bits; the million
    # objects the speed goal names are timed in bench/grid_pattern_bench.sh.
    many_notes = "".join(f"pnote 0 0 {i} 36 1\n" for i in range(100000))
    cases = [
        ("17 chords in a bar", SCRIPT + "grid 0 " + " ".join(["C"] * 17) + "\n", 1),
        ("a use whose last bar comes first", SCRIPT + "use grid 0 3 1\nuse pattern 0 3 0\n", 0),
        ("octave 100", SCRIPT + "gridpart Organ 2 0 100\n", 1),
        ("not a chord", SCRIPT + "grid 1 H\n", 1),
        ("no such pattern", SCRIPT + "track 4 Snare 1\n", 1),
        ("a note before the track's end", SCRIPT + "pnote 0 0 0 40 10\n", 1),
        ("100,000 pattern objects", SCRIPT.replace("pnote 0 0 0 36 40320\npnote 0 0 80640 38 40320\n", many_notes), 0),
    ]
    failures = []
    for name, text, code in cases:
        path = os.path.join(folder, "bad.txt")
        out = os.path.join(folder, "bad.tlv")
        with open(path, "w") as f:
            f.write(text)
        r = run(scoredump, "--script", path, "--save", out)
        if r.returncode != code or (code and not r.stderr.strip()):
            failures.append(f"{name}: exit {r.returncode}, wanted {code}: {r.stderr.strip()[-200:]}")
        if code == 0:
            r = run(engine, "events", out)
            if r.returncode != 0:
                failures.append(f"{name}: events failed: {r.stderr.strip()[-200:]}")
    return failures


def main():
    scoredump, engine = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.environ["SOURCE_DATE_EPOCH"] = "1700000000"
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
        found, bar_ms = check_events(engine, native)
        failures += found
        if bar_ms and len(bar_ms) == 4:
            failures += check_render(engine, native, folder, bar_ms)
        failures += check_round_trip(engine, native, folder)
        failures += check_bad_scripts(scoredump, engine, folder)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
