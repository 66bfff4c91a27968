#!/usr/bin/env python3
"""Real MusicXML against `scoredump FILE`: the dynamics records of every
type (dynamics marks by their written names, hairpins, pedals, octave
lines, tempo marks) counted over the score, and the part groups with their
staves, as this script reads them from the file itself.

    directions_corpus_test.py SCOREDUMP FILE...        the check
    directions_corpus_test.py SCOREDUMP --corpus DIR   every .xml and .mxl of
                                                       DIR; exit 77 when DIR
                                                       is absent
"""
import json
import os
import subprocess
import sys
from collections import Counter
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "fixtures", "notecheck"))
sys.path.insert(0, os.path.dirname(HERE))
import score_musicxml  # noqa: E402
from musicxml_files import musicxml_files  # noqa: E402

DYNAMICS = {"ppp": 3, "pp": 4, "p": 5, "mp": 6, "mf": 7, "f": 8, "ff": 9, "fff": 10, "sf": 11, "fz": 12,
            "fp": 13, "fpp": 14, "sfz": 15, "sffz": 16, "sfpp": 17, "sfp": 25, "pppppp": 26, "ppppp": 27,
            "pppp": 28, "ffffff": 29, "fffff": 30, "ffff": 31, "rf": 32, "rfz": 33}
CRESCENDO, DIMINUENDO, TEMPO, PEDAL_DOWN, PEDAL_OTHER = 1, 2, 22, 23, 24
MAX_STAVES, MAX_VOICES = 32, 64
BRACE, BRACKET, LINE, NO_SYMBOL = 0, 1, 4, 5


def leading_int(text):
    """The decimal number a text starts with (sign allowed), else None."""
    text = (text or "").strip()
    digits = ""
    for i, ch in enumerate(text):
        if ch.isdigit() or (i == 0 and ch in "+-"):
            digits += ch
        else:
            break
    try:
        return int(digits)
    except ValueError:
        return None


def number_or_none(text):
    try:
        value = float(text)
    except (TypeError, ValueError):
        return None
    return value if abs(value) < 1e20 else None


def part_shape(part):
    """Staves of the part and the voices of each, as the notes ask for them."""
    staves, voices = 1, [1] * MAX_STAVES
    for measure in part.findall("measure"):
        for e in measure:
            if e.tag == "attributes":
                for s in e.findall("staves"):
                    n = leading_int(s.text)
                    if n is not None:
                        staves = max(staves, min(n, MAX_STAVES))
            elif e.tag == "note":
                staff = 0
                n = leading_int(e.findtext("staff"))
                if n is not None:
                    if n < 1 or n > MAX_STAVES:
                        continue
                    staff = n - 1
                    staves = max(staves, staff + 1)
                v = leading_int(e.findtext("voice"))
                if v is not None:
                    if v > MAX_VOICES:
                        continue
                    voices[staff] = max(voices[staff], v)
    return staves, voices[:staves]


class Score:
    def __init__(self, path):
        root = score_musicxml.load_root(path)
        self.parts_by_id = {p.get("id"): p for p in root.findall("part")}
        self.list = root.find("part-list")
        self.score_parts = [c for c in self.list if c.tag == "score-part"] if self.list is not None else []
        # Staves of each part in the staff list, and where each starts.
        self.shapes, self.first, self.counts = [], [], []
        at = 0
        for sp in self.score_parts:
            part = self.parts_by_id.get(sp.get("id"))
            if part is None:
                self.shapes.append(None)
                self.first.append(at)
                self.counts.append(0)
                continue
            staves, voices = part_shape(part)
            instruments = max(len(sp.findall("score-instrument")), 1)
            self.shapes.append((staves, voices, instruments))
            self.first.append(at)
            self.counts.append(sum(voices) * instruments)
            at += self.counts[-1]
        self.staff_total = at

    def staff_index(self, part, staff, voice):
        """The staff list index of a route (first instrument), or None."""
        shape = self.shapes[part]
        if shape is None:
            return None
        staves, voices, instruments = shape
        if not (0 <= staff < staves and 0 <= voice < voices[staff]):
            return None
        return self.first[part] + sum(v * instruments for v in voices[:staff]) + voice * instruments


def index_child(element, name):
    n = leading_int(element.findtext(name))
    return 0 if n is None or n < 1 else n - 1


def directions_in_order(score):
    """(route, direction) of the directions the measure pass reads, in the
    order it reads them on each route."""
    events = []
    for p, sp in enumerate(score.score_parts):
        part = score.parts_by_id.get(sp.get("id"))
        if part is None:
            continue
        divisions = 1
        for m, measure in enumerate(part.findall("measure")):
            position = Fraction(0)
            last = Fraction(0)
            for order, e in enumerate(measure):
                if e.tag == "attributes" and leading_int(e.findtext("divisions")):
                    divisions = leading_int(e.findtext("divisions"))
                elif e.tag == "note":
                    duration = leading_int(e.findtext("duration")) or 0
                    if e.find("grace") is not None:
                        continue
                    length = Fraction(duration, divisions)
                    if e.find("chord") is None:
                        last = length
                        position += length
                elif e.tag in ("backup", "forward"):
                    duration = leading_int(e.findtext("duration")) or 0
                    position += Fraction(duration, divisions) * (1 if e.tag == "forward" else -1)
                elif e.tag == "direction":
                    route = (p, index_child(e, "staff"), index_child(e, "voice"))
                    if score.staff_index(*route) is not None:
                        events.append(((m, position, order), route, e))
    events.sort(key=lambda x: (x[0], x[1][0]))
    return [(route, e) for _, route, e in events]


