#!/usr/bin/python3
"""The generated music font: its family name, a glyph for every music-font
code the code table names, reference boxes that agree with the rows the
program knows by heart and with the committed table, and a build that gives
the same bytes every time.

    music_font_test.py --font Fonts/Sbrisola.ttf --boxes generated.inc --family NAME --made 1

Exits 77 (skipped) when the build could not make the font (--made 0).
"""
import argparse
import os
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOL = os.path.join(TOP, "tools", "make_music_font.py")
COMMITTED_BOXES = os.path.join(TOP, "pdfcapture", "identification", "reference_glyph_boxes.inc")
sys.path.insert(0, os.path.join(TOP, "tools", "labels"))
sys.path.insert(0, os.path.join(TOP, "tools"))
import label_tables  # noqa: E402

ARGS = None


def read_box_rows(path):
    """The 223 rows of a reference-box file, code 33 first."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("//", 1)[0].strip()
            if line:
                rows.append(tuple(int(v) for v in line.strip("{},").split(",")))
    return rows


class MusicFont(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from fontTools.ttLib import TTFont
        import make_music_font
        cls.tool = make_music_font
        cls.font = TTFont(ARGS.font)
        cls.derived = make_music_font.derive_boxes(cls.font)
        cls.known = make_music_font.read_known_boxes(label_tables.SYMBOL_SOURCE)

    def test_family_name_is_the_one_the_program_loads(self):
        names = self.font["name"]
        self.assertEqual(names.getDebugName(1), ARGS.family)
        self.assertEqual(names.getDebugName(4), ARGS.family)
        for record in names.names:
            text = record.toUnicode().lower()
            # The outlines' reserved font names are not reused (OFL).
            if record.nameID in (1, 3, 4, 6, 16, 17):
                self.assertNotIn("emmentaler", text)
                self.assertNotIn("feta", text)

    def test_every_named_code_has_a_glyph_in_both_maps(self):
        named = sorted({code for _, code in label_tables.read_symbol_table() if 33 <= code <= 255})
        glyph_set = self.font.getGlyphSet()
        maps = {(t.platformID, t.platEncID): t.cmap for t in self.font["cmap"].tables}
        self.assertIn((3, 0), maps, "no symbol character map")
        self.assertIn((3, 1), maps, "no Unicode character map")
        from fontTools.pens.boundsPen import BoundsPen
        for code in named:
            with self.subTest(code=code):
                for key in ((3, 0), (3, 1)):
                    self.assertIn(0xF000 + code, maps[key])
                name = maps[(3, 0)][0xF000 + code]
                self.assertEqual(name, maps[(3, 1)][0xF000 + code])
                pen = BoundsPen(glyph_set)
                glyph_set[name].draw(pen)
                self.assertIsNotNone(pen.bounds, "glyph of code %d is empty" % code)
                self.assertGreater(self.font["hmtx"][name][0], 0)

    def test_known_reference_boxes_agree(self):
        self.assertTrue(self.known)
        for code, box in sorted(self.known.items()):
            with self.subTest(code=code):
                got = self.derived[code]
                self.assertTrue(all(abs(a - b) <= 1 for a, b in zip(got, box)),
                                "code %d: font %s, known %s" % (code, got, box))

    def test_heads_drawn_like_the_black_head_share_its_height(self):
        # The half-note and muted heads have the black head's height in the
        # outlines, so they must keep it in the font.
        black = self.derived[207]
        for code in (250, 192):
            with self.subTest(code=code):
                box = self.derived[code]
                self.assertLessEqual(abs((box[2] - box[0]) - (black[2] - black[0])), 2)

    def test_generated_and_committed_box_tables_match_the_font(self):
        for path in (ARGS.boxes, COMMITTED_BOXES):
            with self.subTest(path=path):
                rows = read_box_rows(path)
                self.assertEqual(len(rows), 223)
                for code in range(33, 256):
                    expected = self.derived.get(code, (0, 0, 0, 0))
                    got = rows[code - 33]
                    self.assertTrue(all(abs(a - b) <= 1 for a, b in zip(got, expected)),
                                    "code %d: table %s, font %s" % (code, got, expected))

    def test_parts_of_solid_characters_all_run_clockwise(self):
        # A contour running the other way would cut a hole where the parts
        # overlap (a head and its stem) once the font is filled non-zero.
        from fontTools.pens.areaPen import AreaPen
        from fontTools.pens.recordingPen import RecordingPen
        glyph_set = self.font.getGlyphSet()
        cmap = self.font.getBestCmap()
        # stemmed notes, a flag on its stem, a repeat with its dots, a
        # mirrored up-bow, the black hourglass head, a tie bulging down
        for code in (113, 101, 74, 93, 219, 153, 149):
            with self.subTest(code=code):
                recording = RecordingPen()
                glyph_set[cmap[0xF000 + code]].draw(recording)
                contours, current = [], []
                for operator, operands in recording.value:
                    current.append((operator, operands))
                    if operator in ("closePath", "endPath"):
                        contours.append(current)
                        current = []
                self.assertTrue(contours)
                for contour in contours:
                    pen = AreaPen()
                    for operator, operands in contour:
                        getattr(pen, operator)(*operands)
                    self.assertLess(pen.value, 0)

    def test_timestamps_are_fixed(self):
        head = self.font["head"]
        self.assertEqual(head.created, self.tool.FIXED_TIMESTAMP)
        self.assertEqual(head.modified, self.tool.FIXED_TIMESTAMP)

    def test_a_second_build_gives_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as folder:
            font = os.path.join(folder, "again.ttf")
            boxes = os.path.join(folder, "again.inc")
            done = subprocess.run([sys.executable, TOOL, "--output", font, "--boxes", boxes,
                                   "--family", ARGS.family], capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(font, "rb") as a, open(ARGS.font, "rb") as b:
                self.assertEqual(a.read(), b.read())
            with open(boxes, "rb") as a, open(ARGS.boxes, "rb") as b:
                self.assertEqual(a.read(), b.read())


class LayoutErrors(unittest.TestCase):
    """A broken layout stops the build with a message, and writes nothing."""
    CASES = [
        ("207 CORPS_BLANCHE noteheads.s2\n", "not the symbol of code 207"),
        ("207 CORPS_NOIRE noteheads.nosuchglyph\n", "no glyph 'noteheads.nosuchglyph'"),
        ("207 CORPS_NOIRE rect(10,0,0,10)\n", "empty rectangle"),
        ("207 CORPS_NOIRE noteheads.s2@5\n", "bad transform"),
        ("300 Frite_2 noteheads.s2\n", "outside 33..255"),
        ("207 CORPS_NOIRE noteheads.s2\n207 CORPS_NOIRE noteheads.s2\n", "drawn twice"),
        ("250 CORPS_BLANCHE noteheads.s1 ~207\n", "which is not drawn"),
    ]

    def test_cases(self):
        for layout, expected in self.CASES:
            with self.subTest(layout=layout), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "layout.txt")
                with open(path, "w") as f:
                    f.write(layout)
                font = os.path.join(folder, "out.ttf")
                done = subprocess.run([sys.executable, TOOL, "--output", font, "--layout", path],
                                      capture_output=True, text=True)
                self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                self.assertIn(expected, done.stderr)
                self.assertFalse(os.path.exists(font))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--font", required=True)
    parser.add_argument("--boxes", required=True)
    parser.add_argument("--family", required=True)
    parser.add_argument("--made", default="1")
    ARGS, rest = parser.parse_known_args()
    if ARGS.made != "1":
        print("music font not made on this machine: skipped")
        return 77
    if not os.path.exists(ARGS.font):
        print("music font %s is missing" % ARGS.font)
        return 1
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
