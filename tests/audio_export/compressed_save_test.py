#!/usr/bin/env python3
"""`korvalin-engine save` of a score into MP3 and OGG Vorbis files, read by
outside tools: Dichterliebe01 as MP3 decodes with `mpg123 -t`, ffprobe
reports mp3, 44100 Hz, 2 channels and the WAV render's duration (within
0.15 s); python3-mutagen reads its title, composer and the timed syllables,
which are the score's lyrics at the times of their notes (within 2 ms;
the notes a syllable is held over carry "-");
the OGG passes ogginfo with a nominal 128 kb/s and vorbiscomment lists its
TITLE and ENCODER; ffmpeg decodes both whole into as many frames as the WAV
render, each channel following the WAV's samples (correlation 0.99 or more). A small score's long title is cut in the ID3v1 tag only,
its bracketed editing mark is left out of the timed syllable. A full disk
fails with "Couldn't write ! Disc probably full." (MP3) or the aborted save
(OGG), keeps an earlier file and leaves no file nor temporary file behind.
The job's "-format MP3" and "-format OGG" of a printed score write files
that mpg123 and ogginfo accept. Skips (77) without the tools, mutagen or the
general-MIDI bank.

    compressed_save_test.py KORVALIN_ENGINE SCORE.mxl KORVALIN PRINTED.pdf
"""
import json
import os
import resource
import signal
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from fresh_home import run  # noqa: E402
from sound_files import decoded_samples, missing_requirement  # noqa: E402

# The engine's tempo for a score that names none.
DEFAULT_TEMPO = 80

TAG_SCORE = (
    "<?xml version='1.0'?><score-partwise version='3.0'>"
    "<work><work-title>Im wundersch\u00f6nen Monat Mai, als alle Knospen sprangen</work-title></work>"
    "<identification><creator type='composer'>Robert Schumann</creator></identification>"
    "<part-list><score-part id='P1'><part-name>Voice</part-name></score-part></part-list><part id='P1'>"
    "<measure number='1'><attributes><divisions>1</divisions><time><beats>2</beats><beat-type>4</beat-type>"
    "</time></attributes><sound tempo='120'/>"
    "<note><pitch><step>A</step><octave>4</octave></pitch><duration>1</duration>"
    "<lyric number='1'><syllabic>single</syllabic><text>[sic]Ich</text></lyric></note>"
    "<note><pitch><step>B</step><octave>4</octave></pitch><duration>1</duration>"
    "<lyric number='1'><syllabic>single</syllabic><text>grolle</text></lyric></note>"
    "</measure></part></score-partwise>")


def score_root(path):
    if path.endswith(".mxl"):
        with zipfile.ZipFile(path) as z:
            name = next(n for n in z.namelist() if n.endswith(".xml") and not n.startswith("META-INF"))
            return ET.fromstring(z.read(name))
    return ET.parse(path).getroot()


def lyric_onsets(root):
    """The verse-1 lyrics of the first part that has lyrics, each with the
    onset of its note in milliseconds at the score's tempo."""
    for part in root.findall("part"):
        divisions, tempo, ms, found, last_duration = 1, DEFAULT_TEMPO, 0.0, [], 0
        for measure in part.findall("measure"):
            position = longest = 0
            start = ms
            for element in measure:
                if element.tag == "attributes" and element.find("divisions") is not None:
                    divisions = int(element.find("divisions").text)
                elif element.tag == "sound" and element.get("tempo"):
                    tempo = float(element.get("tempo"))
                elif element.tag == "direction":
                    sound = element.find("sound")
                    if sound is not None and sound.get("tempo"):
                        tempo = float(sound.get("tempo"))
                elif element.tag == "note":
                    chord = element.find("chord") is not None
                    duration = int(element.findtext("duration", "0"))
                    onset = position - (last_duration if chord else 0)
                    for lyric in element.findall("lyric"):
                        if lyric.get("number", "1") == "1" and lyric.findtext("text"):
                            found.append((lyric.findtext("text"), start + onset / divisions * 60000.0 / tempo))
                    if not chord and element.find("grace") is None:
                        position += duration
                        last_duration = duration
                elif element.tag == "forward":
                    position += int(element.findtext("duration"))
                elif element.tag == "backup":
                    position -= int(element.findtext("duration"))
                longest = max(longest, position)
            ms = start + longest / divisions * 60000.0 / tempo
        if found:
            return found
    return []


