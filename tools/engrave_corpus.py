#!/usr/bin/env python3
"""Fresh engravings: engraves public music files that Debian packages ship
(MuseScore demos, MIDI files, LilyPond documentation examples, ABC tunes)
with MuseScore 3, LilyPond and abcm2ps under varied layout options,
converts every PDF with `korvalin -c -format XML`, validates and scores the
result against the engraving's own truth and checks its bar count.

    engrave_corpus.py --korvalin build/korvalin [--work DIR] [-j N]
                      [--set tuning|kept-out|all] [--only PATTERN] [--list]

Engravings are cached in the work folder (made again only when the source
or the variant changes). Pieces fall on the tuning or the kept-out side by
a hash of their name, so every variant of a piece is on the same side; the
kept-out side is for figures only, never for tuning.

Exit 0 when every engraving was converted and every written file validates,
1 otherwise, 2 when a needed tool is missing.
"""
import argparse
import collections
import concurrent.futures
import difflib
import fnmatch
import glob
import gzip
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import corpus_musicxml  # noqa: E402

# Tool, Debian package.
TOOLS = (("mscore3", "musescore3"), ("musicxml2ly", "lilypond"), ("lilypond", "lilypond"),
         ("abcm2ps", "abcm2ps"), ("ps2pdf", "ghostscript"), ("abc2midi", "abcmidi"),
         ("xmllint", "libxml2-utils"))
# Where sources are looked for, and the package that ships them.
SOURCE_PACKAGES = ("musescore3-common", "musescore-common", "pianobooster", "lilypond-doc-html", "abcmidi",
                   "abcm2ps")

SPLIT_SALT = "korvalin-fresh-engravings"
# Below this F1 of the engraver's own MIDI against the MusicXML it was copied from, the print is not that
# MusicXML's music.
DOUBTFUL = 0.95

# MuseScore 3 style settings, one set per layout variant (None: the score's own style).
MUSESCORE_VARIANTS = {
    "default": None,
    "hidden-mmrests": {"hideEmptyStaves": "1", "createMultiMeasureRests": "1"},
    "small": {"Spatium": "1.4"},
    "large-nocourtesy": {"Spatium": "2.2", "genCourtesyTimesig": "0", "genCourtesyKeysig": "0",
                         "genCourtesyClef": "0"},
    # A5 with bars of 12 spaces at least; a space of 1.5 mm keeps a system of ten staves on the page.
    "a5-wide-bars": {"pageWidth": "5.83", "pageHeight": "8.27", "pagePrintableWidth": "5.0",
                     "minMeasureWidth": "12", "Spatium": "1.5"},
}
# Lines put at the top of musicxml2ly's output (after its \version).
LILYPOND_VARIANTS = {
    "default": "",
    "hidden-mmrests": "\\layout { \\context { \\Staff \\RemoveEmptyStaves } \\context { \\Score skipBars = ##t } }",
    "staff14": "#(set-global-staff-size 14)",
    "a5": "#(set-default-paper-size \"a5\")\n#(set-global-staff-size 17)",
}
# A Score engraver that says how many bars the print holds ("bars: N" on LilyPond's output, one line a
# score): a pickup is a bar of its own, a last bar left short is a bar, a multi-measure rest is its bars.
LILYPOND_BAR_COUNT = r"""\layout { \context { \Score \consists
  #(lambda (context)
     (let ((first #f))
       (make-engraver
        ((process-music engraver)
         (if (not first)
             (set! first (- (ly:context-property context 'internalBarNumber)
                            (if (ly:moment<? (ly:context-property context 'measurePosition) ZERO-MOMENT) 1 0)))))
        ((finalize engraver)
         (let ((bar (ly:context-property context 'internalBarNumber))
               (position (ly:context-property context 'measurePosition)))
           (if first
               (ly:message "bars: ~a" (- (if (equal? position ZERO-MOMENT) bar (1+ bar)) first))))))))
} }"""
# Chord names are printed as words over the staff, but LilyPond's MIDI plays them as chords: the truth is
# what the staves print (as an ABC truth is made without its chord names).
LILYPOND_SILENT_CHORD_NAMES = r"""\midi { \context { \ChordNames \remove "Note_performer" } }"""
NATIVE_LILYPOND_VARIANTS = {
    "default": "",
    "staff15": "#(set-global-staff-size 15)",
}
ABCM2PS_VARIANTS = {
    "default": [],
    "scale07": ["-s", "0.7"],
    "narrow": ["-w", "12cm"],
    "reflow": ["-c", "-s", "0.85"],
    "scale12": ["-s", "1.2"],
    "barnumbers": ["-j", "1"],
    "numbered": ["-x", "-N", "2"],
    "landscape": ["-l"],
    "fourbars": ["-B", "4"],
}
# abc2midi plays the chord names as an accompaniment; the print shows them as
# words over the staff, so the truth leaves them out. It also plays a grace note
# by taking time from the note after it and holds a note under a fermata twice
# its value: the print writes both notes at their written value.
ABC2MIDI_OPTIONS = ["-NGUI", "-NGRA", "-NFER"]
VARIANTS = {"musescore": MUSESCORE_VARIANTS, "lilypond": LILYPOND_VARIANTS,
            "lilypond-native": NATIVE_LILYPOND_VARIANTS, "abcm2ps": ABCM2PS_VARIANTS}


# --------------------------------------------------------------------------
# Sources
# --------------------------------------------------------------------------

class Source:
    """One piece: kind is mscore (MuseScore file or MIDI), ly or abc."""

    def __init__(self, piece, kind, path, package, text=None):
        self.piece = piece
        self.kind = kind
        self.path = path
        self.package = package
        self.text = text  # an ABC tune's text, already cut out of its file

    def digest(self):
        h = hashlib.sha1()
        if self.text is not None:
            h.update(self.text.encode())
        else:
            with open(self.path, "rb") as f:
                h.update(f.read())
        return h.hexdigest()


