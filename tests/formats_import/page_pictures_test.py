#!/usr/bin/env python3
"""A score of private pictures and graphics through `scoredump --page-objects`:
pictures unpacked (Base64 straight, "rle1", "zip" packed by the engine's
PackBlock through `korvalin-engine codec lzh enc`, "unpacked") at 1, 8 and
24 bits become page pictures at their rectangles, and their PNG data, read
here with zlib alone, holds the fixture's pixels; lines and frames stand at
their coordinates with their palette colours; unusable pictures (too large,
"zip" data longer than the image) stay empty, and "zip" data shorter than
its image leaves the rest black.

    page_pictures_test.py KORVALIN_ENGINE SCOREDUMP
"""
import base64
import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

ENGINE, SCOREDUMP = sys.argv[1], sys.argv[2]
failures = []
# 1 mm per 8 tenths: every length below is exact in binary.
K = 0.125
PAGE_HEIGHT = 297.0


def check(condition, what):
    if not condition:
        failures.append(what)


def pack_block(data):
    done = subprocess.run([ENGINE, "codec", "lzh", "enc"], input=data, capture_output=True)
    if done.returncode != 0:
        raise SystemExit("korvalin-engine codec lzh enc failed: %r" % done.stderr[-300:])
    return done.stdout


def rle1(data, marker=0xFF):
    out = bytearray([marker])
    i = 0
    while i < len(data):
        b = data[i]
        n = 1
        while i + n < len(data) and data[i + n] == b and n < 255:
            n += 1
        if n >= 3 or b == marker:
            out += bytes([marker, n, b]) if n > 1 else bytes([marker, 0])
        else:
            out += bytes([b]) * n
        i += n
    return bytes(out)


def png_pixels(path):
    """RGB rows of an 8-bit truecolour PNG, unfiltered with zlib alone."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 2, (depth, colour)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 3
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 3] if x >= 3 else 0
            b = previous[x]
            c = previous[x - 3] if x >= 3 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[i:i + 3]) for i in range(0, stride, 3)])
        previous = line
    return width, height, rows


def expected_pixels(image, width, height, bits):
    """The picture the file's pixel rows give: a set bit black, a grey of 0
    white, 24-bit pixels in the file's byte order."""
    stride = (bits * width + 7) // 8
    rows = []
    for y in range(height):
        row = image[y * stride:(y + 1) * stride]
        pixels = []
        for x in range(width):
            if bits == 1:
                v = 0 if row[x >> 3] >> (7 - (x & 7)) & 1 else 255
                pixels.append((v, v, v))
            elif bits == 8:
                v = 255 - row[x]
                pixels.append((v, v, v))
            else:
                pixels.append(tuple(row[x * 3:x * 3 + 3]))
        rows.append(pixels)
    return rows


