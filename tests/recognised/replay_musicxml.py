#!/usr/bin/env python3
"""Replays the time cursor of every measure of MusicXML files as a reader
does (notes and forwards move it on, backups move it back, chord members
and grace notes hold it) and checks it never leaves 0 to the measure's
length, the length being the duration of the time signature in force.
Exit 0 when every file passes, 1 otherwise.

    replay_musicxml.py FILE...
"""
import sys
import xml.etree.ElementTree as ET


def measure_length(divisions, beats, beat_type):
    return divisions * 4 * beats // beat_type


def replay(path):
    problems = []
    root = ET.parse(path).getroot()
    for part in root.findall("part"):
        divisions, beats, beat_type = 1, 4, 4
        for measure in part.findall("measure"):
            cursor = 0
            for element in measure:
                if element.tag == "attributes":
                    if element.find("divisions") is not None:
                        divisions = int(element.findtext("divisions"))
                    time = element.find("time")
                    if time is not None:
                        beats = sum(int(b.text) for b in time.findall("beats"))
                        beat_type = int(time.findall("beat-type")[0].text)
                    continue
                duration = int(element.findtext("duration") or 0)
                if element.tag == "backup":
                    cursor -= duration
                elif element.tag == "forward":
                    cursor += duration
                elif element.tag == "note":
                    if element.find("grace") is not None or element.find("chord") is not None:
                        continue
                    cursor += duration
                else:
                    continue
                length = measure_length(divisions, beats, beat_type)
                if cursor < 0 or cursor > length:
                    problems.append(f"{path}: part {part.get('id')} measure {measure.get('number')}: "
                                    f"cursor {cursor} outside 0..{length}")
    return problems


def main(paths):
    problems = [p for path in paths for p in replay(path)]
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