def corpus_names(corpus):
    """The piece names the shared corpus already holds (lower case)."""
    names = set()
    manifest = os.path.join(corpus, "MANIFEST.tsv")
    if not os.path.exists(manifest):
        return names
    with open(manifest, encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            row = dict(zip(header, line.rstrip("\n").split("\t")))
            group = row.get("group", "")
            for prefix in ("midi-pianobooster-", "midi-"):
                if group.startswith(prefix):
                    group = group[len(prefix):]
            names.add(group.lower())
            stem = os.path.basename(row.get("file", "")).split(".")[0]
            for engraver in corpus_musicxml.ENGRAVERS:
                if stem.startswith(engraver + "-"):
                    stem = stem[len(engraver) + 1:]
                    break
            names.add(stem.lower())
    names.discard("")
    return names


def split_abc(text):
    """An ABC file's tunes as (number, text): each with the file's header."""
    parts = re.split(r"(?m)^(?=X:)", text)
    header = parts[0] if parts and not parts[0].startswith("X:") else ""
    tunes = []
    for part in parts:
        match = re.match(r"X:\s*(\d+)", part)
        if match:
            tunes.append((int(match.group(1)), header + part.rstrip() + "\n"))
    return tunes


def standalone_ly(ly):
    """A documentation example without the book's preamble, which crops every page to the music."""
    ly = re.sub(r'(?m)^\\include\s+"lilypond-book-preamble.ly"\s*$', "", ly)
    return re.sub(r"(?m)^#\(ly:set-option 'eps-box-padding[^\n]*$", "", ly)


def looks_like_music(ly):
    """A documentation example worth engraving: a whole score of several staves or a tune with words."""
    if "\\score" not in ly or len(ly) < 900 or len(ly) > 12000:
        return False
    if re.search(r"\\include\s+\"(?!english|deutsch|italiano|espanol|catalan|nederlands|svenska|suomi)", ly):
        return False
    staves = len(re.findall(r"\\new\s+(?:Staff|PianoStaff|ChoirStaff|GrandStaff|Voice)\b", ly))
    return ("\\time" in ly or "\\key" in ly) and (staves >= 2 or "\\lyricmode" in ly or "\\addlyrics" in ly)


def collect_sources(corpus, roots=None, ly_limit=None, abc_tunes=None, musicxml_scores=None):
    """Every source found in the packages' folders, but the corpus's pieces (ly_limit: the first
    LilyPond documentation examples by hash only, all of them by default; abc_tunes: a folder of
    ABC files of our own, musicxml_scores: a folder of MusicXML scores of our own, package "own")."""
    roots = roots or {}
    skip = corpus_names(corpus)
    found = []

    def add(piece, kind, path, package, text=None):
        if piece.lower() in skip or any(s.piece == piece for s in found):
            return
        found.append(Source(piece, kind, path, package, text))

    mscore3 = roots.get("musescore3-common", "/usr/share/mscore3-3.2/demos")
    for path in sorted(glob.glob(os.path.join(mscore3, "*.msc[xz]"))):
        add(os.path.basename(path).rsplit(".", 1)[0], "mscore", path, "musescore3-common")
    mscore2 = roots.get("musescore-common", "/usr/share/mscore-2.3/demos")
    for path in sorted(glob.glob(os.path.join(mscore2, "*.msc[xz]"))):
        add(os.path.basename(path).rsplit(".", 1)[0], "mscore", path, "musescore-common")
    midi = roots.get("pianobooster", "/usr/share/doc/pianobooster/courses")
    for path in sorted(glob.glob(os.path.join(midi, "*", "*.mid*"))):
        add(re.sub(r"\.mid(\.gz)?$", "", os.path.basename(path)), "mscore", path, "pianobooster")
    # MuseScore opens MusicXML as it opens its own files: our scores take the same road.
    for path in sorted(glob.glob(os.path.join(musicxml_scores, "*.musicxml"))) if musicxml_scores else ():
        add(os.path.basename(path)[:-9], "mscore", path, "own")
    abc_folders = [("abcmidi", "/usr/share/doc/abcmidi/examples"), ("abcm2ps", "/usr/share/doc/abcm2ps/examples")]
    for package, folder in abc_folders + ([("own", abc_tunes)] if abc_tunes else []):
        folder = roots.get(package, folder)
        for path in sorted(glob.glob(os.path.join(folder, "*.abc"))):
            stem = os.path.basename(path)[:-4]
            if stem.lower() in skip:
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                tunes = split_abc(f.read())
            for number, text in tunes:
                add(f"{stem}-x{number}", "abc", path, package, text)
    # LilyPond's documentation examples that hold real music, but those the corpus has.
    docs = roots.get("lilypond-doc-html", "/usr/share/doc/lilypond/html/Documentation")
    corpus_lines = set()
    for path in glob.glob(os.path.join(corpus, "pdf", "lilypond-*.ly")):
        with open(path, encoding="utf-8", errors="replace") as f:
            corpus_lines.update(line.strip() for line in f if len(line.strip()) > 20)
    picked = []
    for path in sorted(glob.glob(os.path.join(docs, "*", "lily-*.ly"))):
        with open(path, encoding="utf-8", errors="replace") as f:
            ly = standalone_ly(f.read())
        if not looks_like_music(ly):
            continue
        lines = [line.strip() for line in ly.splitlines() if len(line.strip()) > 20]
        if lines and sum(line in corpus_lines for line in lines) * 2 > len(lines):
            continue
        # The same example is shipped under several names (one per language).
        body = hashlib.sha1("\n".join(lines).encode()).hexdigest()
        if body in (p[0] for p in picked):
            continue
        picked.append((body, path))
    picked.sort(key=lambda p: p[0])
    for _, path in picked[:ly_limit]:
        add("ly-" + os.path.basename(path)[5:-3], "ly", path, "lilypond-doc-html")
    return found


def kept_out(piece):
    return int(hashlib.sha1((SPLIT_SALT + piece).encode()).hexdigest()[:8], 16) % 2 == 0


# --------------------------------------------------------------------------
# Engravings
# --------------------------------------------------------------------------

class Engraving:
    def __init__(self, source, engraver, variant, folder):
        self.source = source
        self.engraver = engraver
        self.variant = variant
        self.folder = folder
        self.pdf = os.path.join(folder, f"{source.piece}.pdf")
        # A print's truth is what the engraver plays of the same file, but MuseScore's own MusicXML.
        self.truth = os.path.join(folder, "truth.musicxml" if engraver == "musescore" else "truth.mid")
        # musicxml2ly's copy is made of MuseScore's MusicXML: scored against it too, beside the print's truth.
        self.copied = os.path.join(folder, "copied.musicxml") if engraver == "lilypond" else None
        self.ours = os.path.join(folder, "ours.xml")
        # Tunes of our own are written to tune on.
        self.set = "kept-out" if kept_out(source.piece) and source.package != "own" else "tuning"

    @property
    def name(self):
        return f"{self.engraver}/{self.source.piece}/{self.variant}"


def engravings_of(sources, work):
    out = []
    for source in sources:
        engravers = {"mscore": ("musescore", "lilypond"), "ly": ("lilypond-native",), "abc": ("abcm2ps",)}
        for engraver, variant in ((e, v) for e in engravers[source.kind] for v in VARIANTS[e]):
            out.append(Engraving(source, engraver, variant,
                                 os.path.join(work, "engravings", engraver, source.piece, variant)))
    return out


def run(command, cwd, timeout=300, stdin=None):
    # MuseScore keeps settings in its home folder: each run gets a fresh one.
    home = tempfile.mkdtemp(prefix="engrave-home-")
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home)
    try:
        done = subprocess.run(command, cwd=cwd, capture_output=True, text=True, timeout=timeout, env=environment,
                              input=stdin)
    except subprocess.TimeoutExpired:
        raise RuntimeError(f"{command[0]} timed out")
    finally:
        shutil.rmtree(home, ignore_errors=True)
    if done.returncode != 0:
        tail = (done.stderr or done.stdout).strip().splitlines()[-3:]
        raise RuntimeError(f"{command[0]} exit {done.returncode}: {' | '.join(tail)}")
    return done


