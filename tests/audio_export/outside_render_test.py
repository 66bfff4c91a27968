#!/usr/bin/env python3
"""The whole audio file `korvalin-engine save` writes, against an outside
synthesizer: the same score's MIDI file, rendered by FluidSynth with the
SoundFont the general-MIDI bank was made from, is the reference. Over the
whole length, frame by frame (0.37 s), the pitch classes sounding in the
two files agree (mean cosine of their chroma), and the loudness envelopes
rise and fall together (correlation of their log RMS in 50-ms windows); the
two last as long within 0.5 s. A render a semitone off would fail: the
same chroma turned by one semitone scores far lower. Skips (77) without
fluidsynth, sox, numpy or the SoundFont.

    outside_render_test.py KORVALIN_ENGINE SCORE.xml SOUNDFONT
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from fresh_home import run  # noqa: E402
from sound_files import raw_samples, soxi  # noqa: E402

RATE = 44100
FRAME = 2 ** 14
WINDOW = RATE // 20
MIN_CHROMA = 0.95
MIN_ENVELOPE = 0.90
MIN_MARGIN = 0.15


def mono(numpy, path):
    samples = numpy.frombuffer(raw_samples(path, "-c", "1", "-r", str(RATE)), dtype="<i2")
    return samples.astype(numpy.float64) / 32768


def chroma(numpy, signal):
    frames = len(signal) // FRAME
    spectra = numpy.abs(numpy.fft.rfft(signal[:frames * FRAME].reshape(frames, FRAME) * numpy.hanning(FRAME), axis=1))
    frequencies = numpy.fft.rfftfreq(FRAME, 1 / RATE)
    band = (frequencies > 60) & (frequencies < 4000)
    classes = numpy.round(12 * numpy.log2(frequencies[band] / 440)).astype(int) % 12
    result = numpy.stack([spectra[:, band][:, classes == c].sum(axis=1) for c in range(12)], axis=1)
    return result / (numpy.linalg.norm(result, axis=1, keepdims=True) + 1e-12)


def log_envelope(numpy, signal):
    windows = len(signal) // WINDOW
    rms = numpy.sqrt((signal[:windows * WINDOW].reshape(windows, WINDOW) ** 2).mean(axis=1))
    return numpy.log(rms + 1e-4)


def main(argv):
    engine, score, soundfont = argv[1:4]
    try:
        import numpy
    except ImportError:
        print("python3-numpy is missing")
        return 77
    if not (shutil.which("fluidsynth") and shutil.which("sox") and os.path.exists(soundfont)):
        print("fluidsynth, sox or the SoundFont is missing")
        return 77
    with tempfile.TemporaryDirectory() as home:
        ours, midi, reference = (os.path.join(home, name) for name in ("ours.wav", "score.mid", "reference.wav"))
        for out in (ours, midi):
            result = run(engine, ["save", score, out], home)
            if result.returncode != 0:
                if "bank" in result.stderr.lower() or "Can't init the music." in result.stderr:
                    print("no general-MIDI bank: %s" % result.stderr.strip())
                    return 77
                print("FAIL: save %s: %d %r" % (os.path.basename(out), result.returncode, result.stderr))
                return 1
        subprocess.run(["fluidsynth", "-ni", "-F", reference, "-r", str(RATE), soundfont, midi],
                       capture_output=True, check=True, cwd=home)
        failures = []
        lengths = float(soxi(ours, "-D")), float(soxi(reference, "-D"))
        if abs(lengths[0] - lengths[1]) > 0.5:
            failures.append("the file lasts %.2f s, the reference %.2f s" % lengths)
        a, b = mono(numpy, ours), mono(numpy, reference)
        n = min(len(a), len(b))
        ca, cb = chroma(numpy, a[:n]), chroma(numpy, b[:n])
        agreement = float((ca * cb).sum(axis=1).mean())
        shifted = float((ca * numpy.roll(cb, 1, axis=1)).sum(axis=1).mean())
        envelope = float(numpy.corrcoef(log_envelope(numpy, a[:n]), log_envelope(numpy, b[:n]))[0, 1])
        print("length %.2f / %.2f s, chroma %.3f (a semitone off %.3f), envelope %.3f"
              % (lengths + (agreement, shifted, envelope)))
        if agreement < MIN_CHROMA:
            failures.append("the pitch classes agree at %.3f, below %.2f" % (agreement, MIN_CHROMA))
        if agreement - shifted < MIN_MARGIN:
            failures.append("a semitone off scores %.3f against %.3f: the check cannot tell" % (shifted, agreement))
        if envelope < MIN_ENVELOPE:
            failures.append("the loudness envelopes correlate at %.3f, below %.2f" % (envelope, MIN_ENVELOPE))
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
