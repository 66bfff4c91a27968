#!/usr/bin/env python3
"""The sung syllables of a MusicXML score, one line per part and verse:
"<part id> <verse number> <syllable> <syllable> ...", in score order (the
texts of each <lyric> joined). Writes the lyric truths of the word pass's
real-material test:

    truth_lyrics.py SCORE.musicxml > tests/fixtures/lyrics/PIECE.lyrics.txt
"""
import sys
import xml.etree.ElementTree as ET


def main(path):
    root = ET.parse(path).getroot()
    for part in root.findall("part"):
        verses = {}
        for note in part.iter("note"):
            for lyric in note.findall("lyric"):
                text = "".join(t.text or "" for t in lyric.findall("text")).replace(" ", "_")
                verses.setdefault(lyric.get("number", "1"), []).append(text)
        for number in sorted(verses, key=int):
            print(part.get("id"), number, " ".join(verses[number]))


if __name__ == "__main__":
    main(sys.argv[1])