def score_with_style(mscx, settings):
    """The MuseScore file's text with the settings written into its score's own style.

    MuseScore's -S option draws the score with the new style over the layout
    of the old one (glyphs off their stems, bars past the page's edge): the
    score is laid out afresh only when the style is its own."""
    found = re.search(r"<Score>\n?", mscx)
    if not found:
        raise RuntimeError("the MuseScore file holds no score")
    # The score's own style stands before its parts, staves and the scores of its parts.
    content = re.compile(r"<(Score|Part|Staff)[ >]").search(mscx, found.end())
    end = content.start() if content else len(mscx)
    style = re.compile(r"<Style>(.*?)</Style>", re.S).search(mscx, found.end(), end)
    if style is None:
        tags = "".join(f"<{key}>{value}</{key}>" for key, value in settings.items())
        return mscx[:found.end()] + f"<Style>{tags}</Style>\n" + mscx[found.end():]
    block = style.group(1)
    for key, value in settings.items():
        tag = re.compile(rf"<{key}>[^<]*</{key}>")
        if tag.search(block):
            block = tag.sub(lambda _: f"<{key}>{value}</{key}>", block, count=1)
        else:
            block += f"<{key}>{value}</{key}>\n"
    return mscx[:style.start(1)] + block + mscx[style.end(1):]


def source_copy(source, work):
    """The source, copied into the work folder (MIDI unpacked); its path."""
    folder = os.path.join(work, "sources", source.package)
    os.makedirs(folder, exist_ok=True)
    if source.kind == "abc":
        target = os.path.join(folder, source.piece + ".abc")
        content = source.text.encode()
    else:
        name = os.path.basename(source.path)
        opener = gzip.open if name.endswith(".gz") else open
        with opener(source.path, "rb") as f:
            content = f.read()
        target = os.path.join(folder, name[:-3] if name.endswith(".gz") else name)
    if not os.path.exists(target) or open(target, "rb").read() != content:
        with open(target, "wb") as f:
            f.write(content)
    return target


def musescore_truth(source, work):
    """MuseScore's own MusicXML of the source, made once per source."""
    folder = os.path.join(work, "truths", source.piece)
    os.makedirs(folder, exist_ok=True)
    truth = os.path.join(folder, "truth.musicxml")
    stamp = os.path.join(folder, "stamp")
    key = source.digest()
    if os.path.exists(truth) and os.path.exists(stamp) and open(stamp).read() == key:
        return truth
    run(["mscore3", "-o", truth, source_copy(source, work)], folder, stdin="")
    with open(stamp, "w") as f:
        f.write(key)
    return truth


def linear_abc(text):
    """A copy of a tune in written order: repeat signs and volta numbers become plain bar lines."""
    out = []
    in_body = False
    for line in text.splitlines():
        # abc2midi swings the eighths of a tune whose rhythm is a hornpipe; the print shows them straight.
        if re.match(r"^R:\s*hornpipe", line, re.I):
            continue
        # A part order in the header (P:ABAC) makes abc2midi play parts again; the print shows each once.
        if not in_body and line.startswith("P:"):
            continue
        in_body = in_body or line.startswith("K:")
        # abcm2ps prints %%transpose's pitches, abc2midi plays the written ones; the reverse for a key's
        # or voice's transpose=, which only sets the playing pitch.
        transpose = re.match(r"^%%transpose\s+(-?\d+)", line)
        if transpose:
            out += [line, f"%%MIDI transpose {transpose.group(1)}"]
            continue
        line = re.sub(r"(^[KV]:.*?|\[[KV]:[^\]]*?)\s*\btranspose=-?\d+", r"\1", line)
        if re.match(r"^[A-Za-z]:", line) or line.startswith("%"):
            out.append(line)
            continue
        # Keep chord names, decorations, inline fields, tuplet marks (3:2:4) and comments as they are.
        pieces = re.split(r'("[^"]*"|![^!]*!|\[[A-Za-z]:[^\]]*\]|\(\d+(?::\d*){1,2}|%.*$)', line)
        for i in range(0, len(pieces), 2):
            part = pieces[i]
            # Volta numbers first ("|1", ":|2", "[2"): no note starts with a digit.
            part = re.sub(r"(\|+)\[?[0-9][0-9,\-]*", r"\1", part)
            part = re.sub(r"\[[0-9][0-9,\-]*", "", part)
            # Then the repeat colons: outside chord names and inline fields they mark only repeats.
            part = re.sub(r":*(\[\||\|+\]?)?:*", lambda m: (m.group(1) or "|") if m.group(0) else "", part)
            # abc2midi plays a trill or a roll as a run of notes; the print shows the one note.
            pieces[i] = re.sub(r"\+trill\+|[~T]", "", part)
        pieces = ["" if p == "!trill!" else p for p in pieces]
        out.append("".join(pieces))
    return "\n".join(out) + "\n"


