#!/usr/bin/env python3
"""Real scores written as MIDI and karaoke files, read by outside tools:
`korvalin-engine save` of Dichterliebe01.xml and FaurReveSample.mxl gives a
MIDI file that midicsv reads (format 1, as many tracks as the header
says), that mido loads, whose notes equal the MusicXML's (notecheck F1
1.000) and that timidity renders to a sound that is not silent; the
karaoke file of a score with lyrics names itself and carries the singer's
syllables in order. With --job instead: a job's "-format MID" of a
LilyPond PDF writes a MIDI file (with its JSON beside it) whose notes
equal the job's own "-format XML". Skips (77) without midicsv, mido or
timidity.

    midi_corpus_test.py KORVALIN_ENGINE KORVALIN FIXTURES [--job]
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import wave
import xml.etree.ElementTree as ET
import zipfile

try:
    import mido
except ImportError:
    print("python3-mido is missing: skipped")
    sys.exit(77)
if not shutil.which("midicsv") or not shutil.which("timidity"):
    print("midicsv or timidity is missing: skipped")
    sys.exit(77)

ENGINE, PROGRAM, FIXTURES = sys.argv[1:4]
JOB = "--job" in sys.argv[4:]
# Debian's default timidity set-up names a bank that a minimal system lacks.
TIMIDITY_CONFIG = ["-c", "/etc/timidity/timgm6mb.cfg"] if os.path.exists("/etc/timidity/timgm6mb.cfg") else []
NOTECHECK = os.path.join(FIXTURES, "notecheck", "notecheck.py")
failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def run(arguments, cwd=None):
    return subprocess.run(arguments, capture_output=True, text=True, errors="replace", cwd=cwd)


def musicxml_root(path):
    if path.endswith(".mxl"):
        with zipfile.ZipFile(path) as z:
            container = ET.fromstring(z.read("META-INF/container.xml"))
            rootfile = next(e for e in container.iter() if e.tag.endswith("rootfile"))
            return ET.fromstring(z.read(rootfile.get("full-path")))
    return ET.parse(path).getroot()


def first_singer_syllables(path):
    """The verse-1 syllables of the first part that has lyrics, in written order."""
    for part in musicxml_root(path).iter("part"):
        words = []
        for lyric in part.iter("lyric"):
            if lyric.get("number", "1") != "1":
                continue
            text = lyric.find("text")
            if text is not None and text.text:
                words.append(text.text.strip())
        if words:
            return words
    return []


def check_midi(name, midi, reference):
    listing = run(["midicsv", midi])
    if listing.returncode != 0:
        fail("%s: midicsv cannot read it: %s" % (name, listing.stderr.strip()))
        return
    header = re.search(r"^0, 0, Header, (\d+), (\d+), (\d+)", listing.stdout, re.M)
    tracks = len(re.findall(r"^\d+, 0, Start_track", listing.stdout, re.M))
    if not header or header.group(1) != "1" or int(header.group(2)) != tracks:
        fail("%s: header %s for %d track chunks" % (name, header.groups() if header else None, tracks))
    try:
        loaded = mido.MidiFile(midi)
        if loaded.type != 1:
            fail("%s: mido reads type %d" % (name, loaded.type))
    except Exception as error:  # mido raises several kinds on a bad file
        fail("%s: mido cannot load it: %s" % (name, error))
    notes = run([sys.executable, NOTECHECK, reference, midi])
    if "notecheck F1=1.000" not in notes.stdout:
        fail("%s: %s" % (name, notes.stdout.strip().splitlines()[-1] if notes.stdout.strip() else notes.stderr))


def check_sound(name, midi, folder):
    wav = os.path.join(folder, "rendered.wav")
    rendered = run(["timidity"] + TIMIDITY_CONFIG + ["-Ow", "-o", wav, midi])
    if rendered.returncode != 0 or not os.path.exists(wav):
        fail("%s: timidity cannot render it" % name)
        return
    with wave.open(wav) as w:
        frames = w.readframes(w.getnframes())
    if not any(frames):
        fail("%s: timidity renders silence" % name)


def check_karaoke(name, kar, reference):
    data = open(kar, "rb").read()
    expected = first_singer_syllables(reference)
    words = [t for t in mido.MidiFile(kar).tracks if t.name == "Words"]
    if not expected:
        if words or b"@KMIDI" in data:
            fail("%s: lyric tracks without lyrics" % name)
        return
    for marker in (b"@KMIDI KARAOKE FILE", b"@V0100"):
        if marker not in data:
            fail("%s: no %r" % (name, marker))
    if not words:
        fail("%s: no lyric track" % name)
        return
    # The texts are Windows Latin 1, which mido reads as ISO Latin 1.
    texts = [m.text.encode("latin-1").decode("cp1252", "replace") for m in words[0]
             if m.type == "text" and not m.text.startswith("@")]
    if not texts or not texts[0].startswith("\\"):
        fail("%s: the first syllable does not open a paragraph: %s" % (name, texts[:1]))
    sung = [t.lstrip("\\/").strip() for t in texts]
    sung = [t for t in sung if t]
    if sung[: len(expected)] != expected[: len(sung)] or len(sung) < len(expected):
        fail("%s: syllables %s..., expected %s..." % (name, sung[:8], expected[:8]))


def check_saved(path, folder):
    name = os.path.basename(path)
    midi = os.path.join(folder, name + ".mid")
    kar = os.path.join(folder, name + ".kar")
    for out in (midi, kar):
        saved = run([ENGINE, "save", path, out])
        if saved.returncode != 0:
            fail("%s: save %s: %s" % (name, os.path.basename(out), saved.stderr.strip()))
            return
    check_midi(name, midi, path)
    check_sound(name, midi, folder)
    check_karaoke(name, kar, path)


def check_job(pdf, folder):
    for kind in ("XML", "MID"):
        job = run([PROGRAM, "-c", "-format", kind, "-pathdest", folder + "/", pdf], cwd=folder)
        if job.returncode != 0:
            fail("job -format %s: exit %d: %s" % (kind, job.returncode, job.stderr.strip()[-300:]))
            return
    xml = glob.glob(os.path.join(folder, "*.xml"))
    midi = glob.glob(os.path.join(folder, "*.mid"))
    if len(xml) != 1 or len(midi) != 1:
        fail("job: written %s" % sorted(os.listdir(folder)))
        return
    if not os.path.exists(os.path.splitext(midi[0])[0] + ".json"):
        fail("job: no JSON beside the MIDI file")
    check_midi("job", midi[0], xml[0])


def main():
    with tempfile.TemporaryDirectory() as folder:
        if JOB:
            check_job(os.path.join(FIXTURES, "pdf", "lilypond-FaurReveSample.pdf"), folder)
        else:
            for score in ("musicxml/Dichterliebe01.xml", "musicxml/FaurReveSample.mxl"):
                check_saved(os.path.join(FIXTURES, score), folder)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
