#!/usr/bin/env python3
"""The general-MIDI bank sounds as its SoundFont does: one note of a few
programs through `korvalin-engine note` (C4, C3 for the bass, velocity 100)
has its level relative to the piano within 4 dB of FluidSynth's render of
the same preset (bench/gm_bank_levels.py measures both). The programs: the
church organ and the strings, whose zones are layered, a bass, and an
electric piano whose two layers differ by 20 cB, the tremolo strings,
whose zones fall to their sustain level within the first second, and two
effects whose zones move less than a semitone from one key to the next.

    general_midi_levels_test.py KORVALIN_ENGINE SOUNDFONT

Skips (77) without fluidsynth, numpy or the bank, or when the SoundFont is
not the one these programs were chosen in (TimGM6mb).
"""
import hashlib
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from sound_files import missing_requirement  # noqa: E402

# TimGM6mb.sf2 of Debian's timgm6mb-soundfont.
SOUNDFONT_SHA256 = "c5378b62028c920cb11e4803327983fee2f2cdff5dc89c708e39da417e51c854"
TOLERANCE_DB = 4.0
# (program, what it checks)
PROGRAMS = [
    (19, "church organ: two layers over every key"),
    (48, "string ensemble: five layered zones at C4"),
    (33, "fingered bass at C3"),
    (4, "electric piano: two layers 20 cB apart"),
    (44, "tremolo strings: zones that decay to their sustain level and hold"),
    (80, "square wave: one sample layered twice"),
    (115, "wood block: half a semitone a key, C4 44 keys below its root"),
    (125, "helicopter: ten cents a key"),
]


def main():
    engine, soundfont = sys.argv[1:3]
    missing = missing_requirement(engine, tools=("fluidsynth",), modules=("numpy",))
    if missing is None:
        if not os.path.exists(soundfont):
            missing = soundfont + " is missing"
        else:
            with open(soundfont, "rb") as f:
                if hashlib.sha256(f.read()).hexdigest() != SOUNDFONT_SHA256:
                    missing = "the bank's SoundFont %s is not TimGM6mb" % soundfont
    if missing:
        print("skipped: " + missing)
        return 77
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "bench"))
    import gm_bank_levels

    levels = gm_bank_levels.measure(engine, soundfont, 100, [p for p, _ in PROGRAMS], 3)
    piano_ours, piano_fluid = levels[gm_bank_levels.PIANO]
    failures = []
    for program, what in PROGRAMS:
        ours, fluid = levels[program][0] - piano_ours, levels[program][1] - piano_fluid
        print("program %3d %-45s korvalin %+6.1f dB fluidsynth %+6.1f dB" % (program, what, ours, fluid))
        if abs(ours - fluid) > TOLERANCE_DB:
            failures.append("program %d (%s): %+.1f dB from the piano, FluidSynth %+.1f dB" % (program, what, ours, fluid))
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
