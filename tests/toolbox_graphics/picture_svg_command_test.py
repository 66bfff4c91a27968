#!/usr/bin/env python3
"""`korvalin-toolbox picture-svg`, `picture-adapt` and `picture-demo`.

The demo picture converted to SVG (xmllint, rsvg-convert) draws where
`korvalin-toolbox picture` draws it; ImageMagick-written PICT files
converted to SVG look as ImageMagick reads them; a picture rewritten in a
palette colour is read by ImageMagick's identify at its frame's size and
draws only white and that colour; bad input fails with a message.

usage: picture_svg_command_test.py KORVALIN_TOOLBOX FIXTURES
Exits 77 (skipped) when xmllint, rsvg-convert or ImageMagick is missing.
"""
import os
import shutil
import subprocess
import sys
import tempfile


def run(*args, timeout=60):
    return subprocess.run(list(args), capture_output=True, timeout=timeout)


def read_pnm(path):
    """Width, height, channels and bytes of an 8-bit binary PGM or PPM."""
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    channels = {b"P5": 1, b"P6": 3}[fields[0]]
    width, height = int(fields[1]), int(fields[2])
    return width, height, channels, data[at + 1:at + 1 + width * height * channels]


def to_pnm(image, out, grey):
    args = ["convert", image, "-background", "white", "-flatten", "-depth", "8"]
    if grey:
        args += ["-colorspace", "Gray", "pgm:" + out]
    else:
        args += ["-type", "TrueColor", "ppm:" + out]
    result = run(*args)
    assert result.returncode == 0, "convert %s: %s" % (image, result.stderr.decode(errors="replace"))
    return read_pnm(out)


