#!/usr/bin/env python3
"""Notes of documents drawn with paths (abcm2ps: no music font), read by a job
as a user runs it, `korvalin -c -format XML`:

- the heads of a chord a third apart overlap as paths, yet each is a note:
  voices-x2 opens with [E,G,C] over [C,,E,,G,,C,] (key C minor);
- the eighth-note flag of the metronome mark "♪ = 400" above the first staff
  is not the flag of the pickup note below it: demo-x4 opens every part with
  a quarter D;
- araber's key signature mixes two flats and a sharp drawn as loose strokes
  (B♭, E♭, F♯): the sharp is the key's, not the pickup D's, and the notes
  take all three; its first bars read D | F♯ G A A A | B♭ A G; the key is
  written step by step (no fifths says B♭ E♭ F♯);
- daramud writes each flat as two overlapping paths: every B of its first
  bar is B♭, none a double flat; its quarter-tone flats, flats turned round
  before two of its Es, are no notes (their bowls look like triangle heads),
  and its grace notes, whose path-drawn heads have control points well
  beyond their outline, are grace notes; the slur from its last grace note
  to the G after it leaves the G a note;
- araber's sixteenths carry two beams that overlap and come as one path:
  each is a beam; its ties, thin bands over the boxes of the heads they
  join, leave both heads notes; the piece's notes follow its MIDI;
- the note of a metronome mark drawn with paths gives its beat unit: head,
  stem and flag make demo-x4's "♪ = 400" and voices-x2's "♪ = 66" eighths
  (sound tempo in quarters: 200 and 33), voices-x1's unflagged "♩ = 128" a
  quarter; a dot drawn as a path after the head makes it a dotted quarter
  ("♩. = 128": 192 quarters a minute);
- a half note's open head over the black head of the voice below, their
  outlines overlapping, are two notes: voices-x7's bar 8 reads C5 (half) over
  G4 A4 G4 and B4 over F4, none of them a grace note;
- the notes of whole pieces against MIDI of their notes in written order:
  voices-x1's chords (a whole-note chord a third apart, each head a hole and
  an outline; stem-down chords whose flag, drawn before the lowest head,
  reaches into it) and demo-x11's sharps drawn as strokes, which stand at
  their middle, in front of a chord or of one note among four voices; a
  flat drawn as two nested pieces (its bowl's outline and hole) is one flat,
  not a double flat (voices-x1's B flat, voices-x2's flats); voices-x7's
  two voices on one staff, whose heads overlap straight above one another;
  daramud's lines, each one unbarred bar far longer than its 4/4, whose
  beamed threes stay plain eighths; voices-x4's head shared by two voices
  whose one dot only the upper voice takes (else every later note is an
  eighth late), on its own up-stem copy of the head, so that the tie drawn
  from it joins the upper voice's D of the next bar; demo-x8's tie across a system break, which joins the A
  opening the next line and not a note of the line below, nor a half left
  open a system earlier; voices-x2's fingerings, standing over ledger
  lines, beams and a sharp's strokes, are fingerings, no tuplet numbers
  (its dotted sixteenths and thirty-seconds keep their lengths).
- baym_rebin's key signature prints F♯, C♯ and A♯ (not the usual G♯): the
  key is written as those steps and its As are A♯; the short strokes of the
  drum staff's sharps, standing right after a sixteenth's stem, are no beam
  stubs, so every drum bar holds eight sixteenths; the two beams of its
  short steep groups (bars 13 and 14), drawn one over the other, stay two
  beams and no black head. Its reference plays F natural under the printed
  F♯: the floor is below 1 for that alone.
- closing-bars' bars shorter than their metre (6/8 "dcB A2" closing a
  strain, 2/4 "gab") keep their beamed threes as printed eighths, no
  triplets: every later note stays on its onset.
- clefs on other lines than their usual one, full-size at a line's start
  and small before a bar line (C clefs on lines 4, 2 and 1, F on line 3, G
  on line 1), are written on their lines, and the same four notes sound in
  every bar.
- repeat-dots: the two dots of a backward repeat sign standing close after
  a tied quarter (on a line, so one dot is where its own dot could go) are
  the repeat's, not an augmentation dot; dotted chords of two heads whose
  dots fill both middle spaces just before the sign keep their dots.
- wavy-lines: the half-waves of an arpeggio before a chord and of a trill's
  line over tied notes are no flats and no rests: the chords keep their
  pitches, and the tie under the trill line joins its notes.
- chord-flats: a flat drawn with paths alters the head at its bowl, half a
  space above the bowl's bottom, not the head a third above it; the stems
  of flats set in one column, overlapping down the staff, cut no bar.
- thumb-marks: a thumb mark, an oval read as a circled 0, is no string
  number (strings count from 1): the written file validates.
- beamed-tremolos: tremolo strokes across the stems of beamed eighths and
  sixteenths, drawn parallel to the beam (rising or falling, one or two
  strokes), take nothing off the notes' values.
- sequence-repeats: slashes after a bar's notes repeat them, each once
  (two beats of eighths once, a beat of sixteenths three times), also in
  the first bar, which is no pickup; a two-bar repeat stroked as two thick
  lines over the bar line between two empty bars repeats the two bars
  before them.
- two-note-tremolos: notes joined by a tremolo, a stroke between their
  stems or heads or a beam joining two open heads, each sound half the
  value they show (sixteenths under an eighth's beam, eighths as quarters,
  quarters as halves, halves as wholes), with one and two strokes, stems
  up and down.
- bar-numbers: a number over every bar, the first of each line over its
  clef, is no count of a multi-measure rest: every bar keeps its notes
  and the piece its twelve bars.
- wedges: a staccatissimo wedge, a small filled triangle over or under a
  note (also past its stem's end, and over beamed eighths), is no head:
  each bar keeps its notes.
- mid-bar-clef: the two thick strokes down a C clef's left side, the clef
  set in the middle of a bar, are no bar line: the piece keeps its five
  bars.
- short-last-line: a last line of one bar, its staff a fifth of the page
  wide, is a staff (its clef and head are paths identified as glyphs):
  the bar is read, and the clef before it does not move the first line's
  notes.
- unbarred-lines: music without bar lines or metre, each bar running on
  over two lines: a note at the start of the second line, below the first
  line's opening notes, follows the line before it and sounds with none of
  them (the piece keeps its two bars, every note on its onset).
- stacked-heads: two voices on one staff, a black head a third above an
  open one, each on its own stem and their outlines overlapping: both are
  notes (bar 2 opens with B4 over a half G4), as an open head over a black
  one is.
- invisible-bars: bar lines written invisible print nothing but their
  room (a step some 13 % wider than the notes' others), on a line shrunk
  to 12 cm: each bar holding its metre's time twice or three times over
  is as many bars, every note on its onset (16 bars with the pickup).
- invisible-bars-staves: the same on two staves, where one invisible bar
  line stands before a half note over a whole one: the step after an
  eighth is an eighth's whatever follows, so its room shows (8 bars).
- button-numbers: a row of button numbers between two lines under the
  staff, one under every note, on a line shrunk to 12 cm: the beams of
  stems turned down come near them, yet a 4 under the first of two
  eighths is no quadruplet (every note keeps its value).
- buttons-reflowed: the same tune reflowed at a smaller scale, where the
  row of numbers runs on under the clef and key to the first bar line:
  the row's line is no tuplet bracket, so the 3 under the first of two
  eighths at its middle times nothing.
- whole-after-half: a treble and a bass staff with no metre nor bar
  line, on a line shrunk to 12 cm: each staff's closing whole note stands
  some one and a half spaces clear of the half note before it, and follows
  it (one voice per staff, every note on its onset).
- demo-x12's drum staff: sharps after stems leave the sixteenths alone; its
  one flat is the usual key (fifths -1) however its flat is placed. The
  reference swings the eighths of the tune: the floor allows for it.

    path_drawn_notes_job_test.py KORVALIN FIXTURES
"""
import os
import sys
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "recognised"))
import job_truth_test  # noqa: E402


