#!/usr/bin/env python3
"""Real material through the played-bar order: a MusicXML file (.xml, or
.mxl read with zipfile) becomes a scoredump script of its bars and of the
marks its barlines and <sound> jumps make (repeats with their times,
endings with their numbers, segno, coda, To Coda, Dal Segno, Da Capo,
Fine), and the order `scoredump --script` prints must equal the order this
script reads from the file the way a player plays it.

    played_order_scripts.py --scoredump PROGRAM FILE...   the check
    played_order_scripts.py --script FILE                 print one script
    played_order_scripts.py --shrink IN OUT               keep what the checks
                                                          read (how the fixtures
                                                          were made)
"""
import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import musicxml_scripts  # noqa: E402

# Templates of the mark table.
START_BAR_LINE, FINAL, REPEAT_START, REPEAT_END, DOUBLE = 1, 2, 3, 4, 6
ENDING_START, ENDING_END, SEGNO, CODA, FINE, TO_CODA = 9, 10, 11, 12, 13, 14
DA_CAPO, DAL_SEGNO = 15, 16
# Elements the played order reads, kept by --shrink beside the notes.
KEPT = musicxml_scripts.KEPT | {"barline", "bar-style", "repeat", "ending", "direction", "sound"}
KEPT_ATTRIBUTES = {"id", "implicit", "number", "location", "direction", "times", "type", "segno", "coda",
                   "tocoda", "dalsegno", "dacapo", "fine"}


def read_bars(path):
    """Per measure of the first part: what its barlines and sounds say."""
    part = musicxml_scripts.read_root(path).find("part")
    bars = []
    for measure in part.findall("measure"):
        bar = {"forward": False, "backward": None, "ending_start": None, "ending_stop": False,
               "style": None, "sounds": set()}
        for barline in measure.iter("barline"):
            repeat = barline.find("repeat")
            if repeat is not None and repeat.get("direction") == "forward":
                bar["forward"] = True
            if repeat is not None and repeat.get("direction") == "backward":
                bar["backward"] = int(repeat.get("times", "2"))
            ending = barline.find("ending")
            if ending is not None and ending.get("type") == "start":
                bar["ending_start"] = sorted(int(n) for n in ending.get("number").replace(" ", "").split(",") if n)
            if ending is not None and ending.get("type") in ("stop", "discontinue"):
                bar["ending_stop"] = True
            if barline.get("location", "right") == "right" and barline.findtext("bar-style"):
                bar["style"] = barline.findtext("bar-style")
        for sound in measure.iter("sound"):
            for jump in ("segno", "coda", "tocoda", "dalsegno", "dacapo", "fine"):
                if sound.get(jump) is not None:
                    bar["sounds"].add(jump)
        bars.append(bar)
    return bars


def mark_lines(bars):
    """The marks an importer makes of the file, as script lines."""
    every = set().union(*(b["sounds"] for b in bars))
    al = " al 1" if "tocoda" in every else " al 2" if "fine" in every else ""
    lines = []
    for i, b in enumerate(bars):
        if b["forward"]:
            lines.append(f"mark {REPEAT_START} {i}")
        if b["ending_start"]:
            lines.append(f"mark {ENDING_START} {i} passes {','.join(map(str, b['ending_start']))}")
        if "segno" in b["sounds"]:
            lines.append(f"mark {SEGNO} {i}")
        if "coda" in b["sounds"]:
            lines.append(f"mark {CODA} {i}")
        if "fine" in b["sounds"]:
            lines.append(f"mark {FINE} {i} end")
        if "tocoda" in b["sounds"]:
            lines.append(f"mark {TO_CODA} {i} end")
        if "dalsegno" in b["sounds"]:
            lines.append(f"mark {DAL_SEGNO} {i} end{al}")
        if "dacapo" in b["sounds"]:
            lines.append(f"mark {DA_CAPO} {i} end{al}")
        if b["ending_stop"]:
            lines.append(f"mark {ENDING_END} {i} end")
        if b["backward"] is not None:
            lines.append(f"mark {REPEAT_END} {i} end count {b['backward'] - 1}")
        elif b["style"] == "light-heavy" and i == len(bars) - 1:
            lines.append(f"mark {FINAL} {i} end")
        elif b["style"] == "light-light":
            lines.append(f"mark {DOUBLE} {i} end")
    return lines


