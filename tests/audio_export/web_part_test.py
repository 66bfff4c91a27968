#!/usr/bin/env python3
"""`korvalin-engine web-part`, read back by outside tools: the bar times of
Dichterliebe01 are the starts of its bars at the score's tempo, computed
from the MusicXML (within 1 ms), one more at the end; packed containers,
handed to libarchive as -lh5- members, unpack to the same chunks written
with compressData off; FaurReveSample's lyrics picture is SVG that xmllint
accepts, with as many areas, each inside its frame, as the lyric times
have leaves; a JPEG background is embedded as a PNG that pngcheck accepts,
of the JPEG's size. Bad option files and pictures give a message, a
non-zero exit and no file. Skips (77) without libarchive, xmllint or
pngcheck.

    web_part_test.py KORVALIN_ENGINE FIXTURES
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from fresh_home import run  # noqa: E402
from lha_members import extract, lha_archive, load_libarchive  # noqa: E402

def chunks(data):
    """(tag, kind, body) of each chunk of a sequence; Event bodies are 5 bytes."""
    at = 0
    out = []
    while at < len(data):
        tag = data[at:at + 8].rstrip(b"\0")
        kind = data[at + 8]
        length = struct.unpack(">I", data[at + 9:at + 13])[0]
        if tag == b"Event":
            length = 5
        body = data[at + 13:at + 13 + length]
        assert len(body) == length, "chunk %r runs past its container" % tag
        out.append((tag, kind, body))
        at += 13 + length
    return out


class Reader:
    def __init__(self, lib):
        self.lib = lib
        self.packed = 0

    def body(self, kind, body, plain_reference=None):
        if kind != 2:
            return body
        self.packed += 1
        unpacked, stored = struct.unpack(">II", body[:8])
        if stored == unpacked:
            return body[8:]
        assert plain_reference is not None
        # The CRC that libarchive checks is that of the plain chunks.
        out, error = extract(self.lib, lha_archive("chunk", body, plain_reference))
        assert out is not None, "libarchive: %s" % error
        return out

    def tree(self, data, plain=None):
        """Nested (tag, kind, children or leaf body); packed bodies unpacked
        against the same chunks of the plain tree."""
        out = []
        plain_chunks = chunks(plain) if plain is not None else None
        for i, (tag, kind, body) in enumerate(chunks(data)):
            plain_body = plain_chunks[i][2] if plain_chunks else None
            if kind == 0:
                out.append((tag, kind, body))
            else:
                inner = self.body(kind, body, plain_body)
                out.append((tag, kind, self.tree(inner, plain_body)))
        return out


def strip_kinds(tree):
    return [(tag, strip_kinds(c) if isinstance(c, list) else c) for tag, _, c in tree]


def web_part(engine, home, arguments, out):
    if os.path.exists(out):
        os.remove(out)
    result = run(engine, ["web-part"] + arguments + [out], home)
    return result, (open(out, "rb").read() if os.path.exists(out) else None)


def reference_bar_starts(path):
    """Start of every bar, and the end, in ms from the first part's measures."""
    with zipfile.ZipFile(path) as z:
        container = ET.fromstring(z.read("META-INF/container.xml"))
        rootfile = next(e.get("full-path") for e in container.iter() if e.tag.endswith("rootfile"))
        root = ET.fromstring(z.read(rootfile))
    part = root.find("part")
    # The tempo may be given in any part.
    tempo = next(float(s.get("tempo")) for s in root.iter("sound") if s.get("tempo"))
    divisions, starts, t = 1, [], 0.0
    for measure in part.findall("measure"):
        starts.append(t)
        at = longest = 0
        for e in measure:
            if e.tag == "attributes" and e.find("divisions") is not None:
                divisions = int(e.find("divisions").text)
            if e.tag == "note" and e.find("chord") is None and e.find("grace") is None:
                at += int(e.find("duration").text)
            elif e.tag == "backup":
                at -= int(e.find("duration").text)
            elif e.tag == "forward":
                at += int(e.find("duration").text)
            longest = max(longest, at)
        t += longest / divisions
    starts.append(t)
    return [q * 60000.0 / tempo for q in starts]


def check(condition, message, failures):
    if not condition:
        failures.append(message)


