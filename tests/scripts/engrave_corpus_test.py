#!/usr/bin/python3
"""The fresh-engravings script (tools/engrave_corpus.py) without engraving:
pieces fall on one side of the split with all their variants, the corpus's
pieces are left out of the sources, an ABC tune's written-order copy and
bar count, the MIDI a native LilyPond file must write (its staves, not its
chord names), and the scoring:
a bar too many is one difference, not a shift of every later note.

    engrave_corpus_test.py
"""
import collections
import os
import re
import shutil
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TOP, "tools"))
import engrave_corpus as ec  # noqa: E402

SCORERS = os.path.join(TOP, "tests", "fixtures", "notecheck")

PART = """<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="3.1"><part-list><score-part id="P1"><part-name>Flute</part-name></score-part></part-list>
<part id="P1">{measures}</part></score-partwise>
"""


def musicxml(folder, name, bars):
    """A one-part score, a bar a list of (step, octave, quarters); a step of None is a rest."""
    measures = []
    for number, notes in enumerate(bars, 1):
        body = "<attributes><divisions>2</divisions></attributes>" if number == 1 else ""
        for step, octave, quarters in notes:
            pitch = "<rest/>" if step is None else f"<pitch><step>{step}</step><octave>{octave}</octave></pitch>"
            body += f"<note>{pitch}<duration>{int(quarters * 2)}</duration><voice>1</voice></note>"
        measures.append(f'<measure number="{number}">{body}</measure>')
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(PART.format(measures="".join(measures)))
    return path


class Split(unittest.TestCase):
    def test_every_variant_of_a_piece_is_on_its_side(self):
        sources = [ec.Source(f"piece-{n}", kind, "/nowhere", "pkg", text="X:1\n")
                   for n in range(40) for kind in ("mscore", "abc")]
        sides = collections.defaultdict(set)
        for engraving in ec.engravings_of(sources, "/work"):
            sides[engraving.source.piece].add(engraving.set)
        self.assertTrue(all(len(s) == 1 for s in sides.values()))
        self.assertEqual({"tuning", "kept-out"}, set().union(*sides.values()))

    def test_a_piece_keeps_its_side_from_run_to_run(self):
        self.assertEqual([ec.kept_out(f"tune-{n}") for n in range(20)], [ec.kept_out(f"tune-{n}") for n in range(20)])


class Sources(unittest.TestCase):
    def test_corpus_pieces_are_left_out_and_tunes_are_pieces(self):
        with tempfile.TemporaryDirectory() as folder:
            corpus = os.path.join(folder, "corpus")
            os.makedirs(os.path.join(corpus, "pdf"))
            with open(os.path.join(corpus, "MANIFEST.tsv"), "w") as f:
                f.write("file\tkind\tgroup\n")
                f.write("pdf/abcm2ps-tunes-x1.pdf\tpdf\ttunes-x1\n")
                f.write("pdf/musescore-Known.pdf\tpdf\tKnown\n")
                f.write("import/abc/whole.abc\timport-abc\twhole\n")
                f.write("import/midi/pianobooster-01-Old.mid\timport-midi\tmidi-pianobooster-01-Old\n")
            roots = {}
            for package, files in (("musescore3-common", {"Known.mscx": "", "Fresh.mscx": ""}),
                                   ("pianobooster", {"course/01-Old.mid": "", "course/02-New.mid": ""}),
                                   ("abcmidi", {"tunes.abc": "%header\nX:1\nK:C\nC|\n\nX:2\nK:C\nD|\n",
                                                "whole.abc": "X:1\nK:C\nE|\n"})):
                roots[package] = os.path.join(folder, package)
                for name, text in files.items():
                    path = os.path.join(roots[package], name)
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "w") as f:
                        f.write(text)
            for package in ("musescore-common", "abcm2ps", "lilypond-doc-html"):
                roots[package] = os.path.join(folder, "absent")
            sources = ec.collect_sources(corpus, roots)
        found = {s.piece: s.package for s in sources}
        self.assertEqual({"Fresh": "musescore3-common", "02-New": "pianobooster", "tunes-x2": "abcmidi"}, found)
        tune = next(s for s in sources if s.piece == "tunes-x2")
        self.assertEqual("%header\nX:2\nK:C\nD|\n", tune.text)


