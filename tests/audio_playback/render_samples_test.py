#!/usr/bin/env python3
"""`korvalin-engine save` of a small band score (16 general-MIDI parts of
chords across their ranges, 3 bars) into a WAV file gives, sample for
sample, the render stored here: the synthesizer's sample walk, its gain
ramps, the buses' stereo placement and the master stage may be made faster,
never audibly different. A change meant to alter the sound stores the new
checksum with the reason in its commit. Skips (77) without the general-MIDI
bank, or when the SoundFont the bank is made from is not the one the render
was stored with.

    render_samples_test.py KORVALIN_ENGINE SCORE.xml SOUNDFONT.sf2
"""
import hashlib
import os
import sys
import tempfile
import wave

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from fresh_home import run  # noqa: E402
from sound_files import missing_requirement  # noqa: E402

# TimGM6mb.sf2 of Debian's timgm6mb-soundfont.
SOUNDFONT_SHA256 = "c5378b62028c920cb11e4803327983fee2f2cdff5dc89c708e39da417e51c854"
# The stored render: (channels, bytes a sample, rate, frames, SHA-256 of the frames).
STORED = (2, 2, 44100, 352800, "1614ea362446328db698e530a2487249116ba6721d5a1a0e68239e3332f98554")


def file_sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def rendered(path):
    with wave.open(path) as w:
        frames = w.readframes(w.getnframes())
        return (w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(),
                hashlib.sha256(frames).hexdigest())


def main():
    engine, score, soundfont = sys.argv[1:4]
    missing = missing_requirement(engine)
    if missing is None and (not os.path.exists(soundfont) or file_sha256(soundfont) != SOUNDFONT_SHA256):
        missing = "the bank's SoundFont %s is not the stored render's" % soundfont
    if missing:
        print("skipped: " + missing)
        return 77
    with tempfile.TemporaryDirectory() as home:
        out = os.path.join(home, "band.wav")
        result = run(engine, ["save", score, out], home)
        if result.returncode != 0:
            print("save failed: %d %r" % (result.returncode, result.stderr))
            return 1
        got = rendered(out)
    if got != STORED:
        print("the render differs from the stored one:\n  got    %r\n  stored %r" % (got, STORED))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
