#!/usr/bin/env python3
"""`korvalin-engine web-data` of Dichterliebe01, read back by a reader of
the chunk layout and by outside tools: every chunk's length fits its
container and the tree comes in its writing order; the captured notes,
written as a MIDI file with mido at the score's tempo, match the MusicXML
(notecheck F1 1.000); the metronome has one event per beat, accented on
each bar's first; the embedded MIDI passes midicsv, the MXL `unzip -t`, and
the MP3 decodes with mpg123 to the length of the score saved as MP3 (within
0.1 s); the MusicXML source is embedded once. With compressData on, every
packed container unpacks (libarchive, -lh5-) to the plain run's chunk. An
unwritable destination and /dev/full give a message, a non-zero exit and
no file. Skips (77) without mido, libarchive, midicsv, mpg123 or unzip.

    web_data_test.py KORVALIN_ENGINE FIXTURES
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fresh_home import run  # noqa: E402
from lha_members import load_libarchive  # noqa: E402
from web_part_test import Reader, chunks  # noqa: E402

ROOT_ORDER = [b"TagStr:version", b"TagStr:copyright", b"TagStr:url", b"Header", b"Graphics", b"Audio", b"Synchro",
              b"FileList"]
HEADER_ORDER = ["appName", "appVers", "platform", "name", "title", "composer", "remarks", "url", "email",
                "commands", "uniqueId", "duration", "date", "soundBaseLevel", "audioQuality"]


def named(body):
    n = struct.unpack(">H", body[:2])[0]
    return body[2:2 + n].decode(), body[2 + n:]


def label(tag, kind, content):
    if tag in (b"TagStr", b"TagLong", b"TagFloat"):
        return tag + b":" + named(content)[0].encode()
    return tag


def child(tree, tag):
    return [c for t, _, c in tree if t == tag]


def tag_values(tree):
    out = {}
    for tag, _, body in tree:
        if tag == b"TagStr":
            name, value = named(body)
            out[name] = value.decode("utf-8", "replace")
        elif tag == b"TagLong":
            name, value = named(body)
            out[name] = struct.unpack(">i", value)[0]
    return out


def notes_of(note_list):
    """(start ms, end ms, pitch, velocity) of every Note of every Staff."""
    out = []
    for staff in child(note_list, b"Staff"):
        for tag, _, body in staff:
            if tag == b"Note":
                assert len(body) == 17, "a Note leaf holds 17 bytes"
                start, end = struct.unpack(">ii", body[:8])
                out.append((start, end, body[8], body[9]))
    return out


def write_midi(notes, tempo, path):
    import mido
    division = 480
    ms_per_tick = tempo / 1000.0 / division
    track = mido.MidiTrack()
    track.append(mido.MetaMessage("set_tempo", tempo=tempo, time=0))
    events = []
    for start, end, pitch, velocity in notes:
        events.append((round(start / ms_per_tick), 1, mido.Message("note_on", note=pitch, velocity=max(velocity, 1))))
        events.append((round(end / ms_per_tick), 0, mido.Message("note_off", note=pitch, velocity=0)))
    events.sort(key=lambda e: (e[0], e[1]))
    last = 0
    for tick, _, message in events:
        track.append(message.copy(time=tick - last))
        last = tick
    mido.MidiFile(ticks_per_beat=division, tracks=[track]).save(path)


def first_tempo(path):
    import mido
    for track in mido.MidiFile(path).tracks:
        for message in track:
            if message.type == "set_tempo":
                return message.tempo
    return 500000


def beats_per_bar(path):
    """The beats each measure of the first part sounds: its length in beats
    of its time signature, a started beat counting whole (a pickup of a
    sixteenth has one)."""
    part = ET.parse(path).getroot().find("part")
    divisions, beat_type, out = 1, 4, []
    for measure in part.findall("measure"):
        at = longest = 0
        for e in measure:
            if e.tag == "attributes":
                if e.find("divisions") is not None:
                    divisions = int(e.find("divisions").text)
                if e.find("time/beat-type") is not None:
                    beat_type = int(e.find("time/beat-type").text)
            elif e.tag == "note" and e.find("chord") is None and e.find("grace") is None:
                at += int(e.find("duration").text)
            elif e.tag == "backup":
                at -= int(e.find("duration").text)
            elif e.tag == "forward":
                at += int(e.find("duration").text)
            longest = max(longest, at)
        beat = divisions * 4 // beat_type
        out.append(-(-longest // beat))
    return out


def wav_seconds(path):
    with wave.open(path) as w:
        return w.getnframes() / float(w.getframerate())


def mp3_seconds(data, folder, name):
    mp3 = os.path.join(folder, name + ".mp3")
    decoded = os.path.join(folder, name + ".wav")
    with open(mp3, "wb") as f:
        f.write(data)
    r = subprocess.run(["mpg123", "-q", "-w", decoded, mp3], capture_output=True)
    if r.returncode != 0 or not os.path.exists(decoded):
        return None
    return wav_seconds(decoded)


def check(condition, message, failures):
    if not condition:
        failures.append(message)


def web_data(engine, home, score, out, setup=None):
    if os.path.exists(out):
        os.remove(out)
    result = run(engine, ["web-data", score, out] + (["--setup", setup] if setup else []), home)
    return result, (open(out, "rb").read() if os.path.exists(out) else None)


def setup_file(home, name, compress):
    path = os.path.join(home, name)
    with open(path, "w") as f:
        f.write("\nDebut \ncompressData %d \nembedOriginal 1 \nembedXML 1 \nembedMXL 1 \nembedMID 1 \n"
                "embedTLV 0 \nexportMp3 1 \nmetronome 1 \nseeKeyboard 1 \nFin \n" % compress)
    return path


def blank_dates(tree):
    """The export's date leaf is the one value two runs need not share."""
    out = []
    for tag, kind, content in tree:
        if isinstance(content, list):
            content = blank_dates(content)
        elif tag == b"TagStr" and named(content)[0] == "date":
            content = b""
        out.append((tag, content))
    return out


