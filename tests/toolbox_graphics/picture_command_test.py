#!/usr/bin/env python3
"""`korvalin-toolbox picture`: a picture file drawn at its frame's size or
a size given, written as PNG (its IHDR read back here); files without a
picture, unwritable outputs and bad sizes fail with a message.

usage: picture_command_test.py KORVALIN_TOOLBOX FIXTURES
"""
import os
import struct
import subprocess
import sys
import tempfile


def run(tool, *args):
    return subprocess.run([tool, "picture", *args], capture_output=True, timeout=60)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    return struct.unpack(">II", head[16:24])


def main():
    tool, fixtures = sys.argv[1], sys.argv[2]
    pict = os.path.join(fixtures, "graphics", "pict_gradient.pict")
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "out.png")
        # (arguments, expected exit code, expected PNG size or None)
        with open(pict, "rb") as f:
            data = f.read()
        header_only = os.path.join(folder, "header.pict")
        with open(header_only, "wb") as f:
            f.write(data[:512])
        bare = os.path.join(folder, "bare.pict")
        with open(bare, "wb") as f:
            f.write(data[512:])
        garbage = os.path.join(folder, "garbage.pict")
        with open(garbage, "wb") as f:
            f.write(b"\x07" * 2000)
        cases = [
            ([pict, out], 0, (40, 30)),
            ([pict, out, "80x60"], 0, (80, 60)),
            ([bare, out], 0, (40, 30)),
            ([header_only, out], 1, None),
            ([garbage, out], 1, None),
            ([os.path.join(folder, "missing.pict"), out], 1, None),
            ([pict, os.path.join(folder, "no", "such", "out.png")], 1, None),
            ([pict, out, "80x"], 2, None),
            ([pict, out, "0x10"], 2, None),
            ([pict], 2, None),
        ]
        for args, code, size in cases:
            if os.path.exists(out):
                os.remove(out)
            result = run(tool, *args)
            label = " ".join(os.path.basename(a) for a in args)
            if result.returncode != code:
                failures.append("%s: exit %d, expected %d" % (label, result.returncode, code))
                continue
            if code != 0 and not result.stderr:
                failures.append("%s: no message" % label)
            if size is not None and png_size(out) != size:
                failures.append("%s: PNG %s, expected %s" % (label, png_size(out), size))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
