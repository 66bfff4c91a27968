#!/usr/bin/env python3
"""Real material through the chord grid's analysis and the ending texts.

For every cell of `scoredump --chord-grid FILE` whose sounding notes, read
from the file itself (notes that start before the cell's end and end after
its start), are exactly the three pitch classes of a major or minor triad,
the cell must name that triad's root and hold its third; at least 95 % of
such cells over all files must. For every file with <ending> elements,
each ending start's "expanded" text in the scoredump dump must hold its
number list, each number followed by ".".

    chord_grid_triads.py SCOREDUMP FILE.xml|FILE.mxl...
    chord_grid_triads.py SCOREDUMP --corpus FOLDER
    chord_grid_triads.py SCOREDUMP --bad-input FILE.xml
        wrong options and broken files end with a message and exit code 2
        or 1; CELLS cells split every bar evenly
"""
import json
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from musicxml_files import musicxml_files  # noqa: E402

QUARTER = 40320
STEPS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
REQUIRED = 0.95


def read_tree(path):
    if path.endswith(".mxl"):
        with zipfile.ZipFile(path) as archive:
            container = ET.fromstring(archive.read("META-INF/container.xml"))
            root = next(e for e in container.iter() if e.tag.endswith("rootfile"))
            return ET.fromstring(archive.read(root.get("full-path")))
    with open(path, "rb") as f:
        data = f.read()
    try:
        return ET.fromstring(data)
    except ET.ParseError:
        # Files that declare UTF-16 but hold UTF-8 with a byte-order mark.
        text = data.decode("utf-8-sig")
        return ET.fromstring(text[text.index("?>") + 2:] if text.startswith("<?xml") else text)


def sounding_notes(tree):
    """Per part, per measure index: (onset, end, pitch class) in quarters
    from the measure's start, the part's transposition applied."""
    parts = []
    for part in tree.iter("part"):
        divisions, chromatic = 1, 0
        measures = []
        for measure in part.findall("measure"):
            notes, position, last_onset = [], 0.0, 0.0
            for element in measure:
                if element.tag == "attributes":
                    divisions = int(float(element.findtext("divisions", str(divisions))))
                    transpose = element.find("transpose")
                    if transpose is not None:
                        chromatic = int(transpose.findtext("chromatic", "0")) + 12 * int(
                            transpose.findtext("octave-change", "0"))
                elif element.tag == "backup":
                    position -= float(element.findtext("duration", "0")) / divisions
                elif element.tag == "forward":
                    position += float(element.findtext("duration", "0")) / divisions
                elif element.tag == "note":
                    if element.find("grace") is not None:
                        continue
                    duration = float(element.findtext("duration", "0")) / divisions
                    onset = last_onset if element.find("chord") is not None else position
                    pitch = element.find("pitch")
                    if pitch is not None and element.find("cue") is None:
                        pc = STEPS[pitch.findtext("step")] + int(float(pitch.findtext("alter", "0"))) + chromatic
                        notes.append((onset, onset + duration, pc % 12))
                    if element.find("chord") is None:
                        last_onset = position
                        position += duration
            measures.append(notes)
        parts.append(measures)
    return parts


def triad(classes):
    """(root, third) of a major or minor triad made of exactly these three
    pitch classes; None otherwise."""
    if len(classes) != 3:
        return None
    for root in classes:
        intervals = {(c - root) % 12 for c in classes}
        if intervals == {0, 4, 7}:
            return root, 4
        if intervals == {0, 3, 7}:
            return root, 3
    return None


