#!/usr/bin/env python3
"""Turns a ground-truth MusicXML score into the description that the
recognition tests read (tests/recognition/described_document.h): what the
symbol pass would have found on one very wide page, with the truth's onsets
beside every note and rest.

  python3 tools/truth_description.py IN.musicxml [--measures N] > OUT.txt

Every part's staves stand in one system (a part of several staves under a
brace), every measure is one bar as wide as the truth lays it out. A note
keeps its x from `default-x`, its notated value, dots, stem and its
direction, chord (a shared stem), beam group, grace flag and tuplet ratio;
a rest `measure="yes"` is a whole rest in the middle of its bar. Where the
truth writes otherwise than the print draws, the print is followed: two
voices in unison share one stem and beam, a rest stands in the column of
its onset, and a rest of the whole bar without a height stands clear of
the voice beside it. Time
signatures stand at the start of their bar, and the first part's repeat
bar lines and endings on every staff's bars. The truth follows as `onset=`
(the note's time in its bar) and `at=` (its time in the score) in ticks,
40320 to a quarter note, and as `expected=` on every bar (the bar's length,
the longest voice of any part).
"""
import argparse
import sys
import xml.etree.ElementTree as ET
from fractions import Fraction

QUARTER = 40320
TYPE_TICKS = {
    "maxima": QUARTER * 32, "long": QUARTER * 16, "breve": QUARTER * 8, "whole": QUARTER * 4,
    "half": QUARTER * 2, "quarter": QUARTER, "eighth": QUARTER // 2, "16th": QUARTER // 4,
    "32nd": QUARTER // 8, "64th": QUARTER // 16, "128th": QUARTER // 32, "256th": QUARTER // 64,
}
BEAM_STATES = {"begin": 1, "continue": 2, "end": 3}
STEPS = "CDEFGAB"
# Diatonic index (7 x octave + step) of the note each clef sign names.
CLEF_NOTES = {"G": 4 * 7 + 4, "F": 3 * 7 + 3, "C": 4 * 7 + 0, "percussion": 4 * 7 + 4, "TAB": 4 * 7 + 4}
CLEF_KINDS = {"G": 1, "F": 2, "C": 3}
# Bar-line styles and ending kinds as the recognised bars keep them.
BAR_FORWARD_REPEAT, BAR_BACKWARD_REPEAT = 5, 7
END_STYLES = {"light-light": 2, "heavy": 3, "light-heavy": 6}
ENDING_KINDS = {"start": 1, "stop": 2, "discontinue": 3}

INTERLINE = 10  # a staff space; MusicXML's tenths are a tenth of it
STAFF_SPACING = 100
MARGIN = 100
DEFAULT_WIDTH = 200
DEFAULT_STEM = 35
GRACE_LEAD = 12


class Clef:
    def __init__(self, sign="G", line=2):
        self.sign, self.line = sign, line

    def bottom_line(self):
        """Diatonic index of the staff's bottom line."""
        return CLEF_NOTES.get(self.sign, CLEF_NOTES["G"]) - 2 * (self.line - 1)


def ticks(amount, divisions):
    return int(round(Fraction(amount) * QUARTER / divisions))


def read_measures(part):
    """Per measure: its events (onset in divisions, element) and its length."""
    divisions = 1
    measures = []
    for measure in part.findall("measure"):
        events, position, length, last_onset = [], 0, 0, 0
        for element in measure:
            if element.tag == "attributes":
                text = element.findtext("divisions")
                if text:
                    divisions = int(float(text))
                events.append((position, element, divisions))
            elif element.tag == "note":
                chord = element.find("chord") is not None
                grace = element.find("grace") is not None
                onset = last_onset if chord else position
                events.append((onset, element, divisions))
                if not chord:
                    last_onset = onset
                if not chord and not grace:
                    position += int(element.findtext("duration") or 0)
            elif element.tag == "backup":
                position -= int(element.findtext("duration") or 0)
            elif element.tag == "forward":
                position += int(element.findtext("duration") or 0)
            length = max(length, position)
        measures.append({"events": events, "length": ticks(length, divisions), "width": measure.get("width"),
                         "barlines": barline_options(measure)})
    return measures