def abc_bars(text):
    """Bars of a tune as printed: the pieces between bar lines that hold a note or rest, in the first voice
    that holds music (an ossia voice declared first holds a bar or two). The tune ends at its first empty
    line; the text of a %%begintext block is no music."""
    voice = None
    first_voice = None
    chosen = False
    body = []
    in_body = False
    in_text = False
    for line in text.splitlines():
        if in_body and not line.strip():
            break
        if re.match(r"^%%begintext\b", line):
            in_text = True
        elif re.match(r"^%%endtext\b", line):
            in_text = False
        header = re.match(r"^([A-Za-z]):\s*(.*)", line)
        if header:
            if header.group(1) == "K":
                in_body = True
            if header.group(1) == "V":
                voice = header.group(2).split()[0] if header.group(2).split() else ""
            continue
        if not in_body or in_text or line.startswith("%"):
            continue
        inline = re.match(r"^\s*\[V:\s*([^\]\s]+)", line)
        if inline:
            voice = inline.group(1)
        music = re.sub(r'"[^"]*"|![^!]*!|\+[^+\s]*\+|\[[A-Za-z]:[^\]]*\]|%.*$', " ", line)
        if not chosen and re.search(r"[A-Ga-gzxZ]", music):
            first_voice, chosen = voice, True
        if chosen and voice != first_voice:
            continue
        body.append(music)
    bars = 0
    for piece in re.split(r"\[\||\|+\]?", " ".join(body)):
        if re.search(r"[A-Ga-gzxZ]", piece):
            # A multi-bar rest (Z4) stands for its count of bars.
            rest = re.search(r"Z(\d*)", piece)
            bars += int(rest.group(1) or 1) if rest and not re.search(r"[A-Ga-gzx]", piece) else 1
    return bars


def brace_end(text, start):
    """Index of the brace closing the one at start, skipping comments and strings."""
    depth = 0
    i = start
    while i < len(text):
        c = text[i]
        if text.startswith("%{", i):
            end = text.find("%}", i + 2)
            i = len(text) if end < 0 else end + 2
            continue
        if c == "%":
            end = text.find("\n", i)
            i = len(text) if end < 0 else end
            continue
        if c == '"':
            match = re.compile(r'"(?:\\.|[^"\\])*"').match(text, i)
            i = match.end() if match else i + 1
            continue
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                return i
        i += 1
    return -1


def with_midi(ly):
    """A native LilyPond file that writes its MIDI: \\midi {} added to every score that lacks one, with
    \\layout {} where the score had none (a score with a \\midi block alone is printed no more)."""
    out = ly
    # A score that prints a score kept in a variable takes that score's \midi and \layout: two of each
    # would write its MIDI twice.
    held = re.findall(r"(?m)^\s*([A-Za-z]+)\s*=\s*\\score\s*\{", re.sub(r"%.*", "", ly))
    for match in reversed(list(re.finditer(r"\\score\s*\{", ly))):
        end = brace_end(ly, match.end() - 1)
        if end < 0:
            continue
        body = re.sub(r"%.*", "", ly[match.start():end])
        if "\\midi" in body or any(re.search(r"\\" + name + r"(?![A-Za-z])", body) for name in held):
            continue
        added = "  \\midi { }\n" if "\\layout" in body else "  \\layout { }\n  \\midi { }\n"
        out = out[:end] + added + out[end:]
    return out


def printed_bars(messages):
    """The bar counts LILYPOND_BAR_COUNT wrote on LilyPond's output, one a score."""
    return [int(n) for n in re.findall(r"(?m)^bars: (\d+)$", messages)]


def scores_midi(stem):
    """The MIDI files LilyPond wrote for the scores of one file, in the file's order: STEM.midi for the
    first, then STEM-1.midi, STEM-2.midi, ... (a sort of the names puts STEM-1 before STEM)."""
    numbered = []
    for path in glob.glob(glob.escape(stem) + "*.mid*"):
        match = re.fullmatch(r"(?:-(\d+))?\.midi?", path[len(stem):])
        if match:
            numbered.append((int(match.group(1) or 0), path))
    return [path for _, path in sorted(numbered)]


def midi_chunks(data, path):
    """The header fields and the track chunks of a Standard MIDI File."""
    if data[:4] != b"MThd" or len(data) < 14:
        raise RuntimeError(f"{path} is not a Standard MIDI File")
    header_size = struct.unpack(">I", data[4:8])[0]
    _, _, division = struct.unpack(">HHH", data[8:14])
    tracks, at = [], 8 + header_size
    while at + 8 <= len(data):
        size = struct.unpack(">I", data[at + 4:at + 8])[0]
        if data[at:at + 4] == b"MTrk":
            tracks.append(data[at + 8:at + 8 + size])
        at += 8 + size
    return division, tracks


def varlen(data, at):
    value = 0
    while True:
        byte = data[at]
        at += 1
        value = (value << 7) | (byte & 0x7F)
        if not byte & 0x80:
            return value, at


def varlen_bytes(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def track_events(track):
    """The events of a track chunk as (tick, status, data), running status spelt out; a meta event's
    data starts with its type, a system exclusive's is its payload."""
    at = time = status = 0
    while at < len(track):
        delta, at = varlen(track, at)
        time += delta
        if track[at] == 0xFF:
            size, start = varlen(track, at + 2)
            yield time, 0xFF, track[at + 1:at + 2] + track[start:start + size]
            at = start + size
        elif track[at] in (0xF0, 0xF7):
            size, start = varlen(track, at + 1)
            yield time, track[at], track[start:start + size]
            at = start + size
        else:
            if track[at] & 0x80:
                status = track[at]
                at += 1
            size = 1 if status & 0xF0 in (0xC0, 0xD0) else 2
            yield time, status, track[at:at + size]
            at += size


def track_length(track):
    """The time of a track's last event (its end of track), in ticks."""
    time = 0
    for time, _, _ in track_events(track):
        pass
    return time


def joined_midi(paths, out):
    """One MIDI file that plays the given ones one after another, each from the end of the one before."""
    division, tracks, start = None, [], 0
    for path in paths:
        with open(path, "rb") as f:
            own_division, own_tracks = midi_chunks(f.read(), path)
        if division not in (None, own_division):
            raise RuntimeError(f"{path}: {own_division} ticks a quarter, {division} in the MIDI before it")
        division = own_division
        for track in own_tracks:
            delta, at = varlen(track, 0) if track else (0, 0)
            tracks.append(varlen_bytes(start + delta) + track[at:] if track else track)
        start += max((track_length(track) for track in own_tracks), default=0)
    with open(out, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), division))
        for track in tracks:
            f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


