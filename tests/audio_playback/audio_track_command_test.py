#!/usr/bin/env python3
"""`korvalin-engine add-track` then `render`: a score of two bars of rests
with a 3-s 440-Hz sox sine as an audio-track staff renders the sine
(normalised cross-correlation at least 0.99 with the sox sine). A sine
recorded at 48000 Hz plays 239 of its frames per 5-ms step; the render
runs at 44100 Hz (220 frames a step) and so sounds at 440 x 239 / 220 x
44100 / 48000 = 439.16 Hz. Saving the result twice as a plain native file
changes nothing but the revision, raised by one. Bad input (a WAV claiming
2^31 frames, a stereo WAV, a missing score) fails with a message, writes
no output and leaves no temporary file. Skips (77) without sox or numpy.

    audio_track_command_test.py KORVALIN_ENGINE SCORE.xml
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

try:
    import numpy
except ImportError:
    print("numpy is missing: skipped")
    sys.exit(77)


def run(engine, arguments, work):
    environment = dict(os.environ, HOME=work, TMPDIR=os.path.join(work, "tmp"), SOURCE_DATE_EPOCH="1700000000")
    environment.pop("XDG_CONFIG_HOME", None)
    return subprocess.run([engine] + arguments, capture_output=True, text=True, errors="replace",
                          env=environment, cwd=work)


def temporary_files(work):
    found = []
    for folder, _, names in os.walk(os.path.join(work, "tmp")):
        found += [os.path.join(folder, n) for n in names if n.endswith(".tmp")]
    return found


def left_channel(path):
    raw = subprocess.run(["sox", path, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", "-"],
                         capture_output=True, check=True).stdout
    channels = int(subprocess.run(["sox", "--i", "-c", path], capture_output=True, text=True,
                                  check=True).stdout.strip())
    return numpy.frombuffer(raw, dtype="<i2").reshape(-1, channels)[:, 0].astype(float)


def best_correlation(rendered, reference, most_lag=600):
    """The largest normalised correlation of the reference with the rendered
    sound over lags of up to most_lag frames."""
    best = 0.0
    n = len(reference)
    for lag in range(0, most_lag):
        piece = rendered[lag:lag + n]
        if len(piece) < n:
            break
        denominator = numpy.sqrt(numpy.dot(piece, piece) * numpy.dot(reference, reference))
        if denominator > 0:
            best = max(best, numpy.dot(piece, reference) / denominator)
    return best


def peak_frequency(samples, rate):
    window = samples * numpy.hanning(len(samples))
    spectrum = numpy.abs(numpy.fft.rfft(window, n=len(samples) * 8))
    return numpy.fft.rfftfreq(len(samples) * 8, 1.0 / rate)[spectrum.argmax()]


def sine(work, name, rate, bits=16):
    path = os.path.join(work, name)
    subprocess.run(["sox", "-n", "-r", str(rate), "-b", str(bits), "-c", "1", path, "synth", "3", "sine", "440",
                    "vol", "0.5"], check=True)
    return path


def main():
    engine, score = sys.argv[1], sys.argv[2]
    if shutil.which("sox") is None:
        print("sox is missing: skipped")
        return 77
    failures = []
    work = tempfile.mkdtemp(prefix="korvalin-tracks-")
    try:
        os.makedirs(os.path.join(work, "tmp"))
        # The sine at 44100 Hz, added and rendered.
        sine44 = sine(work, "sine44.wav", 44100)
        r = run(engine, ["add-track", score, "track.tlv", sine44], work)
        if r.returncode != 0:
            failures.append("add-track failed: " + r.stderr)
        r = run(engine, ["render", "track.tlv", "track.wav"], work)
        if r.returncode != 0:
            failures.append("render failed: " + r.stderr)
        else:
            rendered = left_channel(os.path.join(work, "track.wav"))
            reference = left_channel(sine44)[:88200]
            c = best_correlation(rendered, reference)
            print("correlation at 44100 Hz: %.5f" % c)
            if c < 0.99:
                failures.append("the rendered track correlates %.4f with the sine" % c)

        # Saved twice: only the revision changes.
        for source, target in (("track.tlv", "A.tlv"), ("A.tlv", "B.tlv")):
            r = run(engine, ["save", source, target, "--plain"], work)
            if r.returncode != 0:
                failures.append("save %s failed: %s" % (target, r.stderr))
        a = open(os.path.join(work, "A.tlv"), "rb").read()
        b = open(os.path.join(work, "B.tlv"), "rb").read()
        differing = [i for i in range(min(len(a), len(b))) if a[i] != b[i]]
        if len(a) != len(b) or len(differing) != 1:
            failures.append("A.tlv and B.tlv differ at %s (sizes %d, %d)" % (differing[:8], len(a), len(b)))
        else:
            at = differing[0] - 1
            ra, rb = struct.unpack(">H", a[at:at + 2])[0], struct.unpack(">H", b[at:at + 2])[0]
            if rb != ra + 1:
                failures.append("the revision went from %d to %d" % (ra, rb))

        # The sine at 48000 Hz: 239 frames a step.
        sine48 = sine(work, "sine48.wav", 48000)
        r = run(engine, ["add-track", score, "track48.tlv", sine48], work)
        r2 = run(engine, ["render", "track48.tlv", "track48.wav"], work)
        if r.returncode != 0 or r2.returncode != 0:
            failures.append("the 48000-Hz track failed: " + r.stderr + r2.stderr)
        else:
            rendered = left_channel(os.path.join(work, "track48.wav"))
            f = peak_frequency(rendered[1000:120000], 44100)
            print("48000-Hz track sounds at %.2f Hz" % f)
            if abs(f - 440.0 * 239 / 220 * 44100 / 48000) > 0.1:
                failures.append("the 48000-Hz track sounds at %.2f Hz" % f)

        # Bad input: a message, no output, no temporary file.
        huge = os.path.join(work, "huge.wav")
        with open(huge, "wb") as out:
            out.write(b"RIFF" + struct.pack("<I", 36 + 2 ** 31) + b"WAVEfmt " +
                      struct.pack("<IHHIIHH", 16, 1, 1, 44100, 88200, 2, 16) + b"data" +
                      struct.pack("<I", 2 ** 31) + b"\0" * 64)
        stereo = os.path.join(work, "stereo.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", stereo, "synth", "0.1", "sine", "440"],
                       check=True)
        cases = [
            ("a WAV claiming 2^31 frames", [score, "bad1.tlv", huge]),
            ("a stereo WAV", [score, "bad2.tlv", stereo]),
            ("a missing score", [os.path.join(work, "none.xml"), "bad3.tlv", sine44]),
            ("not a native output", [score, "bad4.mid", sine44]),
        ]
        for name, arguments in cases:
            r = run(engine, ["add-track"] + arguments, work)
            if r.returncode == 0 or not r.stderr.strip():
                failures.append("%s: exit %d, message %r" % (name, r.returncode, r.stderr))
            if os.path.exists(os.path.join(work, arguments[1])):
                failures.append("%s: an output was written" % name)
        if temporary_files(work):
            failures.append("temporary files left: %s" % temporary_files(work))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
