#!/usr/bin/env python3
"""Real material through the tempo map: every `<sound tempo>` of a MusicXML
file becomes a tempo mark of a scoredump script (at its measure's start,
from the bar lengths the file gives, plus its offset in the measure), and
the "tempoMap" that `scoredump --script` prints must hold each of them as
a point at its tick within 0.01, or the score's own tempo at tick 0.

    tempo_map_scripts.py --scoredump PROGRAM FILE...   the check
    tempo_map_scripts.py --script FILE                 print one script
    tempo_map_scripts.py --shrink IN OUT               keep what the check
                                                       reads (how the
                                                       fixtures were made)
"""
import os
import sys
import xml.etree.ElementTree as ET
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import musicxml_scripts  # noqa: E402

QUARTER = musicxml_scripts.QUARTER
KEPT = musicxml_scripts.KEPT | {"direction", "sound"}
KEPT_ATTRIBUTES = {"id", "implicit", "number", "tempo"}


def read_tempos(path):
    """The file's tempo changes as sorted, distinct (tick, quarters per minute)."""
    root = musicxml_scripts.read_root(path)
    bars, _ = musicxml_scripts.read_score(path, root)
    starts = [0]
    for _, _, length in bars:
        starts.append(starts[-1] + length)
    tempos = set()
    for part in root.findall("part"):
        divisions = 1
        for index, measure in enumerate(part.findall("measure")):
            t = Fraction(0)
            for element in measure:
                if element.tag == "attributes" and element.find("divisions") is not None:
                    divisions = int(element.find("divisions").text)
                elif element.tag in ("backup", "forward"):
                    ticks = Fraction(int(element.find("duration").text) * QUARTER, divisions)
                    t += -ticks if element.tag == "backup" else ticks
                elif element.tag == "note":
                    if element.find("grace") is None and element.find("chord") is None:
                        t += Fraction(int(element.find("duration").text) * QUARTER, divisions)
                sounds = [element] if element.tag == "sound" else element.findall("sound")
                for sound in sounds:
                    if sound.get("tempo") is not None:
                        tick = starts[index] + t
                        assert tick.denominator == 1, f"{path}: a tempo at {tick} ticks"
                        tempos.add((int(tick), float(sound.get("tempo"))))
    return sorted(tempos)


def make_script(path):
    bars, _ = musicxml_scripts.read_score(path)
    lines = [f"time {i} {num} {den}" for i, (num, den, _) in enumerate(bars)]
    lines.append("staff 0")
    lines += [f"tempo {tick} {tempo!r}" for tick, tempo in read_tempos(path)]
    return "\n".join(lines) + "\n"


def check(program, path):
    tempos = read_tempos(path)
    dump, failure = musicxml_scripts.run_script(program, make_script(path), path)
    if failure:
        return [failure]
    errors = []
    for tick, tempo in tempos:
        at_tick = [e["tempo"] for e in dump["tempoMap"] if e["tick"] == tick]
        if any(abs(t - tempo) <= 0.01 for t in at_tick):
            continue
        if tick == 0 and abs(dump["tempo"] - tempo) <= 0.01:
            continue
        errors.append(f"{path}: tempo {tempo} at tick {tick}: the map has {at_tick or 'no point'} there")
    print(f"{path}: {len(tempos)} tempo changes, {len(dump['tempoMap'])} map points, {len(errors)} errors")
    return errors


def shrink(source, target):
    root = musicxml_scripts.read_root(source)

    musicxml_scripts.prune(root, KEPT, KEPT_ATTRIBUTES)
    musicxml_scripts.type_directions(root)
    ET.ElementTree(root).write(target, encoding="UTF-8", xml_declaration=True)


if __name__ == "__main__":
    sys.exit(musicxml_scripts.command_line(sys.argv[1:], shrink, make_script, check))