def pair(queue, route, element):
    """The start a stop takes: the last queued one of its route with its
    number (any number when the stop has none)."""
    number = element.get("number")
    for i in range(len(queue) - 1, -1, -1):
        start_route, start = queue[i]
        if start_route == route and (number is None or (start.get("number") or "") == number):
            return queue.pop(i)[1]
    return None


def expected_dynamics(score):
    counts = Counter()
    wedges, shifts = [], []

    def dynamics(element):
        joined = "".join(c.tag for c in element if c.tag != "other-dynamics")[:255]
        counts[DYNAMICS.get(joined, 7)] += 1

    def wedge(route, element, queue):
        if element.get("type") != "stop":
            queue.append((route, element))
            return
        start = pair(queue, route, element)
        if start is not None:
            counts[CRESCENDO if start.get("type") == "crescendo" else DIMINUENDO] += 1

    for route, direction in directions_in_order(score):
        tempo = any(t.find("metronome") is not None for t in direction.findall("direction-type"))
        tempo = tempo or any(number_or_none(s.get("tempo")) is not None for s in direction.findall("sound"))
        if tempo:
            counts[TEMPO] += 1
        for kind in direction.findall("direction-type"):
            for e in kind:
                if e.tag == "dynamics":
                    dynamics(e)
                elif e.tag == "wedge":
                    wedge(route, e, wedges)
                elif e.tag == "pedal":
                    down = e.get("type") is None or e.get("type").lower() == "start"
                    counts[PEDAL_DOWN if down else PEDAL_OTHER] += 1
                elif e.tag == "octave-shift":
                    if e.get("type") != "stop":
                        shifts.append((route, e))
                        continue
                    start = pair(shifts, route, e)
                    if start is not None:
                        fifteen = leading_int(start.get("size")) == 15
                        up = start.get("type") == "up"
                        counts[(21 if fifteen else 19) if up else (20 if fifteen else 18)] += 1
    # The notes' own dynamics and hairpins, read by the note pass.
    wedges = []
    for p, sp in enumerate(score.score_parts):
        part = score.parts_by_id.get(sp.get("id"))
        for note in part.iter("note") if part is not None else []:
            if note.find("rest") is not None or note.find("grace") is not None:
                continue
            route = (p, index_child(note, "staff"), index_child(note, "voice"))
            for notations in note.findall("notations"):
                for e in notations:
                    if e.tag == "dynamics":
                        dynamics(e)
                    elif e.tag == "wedge":
                        wedge(route, e, wedges)
    return counts


def expected_groups(score):
    groups = []
    # A part of several staves is braced first, when the part list is read.
    for p, shape in enumerate(score.shapes):
        if shape is not None and shape[0] > 1:
            groups.append({"first": score.first[p], "last": score.first[p] + score.counts[p] - 1,
                           "kind": BRACE, "barline": 1})
    parts, open_groups = 0, []
    for c in score.score_parts and list(score.list) or []:
        if c.tag == "score-part":
            parts += 1
            continue
        if c.tag != "part-group" or c.get("type") is None:
            continue
        number = leading_int(c.get("number"))
        if c.get("type").lower() == "start":
            symbol = c.find("group-symbol")
            if symbol is None or parts >= len(score.score_parts):
                continue
            first = score.staff_index(parts, 0, 0)
            if first is None:
                continue
            kinds = {"brace": BRACE, "bracket": BRACKET, "line": LINE}
            barline = (c.findtext("group-barline") or "")
            group = {"first": first, "last": first, "kind": kinds.get((symbol.text or "").lower(), NO_SYMBOL),
                     "barline": 1 if barline == "yes" else 2 if barline.lower() == "mensurstrich" else 0}
            groups.append(group)
            open_groups.append((number, group))
        elif c.get("type").lower() == "stop":
            last_part = parts - 1
            last = score.staff_total - 1
            if 0 <= last_part < len(score.shapes) and score.shapes[last_part] is not None:
                staves = score.shapes[last_part][0]
                found = score.staff_index(last_part, staves - 1, 0)
                if found is not None:
                    last = found
            for n, g in [og for og in open_groups if og[0] == number]:
                g["last"] = last
            open_groups = [og for og in open_groups if og[0] != number]
    return groups


def check(program, path):
    errors = []
    done = subprocess.run([program, path], capture_output=True, timeout=300)
    stderr = done.stderr.decode("utf-8", "replace")
    if done.returncode != 0 or "runtime error" in stderr or "Sanitizer" in stderr:
        return [f"{path}: scoredump failed: {stderr[-2000:]}"]
    dump = json.loads(done.stdout.decode("utf-8"))
    score = Score(path)
    got = Counter(d["type"] for staff in dump["staves"] for d in staff["dynamics"])
    want = expected_dynamics(score)
    if got != want:
        errors.append(f"{path}: dynamics {dict(sorted(got.items()))}, expected {dict(sorted(want.items()))}")
    got_groups = [{k: g[k] for k in ("first", "last", "kind", "barline")} for g in dump["partGroups"]]
    want_groups = expected_groups(score)
    if got_groups != want_groups:
        errors.append(f"{path}: part groups {got_groups}, expected {want_groups}")
    print(f"{os.path.basename(path)}: {dict(sorted(got.items()))}, {len(got_groups)} part groups")
    return errors


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    program = argv[1]
    files = musicxml_files(argv[2:])
    if files is None:
        return 77
    errors = []
    for path in files:
        errors += check(program, path)
    for e in errors:
        print("FAIL:", e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