def engrave_ly(engraving, ly, lines):
    """Engraves a LilyPond text with the variant's lines, its MIDI and bar count; the MIDI becomes the
    truth, the count its bars."""
    folder = engraving.folder
    with open(os.path.join(folder, "engraved.ly"), "w", encoding="utf-8") as f:
        # The variant's lines first: a staff size is set before any \layout.
        head = (lines, LILYPOND_BAR_COUNT, LILYPOND_SILENT_CHORD_NAMES)
        f.write(with_midi(after_version(ly, "\n".join(filter(None, head)))))
    for stale in scores_midi(engraving.pdf[:-4]):  # an earlier engraving's scores are not this one's
        os.remove(stale)
    done = run(["lilypond", "-dno-point-and-click", "-o", engraving.pdf[:-4], "engraved.ly"], folder)
    # A file of several scores or books writes numbered PDFs: one of them is taken only when alone.
    pdfs = glob.glob(engraving.pdf[:-4] + "*.pdf")
    if not os.path.exists(engraving.pdf) and len(pdfs) == 1:
        os.rename(pdfs[0], engraving.pdf)
    midis = scores_midi(engraving.pdf[:-4])
    if not midis:
        raise RuntimeError("lilypond wrote no MIDI")
    # The scores of a file are printed one after another: the truth plays them so.
    joined_midi(midis, engraving.truth)
    bars = printed_bars(done.stderr)
    bars_file = os.path.join(folder, "bars")
    if bars and len(bars) == len(midis):
        with open(bars_file, "w") as f:
            f.write(str(sum(bars)))
    elif os.path.exists(bars_file):
        os.remove(bars_file)  # a score printed without MIDI or played unprinted: its bars are not known


def without_own_layout(ly, lines):
    """musicxml2ly's text without the staff size and paper size of its own that the variant's lines set:
    set later in the file, they would undo the variant."""
    if "set-global-staff-size" in lines:
        ly = re.sub(r"(?m)^\s*#\(set-global-staff-size [^)]*\)\s*$\n?", "", ly)
    if "set-default-paper-size" in lines:
        ly = re.sub(r"(?m)^\s*paper-(?:width|height)\s*=.*$\n?", "", ly)
    return ly


def after_version(ly, lines):
    """LilyPond text with lines added after its \\version statement (or at the top)."""
    if not lines:
        return ly
    match = re.search(r'\\version\s+"[^"]*"\s*\n', ly)
    at = match.end() if match else 0
    return ly[:at] + lines + "\n" + ly[at:]


def engrave(engraving, work):
    """Engraves one variant unless its PDF is current; returns an error text or ''."""
    source, folder = engraving.source, engraving.folder
    os.makedirs(folder, exist_ok=True)
    key = "\n".join((source.digest(), engraving.engraver, engraving.variant,
                     json.dumps(VARIANTS[engraving.engraver][engraving.variant], sort_keys=True)))
    if source.kind == "abc":  # the truth is made from the written-order copy
        key += "\n" + hashlib.sha1(linear_abc(source.text).encode()).hexdigest() + " ".join(ABC2MIDI_OPTIONS)
        key += "\nbars of a multi-bar rest counted"  # counts made before took Z4 for one bar
    if engraving.engraver == "musescore" and VARIANTS["musescore"][engraving.variant]:
        key += "\nstyle of the score"  # engravings styled with -S are made again
    if engraving.engraver.startswith("lilypond"):
        key += "\n" + LILYPOND_BAR_COUNT + "\n" + LILYPOND_SILENT_CHORD_NAMES
    if engraving.engraver == "lilypond-native":
        key += "\nprinted beside its MIDI"  # scores given a \midi alone printed nothing
        key += "\nevery score played once"  # the truth was the MIDI of one score
    stamp = os.path.join(folder, "stamp")
    failed = os.path.join(folder, "failed")
    if os.path.exists(stamp) and open(stamp).read() == key:
        if os.path.exists(failed):
            return open(failed).read()
        if os.path.exists(engraving.pdf) and os.path.exists(engraving.truth):
            return ""
    for name in (stamp, failed):
        if os.path.exists(name):
            os.remove(name)
    try:
        if engraving.engraver == "musescore":
            truth = musescore_truth(source, work)
            score = source_copy(source, work)
            settings = MUSESCORE_VARIANTS[engraving.variant]
            if settings:
                plain = os.path.join(folder, "plain.mscx")
                run(["mscore3", "-o", plain, score], folder, stdin="")
                with open(plain, encoding="utf-8") as f:
                    styled = score_with_style(f.read(), settings)
                score = os.path.join(folder, "styled.mscx")
                with open(score, "w", encoding="utf-8") as f:
                    f.write(styled)
            run(["mscore3", "-o", engraving.pdf, score], folder, stdin="")
            shutil.copyfile(truth, engraving.truth)
        elif engraving.engraver == "lilypond":
            shutil.copyfile(musescore_truth(source, work), engraving.copied)
            run(["musicxml2ly", "--output=converted.ly", engraving.copied], folder)
            with open(os.path.join(folder, "converted.ly"), encoding="utf-8") as f:
                lines = LILYPOND_VARIANTS[engraving.variant]
                engrave_ly(engraving, without_own_layout(f.read(), lines), lines)
        elif engraving.engraver == "lilypond-native":
            with open(source_copy(source, work), encoding="utf-8", errors="replace") as f:
                engrave_ly(engraving, standalone_ly(f.read()), NATIVE_LILYPOND_VARIANTS[engraving.variant])
        else:
            tune = source_copy(source, work)
            shutil.copyfile(tune, os.path.join(folder, "tune.abc"))
            with open(os.path.join(folder, "tune.linear.abc"), "w", encoding="utf-8") as f:
                f.write(linear_abc(source.text))
            run(["abcm2ps", *ABCM2PS_VARIANTS[engraving.variant], "-O", "engraved.ps", "tune.abc"], folder)
            run(["ps2pdf", "engraved.ps", engraving.pdf], folder)
            run(["abc2midi", "tune.linear.abc", *ABC2MIDI_OPTIONS, "-o", engraving.truth], folder)
            if not os.path.exists(engraving.truth):
                raise RuntimeError("abc2midi wrote no MIDI")
            with open(os.path.join(folder, "bars"), "w") as f:
                f.write(str(abc_bars(linear_abc(source.text))))
        if not os.path.exists(engraving.pdf):
            raise RuntimeError("no PDF written")
        error = ""
    except (RuntimeError, OSError, KeyError) as exc:
        error = str(exc) or exc.__class__.__name__
        with open(failed, "w") as f:
            f.write(error)
    with open(stamp, "w") as f:
        f.write(key)
    return error


# --------------------------------------------------------------------------
# Scoring
# --------------------------------------------------------------------------

