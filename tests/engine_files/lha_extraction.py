#!/usr/bin/env python3
"""Packed blocks are standard -lh5- data: each block that korvalin-engine
packs, wrapped in an LHA level-0 member (header sum, CRC-16 of the data),
extracts byte for byte through libarchive (Debian libarchive13, through
ctypes). Exits 77 (skipped) when libarchive is not installed.

    lha_extraction.py KORVALIN_ENGINE FIXTURES_FOLDER
"""
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from lha_members import extract, lha_archive, load_libarchive  # noqa: E402

PROGRAM, FIXTURES = sys.argv[1], sys.argv[2]
REAL_FILES = ["engine_files/faust-daisy.mid", "engine_files/bugsquish-corpses.mod",
              "musicxml/BWV_0773.xml", "pdf/lilypond-beams.pdf"]


def main():
    lib = load_libarchive()
    if not lib:
        print("libarchive13 is not installed: skipped")
        return 77
    rng = random.Random(125)
    words = [b"note ", b"rest ", b"staff ", b"clef ", b"\n", b"<pitch>"]
    inputs = {
        "equal.bin": b"\x00" * 10000,
        "words.txt": b"".join(rng.choice(words) for _ in range(60000)),
        "mixed.bin": rng.randbytes(30000) + b"r" * 30000 + rng.randbytes(100),
        "random.bin": rng.randbytes(20000),
    }
    for name in REAL_FILES:
        with open(os.path.join(FIXTURES, name), "rb") as f:
            inputs[os.path.basename(name)] = f.read()
    failures = 0
    for name, data in inputs.items():
        packed = subprocess.run([PROGRAM, "codec", "lzh", "enc"], input=data, capture_output=True)
        if packed.returncode != 0:
            print(f"FAIL: {name}: codec lzh enc: {packed.stderr!r}")
            failures += 1
            continue
        out, error = extract(lib, lha_archive(name, packed.stdout, data))
        if out != data:
            print(f"FAIL: {name}: libarchive gave {None if out is None else len(out)} of {len(data)} bytes: {error}")
            failures += 1
    return 1 if failures else 0


sys.exit(main())
