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

# What the print shows where the truth writes it otherwise, in 3/8: two
# voices doubling a beamed group in unison (one printed stem), a rest whose
# x stands an onset early, a group doubled only in part, and rests of the
# whole bar beside voices stemmed up and down.
PRINTED = """<?xml version="1.0"?>
<score-partwise><part-list><score-part id="P1"/></part-list><part id="P1">
<measure number="1" width="100">
 <attributes><divisions>4</divisions><time><beats>3</beats><beat-type>8</beat-type></time>
  <clef><sign>G</sign><line>2</line></clef></attributes>
 %(group1)s
 <backup><duration>6</duration></backup>
 %(group3)s
 <backup><duration>6</duration></backup>
 <note default-x="10"><pitch><step>B</step><octave>3</octave></pitch><duration>4</duration><voice>2</voice>
  <type>quarter</type><stem>down</stem></note>
 <note default-x="62"><rest/><duration>2</duration><voice>2</voice><type>eighth</type></note>
</measure>
<measure number="2" width="100">
 %(plain1)s
 <backup><duration>6</duration></backup>
 %(plain3)s
 <backup><duration>6</duration></backup>
 <note default-x="41"><rest/><duration>6</duration><voice>2</voice><type>whole</type></note>
</measure>
<measure number="3" width="100">
 <note default-x="41"><rest/><duration>6</duration><voice>1</voice><type>whole</type></note>
 <backup><duration>6</duration></backup>
 <note default-x="20"><pitch><step>D</step><octave>4</octave></pitch><duration>4</duration><voice>2</voice>
  <type>quarter</type><stem>down</stem></note>
 <note default-x="20"><chord/><pitch><step>A</step><octave>4</octave></pitch><duration>4</duration>
  <voice>2</voice><type>quarter</type><stem>down</stem></note>
 <note default-x="73"><pitch><step>D</step><octave>4</octave></pitch><duration>2</duration><voice>2</voice>
  <type>eighth</type><stem>down</stem></note>
</measure>
</part></score-partwise>
"""


def beamed(voice, notes):
    """Three beamed notes of one voice: (x, step, octave, type, dots, duration)."""
    states = ["begin", "continue", "end"]
    return "".join(
        '<note default-x="%d"><pitch><step>%s</step><octave>%d</octave></pitch><duration>%d</duration>'
        '<voice>%d</voice><type>%s</type>%s<stem>up</stem><beam number="1">%s</beam></note>'
        % (x, step, octave, duration, voice, kind, "<dot/>" * dots, state)
        for (x, step, octave, kind, dots, duration), state in zip(notes, states))


DOTTED_GROUP = [(10, "E", 5, "eighth", 1, 3), (61, "C", 5, "16th", 0, 1), (82, "D", 5, "eighth", 0, 2)]
PLAIN_GROUP = [(10, "G", 4, "eighth", 0, 2), (40, "A", 4, "eighth", 0, 2), (70, "B", 4, "eighth", 0, 2)]
PRINTED_SCORE = PRINTED % {
    "group1": beamed(1, DOTTED_GROUP), "group3": beamed(3, DOTTED_GROUP),
    "plain1": beamed(1, PLAIN_GROUP), "plain3": beamed(3, PLAIN_GROUP[:2] + [(70, "C", 5, "eighth", 0, 2)]),
}


def run(path, *options):
    return subprocess.run([sys.executable, SCRIPT, path, *options], capture_output=True, text=True)


class TruthDescription(unittest.TestCase):
    def test_corpus_truth_gives_the_committed_description(self):
        result = run(os.path.join(FIXTURES, "Saltarello.truth.musicxml"))
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(FIXTURES, "Saltarello.txt"), encoding="utf-8") as committed:
            self.assertEqual(result.stdout, committed.read())

    def describe(self, *options, score=SCORE):
        with tempfile.NamedTemporaryFile("w", suffix=".musicxml", delete=False) as f:
            f.write(score)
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

    def printed_items(self):
        """Per measure, its notes and rests as word lists."""
        measures = []
        for line in self.describe(score=PRINTED_SCORE):
            if line[0] == "bar":
                measures.append([])
            elif line[0] in ("note", "rest"):
                measures[-1].append(line)
        return measures

    @staticmethod
    def word(item, name):
        return next((w.split("=", 1)[1] for w in item if w.startswith(name + "=")), None)

    def test_a_unison_of_two_voices_stands_on_one_stem(self):
        first, second, _ = self.printed_items()
        for x in ("110", "161", "182"):
            up = [item for item in first if item[0] == "note" and item[1] == x and "stem=up" in item]
            self.assertEqual(len(up), 2, x)
            self.assertEqual(self.word(up[0], "stemid"), self.word(up[1], "stemid"), x)
            self.assertEqual(self.word(up[0], "beam"), self.word(up[1], "beam"), x)
            self.assertEqual(self.word(up[0], "onset"), self.word(up[1], "onset"), x)
        dotted = [item for item in first if item[1] == "110" and "stem=up" in item]
        self.assertTrue(all("dots=1" in item for item in dotted))
        # A group the other voice leaves on its last note is printed twice.
        starts = [item for item in second if item[0] == "note" and item[1] == "210"]
        self.assertEqual(len(starts), 2)
        self.assertNotEqual(self.word(starts[0], "stemid"), self.word(starts[1], "stemid"))
        self.assertNotEqual(self.word(starts[0], "beam"), self.word(starts[1], "beam"))

    def test_a_rest_stands_in_the_column_of_its_onset(self):
        first, second, third = self.printed_items()
        rest = [item for item in first if item[0] == "rest"][0]
        self.assertEqual(rest[1], "182")  # with the notes of its onset, not at the truth's 162
        self.assertEqual(self.word(rest, "onset"), "40320")
        # A rest of the whole bar keeps its place in the middle.
        self.assertEqual([item for item in second if item[0] == "rest"][0][1], "241")
        self.assertEqual([item for item in third if item[0] == "rest"][0][1], "341")

    def test_a_rest_of_the_whole_bar_stands_clear_of_the_voice_beside_it(self):
        _, second, third = self.printed_items()
        # The staff spans 100 to 140: below the voices stemmed up, above the
        # chords stemmed down.
        self.assertEqual([item for item in second if item[0] == "rest"][0][2], "150")
        self.assertEqual([item for item in third if item[0] == "rest"][0][2], "90")
        # Alone in its bar, a rest without a place stays on the middle line.
        lines = self.describe()
        measure_rest = [item for item in lines if item[0] == "rest" and "value=161280" in item][0]
        self.assertEqual(measure_rest[2], "120")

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
