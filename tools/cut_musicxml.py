#!/usr/bin/env python3
"""Cuts a partwise MusicXML score to its first N measures in every part.

    tools/cut_musicxml.py IN.musicxml OUT.musicxml --measures 24 [--drop-empty-parts]

Made for MIDI files imported into MuseScore 3 (`mscore3 -o x.musicxml file.mid`),
which run to hundreds of bars: a short cut engraves in seconds and still shows
what an import prints. The last measure kept gets a final bar line; a part that
holds no note in the measures kept is left out with --drop-empty-parts (an
import can split one track into many parts, most of them rests).
"""
import argparse
import sys
import xml.etree.ElementTree as ET

HEADER = ('<?xml version="1.0" encoding="UTF-8"?>\n'
          '<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 3.1 Partwise//EN" '
          '"http://www.musicxml.org/dtds/partwise.dtd">\n')


def cut(root, measures, drop_empty):
    if root.tag != "score-partwise":
        raise ValueError(f"not a partwise score (root <{root.tag}>)")
    part_list = root.find("part-list")
    for part in root.findall("part"):
        kept = part.findall("measure")[:measures]
        for measure in part.findall("measure")[measures:]:
            part.remove(measure)
        has_notes = any(n.find("rest") is None for m in kept for n in m.iter("note"))
        if drop_empty and not has_notes:
            root.remove(part)
            if part_list is not None:
                for entry in part_list.findall("score-part"):
                    if entry.get("id") == part.get("id"):
                        part_list.remove(entry)
            continue
        if kept:
            last = kept[-1]
            for barline in last.findall("barline"):
                if barline.get("location", "right") == "right":
                    last.remove(barline)
            barline = ET.SubElement(last, "barline", location="right")
            ET.SubElement(barline, "bar-style").text = "light-heavy"
    if not root.findall("part"):
        raise ValueError("no part holds a note in the measures kept")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source")
    parser.add_argument("target")
    parser.add_argument("--measures", type=int, required=True)
    parser.add_argument("--drop-empty-parts", action="store_true")
    options = parser.parse_args()
    if options.measures < 1:
        parser.error("--measures must be 1 or more")
    try:
        tree = ET.parse(options.source)
        cut(tree.getroot(), options.measures, options.drop_empty_parts)
    except (OSError, ET.ParseError, ValueError) as error:
        print(f"cut_musicxml: {options.source}: {error}", file=sys.stderr)
        return 1
    ET.indent(tree)
    with open(options.target, "w", encoding="utf-8") as f:
        f.write(HEADER)
        f.write(ET.tostring(tree.getroot(), encoding="unicode"))
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
