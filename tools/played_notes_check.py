#!/usr/bin/env python3
"""Imported MusicXML files as they play: every .xml and .mxl of a folder is
saved as MIDI by `korvalin-engine save`, and its notes (onset in quarter
notes, MIDI key) are compared with those of MuseScore 3's MIDI export of the
same file, which unfolds repeats, endings, D.C./D.S., Fine and Coda as a
reader does. Prints one row per file: precision, recall and F1, first of
the file as it is, then of a copy without ornaments, arpeggios and grace
notes (the notes as written, where the two programs' ornament playing does
not count), and the first notes that differ with --show N, with the
strikes of ours that the fair figure leaves out.

    played_notes_check.py --engine build/korvalin-engine
                          [--folder ../shared/corpus/import/musicxml]
                          [--work DIR] [--show N] [--only PATTERN]

MuseScore's MIDI files are kept in the work folder (made again when missing).
A file MuseScore cannot read (no notes in its MIDI) takes the reference of
the .mxl of the same name. Two notes of one key struck together count once:
parts or voices in unison sound one note.

Beside each raw F1 stands a fair one. MuseScore's MIDI does not strike a
key again while a note of the same part (any voice or staff) holds it: the
later note only lengthens the sounding one. A reader strikes it, and so do
we. The fair figure drops, on both sides alike, every strike that falls
inside a reference note of the same key and part (after its onset by more
than the tolerance, before its end); a strike at the very end of a note is
a new one. The raw figure keeps counting them. Exit 1 when a file cannot be
saved, 2 when mscore3 is missing.
"""
import argparse
import fnmatch
import glob
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "fixtures", "notecheck"))
import notecheck  # noqa: E402
from engrave_corpus import midi_chunks, track_events  # noqa: E402

TOLERANCE = Fraction(1, 8)
# Elements whose playing differs from one program to the next.
ORNAMENTS = ("trill-mark", "mordent", "inverted-mordent", "turn", "inverted-turn", "delayed-turn",
             "delayed-inverted-turn", "vertical-turn", "shake", "wavy-line", "schleifer", "haydn", "tremolo",
             "arpeggiate", "non-arpeggiate")


def musicxml_text(path):
    """The score's text, taken out of its container for .mxl."""
    if not path.lower().endswith(".mxl"):
        with open(path, "rb") as f:
            return f.read()
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        rootfile = None
        if "META-INF/container.xml" in names:
            m = re.search(rb'full-path="([^"]+)"', z.read("META-INF/container.xml"))
            rootfile = m.group(1).decode() if m else None
        if rootfile not in names:
            rootfile = next(n for n in names if n.lower().endswith(".xml") and not n.startswith("META-INF"))
        return z.read(rootfile)


def decoded(raw):
    """The score's text as a string, its declaration saying UTF-8."""
    text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("utf-8-sig")
    return re.sub(r"(<\?xml[^>]*encoding=)[\"'][^\"']*[\"']", r'\1"UTF-8"', text, count=1)


def written_only(raw):
    """The score without ornaments, arpeggios and grace notes, as UTF-8."""
    text = decoded(raw)
    for name in ORNAMENTS:
        text = re.sub(r"<%s\b[^>]*/>" % name, "", text)
        text = re.sub(r"<%s\b[^>]*>.*?</%s>" % (name, name), "", text, flags=re.S)
    text = re.sub(r"<note\b[^>]*>(?:(?!</note>).)*?<grace\b.*?</note>", "", text, flags=re.S)
    return text.encode("utf-8")


def run(command, timeout=300):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    return subprocess.run(command, capture_output=True, timeout=timeout, env=env)


def notes_of(midi):
    """The distinct (onset, key) of a MIDI file; none when it is missing."""
    if not os.path.exists(midi) or os.path.getsize(midi) == 0:
        return []
    return sorted(set(notecheck.read_midi(midi)))


def staff_parts(text):
    """The part of every staff of a score's text, in score order: one entry per staff, the part's index."""
    parts = []
    for index, body in enumerate(re.split(r"<part\s+id=", text)[1:]):
        staves = re.search(r"<staves>\s*(\d+)\s*</staves>", body)
        parts += [index] * (int(staves.group(1)) if staves else 1)
    return parts


def spans_of(midi, parts):
    """The notes of a MIDI file as (onset, end, part, key), one track a staff: the tracks before the
    staves' (tempo, lyrics) hold no notes, and a track past the score's staves has part -1. An end is
    the first release of the key on its track."""
    if not os.path.exists(midi) or os.path.getsize(midi) == 0:
        return []
    with open(midi, "rb") as f:
        division, tracks = midi_chunks(f.read(), midi)
    first = len(tracks) - len(parts)
    spans = []
    for number, track in enumerate(tracks):
        part = parts[number - first] if 0 <= number - first < len(parts) else -1
        sounding = {}  # key -> onsets not yet released
        for time, status, data in track_events(track):
            kind = status & 0xF0
            if kind not in (0x80, 0x90) or (status & 0x0F) == 9:
                continue
            key, velocity = data[0], data[1]
            if kind == 0x90 and velocity:
                sounding.setdefault(key, []).append(Fraction(time, division))
            elif sounding.get(key):
                spans.append((sounding[key].pop(0), Fraction(time, division), part, key))
        spans += [(onset, onset, part, key) for key, onsets in sounding.items() for onset in onsets]
    return sorted(spans)


