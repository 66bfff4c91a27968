#!/usr/bin/env python3
"""Styled text strings rewritten by `korvalin-toolbox styled normalize`,
checked by a reader written here from the byte format alone: the same plain
text, each byte's font, face, size and colour, equal neighbours merged.
Bad headers make `styled dump` fail with a message.

usage: styled_command_test.py KORVALIN_TOOLBOX
"""
import os
import random
import subprocess
import sys
import tempfile

START, END, FIELD = b"\x01", b"\x02", b"\x03"
FONTS = ["DejaVu Sans", "DejaVu Serif", "Liberation Mono", "No Such Font Here"]


def header(styles, runs, plain_length):
    """styles: dicts with flags and fields; runs: (start, index) pairs."""
    out = bytearray(START + b"A")
    out += b"%d" % len(styles) + FIELD + b"%d" % len(runs) + FIELD
    for s in styles:
        out.append(0x80 | s["flags"])
        if s["flags"] & 4:
            for v in (s["size"], s["height"], s["ascent"]):
                out += b"%.3f" % v + FIELD
        if s["flags"] & 1:
            out += s["font"].encode() + FIELD
        if s["flags"] & 2:
            out += b"%d" % s["face"] + FIELD
        if s["flags"] & 8:
            out += b"".join(b"%d" % c + FIELD for c in s["color"])
    for start, index in runs + [(plain_length + 1, -1)]:
        out += b"%d" % start + FIELD + b"%d" % index + FIELD
    return bytes(out + END)


class Reader:
    """Reads a styled string: the styles (each field inherited from the
    entry before), the runs, the plain text."""

    def __init__(self, data):
        assert data[:1] == START, "no header"
        self.data, self.at = data, 2
        count, runs = int(self.field()), int(self.field())
        state = {"size": 0.0, "font": None, "face": 0, "color": (0, 0, 0)}
        self.styles = []
        for _ in range(count):
            flags = self.data[self.at] - 0x80
            self.at += 1
            if flags & 4:
                state["size"] = float(self.field())
                self.field(), self.field()
            if flags & 1:
                state["font"] = self.field().decode()
            if flags & 2:
                state["face"] = int(self.field())
            if flags & 8:
                state["color"] = tuple(int(self.field()) for _ in range(3))
            size = int(state["size"]) or 12
            self.styles.append((state["font"], state["face"], size, state["color"]))
        self.runs = [(int(self.field()), int(self.field())) for _ in range(runs + 1)]
        assert self.data[self.at:self.at + 1] == END, "no header end"
        self.plain = self.data[self.at + 1:]

    def field(self):
        end = self.data.index(FIELD, self.at)
        value, self.at = self.data[self.at:end], end + 1
        return value

    def byte_styles(self):
        out = []
        for k, (start, index) in enumerate(self.runs[:-1]):
            out += [self.styles[index]] * (self.runs[k + 1][0] - start)
        return out[:len(self.plain)]


def run(tool, *args):
    return subprocess.run([tool, "styled", *args], capture_output=True)


def normalize(tool, folder, data, name):
    source, target = os.path.join(folder, name), os.path.join(folder, name + ".out")
    with open(source, "wb") as f:
        f.write(data)
    result = run(tool, "normalize", source, target)
    assert result.returncode == 0, result.stderr.decode()
    with open(target, "rb") as f:
        return f.read()


def font_names(tool, folder):
    """Each candidate name as this machine writes it back (a missing font
    takes the substitute's name)."""
    styles = [{"flags": 7, "size": 12, "height": 14, "ascent": 11, "font": f, "face": i} for i, f in enumerate(FONTS)]
    text = header(styles, [(i, i) for i in range(len(FONTS))], len(FONTS)) + b"abcd"
    back = Reader(normalize(tool, folder, text, "fonts"))
    return {f: back.styles[back.runs[i][1]][0] for i, f in enumerate(FONTS)}


def random_string(rng):
    plain = "".join(rng.choice("abc xyz-éü") for _ in range(rng.randint(1, 30))).encode()
    styles, previous = [], None
    for i in range(rng.randint(1, 5)):
        s = dict(previous) if previous else {"size": 0, "height": 0, "ascent": 0, "font": "", "face": 0,
                                             "color": (0, 0, 0)}
        flags = rng.randint(0, 15) if i else 15
        if flags & 4:
            s.update(size=rng.choice([0, 9, 12, 12, 14, 24]), height=rng.randint(0, 30), ascent=rng.randint(0, 20))
        if flags & 1:
            s["font"] = rng.choice(FONTS)
        if flags & 2:
            s["face"] = rng.choice([0, 0, 1, 2, 3, 64])
        if flags & 8:
            s["color"] = rng.choice([(0, 0, 0), (65535, 0, 0), (1, 2, 3)])
        s["flags"] = flags
        styles.append(s)
        previous = s
    starts = sorted({0} | {rng.randint(1, len(plain)) for _ in range(rng.randint(0, 6))})
    starts = [s for s in starts if s < len(plain)]
    runs = [(s, rng.randrange(len(styles))) for s in starts]
    return header(styles, runs, len(plain)) + plain, plain


def main():
    tool = sys.argv[1]
    rng = random.Random(4127)
    with tempfile.TemporaryDirectory() as folder:
        names = font_names(tool, folder)
        for case in range(20):
            data, plain = random_string(rng)
            given = Reader(data)
            given.styles = [(names[f], face, size, color) for f, face, size, color in given.styles]
            back = Reader(normalize(tool, folder, data, "case%d" % case))
            assert back.plain == plain, (case, back.plain, plain)
            assert back.byte_styles() == given.byte_styles(), (case, data, back.data)
            assert back.runs[0][0] == 0 and back.runs[-1][0] == len(plain) + 1, back.runs
            for (a, i), (b, j) in zip(back.runs[:-2], back.runs[1:-1]):
                assert a < b and back.styles[i] != back.styles[j], ("runs not merged", case, back.runs)

        plain_text = normalize(tool, folder, b"just words", "plain")
        assert Reader(plain_text).plain == b"just words"

        good = header([{"flags": 15, "size": 12, "height": 14, "ascent": 11, "font": FONTS[0], "face": 0,
                        "color": (0, 0, 0)}], [(0, 0)], 3)
        bad = {
            "negative count": good.replace(b"A1\x031\x03", b"A-1\x031\x03"),
            "oversized count": good.replace(b"A1\x031\x03", b"A99999\x031\x03"),
            "index past the styles": good.replace(b"0\x030\x034\x03", b"0\x035\x034\x03"),
            "254 digits": good.replace(b"A1\x03", b"A" + b"0" * 253 + b"1\x03"),
            "no header end": good[:-1],
        }
        two = [{"flags": 0, "size": 0, "height": 0, "ascent": 0, "font": "", "face": 0, "color": (0, 0, 0)}] * 2
        bad["runs out of order"] = header(two, [(0, 0), (3, 1), (2, 0)], 5)
        for what, data in bad.items():
            path = os.path.join(folder, "bad")
            with open(path, "wb") as f:
                f.write(data + b"abc")
            result = run(tool, "dump", path)
            assert result.returncode == 1, (what, result.returncode)
            assert b"wrong style structure" in result.stderr, (what, result.stderr)
        dump = run(tool, "dump", os.path.join(folder, "case0")).stdout.decode().splitlines()
        assert dump[0].startswith("styles ") and " runs " in dump[0] and " plain " in dump[0], dump
    print("ok")


if __name__ == "__main__":
    main()
