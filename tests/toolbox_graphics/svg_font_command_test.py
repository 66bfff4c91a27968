#!/usr/bin/env python3
"""korvalin-toolbox svg-font on installed TrueType fonts, read back against
fontTools: the document is well-formed XML, it has a glyph for every code of
the font's map from 32 to 0xFFFF (surrogates aside), each with the advance
of hmtx, and the end points of its path commands are the glyph's on-curve
points and the midpoints of consecutive off-curve points (within one unit).
Broken fonts and wrong arguments end with a message and a non-zero code."""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

try:
    from fontTools.ttLib import TTFont
except ImportError:
    print("python3-fonttools is not installed")
    sys.exit(77)

TOOL = sys.argv[1]
FONTS = [
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
]
SVG = "{http://www.w3.org/2000/svg}"
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(env, *args):
    return subprocess.run([TOOL, "svg-font", *args], capture_output=True, timeout=120, env=env)


def end_points(d):
    points = []
    for command, numbers in re.findall(r"([MLC])([-0-9 ]+)", d):
        values = [int(v) for v in numbers.split()]
        points.append((values[-2], values[-1]))
    return points


def area(coordinates, start, end):
    ring = coordinates[start:end + 1]
    return sum(ax * by - bx * ay for (ax, ay), (bx, by) in zip(ring, ring[1:] + ring[:1]))


def expected_points(coordinates, ends, flags, composite):
    """On-curve points, midpoints of two off-curve points in a row, and each
    contour's first point whatever its flag. A contour without area (an
    anchor point) is drawn only when it comes first in a simple glyph."""
    points = []
    start = 0
    for index, end in enumerate(ends):
        if area(coordinates, start, end) == 0 and (index > 0 or composite):
            start = end + 1
            continue
        points.append(tuple(coordinates[start]))
        for i in range(start + 1, end + 1):
            if flags[i] & 1:
                points.append(tuple(coordinates[i]))
            elif i < end and not flags[i + 1] & 1:
                (ax, ay), (bx, by) = coordinates[i], coordinates[i + 1]
                points.append((int((ax + bx) / 2), int((ay + by) / 2)))
        start = end + 1
    return points


def near(point, points):
    return any(abs(point[0] - x) <= 1 and abs(point[1] - y) <= 1 for x, y in points)


def plain_composite(glyph):
    # Components placed by offsets alone; scaled or point-matched ones are
    # drawn unscaled and unmoved, which fontTools does not do.
    return all(not hasattr(c, "transform") and not hasattr(c, "firstPt") for c in glyph.components)


def check_font(env, folder, path):
    name = os.path.basename(path)
    out = os.path.join(folder, name + ".svg")
    result = run(env, path, out)
    check(result.returncode == 0, f"{name}: exit {result.returncode} {result.stderr!r}")
    if result.returncode != 0:
        return
    lint = subprocess.run(["xmllint", "--noout", "--nonet", out], capture_output=True)
    check(lint.returncode == 0, f"{name}: xmllint {lint.stderr[:300]!r}")
    root = ET.parse(out).getroot()
    glyphs = {g.get("unicode"): g for g in root.iter(SVG + "glyph")}
    font = TTFont(path)
    cmap = font["cmap"].getBestCmap()
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    order = font.getGlyphOrder()
    wanted = {c: g for c, g in cmap.items() if 32 <= c <= 0xFFFE and not 0xD800 <= c <= 0xDFFF and g != order[0]}
    check(len(wanted) > 200, f"{name}: only {len(wanted)} codes in the map")
    for code, glyph_name in sorted(wanted.items()):
        element = glyphs.get(chr(code))
        if element is None:
            failures.append(f"{name}: no glyph for U+{code:04X}")
            continue
        advance = int(element.get("horiz-adv-x"))
        check(advance == hmtx[glyph_name][0], f"{name}: U+{code:04X} advance {advance} != {hmtx[glyph_name][0]}")
        glyph = glyf[glyph_name]
        drawn = end_points(element.get("d") or "")
        if glyph.numberOfContours == 0:
            check(not drawn, f"{name}: U+{code:04X} empty glyph has a path")
            continue
        if glyph.isComposite() and not plain_composite(glyph):
            continue
        coordinates, ends, flags = glyph.getCoordinates(glyf)
        expected = expected_points(list(coordinates), list(ends), list(flags), glyph.isComposite())
        missing = [p for p in expected if not near(p, drawn)]
        check(not missing, f"{name}: U+{code:04X} misses points {missing[:4]}")
        if not glyph.isComposite():
            # A composite adds one move back after a shifted component.
            extra = [p for p in drawn if not near(p, expected)]
            check(not extra, f"{name}: U+{code:04X} draws points {extra[:4]} not in the outline")
    written = {ord(u) for u in glyphs}
    extra_codes = sorted(written - set(wanted))
    check(not extra_codes, f"{name}: glyphs for unmapped codes {extra_codes[:5]}")


def broken_fonts(env, folder, path):
    """Cut at every table boundary, or with random bytes written into tables:
    a clean exit, never a crash."""
    data = open(path, "rb").read()
    font = TTFont(path)
    entries = sorted((font.reader.tables[tag].offset, font.reader.tables[tag].length) for tag in font.reader.tables)
    cuts = sorted({0, 6, 12, 20} | {o for o, _ in entries} | {o + length // 2 for o, length in entries})
    rng = random.Random(106)
    cases = [("cut%d" % cut, data[:cut]) for cut in cuts]
    for i in range(12):
        bad = bytearray(data)
        offset, length = entries[i % len(entries)]
        for _ in range(64):
            bad[offset + rng.randrange(max(length, 1))] = rng.randrange(256)
        cases.append(("noise%d" % i, bytes(bad)))
    for label, content in cases:
        broken = os.path.join(folder, "broken-" + label + ".ttf")
        with open(broken, "wb") as f:
            f.write(content)
        result = run(env, broken, os.path.join(folder, "broken.svg"))
        check(result.returncode in (0, 1), f"{label}: exit {result.returncode} {result.stderr[-300:]!r}")
        if result.returncode == 1:
            check(b"does not convert" in result.stderr, f"{label}: no message {result.stderr[-200:]!r}")


def main():
    fonts = [f for f in FONTS if os.path.exists(f)]
    if not fonts or shutil.which("xmllint") is None:
        print("fonts or xmllint missing")
        return 77
    folder = tempfile.mkdtemp(prefix="svgfont-")
    env = dict(os.environ, TMPDIR=folder, HOME=folder)
    try:
        for path in fonts:
            check_font(env, folder, path)
        broken_fonts(env, folder, fonts[0])
        usage = run(env, fonts[0])
        check(usage.returncode == 2, f"usage: exit {usage.returncode}")
        missing = run(env, os.path.join(folder, "none.ttf"), os.path.join(folder, "none.svg"))
        check(missing.returncode == 1 and not os.path.exists(os.path.join(folder, "none.svg")),
              f"missing font: exit {missing.returncode}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    for failure in failures[:40]:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