def dark_pixels(image):
    width, height, _, data = image
    return width, height, {(i % width, i // width) for i, v in enumerate(data) if v < 128}


def near_share(ours, theirs):
    """Share of the pixels of ours that have one of theirs within one pixel."""
    if not ours:
        return 1.0
    hits = sum(1 for (x, y) in ours
               if any((x + dx, y + dy) in theirs for dx in (-1, 0, 1) for dy in (-1, 0, 1)))
    return hits / len(ours)


def main():
    tool, fixtures = sys.argv[1], sys.argv[2]
    missing = [name for name in ("xmllint", "rsvg-convert", "convert", "identify") if shutil.which(name) is None]
    if missing:
        print("skipped: %s not installed" % ", ".join(missing))
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        def path(name):
            return os.path.join(folder, name)

        def svg_and_render(pict, svg, png):
            result = run(tool, "picture-svg", pict, svg)
            if result.returncode != 0:
                failures.append("picture-svg %s: exit %d %s" % (os.path.basename(pict), result.returncode,
                                                                result.stderr.decode(errors="replace")))
                return False
            if run("xmllint", "--noout", svg).returncode != 0:
                failures.append("xmllint refuses the SVG of %s" % os.path.basename(pict))
                return False
            if run("rsvg-convert", "--background-color=white", "-o", png, svg).returncode != 0:
                failures.append("rsvg-convert cannot render the SVG of %s" % os.path.basename(pict))
                return False
            return True

        # The demo picture: its SVG draws where the player draws.
        demo = path("demo.pict")
        result = run(tool, "picture-demo", demo)
        if result.returncode != 0:
            print("picture-demo failed: %s" % result.stderr.decode(errors="replace"))
            return 1
        if svg_and_render(demo, path("demo.svg"), path("demo_svg.png")):
            assert run(tool, "picture", demo, path("demo.png")).returncode == 0
            w1, h1, svg_dark = dark_pixels(to_pnm(path("demo_svg.png"), path("a.pgm"), True))
            w2, h2, played_dark = dark_pixels(to_pnm(path("demo.png"), path("b.pgm"), True))
            if (w1, h1) != (w2, h2):
                failures.append("demo SVG renders %dx%d, the player %dx%d" % (w1, h1, w2, h2))
            there = near_share(svg_dark, played_dark)
            back = near_share(played_dark, svg_dark)
            print("demo: %d dark pixels in the SVG, %d played; %.1f %% and %.1f %% within one pixel"
                  % (len(svg_dark), len(played_dark), 100 * there, 100 * back))
            if there < 0.95 or back < 0.95:
                failures.append("demo SVG and player agree on %.1f %% / %.1f %% of dark pixels" % (100 * there, 100 * back))

        # A size given: one page of that size, the frame scaled onto it.
        sized = path("sized.svg")
        if run(tool, "picture-svg", demo, sized, "200x150").returncode != 0:
            failures.append("picture-svg with a size failed")
        else:
            with open(sized, encoding="utf-8") as f:
                text = f.read()
            if 'width="200" height="150" viewBox="0 0 200 150"' not in text or "TalvexPageStart 0 0 200 150" not in text:
                failures.append("picture-svg 200x150 does not make one page of that size")
            if folder in text:
                failures.append("the SVG names a file path")

        # ImageMagick's PICT files: the SVG looks as ImageMagick reads them.
        generated = path("shapes.pict")
        run("convert", "-size", "48x32", "xc:white", "-fill", "#2060C0", "-draw", "rectangle 4,4 20,24",
            "-fill", "#C03010", "-draw", "circle 34,16 42,16", generated)
        picts = [os.path.join(fixtures, "graphics", name)
                 for name in ("pict_gradient.pict", "pict_noise.pict", "pict_two_colours.pict")] + [generated]
        for pict in picts:
            name = os.path.basename(pict)
            if not svg_and_render(pict, path(name + ".svg"), path(name + ".png")):
                continue
            w1, h1, _, ours = to_pnm(path(name + ".png"), path("c.ppm"), False)
            w2, h2, _, theirs = to_pnm(pict, path("d.ppm"), False)
            if (w1, h1) != (w2, h2):
                failures.append("%s: SVG %dx%d, ImageMagick %dx%d" % (name, w1, h1, w2, h2))
                continue
            differing = sum(1 for i in range(w1 * h1)
                            if max(abs(ours[3 * i + k] - theirs[3 * i + k]) for k in range(3)) > 0.02 * 255)
            share = differing / (w1 * h1)
            print("%s: %.2f %% of pixels differ by more than 2 %%" % (name, 100 * share))
            if share > 0.01:
                failures.append("%s: %.2f %% of pixels differ from ImageMagick's reading" % (name, 100 * share))

        # The demo rewritten in palette colour 5.
        adapted = path("adapted.pict")
        result = run(tool, "picture-adapt", demo, adapted, "5")
        if result.returncode != 0:
            failures.append("picture-adapt: exit %d %s" % (result.returncode, result.stderr.decode(errors="replace")))
        else:
            size = run("identify", "-format", "%w %h", adapted)
            if size.returncode != 0 or size.stdout.decode().strip() != "400 300":
                failures.append("identify reads the rewritten demo as %r" % size.stdout)
            assert run(tool, "picture", adapted, path("adapted.png")).returncode == 0
            width, height, _, data = to_pnm(path("adapted.png"), path("e.ppm"), False)
            colours = {}
            for i in range(width * height):
                c = tuple(data[3 * i:3 * i + 3])
                if c != (255, 255, 255):
                    colours[c] = colours.get(c, 0) + 1
            main_colour = max(colours, key=colours.get) if colours else None
            # Smoothed text edges mix the colour with the white behind it.
            def on_line(c):
                ts = [(255 - c[k]) / (255 - main_colour[k]) for k in range(3) if main_colour[k] < 250]
                whites = all(c[k] >= 240 for k in range(3) if main_colour[k] >= 250)
                return whites and max(ts) - min(ts) < 0.06
            strays = sum(n for c, n in colours.items() if not on_line(c))
            print("adapted demo: main colour %s over %d pixels, %d pixels of other colours"
                  % (main_colour, colours.get(main_colour, 0), strays))
            if main_colour is None or main_colour == (0, 0, 0) or strays:
                failures.append("the rewritten demo draws %d pixels outside white and its colour %s"
                                % (strays, main_colour))

        # Bad input: a message and a non-zero exit, no output left behind.
        garbage = path("garbage.pict")
        with open(garbage, "wb") as f:
            f.write(b"\x07" * 2000)
        out = path("out.file")
        cases = [
            (["picture-svg", garbage, out], 1),
            (["picture-svg", path("missing.pict"), out], 1),
            (["picture-svg", demo, os.path.join(folder, "no", "such", "out.svg")], 1),
            (["picture-svg", demo, out, "10x"], 2),
            (["picture-svg", demo], 2),
            (["picture-adapt", demo, out, "five"], 2),
            (["picture-adapt", demo, out, "70000"], 2),
            (["picture-adapt", garbage, out, "5"], 1),
            (["picture-adapt", demo, out], 2),
            (["picture-demo", os.path.join(folder, "no", "such", "demo.pict")], 1),
            (["picture-demo"], 2),
        ]
        for args, code in cases:
            if os.path.exists(out):
                os.remove(out)
            result = run(tool, *args)
            label = " ".join(os.path.basename(a) for a in args)
            if result.returncode != code:
                failures.append("%s: exit %d, expected %d" % (label, result.returncode, code))
            if not result.stderr:
                failures.append("%s: no message" % label)
            if os.path.exists(out):
                failures.append("%s: left %s behind" % (label, out))
        leftovers = [n for n in os.listdir(folder) if ".XXXXXX" in n or n.startswith("out.file.")]
        if leftovers:
            failures.append("temporary files left behind: %s" % leftovers)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
