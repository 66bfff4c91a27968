#!/usr/bin/env python3
"""`korvalin-engine note` as a user's first start meets it, with a fresh HOME:
one A4 of the general-MIDI bank made from TimGM6mb is a 44100-Hz 16-bit mono
WAV whose fundamental is 440 Hz within 1 Hz, that reaches a tenth of its
peak within 20 ms and whose last 100 ms lie 40 dB below that peak; with the sine
test bank as the program's base the note is a pure 440-Hz sine; wrong
arguments and an unwritable output fail with their exit codes. Skips (77)
without numpy or without the bank.

    note_command_test.py KORVALIN_ENGINE
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile
import wave

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from fresh_home import run  # noqa: E402
from sound_files import missing_requirement  # noqa: E402

try:
    import numpy
except ImportError:
    print("numpy is missing: skipped")
    sys.exit(77)


def read_wave(path):
    with wave.open(path) as w:
        shape = (w.getframerate(), w.getsampwidth(), w.getnchannels())
        data = numpy.frombuffer(w.readframes(w.getnframes()), dtype=numpy.int16).astype(float)
    return shape, data


def spectrum(data, rate):
    second = data[:rate] - data[:rate].mean()
    padded = 16 * len(second)
    power = numpy.abs(numpy.fft.rfft(second * numpy.hanning(len(second)), padded)) ** 2
    return numpy.fft.rfftfreq(padded, 1.0 / rate), power


def fundamental(frequencies, power):
    band = (frequencies > 400) & (frequencies < 480)
    return frequencies[band][numpy.argmax(power[band])]


def check_piano(engine, home, failures):
    out = os.path.join(home, "a4.wav")
    result = run(engine, ["note", "0", "69", "100", "1000", out], home)
    if result.returncode != 0:
        failures.append("note 0 69 100 1000: %d %r" % (result.returncode, result.stderr))
        return
    (rate, width, channels), data = read_wave(out)
    if (rate, width, channels) != (44100, 2, 1):
        failures.append("the note is %d Hz, %d bytes, %d channels" % (rate, width, channels))
        return
    frequencies, power = spectrum(data, rate)
    found = fundamental(frequencies, power)
    if abs(found - 440) > 1:
        failures.append("the piano's fundamental is %.2f Hz" % found)
    peak = numpy.abs(data).max()
    onset = numpy.argmax(numpy.abs(data) >= peak / 10) * 1000.0 / rate
    if peak == 0 or onset > 20:
        failures.append("the piano reaches a tenth of its peak %d after %.1f ms" % (peak, onset))
    tail = numpy.abs(data[-rate // 10:]).max()
    level = 20 * math.log10(max(tail, 1e-9) / max(peak, 1))
    if level > -40:
        failures.append("the piano's last 100 ms reach %.1f dB from its peak" % level)


def check_sine(engine, home, failures):
    """The program's base is the one beside the program: a copy of it in a
    folder whose sound folder holds the sine bank."""
    built = os.path.dirname(os.path.abspath(engine))
    program = os.path.join(home, "program")
    os.makedirs(os.path.join(program, "ZAZevud"))
    for name in ("Data", "Fonts", "Wvemo"):
        if os.path.exists(os.path.join(built, name)):
            os.symlink(os.path.join(built, name), os.path.join(program, name))
    shutil.copy(os.path.join(built, "ZAZevud", "GMParams.rsr"), os.path.join(program, "ZAZevud"))
    copy = os.path.join(program, os.path.basename(engine))
    shutil.copy(engine, copy)
    subprocess.run([copy, "bank-sine", os.path.join(program, "ZAZevud", "GMKGHBASE.RSR")], check=True)
    user = os.path.join(home, "sine-user")
    os.makedirs(user)
    out = os.path.join(user, "sine.wav")
    result = run(copy, ["note", "0", "69", "100", "1000", out], user)
    if result.returncode != 0:
        failures.append("note on the sine bank: %d %r" % (result.returncode, result.stderr))
        return
    (rate, _, _), data = read_wave(out)
    frequencies, power = spectrum(data, rate)
    found = fundamental(frequencies, power)
    near = (frequencies > 435) & (frequencies < 445)
    share = power[near].sum() / power.sum()
    if abs(found - 440) > 1 or share < 0.999:
        failures.append("the sine bank's note: %.2f Hz, %.5f of its energy at 440 Hz" % (found, share))


def check_bad_input(engine, home, failures):
    out = os.path.join(home, "bad.wav")
    for arguments in (["note"], ["note", "x", "69", "100", "1000", out], ["note", "0", "128", "100", "1000", out],
                      ["note", "0", "69", "200", "1000", out], ["note", "0", "69", "100", "0", out],
                      ["note", "0", "69", "100", "1000"]):
        result = run(engine, arguments, home)
        if result.returncode != 2 or "usage" not in result.stderr:
            failures.append("%s: %d %r" % (arguments, result.returncode, result.stderr))
    missing = os.path.join(home, "no-such-folder", "a.wav")
    result = run(engine, ["note", "0", "69", "100", "100", missing], home)
    if result.returncode != 1 or os.path.exists(missing):
        failures.append("an unwritable output: %d %r" % (result.returncode, result.stderr))


def main():
    engine = sys.argv[1]
    missing = missing_requirement(engine)
    if missing:
        print(missing + ": skipped")
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as home:
        check_piano(engine, home, failures)
        check_sine(engine, home, failures)
        check_bad_input(engine, home, failures)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