def main():
    engine, fixtures = sys.argv[1], sys.argv[2]
    try:
        import mido  # noqa: F401
    except ImportError:
        print("skip: mido missing")
        return 77
    lib = load_libarchive()
    if not lib or not all(shutil.which(t) for t in ("midicsv", "mpg123", "unzip")):
        print("skip: libarchive, midicsv, mpg123 or unzip missing")
        return 77
    score = os.path.join(fixtures, "musicxml", "Dichterliebe01.xml")
    notecheck = os.path.join(fixtures, "notecheck", "notecheck.py")
    failures = []
    with tempfile.TemporaryDirectory() as home:
        out = os.path.join(home, "score.tlvweb")
        result, data = web_data(engine, home, score, out, setup_file(home, "plain.setup", 0))
        if data is None:
            print("FAIL: no data file: %s" % result.stderr)
            return 1
        reader = Reader(lib)
        plain = reader.tree(data)
        check(len(plain) == 1 and plain[0][0] == b"Tlvweb" and plain[0][1] == 1, "one root container", failures)
        root = plain[0][2]
        check([label(*c) for c in root] == ROOT_ORDER, "root order: %s" % [label(*c) for c in root], failures)
        check(reader.packed == 0, "compressData off packs nothing", failures)

        header = child(root, b"Header")[0]
        names = [named(b)[0] for t, _, b in header]
        check(names == [n for n in HEADER_ORDER if n in names], "header order: %s" % names, failures)
        values = tag_values(header)
        check(values.get("name") == "Dichterliebe01.xml" and values.get("platform") == "pc"
              and values.get("appName") == "Korvalin Pro", "header texts: %s" % values, failures)

        synchro = child(root, b"Synchro")[0]
        synchro_score = child(synchro, b"Score")[0]
        check([t for t, _, _ in synchro_score] == [b"AreaTime", b"NoteList"], "Synchro Score holds AreaTime, NoteList",
              failures)
        note_list = child(synchro_score, b"NoteList")[0]
        notes = notes_of(note_list)
        check(all(s <= e for s, e, _, _ in notes), "every note ends after it starts", failures)
        check(all(e <= values.get("duration", 0) + 1 for _, e, _, _ in notes), "notes end within the duration",
              failures)

        # The embedded files: the source once, MXL and MIDI.
        files = child(root, b"FileList")[0]
        embedded = {}
        for f in child(files, b"File"):
            kind = tag_values(f)["type"]
            check(kind not in embedded, "the %s file is embedded once" % kind, failures)
            embedded[kind] = child(f, b"Data")[0]
        check(sorted(embedded) == ["mid", "mxl", "xml"], "embedded kinds %s" % sorted(embedded), failures)
        check(embedded.get("xml") == open(score, "rb").read(), "the source embeds as it is", failures)
        midi = os.path.join(home, "embedded.mid")
        with open(midi, "wb") as f:
            f.write(embedded.get("mid", b""))
        r = subprocess.run(["midicsv", midi], capture_output=True, text=True, errors="replace")
        check(r.returncode == 0 and "Note_on_c" in r.stdout, "midicsv reads the MIDI: %s" % r.stderr[:200], failures)
        mxl = os.path.join(home, "embedded.mxl")
        with open(mxl, "wb") as f:
            f.write(embedded.get("mxl", b""))
        r = subprocess.run(["unzip", "-t", mxl], capture_output=True, text=True, errors="replace")
        check(r.returncode == 0, "unzip -t the MXL: %s" % r.stdout[-200:], failures)

        # The notes, as MIDI at the score's tempo, against the MusicXML.
        captured = os.path.join(home, "captured.mid")
        write_midi(notes, first_tempo(midi), captured)
        r = subprocess.run([sys.executable, notecheck, score, captured], capture_output=True, text=True)
        last = r.stdout.strip().splitlines()[-1] if r.stdout.strip() else r.stderr
        check(last == "notecheck F1=1.000", "captured notes: %s" % last, failures)

        # One beat event per beat, the first of each bar accented.
        metronome = child(note_list, b"Metronom")[0]
        events = [struct.unpack(">iB", body) for t, _, body in metronome if t == b"Event"]
        bars = beats_per_bar(score)
        check(len(events) == sum(bars), "%d beat events for %d beats" % (len(events), sum(bars)), failures)
        codes = [c for _, c in events]
        expected = [2 if k == 0 else 1 for b in bars for k in range(b)]
        check(codes == expected, "accents on the first beat of each bar: %s" % codes[:12], failures)
        check(all(a[0] <= b[0] for a, b in zip(events, events[1:])), "beats in time order", failures)

        # The MP3 track against the score saved as MP3.
        track = child(child(root, b"Audio")[0], b"Track")[0]
        mpg = child(track, b"MpgFile")
        saved = os.path.join(home, "saved.mp3")
        r = run(engine, ["save", score, saved], home)
        track_seconds = mp3_seconds(mpg[0], home, "track") if mpg else None
        saved_seconds = mp3_seconds(open(saved, "rb").read(), home, "saved") if os.path.exists(saved) else None
        check(track_seconds is not None and saved_seconds is not None
              and abs(track_seconds - saved_seconds) <= 0.1,
              "MP3 track %s s, saved MP3 %s s" % (track_seconds, saved_seconds), failures)

        # Packed: every packed container unpacks to the plain chunk.
        result, packed_data = web_data(engine, home, score, out, setup_file(home, "packed.setup", 1))
        check(packed_data is not None, "packed run: %s" % result.stderr, failures)
        if packed_data is not None:
            packed_reader = Reader(lib)
            try:
                packed = packed_reader.tree(packed_data, data)
                check(packed_reader.packed > 0, "compressData packs containers", failures)
                check(blank_dates(packed) == blank_dates(plain), "packed tree equals the plain tree", failures)
            except AssertionError as e:
                failures.append("packed tree: %s" % e)

        # Bad destinations.
        for destination in (os.path.join(home, "missing", "out.tlvweb"), "/dev/full"):
            r = run(engine, ["web-data", score, destination], home)
            check(r.returncode != 0 and r.stderr.strip(), "%s: exit %d" % (destination, r.returncode), failures)
            if destination != "/dev/full":
                check(not os.path.exists(destination), "%s: no file" % destination, failures)
        check(os.path.exists("/dev/full") and not os.path.isfile("/dev/full"), "/dev/full is left alone", failures)
        leftovers = [n for n in os.listdir(home) if ".korvalin-new-" in n]
        check(not leftovers, "no partial files: %s" % leftovers, failures)
        r = run(engine, ["web-data", os.path.join(home, "nothing.xml"), out], home)
        check(r.returncode != 0 and "cannot open" in r.stderr, "a missing score: %s" % r.stderr, failures)

    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
