#!/usr/bin/env python3
"""Tablatures read by a job as a user runs it, `korvalin -c -format XML`.

Under the notation of the same music (a "G_8" staff): the tablature part
must have one note, with a string and a fret, for every note of the
notation part (its time signature, drawn in the music font, makes no fret),
each taking the notation note's step, alteration, octave and rhythm, and the
log must find the standard tuning.

On its own (no notation, no rhythm shown): every number is a note at the
pitch the guitar sounds, one after another.

Under the notation of the same music with no rests in the tablature: each
measure of the tablature lasts as long as the notation's.

Under a singer's part (another melody, same bars): the song's notes are not
the tablature's, so the guitar takes the tuning and the capo its print
states in words ("Tuning D-A-D-G-B-D, Capo 4th fret") and every note sounds
its string's open pitch plus its fret, plus the capo in Finale's print;
MuseScore's print has the same words but frets that count from the nut
(they fit the key of the music only so), and its notes sound without the
capo. In both prints the guitar's pitches are the truth's, measure by
measure. Its numbers have no stems:
each column takes the onset of the song's note it stands under, or a time
in proportion to x between two of them, and lasts until the next column;
every guitar measure lasts the song's 4/4 (also in the bars before the
song's first system, which print no time signature), and the onsets and
durations of the guitar's notes are checked against the truth in both
prints (Finale's and MuseScore's).

    tablature_job_test.py KORVALIN FIXTURES
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile
from collections import Counter
from fractions import Fraction
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "recognised"))
import job_truth_test  # noqa: E402

PDF = "pdf/lilypond-jingle.pdf"
ALONE = "pdf/lilypond-gtablature.pdf"
RESTLESS = "pdf/lilypond-flamenco-notation.pdf"
SONG_TRUTH = "musicxml/BrookeWestSample.mxl"
# A tablature alone whose rhythm is printed on its numbers: stems, beams,
# flags and dots. Least share of its notes at the truth's (measure, onset,
# duration); 0.009 when every column was a quarter. Two dotted quarters
# are left: their dots are not found beside the numbers.
STEMMED = "pdf/lilypond-tab-Saltarello.pdf"
STEMMED_TRUTH = "musicxml/Saltarello.mxl"
STEMMED_FLOOR = 0.98
# Least share of the guitar's notes whose (measure, onset, duration) the
# truth has; 0 when every column played a quarter after the other, 0.88 in
# both prints when the columns between two onsets took times in proportion
# to x alone (the engraver's room grows less than in proportion to time,
# and the room before a bar line is not a note's). Finale's rest (26
# notes) stand where its spacing gives other values than the truth's.
SONG_RHYTHM_FLOORS = {"pdf/finale-BrookeWestSample.pdf": 0.895, "pdf/musescore-BrookeWestSample.pdf": 1.0}
# MusicXML's string 1 is the highest: D4 B3 G3 D3 A2 D2 as MIDI keys, the
# tuning the song's print states.
PRINTED = {1: 62, 2: 59, 3: 55, 4: 50, 5: 45, 6: 38}
# The capo each print's frets count from.
SONG_CAPO = {"pdf/finale-BrookeWestSample.pdf": 4, "pdf/musescore-BrookeWestSample.pdf": 0}
STEPS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
# c4 d e f g a b a b c'2 in 3/4: (measure, step, octave, onset in quarters).
ALONE_NOTES = [("1", "C", "3", 0), ("1", "D", "3", 1), ("1", "E", "3", 2), ("2", "F", "3", 0), ("2", "G", "3", 1),
               ("2", "A", "3", 2), ("3", "B", "3", 0), ("3", "A", "3", 1), ("3", "B", "3", 2), ("4", "C", "4", 0)]


def notes(part):
    """Per pitched note in written order: (measure, step, alter, octave,
    type, string, fret)."""
    found = []
    for measure in part.iter("measure"):
        for note in measure.iter("note"):
            if note.find("pitch") is None:
                continue
            found.append((measure.get("number"), note.findtext("pitch/step"), note.findtext("pitch/alter") or "0",
                          note.findtext("pitch/octave"), note.findtext("type"),
                          note.findtext("notations/technical/string"),
                          note.findtext("notations/technical/fret")))
    return found


def run_job(program, fixtures, pdf, folder):
    """The job's MusicXML root and its log lines; (None, message) when it
    failed."""
    source = os.path.join(folder, os.path.basename(pdf))
    shutil.copyfile(os.path.join(fixtures, pdf), source)
    home = os.path.join(folder, "home")
    os.makedirs(home, exist_ok=True)
    environment = {key: value for key, value in os.environ.items() if key != "XDG_CONFIG_HOME"}
    environment["HOME"] = home
    done = subprocess.run([program, "-c", "-v", "2", "-format", "XML", source], capture_output=True, text=True,
                          errors="replace", cwd=folder, env=environment)
    written = os.path.splitext(source)[0] + ".xml"
    if done.returncode != 0 or not os.path.exists(written):
        return None, f"{pdf}: exit {done.returncode}: {done.stderr[-300:]!r}"
    return ElementTree.parse(written).getroot(), done.stderr.splitlines()


def check_under_notation(root, log):
    failures = []
    if "Tuning is standard" not in log:
        failures.append(f"{PDF}: the log does not say 'Tuning is standard'")
    parts = root.findall("part")
    if len(parts) != 2:
        return failures + [f"{PDF}: {len(parts)} parts, not 2"]
    notation, tablature = notes(parts[0]), notes(parts[1])
    print(f"{PDF}: {len(notation)} notation notes, {len(tablature)} tablature notes")
    if len(tablature) != len(notation):
        failures.append(f"{PDF}: {len(tablature)} tablature notes for {len(notation)} notation notes")
    for above, tab in zip(notation, tablature):
        if tab[5] is None or tab[6] is None:
            failures.append(f"{PDF}: measure {tab[0]}: a tablature note without string or fret")
        if above[:5] != tab[:5]:
            failures.append(f"{PDF}: tablature {tab[:5]} under notation {above[:5]}")
    return failures


def timed_notes(part):
    """Per pitched note in written order: the measure, its index, the note
    and its onset and duration in quarters, chord members at their chord's
    onset."""
    quarter = 1
    for index, measure in enumerate(part.iter("measure")):
        divisions = measure.findtext("attributes/divisions")
        if divisions:
            quarter = int(divisions)
        time = last = 0
        for element in measure:
            if element.tag == "backup":
                time -= int(element.findtext("duration"))
            elif element.tag == "forward":
                time += int(element.findtext("duration"))
            elif element.tag == "note":
                start = last if element.find("chord") is not None else time
                duration = int(element.findtext("duration") or 0)
                if element.find("pitch") is not None:
                    yield measure, index, element, Fraction(start, quarter), Fraction(duration, quarter)
                if element.find("chord") is None:
                    last = time
                    time += duration


def check_alone(root):
    """Notes in written order with their onsets."""
    failures, found = [], []
    for part in root.findall("part"):
        for measure, _, note, start, _ in timed_notes(part):
            found.append((measure.get("number"), note.findtext("pitch/step"), note.findtext("pitch/octave"),
                          float(start)))
    print(f"{ALONE}: {found}")
    if found != ALONE_NOTES:
        failures.append(f"{ALONE}: notes {found}, expected {ALONE_NOTES}")
    return failures


def measure_lengths(part):
    """Per measure, the time its longest voice reaches, in divisions."""
    lengths = []
    for measure in part.iter("measure"):
        time = longest = 0
        for element in measure:
            if element.tag == "backup":
                time -= int(element.findtext("duration"))
            elif element.tag == "forward":
                time += int(element.findtext("duration"))
            elif element.tag == "note" and element.find("chord") is None and element.find("grace") is None:
                time += int(element.findtext("duration") or 0)
            longest = max(longest, time)
        lengths.append(longest)
    return lengths


def check_restless(root):
    parts = root.findall("part")
    if len(parts) != 2:
        return [f"{RESTLESS}: {len(parts)} parts, not 2"]
    notation, tablature = measure_lengths(parts[0]), measure_lengths(parts[1])
    print(f"{RESTLESS}: measure lengths {notation} and {tablature}")
    return [] if notation == tablature else [f"{RESTLESS}: tablature measures {tablature}, notation {notation}"]


def midi_key(note):
    return (12 * (int(note.findtext("pitch/octave")) + 1) + STEPS[note.findtext("pitch/step")] +
            int(note.findtext("pitch/alter") or 0))


def check_under_song(pdf, root, log, truth):
    failures = []
    if any(line.startswith("Special tuning") for line in log):
        failures.append(f"{pdf}: the log finds a special tuning in the song's notes")
    parts = root.findall("part")
    if len(parts) != 2:
        return failures + [f"{pdf}: {len(parts)} parts, not 2"]
    checked = wrong = 0
    for note in parts[1].iter("note"):
        string, fret = note.findtext("notations/technical/string"), note.findtext("notations/technical/fret")
        if note.find("pitch") is None or string is None or fret is None:
            continue
        checked += 1
        wrong += midi_key(note) != PRINTED.get(int(string), -99) + SONG_CAPO[pdf] + int(fret)
    print(f"{pdf}: {checked} guitar notes, {wrong} off the printed tuning with a capo of {SONG_CAPO[pdf]}")
    if checked < 200 or wrong:
        failures.append(f"{pdf}: {wrong} of {checked} guitar notes off the printed tuning")
    found = Counter((index, midi_key(note)) for _, index, note, _, _ in timed_notes(parts[1]))
    expected = Counter((index, midi_key(note)) for _, index, note, _, _ in timed_notes(truth))
    if found != expected:
        failures.append(f"{pdf}: guitar pitches per measure differ from the truth's: "
                        f"{sorted((found - expected).items())[:5]} for {sorted((expected - found).items())[:5]}")
    return failures


def rhythm(part):
    """(measure index, onset, duration) of every pitched note that is not
    a grace note."""
    return Counter((index, start, duration) for _, index, note, start, duration in timed_notes(part)
                   if note.find("grace") is None)


def truth_part(fixtures, truth, index):
    with zipfile.ZipFile(os.path.join(fixtures, truth)) as archive:
        name = next(n for n in archive.namelist() if n.endswith(".xml") and not n.startswith("META-INF"))
        return ElementTree.fromstring(archive.read(name)).findall("part")[index]


def check_stemmed(root, truth):
    found, expected = rhythm(root.findall("part")[0]), rhythm(truth)
    matched = sum((found & expected).values())
    share = 2 * matched / (sum(found.values()) + sum(expected.values()))
    print(f"{STEMMED}: {matched} notes of {sum(expected.values())} at the truth's onset and duration ({share:.3f})")
    return [] if share >= STEMMED_FLOOR else [f"{STEMMED}: rhythm F1 {share:.3f} below {STEMMED_FLOOR}"]


def check_song_rhythm(pdf, root, truth):
    parts = root.findall("part")
    if len(parts) != 2:
        return [f"{pdf}: {len(parts)} parts, not 2"]
    failures = []
    quarter = int(next(parts[1].iter("divisions")).text)
    lengths = measure_lengths(parts[1])
    if any(length != 4 * quarter for length in lengths):
        failures.append(f"{pdf}: guitar measures of {[length / quarter for length in lengths]} quarters, not 4")
    found, expected = rhythm(parts[1]), rhythm(truth)
    matched = sum((found & expected).values())
    share = 2 * matched / (sum(found.values()) + sum(expected.values()))
    print(f"{pdf}: {matched} guitar notes of {sum(expected.values())} at the truth's onset and duration ({share:.3f})")
    if share < SONG_RHYTHM_FLOORS[pdf]:
        failures.append(f"{pdf}: guitar rhythm F1 {share:.3f} below {SONG_RHYTHM_FLOORS[pdf]}")
    return failures


def main(argv):
    program, fixtures = os.path.abspath(argv[1]), argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        root, log = run_job(program, fixtures, PDF, folder)
        failures += check_under_notation(root, log) if root is not None else [log]
        root, log = run_job(program, fixtures, ALONE, folder)
        failures += check_alone(root) if root is not None else [log]
        root, log = run_job(program, fixtures, RESTLESS, folder)
        failures += check_restless(root) if root is not None else [log]
        root, log = run_job(program, fixtures, STEMMED, folder)
        failures += check_stemmed(root, truth_part(fixtures, STEMMED_TRUTH, 0)) if root is not None else [log]
        truth = truth_part(fixtures, SONG_TRUTH, 1)
        for song in SONG_RHYTHM_FLOORS:
            root, log = run_job(program, fixtures, song, folder)
            if root is None:
                failures.append(log)
                continue
            failures += check_under_song(song, root, log, truth)
            failures += check_song_rhythm(song, root, truth)
    return job_truth_test.report(failures)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
