#!/usr/bin/env python3
"""Real material through the score model: MusicXML files become scoredump
scripts (each measure's time signature, pickups at their real length, each
part/staff/voice its own staff, every note and rest at its time), and the
JSON that `scoredump --script` prints must hold every bar at the running
sum of the measure lengths and every note at the file's start, pitch and
duration, as this script reads the file.

    musicxml_scripts.py --scoredump PROGRAM FILE.xml...   the check
    musicxml_scripts.py --script FILE.xml                 print one script
    musicxml_scripts.py --shrink IN.xml OUT.xml           keep only what the
                                                          check reads (how the
                                                          fixtures were made)
"""
import json
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile
from fractions import Fraction

WHOLE = 161280
QUARTER = 40320
STEPS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
# What the check reads; everything else is dropped by --shrink.
KEPT = {"score-partwise", "part-list", "score-part", "part-name", "part", "measure", "attributes",
        "divisions", "time", "beats", "beat-type", "staves", "note", "pitch", "step", "alter",
        "octave", "rest", "unpitched", "display-step", "display-octave", "duration", "chord",
        "grace", "cue", "voice", "staff", "backup", "forward"}


def read_bytes(path):
    """The score's bytes; an .mxl container gives its root file."""
    if path.endswith(".mxl"):
        with zipfile.ZipFile(path) as z:
            container = ET.fromstring(z.read("META-INF/container.xml"))
            rootfile = next(e for e in container.iter() if e.tag.endswith("rootfile"))
            return z.read(rootfile.get("full-path"))
    with open(path, "rb") as f:
        return f.read()


def read_root(path):
    data = read_bytes(path)
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    # Two published files declare UTF-16 but hold UTF-8.
    data = data.replace(b'encoding="UTF-16"', b'encoding="UTF-8"')
    return ET.fromstring(data)


def signature_of(length, beats, beat_type):
    """NUM DEN whose bar lasts `length` ticks, the written ones when they fit."""
    if beats * WHOLE // beat_type == length and beats * WHOLE % beat_type == 0:
        return beats, beat_type
    den = beat_type
    while den <= 1024:
        if length * den % WHOLE == 0:
            return length * den // WHOLE, den
        den *= 2
    raise ValueError(f"no signature lasts {length} ticks")


def read_score(path, root=None, on_note=None):
    """Bars as (num, den, length) and notes as (staff key, start, pitch, duration);
    on_note, when given, sees each event with its <note> element."""
    root = read_root(path) if root is None else root
    parts = root.findall("part")
    bars = None
    events = []
    for part in parts:
        part_id = part.get("id")
        divisions = 1
        beats, beat_type = 4, 4
        bar_start = 0
        part_bars = []
        for index, measure in enumerate(part.findall("measure")):
            t = 0
            reached = 0
            last_start = 0
            for element in measure:
                if element.tag == "attributes":
                    if element.find("divisions") is not None:
                        divisions = int(element.find("divisions").text)
                    time = element.find("time")
                    if time is not None and time.find("beats") is not None:
                        beats = int(time.find("beats").text)
                        beat_type = int(time.find("beat-type").text)
                elif element.tag in ("backup", "forward"):
                    ticks = Fraction(int(element.find("duration").text) * QUARTER, divisions)
                    t += -ticks if element.tag == "backup" else ticks
                    reached = max(reached, t)
                elif element.tag == "note":
                    if element.find("grace") is not None:
                        continue
                    duration = Fraction(int(element.find("duration").text) * QUARTER, divisions)
                    assert duration.denominator == 1, f"{path}: a duration of {duration} ticks"
                    start = last_start if element.find("chord") is not None else t
                    pitch = -1
                    p = element.find("pitch")
                    if p is not None:
                        alter = p.find("alter")
                        pitch = (int(p.find("octave").text) + 1) * 12 + STEPS[p.find("step").text] + \
                            (int(float(alter.text)) if alter is not None else 0)
                    elif element.find("rest") is None:
                        u = element.find("unpitched")
                        pitch = (int(u.find("display-octave").text) + 1) * 12 + STEPS[u.find("display-step").text]
                    voice = element.findtext("voice", "1")
                    staff = element.findtext("staff", "1")
                    events.append(((part_id, staff, voice), bar_start + start, pitch, int(duration)))
                    if on_note:
                        on_note(events[-1], element)
                    if element.find("chord") is None:
                        last_start = t
                        t += duration
                    reached = max(reached, t)
            nominal = beats * WHOLE // beat_type
            real = int(reached)
            length = real if (real < nominal and (measure.get("implicit") == "yes" or index == 0)) else nominal
            part_bars.append((*signature_of(length, beats, beat_type), length))
            bar_start += length
        if bars is None:
            bars = part_bars
        assert [b[2] for b in bars] == [b[2] for b in part_bars], f"{path}: parts disagree on bar lengths"
    return bars, events