def barline_options(measure):
    """The measure's repeats and endings as the options of its bar line:
    start= and end= the bar-line styles, times= the plays of a backward
    repeat, ending= and endingend= an ending's kind and numbers."""
    options = []
    for barline in measure.findall("barline"):
        left = barline.get("location", "right") == "left"
        style = barline.findtext("bar-style")
        repeat = barline.find("repeat")
        if repeat is not None and repeat.get("direction") == "forward":
            options.append("start=%d" % BAR_FORWARD_REPEAT)
        elif repeat is not None and repeat.get("direction") == "backward":
            options.append("end=%d" % BAR_BACKWARD_REPEAT)
            if repeat.get("times"):
                options.append("times=%s" % repeat.get("times"))
        elif not left and style in END_STYLES:
            options.append("end=%d" % END_STYLES[style])
        ending = barline.find("ending")
        if ending is not None and ending.get("type") in ENDING_KINDS:
            mask = 0
            for number in (ending.get("number") or "").replace(" ", "").split(","):
                if number.isdigit() and 1 <= int(number) <= 32:
                    mask |= 1 << (int(number) - 1)
            kind = ENDING_KINDS[ending.get("type")]
            options.append("%s=%d:%d" % ("ending" if kind == 1 else "endingend", kind, mask))
    return options


def staff_count(part):
    counts = [int(s.text) for s in part.iter("staves") if s.text]
    return max(counts) if counts else 1