def held_over(spans, reference):
    """The distinct (onset, key) of spans, less those struck while a reference note of the same key and
    part sounds: MuseScore's MIDI plays them as the held note going on."""
    holding = {}
    for onset, end, part, key in reference:
        if part < 0:  # tracks and staves do not agree: nothing is known to be held
            continue
        holding.setdefault((part, key), []).append((onset, end))
    return sorted({(onset, key) for onset, _, part, key in spans
                   if not any(start + TOLERANCE < onset < end for start, end in holding.get((part, key), ()))})


def reference(source, out):
    """MuseScore's notes of a MusicXML file, its MIDI made when missing."""
    if not os.path.exists(out):
        run(["mscore3", "-o", out, source])
    return notes_of(out)


def ours(engine, source, out):
    done = run([engine, "save", source, out])
    if done.returncode != 0:
        sys.stderr.write("korvalin-engine failed on %s: %s\n" % (source, done.stderr.decode("utf-8", "replace")[-500:]))
        return None
    return notes_of(out)


def score(ref, got):
    (p, r, f), tp, fp, fn = notecheck.compare(ref, got, TOLERANCE)
    return p, r, f


def show_difference(ref, got, n):
    from collections import Counter
    a, b = Counter(ref), Counter(got)
    fmt = lambda notes: " ".join("%s:%d" % (float(o), k) for o, k in sorted(notes)[:n])
    print("    only MuseScore:", fmt((a - b).elements()))
    print("    only ours:     ", fmt((b - a).elements()))


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--engine", required=True, help="korvalin-engine program")
    ap.add_argument("--folder", default=os.path.join(HERE, "..", "..", "shared", "corpus", "import", "musicxml"))
    ap.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "korvalin-played-notes"))
    ap.add_argument("--only", default="*", help="file name pattern")
    ap.add_argument("--show", type=int, default=0, help="print the first N notes that differ")
    opts = ap.parse_args(argv)
    if not shutil.which("mscore3"):
        sys.stderr.write("mscore3 is missing (apt-get install musescore3)\n")
        return 2
    os.makedirs(opts.work, exist_ok=True)
    files = sorted(f for f in glob.glob(os.path.join(opts.folder, "*"))
                   if f.lower().endswith((".xml", ".mxl")) and fnmatch.fnmatch(os.path.basename(f), opts.only))
    failed = False
    print("%-26s %23s %6s   %23s %6s" % ("file", "as written P / R / F1", "fair", "without ornaments", "fair"))
    for path in files:
        name = os.path.basename(path)
        stem = os.path.join(opts.work, name)
        written = stem + ".written.xml"
        text = musicxml_text(path)
        parts = staff_parts(decoded(text))
        with open(written, "wb") as f:
            f.write(written_only(text))
        row = []
        for source, tag in ((path, ""), (written, ".written")):
            made = stem + tag + ".musescore.mid"
            ref = reference(source, made)
            sibling = os.path.splitext(path)[0] + ".mxl"
            if not ref and os.path.exists(sibling) and sibling != path:
                twin = os.path.join(opts.work, os.path.basename(sibling))
                if tag:
                    with open(twin + ".written.xml", "wb") as f:
                        f.write(written_only(musicxml_text(sibling)))
                made = twin + tag + ".musescore.mid"
                ref = reference(twin + ".written.xml" if tag else sibling, made)
            got = ours(opts.engine, source, stem + tag + ".ours.mid")
            if got is None:
                failed = True
                row.append(None)
                continue
            held = spans_of(made, parts)
            fair = (held_over(held, held), held_over(spans_of(stem + tag + ".ours.mid", parts), held))
            row.append((score(ref, got), ref, got, score(*fair), fair))
        cells = ["%.3f / %.3f / %.3f %6.3f" % (r[0] + r[3][2:]) if r else "save failed" for r in row]
        print("%-26s %30s   %30s" % (name, cells[0], cells[1]))
        if opts.show:
            for r in row:
                if r and r[0][2] < 1:
                    show_difference(r[1], r[2], opts.show)
                    # What the fair figure leaves out of ours, to be read against the score.
                    held = sorted(set(r[2]) - set(r[4][1]))[:opts.show]
                    print("    held over:     ", " ".join("%s:%d" % (float(o), k) for o, k in held))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