def scorer_folders(corpus):
    """The folders of score_musicxml.py and notecheck.py: the corpus's layout, or both side by side."""
    notecheck = os.path.join(corpus, "tools")
    if not os.path.exists(os.path.join(notecheck, "notecheck.py")):
        notecheck = corpus
    if not all(os.path.exists(os.path.join(folder, name))
               for folder, name in ((corpus, "score_musicxml.py"), (notecheck, "notecheck.py"))):
        return None
    return corpus, notecheck


def scorer_modules(corpus):
    """score_musicxml and notecheck, imported from the corpus folder."""
    for folder in reversed(scorer_folders(corpus)):
        if folder not in sys.path:
            sys.path.insert(0, folder)
    import score_musicxml  # noqa: E402
    import notecheck  # noqa: E402
    return score_musicxml, notecheck


class ScoreOptions:
    no_rests = no_grace = no_duration = cue = invisible = measure_number = False


def pitch_kind(a, b):
    """How two pitch labels ("C#4", "rest") differ."""
    if a == "rest" or b == "rest":
        return "rest for note" if b == "rest" else "note for rest"
    semis = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}

    def midi(label):
        match = re.match(r"(?:unpitched:)?([A-G])([#b]*|[+-]?[0-9.]+)?(-?\d+)$", label)
        if not match:
            return None
        alter = match.group(2) or ""
        shift = alter.count("#") - alter.count("b")
        return semis[match.group(1)] + shift + 12 * int(match.group(3))

    ma, mb = midi(a), midi(b)
    if ma is None or mb is None:
        return "wrong pitch"
    return pitch_step_kind(mb - ma)


def pitch_step_kind(delta):
    if delta == 0:
        return "wrong spelling"
    if delta % 12 == 0:
        return "wrong octave"
    if abs(delta) <= 2:
        return "wrong pitch by 1-2 semitones"
    return "wrong pitch"


def note_differences(missing, extra):
    """Kinds of difference between a truth's notes and ours, each (measure, onset, pitch, duration)."""
    kinds = collections.Counter()
    missing, extra = list(missing), list(extra)
    # Same place, same pitch: the duration is wrong.
    for test, kind in ((lambda m, e: m[2] == e[2], "wrong duration"),
                       (lambda m, e: m[3] == e[3], None),
                       (lambda m, e: True, "wrong pitch and duration")):
        left = []
        for m in missing:
            partner = next((e for e in extra if e[0] == m[0] and e[1] == m[1] and test(m, e)), None)
            if partner is None:
                left.append(m)
                continue
            extra.remove(partner)
            kinds[kind or pitch_kind(m[2], partner[2])] += 1
        missing = left
    for m in missing:
        kinds[f"missing {'rest' if m[2] == 'rest' else 'note'} {m[3]}"] += 1
    for e in extra:
        kinds[f"extra {'rest' if e[2] == 'rest' else 'note'} {e[3]}"] += 1
    return kinds


def part_differences(ours, truth):
    """Kinds of difference between two parts' notes, bars aligned first: a bar too many or too few is one
    difference, not a shift of every later note."""
    def bars(notes):
        by_bar = collections.defaultdict(list)
        for (measure, onset, pitch, duration), count in notes.items():
            by_bar[measure].extend([(onset, pitch, duration)] * count)
        last = max(by_bar, default=0)
        return [tuple(sorted(by_bar.get(m, []))) for m in range(1, last + 1)]

    mine, theirs = bars(ours.notes), bars(truth.notes)
    mine += [()] * (ours.measures - len(mine))
    theirs += [()] * (truth.measures - len(theirs))
    kinds = collections.Counter()
    matcher = difflib.SequenceMatcher(None, mine, theirs, autojunk=False)
    for op, i1, i2, j1, j2 in matcher.get_opcodes():
        if op == "equal":
            continue
        pairs = min(i2 - i1, j2 - j1)
        for k in range(pairs):
            a = collections.Counter((0,) + n for n in mine[i1 + k])
            b = collections.Counter((0,) + n for n in theirs[j1 + k])
            kinds.update(note_differences((b - a).elements(), (a - b).elements()))
        if i2 - i1 > pairs:
            kinds["extra bar"] += i2 - i1 - pairs
        if j2 - j1 > pairs:
            kinds["missing bar"] += j2 - j1 - pairs
    return kinds


def score_musicxml_truth(modules, ours, truth):
    sm = modules[0]
    rec = sm.extract(ours, ScoreOptions)
    tru = sm.extract(truth, ScoreOptions)
    result = sm.score(rec, tru)
    kinds = collections.Counter()
    by_id = {p.id: p for p in rec}
    for row, t in zip(result["parts"], tru):  # rows follow the truth's parts
        r = by_id.get(row["recognised_part"])
        if r is None:
            kinds["missing part (notes)"] += sum(t.notes.values())
            continue
        kinds.update(part_differences(r, t))
    for extra in result["unmatched_recognised_parts"]:
        kinds["extra part (notes)"] += extra["notes"]
    bars_ours = max((p.measures for p in rec), default=0)
    bars_truth = max((p.measures for p in tru), default=0)
    return result["f1"], bars_ours, bars_truth, kinds


def notecheck_truth(modules, ours, truth):
    sm, nc = modules
    a, b = nc.load(truth), nc.load(ours)
    shift, ((_, _, f1), _, _, _) = nc.best_shift(a, b, nc.Fraction(1, 8))
    shifted = sorted((o - shift, k) for o, k in b)
    missing, extra = unmatched(a, shifted, nc.Fraction(1, 8))
    kinds = collections.Counter()
    for onset, key in missing:
        partner = next((e for e in extra if abs(e[0] - onset) <= nc.Fraction(1, 8)), None)
        if partner is None:
            kinds["missing note"] += 1
            continue
        extra.remove(partner)
        kinds[pitch_step_kind(partner[1] - key) if partner[1] != key else "wrong spelling"] += 1
    kinds["extra note"] += len(extra)
    if not kinds["extra note"]:
        del kinds["extra note"]
    bars_ours = max((p.measures for p in sm.extract(ours, ScoreOptions)), default=0)
    return f1, bars_ours, kinds


def unmatched(a, b, tolerance):
    """Notes of a and of b (onset, key) left without a partner of the same key within the tolerance."""
    pool = collections.defaultdict(list)
    for onset, key in a:
        pool[key].append(onset)
    extra = []
    for onset, key in b:
        candidates = pool.get(key, [])
        hit = next((i for i, o in enumerate(candidates) if abs(o - onset) <= tolerance), None)
        if hit is None:
            extra.append((onset, key))
        else:
            candidates.pop(hit)
    missing = sorted((o, k) for k, onsets in pool.items() for o in onsets)
    return missing, extra