def pitch_name(note):
    alter = note.findtext("pitch/alter")
    return note.findtext("pitch/step") + {"-2": "bb", "-1": "b", "1": "#"}.get(alter, "") + note.findtext("pitch/octave")


def first_chords(written):
    """Per staff of the first part, the pitches of its first chord, lowest first."""
    part = ElementTree.parse(written).getroot().find("part")
    chords = []  # (staff, pitches) in written order
    for note in part.find("measure").iter("note"):
        if note.find("pitch") is None:
            continue
        if note.find("chord") is None:
            chords.append((note.findtext("staff", "1"), []))
        chords[-1][1].append(pitch_name(note))
    first = {}
    for staff, pitches in chords:
        first.setdefault(staff, sorted(pitches, key=lambda p: (p[-1], "CDEFGAB".index(p[0]))))
    return first


def measure_pitches(written, count):
    """The pitches of the first part's first measures, in written order."""
    part = ElementTree.parse(written).getroot().find("part")
    return [[pitch_name(note) for note in measure.iter("note") if note.find("pitch") is not None]
            for measure in part.findall("measure")[:count]]


def measure_notes(written, number):
    """(pitch, type) of the first staff's notes in the first part's measure,
    a grace note's type marked "grace"."""
    part = ElementTree.parse(written).getroot().find("part")
    measure = part.find(f"measure[@number='{number}']")
    return [(pitch_name(note), "grace" if note.find("grace") is not None else note.findtext("type"))
            for note in ([] if measure is None else measure.iter("note"))
            if note.find("pitch") is not None and note.findtext("staff", "1") == "1"]


