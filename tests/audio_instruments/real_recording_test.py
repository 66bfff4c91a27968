#!/usr/bin/env python3
"""A real recording through `korvalin-engine sample`: a MIDI file rendered by
fluidsynth with the TimGM6mb SoundFont, made mono 16-bit by sox, then

- resampled from 44100 to 22050 Hz: frames x 256 / step frames, and the
  sound correlates above 0.99 with sox's own conversion;
- coded run-length, big-endian and both, and decoded: the input exactly.

    real_recording_test.py KORVALIN_ENGINE MIDI_FILE

Exits 77 (skipped) when fluidsynth, the SoundFont, sox or numpy is missing.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import wave

SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"
SKIP = 77


def skip(why):
    print("skipped: " + why)
    sys.exit(SKIP)


def frames_of(path):
    with wave.open(path, "rb") as w:
        return w.getnchannels(), w.getsampwidth(), w.getframerate(), w.readframes(w.getnframes())


def main():
    engine, midi = sys.argv[1], sys.argv[2]
    try:
        import numpy
    except ImportError:
        skip("python3-numpy is not installed")
    for program in ("fluidsynth", "sox"):
        if not shutil.which(program):
            skip(program + " is not installed")
    if not os.path.exists(SOUNDFONT):
        skip(SOUNDFONT + " is missing (timgm6mb-soundfont)")

    with tempfile.TemporaryDirectory() as folder:
        rendered = os.path.join(folder, "rendered.wav")
        mono = os.path.join(folder, "mono.wav")
        subprocess.run(["fluidsynth", "-ni", "-q", "-T", "wav", "-F", rendered, "-r", "44100", SOUNDFONT, midi],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["sox", rendered, "-b", "16", "-c", "1", mono, "trim", "0", "6"], check=True)
        channels, width, rate, data = frames_of(mono)
        assert (channels, width, rate) == (1, 2, 44100), (channels, width, rate)
        source = numpy.frombuffer(data, dtype="<i2")
        assert numpy.abs(source).max() > 1000, "the rendering is silent"
        failures = []

        ours = os.path.join(folder, "ours.wav")
        subprocess.run([engine, "sample", mono, ours, "--rate", "22050"], check=True)
        channels, width, rate, data = frames_of(ours)
        step = 44100 * 256 // 22050
        if (channels, width, rate) != (1, 2, 22050):
            failures.append("resampled format %s" % ((channels, width, rate),))
        if len(data) // 2 != len(source) * 256 // step:
            failures.append("resampled to %d frames, not %d" % (len(data) // 2, len(source) * 256 // step))
        reference = os.path.join(folder, "sox.wav")
        subprocess.run(["sox", mono, "-r", "22050", reference], check=True)
        a = numpy.frombuffer(data, dtype="<i2").astype(float)
        b = numpy.frombuffer(frames_of(reference)[3], dtype="<i2").astype(float)
        n = min(len(a), len(b))
        correlation = numpy.corrcoef(a[:n], b[:n])[0, 1]
        print("correlation with sox: %.6f" % correlation)
        if not correlation > 0.99:
            failures.append("correlation with sox %.5f" % correlation)

        for kind in ("8", "0x4000", "0x4008"):
            coded = os.path.join(folder, "kind.wav")
            subprocess.run([engine, "sample", mono, coded, "--kind", kind], check=True)
            if frames_of(coded)[3] != source.tobytes():
                failures.append("kind %s does not give the input back" % kind)

    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