def check_cells(scoredump, path):
    out = subprocess.run([scoredump, "--chord-grid", path], capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        return None, f"{path}: scoredump --chord-grid exited {out.returncode}: {out.stderr.strip()}"
    grid = json.loads(out.stdout)["grid"]
    parts = sounding_notes(read_tree(path))
    named, total, misses = 0, 0, []
    for line in grid:
        bar = line["bar"]
        if not line["cells"]:
            continue
        bar_start = line["cells"][0]["start"]
        for cell in line["cells"]:
            start = (cell["start"] - bar_start) / QUARTER
            end = (cell["end"] - bar_start) / QUARTER
            classes = set()
            for measures in parts:
                if bar < len(measures):
                    classes |= {pc for onset, stop, pc in measures[bar] if onset < end and stop > start}
            expected = triad(classes)
            if expected is None:
                continue
            total += 1
            if cell["root"] == expected[0] and expected[1] in cell["intervals"]:
                named += 1
            else:
                misses.append(f"bar {bar} cell {cell['start']}: {sorted(classes)} named {cell['name']!r}")
    return (named, total, misses), None


def ending_numbers(tree):
    found = []
    for ending in tree.iter("ending"):
        if ending.get("type") == "start":
            numbers = [n.strip() for n in ending.get("number", "").replace(",", " ").split() if n.strip()]
            found.append("".join(n + "." for n in numbers))
    return found


def check_endings(scoredump, path):
    wanted = ending_numbers(read_tree(path))
    if not wanted:
        return []
    out = subprocess.run([scoredump, path], capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        return [f"{path}: scoredump exited {out.returncode}"]
    shown = [m["expanded"] for m in json.loads(out.stdout)["marks"] if m["kind"] == 11]
    errors = []
    if len(shown) != len(wanted):
        errors.append(f"{path}: {len(wanted)} endings in the file, {len(shown)} ending marks")
    for text, numbers in zip(shown, wanted):
        if numbers not in text:
            errors.append(f"{path}: ending {numbers!r} shown as {text!r}")
    return errors


def check_bad_input(scoredump, path):
    errors = []
    with tempfile.TemporaryDirectory() as folder:
        with open(path, "rb") as f:
            whole = f.read()
        cut = os.path.join(folder, "cut.xml")
        with open(cut, "wb") as f:
            f.write(whole[: len(whole) // 3])
        empty = os.path.join(folder, "empty.xml")
        open(empty, "wb").close()
        cases = [
            ([], 2), ([path, "0"], 2), ([path, "17"], 2), ([path, "x"], 2), ([path, "4x"], 2), ([path, ""], 2),
            ([path, "4", "4"], 2), ([os.path.join(folder, "missing.xml")], 1), ([cut], 1), ([empty], 1),
        ]
        for options, code in cases:
            out = subprocess.run([scoredump, "--chord-grid"] + options, capture_output=True, text=True, timeout=60)
            if out.returncode != code or not out.stderr.strip():
                errors.append(f"--chord-grid {options}: exit {out.returncode}, wanted {code} with a message")
    out = subprocess.run([scoredump, "--chord-grid", path, "16"], capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        return errors + [f"--chord-grid {path} 16: exit {out.returncode}"]
    grid = json.loads(out.stdout)["grid"]
    for line in grid:
        cells = line["cells"]
        ends = [c["start"] for c in cells[1:]] == [c["end"] for c in cells[:-1]]
        lengths = {c["end"] - c["start"] for c in cells}
        if len(cells) != 16 or not ends or len(lengths) != 1:
            errors.append(f"bar {line['bar']}: {len(cells)} cells, not 16 even ones")
    return errors


def main(arguments):
    if len(arguments) < 2:
        print(__doc__)
        return 2
    scoredump = arguments[0]
    if arguments[1] == "--bad-input" and len(arguments) == 3:
        errors = check_bad_input(scoredump, arguments[2])
        for error in errors:
            print("FAIL:", error)
        return 1 if errors else 0
    files = musicxml_files(arguments[1:])
    if files is None:
        return 0
    named = total = 0
    errors = []
    for path in files:
        result, error = check_cells(scoredump, path)
        if error:
            errors.append(error)
            continue
        n, t, misses = result
        named += n
        total += t
        print(f"{os.path.basename(path)}: {n}/{t} triad cells named")
        for miss in misses[:3]:
            print("   ", miss)
        errors += check_endings(scoredump, path)
    share = named / total if total else 1.0
    print(f"triad cells named: {named}/{total} = {share:.3f}")
    if total == 0:
        errors.append("no triad cell in the files")
    elif share < REQUIRED:
        errors.append(f"only {share:.3f} of the triad cells named, {REQUIRED} wanted")
    for error in errors:
        print("FAIL:", error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
