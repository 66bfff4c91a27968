#!/usr/bin/env python3
"""An orchestral tutti saved as WAV with the general-MIDI bank keeps its
headroom: twenty parts (woodwinds, brass, timpani, harp, strings, choir,
organ, piano) holding three-note chords forte for two bars, at the default
master volume, give no run of two or more full-scale samples and peak
below -1 dBFS; the same tutti fortissimo gives no run either. Skips (77)
without numpy or the bank.

    tutti_headroom_test.py KORVALIN_ENGINE
"""
import os
import sys
import tempfile
import wave

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TESTS)
sys.path.insert(0, os.path.join(os.path.dirname(TESTS), "bench"))
from fresh_home import run  # noqa: E402
from render_speed_score import pitch  # noqa: E402
from sound_files import missing_requirement  # noqa: E402

# (general-MIDI program 1-128, name, lowest key of the part's chord)
PARTS = [(74, "Flute", 72), (69, "Oboe", 67), (72, "Clarinet", 62), (71, "Bassoon", 48), (61, "Horn", 60),
         (57, "Trumpet", 67), (58, "Trombone", 55), (59, "Tuba", 36), (48, "Timpani", 41), (47, "Harp", 60),
         (41, "Violin I", 74), (41, "Violin II", 67), (42, "Viola", 60), (43, "Cello", 48), (44, "Contrabass", 36),
         (49, "Strings", 60), (53, "Choir", 64), (20, "Organ", 48), (1, "Piano", 60), (62, "Brass", 55)]
FULL_SCALE = 32767
PEAK_DBFS = -1.0


def tutti(dynamic):
    out = ["<?xml version='1.0' encoding='UTF-8'?>", "<score-partwise version='3.1'>", "<part-list>"]
    for i, (program, name, _) in enumerate(PARTS, 1):
        channel = (i - 1) % 15 + 1
        channel += channel >= 10  # channel 10 is the drums'
        out.append("<score-part id='P%d'><part-name>%s</part-name><score-instrument id='P%d-I1'><instrument-name>"
                   "%s</instrument-name></score-instrument><midi-instrument id='P%d-I1'><midi-channel>%d"
                   "</midi-channel><midi-program>%d</midi-program></midi-instrument></score-part>"
                   % (i, name, i, name, i, channel, program))
    out.append("</part-list>")
    for i, (_, _, low) in enumerate(PARTS, 1):
        out.append("<part id='P%d'>" % i)
        for bar in (1, 2):
            out.append("<measure number='%d'>" % bar)
            if bar == 1:
                out.append("<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type>"
                           "</time><clef><sign>%s</sign><line>%d</line></clef></attributes>"
                           % (("F", 4) if low < 55 else ("G", 2)))
                out.append("<direction><direction-type><dynamics><%s/></dynamics></direction-type></direction>"
                           % dynamic)
            for k, key in enumerate((low, low + 4, low + 7)):
                out.append("<note>%s%s<duration>4</duration><type>whole</type></note>"
                           % ("<chord/>" if k else "", pitch(key)))
            out.append("</measure>")
        out.append("</part>")
    out.append("</score-partwise>")
    return "\n".join(out) + "\n"


def longest_full_scale_run(points):
    import numpy
    full = numpy.abs(points) >= FULL_SCALE
    longest = run_length = 0
    for value in full:
        run_length = run_length + 1 if value else 0
        longest = max(longest, run_length)
    return longest


def main():
    engine = sys.argv[1]
    missing = missing_requirement(engine, modules=("numpy",))
    if missing:
        print("skipped: " + missing)
        return 77
    import numpy
    failures = []
    with tempfile.TemporaryDirectory() as home:
        for dynamic in ("f", "ff"):
            score, out = os.path.join(home, "tutti-%s.xml" % dynamic), os.path.join(home, "tutti-%s.wav" % dynamic)
            with open(score, "w", encoding="utf-8") as f:
                f.write(tutti(dynamic))
            result = run(engine, ["save", score, out], home)
            if result.returncode != 0:
                failures.append("save %s: %d %r" % (dynamic, result.returncode, result.stderr))
                continue
            with wave.open(out) as w:
                channels = w.getnchannels()
                points = numpy.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(int)
            peak = int(numpy.abs(points).max())
            peak_dbfs = 20 * numpy.log10(max(peak, 1) / 32768.0)
            longest = max(longest_full_scale_run(points[c::channels]) for c in range(channels))
            print("%s: peak %d (%.1f dBFS), longest full-scale run %d" % (dynamic, peak, peak_dbfs, longest))
            if peak < 3000:
                failures.append("%s: the tutti peaks at %d: nothing was heard" % (dynamic, peak))
            if longest >= 2:
                failures.append("%s: a run of %d full-scale samples" % (dynamic, longest))
            if dynamic == "f" and peak_dbfs > PEAK_DBFS:
                failures.append("f: peak %.1f dBFS, above %.1f dBFS" % (peak_dbfs, PEAK_DBFS))
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