class Writer:
    def __init__(self, root, measure_limit):
        self.parts = root.findall("part")
        self.measures = [read_measures(p)[:measure_limit] for p in self.parts]
        count = min(len(m) for m in self.measures)
        self.measures = [m[:count] for m in self.measures]
        self.count = count
        self.widths = []
        for i in range(count):
            widths = [float(m[i]["width"]) for m in self.measures if m[i]["width"]]
            self.widths.append(max(widths) if widths else DEFAULT_WIDTH)
        self.lefts = [MARGIN + sum(self.widths[:i]) for i in range(count)]
        self.lengths = [max(m[i]["length"] for m in self.measures) for i in range(count)]
        self.starts = [sum(self.lengths[:i]) for i in range(count)]
        self.stem_id = 0
        self.beam_id = 0

    def write(self, out):
        staves = [staff_count(p) for p in self.parts]
        total = sum(staves)
        right = MARGIN + sum(self.widths)
        out.write("# %d parts, %d measures\n" % (len(self.parts), self.count))
        out.write("page %g %d %d\n" % (right + MARGIN, 2 * MARGIN + STAFF_SPACING * total, INTERLINE))
        lines = {}
        for p, part in enumerate(self.parts):
            lines.update(self.part_lines(p, staves[p], sum(staves[:p])))
        for k in range(total):
            top = MARGIN + STAFF_SPACING * k
            out.write("staff %d 5 %d %g %g\n" % (top, INTERLINE, MARGIN, right))
            for i in range(self.count):
                left = self.lefts[i]
                options = "".join(" " + o for o in self.measures[0][i]["barlines"])
                out.write("bar %g %g expected=%d%s\n" % (left, left + self.widths[i], self.lengths[i], options))
                items = sorted(lines.get((k, i), []), key=lambda item: item[0])
                for _, text in items:
                    out.write(text + "\n")
        out.write("system 0 %d\n" % (total - 1))
        first = 0
        for count in staves:
            if count > 1:
                out.write("brace %d %d\n" % (first, first + count - 1))
            first += count

    def part_lines(self, p, staves, first_staff):
        """Item lines per (page staff, measure), each with its x for sorting."""
        lines = {}
        clefs = [Clef() for _ in range(staves)]
        chord_of = {}  # the last note's stem and beam, for chord notes
        beam_of_voice = {}
        stems_of = {}  # per note element: its stem and beam words, for a unison sharing them
        for i, measure in enumerate(self.measures[p]):
            left = self.lefts[i]
            placed = self.placed_onsets(measure["events"], left)
            unisons = unison_partners(measure["events"])
            items = []
            for onset, element, divisions in measure["events"]:
                if element.tag == "attributes":
                    for clef in element.findall("clef"):
                        n = int(clef.get("number", "1")) - 1
                        if 0 <= n < staves:
                            clefs[n] = Clef(clef.findtext("sign") or "G", int(clef.findtext("line") or 2))
                            if onset == 0:
                                kind = CLEF_KINDS.get(clefs[n].sign, 1)
                                self.add(lines, first_staff + n, i, left + 1,
                                         "clef %g %g %d" % (left + 1, left + 8, kind))
                    for time in element.findall("time"):
                        beats, beat_type = time.findtext("beats"), time.findtext("beat-type")
                        if not beats or not beat_type or not beats.isdigit():
                            continue
                        for n in range(staves):
                            self.add(lines, first_staff + n, i, left + 10,
                                     "time %g %s %s" % (left + 10, beats, beat_type))
                    continue
                n = int(element.findtext("staff") or 1) - 1
                if not 0 <= n < staves:
                    continue
                item = self.note_item(element, onset, divisions, i, clefs[n], first_staff + n, chord_of,
                                      beam_of_voice, placed.get(n, []), stems_of, unisons)
                items.append((first_staff + n, item))
            for staff, item in items:
                if item["unplaced"]:
                    item["y"] = self.rest_clear_of_voices(item, [o for k, o in items if k == staff], staff)
                self.add(lines, staff, i, item["x"], item_text(item))
        return lines

    @staticmethod
    def placed_onsets(events, left):
        """Per staff, the (onset, x, note, column) of the notes that give
        their x; column: a sounding note of the staff that is no grace."""
        placed = {}
        for onset, element, _ in events:
            if element.tag == "note" and element.get("default-x") is not None:
                n = int(element.findtext("staff") or 1) - 1
                column = element.find("rest") is None and element.find("grace") is None
                placed.setdefault(n, []).append((onset, left + float(element.get("default-x")), element, column))
        return placed

    @staticmethod
    def estimated_x(onset, placed, left, right):
        """Where a note without x stands: between the notes placed before and
        after it in time, as far as its onset lies between theirs."""
        before = [(o, x) for o, x, _, _ in placed if o <= onset]
        after = [(o, x) for o, x, _, _ in placed if o > onset]
        start = max(before, key=lambda item: (item[0], item[1])) if before else (None, left + INTERLINE)
        end = min(after, key=lambda item: (item[0], item[1])) if after else (None, right - INTERLINE)
        if start[0] == onset:
            return start[1]
        if start[0] is None or end[0] is None:
            return (start[1] + end[1]) / 2
        return start[1] + (end[1] - start[1]) * (onset - start[0]) / (end[0] - start[0])

    @staticmethod
    def onset_column_x(rest, onset, x, placed):
        """A rest shorter than its bar stands in the column of its onset:
        where the truth puts it nearer a column of notes of another onset,
        while notes of its own onset stand on the staff, it takes their
        place (the print draws it there)."""
        columns = {}
        for other in placed:
            if other[2] is not rest and other[3]:
                columns[other[0]] = min(columns.get(other[0], other[1]), other[1])
        if onset not in columns:
            return x
        nearest = min(columns, key=lambda o: abs(columns[o] - x))
        if abs(columns[nearest] - x) < abs(columns[onset] - x):
            return columns[onset]
        return x

    @staticmethod
    def rest_clear_of_voices(rest, items, staff):
        """Where a rest of the whole bar without a place in the truth stands
        beside other voices of its staff: clear of the staff and their notes,
        on the side their stems leave free (above stems that all point down,
        below stems that all point up); in the middle of the staff when they
        point both ways or no other voice plays."""
        top = MARGIN + STAFF_SPACING * staff
        others = [o for o in items if o["kind"] == "note" and o["voice"] != rest["voice"] and o["stem"]]
        stems = set(o["stem"] for o in others)
        if stems == {"down"}:
            return min([top] + [o["y"] for o in others]) - INTERLINE
        if stems == {"up"}:
            return max([top + 4 * INTERLINE] + [o["y"] for o in others]) + INTERLINE
        return rest["y"]

    @staticmethod
    def add(lines, staff, measure, x, text):
        lines.setdefault((staff, measure), []).append((x, text))

    def note_item(self, note, onset, divisions, i, clef, staff, chord_of, beam_of_voice, placed, stems_of, unisons):
        """The note or rest as an item of the description: kind, x, y, the
        words after them, its voice and stem; unplaced: a rest of the whole
        bar whose height the truth does not give."""
        left, width = self.lefts[i], self.widths[i]
        top = MARGIN + STAFF_SPACING * staff
        bottom = top + 4 * INTERLINE
        rest = note.find("rest")
        grace = note.find("grace") is not None
        chord = note.find("chord") is not None
        onset_ticks = ticks(onset, divisions)
        measure_rest = rest is not None and rest.get("measure") == "yes"
        # A rest lasting the whole bar: the print centres it, clear of any
        # voice that plays beside it.
        bar_rest = rest is not None and ticks(int(note.findtext("duration") or 0), divisions) >= self.lengths[i]
        if note.get("default-x") is not None and not measure_rest:
            x = left + float(note.get("default-x"))
            if rest is not None and not bar_rest:
                x = self.onset_column_x(note, onset, x, placed)
        elif measure_rest:
            x = left + width / 2
        else:
            x = self.estimated_x(onset, placed, left, left + width)
            if grace:
                x -= GRACE_LEAD  # before the note it leads to

        step, octave = None, None
        pitch = note.find("pitch")
        if pitch is not None:
            step, octave = pitch.findtext("step"), pitch.findtext("octave")
        elif rest is not None or note.find("unpitched") is not None:
            holder = rest if rest is not None else note.find("unpitched")
            step, octave = holder.findtext("display-step"), holder.findtext("display-octave")
        placed_y = bool(step and octave and step in STEPS)
        if placed_y:
            diatonic = 7 * int(octave) + STEPS.index(step)
            y = bottom - (diatonic - clef.bottom_line()) * INTERLINE / 2
        else:
            y = top + 2 * INTERLINE

        kind = note.findtext("type")
        if measure_rest or (rest is not None and not kind):
            value = TYPE_TICKS["whole"]
        elif kind in TYPE_TICKS:
            value = TYPE_TICKS[kind]
        else:
            value = ticks(int(note.findtext("duration") or 0), divisions)
        words = ["value=%d" % value]
        dots = len(note.findall("dot"))
        if dots:
            words.append("dots=%d" % dots)

        voice = note.findtext("voice") or "1"
        stem = note.find("stem")
        if rest is None:
            partner = unisons.get(id(note))
            if partner is not None and id(partner) in stems_of:
                stem_words, beam_words = stems_of[id(partner)]  # one printed stem holds both voices
            elif chord and "stem" in chord_of:
                stem_words = chord_of["stem"]
            elif stem is not None and stem.text in ("up", "down"):
                self.stem_id += 1
                length = DEFAULT_STEM
                if stem.get("default-y") is not None and note.get("default-y") is not None:
                    length = abs(float(stem.get("default-y")) - float(note.get("default-y")))
                stem_words = ["stem=%s" % stem.text, "stemid=%d" % self.stem_id, "stemlen=%g" % length]
            else:
                stem_words = []
            if partner is None or id(partner) not in stems_of:
                beam_words = self.beam_words(note, voice, chord, chord_of, beam_of_voice)
            words += stem_words + beam_words
            stems_of[id(note)] = stem_words, beam_words
            if not chord:
                chord_of.clear()
                chord_of["stem"], chord_of["beam"] = stem_words, beam_words
        modification = note.find("time-modification")
        if modification is not None:
            words.append("tuplet=%s:%s" % (modification.findtext("actual-notes"),
                                           modification.findtext("normal-notes")))
        if grace:
            words.append("grace")
        words.append("onset=%d" % onset_ticks)
        words.append("at=%d" % (self.starts[i] + onset_ticks))
        return {"kind": "rest" if rest is not None else "note", "x": x, "y": y, "words": words, "voice": voice,
                "stem": stem.text if rest is None and stem is not None and stem.text in ("up", "down") else None,
                "unplaced": bar_rest and not placed_y and not measure_rest}

    def beam_words(self, note, voice, chord, chord_of, beam_of_voice):
        beam = next((b for b in note.findall("beam") if b.get("number", "1") == "1"), None)
        if chord and "beam" in chord_of:
            return chord_of["beam"]
        if beam is not None and beam.text in BEAM_STATES:
            if beam.text == "begin" or voice not in beam_of_voice:
                self.beam_id += 1
                beam_of_voice[voice] = self.beam_id
            return ["beam=%d:%d" % (BEAM_STATES[beam.text], beam_of_voice[voice])]
        return []


