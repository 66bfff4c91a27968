#!/usr/bin/env python3
"""tools/truth_description.py: a truth MusicXML described for the recognition
tests, with the truth's onsets; bad input refused with a message."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "tools", "truth_description.py")
FIXTURES = os.path.join(ROOT, "tests", "fixtures", "rhythm")

# A pickup of one quarter, then a 2/4 bar with two voices (a backup), a
# chord, a beamed pair, a grace note, a triplet and a rest without x; then
# a measure rest.
SCORE = """<?xml version="1.0"?>
<score-partwise><part-list><score-part id="P1"/></part-list><part id="P1">
<measure number="0" implicit="yes" width="100">
 <attributes><divisions>6</divisions><time><beats>2</beats><beat-type>4</beat-type></time>
  <clef><sign>G</sign><line>2</line></clef></attributes>
 <note default-x="40"><pitch><step>E</step><octave>4</octave></pitch><duration>6</duration><voice>1</voice>
  <type>quarter</type><stem>up</stem></note>
</measure>
<measure number="1" width="200">
 <note default-x="20"><pitch><step>C</step><octave>5</octave></pitch><duration>12</duration><voice>1</voice>
  <type>half</type><stem>up</stem></note>
 <note default-x="20"><chord/><pitch><step>E</step><octave>5</octave></pitch><duration>12</duration>
  <voice>1</voice><type>half</type><stem>up</stem></note>
 <backup><duration>12</duration></backup>
 <note><grace/><pitch><step>D</step><octave>4</octave></pitch><voice>2</voice><type>eighth</type></note>
 <note default-x="22"><pitch><step>C</step><octave>4</octave></pitch><duration>3</duration><voice>2</voice>
  <type>eighth</type><stem>down</stem><beam number="1">begin</beam></note>
 <note default-x="60"><pitch><step>D</step><octave>4</octave></pitch><duration>3</duration><voice>2</voice>
  <type>eighth</type><stem>down</stem><beam number="1">end</beam></note>
 <note><rest/><duration>2</duration><voice>2</voice><type>eighth</type>
  <time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification></note>
 <note default-x="140"><pitch><step>F</step><octave>4</octave></pitch><duration>4</duration><voice>2</voice>
  <type>quarter</type><dot/><time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>
  </time-modification><stem>down</stem></note>
</measure>
<measure number="2" width="150">
 <note><rest measure="yes"/><duration>12</duration><voice>1</voice></note>
</measure>
</part></score-partwise>
"""


def run(path, *options):
    return subprocess.run([sys.executable, SCRIPT, path, *options], capture_output=True, text=True)


class TruthDescription(unittest.TestCase):
    def test_corpus_truth_gives_the_committed_description(self):
        result = run(os.path.join(FIXTURES, "Saltarello.truth.musicxml"))
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(FIXTURES, "Saltarello.txt"), encoding="utf-8") as committed:
            self.assertEqual(result.stdout, committed.read())

    def describe(self, *options):
        with tempfile.NamedTemporaryFile("w", suffix=".musicxml", delete=False) as f:
            f.write(SCORE)
        try:
            result = run(f.name, *options)
        finally:
            os.unlink(f.name)
        self.assertEqual(result.returncode, 0, result.stderr)
        return [line.split() for line in result.stdout.splitlines() if not line.startswith("#")]

    def test_notes_carry_value_stem_beam_and_truth(self):
        lines = self.describe()
        bars = [line for line in lines if line[0] == "bar"]
        self.assertEqual([b[1:] for b in bars],
                         [["100", "200", "expected=40320"], ["200", "400", "expected=80640"],
                          ["400", "550", "expected=80640"]])
        items = [line for line in lines if line[0] in ("note", "rest", "time", "clef")]
        self.assertEqual(items[0], ["clef", "101", "108", "1"])
        self.assertEqual(items[1], ["time", "110", "2", "4"])
        # The pickup's E4 on the bottom line of the staff at 100.
        self.assertEqual(items[2], ["note", "140", "140", "value=40320", "stem=up", "stemid=1", "stemlen=35",
                                    "onset=0", "at=0"])
        by_x = {}
        for item in items[3:]:
            by_x.setdefault(item[1], []).append(item)
        chord = by_x["220"]
        self.assertEqual(len(chord), 2)
        self.assertEqual(chord[0][4:7], chord[1][4:7])  # one stem
        self.assertIn("at=40320", chord[1])
        self.assertIn("beam=1:1", by_x["222"][0])
        self.assertIn("beam=3:1", by_x["260"][0])
        self.assertIn("onset=20160", by_x["260"][0])
        grace = [item for item in items if "grace" in item]
        self.assertEqual(len(grace), 1)
        self.assertEqual(grace[0][1], "210")
        self.assertIn("onset=0", grace[0])
        # The rest without x stands between the notes before and after it.
        rest = [item for item in items if item[0] == "rest" and "tuplet=3:2" in item][0]
        self.assertEqual(rest[1], "308")  # three fifths of the way from onset 3 to onset 8
        self.assertIn("onset=40320", rest)
        dotted = by_x["340"][0]
        self.assertIn("dots=1", dotted)
        self.assertIn("tuplet=3:2", dotted)
        self.assertIn("onset=53760", dotted)
        measure_rest = [item for item in items if item[0] == "rest" and "value=161280" in item][0]
        self.assertEqual(measure_rest[1:3], ["475", "120"])
        self.assertIn("at=120960", measure_rest)
        self.assertEqual(lines[-1], ["system", "0", "0"])

    def test_measures_can_be_cut(self):
        lines = self.describe("--measures", "1")
        self.assertEqual(len([line for line in lines if line[0] == "bar"]), 1)

    def test_bad_input_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            broken = os.path.join(folder, "broken.musicxml")
            with open(broken, "w") as f:
                f.write("<score-partwise><part>")
            timewise = os.path.join(folder, "timewise.musicxml")
            with open(timewise, "w") as f:
                f.write("<score-timewise/>")
            for path in (broken, timewise, os.path.join(folder, "missing.musicxml")):
                result = run(path)
                self.assertNotEqual(result.returncode, 0, path)
                self.assertIn("truth_description:", result.stderr)
                self.assertEqual(result.stdout, "")


if __name__ == "__main__":
    unittest.main()