def first_notes(written):
    """Per part, (step, type) of its first note."""
    found = []
    for part in ElementTree.parse(written).getroot().iter("part"):
        note = part.find("measure/note")
        found.append(None if note is None else (note.findtext("pitch/step"), note.findtext("type")))
    return found


# piece PDF: the metronome mark's beat unit (with its dot), per-minute and
# sound tempo.
METRONOMES = {"pdf/abcm2ps-demo-x4.pdf": ("eighth", False, "400", "200.00"),
              "pdf/abcm2ps-voices-x2.pdf": ("eighth", False, "66", "33.00"),
              "pdf/abcm2ps-voices-x1.pdf": ("quarter", False, "128", "128.00"),
              "pdf/abcm2ps-voices-x1-dotted-tempo.pdf": ("quarter", True, "128", "192.00")}


def check_metronome(pdf, written, failures):
    root = ElementTree.parse(written).getroot()
    metronome = root.find(".//direction-type/metronome")
    sound = root.find(".//direction/sound[@tempo]")
    found = (None if metronome is None else metronome.findtext("beat-unit"),
             metronome is not None and metronome.find("beat-unit-dot") is not None,
             None if metronome is None else metronome.findtext("per-minute"),
             None if sound is None else sound.get("tempo"))
    print(f"{pdf} metronome:", found)
    if found != METRONOMES[pdf]:
        failures.append(f"{pdf}: metronome {found}, printed {METRONOMES[pdf]}")


