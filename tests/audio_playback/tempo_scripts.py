#!/usr/bin/env python3
"""Real material through the tempo map: each MusicXML file whose tempo is a
`sound` at the first beat becomes a scoredump script (its bars, its notes
and that tempo as the score's own), and every bar's "ms" in the dump must
be the bar's start in milliseconds as this script computes it from the
file's measure lengths and that tempo. A staff instrument added per staff
must appear in "instruments" with its default name and sound.

    tempo_scripts.py --scoredump PROGRAM FILE...
"""
import math
import os
import sys
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "engine_model"))
import musicxml_scripts as mx  # noqa: E402

QUARTER = 40320


def first_beat_tempo(root):
    """The tempo of a `sound` before anything sounds in the first measure,
    or None."""
    part = root.find("part")
    measure = part.find("measure") if part is not None else None
    if measure is None:
        return None
    divisions = 1
    t = Fraction(0)
    for element in measure:
        if element.tag == "attributes" and element.find("divisions") is not None:
            divisions = int(element.find("divisions").text)
        elif element.tag in ("backup", "forward"):
            ticks = Fraction(int(element.find("duration").text), divisions)
            t += -ticks if element.tag == "backup" else ticks
        elif element.tag == "note" and element.find("chord") is None and element.find("grace") is None:
            t += Fraction(int(element.find("duration").text), divisions)
        sounds = [element] if element.tag == "sound" else list(element.iter("sound")) \
            if element.tag == "direction" else []
        for sound in sounds:
            if sound.get("tempo") is not None and t == 0:
                return float(sound.get("tempo"))
    return None


def check(program, path):
    root = mx.read_root(path)
    tempo = first_beat_tempo(root)
    if tempo is None:
        print(f"{path}: no tempo at the first beat, skipped")
        return []
    bars, events = mx.read_score(path, root)
    script, keys = mx.make_script(bars, events)
    whole = int(tempo)
    fraction = round((tempo - whole) * 65535)
    script += f"score-tempo {whole} {fraction}\n"
    script += "".join(f"instrument {s}\n" for s in range(len(keys)))
    dump, failure = mx.run_script(program, script, path)
    if failure:
        return [failure]
    errors = []
    ms_per_tick = 60000.0 / ((whole + fraction / 65535.0) * QUARTER)
    start = 0
    for i, (_, _, length) in enumerate(bars):
        expected = math.floor(start * ms_per_tick + 0.5)
        got = dump["bars"][i].get("ms") if i < len(dump["bars"]) else None
        if got != expected:
            errors.append(f"{path}: bar {i} at {got} ms, expected {expected}")
        start += length
    used = [r for r in dump["instruments"] if r["used"]]
    # The score's own first instrument, then one per staff on channels 1, 2 ...
    want = [("...", 0)]
    for s in range(len(keys)):
        taken = {c for _, c in want}
        free = [c for c in range(1, 16) if c not in taken]
        want.append((f"Instr {s + 2}", free[0] if free else 0))
    got = [(r["name"], r["channel"]) for r in used]
    if got != want[:len(got)] or len(got) != len(want):
        errors.append(f"{path}: instruments {got[:4]}..., expected {want[:4]}...")
    print(f"{path}: {len(bars)} bars at {tempo} per minute, last bar at "
          f"{dump['bars'][len(bars) - 1]['ms'] if bars else 0} ms, {len(errors)} errors")
    return errors


def main(argv):
    if len(argv) < 3 or argv[0] != "--scoredump":
        print(__doc__, file=sys.stderr)
        return 2
    return mx.check_files(argv[1], argv[2:], check)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