class OwnTunes(unittest.TestCase):
    def test_a_folder_of_tunes_is_all_on_the_tuning_side(self):
        with tempfile.TemporaryDirectory() as folder:
            corpus = os.path.join(folder, "corpus")
            own = os.path.join(folder, "own")
            os.makedirs(corpus)
            os.makedirs(own)
            with open(os.path.join(own, "reels.abc"), "w") as f:
                f.write("".join(f"X:{n}\nK:C\nC|\n\n" for n in range(1, 13)))
            absent = os.path.join(folder, "absent")
            roots = {p: absent for p in ("musescore3-common", "musescore-common", "pianobooster", "abcmidi",
                                         "abcm2ps", "lilypond-doc-html")}
            sources = ec.collect_sources(corpus, roots, abc_tunes=own)
        self.assertEqual({f"reels-x{n}" for n in range(1, 13)}, {s.piece for s in sources})
        self.assertTrue(any(ec.kept_out(s.piece) for s in sources))
        engravings = ec.engravings_of(sources, folder)
        self.assertEqual({"tuning"}, {e.set for e in engravings})

    def test_a_folder_of_musicxml_scores_goes_through_musescore_and_musicxml2ly(self):
        with tempfile.TemporaryDirectory() as folder:
            corpus = os.path.join(folder, "corpus")
            own = os.path.join(folder, "own")
            os.makedirs(corpus)
            with open(os.path.join(corpus, "MANIFEST.tsv"), "w") as f:
                f.write("file\tkind\tgroup\npdf/musescore-known.pdf\tpdf\tknown\n")
            os.makedirs(own)
            names = [f"score-{n}" for n in range(12)] + ["known"]
            for name in names:
                musicxml(own, name + ".musicxml", [[("C", 4, 4)]])
            with open(os.path.join(own, "notes.txt"), "w") as f:
                f.write("not a score")
            absent = os.path.join(folder, "absent")
            roots = {p: absent for p in ("musescore3-common", "musescore-common", "pianobooster", "abcmidi",
                                         "abcm2ps", "lilypond-doc-html")}
            sources = ec.collect_sources(corpus, roots, musicxml_scores=own)
            self.assertEqual({f"score-{n}" for n in range(12)}, {s.piece for s in sources})
            self.assertEqual({("mscore", "own")}, {(s.kind, s.package) for s in sources})
            self.assertTrue(any(ec.kept_out(s.piece) for s in sources))
            engravings = ec.engravings_of(sources, folder)
            self.assertEqual({"tuning"}, {e.set for e in engravings})
            self.assertEqual({"musescore", "lilypond"}, {e.engraver for e in engravings})
            copied = ec.source_copy(sources[0], folder)
            self.assertTrue(copied.endswith(".musicxml"))
            with open(copied) as a, open(sources[0].path) as b:
                self.assertEqual(b.read(), a.read())