# piece PDF, MIDI of its notes in written order, notecheck F1 floor.
MIDI_CASES = [("pdf/abcm2ps-voices-x1.pdf", "pdf/voices-x1.linear.mid", 0.99),
              ("pdf/abcm2ps-voices-x7.pdf", "pdf/voices-x7.linear.mid", 0.96),
              ("pdf/abcm2ps-demo-x11.pdf", "pdf/demo-x11.linear.mid", 0.99),
              ("pdf/abcm2ps-voices-x2.pdf", "pdf/voices-x2.linear.mid", 0.99),
              ("pdf/abcm2ps-araber.pdf", "pdf/araber.linear.mid", 0.99),
              ("pdf/abcm2ps-daramud.pdf", "pdf/daramud.linear.mid", 0.99),
              ("pdf/abcm2ps-voices-x4.pdf", "pdf/voices-x4.linear.mid", 0.995),
              ("pdf/abcm2ps-demo-x8.pdf", "pdf/demo-x8.linear.mid", 0.99),
              ("pdf/abcm2ps-baym_rebin.pdf", "pdf/baym_rebin.linear.mid", 0.925),
              ("pdf/abcm2ps-demo-x12.pdf", "pdf/demo-x12.linear.mid", 0.69),
              ("pdf/abcm2ps-closing-bars.pdf", "pdf/closing-bars.linear.mid", 0.99),
              ("pdf/abcm2ps-clefs.pdf", "pdf/clefs.linear.mid", 1.0),
              ("pdf/abcm2ps-repeat-dots.pdf", "pdf/repeat-dots.linear.mid", 1.0),
              ("pdf/abcm2ps-wavy-lines.pdf", "pdf/wavy-lines.linear.mid", 1.0),
              ("pdf/abcm2ps-chord-flats.pdf", "pdf/chord-flats.linear.mid", 1.0),
              ("pdf/abcm2ps-thumb-marks.pdf", "pdf/thumb-marks.linear.mid", 1.0),
              ("pdf/abcm2ps-beamed-tremolos.pdf", "pdf/beamed-tremolos.linear.mid", 1.0),
              ("pdf/abcm2ps-sequence-repeats.pdf", "pdf/sequence-repeats.linear.mid", 1.0),
              ("pdf/abcm2ps-two-note-tremolos.pdf", "pdf/two-note-tremolos.linear.mid", 1.0),
              ("pdf/abcm2ps-bar-numbers.pdf", "pdf/bar-numbers.linear.mid", 1.0),
              ("pdf/abcm2ps-wedges.pdf", "pdf/wedges.linear.mid", 1.0),
              ("pdf/abcm2ps-beamed-graces.pdf", "pdf/beamed-graces.linear.mid", 1.0),
              ("pdf/abcm2ps-segno.pdf", "pdf/segno.linear.mid", 1.0),
              ("pdf/abcm2ps-fine.pdf", "pdf/fine.linear.mid", 1.0),
              ("pdf/abcm2ps-mid-bar-clef.pdf", "pdf/mid-bar-clef.linear.mid", 1.0),
              ("pdf/abcm2ps-short-last-line.pdf", "pdf/short-last-line.linear.mid", 1.0),
              ("pdf/abcm2ps-tuplets-scaled.pdf", "pdf/tuplets-scaled.linear.mid", 0.97),
              ("pdf/abcm2ps-unbarred-lines.pdf", "pdf/unbarred-lines.linear.mid", 1.0),
              ("pdf/abcm2ps-stacked-heads.pdf", "pdf/stacked-heads.linear.mid", 1.0),
              ("pdf/abcm2ps-invisible-bars.pdf", "pdf/invisible-bars.linear.mid", 1.0),
              ("pdf/abcm2ps-invisible-bars-staves.pdf", "pdf/invisible-bars-staves.linear.mid", 1.0),
              ("pdf/abcm2ps-button-numbers.pdf", "pdf/button-numbers.linear.mid", 1.0),
              ("pdf/abcm2ps-whole-after-half.pdf", "pdf/whole-after-half.linear.mid", 1.0),
              ("pdf/abcm2ps-buttons-reflowed.pdf", "pdf/button-numbers.linear.mid", 1.0)]
# piece PDF: the bars it prints, where notecheck alone would not see a
# bar cut in two (the notes keep their onsets).
BAR_COUNTS = {"pdf/abcm2ps-mid-bar-clef.pdf": 5, "pdf/abcm2ps-short-last-line.pdf": 5,
              "pdf/abcm2ps-unbarred-lines.pdf": 2, "pdf/abcm2ps-invisible-bars.pdf": 16,
              "pdf/abcm2ps-invisible-bars-staves.pdf": 8}


def check_bar_count(pdf, written, failures):
    bars = len(ElementTree.parse(written).getroot().find("part").findall("measure"))
    print(f"{pdf} bars:", bars)
    if bars != BAR_COUNTS[pdf]:
        failures.append(f"{pdf}: {bars} bars, printed {BAR_COUNTS[pdf]}")


def part_measure_types(written, part_index, count):
    """The note types of a part's first measures, chord notes once."""
    part = ElementTree.parse(written).getroot().findall("part")[part_index]
    return [[note.findtext("type") for note in measure.iter("note")
             if note.find("pitch") is not None and note.find("chord") is None]
            for measure in part.findall("measure")[:count]]


