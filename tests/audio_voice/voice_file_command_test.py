#!/usr/bin/env python3
"""`korvalin-engine voice-file` on fragment and voice files written here by
a writer of our own: a fragment file with a plain, a packed and a
Rice-packed spectrum and a track fragment is printed and written back in
the Rice form, which a Rice decoder of our own reads to the same values;
the printed digest is the MD5 of the image file; a voice file's keys and
the open ratio its octave shift implies; bad input ends with 1 or 2.

    voice_file_command_test.py KORVALIN_ENGINE
"""
import hashlib
import os
import random
import re
import struct
import subprocess
import sys
import tempfile

ALPHABET = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-+"


def six_bit(data):
    bits = "".join(format(b, "08b") for b in data)
    length = (8 * len(data) + 5) // 6
    bits += "0" * (6 * length - len(bits))
    return "".join(ALPHABET[int(bits[6 * i:6 * i + 6], 2)] for i in range(length))


def from_six_bit(text, count):
    bits = "".join(format(ALPHABET.index(c), "06b") for c in text)
    return bytes(int(bits[8 * i:8 * i + 8], 2) for i in range(count))


def zigzag(v):
    return 2 * v if v >= 0 else 1 - 2 * v


def groups(d, k):
    g = 1
    while d >> (k * g):
        g += 1
    return g


def rice_block(values):
    best, best_k = 32 * len(values), 0
    for k in range(1, 32):
        bits = sum(groups(zigzag(v), k) + min(k * groups(zigzag(v), k), 32) for v in values)
        if bits < best:
            best, best_k = bits, k
    if best_k == 0:
        body = bytes([0]) + b"".join(struct.pack(">i", v) for v in values)
    else:
        bits = ""
        for v in values:
            d = zigzag(v)
            g = groups(d, best_k)
            n = min(best_k * g, 32)
            bits += "1" * (g - 1) + "0" + format(d & ((1 << n) - 1), "0%db" % n)
        bits += "0" * (-len(bits) % 8)
        body = bytes([best_k]) + bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    return struct.pack(">I", len(body)) + body


