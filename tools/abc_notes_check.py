#!/usr/bin/env python3
"""Imported ABC tunes as they play: every tune of every .abc file of a
folder is cut into a file of its own (with the file's header before the
first "X:"), saved as MIDI by `korvalin-engine save`, and its notes (onset
in quarter notes, MIDI key) are compared by notecheck with abc2midi's MIDI
of the same tune (`NAME.xN.abc2midi.mid` beside the .abc), whose
accompaniment tracks ("gchord track", "drum track") are taken out first.

    abc_notes_check.py --engine build/korvalin-engine --notecheck notecheck.py
                       [--folder DIR] [--work DIR] [--min-average F] [--min-each F]

Prints one row per tune and the average F1. Exit 1 when a tune cannot be
saved or a figure is under its minimum.
"""
import argparse
import glob
import os
import re
import subprocess
import sys
import tempfile

import mido

ACCOMPANIMENT = ("gchord track", "drum track")


def split_tunes(text):
    """(number, tune text) of every tune; each gets the file's header."""
    lines = text.splitlines(keepends=True)
    header, tunes, current, number = [], [], None, None
    for line in lines:
        m = re.match(r"X:\s*(\d+)", line)
        if m:
            if current is not None:
                tunes.append((number, "".join(current)))
            number, current = int(m.group(1)), list(header) + [line]
        elif current is None:
            header.append(line)
        else:
            current.append(line)
    if current is not None:
        tunes.append((number, "".join(current)))
    return tunes


def reference_without_accompaniment(source, target):
    midi = mido.MidiFile(source)
    kept = [t for t in midi.tracks
            if not any(e.type == "text" and e.text.strip() in ACCOMPANIMENT for e in t)]
    midi.tracks[:] = kept
    if midi.type == 0 and len(kept) != 1:
        midi.type = 1
    midi.save(target)


def notecheck_f1(notecheck, reference, ours):
    out = subprocess.run([sys.executable, notecheck, reference, ours], capture_output=True, text=True)
    m = re.search(r"notecheck F1=([0-9.]+)", out.stdout)
    return float(m.group(1)) if m else 0.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--engine", required=True)
    ap.add_argument("--notecheck", required=True)
    ap.add_argument("--folder", default="../shared/corpus/import/abc")
    ap.add_argument("--work")
    ap.add_argument("--min-average", type=float, default=0.0)
    ap.add_argument("--min-each", type=float, default=0.0)
    args = ap.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="abc-notes-")
    os.makedirs(work, exist_ok=True)
    figures, failed = [], False
    for path in sorted(glob.glob(os.path.join(args.folder, "*.abc"))):
        stem = os.path.splitext(os.path.basename(path))[0]
        with open(path, "rb") as fh:
            text = fh.read().decode("latin-1")
        for number, tune in split_tunes(text):
            reference = os.path.join(args.folder, "%s.x%d.abc2midi.mid" % (stem, number))
            if not os.path.exists(reference):
                continue
            name = "%s.x%d" % (stem, number)
            tune_path = os.path.join(work, name + ".abc")
            with open(tune_path, "wb") as fh:
                fh.write(tune.encode("latin-1"))
            ours = os.path.join(work, name + ".mid")
            if os.path.exists(ours):
                os.remove(ours)
            saved = subprocess.run([args.engine, "save", tune_path, ours], capture_output=True, text=True)
            if saved.returncode != 0 or not os.path.exists(ours):
                print("%-24s not saved: %s" % (name, (saved.stderr or saved.stdout).strip()[:200]))
                failed = True
                figures.append(0.0)
                continue
            plain = os.path.join(work, name + ".reference.mid")
            reference_without_accompaniment(reference, plain)
            f1 = notecheck_f1(args.notecheck, plain, ours)
            figures.append(f1)
            flag = "" if f1 >= args.min_each else "  (under %.2f)" % args.min_each
            print("%-24s F1=%.3f%s" % (name, f1, flag))
            failed |= f1 < args.min_each
    average = sum(figures) / len(figures) if figures else 0.0
    print("tunes=%d average F1=%.3f" % (len(figures), average))
    failed |= not figures or average < args.min_average
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
