#!/usr/bin/env python3
"""Real material through the note figures: MusicXML files become scoredump
scripts (as tests/engine_model/musicxml_scripts.py makes them), and for
every note that fits its bar, the first figure that scoredump prints must
be the file's written value: its <type>, its <dot> count and its tuplet
ratio (0x23 for 3:2 and 6:4 <time-modification>, else 0x11).

    figure_scripts.py --scoredump PROGRAM FILE.xml...   the check
    figure_scripts.py --script FILE.xml                 print one script
    figure_scripts.py --shrink IN.xml OUT.xml           keep only what the
                                                        check reads
"""
import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "engine_model"))
import musicxml_scripts as mx  # noqa: E402

TYPES = {"long": 645120, "breve": 322560, "whole": 161280, "half": 80640, "quarter": 40320,
         "eighth": 20160, "16th": 10080, "32nd": 5040, "64th": 2520, "128th": 1260,
         "256th": 630, "512th": 315}
TRIPLETS = {(3, 2), (6, 4)}
KEPT = mx.KEPT | {"type", "dot", "time-modification", "actual-notes", "normal-notes"}


def written_values(path):
    """Bars, events, and the written (plain value, dots, ratio) of each
    pitched note event that has a <type>."""
    written = {}

    def on_note(event, element):
        kind = element.findtext("type")
        if event[2] < 0 or kind not in TYPES:
            return
        modification = element.find("time-modification")
        ratio = 0x11
        if modification is not None:
            actual = int(modification.findtext("actual-notes", "1"))
            normal = int(modification.findtext("normal-notes", "1"))
            if (actual, normal) in TRIPLETS:
                ratio = 0x23
        written[event] = (TYPES[kind], len(element.findall("dot")), ratio)

    bars, events = mx.read_score(path, on_note=on_note)
    return bars, events, written


def check(program, path):
    bars, events, written = written_values(path)
    script, keys = mx.make_script(bars, events)
    dump, failure = mx.run_script(program, script, path)
    if failure:
        return [failure]
    ends = []
    start = 0
    for _, _, length in bars:
        start += length
        ends.append(start)
    errors = []
    checked = 0
    for s, key in enumerate(keys):
        objects = {(o["start"], o["pitch"], o["duration"]): o for o in dump["staves"][s]["objects"]}
        for event, want in written.items():
            k, t, pitch, duration = event
            if k != key:
                continue
            bar_end = next((e for e in ends if e > t), None)
            if bar_end is None or t + duration > bar_end:
                continue
            o = objects.get((t, pitch, duration))
            if o is None:
                errors.append(f"{path}: staff {key}: no object for {(t, pitch, duration)}")
                continue
            checked += 1
            if tuple(o["figure"]) != want:
                errors.append(f"{path}: staff {key}: note {(t, pitch, duration)} shown as {o['figure']}, "
                              f"written {list(want)}")
    print(f"{path}: {checked} notes checked, {len(errors)} errors")
    if checked == 0:
        errors.append(f"{path}: no note to check")
    return errors


def shrink(source, target):
    root = mx.read_root(source)
    mx.prune(root, KEPT, ("id", "implicit", "number"))
    ET.ElementTree(root).write(target, encoding="UTF-8", xml_declaration=True)


def main(argv):
    return mx.command_line(argv, shrink, lambda path: mx.make_script(*mx.read_score(path))[0], check)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