def expected_order(bars):
    """The bars as a player plays them: each repeat as often as its times say,
    the ending whose number is the pass; after a D.S. or D.C. no more repeats,
    the last ending of a group, and To Coda and Fine taken."""
    order = []
    i, start, repeat_pass = 0, 0, 1
    played_repeat = {}
    jumped = False
    taken = set()
    segno = next((k for k, b in enumerate(bars) if "segno" in b["sounds"]), None)
    coda = next((k for k, b in enumerate(bars) if "coda" in b["sounds"]), None)
    while 0 <= i < len(bars) and len(order) < 20000:
        b = bars[i]
        if b["forward"] and not jumped and i != start:
            start, repeat_pass = i, 1
        if b["ending_start"]:
            wanted = max(n for k in ending_group(bars, i) for n in bars[k]["ending_start"]) if jumped else repeat_pass
            if wanted not in b["ending_start"]:
                i = after_ending(bars, i)
                continue
        order.append(i)
        if jumped and "tocoda" in b["sounds"] and coda is not None:
            i = coda
            continue
        if jumped and "fine" in b["sounds"]:
            break
        if not jumped and i not in taken and ("dacapo" in b["sounds"] or
                                              ("dalsegno" in b["sounds"] and segno is not None)):
            taken.add(i)
            jumped, i = True, 0 if "dacapo" in b["sounds"] else segno
            continue
        if b["backward"] is not None and not jumped:
            done = played_repeat.get(i, 0)
            if done < b["backward"] - 1:
                played_repeat[i] = done + 1
                repeat_pass += 1
                i = start
                continue
            played_repeat[i] = 0
            repeat_pass = 1
            start = i + 1
        if b["style"] == "light-heavy" and i == len(bars) - 1:
            break
        i += 1
    return order


def after_ending(bars, i):
    """The bar after the ending that starts at bar i, or the next ending."""
    k = i + 1
    while k < len(bars) and not bars[k - 1]["ending_stop"] and not bars[k]["ending_start"]:
        k += 1
    return k


def ending_group(bars, i):
    """The ending starts that follow one another around the one at bar i."""
    first = i
    while True:
        before = [j for j in range(first) if bars[j]["ending_start"] and after_ending(bars, j) == first]
        if not before:
            break
        first = before[-1]
    group = [first]
    while group[-1] < len(bars):
        k = after_ending(bars, group[-1])
        if k >= len(bars) or not bars[k]["ending_start"]:
            break
        group.append(k)
    return group


def make_script(path):
    measures, _ = musicxml_scripts.read_score(path, musicxml_scripts.read_root(path))
    bars = read_bars(path)
    assert len(measures) == len(bars), f"{path}: parts disagree on the measure count"
    lines = [f"time {i} {num} {den}" for i, (num, den, _) in enumerate(measures)]
    return "\n".join(lines + mark_lines(bars)) + "\n", measures, bars


def check(program, path):
    script, measures, bars = make_script(path)
    dump, failure = musicxml_scripts.run_script(program, script, path)
    if failure:
        return [failure]
    played = dump["played"]
    got = [e["bar"] for e in played] if played is not None else list(range(len(bars)))
    want = expected_order(bars)
    errors = []
    if got != want:
        errors.append(f"{path}: played {runs(got)}, expected {runs(want)}")
    # Played time runs on without gaps; each entry starts its bar in the score.
    starts = [0]
    for _, _, length in measures:
        starts.append(starts[-1] + length)
    t = 0
    for e in played or []:
        if (e["start"], e["scoreStart"]) != (t, starts[e["bar"]]):
            errors.append(f"{path}: entry of bar {e['bar']} at {e['start']}/{e['scoreStart']}, "
                          f"expected {t}/{starts[e['bar']]}")
            break
        t += measures[e["bar"]][2]
    print(f"{path}: {len(bars)} bars, {len(dump['marks'])} marks, played {runs(got)}, {len(errors)} errors")
    return errors


def runs(bars):
    """1-based ranges, as the text form of a played order."""
    out = []
    for b in bars:
        if out and out[-1][1] + 1 == b:
            out[-1][1] = b
        else:
            out.append([b, b])
    return ",".join(f"{a + 1}-{z + 1}" if z > a else f"{a + 1}" for a, z in out)


def shrink(source, target):
    root = musicxml_scripts.read_root(source)

    musicxml_scripts.prune(root, KEPT, KEPT_ATTRIBUTES)
    # A direction that kept nothing but its sound keeps only that.
    for measure in root.iter("measure"):
        for direction in list(measure.findall("direction")):
            if direction.find("sound") is None:
                measure.remove(direction)
    musicxml_scripts.type_directions(root)
    ET.ElementTree(root).write(target, encoding="UTF-8", xml_declaration=True)


def main(argv):
    return musicxml_scripts.command_line(argv, shrink, lambda path: make_script(path)[0], check)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
