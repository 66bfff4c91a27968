#!/usr/bin/env python3
"""Every MusicXML and MXL file of a folder through `scoredump FILE`: the
score's line widths and grace size are the file's own `appearance` values
(in tenths) scaled to the imported staves' average line spacing a:
round(v x a x 0.54), grace trunc(g x 5 / 6), a width the file does not give
0. The line spacing of a
staff is its dumped music size x 6 / 72 (x 8 / 72 on a voice staff).

    appearance_corpus_test.py SCOREDUMP FOLDER
"""
import json
import math
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from identification_corpus_test import parse, score_bytes  # noqa: E402

def f32(x):
    """x as the import holds it, in single precision."""
    return struct.unpack("f", struct.pack("f", x))[0]


# The reading limits of the import: stems and light bar lines 1 to 8
# tenths, heavy bar lines 5 to 25.
LIMITS = {"stem": (1, 8), "light barline": (1, 8), "heavy barline": (5, 25)}
FIELDS = {"stem": "stem", "staff": "staffLine", "light barline": "lightBarline",
          "heavy barline": "heavyBarline", "leger": "leger", "enclosure": "enclosure"}


def given(path):
    root = parse(score_bytes(path))
    widths, grace = {}, 0.0
    defaults = root.find("defaults")
    appearance = defaults.find("appearance") if defaults is not None else None
    if appearance is None:
        return widths, grace
    for child in appearance:
        kind = (child.get("type") or "").lower()
        if not child.text:
            continue
        v = f32(float(child.text))
        if child.tag == "note-size" and kind == "grace":
            grace = v
        elif child.tag == "line-width":
            low, high = LIMITS.get(kind, (-math.inf, math.inf))
            widths[kind] = f32(min(max(v, low), high))
    return widths, grace


def check(scoredump, path):
    run = subprocess.run([scoredump, path], capture_output=True, timeout=300)
    if run.returncode != 0:
        return ["%s: scoredump failed: %s" % (path, run.stderr.decode(errors="replace"))], False
    dump = json.loads(run.stdout)
    staves = dump["staves"]
    spacings = [f32(f32(s["musicSize"] * (8 if s["kind"] == 9 else 6)) / 72) for s in staves]
    a = sum(spacings) / len(spacings) if spacings else 7.6
    widths, grace = given(path)
    want = {field: 0 for field in FIELDS.values()}
    for kind, field in FIELDS.items():
        if widths.get(kind, 0) != 0:
            want[field] = math.floor(widths[kind] * a * 0.54 + 0.5)
    want["grace"] = math.trunc(grace * 0.8333333333333334) if grace else 0
    errors = []
    for field, value in want.items():
        if dump["appearance"][field] != value:
            errors.append("%s: %s %d, expected %d" % (os.path.basename(path), field, dump["appearance"][field], value))
    return errors, bool(widths)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    scoredump, folder = sys.argv[1:]
    if not os.path.isdir(folder):
        print("no corpus folder: skipped")
        return 77
    names = sorted(n for n in os.listdir(folder) if n.endswith((".xml", ".mxl")))
    errors, withAppearance = [], 0
    for name in names:
        found, any_given = check(scoredump, os.path.join(folder, name))
        errors += found
        withAppearance += any_given
    for e in errors:
        print(e)
    print("%d files, %d with line widths, %d differences" % (len(names), withAppearance, len(errors)))
    # The corpus has Finale and MuseScore files that give line widths.
    if withAppearance == 0:
        print("no file gives line widths")
        return 1
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