def probe(path):
    result = subprocess.run(["ffprobe", "-v", "error", "-print_format", "json", "-show_format", "-show_streams",
                             path], capture_output=True, text=True)
    return json.loads(result.stdout) if result.returncode == 0 else None


def mpg123_decodes(path):
    result = subprocess.run(["mpg123", "-t", path], capture_output=True, text=True, errors="replace")
    return result.returncode == 0 and "error" not in result.stderr.lower()


def check_decoded_like_the_wav(outs, failures):
    """An outside decoder's reading of the whole MP3 and OGG against the WAV
    render of the same score: as many frames, and each channel's samples
    following the WAV's from the first frame to the last (the encoders
    change the waveform only by their coding noise)."""
    import numpy
    wav = decoded_samples(outs["wav"])
    for kind in ("mp3", "ogg"):
        decoded = decoded_samples(outs[kind])
        if len(decoded) != len(wav):
            failures.append("ffmpeg decodes %d frames of the %s, the WAV holds %d" % (len(decoded), kind, len(wav)))
            continue
        for channel in (0, 1):
            r = numpy.corrcoef(wav[:, channel], decoded[:, channel])[0, 1]
            if not r >= 0.99:
                failures.append("the %s's channel %d follows the WAV with correlation %.4f" % (kind, channel, r))


def check_dichterliebe(engine, score, home, failures):
    import mutagen.id3
    outs = {}
    for extension in ("wav", "mp3", "ogg"):
        out = os.path.join(home, "song." + extension)
        result = run(engine, ["save", score, out], home)
        if result.returncode != 0 or not os.path.exists(out):
            failures.append("save %s: %d %r" % (extension, result.returncode, result.stderr[-300:]))
            return
        outs[extension] = out
    wav = float(probe(outs["wav"])["format"]["duration"])

    mp3 = outs["mp3"]
    if not mpg123_decodes(mp3):
        failures.append("mpg123 -t does not decode the MP3")
    info = probe(mp3)
    stream = info["streams"][0] if info else {}
    shape = (info["format"]["format_name"] if info else None, stream.get("sample_rate"), stream.get("channels"))
    if shape != ("mp3", "44100", 2):
        failures.append("ffprobe reads the MP3 as %r" % (shape,))
    elif abs(float(info["format"]["duration"]) - wav) > 0.15:
        failures.append("the MP3 lasts %s s, the WAV %.3f s" % (info["format"]["duration"], wav))
    tags = mutagen.id3.ID3(mp3)
    if str(tags.get("TIT2")) != "Dichterliebe" or str(tags.get("TCOM")) != "Robert Schumann":
        failures.append("TIT2 %r, TCOM %r" % (str(tags.get("TIT2")), str(tags.get("TCOM"))))
    sylt = tags.getall("SYLT")
    expected = lyric_onsets(score_root(score))
    if len(sylt) != 1 or not expected:
        failures.append("%d SYLT frames, %d lyrics in the score" % (len(sylt), len(expected)))
    else:
        # A lone "-" stands on a note that carries the syllable before on.
        entries = [(text, time) for text, time in sylt[0].text if text != "-"]
        words = [text.rstrip("-") for text, _ in entries]
        if words != [text for text, _ in expected]:
            failures.append("SYLT syllables %r, the score's %r" % (words[:8], [t for t, _ in expected][:8]))
        else:
            late = [(text, time, round(ms)) for (text, time), (_, ms) in zip(entries, expected) if abs(time - ms) > 2]
            if late:
                failures.append("%d SYLT times off their notes, first %r" % (len(late), late[0]))
    if not tags.getall("USLT"):
        failures.append("no USLT frame")

    check_decoded_like_the_wav(outs, failures)

    ogg = outs["ogg"]
    result = subprocess.run(["ogginfo", ogg], capture_output=True, text=True, errors="replace")
    if result.returncode != 0 or "Nominal bitrate: 128" not in result.stdout:
        failures.append("ogginfo: %d %r" % (result.returncode, result.stdout[-400:]))
    comments = subprocess.run(["vorbiscomment", "-l", ogg], capture_output=True, text=True).stdout.splitlines()
    keys = [line.split("=", 1)[0] for line in comments]
    if "TITLE=Dichterliebe" not in comments or "ENCODER" not in keys:
        failures.append("vorbiscomment lists %r" % comments)
    info = probe(ogg)
    if not info or abs(float(info["format"]["duration"]) - wav) > 0.15:
        failures.append("the OGG lasts %s s, the WAV %.3f s" % (info and info["format"]["duration"], wav))


