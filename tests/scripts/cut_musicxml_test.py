#!/usr/bin/python3
"""The MusicXML cutter (tools/cut_musicxml.py): the measures kept in every
part, the final bar line that closes the cut, parts left empty by the cut
dropped with their entry in the part list, and bad input refused with a
message and exit 1.

    cut_musicxml_test.py
"""
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(TOP, "tools", "cut_musicxml.py")


def score(parts):
    """A partwise score; parts maps a part id to its measures, each a list of pitches ("C4") or None
    for a whole-bar rest; measure 2 of every part ends on a light-light bar line."""
    entries = "".join(f'<score-part id="{pid}"><part-name>{pid}</part-name></score-part>' for pid in parts)
    body = ""
    for pid, measures in parts.items():
        body += f'<part id="{pid}">'
        for number, pitch in enumerate(measures, 1):
            note = ("<rest/>" if pitch is None else
                    f"<pitch><step>{pitch[0]}</step><octave>{pitch[1]}</octave></pitch>")
            bar = '<barline location="right"><bar-style>light-light</bar-style></barline>' if number == 2 else ""
            body += f'<measure number="{number}"><note>{note}<duration>4</duration></note>{bar}</measure>'
        body += "</part>"
    return f'<?xml version="1.0"?><score-partwise><part-list>{entries}</part-list>{body}</score-partwise>'


def run(text, *options):
    with tempfile.TemporaryDirectory() as folder:
        source, target = os.path.join(folder, "in.musicxml"), os.path.join(folder, "out.musicxml")
        with open(source, "w") as f:
            f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, source, target, *options], capture_output=True, text=True)
        root = ET.parse(target).getroot() if done.returncode == 0 else None
        return done, root


class CutTest(unittest.TestCase):
    def test_measures_kept(self):
        # (parts, options, part ids kept, measures each, last bar style)
        cases = [
            ({"P1": ["C4", "D4", "E4", "F4"]}, ["--measures", "2"], ["P1"], 2, "light-heavy"),
            ({"P1": ["C4", "D4"]}, ["--measures", "5"], ["P1"], 2, "light-heavy"),
            ({"P1": ["C4", "D4", "E4"], "P2": [None, None, "G4"]}, ["--measures", "2"], ["P1", "P2"], 2,
             "light-heavy"),
            ({"P1": ["C4", "D4", "E4"], "P2": [None, None, "G4"]}, ["--measures", "2", "--drop-empty-parts"],
             ["P1"], 2, "light-heavy"),
            ({"P1": [None, "D4", "E4"], "P2": [None, None, "G4"]}, ["--measures", "3", "--drop-empty-parts"],
             ["P1", "P2"], 3, "light-heavy"),
        ]
        for parts, options, kept, count, style in cases:
            with self.subTest(parts=parts, options=options):
                done, root = run(score(parts), *options)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual([p.get("id") for p in root.findall("part")], kept)
                self.assertEqual([s.get("id") for s in root.find("part-list").findall("score-part")], kept)
                for part in root.findall("part"):
                    measures = part.findall("measure")
                    self.assertEqual(len(measures), count)
                    # The cut's own bar line replaces the one the last measure had.
                    bars = measures[-1].findall("barline")
                    self.assertEqual([b.findtext("bar-style") for b in bars], [style])

    def test_bad_input(self):
        # (source text, options, words the message holds)
        cases = [
            ("<score-partwise><part", ["--measures", "2"], "in.musicxml"),
            ("<score-timewise/>", ["--measures", "2"], "not a partwise score"),
            (score({"P1": [None, None, "C4"]}), ["--measures", "2", "--drop-empty-parts"], "no part holds a note"),
        ]
        for text, options, words in cases:
            with self.subTest(text=text[:30]):
                done, _ = run(text, *options)
                self.assertEqual(done.returncode, 1)
                self.assertIn(words, done.stderr)
                self.assertNotIn("Traceback", done.stderr)
        done, _ = run(score({"P1": ["C4"]}), "--measures", "0")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("--measures", done.stderr)


if __name__ == "__main__":
    unittest.main()