def make_script(bars, events):
    keys = []
    for key, *_ in events:
        if key not in keys:
            keys.append(key)
    lines = [f"time {i} {num} {den}" for i, (num, den, _) in enumerate(bars)]
    lines += ["staff 0" for _ in keys]
    for key, start, pitch, duration in sorted(events, key=lambda e: (keys.index(e[0]), e[1])):
        lines.append(f"note {keys.index(key)} {start} {pitch} {duration}")
    return "\n".join(lines) + "\n", keys


def run_script(program, script, path, command="--script"):
    """scoredump's JSON for a script, or None and the failure."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt") as f:
        f.write(script)
        f.flush()
        run = subprocess.run([program, command, f.name], capture_output=True, text=True)
    if run.returncode != 0:
        return None, f"{path}: scoredump failed: {run.stderr.strip()}"
    return json.loads(run.stdout), None


def check(program, path):
    bars, events = read_score(path)
    script, keys = make_script(bars, events)
    dump, failure = run_script(program, script, path)
    if failure:
        return [failure]
    errors = []
    start = 0
    for i, (num, den, length) in enumerate(bars):
        if i >= len(dump["bars"]):
            errors.append(f"{path}: bar {i} missing")
            break
        bar = dump["bars"][i]
        if (bar["start"], bar["length"]) != (start, length):
            errors.append(f"{path}: bar {i} at {bar['start']}+{bar['length']}, expected {start}+{length}")
        start += length
    if len(dump["staves"]) != len(keys):
        errors.append(f"{path}: {len(dump['staves'])} staves for {len(keys)} voices")
    for s, key in enumerate(keys):
        expected = sorted({(e[1], e[2], e[3]) for e in events if e[0] == key and e[2] >= 0})
        objects = dump["staves"][s]["objects"] if s < len(dump["staves"]) else []
        got = sorted((o["start"], o["pitch"], o["duration"]) for o in objects if o["pitch"] >= 0)
        if got != expected:
            missing = sorted(set(expected) - set(got))[:5]
            extra = sorted(set(got) - set(expected))[:5]
            errors.append(f"{path}: staff {key}: missing {missing}, unexpected {extra}")
    print(f"{path}: {len(bars)} bars, {len(keys)} staves, "
          f"{sum(1 for e in events if e[2] >= 0)} notes, {len(errors)} errors")
    return errors


def prune(element, kept, kept_attributes):
    """Keeps only the elements named in kept and their attributes named in
    kept_attributes, without blank text, so a corpus file becomes a small fixture."""
    for name in list(element.attrib):
        if name not in kept_attributes:
            del element.attrib[name]
    if element.text is not None and not element.text.strip():
        element.text = None
    element.tail = None
    for child in list(element):
        if child.tag not in kept:
            element.remove(child)
        else:
            prune(child, kept, kept_attributes)


def type_directions(root):
    """A direction that lost its direction-types gets an empty
    other-direction, which no reader takes for anything, so that the small
    file stays valid MusicXML."""
    for direction in root.iter("direction"):
        if direction.find("direction-type") is None:
            kind = ET.Element("direction-type")
            ET.SubElement(kind, "other-direction")
            direction.insert(0, kind)


def shrink(source, target):
    root = read_root(source)
    prune(root, KEPT, ("id", "implicit", "number"))
    ET.ElementTree(root).write(target, encoding="UTF-8", xml_declaration=True)


def check_files(program, paths, check):
    """Runs the check over every file; prints the errors, returns the exit code."""
    errors = []
    for path in paths:
        errors += check(program, path)
    for e in errors:
        print(e, file=sys.stderr)
    return 1 if errors else 0


def command_line(argv, shrink, script_of, check):
    """The command line both helpers share: --shrink, --script, --scoredump."""
    if len(argv) == 3 and argv[0] == "--shrink":
        shrink(argv[1], argv[2])
        return 0
    if len(argv) == 2 and argv[0] == "--script":
        sys.stdout.write(script_of(argv[1]))
        return 0
    if len(argv) >= 3 and argv[0] == "--scoredump":
        return check_files(argv[1], argv[2:], check)
    print(sys.modules["__main__"].__doc__, file=sys.stderr)
    return 2


def main(argv):
    return command_line(argv, shrink, lambda path: make_script(*read_score(path))[0], check)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