class AbcTunes(unittest.TestCase):
    def test_written_order_copy(self):
        cases = [
            ("|: AB :|", "| AB |"),
            ("|: AB :: cd :|", "| AB | cd |"),
            ("AB |1 cd :|2 ef |]", "AB | cd | ef |]"),
            ("AB [1 cd :| [2 ef ||", "AB  cd |  ef ||"),
            ('"D:7"AB !accent!c :|', '"D:7"AB !accent!c |'),
            ("(3:2:4 G2A2Bc :|", "(3:2:4 G2A2Bc |"),  # a tuplet's colons are no repeat
            ("!trill!c ~d Te +trill+f !fermata!g :|", "c d e f !fermata!g |"),  # ornaments abc2midi would play
            ("[K:G] AB :|", "[K:G] AB |"),
            ("[CEG]2 :|", "[CEG]2 |"),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(f"X:1\nM:4/4\nK:C\n{expected}\n", ec.linear_abc(f"X:1\nM:4/4\nK:C\n{line}\n"))

    def test_a_hornpipe_s_truth_is_not_swung(self):
        self.assertEqual("X:1\nR:reel\nK:C\nA>B |\n", ec.linear_abc("X:1\nR:reel\nK:C\nA>B :|\n"))
        self.assertEqual("X:1\nK:C\nA>B |\n", ec.linear_abc("X:1\nR:Hornpipe\nK:C\nA>B :|\n"))

    def test_pitches_and_parts_as_printed(self):
        cases = [
            # abcm2ps prints %%transpose's pitches: the truth plays them too
            ("%%transpose -2\nK:D\nd2 :|", "%%transpose -2\n%%MIDI transpose -2\nK:D\nd2 |"),
            # a key's or a voice's transpose= only sets how it sounds: the print shows the written notes
            ("K:G transpose=-2\nV:1 clef=bass transpose=3\n[V:1 transpose=3] G [K:D transpose=-2] d",
             "K:G\nV:1 clef=bass\n[V:1] G [K:D] d"),
            # a part order plays a part again, the print shows each part once; a part's label stays
            ("P:ABAC\nK:C\nP:A\nAB :|", "K:C\nP:A\nAB |"),
        ]
        for tune, expected in cases:
            with self.subTest(tune=tune):
                self.assertEqual(f"X:1\n{expected}\n", ec.linear_abc(f"X:1\n{tune}\n"))

    def test_bars_as_printed(self):
        cases = [
            ("K:C\nAB|cd|ef|]\n", 3),
            ("K:C\nz|AB|cd\n", 3),  # a pickup, and a last bar with no closing bar line
            ("K:C\n[CEG]2 [C_EG]2|[FAc]4|]\n", 2),  # chords are no bar lines
            ('K:C\n"Am|F"AB|"G"cd||\n', 2),  # nor bar lines in a chord name
            ("K:C\nV:1\nAB|cd|\nV:2\nA|B|c|d|\n", 2),  # the first voice only
            ("K:C\n|AB|cd|\n", 2),
            ("K:C\nAB|cd|\n\nText after the tune, A|B\n", 2),  # the tune ends at an empty line
            ("K:C\nAB|cd|\n%%begintext\nA text, B|C\n%%endtext\nef|\n", 3),  # a text block is no music
            ("K:C\nV:1s\nV:1\nAB|cd|ef|\nV:1s\n|AB\n", 3),  # an ossia voice declared first holds no bars
            ("K:C\nZ4|AB|Z|z2|\n", 7),  # a multi-bar rest stands for its bars
        ]
        for body, bars in cases:
            with self.subTest(body=body):
                self.assertEqual(bars, ec.abc_bars(f"X:1\nM:2/4\nL:1/4\n{body}"))


class LilyPondMidi(unittest.TestCase):
    def test_midi_is_added_to_each_score_that_lacks_it(self):
        cases = [
            ("\\score { { c4 } \\layout { } }", 1, 1),
            ("\\score { { c4 } \\midi { } }", 1, 0),  # MIDI alone, as its author wrote it
            ('\\score { { c4^"}" } % }\n \\layout { } }\n\\score { { d4 } }', 2, 2),
            ("%{ \\score { %}\n\\score { { c4 } }", 1, 1),
            ("\\score { { c4 } \\layout { }\n  % \\midi { }\n}", 2, 1),  # a \midi put out of use
            ("\\score { { c4 } }", 1, 1),  # printed by default: a \midi alone would stop that
            # a score kept in a variable gets them, the score printing it not: one MIDI, not two
            ("theScore = \\score { { c4 } \\layout { } }\n\\book { \\score { \\theScore } }", 1, 1),
            ("theScore = \\score { { c4 } }\n\\score { \\theScoreTwo }", 2, 2),
        ]
        for ly, midis, layouts in cases:
            with self.subTest(ly=ly):
                done = ec.with_midi(ly)
                self.assertEqual(midis, done.count("\\midi"))
                self.assertEqual(layouts, len(re.findall(r"^[^%\n]*\\layout", done, re.M)))
                # Every \midi stands inside a score: before the score's closing brace.
                self.assertTrue(done.rstrip().endswith("}"))
                self.assertEqual(done.count("{") - done.count("}"), ly.count("{") - ly.count("}"))

    @unittest.skipUnless(shutil.which("lilypond"), "LilyPond is not installed")
    def test_bars_of_the_print_are_counted_by_lilypond(self):
        cases = [
            ("a pickup is a bar, a short last bar too", "\\partial 4 c'4 | c'1 | d'2", 3),
            ("full bars and a closing bar line", "c'1 | d'1 | e'1 \\bar \"|.\"", 3),
            ("multi-measure rests are their bars", "c'1 | R1*3 | d'1", 5),
            ("compressed, they stay their bars", "\\compressMMRests { R1*4 } c'1", 5),
            ("a change of metre", "\\partial 8 c'8 | c'1 | \\time 3/4 c'2. | c'4 c' c'", 4),
            ("repeats as written", "\\repeat volta 2 { c'1 } \\alternative { { d'1 } { e'1 } } f'1", 4),
            ("the longest staff", "<< \\new Staff { c'1 c'1 } \\new Staff { c'2 c'2 c'2 c'2 c'1 } >>", 3),
        ]
        scores = "".join(f"\\score {{ {{ {music} }} \\layout {{ }} }}\n" for _, music, _ in cases)
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "bars.ly"), "w") as f:
                f.write(ec.after_version('\\version "2.24.0"\n' + scores, ec.LILYPOND_BAR_COUNT))
            done = ec.run(["lilypond", "-dno-print-pages", "-o", "bars", "bars.ly"], folder)
        self.assertEqual([bars for _, _, bars in cases], ec.printed_bars(done.stderr))

    def test_the_midi_of_each_score_in_the_file_s_order(self):
        names = ["t-10.midi", "t-2.midi", "t.midi", "t-1.midi", "tune.midi", "t-x.midi"]
        with tempfile.TemporaryDirectory() as folder:
            for name in names:
                open(os.path.join(folder, name), "w").close()
            found = [os.path.basename(p) for p in ec.scores_midi(os.path.join(folder, "t"))]
        self.assertEqual(["t.midi", "t-1.midi", "t-2.midi", "t-10.midi"], found)

    @unittest.skipUnless(shutil.which("lilypond"), "LilyPond is not installed")
    def test_scores_are_played_one_after_another(self):
        # Two bars of 3/4 ending on a rest, then one bar of 2/4: the second score starts after the rest.
        ly = ('\\version "2.24.0"\n'
              "\\score { { \\time 3/4 c'2. d'4 r2 } \\layout { } }\n"
              "\\score { { \\time 2/4 e'4 f'4 } \\layout { } }\n")
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "t.ly"), "w") as f:
                f.write(ec.with_midi(ly))
            ec.run(["lilypond", "-dno-print-pages", "-o", "t", "t.ly"], folder)
            midis = ec.scores_midi(os.path.join(folder, "t"))
            self.assertEqual(2, len(midis))
            ec.joined_midi(midis, os.path.join(folder, "truth.mid"))
            _, notecheck = ec.scorer_modules(SCORERS)
            played = notecheck.read_midi(os.path.join(folder, "truth.mid"))
        self.assertEqual([(0, 60), (3, 62), (6, 64), (7, 65)], [(int(o), k) for o, k in played])

    def test_scores_of_other_ticks_or_not_midi_are_refused(self):
        def midi(division):
            track = bytes([0, 0x90, 60, 64, 96, 0x80, 60, 0, 0, 0xFF, 0x2F, 0])
            return (b"MThd" + ec.struct.pack(">IHHH", 6, 1, 1, division)
                    + b"MTrk" + ec.struct.pack(">I", len(track)) + track)
        cases = [("ticks", [midi(96), midi(384)], "ticks a quarter"),
                 ("not MIDI", [midi(96), b"RIFF...."], "not a Standard MIDI File")]
        for name, files, message in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                paths = []
                for n, data in enumerate(files):
                    paths.append(os.path.join(folder, f"{n}.midi"))
                    with open(paths[-1], "wb") as f:
                        f.write(data)
                with self.assertRaisesRegex(RuntimeError, message):
                    ec.joined_midi(paths, os.path.join(folder, "truth.mid"))

    @unittest.skipUnless(shutil.which("lilypond"), "LilyPond is not installed")
    def test_the_truth_plays_the_staves_not_the_chord_names(self):
        ly = ('\\version "2.24.0"\n'
              "\\score { << \\new ChordNames \\chordmode { c1 f } \\new Staff { c'1 d'1 } >> \\layout { } }\n")
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "t.ly"), "w") as f:
                f.write(ec.with_midi(ec.after_version(ly, ec.LILYPOND_SILENT_CHORD_NAMES)))
            ec.run(["lilypond", "-dno-print-pages", "-o", "t", "t.ly"], folder)
            _, notecheck = ec.scorer_modules(SCORERS)
            self.assertEqual([60, 62], [key for _, key in notecheck.read_midi(os.path.join(folder, "t.midi"))])

    def test_a_variant_s_sizes_replace_musicxml2ly_s_own(self):
        converted = ('\\version "2.24.1"\n#(set-global-staff-size 20.15)\n'
                     "\\paper {\n    paper-width = 21.0\\cm\n    paper-height = 29.7\\cm\n    top-margin = 1.0\\cm\n}\n")
        cases = [
            ("as converted", "", converted),
            ("staff size", ec.LILYPOND_VARIANTS["staff14"], converted.replace("#(set-global-staff-size 20.15)\n", "")),
            ("paper and staff size", ec.LILYPOND_VARIANTS["a5"],
             '\\version "2.24.1"\n\\paper {\n    top-margin = 1.0\\cm\n}\n'),
        ]
        for name, lines, expected in cases:
            with self.subTest(name):
                self.assertEqual(expected, ec.without_own_layout(converted, lines))

    def test_variant_lines_follow_the_version(self):
        self.assertEqual('\\version "2.24.0"\n#(x)\n{ c }', ec.after_version('\\version "2.24.0"\n{ c }', "#(x)"))
        self.assertEqual("#(x)\n{ c }", ec.after_version("{ c }", "#(x)"))