def check_baym_rebin(written, failures):
    root = ElementTree.parse(written).getroot()
    key = root.find("part/measure/attributes/key")
    steps = [] if key is None else [(e.tag, e.text) for e in key]
    printed = [("key-step", "F"), ("key-alter", "1"), ("key-step", "C"), ("key-alter", "1"),
               ("key-step", "A"), ("key-alter", "1")]
    print("baym_rebin key:", steps)
    if steps != printed:
        failures.append(f"baym_rebin: key {steps}, printed F sharp, C sharp, A sharp")
    third = measure_pitches(written, 4)[3]
    print("baym_rebin bar 3:", third)
    if third != ["A#4", "B4", "C#5", "B4", "A#4", "G4"]:
        failures.append(f"baym_rebin: bar 3 reads {third}, printed A# B C# B A# G")
    # The drum part's first sixteen bars (an empty measure stands where the
    # tune's line starts with a bar line of its own).
    drums = [bar for bar in part_measure_types(written, 1, 18)[1:] if bar]
    print("baym_rebin drum bars:", [len(bar) for bar in drums])
    if len(drums) != 16:
        failures.append(f"baym_rebin: {len(drums)} drum bars with notes in the first measures, printed 16")
    for number, bar in enumerate(drums, start=1):
        if bar != ["16th"] * 8:
            failures.append(f"baym_rebin: drum bar {number} reads {bar}, printed eight sixteenths")


def check_demo_x12(written, failures):
    root = ElementTree.parse(written).getroot()
    fifths = root.findtext("part/measure/attributes/key/fifths")
    print("demo-x12 fifths:", fifths)
    if fifths != "-1":
        failures.append(f"demo-x12: key fifths {fifths}, printed one flat")
    first = part_measure_types(written, 1, 1)[0]
    print("demo-x12 first drum bar:", first)
    if first != ["16th"] * 4 + ["eighth"] * 2:
        failures.append(f"demo-x12: first drum bar {first}, printed four sixteenth chords and two eighths")


def check_clefs(written, failures):
    clefs = [(clef.findtext("sign"), clef.findtext("line"), clef.findtext("clef-octave-change", "0"))
             for clef in ElementTree.parse(written).getroot().iter("clef")]
    print("clefs:", clefs)
    printed = [("C", "4", "0"), ("F", "3", "0"), ("C", "2", "0"), ("C", "1", "0"), ("G", "1", "0"),
               ("F", "4", "0"), ("C", "3", "0"), ("G", "2", "-1"), ("F", "3", "0"), ("C", "1", "0"),
               ("C", "2", "0"), ("C", "4", "0")]
    if clefs != printed:
        failures.append(f"clefs: {clefs}, printed {printed}")


def check_beamed_graces(written, failures):
    """Two beamed grace notes a second apart stand so close that their stems
    and beams look like a sharp: each is a grace note of its own, and the
    main note after them keeps its pitch."""
    part = ElementTree.parse(written).getroot().find("part")
    graces = [[pitch_name(note) + (" in a chord" if note.find("chord") is not None else "")
               for note in measure.iter("note") if note.find("grace") is not None]
              for measure in part.findall("measure")]
    print("beamed-graces grace notes:", graces)
    printed = [["F#5", "G5", "A5", "G5", "D5", "E5", "C#5", "D5"], ["B4", "A4", "A4", "B4", "G4", "A4", "G5", "A5"],
               ["F#5", "G5", "A5", "E5", "D5", "C#5"], ["F#4", "G4", "E4", "F#4", "D#5", "E5"]]
    if graces != printed:
        failures.append(f"beamed-graces: grace notes {graces}, printed {printed}")


PIECE_CHECKS = {"pdf/abcm2ps-baym_rebin.pdf": check_baym_rebin, "pdf/abcm2ps-demo-x12.pdf": check_demo_x12,
                "pdf/abcm2ps-clefs.pdf": check_clefs, "pdf/abcm2ps-beamed-graces.pdf": check_beamed_graces}


