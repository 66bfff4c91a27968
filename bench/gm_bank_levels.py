#!/usr/bin/env python3
"""The level of every general-MIDI program of the bank beside FluidSynth's
render of the same SoundFont preset, both relative to the piano.

Each program plays one note (C4, C3 for the basses) at one velocity,
through `korvalin-engine note` and through `fluidsynth` (reverb and chorus
off) from a one-note MIDI file. The level of a render is the loudest
50-ms stretch of its first second (the power of both channels of
FluidSynth's stereo render summed), in dB; the table gives each program's
level minus the piano's, for both, and their difference. The last line
reads "outside N dB: COUNT of 128".

    bench/gm_bank_levels.py [--engine build/korvalin-engine]
        [--soundfont /usr/share/sounds/sf2/TimGM6mb.sf2] [--velocity 100]
        [--tolerance 4] [--programs 0,19,48]

Needs numpy and fluidsynth; the engine's folder must hold the bank made
from that SoundFont (ZAZevud/GMKGHBASE.RSR, made by the build).
"""
import argparse
import concurrent.futures
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

import numpy

SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"
PIANO = 0
# The bass family and the contrabass play C3.
BASSES = set(range(32, 40)) | {43}
MILLISECONDS = 1000
WINDOW_SECONDS = 0.05
SILENCE_DB = -200.0


def note_key(program):
    return 48 if program in BASSES else 60


def midi_file(program, key, velocity, milliseconds):
    """A standard MIDI file of one note on channel 1 (480 ticks a beat at 120 bpm)."""
    ticks = milliseconds * 480 // 500

    def variable(n):
        out = [n & 0x7F]
        n >>= 7
        while n:
            out.insert(0, 0x80 | (n & 0x7F))
            n >>= 7
        return bytes(out)

    track = (bytes([0x00, 0xC0, program, 0x00, 0x90, key, velocity]) + variable(ticks) +
             bytes([0x80, key, 0, 0x00, 0xFF, 0x2F, 0x00]))
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + track


def power_of(path):
    """Power per frame (all channels summed) and the rate."""
    with wave.open(path) as w:
        channels, rate = w.getnchannels(), w.getframerate()
        points = numpy.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(float) / 32768
    return (points.reshape(-1, channels) ** 2).sum(axis=1), rate


def level_db(path):
    """The loudest 50-ms stretch of the first second, in dB."""
    power, rate = power_of(path)
    power = power[:rate]
    window = int(rate * WINDOW_SECONDS)
    if len(power) < window:
        return SILENCE_DB
    sums = numpy.convolve(power, numpy.ones(window) / window, mode="valid")
    loudest = sums.max()
    return 10 * math.log10(loudest) if loudest > 0 else SILENCE_DB


def ours(engine, home, program, velocity, out):
    key = note_key(program)
    environment = dict(os.environ, HOME=home)
    environment.pop("XDG_CONFIG_HOME", None)
    run = subprocess.run([engine, "note", str(program * 100), str(key), str(velocity), str(MILLISECONDS), out],
                         capture_output=True, text=True, env=environment, cwd=home)
    if run.returncode != 0:
        raise RuntimeError("korvalin-engine note %d: %s" % (program * 100, run.stderr.strip()))
    return level_db(out)


def fluidsynth(soundfont, program, velocity, folder):
    midi, out = os.path.join(folder, "p%d.mid" % program), os.path.join(folder, "p%d.fluid.wav" % program)
    with open(midi, "wb") as f:
        f.write(midi_file(program, note_key(program), velocity, MILLISECONDS))
    subprocess.run(["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-T", "wav", "-r", "44100", "-F", out,
                    soundfont, midi], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return level_db(out)


def preset_names(soundfont):
    """Names of the bank-0 presets by program, read from the preset headers."""
    with open(soundfont, "rb") as f:
        data = f.read()
    names = {}
    at = data.find(b"phdr")
    if at < 0:
        return names
    size = struct.unpack_from("<I", data, at + 4)[0]
    for r in range(size // 38 - 1):
        record = data[at + 8 + 38 * r:at + 8 + 38 * (r + 1)]
        program, bank = struct.unpack_from("<HH", record, 20)
        if bank == 0:
            names[program] = record[:20].split(b"\0")[0].decode("latin-1")
    return names


def measure(engine, soundfont, velocity, programs, jobs):
    folder = tempfile.mkdtemp(prefix="gm-levels-")
    try:
        home = os.path.join(folder, "home")
        os.mkdir(home)
        # The first start copies the bank into the user's folder: once, before
        # the others share it.
        ours(engine, home, PIANO, velocity, os.path.join(folder, "warm.wav"))
        wanted = sorted(set(programs) | {PIANO})

        def both(program):
            return (ours(engine, home, program, velocity, os.path.join(folder, "p%d.wav" % program)),
                    fluidsynth(soundfont, program, velocity, folder))

        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            return dict(zip(wanted, pool.map(both, wanted)))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--engine", default=os.path.join(top, "build", "korvalin-engine"))
    parser.add_argument("--soundfont", default=SOUNDFONT)
    parser.add_argument("--velocity", type=int, default=100)
    parser.add_argument("--tolerance", type=float, default=4.0)
    parser.add_argument("--programs", help="comma-separated programs 0-127 (all when absent)")
    parser.add_argument("--jobs", type=int, default=4)
    options = parser.parse_args()
    if not shutil.which("fluidsynth"):
        sys.exit("gm_bank_levels.py: fluidsynth is needed")
    if not os.path.exists(os.path.join(os.path.dirname(options.engine), "ZAZevud", "GMKGHBASE.RSR")):
        sys.exit("gm_bank_levels.py: no general-MIDI bank beside " + options.engine)
    programs = list(range(128)) if not options.programs else [int(p) for p in options.programs.split(",")]
    levels = measure(options.engine, options.soundfont, options.velocity, programs, options.jobs)
    names = preset_names(options.soundfont)
    piano_ours, piano_fluid = levels[PIANO]
    print("piano (C4, velocity %d): korvalin %.1f dBFS, fluidsynth %.1f dBFS" %
          (options.velocity, piano_ours, piano_fluid))
    print("%4s %-20s %4s %9s %11s %7s" % ("prog", "preset", "key", "korvalin", "fluidsynth", "diff"))
    outside = 0
    for program in programs:
        mine, theirs = levels[program]
        relative_ours, relative_fluid = mine - piano_ours, theirs - piano_fluid
        difference = relative_ours - relative_fluid
        far = abs(difference) > options.tolerance
        outside += far
        print("%4d %-20s %4d %+9.1f %+11.1f %+7.1f%s" % (program, names.get(program, "?")[:20], note_key(program),
                                                         relative_ours, relative_fluid, difference,
                                                         "  *" if far else ""))
    differences = [abs((levels[p][0] - piano_ours) - (levels[p][1] - piano_fluid)) for p in programs]
    print("median |diff| %.1f dB, largest %.1f dB" % (numpy.median(differences), max(differences)))
    print("outside %g dB: %d of %d" % (options.tolerance, outside, len(programs)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
