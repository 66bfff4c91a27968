#!/usr/bin/env python3
"""`korvalin-toolbox outline`.

Every contour of the letters of Liberation Sans at 200 pixels per em
(fontTools) filled by the tool agrees with rsvg-convert's rendering of the
tool's SVG on at least 98 % of the pixels within 32 grey levels; bad
outlines fail with a message and no file.

usage: outline_command_test.py KORVALIN_TOOLBOX
Exits 77 (skipped) when fontTools, the font, rsvg-convert or ImageMagick
is missing.
"""
import concurrent.futures
import os
import shutil
import string
import subprocess
import sys
import tempfile

FONT = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"
PIXELS_PER_EM = 200
MARGIN = 4


def run(*args):
    return subprocess.run(list(args), capture_output=True, timeout=60)


def grey_pixels(image, out):
    result = run("convert", image, "-background", "white", "-flatten", "-depth", "8", "-colorspace", "Gray",
                 "pgm:" + out)
    assert result.returncode == 0, result.stderr.decode(errors="replace")
    with open(out, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:at + 1 + width * height]


def contours(font, glyph_name):
    """Each contour as a list of [anchor, incoming, outgoing] points in
    font units, quadratic pieces raised to cubic."""
    from fontTools.pens.basePen import BasePen

    class Collect(BasePen):
        def __init__(self, glyphs):
            super().__init__(glyphs)
            self.done, self.points = [], []

        def _moveTo(self, p):
            self.points = [[p, p, p]]

        def _lineTo(self, p):
            self.points.append([p, p, p])

        def _curveToOne(self, c1, c2, p):
            self.points[-1][2] = c1
            self.points.append([p, c2, p])

        def _qCurveToOne(self, c, p):
            p0 = self.points[-1][0]
            c1 = (p0[0] + 2 * (c[0] - p0[0]) / 3, p0[1] + 2 * (c[1] - p0[1]) / 3)
            c2 = (p[0] + 2 * (c[0] - p[0]) / 3, p[1] + 2 * (c[1] - p[1]) / 3)
            self._curveToOne(c1, c2, p)

        def _closePath(self):
            pts = self.points
            if len(pts) > 1 and pts[-1][0] == pts[0][0]:
                pts[0][1] = pts[-1][1]
                pts.pop()
            self.done.append(pts)
            self.points = []

        _endPath = _closePath

    pen = Collect(font.getGlyphSet())
    font.getGlyphSet()[glyph_name].draw(pen)
    return pen.done


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    tool = sys.argv[1]
    try:
        from fontTools.ttLib import TTFont
    except ImportError:
        print("skipped: no fontTools")
        return 77
    if not os.path.exists(FONT) or shutil.which("rsvg-convert") is None or shutil.which("convert") is None:
        print("skipped: no Liberation Sans, rsvg-convert or ImageMagick")
        return 77
    font = TTFont(FONT)
    scale = PIXELS_PER_EM / font["head"].unitsPerEm
    cmap = font.getBestCmap()
    failures, checked = [], 0
    with tempfile.TemporaryDirectory() as tmp:
        jobs = [(letter, index, contour) for letter in string.ascii_letters
                for index, contour in enumerate(contours(font, cmap[ord(letter)]))]

        def check(job):
            """None when the contour agrees, else what went wrong."""
            letter, index, contour = job
            base = os.path.join(tmp, "%s%d-%d" % (letter, letter.isupper(), index))
            txt, png, svg = base + ".txt", base + ".png", base + ".svg"
            xs = [q[0] for p in contour for q in p]
            ys = [q[1] for p in contour for q in p]
            left, top = min(xs), max(ys)
            with open(txt, "w") as f:
                for p in contour:
                    f.write(" ".join("%.4f %.4f" % ((q[0] - left) * scale + MARGIN, (top - q[1]) * scale + MARGIN)
                                     for q in p) + "\n")
            name = "%s contour %d" % (letter, index)
            result = run(tool, "outline", txt, png, "--svg", svg)
            if result.returncode != 0:
                return "%s: %s" % (name, result.stderr.decode(errors="replace"))
            ours = grey_pixels(png, base + "-ours.pgm")
            if run("rsvg-convert", "--background-color=white", "-o", base + "-r.png", svg).returncode:
                return "%s: rsvg-convert failed" % name
            theirs = grey_pixels(base + "-r.png", base + "-theirs.pgm")
            if ours[:2] != theirs[:2]:
                return "%s: sizes %s and %s" % (name, ours[:2], theirs[:2])
            near = sum(1 for a, b in zip(ours[2], theirs[2]) if abs(a - b) <= 32)
            dark = sum(1 for a in ours[2] if a < 128)
            if near < 0.98 * len(ours[2]) or dark == 0:
                return "%s: %.2f %% agree, %d dark" % (name, 100.0 * near / len(ours[2]), dark)
            return None

        # The work is in the programs run: a few at a time.
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            for problem in pool.map(check, jobs):
                if problem:
                    failures.append(problem)
                checked += 1
        txt = os.path.join(tmp, "bad.txt")
        for name, text in (("short", "1 2 3\n"), ("nan", "nan 1 2 3 4 5\n1 1 1 1 1 1\n"),
                           ("infinite", "inf 1 2 3 4 5\n1 1 1 1 1 1\n"), ("far", "1e9 1 1 1 1 1\n2 2 2 2 2 2\n"),
                           ("one", "1 1 1 1 1 1\n"), ("words", "a b c d e f\n1 1 1 1 1 1\n")):
            with open(txt, "w") as f:
                f.write(text)
            out = os.path.join(tmp, "bad-%s.png" % name)
            result = run(tool, "outline", txt, out)
            if result.returncode != 1 or not result.stderr or os.path.exists(out):
                failures.append("bad outline %s: exit %d" % (name, result.returncode))
        if run(tool, "outline", txt).returncode != 2:
            failures.append("missing argument not refused")
    for f in failures:
        print(f, file=sys.stderr)
    print("%d contours checked" % checked)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
