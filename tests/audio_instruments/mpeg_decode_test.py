#!/usr/bin/env python3
"""`korvalin-engine decode` against mpg123 on files made by LAME and the
Layer II coders: the same rate and channels, the length within two frames,
and at least 60 dB of signal to noise once the two are aligned. An MPEG 2.5
file and wrong arguments fail without leaving an output file.

    mpeg_decode_test.py KORVALIN_ENGINE FIXTURE_FOLDER

Exits 77 (skipped) when mpg123 or numpy is missing.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import struct

try:
    import numpy as np
except ImportError:
    np = None

CASES = [
    # file, rate, channels
    ("l3-44100-stereo.mp3", 44100, 2),
    ("l3-22050-mono.mp3", 22050, 1),
    ("l2-48000-stereo.mp2", 48000, 2),  # with CRC
    ("l2-32000-stereo.mp2", 32000, 2),
]
FRAME = 1152
MIN_SNR_DB = 60.0


def read_wav(path):
    """Rate, channels, bytes per sample and the samples of a PCM WAV (the
    extensible form included, which the wave module refuses)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("%s: not a WAV file" % path)
    at, fmt, samples = 12, None, None
    while at + 8 <= len(data):
        name, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if name == b"fmt ":
            fmt = struct.unpack("<HHIIHH", data[at + 8:at + 24])
        elif name == b"data":
            samples = data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError("%s: no format or data chunk" % path)
    channels, rate, width = fmt[1], fmt[2], fmt[5] // 8
    pcm = np.frombuffer(samples[:len(samples) // (2 * channels) * 2 * channels], dtype="<i2").astype(np.float64)
    return rate, channels, width, pcm.reshape(-1, channels)


def aligned_snr(ours, ref):
    """The SNR at the first shift (of up to two frames either way, the
    nearest first) that reaches the goal, else the best one."""
    best = -1e9
    for lag in sorted(range(-2 * FRAME, 2 * FRAME + 1), key=abs):
        a = ours[max(lag, 0):]
        b = ref[max(-lag, 0):]
        n = min(len(a), len(b))
        if n < FRAME:
            continue
        a, b = a[:n], b[:n]
        signal = np.sum(b * b)
        noise = np.sum((a - b) ** 2)
        if signal == 0:
            continue
        snr = 99.0 if noise == 0 else 10 * np.log10(signal / noise)
        best = max(best, snr)
        if snr >= MIN_SNR_DB:
            break
    return best


def main():
    engine, fixtures = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        # Bad input: exit 1 (or 2 for arguments), no output file left behind.
        out = os.path.join(folder, "bad.wav")
        ff = os.path.join(folder, "ff.mp3")
        with open(ff, "wb") as f:
            f.write(b"\xff" * 5000)
        bad = {
            "MPEG 2.5": ([os.path.join(fixtures, "l3-8000-mono.mp3"), out], 1),
            "FF bytes": ([ff, out], 1),
            "missing file": ([os.path.join(folder, "none.mp3"), out], 1),
            "one argument": ([ff], 2),
        }
        for name, (args, code) in bad.items():
            run = subprocess.run([engine, "decode"] + args, capture_output=True)
            if run.returncode != code:
                failures.append("%s: exit %d, not %d" % (name, run.returncode, code))
            if not run.stderr:
                failures.append("%s: no message" % name)
            if os.path.exists(out):
                failures.append("%s: left an output file" % name)

        if np is None or shutil.which("mpg123") is None:
            print("skipped: mpg123 or numpy missing")
            return 77 if not failures else report(failures)
        for name, rate, channels in CASES:
            source = os.path.join(fixtures, name)
            ours_path = os.path.join(folder, name + ".ours.wav")
            ref_path = os.path.join(folder, name + ".ref.wav")
            run = subprocess.run([engine, "decode", source, ours_path], capture_output=True, text=True)
            if run.returncode != 0:
                failures.append("%s: exit %d: %s" % (name, run.returncode, run.stderr.strip()))
                continue
            subprocess.run(["mpg123", "-q", "--no-gapless", "-w", ref_path, source], check=True)
            our_rate, our_channels, width, ours = read_wav(ours_path)
            ref_rate, ref_channels, _, ref = read_wav(ref_path)
            if (our_rate, our_channels, width) != (rate, channels, 2) or (ref_rate, ref_channels) != (rate, channels):
                failures.append("%s: %d Hz %d channels %d bytes, mpg123 %d Hz %d channels"
                                % (name, our_rate, our_channels, width, ref_rate, ref_channels))
                continue
            if abs(len(ours) - len(ref)) > 2 * FRAME:
                failures.append("%s: %d frames, mpg123 %d" % (name, len(ours), len(ref)))
            snr = aligned_snr(ours, ref)
            print("%s: %d frames (mpg123 %d), SNR %.1f dB" % (name, len(ours), len(ref), snr))
            if snr < MIN_SNR_DB:
                failures.append("%s: SNR %.1f dB" % (name, snr))
    return report(failures)


def report(failures):
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