class MuseScoreStyle(unittest.TestCase):
    SCORE = ("<museScore version=\"3.02\">\n  <Score>\n{style}    <Staff id=\"1\"/>\n"
             "    <Score>\n      <Style>\n        <Spatium>1.7</Spatium>\n      </Style>\n    </Score>\n"
             "  </Score>\n</museScore>\n")

    def test_settings_go_into_the_score_s_own_style(self):
        own = "    <Style>\n      <Spatium>1.76389</Spatium>\n      <pageWidth>8.5</pageWidth>\n    </Style>\n"
        cases = [
            ("a setting the style holds is replaced", own, {"Spatium": "1.4"},
             {"Spatium": "1.4", "pageWidth": "8.5"}),
            ("a setting it lacks is added", own, {"minMeasureWidth": "12"},
             {"Spatium": "1.76389", "pageWidth": "8.5", "minMeasureWidth": "12"}),
            ("a score without a style gets one", "", {"Spatium": "1.5", "pageWidth": "5.83"},
             {"Spatium": "1.5", "pageWidth": "5.83"}),
        ]
        for name, style, settings, expected in cases:
            with self.subTest(name):
                done = ec.score_with_style(self.SCORE.format(style=style), settings)
                score = ET.fromstring(done).find("Score")
                self.assertEqual(expected, {e.tag: e.text for e in score.find("Style")})
                # A part's score inside keeps its own style.
                self.assertEqual("1.7", score.find("Score/Style/Spatium").text)
                self.assertIsNotNone(score.find("Staff"))

    def test_a_file_without_a_score_is_refused(self):
        with self.assertRaises(RuntimeError):
            ec.score_with_style("<museScore version=\"3.02\"/>", {"Spatium": "1.4"})