def main():
    engine, fixtures = sys.argv[1], sys.argv[2]
    lib = load_libarchive()
    if not lib or not shutil.which("xmllint") or not shutil.which("pngcheck"):
        print("skip: libarchive, xmllint or pngcheck missing")
        return 77
    dichterliebe = os.path.join(fixtures, "musicxml", "Dichterliebe01.mxl")
    faure = os.path.join(fixtures, "musicxml", "FaurReveSample.mxl")
    jpeg = os.path.join(fixtures, "web", "backdrop.jpg")
    failures = []
    with tempfile.TemporaryDirectory() as home:
        plain_setup = os.path.join(home, "plain.setup")
        with open(plain_setup, "w") as f:
            f.write("\nDebut \ncompressData 0 \nFin \n")
        out = os.path.join(home, "part.bin")

        reader = Reader(lib)
        sequence = []
        for kind_args in (["times"], ["areas"], ["lyrics", "1"], ["lyric-times", "1"]):
            score = faure if kind_args[0].startswith("lyric") else dichterliebe
            r1 = run(engine, ["web-part", score] + kind_args + [out], home)
            r2 = run(engine, ["web-part", score] + kind_args + [out + ".plain", "--setup", plain_setup], home)
            check(r1.returncode == 0 and r2.returncode == 0,
                  "%s: %s %s" % (kind_args, r1.stderr, r2.stderr), failures)
            if r1.returncode or r2.returncode:
                continue
            packed_bytes = open(out, "rb").read()
            plain_bytes = open(out + ".plain", "rb").read()
            packed_tree = reader.tree(packed_bytes, plain_bytes)
            plain_tree = Reader(lib).tree(plain_bytes)
            check(chunks(packed_bytes)[0][1] == 2, "%s: outer container not packed" % kind_args, failures)
            check(all(k != 2 for _, k, _ in chunks(plain_bytes)), "%s: packed with compressData off" % kind_args,
                  failures)
            check(strip_kinds(packed_tree) == strip_kinds(plain_tree),
                  "%s: unpacked chunks differ from the plain ones" % kind_args, failures)
            sequence.append((kind_args, plain_tree))
        trees = {tuple(k): t for k, t in sequence}
        check(reader.packed >= 4, "only %d packed containers seen" % reader.packed, failures)

        times = trees.get(("times",))
        if times:
            leaves = times[0][2]
            expected = reference_bar_starts(dichterliebe)
            check(len(leaves) == len(expected), "%d Time leaves for %d bars + 1" % (len(leaves), len(expected) - 1),
                  failures)
            # The end: the final chord's fermata holds it past the bar's
            # length, to where the played notes end.
            events = run(engine, ["events", dichterliebe], home).stdout.split()
            music_end = max(int(events[k + 2]) for k in range(0, len(events), 8) if events[k] == "off")
            for i, (tag, _, body) in enumerate(leaves):
                area, ms = struct.unpack(">ii", body)
                check(tag == b"Time", "leaf %d is %r" % (i, tag), failures)
                if i + 1 < len(leaves):
                    check(area == i + 1, "leaf %d names area %d" % (i, area), failures)
                    check(abs(ms - expected[i]) <= 1.0, "bar %d at %d ms, %.2f expected" % (i, ms, expected[i]),
                          failures)
                else:
                    # 0 after a played-bar list (the final double bar makes one), else the bar after the last.
                    check(area in (0, len(leaves)), "the end names area %d" % area, failures)
                    check(ms >= expected[i] and abs(ms - music_end) <= 1, "the end at %d ms, the music's %d" %
                          (ms, music_end), failures)

        areas = trees.get(("areas",))
        if areas:
            check(len(areas[0][2]) == len(expected) - 1, "%d bar areas for %d bars" % (len(areas[0][2]),
                                                                                     len(expected) - 1), failures)
            for tag, _, children in areas[0][2]:
                page = struct.unpack(">i", children[0][2])[0]
                left, top, right, bottom = struct.unpack(">4i", children[1][2])
                check(tag == b"Area" and page >= 1, "bad area %r page %d" % (tag, page), failures)
                check(0 <= left <= right <= 1000, "bar area %d..%d outside the page width" % (left, right), failures)

        lyrics = trees.get(("lyrics", "1"))
        lyric_times = trees.get(("lyric-times", "1"))
        if lyrics and lyric_times:
            picture, area_list = lyrics[0][2][0], lyrics[0][2][1]
            check(picture[0] == b"Picture" and area_list[0] == b"AreaList", "lyrics holds %r %r" %
                  (picture[0], area_list[0]), failures)
            leaves = {tag: body for tag, _, body in picture[2]}
            frame = struct.unpack(">4i", leaves[b"Frame"])
            svg_path = os.path.join(home, "lyrics.svg")
            with open(svg_path, "wb") as f:
                f.write(leaves[b"SvgFile"])
            lint = subprocess.run(["xmllint", "--noout", svg_path], capture_output=True, text=True)
            check(lint.returncode == 0, "xmllint: %s" % lint.stderr, failures)
            check(frame[0] == 0 and frame[1] == 0 and frame[2] == 600 and frame[3] > 0, "frame %s" % (frame,),
                  failures)
            time_leaves = lyric_times[0][2]
            check(len(area_list[2]) == len(time_leaves) and len(time_leaves) > 10,
                  "%d areas, %d lyric times" % (len(area_list[2]), len(time_leaves)), failures)
            last = -1
            for k, (_, _, body) in enumerate(time_leaves):
                number, ms = struct.unpack(">ii", body)
                check(number == k + 1 and ms >= last, "lyric time %d: (%d, %d)" % (k, number, ms), failures)
                last = ms
            for _, _, children in area_list[2]:
                left, top, right, bottom = struct.unpack(">4i", children[1][2])
                check(frame[0] <= left <= right <= frame[2] and frame[1] <= top <= bottom <= frame[3],
                      "area %s outside the frame %s" % ((left, top, right, bottom), frame), failures)

        # A JPEG background: a PNG of the JPEG's size.
        result, data = web_part(engine, home, [dichterliebe, "background", jpeg, "6"], out)
        check(result.returncode == 0 and data, "background: %s" % result.stderr, failures)
        if data:
            tree = Reader(lib).tree(data)
            leaves = {tag: body for tag, _, body in tree[0][2]}
            png = os.path.join(home, "back.png")
            with open(png, "wb") as f:
                f.write(leaves.get(b"PngFile", b""))
            check(subprocess.run(["pngcheck", "-q", png], capture_output=True).returncode == 0, "pngcheck failed",
                  failures)
            width, height = struct.unpack(">II", leaves[b"PngFile"][16:24])
            check((width, height) == (37, 23), "PNG of %dx%d" % (width, height), failures)
            check(struct.unpack(">4i", leaves[b"Frame"]) == (0, 0, 37, 23), "frame of the JPEG", failures)
            check(leaves.get(b"TagStr", b"").endswith(b"fitboth"), "dupMode", failures)

        # Bad input: a message, a non-zero exit, no file.
        jpeg_bytes = open(jpeg, "rb").read()
        sof = jpeg_bytes.index(b"\xff\xc0")
        huge = jpeg_bytes[:sof + 5] + struct.pack(">HH", 60000, 60000) + jpeg_bytes[sof + 9:]
        png_bytes = open(os.path.join(fixtures, "images", "magick_rgba.png"), "rb").read()
        bad_pictures = {
            "huge.jpg": huge,
            "cut.png": png_bytes[:20],
            "nobox.svg": b"<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>",
            "noise.gif": bytes(range(256)) * 4,
        }
        for name, content in bad_pictures.items():
            path = os.path.join(home, name)
            with open(path, "wb") as f:
                f.write(content)
            result, data = web_part(engine, home, [dichterliebe, "background", path, "0"], out)
            check(result.returncode == 1 and data is None and result.stderr.strip(),
                  "%s: exit %d, file %s, message %r" % (name, result.returncode, data is not None, result.stderr),
                  failures)
        bad_setups = {
            "long.setup": b"Debut\ncommands \"" + b"x" * 100000 + b"\"\nFin\n",
            "binary.setup": b"Debut\n" + bytes(range(256)) + b"\nFin\n",
        }
        for name, content in bad_setups.items():
            path = os.path.join(home, name)
            with open(path, "wb") as f:
                f.write(content)
            if os.path.exists(out):
                os.remove(out)
            result = run(engine, ["web-part", dichterliebe, "times", out, "--setup", path], home)
            check(result.returncode == 1 and not os.path.exists(out) and result.stderr.strip(),
                  "%s: exit %d, message %r" % (name, result.returncode, result.stderr), failures)
        result = run(engine, ["web-part", dichterliebe, "lyrics", "x", out], home)
        check(result.returncode == 2, "a staff number that is no number: exit %d" % result.returncode, failures)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