def read_rice_block(data, at, count):
    length = struct.unpack(">I", data[at:at + 4])[0]
    body = data[at + 4:at + 4 + length]
    k = body[0]
    if k == 0:
        return list(struct.unpack(">%di" % count, body[1:1 + 4 * count])), at + 4 + length
    bits = "".join(format(b, "08b") for b in body[1:])
    values, pos = [], 0
    for _ in range(count):
        g = 1
        while bits[pos] == "1":
            g += 1
            pos += 1
        pos += 1
        n = min(k * g, 32)
        e = int(bits[pos:pos + n], 2)
        pos += n
        values.append(-(e // 2) if e & 1 else e // 2)
    return values, at + 4 + length


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def pack_spectrum(rows):
    width = len(rows[0])
    first = [rows[0][0]] + [rows[0][j] - rows[0][j - 1] for j in range(1, width)]
    packed = rice_block(first)
    if len(rows) > 1:
        rest = []
        for t in range(1, len(rows)):
            rest.append(rows[t][0] - rows[t - 1][0])
            for j in range(1, width):
                p = int(f32(f32(rows[t][j - 1] + rows[t - 1][j]) - rows[t - 1][j - 1]))
                rest.append(rows[t][j] - p)
        packed += rice_block(rest)
    return packed


def unpack_spectrum(data, frames, width):
    first, at = read_rice_block(data, 0, width)
    rows = [[]]
    for j in range(width):
        rows[0].append(first[0] if j == 0 else first[j] + rows[0][j - 1])
    if frames > 1:
        rest, _ = read_rice_block(data, at, (frames - 1) * width)
        for t in range(1, frames):
            r = rest[(t - 1) * width:t * width]
            row = [r[0] + rows[t - 1][0]]
            for j in range(1, width):
                row.append(int(f32(f32(row[j - 1] + rows[t - 1][j]) - rows[t - 1][j - 1])) + r[j])
            rows.append(row)
    return rows


PLAIN = [[1.0, 2.5, -2.5], [40.2, 41.0, 39.6]]
PACKED = [[100.0, 90.0, 80.0, 70.0], [101.0, 92.0, 77.0, 71.0], [2.5, -2.5, 0.4, 1000000.0]]
RICE = [[5, 9, 12, 12, 10], [6, 9, 13, 11, 10], [-300, 70000, 3, 3, 3]]


def whole(rows):
    import math
    return [[int(math.floor(v + 0.5)) for v in row] for row in rows]


def fragment_file():
    plain = " ".join(repr(v) for row in PLAIN for v in row)
    packed = six_bit(b"".join(struct.pack(">f", v) for row in PACKED for v in row))
    rice = pack_spectrum(RICE)
    return (
        "DebutFichierVoix\n DebutEnteteVoix\n  Version 7\n FinEnteteVoix\n DebutFichierFragment\n"
        "  DebutFragment ID \"pl\" Nom \"plain\" Poids 3 TypeFrag 1 NbSpectre 2 TailleSpectre 3\n"
        "   DebutDataSpectre " + plain + "\n  FinFragment\n"
        "  DebutFragment ID \"pk\" TypeFrag 2 NbSpectre 3 TailleSpectre 4 PowerMax 1.5\n"
        "   DebutPackedSpectre " + packed + "\n  FinFragment\n"
        "  DebutFragment ID \"rc\" TypeFrag 3 NbSpectre 3 TailleSpectre 5 StepLength 128\n"
        "   RicePackedSpectreSize %d\n   DebutRicePackedSpectre %s\n  FinFragment\n"
        "  DebutFragment ID \"tr\" Poids 9 PRM_F1 Val 500 RaAv 1.5 FinPrm FinFragment\n"
        " FinFichierFragment\nFinFichierVoix\n" % (len(rice), six_bit(rice)))


def run(engine, *arguments):
    return subprocess.run([engine] + list(arguments), capture_output=True, text=True, errors="replace")


def spectra(text):
    """The Rice-packed spectra of a written file by fragment ID."""
    found = {}
    for block in re.findall(r"DebutFragment(.*?)FinFragment", text, re.S):
        ident = re.search(r'ID "([^"]*)"', block).group(1)
        size = re.search(r"RicePackedSpectreSize (\d+)", block)
        if not size:
            continue
        frames = int(re.search(r"NbSpectre (\d+)", block).group(1))
        width = int(re.search(r"TailleSpectre (\d+)", block).group(1))
        chars = re.search(r"DebutRicePackedSpectre (\S+)", block).group(1)
        found[ident] = unpack_spectrum(from_six_bit(chars, int(size.group(1))), frames, width)
    return found


def main(engine):
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "VoiceFragments.orf")
        with open(source, "w") as f:
            f.write(fragment_file())
        out, image = os.path.join(folder, "out.orf"), os.path.join(folder, "image.txt")
        result = run(engine, "voice-file", source, out, "--image", image)
        lines = result.stdout.splitlines()
        expected = ["version\t7", "fragment\tpl\t1\t0\t2", "fragment\tpk\t2\t0\t3", "fragment\trc\t3\t0\t3",
                    "fragment\ttr\t0\t1\t0"]
        if result.returncode != 0 or lines[:5] != expected:
            failures.append("voice-file orf: %d %r %s" % (result.returncode, lines, result.stderr))
        with open(image, "rb") as f:
            digest = hashlib.md5(f.read()).hexdigest()
        if lines[-1:] != ["digest\t" + digest]:
            failures.append("digest %r, md5 of the image %s" % (lines[-1:], digest))
        with open(out) as f:
            written = f.read()
        if "DebutDataSpectre" in written or "DebutPackedSpectre" in written:
            failures.append("a spectrum was written in another form than Rice")
        got = spectra(written)
        want = {"pl": whole(PLAIN), "pk": whole(PACKED), "rc": RICE}
        if got != want:
            failures.append("written spectra %r, expected %r" % (got, want))
        again = run(engine, "voice-file", out)
        if again.returncode != 0 or again.stdout.splitlines() != lines:
            failures.append("written back: %r" % again.stdout.splitlines())

        voice = os.path.join(folder, "Tenor.prv")
        with open(voice, "w") as f:
            f.write("DebutParamVoix\n decalageOctave 1\n DebutFragment ID \"x\" PRM_F2 Val 2 FinPrm FinFragment\n"
                    "FinParamVoix\n")
        written_voice = os.path.join(folder, "back.prv")
        read = run(engine, "voice-file", voice, written_voice)
        values = dict(line.split("\t", 1) for line in read.stdout.splitlines())
        if (read.returncode != 0 or values.get("decalageOctave") != "1" or values.get("open_ratio") != "40.000"
                or values.get("timeShiftMax") != "15.000" or values.get("PhonemeSansParole") != '"M"'
                or values.get("fragment") != "x\t0\t1\t0"):
            failures.append("voice-file prv: %d %r" % (read.returncode, values))
        back = run(engine, "voice-file", written_voice)
        if back.returncode != 0 or back.stdout != read.stdout:
            failures.append("prv written back differs:\n%s\n%s" % (read.stdout, back.stdout))

        bad = {
            "missing": (["voice-file", os.path.join(folder, "none.orf")], 1),
            "extension": (["voice-file", os.path.join(folder, "x.txt")], 2),
            "no arguments": (["voice-file"], 2),
            "option without file": (["voice-file", source, "--image"], 2),
        }
        for name, (arguments, code) in bad.items():
            r = run(engine, *arguments)
            if r.returncode != code or not r.stderr:
                failures.append("%s: %d %r" % (name, r.returncode, r.stderr))
        # Damaged files never end otherwise than 0 or 1.
        rng = random.Random(140)
        original = fragment_file().encode()
        for round_ in range(40):
            damaged = bytearray(original[:rng.randrange(len(original))] if round_ % 2 else original)
            for _ in range(rng.randrange(1, 12)):
                damaged[rng.randrange(len(damaged))] = rng.choice(b"0123456789-+ aZ\"\n")
            path = os.path.join(folder, "damaged.orf")
            with open(path, "wb") as f:
                f.write(bytes(damaged))
            r = run(engine, "voice-file", path, os.path.join(folder, "damaged-out.orf"))
            if r.returncode not in (0, 1):
                failures.append("damaged round %d: exit %d %s" % (round_, r.returncode, r.stderr[-300:]))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
