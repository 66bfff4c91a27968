#!/usr/bin/python3
"""A MIDI file opened by the import and saved again as MIDI sounds the same
notes: `korvalin-engine save F OUT.mid`, then notecheck (onset in quarters
and key, drums apart) must give F1 >= 0.99 against F, and the drum notes of
F (channel 10) must come back on channel 10 with their keys and onsets
(read with mido, within 1/8 quarter). A text file named .mid must fail with
"Can't find 'Mthd' header".

    midi_round_trip_test.py KORVALIN_ENGINE FILE...       the check
    midi_round_trip_test.py KORVALIN_ENGINE --corpus DIR  every .mid and .kar
                                                          of DIR, with times;
                                                          exit 77 when absent
"""
import os
import subprocess
import sys
import tempfile
import time
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "fixtures", "notecheck"))
import notecheck  # noqa: E402

try:
    import mido
except ImportError:
    print("mido is missing: python3-mido")
    sys.exit(77)

TOLERANCE = Fraction(1, 8)
LEAST_F1 = 0.99


def drum_notes(path):
    """(onset in quarters, key) of the channel-10 note-ons, sorted; one drum
    struck twice at one instant (by two tracks) is one hit, as the score
    holds it."""
    f = mido.MidiFile(path)
    notes = []
    for track in f.tracks:
        t = 0
        for m in track:
            t += m.time
            if m.type == "note_on" and m.velocity > 0 and m.channel == 9:
                notes.append((Fraction(t, f.ticks_per_beat), m.note))
    return sorted(set(notes))


def unmatched(reference, candidate):
    """Notes of the reference that no candidate note of its key pairs with."""
    left = list(candidate)
    missing = []
    for onset, key in reference:
        match = next((n for n in left if n[1] == key and abs(n[0] - onset) <= TOLERANCE), None)
        if match is None:
            missing.append((onset, key))
        else:
            left.remove(match)
    return missing


def save(program, path, folder):
    out = os.path.join(folder, "out.mid")
    started = time.monotonic()
    done = subprocess.run([program, "save", path, out], capture_output=True, timeout=600)
    seconds = time.monotonic() - started
    stderr = done.stderr.decode("utf-8", "replace")
    if done.returncode != 0 or "runtime error" in stderr or "Sanitizer" in stderr:
        raise RuntimeError(f"save failed on {path} ({done.returncode}): {stderr[-2000:]}")
    return out, seconds


def check(program, path):
    with tempfile.TemporaryDirectory() as folder:
        out, seconds = save(program, path, folder)
        a, b = notecheck.load(path), notecheck.load(out)
        shift, ((p, r, f1), tp, fp, fn) = notecheck.best_shift(a, b, TOLERANCE)
        lost = unmatched(drum_notes(path), drum_notes(out))
    name = os.path.basename(path)
    print(f"{name}: F1={f1:.3f} (tp={tp} fp={fp} fn={fn} shift={float(shift)}), "
          f"drums {len(drum_notes(path))} lost {len(lost)}, {seconds:.2f} s")
    return f1 >= LEAST_F1 and shift == 0 and not lost


def check_text_file(program):
    with tempfile.TemporaryDirectory() as folder:
        text = os.path.join(folder, "notes.mid")
        with open(text, "w") as fh:
            fh.write("These are words, not music.\n")
        done = subprocess.run([program, "save", text, os.path.join(folder, "out.mid")], capture_output=True,
                              timeout=60)
        said = (done.stdout + done.stderr).decode("utf-8", "replace")
        ok = done.returncode != 0 and "Can't find 'Mthd' header" in said
        print(f"text file named .mid: exit {done.returncode}, message {'shown' if ok else 'missing'}")
        return ok


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    program = argv[1]
    if argv[2] == "--corpus":
        folder = argv[3]
        if not os.path.isdir(folder):
            return 77
        files = sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.lower().endswith((".mid", ".kar")))
    else:
        files = argv[2:]
    ok = check_text_file(program)
    for path in files:
        ok = check(program, path) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
