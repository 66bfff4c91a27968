#!/usr/bin/python3
"""The data tree the build lays beside the program, and the data files it
ships: the font-class lists read as the program reads them and class the
fonts met in printed music as expected; the instrument-name patterns parse.

    data_tree_test.py BUILD_FOLDER
"""
import os
import re
import sys
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SOURCE_DATA = os.path.join(TOP, "data", "Data")
TREE = None


def read_class_list(path):
    """Whitespace-separated words, as the program's list reader takes them."""
    with open(path, "rb") as f:
        return f.read().decode("ascii").split()


def family_name(name):
    """The family of a PDF font name (subset prefix and style suffix off)."""
    out = name
    for i in range(len(out) - 1, 0, -1):
        ch = out[i]
        if ch in ",~":
            out = out[:i]
            break
        if ch == "-" and not out[i:].startswith(("-Text", "-Script", "-Chord", "-Special")):
            out = out[:i]
            break
    if "+" in out:
        out = out.split("+", 1)[1]
    return out


def find_in_list(entries, family):
    """Index of the entry that names the family, -1 when none or negated."""
    lower = family.lower()
    for index, entry in enumerate(entries):
        negated = entry.startswith("!")
        text = entry[1:] if negated else entry
        if text.startswith("*"):
            hit = text[1:].lower() in lower
        elif text.endswith("*"):
            hit = lower.startswith(text[:-1].lower())
        else:
            hit = lower == text.lower()
        if hit:
            return -1 if negated else index
    return -1


class DataTree(unittest.TestCase):
    def test_folders_are_where_the_program_looks(self):
        self.assertTrue(os.path.isdir(os.path.join(TREE, "Wvemo")))
        self.assertTrue(os.path.exists(os.path.join(TREE, "Wvemo", "WInit.rsr")))
        data = os.path.join(TREE, "Data")
        # A real folder, so that files the build makes stay out of the sources.
        self.assertFalse(os.path.islink(data))
        self.assertTrue(os.path.isdir(os.path.join(data, "OCRData")))
        self.assertTrue(os.path.isdir(os.path.join(TREE, "Fonts")))

    def test_every_shipped_data_file_is_in_the_tree(self):
        for folder, _, files in os.walk(SOURCE_DATA):
            for name in files:
                relative = os.path.relpath(os.path.join(folder, name), SOURCE_DATA)
                with self.subTest(file=relative):
                    target = os.path.join(TREE, "Data", relative)
                    self.assertTrue(os.path.isfile(target))
                    with open(target, "rb") as a, open(os.path.join(folder, name), "rb") as b:
                        self.assertEqual(a.read(), b.read())

    def test_system_text_font_database_is_there_and_well_formed(self):
        path = os.path.join(TREE, "Data", "DataBaseTextFontsSystem.txt")
        with open(path) as f:
            for line in f:
                self.assertRegex(line, r"^[0-9a-f]+ [0-9a-f]+\n$")


class FontClassLists(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        ocr = os.path.join(SOURCE_DATA, "OCRData")
        cls.lists = {name: read_class_list(os.path.join(ocr, name + ".txt"))
                     for name in ("MusicalFonts", "TextFonts", "GraphicFonts")}

    def test_entries_are_words_the_matcher_understands(self):
        for name, entries in self.lists.items():
            self.assertTrue(entries, name)
            for entry in entries:
                with self.subTest(list=name, entry=entry):
                    self.assertLessEqual(len(entry), 255)
                    text = entry.lstrip("!")
                    # A star only leads or ends an entry; inside it is a
                    # literal character that no family name holds.
                    self.assertNotIn("*", text[1:-1])

    def classify(self, font_name):
        """The class the program lists give, text and graphic lists first."""
        family = family_name(font_name)
        if find_in_list(self.lists["TextFonts"], family) >= 0:
            return "text"
        if find_in_list(self.lists["GraphicFonts"], family) >= 0:
            return "graphic"
        if find_in_list(self.lists["MusicalFonts"], family) >= 0:
            return "musical"
        return "automatic"

    CASES = [
        # font name as a PDF gives it, class
        ("ABCDEF+Emmentaler-20", "musical"),
        ("Emmentaler-Brace", "musical"),
        ("MScore", "musical"),
        ("MScoreText", "musical"),       # dynamics and ottava signs in SMuFL code points
        ("BravuraText", "musical"),      # metronome notes of tempo marks
        ("MuseJazz", "musical"),
        ("MuseJazzText", "text"),
        ("Maestro", "musical"),
        ("Jazz", "musical"),
        ("JazzText", "text"),
        ("FreeSerifItalic", "text"),
        ("TimesNewRoman,Bold", "text"),
        ("C059-Roman", "text"),
        ("NimbusRoman-Regular", "text"),
        ("DejaVuSans", "text"),
        ("Bookman-Demi", "text"),
        ("ZapfDingbats", "graphic"),
        ("SomeUnknownFont", "automatic"),
    ]

    def test_fonts_met_in_printed_music(self):
        for font, expected in self.CASES:
            with self.subTest(font=font):
                self.assertEqual(self.classify(font), expected)


class InstrumentNamePatterns(unittest.TestCase):
    LINE = re.compile(r'^(-?\d+)\s+"([^"]*)"(?:\s+(-?\d+))?\s*$')

    def test_every_line_parses(self):
        path = os.path.join(SOURCE_DATA, "OCRData", "InstrNameSearch.txt")
        with open(path, "rb") as f:
            raw = f.read()
        # Compared with names in the system's 8-bit code page: plain ASCII.
        text = raw.decode("ascii")
        codes = []
        for number, line in enumerate(text.splitlines(), 1):
            line = line.lstrip(" \t")
            if not line or line.startswith("#"):
                continue
            with self.subTest(line=number):
                m = self.LINE.match(line)
                self.assertIsNotNone(m, line)
                code, pattern, pan = int(m.group(1)), m.group(2), int(m.group(3) or 0)
                self.assertTrue(0 <= code < 12800, code)
                self.assertTrue(-100 <= pan <= 100, pan)
                depth = 0
                for ch in pattern:
                    depth += {"(": 1, ")": -1}.get(ch, 0)
                    self.assertGreaterEqual(depth, 0)
                self.assertEqual(depth, 0)
                for alternative in pattern.split("|"):
                    self.assertTrue(alternative.strip(), pattern)
                    self.assertLessEqual(len(alternative), 511)
                codes.append(code)
        self.assertIn(4000, codes)  # violin
        self.assertIn(0, codes)     # piano


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print("usage: data_tree_test.py BUILD_FOLDER")
        sys.exit(2)
    TREE = sys.argv.pop(1)
    unittest.main()
