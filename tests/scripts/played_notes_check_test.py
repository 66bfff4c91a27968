#!/usr/bin/python3
"""The played-notes check's fair figure (tools/played_notes_check.py): a
strike of a key that a reference note of the same part still holds is
dropped on both sides, and nothing wider: not a strike at the note's very
end, nor in another part, nor of another key, nor one within the
tolerance of the held note's onset. Staves of a part are found in the
score, and the MIDI tracks before the staves' hold no notes.

    played_notes_check_test.py
"""
import os
import struct
import sys
import tempfile
import unittest
from fractions import Fraction

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TOP, "tools"))
import played_notes_check as check  # noqa: E402
from engrave_corpus import varlen_bytes  # noqa: E402

DIVISION = 480
A4, B4 = 69, 71


def midi(tracks):
    """A type 1 MIDI file of tracks, each a list of (quarter, on, key); an on's velocity is 64, and
    note-offs are written as note-ons of velocity 0 when on is None (ours writes 0x80, MuseScore 0x90)."""
    chunks = []
    for events in tracks:
        body, now = b"", 0
        for quarter, on, key in sorted(events, key=lambda e: (e[0], e[1] is True)):
            tick = int(quarter * DIVISION)
            status, velocity = (0x90, 64) if on else ((0x90, 0) if on is None else (0x80, 64))
            body += varlen_bytes(tick - now) + bytes([status, key, velocity])
            now = tick
        body += b"\x00\xff\x2f\x00"
        chunks.append(b"MTrk" + struct.pack(">I", len(body)) + body)
    return b"MThd" + struct.pack(">IHHH", 6, 1, len(chunks), DIVISION) + b"".join(chunks)


def note(track, start, end, key, off=False):
    return track, [(start, True, key), (end, off, key)]


def tracks_of(notes, count):
    tracks = [[] for _ in range(count)]
    for track, events in notes:
        tracks[track] += events
    return tracks


# MuseScore releases a note one 480th before its end.
EARLY = Fraction(1, 480)


class FairTest(unittest.TestCase):
    def spans(self, notes, parts, count):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "notes.mid")
            with open(path, "wb") as f:
                f.write(midi(tracks_of(notes, count)))
            return check.spans_of(path, parts)

    def test_strikes_inside_a_held_note(self):
        # Tracks 1 and 2 are the staves of part 0, track 3 a second part; track 0 is the tempo track.
        # (what, MuseScore's notes, ours, (onset, key) left of ours)
        parts = [0, 0, 1]
        held = note(1, 0, 4 - EARLY, A4)
        cases = [
            ("other voice, same staff", [held], [note(1, 0, 1, A4, None), note(1, 1, 4, A4, None)], [(0, A4)]),
            ("other staff of the part", [held], [note(1, 0, 1, A4), note(2, 1, 2, A4)], [(0, A4)]),
            ("at the note's end", [note(1, 0, 2 - EARLY, A4), note(1, 2, 3 - EARLY, A4)],
             [note(1, 0, 2, A4), note(1, 2, 3, A4)], [(0, A4), (2, A4)]),
            ("other part", [held, note(3, 1, 2 - EARLY, A4)], [note(1, 0, 4, A4), note(3, 1, 2, A4)],
             [(0, A4), (1, A4)]),
            ("other key", [held, note(1, 1, 2 - EARLY, B4)], [note(1, 0, 4, A4), note(1, 1, 2, B4)],
             [(0, A4), (1, B4)]),
            ("within the tolerance of the onset", [held], [note(2, Fraction(1, 16), 1, A4)],
             [(Fraction(1, 16), A4)]),
        ]
        for what, reference, ours, left in cases:
            with self.subTest(what):
                reference = self.spans(reference, parts, 4)
                # The reference's own notes stay as they are: MuseScore never strikes a held key.
                self.assertEqual(check.held_over(reference, reference), sorted({(s[0], s[3]) for s in reference}))
                self.assertEqual(check.held_over(self.spans(ours, parts, 4), reference), left)

    def test_tracks_before_the_staves(self):
        # Ours writes a tempo and a lyrics track before the staves: the first staff is track 2.
        spans = self.spans([note(2, 0, 1, A4), note(3, 0, 1, B4)], [0, 1], 4)
        self.assertEqual([(s[2], s[3]) for s in spans], [(0, A4), (1, B4)])
        # A score of fewer staves than the tracks' notes: the notes of no known part hold nothing.
        unknown = self.spans([note(1, 0, 4, A4), note(1, 1, 2, A4), note(2, 1, 2, B4)], [0], 3)
        self.assertEqual(sorted((s[0], s[2]) for s in unknown), [(0, -1), (1, -1), (1, 0)])
        self.assertEqual(check.held_over(unknown, unknown), [(0, A4), (1, A4), (1, B4)])

    def test_staff_parts(self):
        # (score text, part of every staff)
        cases = [
            ('<part id="P1"><measure/></part>', [0]),
            ('<part id="P1"><staves>2</staves></part><part id="P2"><staves>3</staves></part>', [0, 0, 1, 1, 1]),
            ('<part id="P1"></part><part id="P2"><staves>2</staves></part>', [0, 1, 1]),
            ("<score-partwise/>", []),
        ]
        for text, parts in cases:
            with self.subTest(text=text):
                self.assertEqual(check.staff_parts(text), parts)

    def test_missing_midi(self):
        # MuseScore writes no file for a score it cannot read: no notes, not an error.
        self.assertEqual(check.spans_of(os.path.join(tempfile.gettempdir(), "no-such-file.mid"), [0]), [])


if __name__ == "__main__":
    unittest.main()