def made_image(width, height, bits, seed):
    stride = (bits * width + 7) // 8
    # Runs and repeats, so that run lengths and LZH both have work.
    return bytes(((x // 3) * 37 + y * seed + (x % 2) * 90) & 0xFF for y in range(height) for x in range(stride))


PICTURES = []  # (element, width, height, bits, image or None when empty, x, y, xsize, ysize, page)


def picture(kind, width, height, bits, image, packing=None, payload=None, x=80, y=2000, xsize=160, ysize=40,
            page=1, expect=True):
    colorbits = {1: "bitmap", 8: "8bitgray", 24: "24bitcolor"}[bits]
    attributes = ("page='%d' source-width='%d' source-height='%d' colorbits='%s' x-size='%d' y-size='%d' "
                  "default-x='%d' default-y='%d'" % (page, width, height, colorbits, xsize, ysize, x, y))
    data = image if payload is None else payload
    if kind == "picture":
        attributes += " packing='%s' packedsize='%d'" % (packing, len(data))
    text = base64.b64encode(data).decode()
    # Line breaks inside the Base64 text are skipped.
    text = "\n".join(text[i:i + 60] for i in range(0, len(text), 60))
    PICTURES.append(("<%s %s>%s</%s>" % (kind, attributes, text, kind), width, height, bits,
                     image if expect else None, x, y, xsize, ysize, page))


def main():
    bitmap = made_image(13, 3, 1, 5)
    picture("image", 13, 3, 1, bitmap)
    grey = made_image(9, 4, 8, 11)
    picture("picture", 9, 4, 8, grey, "rle1", rle1(grey), page=2)
    colour = made_image(17, 5, 24, 3)
    packed = pack_block(colour)
    check(struct.unpack(">II", packed[:8])[1] < len(colour), "the zip picture's block is not packed")
    picture("picture", 17, 5, 24, colour, "zip", packed, x=400, y=100, xsize=8, ysize=8)
    small = made_image(3, 2, 24, 7)
    picture("picture", 3, 2, 24, small, "unpacked", small)
    # "zip" data shorter than the image: the rest of the picture is black.
    short = made_image(6, 4, 24, 9)
    picture("picture", 6, 4, 24, short[:30] + bytes(len(short) - 30), "zip", pack_block(short[:30]))
    # "zip" data longer than its image, and a picture beyond any memory.
    picture("picture", 4, 4, 24, None, "zip", pack_block(made_image(5, 4, 24, 1)), expect=False)
    picture("image", 100000, 100000, 24, b"\0" * 30, expect=False)
    graphics = ["<graphic-line page='1' x-start='80' y-start='2000' x-end='80' y-end='1000' width='2' color='#FF0000'/>",
                "<graphic-line page='3' x-start='8' y-start='16' x-end='400' y-end='16' width='1' color='#00ff00'/>",
                "<graphic-line x-start='8' y-start='16' x-end='24' y-end='40' width='1' color='green'/>",
                "<graphic-frame x-start='8' y-start='16' x-end='24' y-end='40' width='1' mode='fill'/>",
                "<graphic-frame x-start='8' y-start='16' x-end='24' y-end='40' width='1' color='#0000FF'/>"]
    score = ("<?xml version='1.0' encoding='UTF-8'?>\n<score-partwise version='3.0'><defaults><scaling>"
             "<millimeters>1</millimeters><tenths>8</tenths></scaling></defaults>"
             "<part-list><score-part id='P1'><part-name>Flute</part-name></score-part></part-list>"
             "<part id='P1'><measure number='1'><note><rest/><duration>4</duration></note></measure></part>"
             # The private elements travel in the program's own processing instruction.
             + "<?Talvex " + "".join(p[0] for p in PICTURES) + "".join(graphics) + "?></score-partwise>\n")
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "pictures.xml")
        with open(path, "w") as f:
            f.write(score)
        out = os.path.join(folder, "out")
        os.mkdir(out)
        done = subprocess.run([SCOREDUMP, "--page-objects", path, out], capture_output=True, timeout=300)
        stderr = done.stderr.decode("utf-8", "replace")
        check(done.returncode == 0, "scoredump failed: " + stderr[-400:])
        check("Sanitizer" not in stderr and "runtime error" not in stderr, "sanitizer report: " + stderr[-400:])
        if done.returncode != 0:
            return report()
        objects = json.loads(done.stdout)
        pictures = [o for o in objects if o["kind"] == 1]
        # Every `image` of the score is read before the `picture` elements.
        ordered = [p for p in PICTURES if p[0].startswith("<image")] + [p for p in PICTURES if p[0].startswith("<picture")]
        check(len(pictures) == len(ordered), "%d pictures, %d expected" % (len(pictures), len(ordered)))
        for o, (_, width, height, bits, image, x, y, xsize, ysize, page) in zip(pictures, ordered):
            what = "picture %dx%d at %d bits" % (width, height, bits)
            if image is None:
                check(o["png"] is None and o["imageType"] == 0, what + ": not left empty")
                continue
            left, top = x * K, PAGE_HEIGHT - y * K
            want = {"page": page - 1, "left": int(left * 10), "top": int(top * 10),
                    "right": int((xsize * K + left) * 10), "bottom": int((ysize * K + top) * 10), "imageType": 3}
            got = {key: o[key] for key in want}
            check(got == want, "%s: %r, expected %r" % (what, got, want))
            if not o["png"]:
                check(False, what + ": no PNG")
                continue
            w, h, rows = png_pixels(os.path.join(out, o["png"]))
            check((w, h) == (width, height), "%s: PNG of %dx%d" % (what, w, h))
            check(rows == expected_pixels(image, width, height, bits), what + ": pixels differ")
        lines = [o for o in objects if o["kind"] != 1]
        want_lines = [
            (10, 0, 470, 100, 1720, 100, 4, (0xFFFF, 0, 0)),
            (9, 2, 2950, 10, 2950, 500, 2, (0, 0xFFFF, 0)),
            (11, 0, 2950, 10, 2920, 30, 2, (0, 0, 0)),
            (4, 0, 2950, 10, 2920, 30, 2, (0, 0, 0)),
            (3, 0, 2950, 10, 2920, 30, 2, (0, 0, 0xFFFF)),
        ]
        check(len(lines) == len(want_lines), "%d lines and frames" % len(lines))
        for o, (kind, page, top, left, bottom, right, width, colour) in zip(lines, want_lines):
            got = (o["kind"], o["page"], o["top"], o["left"], o["bottom"], o["right"], o["lineWidth"])
            check(got == (kind, page, top, left, bottom, right, width), "graphic %r" % (got,))
            check(palette(o["colour"]) == colour, "graphic colour %d for %r" % (o["colour"], colour))
    return report()


def palette(index):
    """The standard palette: a cube of six levels per component (red
    slowest), entry 1 black, ramps from 215, 255 white."""
    levels = [0xFFFF, 0xCCCC, 0x9999, 0x6666, 0x3333, 0x0000]
    if index == 1:
        return (0, 0, 0)
    if index < 215:
        return (levels[index // 36], levels[index // 6 % 6], levels[index % 6])
    return None


def report():
    for failure in failures:
        print("FAIL: " + failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