def convert_and_score(engraving, korvalin, corpus, timeout, musescore_check):
    """The engraving's result, reused while the program, the PDF and the truth are the ones it was made of."""
    key = [korvalin, musescore_check] + [(os.path.getmtime(p), os.path.getsize(p))
                                         for p in (korvalin, engraving.pdf, engraving.truth)]
    if engraving.copied:
        key.append((os.path.getmtime(engraving.copied), os.path.getsize(engraving.copied)))
    cached = os.path.join(engraving.folder, "result.json")
    if os.path.exists(cached):
        with open(cached) as f:
            stored = json.load(f)
        if stored.get("key") == json.loads(json.dumps(key)):
            return stored["result"]
    result = convert_and_score_once(engraving, korvalin, corpus, timeout, musescore_check)
    if not result["problem"].startswith("scoring failed"):
        with open(cached, "w") as f:
            json.dump({"key": key, "result": result}, f)
    return result


def convert_and_score_once(engraving, korvalin, corpus, timeout, musescore_check):
    result = {"name": engraving.name, "engraver": engraving.engraver, "variant": engraving.variant,
              "piece": engraving.source.piece, "set": engraving.set, "pdf": engraving.pdf,
              "truth": engraving.truth, "ours": engraving.ours, "f1": 0.0, "bars_ours": None,
              "bars_truth": None, "valid": False, "problem": "", "kinds": {}}
    home = tempfile.mkdtemp(prefix="korvalin-home-")
    os.environ["HOME"] = home
    try:
        with tempfile.TemporaryDirectory() as folder:
            written, problem = corpus_musicxml.convert(korvalin, engraving.pdf, folder, timeout)
            if not written:
                result["problem"] = "not converted: " + problem
                return result
            shutil.copyfile(written, engraving.ours)
        with open(os.devnull, "w") as quiet:
            stdout, sys.stdout = sys.stdout, quiet
            try:
                result["valid"] = corpus_musicxml.validate_musicxml.main([engraving.ours]) == 0
            finally:
                sys.stdout = stdout
        modules = scorer_modules(corpus)
        if engraving.truth.endswith(".mid"):
            f1, bars, kinds = notecheck_truth(modules, engraving.ours, engraving.truth)
            result["bars_ours"] = bars
            bars_file = os.path.join(engraving.folder, "bars")
            if os.path.exists(bars_file):
                result["bars_truth"] = int(open(bars_file).read())
        else:
            f1, result["bars_ours"], result["bars_truth"], kinds = score_musicxml_truth(
                modules, engraving.ours, engraving.truth)
        if engraving.copied:
            result["f1_copied"] = score_musicxml_truth(modules, engraving.ours, engraving.copied)[0]
        result["f1"] = f1
        result["kinds"] = dict(kinds)
        result["engraving_check"] = engraving_check(modules[1], engraving)
        if musescore_check:
            result["musescore_bars"] = musescore_bars(modules[0], engraving.ours)
    except Exception as exc:  # a scorer's failure on one file must not stop the run
        result["problem"] = f"scoring failed: {exc}"
    finally:
        shutil.rmtree(home, ignore_errors=True)
    return result


def engraving_check(notecheck, engraving):
    """For a PDF made from a copy of a MusicXML (musicxml2ly), the F1 of the engraver's own MIDI
    against that MusicXML: low when the copy lost notes, so that the print no longer shows them."""
    if not engraving.copied:
        return None
    a, b = notecheck.load(engraving.copied), notecheck.load(engraving.truth)
    return notecheck.best_shift(a, b, notecheck.Fraction(1, 8))[1][0][2]


def musescore_bars(sm, ours):
    """Bars of our MusicXML once MuseScore 3 has opened it and written it again."""
    with tempfile.TemporaryDirectory() as folder:
        again = os.path.join(folder, "again.musicxml")
        try:
            run(["mscore3", "-o", again, ours], folder, stdin="")
        except RuntimeError:
            return None
        return max((p.measures for p in sm.extract(again, ScoreOptions)), default=0)


# --------------------------------------------------------------------------
# Report
# --------------------------------------------------------------------------

def summary(results):
    """Lines of per-engraver figures and the ten most frequent differences."""
    lines = []
    by_engraver = collections.defaultdict(list)
    for r in results:
        by_engraver[r["engraver"]].append(r)
    lines.append(f"{'engraver':<16} {'files':>5} {'mean F1':>8} {'bars right':>11} {'valid':>6}")
    for engraver in sorted(by_engraver):
        rows = by_engraver[engraver]
        mean = sum(r["f1"] for r in rows) / len(rows)
        counted = [r for r in rows if r["bars_truth"] is not None]
        right = sum(r["bars_ours"] == r["bars_truth"] for r in counted)
        share = f"{right}/{len(counted)} {100.0 * right / len(counted):3.0f}%" if counted else "-"
        valid = sum(r["valid"] for r in rows)
        lines.append(f"{engraver:<16} {len(rows):>5} {mean:8.3f} {share:>11} {valid:>3}/{len(rows)}")
        copied = [r["f1_copied"] for r in rows if "f1_copied" in r]
        if copied:
            lines.append(f"{'  copied MusicXML':<16} {len(copied):>5} {sum(copied) / len(copied):8.3f}")
    if results:
        mean = sum(r["f1"] for r in results) / len(results)
        counted = [r for r in results if r["bars_truth"] is not None]
        right = sum(r["bars_ours"] == r["bars_truth"] for r in counted)
        lines.append(f"{'all':<16} {len(results):>5} {mean:8.3f} {right:>5}/{len(counted)}")
    notes = collections.Counter()
    files = collections.Counter()
    for r in results:
        for kind, count in r["kinds"].items():
            notes[kind] += count
            files[kind] += 1
    lines.append("")
    lines.append("most frequent differences (notes, files):")
    for kind, count in sorted(notes.items(), key=lambda kv: (-kv[1], kv[0]))[:10]:
        lines.append(f"  {count:6d} in {files[kind]:3d} files  {kind}")
    return lines


