#!/usr/bin/python3
"""The label tables name only codes of the program's code table, and the
checker finds the faults a table can have."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TOP, "tools", "labels"))
import check_labels  # noqa: E402
import label_tables  # noqa: E402


def run_checker(*args):
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        rc = check_labels.main(list(args))
    return rc, out.getvalue()


class ShippedTables(unittest.TestCase):
    def test_every_label_names_a_code_of_the_table(self):
        rc, out = run_checker()
        self.assertEqual(rc, 0, out)

    def test_emmentaler_names_exist_in_the_installed_fonts(self):
        if not any(os.path.isdir(p) for p in ("/usr/share/lilypond",)):
            self.skipTest("lilypond-fonts not installed")
        try:
            import fontTools  # noqa: F401
        except ImportError:
            self.skipTest("fontTools not installed")
        rc, out = run_checker("--fonts")
        self.assertEqual(rc, 0, out)

    def test_layout_draws_every_music_font_code_of_the_table(self):
        rows = label_tables.read_symbol_table()
        named = {code for _, code in rows if 33 <= code <= 255}
        drawn = {int(fields[0]) for _, fields in label_tables.read_fields(label_tables.MUSIC_FONT_LAYOUT)}
        self.assertEqual(sorted(named - drawn), [])
        self.assertEqual(sorted(drawn - named), [])

    def test_the_code_table_is_read_whole(self):
        rows = label_tables.read_symbol_table()
        self.assertEqual(len(rows), 243)
        codes = label_tables.code_by_name(rows)
        # The first of two rows names a code; both names find it.
        self.assertEqual(codes["BREVE"], 87)
        self.assertEqual(codes["CHANGE_TONALITE"], 38)
        self.assertEqual(codes["???"], 0)


class CheckerFindsFaults(unittest.TestCase):
    CASES = [
        # kind, table text, text the report must hold
        ("emmentaler", "noteheads.s2 CORPS_NOIR\n", "unknown symbol name 'CORPS_NOIR'"),
        ("emmentaler", "noteheads.s2 CORPS_NOIRE\nnoteheads.s2 CORPS_BLANCHE\n",
         "noteheads.s2 labelled CORPS_NOIRE and CORPS_BLANCHE"),
        ("emmentaler", "noteheads.s2\n", "glyph name and symbol name expected"),
        ("smufl", "noteheadBlack U+E0A4\n", "SMuFL name, code point and symbol name expected"),
        ("smufl", "noteheadBlack U+1D158 CORPS_NOIRE\n", "outside the private-use area"),
        ("smufl", "noteheadBlack E0A4 CORPS_NOIRE\n", "not a code point"),
        ("smufl", "a U+E0A4 CORPS_NOIRE\nb U+E0A4 RONDE\n", "U+E0A4 labelled CORPS_NOIRE and RONDE"),
        ("unicode", "U+0041 CORPS_NOIRE\n", "outside the music characters"),
        ("unicode", "U+D834 CORPS_NOIRE\n", "not a character"),
        ("text", "A U+1D158\n", "does not fit a 16-bit text character"),
        ("layout", "207 CORPS_BLANCHE noteheads.s2\n", "CORPS_BLANCHE is code 250, not 207"),
        ("layout", "# nothing\n", "no entries"),
        ("codes", "font Maestro\n256 CORPS_NOIRE\n", "bad character code '256'"),
        ("codes", "font Maestro\n207 CORPS_NOIRE\n207 CORPS_BLANCHE\n", "code 207 labelled twice"),
        ("codes", "207 CORPS_NOIRE\n", "no \"font\" line"),
        ("emmentaler", "brace Accolade family\n", "family 'brace' does not end in '*'"),
        ("emmentaler", "brace* Accolade families\n", "glyph name and symbol name expected"),
    ]

    def test_cases(self):
        for kind, text, expected in self.CASES:
            with self.subTest(kind=kind, text=text):
                with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
                    f.write(text)
                try:
                    rc, out = run_checker("--kind", kind, f.name)
                finally:
                    os.unlink(f.name)
                self.assertEqual(rc, 1, out)
                self.assertIn(expected, out)

    def test_the_second_name_of_a_shared_code_is_accepted_in_the_layout(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write("87 BREVE noteheads.sM1\n38 CHANGE_TONALITE clefs.G\n")
        try:
            rc, out = run_checker("--kind", "layout", f.name)
        finally:
            os.unlink(f.name)
        self.assertEqual(rc, 0, out)

    def test_a_missing_code_table_is_an_error(self):
        rc, out = run_checker("--symbols", "/nonexistent/symbol_codes.cpp")
        self.assertEqual(rc, 1)
        self.assertIn("check_labels:", out)


class GlyphNamesAreExact(unittest.TestCase):
    """Rows matched against a font's glyph names as the trainer matches them."""
    GLYPHS = {"pedal.*", "pedal..", "pedal.P", "pedal.Ped", "brace0", "brace1", "brace10"}

    def faults_of(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write(text)
        try:
            faults = []
            labels = check_labels.check_table(f.name, "emmentaler", label_tables.code_by_name(
                label_tables.read_symbol_table()), label_tables.read_symbol_table(), faults)
            check_labels.check_glyph_matches(labels, self.GLYPHS, "t.txt", faults)
        finally:
            os.unlink(f.name)
        return labels, faults

    def test_a_star_in_a_name_is_part_of_the_name(self):
        labels, faults = self.faults_of("pedal.* PEDAL_OFF\npedal.. POINTE\npedal.Ped PEDAL_ON\n")
        self.assertEqual(faults, [])
        for name, matched in [("pedal.*", ["pedal.*"]), ("pedal..", ["pedal.."]), ("pedal.Ped", ["pedal.Ped"])]:
            self.assertEqual(label_tables.glyphs_matched(name, self.GLYPHS), matched)
        self.assertEqual(labels["pedal.*"], "PEDAL_OFF")
        self.assertEqual(labels["pedal.."], "POINTE")

    def test_rows_that_match_no_glyph_or_overlap_are_faults(self):
        cases = [
            # table text, the fault expected (None: the table is sound)
            ("brace* Accolade family\n", None),
            ("brace* Accolade\n", "no glyph 'brace*'"),
            ("pedal.x PEDAL_OFF\n", "no glyph 'pedal.x'"),
            ("brace1* Accolade family\nbrace* PEDAL_ON family\n", "glyph 'brace1' is in families"),
            ("brace1 PEDAL_ON\nbrace1* Accolade family\n", None),  # the literal row wins
            ("bracket* Accolade family\n", "no glyph family 'bracket*'"),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                _, faults = self.faults_of(text)
                if expected is None:
                    self.assertEqual(faults, [])
                else:
                    self.assertTrue(any(expected in f for f in faults), faults)


if __name__ == "__main__":
    unittest.main()