def check_tags(engine, home, failures):
    import mutagen.id3
    score = os.path.join(home, "tags.xml")
    with open(score, "w", encoding="utf-8") as f:
        f.write(TAG_SCORE)
    out = os.path.join(home, "tags.mp3")
    result = run(engine, ["save", score, out], home)
    if result.returncode != 0:
        failures.append("tags.mp3: %d %r" % (result.returncode, result.stderr[-300:]))
        return
    tags = mutagen.id3.ID3(out)
    title = "Im wundersch\u00f6nen Monat Mai, als alle Knospen sprangen"
    if str(tags.get("TIT2")) != title:
        failures.append("TIT2 %r" % str(tags.get("TIT2")))
    if tags.getall("WOAR"):
        failures.append("a WOAR frame without a web address")
    sylt = tags.getall("SYLT")
    if not sylt or sylt[0].text != [("Ich", 0), ("grolle", 500)]:
        failures.append("SYLT %r" % (sylt and sylt[0].text))
    with open(out, "rb") as f:
        f.seek(-128, 2)
        v1 = f.read()
    if v1[:3] != b"TAG" or v1[3:33] != title.encode("cp1252")[:30] or v1[127] != 255:
        failures.append("ID3v1 %r" % v1)


def limit_file_size():
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (60000, 60000))


def check_full_disk(engine, score, home, failures):
    folder = os.path.join(home, "full")
    temporary = os.path.join(home, "tmp")
    os.mkdir(folder)
    os.mkdir(temporary)
    for name, message in (("kept.mp3", "Couldn't write ! Disc probably full."),
                          ("kept.ogg", "Abort while file saving")):
        kept = os.path.join(folder, name)
        with open(kept, "wb") as f:
            f.write(b"the user's file")
        environment = dict(os.environ, HOME=home, TMPDIR=temporary)
        environment.pop("XDG_CONFIG_HOME", None)
        result = subprocess.run([engine, "save", score, kept], capture_output=True, text=True, errors="replace",
                                env=environment, cwd=home, preexec_fn=limit_file_size)
        if result.returncode != 1 or message not in result.stdout + result.stderr:
            failures.append("a full disk (%s): %d %r" % (name, result.returncode, (result.stdout + result.stderr)[-300:]))
        with open(kept, "rb") as f:
            if f.read() != b"the user's file":
                failures.append("a full disk overwrote %s" % name)
        left = [n for n in os.listdir(folder) if not n.startswith("kept.")]
        if left:
            failures.append("a full disk (%s) left %r" % (name, left))
        leftovers = [os.path.join(d, n) for d, _, names in os.walk(temporary) for n in names]
        if leftovers:
            failures.append("a full disk (%s) left temporary files %r" % (name, leftovers))


def check_job(program, pdf, home, failures):
    folder = os.path.join(home, "job")
    os.mkdir(folder)
    for kind, extension in (("MP3", ".mp3"), ("OGG", ".ogg")):
        result = run(program, ["-c", "-format", kind, "-pathdest", folder + "/", pdf], home)
        out = os.path.join(folder, os.path.splitext(os.path.basename(pdf))[0] + extension)
        if result.returncode != 0 or not os.path.exists(out):
            failures.append("job -format %s: %d %r" % (kind, result.returncode, result.stderr[-300:]))
            continue
        if extension == ".mp3":
            accepted = mpg123_decodes(out)
        else:
            accepted = subprocess.run(["ogginfo", out], capture_output=True).returncode == 0
        info = probe(out)
        if not accepted or not info or float(info["format"]["duration"]) < 10:
            failures.append("job -format %s: not accepted (%r)" % (kind, info and info["format"]))


def main():
    engine, score = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    program, pdf = os.path.abspath(sys.argv[3]), os.path.abspath(sys.argv[4])
    missing = missing_requirement(engine, tools=("mpg123", "ffprobe", "ffmpeg", "ogginfo", "vorbiscomment"),
                                  modules=("mutagen.id3", "numpy"))
    if missing:
        print(missing + ": skipped")
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as home:
        check_dichterliebe(engine, score, home, failures)
        check_tags(engine, home, failures)
        check_full_disk(engine, score, home, failures)
        check_job(program, pdf, home, failures)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