def main(argv):
    program, fixtures = argv[1:3]
    if job_truth_test.xmllint_missing():
        return 77
    failures = []
    with job_truth_test.converted(program, fixtures, "pdf/abcm2ps-voices-x2.pdf", failures) as written:
        if written:
            check_metronome("pdf/abcm2ps-voices-x2.pdf", written, failures)
            chords = first_chords(written)
            print("voices-x2 first chords:", chords)
            expected = {"1": ["Eb3", "G3", "C4"], "2": ["C2", "Eb2", "G2", "C3"]}
            if chords != expected:
                failures.append(f"voices-x2: first chords {chords}, printed {expected}")
    with job_truth_test.converted(program, fixtures, "pdf/abcm2ps-demo-x4.pdf", failures) as written:
        if written:
            check_metronome("pdf/abcm2ps-demo-x4.pdf", written, failures)
            notes = first_notes(written)
            print("demo-x4 first notes:", notes)
            if notes != [("D", "quarter")] * 4:
                failures.append(f"demo-x4: first notes {notes}, printed four quarter Ds")
    with job_truth_test.converted(program, fixtures, "pdf/abcm2ps-araber.pdf", failures) as written:
        if written:
            measures = measure_pitches(written, 3)
            print("araber first measures:", measures)
            expected = [["D4"], ["F#4", "G4", "A4", "A4", "A4"], ["Bb4", "A4", "G4"]]
            if measures != expected:
                failures.append(f"araber: first measures {measures}, printed {expected}")
            key = ElementTree.parse(written).getroot().find("part/measure/attributes/key")
            steps = [] if key is None else [(e.tag, e.text) for e in key]
            printed = [("key-step", "B"), ("key-alter", "-1"), ("key-step", "E"), ("key-alter", "-1"),
                       ("key-step", "F"), ("key-alter", "1")]
            print("araber key:", steps)
            if steps != printed:
                failures.append(f"araber: key {steps}, printed B flat, E flat, F sharp")
    with job_truth_test.converted(program, fixtures, "pdf/abcm2ps-daramud.pdf", failures) as written:
        if written:
            bs = [p for p in measure_pitches(written, 1)[0] if p.startswith("B")]
            print("daramud first measure's Bs:", bs)
            if bs != ["Bb4", "Bb4"]:
                failures.append(f"daramud: the first measure's Bs are {bs}, printed two B flats")
            first = ElementTree.parse(written).getroot().find("part/measure")
            played = [pitch_name(n) for n in first.iter("note") if n.find("pitch") is not None and n.find("grace") is None]
            graces = [pitch_name(n) for n in first.iter("note") if n.find("grace") is not None]
            print("daramud first measure:", played[:8], "grace notes:", graces)
            expected = ["D5", "E5", "G5", "F5", "E5", "D5", "C5", "Bb4"]
            if played[:8] != expected:
                failures.append(f"daramud: first notes {played[:8]}, printed {expected}")
            if graces != ["C5", "A4"] or played[-1:] != ["G4"]:
                failures.append(f"daramud: grace notes {graces} and last note {played[-1:]}, "
                                "printed grace notes C and A and a last G")
    with job_truth_test.converted(program, fixtures, "pdf/abcm2ps-voices-x7.pdf", failures) as written:
        if written:
            notes = measure_notes(written, 8)
            print("voices-x7 bar 8:", notes)
            printed = [("C5", "half"), ("G4", "quarter"), ("A4", "eighth"), ("G4", "eighth"), ("B4", "quarter"),
                       ("F4", "quarter")]
            if notes != printed:
                failures.append(f"voices-x7: bar 8 reads {notes}, printed {printed}")
    with job_truth_test.converted(program, fixtures, "pdf/abcm2ps-voices-x1-dotted-tempo.pdf", failures) as written:
        if written:
            check_metronome("pdf/abcm2ps-voices-x1-dotted-tempo.pdf", written, failures)
    for pdf, reference, floor in MIDI_CASES:
        with job_truth_test.converted(program, fixtures, pdf, failures) as written:
            if written and pdf in METRONOMES:
                check_metronome(pdf, written, failures)
            if written and pdf in PIECE_CHECKS:
                PIECE_CHECKS[pdf](written, failures)
            if written and pdf in BAR_COUNTS:
                check_bar_count(pdf, written, failures)
            if written:
                job_truth_test.check_notecheck_floor(fixtures, pdf, reference, written, floor, failures)
    return job_truth_test.report(failures)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
