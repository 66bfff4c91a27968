#!/usr/bin/env python3
"""Writes the render benchmark's score: SECONDS of music at 120 quarters a
minute for 16 general-MIDI parts, each playing chords of one to three notes
(about 30 notes sounding at once), drawn from a seeded generator so that
every run renders the same notes.

    render_speed_score.py OUT.xml [--seed N] [--seconds S]
"""
import argparse
import random

# One instrument of each general-MIDI family but percussion, as a band
# would have them: (program 1-128, name, lowest and highest MIDI key).
PARTS = [
    (1, "Piano", 48, 84), (5, "Electric Piano", 48, 79), (12, "Vibraphone", 53, 89), (17, "Organ", 36, 84),
    (25, "Guitar", 40, 76), (34, "Bass", 28, 55), (41, "Violin", 55, 93), (43, "Cello", 36, 69),
    (49, "Strings", 43, 84), (53, "Choir", 48, 79), (57, "Trumpet", 55, 82), (58, "Trombone", 40, 72),
    (66, "Alto Sax", 49, 80), (69, "Oboe", 58, 89), (74, "Flute", 60, 96), (89, "Pad", 36, 84),
]
STEPS = ["C", "C", "D", "D", "E", "F", "F", "G", "G", "A", "A", "B"]
ALTERS = [0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0]
# Durations in quarters a note may take; a bar of 4/4 is filled with them.
DURATIONS = [1, 1, 2, 2, 4]
TYPES = {1: "quarter", 2: "half", 4: "whole"}


def pitch(key):
    alter = "<alter>1</alter>" if ALTERS[key % 12] else ""
    return "<pitch><step>%s</step>%s<octave>%d</octave></pitch>" % (STEPS[key % 12], alter, key // 12 - 1)


def bar_notes(rng, low, high):
    """The notes of one bar: (duration, keys) filling four quarters."""
    notes, left = [], 4
    while left:
        duration = rng.choice([d for d in DURATIONS if d <= left])
        left -= duration
        if rng.random() < 0.1:
            notes.append((duration, []))  # a rest
            continue
        root = rng.randint(low, high - 7)
        count = rng.choice([1, 2, 2, 3])
        notes.append((duration, sorted({root + rng.choice([0, 3, 4, 7]) for _ in range(count)} | {root})))
    return notes


def score(seed, seconds):
    rng = random.Random(seed)
    bars = int(round(seconds / 2.0))  # 4/4 at 120: 2 s a bar
    out = ["<?xml version='1.0' encoding='UTF-8'?>", "<score-partwise version='3.1'>",
           "<work><work-title>Render benchmark</work-title></work>", "<part-list>"]
    for index, (program, name, _, _) in enumerate(PARTS, 1):
        # Channel 10 is the drums'; MusicXML has sixteen, so the last two
        # parts share one (the MIDI file and the render assign their own).
        channel = index if index < 10 else min(index + 1, 16)
        out.append("<score-part id='P%d'><part-name>%s</part-name><score-instrument id='P%d-I1'>"
                   "<instrument-name>%s</instrument-name></score-instrument><midi-instrument id='P%d-I1'>"
                   "<midi-channel>%d</midi-channel><midi-program>%d</midi-program><volume>70</volume>"
                   "</midi-instrument></score-part>" % (index, name, index, name, index, channel, program))
    out.append("</part-list>")
    for index, (_, _, low, high) in enumerate(PARTS, 1):
        out.append("<part id='P%d'>" % index)
        for bar in range(1, bars + 1):
            out.append("<measure number='%d'>" % bar)
            if bar == 1:
                out.append("<attributes><divisions>1</divisions><key><fifths>0</fifths></key>"
                           "<time><beats>4</beats><beat-type>4</beat-type></time>"
                           "<clef><sign>%s</sign><line>%d</line></clef></attributes>"
                           % (("F", 4) if high < 72 else ("G", 2)))
                out.append("<direction placement='above'><direction-type><metronome><beat-unit>quarter"
                           "</beat-unit><per-minute>120</per-minute></metronome></direction-type>"
                           "<sound tempo='120'/></direction>")
            for duration, keys in bar_notes(rng, low, high):
                if not keys:
                    out.append("<note><rest/><duration>%d</duration><type>%s</type></note>"
                               % (duration, TYPES[duration]))
                for i, key in enumerate(keys):
                    out.append("<note>%s%s<duration>%d</duration><type>%s</type></note>"
                               % ("<chord/>" if i else "", pitch(key), duration, TYPES[duration]))
            out.append("</measure>")
        out.append("</part>")
    out.append("</score-partwise>")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--seed", type=int, default=74)
    parser.add_argument("--seconds", type=float, default=300)
    arguments = parser.parse_args()
    with open(arguments.out, "w", encoding="utf-8") as f:
        f.write(score(arguments.seed, arguments.seconds))


if __name__ == "__main__":
    main()