def row(r):
    bars = f"{r['bars_ours'] if r['bars_ours'] is not None else '-'}/" \
           f"{r['bars_truth'] if r['bars_truth'] is not None else '-'}"
    mark = "" if r["bars_truth"] is None or r["bars_ours"] == r["bars_truth"] else " BARS"
    check = ""
    if "musescore_bars" in r:
        check = f" mscore-bars {r['musescore_bars']}"
        if r["musescore_bars"] != r["bars_ours"]:
            check += " CHANGED"
    valid = "yes" if r["valid"] else "NO"
    if "f1_copied" in r:
        check += f" against the copied MusicXML {r['f1_copied']:.3f}"
    if r.get("engraving_check") is not None and r["engraving_check"] < DOUBTFUL:
        check += f" (copy lossy: engraver's MIDI F1 {r['engraving_check']:.2f})"
    return f"{r['engraver']:<16} {r['variant']:<17} {r['piece']:<32} {r['f1']:6.3f} {bars:>9} {valid:<4}" \
           f"{mark}{check}{(' ' + r['problem']) if r['problem'] else ''}"


def report(results, title, with_paths):
    lines = [title, "", f"{'engraver':<16} {'variant':<17} {'piece':<32} {'F1':>6} {'bars':>9} valid"]
    for r in sorted(results, key=lambda r: (r["engraver"], r["piece"], r["variant"])):
        lines.append(row(r))
        if with_paths:
            lines.append(f"    pdf {r['pdf']}\n    truth {r['truth']}\n    ours {r['ours']}")
            top = sorted(r["kinds"].items(), key=lambda kv: -kv[1])[:4]
            if top:
                lines.append("    " + "; ".join(f"{k} x{c}" for k, c in top))
    lines.append("")
    lines.extend(summary(results))
    return lines


def missing_tools():
    return [(tool, package) for tool, package in TOOLS if not shutil.which(tool)]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--korvalin", help="the program to measure")
    parser.add_argument("--corpus", default=os.path.join("..", "shared", "corpus"),
                        help="the shared corpus: its MANIFEST.tsv (pieces to skip) and scorers")
    parser.add_argument("--work", default=os.path.expanduser("~/.cache/korvalin-engrave"))
    parser.add_argument("--set", choices=("tuning", "kept-out", "all"), default="tuning")
    parser.add_argument("--only", help="engravings whose engraver/piece/variant name matches this pattern")
    parser.add_argument("--list", action="store_true", help="list the engravings and stop")
    parser.add_argument("-j", type=int, default=4, help="engravings and conversions run at once")
    parser.add_argument("--timeout", type=float, default=300)
    parser.add_argument("--musescore-check", action="store_true",
                        help="open our MusicXML in MuseScore 3 and check it keeps its bar count")
    parser.add_argument("--ly-limit", type=int, default=None,
                        help="LilyPond documentation examples to take (the first by hash; all by default)")
    parser.add_argument("--abc-tunes", metavar="DIR",
                        help="also engrave the ABC tunes of this folder (tuning side; tools/abc-tunes)")
    parser.add_argument("--musicxml-scores", metavar="DIR",
                        help="also engrave the MusicXML scores of this folder with MuseScore and through "
                             "musicxml2ly (tuning side; tools/musicxml-scores)")
    options = parser.parse_args(argv[1:])
    options.corpus = os.path.abspath(options.corpus)
    options.work = os.path.abspath(options.work)
    missing = missing_tools()
    if missing:
        print("missing tools (Debian packages): " + ", ".join(f"{t} ({p})" for t, p in missing))
        return 2
    if not scorer_folders(options.corpus):
        print(f"no score_musicxml.py and tools/notecheck.py in {options.corpus} (give --corpus)")
        return 2
    absent = [p for p in SOURCE_PACKAGES
              if subprocess.run(["dpkg", "-s", p], capture_output=True).returncode != 0]
    if absent:
        print("source packages not installed (their pieces are left out): " + ", ".join(absent))

    if options.abc_tunes and not os.path.isdir(options.abc_tunes):
        parser.error(f"no folder {options.abc_tunes}")
    if options.musicxml_scores and not os.path.isdir(options.musicxml_scores):
        parser.error(f"no folder {options.musicxml_scores}")
    sources = collect_sources(options.corpus, ly_limit=options.ly_limit, abc_tunes=options.abc_tunes,
                              musicxml_scores=options.musicxml_scores)
    engravings = engravings_of(sources, options.work)
    if options.set != "all":
        engravings = [e for e in engravings if e.set == options.set]
    if options.only:
        engravings = [e for e in engravings if fnmatch.fnmatch(e.name, f"*{options.only}*")]
    if options.list:
        for e in engravings:
            print(f"{e.set:<9} {e.name:<64} {e.source.package}: {e.source.path}")
        print(f"{len(engravings)} engravings of {len({e.source.piece for e in engravings})} pieces")
        return 0
    if not options.korvalin:
        parser.error("give --korvalin")
    korvalin = os.path.abspath(options.korvalin)
    os.makedirs(options.work, exist_ok=True)

    # Truths first, one per source, so that variants do not make them at once.
    with concurrent.futures.ThreadPoolExecutor(options.j) as pool:
        for source in {e.source.piece: e.source for e in engravings if e.source.kind == "mscore"}.values():
            pool.submit(lambda s=source: _quiet_truth(s, options.work))
    with concurrent.futures.ThreadPoolExecutor(options.j) as pool:
        errors = dict(zip(engravings, pool.map(lambda e: engrave(e, options.work), engravings)))
    failed = [e for e in engravings if errors[e]]
    done = [e for e in engravings if not errors[e]]
    with concurrent.futures.ProcessPoolExecutor(options.j) as pool:
        results = list(pool.map(convert_and_score, done, [korvalin] * len(done), [options.corpus] * len(done),
                                [options.timeout] * len(done), [options.musescore_check] * len(done)))

    build = f"korvalin {korvalin} ({os.path.getmtime(korvalin):.0f})"
    sides = ("tuning", "kept-out") if options.set == "all" else (options.set,)
    for side in sides:
        chosen = [r for r in results if r["set"] == side]
        lines = report(chosen, f"Fresh engravings, {side} set: {len(chosen)} files; {build}", side == "tuning")
        fails = [e for e in failed if e.set == side]
        if fails:
            lines += ["", "not engraved (engraver failed):"]
            lines += [f"  {e.name}: {errors[e]}" for e in fails]
        text = "\n".join(lines) + "\n"
        print(text)
        if not options.only:
            with open(os.path.join(options.work, f"REPORT-{side}.txt"), "w") as f:
                f.write(text)
        with open(os.path.join(options.work, f"results-{side}.json"), "w") as f:
            json.dump(chosen, f, indent=1)
    bad = [r for r in results if r["problem"] or not r["valid"]]
    return 1 if bad else 0


def _quiet_truth(source, work):
    try:
        musescore_truth(source, work)
    except RuntimeError:
        pass


if __name__ == "__main__":
    sys.exit(main(sys.argv))
