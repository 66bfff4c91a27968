#!/usr/bin/env python3
"""The sound base as a user's first start meets it, with a fresh HOME: the
program's general-MIDI bank (made from the TimGM6mb SoundFont) is loaded,
`korvalin-engine sound 7300 --key 69` plays 7300 and writes a sample whose
fundamental is 440 x 2^((root - 69) / 12) Hz within 10 cents, a missing
7350 plays the nearest 7300, and a conversion job that writes MIDI loads the
base instead of saying it cannot find one. Skips (77) without numpy or without the bank.

    sound_command_test.py KORVALIN_ENGINE KORVALIN PDF
"""
import math
import os
import re
import sys
import tempfile
import wave

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from fresh_home import run  # noqa: E402

try:
    import numpy
except ImportError:
    print("numpy is missing: skipped")
    sys.exit(77)


def fundamental_cents(path, expected):
    """How far the strongest component near the expected pitch lies from it."""
    with wave.open(path) as w:
        rate = w.getframerate()
        data = numpy.frombuffer(w.readframes(w.getnframes()), dtype=numpy.int16).astype(float)
    data = (data - data.mean()) * numpy.hanning(len(data))
    spectrum = numpy.abs(numpy.fft.rfft(data, 16 * len(data)))
    frequencies = numpy.fft.rfftfreq(16 * len(data), 1.0 / rate)
    band = (frequencies > expected / 1.06) & (frequencies < expected * 1.06)
    if not band.any() or spectrum[band].max() < 0.1 * spectrum.max():
        return None
    found = frequencies[band][numpy.argmax(spectrum[band])]
    return 1200 * math.log2(found / expected)


def main():
    engine, korvalin, pdf = sys.argv[1:4]
    bank = os.path.join(os.path.dirname(engine), "ZAZevud", "GMKGHBASE.RSR")
    if not os.path.exists(bank):
        print("the general-MIDI bank was not made: skipped")
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as home:
        out = os.path.join(home, "7300.wav")
        result = run(engine, ["sound", "7300", "--key", "69", out], home)
        played = re.search(r'^played (-?\d+) "([^"]*)" slots (\d+)$', result.stdout, re.M)
        root = re.search(r"^root (-?\d+)$", result.stdout, re.M)
        if result.returncode != 0 or not played or not root or played.group(1) != "7300":
            failures.append("sound 7300: %d %r %r" % (result.returncode, result.stdout, result.stderr))
        else:
            expected = 440 * 2 ** ((int(root.group(1)) - 69) / 12)
            cents = fundamental_cents(out, expected)
            if cents is None or abs(cents) > 10:
                failures.append("sound 7300: fundamental %s cents from %.2f Hz" % (cents, expected))

        result = run(engine, ["sound", "7350"], home)
        if result.returncode != 0 or not result.stdout.startswith("played 7300 "):
            failures.append("sound 7350: %d %r %r" % (result.returncode, result.stdout, result.stderr))

        for arguments in (["sound"], ["sound", "x"], ["sound", "0", "--key", "200", out],
                          ["sound", "0", "--key", "60"]):
            result = run(engine, arguments, home)
            if result.returncode != 2 or "usage" not in result.stderr:
                failures.append("%s: %d %r" % (arguments, result.returncode, result.stderr))

        result = run(korvalin, ["-c", "-v", "2", "-format", "MID", "-pathdest", home, pdf], home)
        said = result.stdout + result.stderr
        if "Can't find soundbase" in said or "Sound base loaded" not in said:
            failures.append("job: %r" % said)

    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
