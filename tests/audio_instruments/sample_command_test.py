#!/usr/bin/env python3
"""`korvalin-engine sample` on what a user may hand it: wrong arguments exit
2 with the usage, unreadable or unsuitable WAV files exit 1 with a message,
and neither leaves an output file behind.

    sample_command_test.py KORVALIN_ENGINE
"""
import os
import struct
import subprocess
import sys
import tempfile


def wav(channels=1, bits=16, rate=22050, frames=100, fmt=1, data_length=None, kind=b"WAVE"):
    data = bytes(frames * channels * bits // 8)
    chunk = struct.pack("<HHIIHH", fmt, channels, rate, rate * channels * bits // 8, channels * bits // 8, bits)
    length = len(data) if data_length is None else data_length
    body = kind + b"fmt " + struct.pack("<I", len(chunk)) + chunk + b"data" + struct.pack("<I", length) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    engine = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        good = os.path.join(folder, "good.wav")
        with open(good, "wb") as f:
            f.write(wav())
        out = os.path.join(folder, "out.wav")
        bad_files = {
            "stereo": wav(channels=2),
            "24-bit": wav(bits=24),
            "float": wav(fmt=3, bits=32),
            "truncated": wav(data_length=100000),
            "not RIFF": b"RIFX" + wav()[4:],
            "not WAVE": wav(kind=b"AVI "),
            "empty": b"",
            "no rate": wav(rate=0),
        }
        cases = [(name, [os.path.join(folder, name + ".wav"), out], 1) for name in bad_files]
        cases += [
            ("missing file", [os.path.join(folder, "none.wav"), out], 1),
            ("no arguments", [], 2),
            ("one argument", [good], 2),
            ("bits 12", [good, out, "--bits", "12"], 2),
            ("rate 0", [good, out, "--rate", "0"], 2),
            ("rate text", [good, out, "--rate", "fast"], 2),
            ("kind too large", [good, out, "--kind", "0x10000"], 2),
            ("option without value", [good, out, "--kind"], 2),
            ("unknown option", [good, out, "--speed", "2"], 2),
        ]
        for name, data in bad_files.items():
            with open(os.path.join(folder, name + ".wav"), "wb") as f:
                f.write(data)
        for name, arguments, code in cases:
            run = subprocess.run([engine, "sample"] + arguments, capture_output=True, text=True)
            if run.returncode != code or not run.stderr.strip():
                failures.append("%s: exit %d, message %r" % (name, run.returncode, run.stderr))
            # Wrong arguments show this command's usage, not another's.
            if code == 2 and not run.stderr.startswith("usage: korvalin-engine sample IN.wav"):
                failures.append("%s: usage %r" % (name, run.stderr))
            if os.path.exists(out):
                failures.append("%s: left %s" % (name, out))
                os.remove(out)
        left = [n for n in os.listdir(folder) if n.startswith("out.wav")]
        if left:
            failures.append("temporary files left: %s" % left)
        run = subprocess.run([engine, "nothing"], capture_output=True, text=True)
        if run.returncode != 2 or "sample" not in run.stderr:
            failures.append("unknown command: exit %d" % run.returncode)
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
