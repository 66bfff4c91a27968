#!/usr/bin/env python3
"""korvalin-engine codec: the exact bytes of small LZW sections, byte-for-byte
LZW and LZH round trips on made data and real files, and bad input that
must end with a message and exit code 1 (wrong arguments 2), never a crash
or a sanitizer report, also under a fixed, seeded mutation loop.

    codec_tool.py KORVALIN_ENGINE FIXTURES_FOLDER
"""
import os
import random
import struct
import subprocess
import sys

PROGRAM, FIXTURES = sys.argv[1], sys.argv[2]
REAL_FILES = ["engine_files/faust-daisy.mid", "engine_files/bugsquish-corpses.mod",
              "musicxml/BWV_0773.xml", "pdf/lilypond-beams.pdf"]
failures = []


def codec(kind, way, data):
    return subprocess.run([PROGRAM, "codec", kind, way], input=data, capture_output=True)


def check(condition, what):
    if not condition:
        failures.append(what)


def clean(result, what):
    """No sanitizer report and no signal, whatever the exit code."""
    check(result.returncode in (0, 1), f"{what}: exit code {result.returncode}")
    check(b"Sanitizer" not in result.stderr and b"runtime error" not in result.stderr,
          f"{what}: {result.stderr[-300:]!r}")


def mlap(total, block_samples, history, blocks, checksum=None):
    """A packed-audio stream; blocks are (code, lsb_first, residuals) at
    order 0, coded with k = code % 17."""
    bits = []

    def put(value, n):
        bits.extend((value >> (n - 1 - i)) & 1 for i in range(n))

    for c in b"MLAP":
        put(c, 8)
    put(1, 16)
    put(total, 32)
    put(block_samples, 32)
    put(history, 8)
    total_sum = 0
    for code, lsb_first, residuals in blocks:
        put(1 if lsb_first else 0, 1)
        put(code, 7)
        k = code % 17
        for r in residuals:
            m = abs(r)
            put(0, 0)
            bits.extend([0] * (m >> k))
            put(1, 1)
            put(m & ((1 << k) - 1), k)
            put(1 if r < 0 else 0, 1)
            total_sum += r
    put((checksum if checksum is not None else total_sum) & 0xFFFFFFFF, 32)
    bits.extend([0] * (-len(bits) % 8))
    return bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))


def exact_bytes():
    for plain, coded in [(b"\x41", b"\x20\x80"), (b"\x41\x41\x41", b"\x20\xC0\x00")]:
        result = codec("lzw", "enc", plain)
        check(result.returncode == 0 and result.stdout == coded,
              f"lzw enc {plain.hex()}: {result.stdout.hex()}")
    result = codec("mlap", "dec", mlap(4, 2, 0, [(0, False, [3, -3])]))
    check(result.returncode == 0 and result.stdout == b"\x00\x03\xFF\xFD", f"mlap dec: {result}")


def round_trips():
    rng = random.Random(60)
    made = {
        "10000 equal bytes": b"\x55" * 10000,
        "3 MB of random data": rng.randbytes(3 * 1000 * 1000),
        "nothing": b"",
    }
    for name in REAL_FILES:
        with open(os.path.join(FIXTURES, name), "rb") as f:
            made[name] = f.read()
    for name, data in made.items():
        for kind in ("lzw", "lzh"):
            coded = codec(kind, "enc", data)
            check(coded.returncode == 0, f"{kind} enc {name}: {coded.stderr!r}")
            back = codec(kind, "dec", coded.stdout)
            check(back.returncode == 0 and back.stdout == data,
                  f"{kind} round trip {name}: {len(back.stdout)} of {len(data)} bytes, {back.stderr!r}")


def bad_input():
    section = codec("lzw", "enc", b"a section of words and words and words").stdout
    packed = codec("lzh", "enc", b"packed " * 500).stdout
    cases = [
        ("lzw", section[:-1], "a section cut short"),
        ("lzw", b"\xFF\xFF\xFF", "a first code that is not a byte"),
        ("lzw", b"\x20", "one byte"),
        ("lzh", b"\xFF\xFF\xFF\xFF\x00\x00\x00\x04\x12\x34\x56\x78", "a block claiming 2^32 - 1 bytes"),
        ("lzh", b"\x00\x00\x01", "a header cut short"),
        ("lzh", packed[:-3], "stored bytes missing"),
        ("lzh", b"\x00\x00\x00\x10\x00\x00\x00\x04\x00\x01\x08\x20", "a bad table"),
        ("mlap", mlap(4, 0, 0, [(0, False, [1, 2])]), "block size 0"),
        ("mlap", mlap(4, 1 << 31, 0, [(0, False, [1, 2])]), "block size 2^31"),
        ("mlap", mlap(4, 2, 0, []) [:19] + b"\x00" * 5000, "an endless zero run"),
        ("mlap", mlap(4, 2, 0, [(0, False, [1, 2])], checksum=9), "a wrong checksum"),
        ("mlap", b"MLAP", "a header cut short"),
    ]
    for kind, data, name in cases:
        result = codec(kind, "dec", data)
        clean(result, f"{kind} {name}")
        check(result.returncode == 1 and b"korvalin-engine: " in result.stderr,
              f"{kind} {name}: exit code {result.returncode}, {result.stderr!r}")
    for args in (["codec"], ["codec", "mlap", "enc"], ["codec", "zip", "dec"], ["codec", "lzw", "x"], ["nothing"]):
        result = subprocess.run([PROGRAM] + args, capture_output=True)
        check(result.returncode == 2 and b"usage" in result.stderr, f"{args}: {result.returncode}")


def mutations():
    rng = random.Random(1260)
    with open(os.path.join(FIXTURES, REAL_FILES[0]), "rb") as f:
        data = f.read()
    samples = [rng.randrange(-2000, 2000) for _ in range(300)]
    seeds = {
        "lzw": codec("lzw", "enc", data).stdout,
        "lzh": codec("lzh", "enc", data).stdout,
        "mlap": mlap(600, 64, 3, [(9 + i % 4, i % 2 == 1, samples[i * 64:(i + 1) * 64]) for i in range(5)]),
    }
    for kind, seed in seeds.items():
        check(codec(kind, "dec", seed).returncode == 0, f"{kind} mutation seed does not decode")
        for round_ in range(25):
            mutant = bytearray(seed)
            for _ in range(rng.randrange(1, 8)):
                mutant[rng.randrange(len(mutant))] = rng.randrange(256)
            if round_ % 5 == 0:
                del mutant[rng.randrange(len(mutant)):]
            clean(codec(kind, "dec", bytes(mutant)), f"{kind} mutant {round_}")


exact_bytes()
round_trips()
bad_input()
mutations()
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