def item_text(item):
    return " ".join([item["kind"], "%g" % item["x"], "%g" % item["y"]] + item["words"])


def unison_key(note):
    """What a note of another voice must share with this one to be printed
    on the same stem: place, pitch, value, dots, stem, tuplet and beam
    state. None for a rest, a grace note, a chord note or a note without x."""
    if (note.find("pitch") is None or note.find("grace") is not None or note.find("chord") is not None
            or note.get("default-x") is None):
        return None
    modification = note.find("time-modification")
    beam = next((b.text for b in note.findall("beam") if b.get("number", "1") == "1"), None)
    return (note.findtext("staff") or "1", note.get("default-x"), note.findtext("pitch/step"),
            note.findtext("pitch/alter") or "0", note.findtext("pitch/octave"), note.findtext("type"),
            len(note.findall("dot")), note.findtext("stem"),
            None if modification is None else (modification.findtext("actual-notes"),
                                               modification.findtext("normal-notes")), beam)


def unison_partners(events):
    """Notes of a measure that double an earlier voice's note in unison and
    so stand on its printed stem: per note (by id), the note it doubles. A
    note of a chord is never one; a beamed note only when every note of its
    beam group doubles a note of one same group (the print draws the two
    groups as one)."""
    notes = [(onset, e) for onset, e, _ in events if e.tag == "note"]
    in_chord = set()
    for k, (_, e) in enumerate(notes):
        if e.find("chord") is not None:
            in_chord.add(id(e))
            in_chord.add(id(notes[k - 1][1]) if k > 0 else None)
    group_of, groups, current = {}, 0, {}
    for _, e in notes:
        voice = e.findtext("voice") or "1"
        beam = next((b.text for b in e.findall("beam") if b.get("number", "1") == "1"), None)
        if beam == "begin" or (beam in ("continue", "end") and voice not in current):
            groups += 1
            current[voice] = groups
        if beam in BEAM_STATES:
            group_of[id(e)] = current[voice]
        if beam == "end":
            current.pop(voice, None)
    partners = {}
    for k, (onset, e) in enumerate(notes):
        key = unison_key(e)
        if key is None or id(e) in in_chord:
            continue
        for other_onset, other in notes[:k]:
            if (other_onset == onset and id(other) not in in_chord and unison_key(other) == key
                    and (other.findtext("voice") or "1") != (e.findtext("voice") or "1")):
                partners[id(e)] = other
                break
    # A beam group doubles only as a whole, note for note onto one group.
    members = {}
    for _, e in notes:
        if id(e) in group_of:
            members.setdefault(group_of[id(e)], []).append(e)
    for group in members.values():
        doubled = set(group_of.get(id(partners[id(e)])) if id(e) in partners else None for e in group)
        if len(doubled) != 1 or None in doubled or len(members[doubled.pop()]) != len(group):
            for e in group:
                partners.pop(id(e), None)
    return partners


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("musicxml")
    parser.add_argument("--measures", type=int, default=10**6, help="keep only the first N measures")
    args = parser.parse_args()
    try:
        root = ET.parse(args.musicxml).getroot()
    except (OSError, ET.ParseError) as error:
        sys.exit("truth_description: %s" % error)
    if root.tag != "score-partwise" or not root.findall("part"):
        sys.exit("truth_description: %s is no partwise score" % args.musicxml)
    Writer(root, args.measures).write(sys.stdout)


if __name__ == "__main__":
    main()