class Scoring(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.modules = ec.scorer_modules(SCORERS)

    def test_differences_by_kind(self):
        truth = [[("C", 4, 2), ("D", 4, 2)], [("E", 4, 4)], [("F", 4, 2), ("G", 4, 2)], [("A", 4, 4)]]
        cases = [
            ("a bar too many in the middle", truth[:2] + [[("B", 4, 4)]] + truth[2:], {"extra bar": 1}, 5),
            ("a bar lost", truth[:1] + truth[2:], {"missing bar": 1}, 3),
            ("an octave", [[("C", 5, 2), ("D", 4, 2)]] + truth[1:], {"wrong octave": 1}, 4),
            ("a semitone", [[("C", 4, 2), ("D", 4, 2)], [("F", 4, 4)]] + truth[2:],
             {"wrong pitch by 1-2 semitones": 1}, 4),
            ("a duration", [[("C", 4, 2), ("D", 4, 1)]] + truth[1:], {"wrong duration": 1}, 4),
            ("a rest for a note", [[("C", 4, 2), (None, 4, 2)]] + truth[1:], {"rest for note": 1}, 4),
            ("a note lost", [[("C", 4, 2)]] + truth[1:], {"missing note 2": 1}, 4),
        ]
        with tempfile.TemporaryDirectory() as folder:
            truth_file = musicxml(folder, "truth.musicxml", truth)
            f1, bars_ours, bars_truth, kinds = ec.score_musicxml_truth(self.modules, truth_file, truth_file)
            self.assertEqual((1.0, 4, 4, {}), (f1, bars_ours, bars_truth, dict(kinds)))
            for name, bars, expected, bar_count in cases:
                with self.subTest(name):
                    ours = musicxml(folder, "ours.xml", bars)
                    f1, bars_ours, bars_truth, kinds = ec.score_musicxml_truth(self.modules, ours, truth_file)
                    self.assertEqual(expected, dict(kinds))
                    self.assertEqual((bar_count, 4), (bars_ours, bars_truth))
                    self.assertLess(f1, 1.0)

    def test_notecheck_pairs_a_wrong_pitch_at_its_onset(self):
        with tempfile.TemporaryDirectory() as folder:
            truth = musicxml(folder, "truth.musicxml", [[("C", 4, 2), ("E", 4, 2)], [("G", 4, 4)]])
            ours = musicxml(folder, "ours.xml", [[("C", 4, 2), ("E", 5, 2)], [("G", 4, 2)]])
            f1, bars, kinds = ec.notecheck_truth(self.modules, ours, truth)
        self.assertEqual(2, bars)
        self.assertEqual({"wrong octave": 1}, dict(kinds))
        self.assertAlmostEqual(2 / 3, f1)


if __name__ == "__main__":
    unittest.main()
