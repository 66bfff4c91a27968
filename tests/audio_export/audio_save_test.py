#!/usr/bin/env python3
"""`korvalin-engine save` of a score into WAV and AIFF files, as a user's
first start meets it: Dichterliebe01 gives 44100-Hz, 2-channel, 16-bit
files that soxi reads, as long as the score's bars at its tempo plus the
2-s tail (within 0.1 s), with sound and no full-scale sample, and both
hold the same samples; a one-bar piano A4 of exactly 2 s lasts 4 s and
sounds at 440 Hz (within 1 Hz);
the export settings the user chose (22050 Hz, 8 bits, mono, in the
settings folder's "DigitalExport_1_0.cfg") are the saved files' format,
still 4 s long;
paths given from the folder the user is in (a file there, a file in a
folder there) are that folder's; an unwritable folder and a full disk
fail, leave no file and keep an earlier one; the job's "-format WAV" and
"-format AIFF" of a printed score write files that soxi reads. Skips (77) without sox, numpy or the
general-MIDI bank.

    audio_save_test.py KORVALIN_ENGINE SCORE.xml KORVALIN PRINTED.pdf
"""
import os
import resource
import signal
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from fresh_home import run  # noqa: E402
from sound_files import missing_requirement, raw_samples, soxi, stat  # noqa: E402

# The engine's tempo for a score that names none.
DEFAULT_TEMPO = 80
TAIL_SECONDS = 2.0

A4_SCORE = (
    "<?xml version='1.0'?><score-partwise version='3.0'><part-list><score-part id='P1'>"
    "<part-name>Piano</part-name><score-instrument id='P1-I1'><instrument-name>Piano</instrument-name>"
    "</score-instrument><midi-instrument id='P1-I1'><midi-program>1</midi-program></midi-instrument>"
    "</score-part></part-list><part id='P1'><measure number='1'><attributes><divisions>1</divisions>"
    "<time><beats>4</beats><beat-type>4</beat-type></time></attributes><sound tempo='120'/><note><pitch><step>A</step>"
    "<octave>4</octave></pitch><duration>4</duration><type>whole</type></note></measure></part>"
    "</score-partwise>")


def score_seconds(score):
    """The bars of the first part at the score's tempo: each bar as long as
    the furthest its notes, backups and forwards reach."""
    part = ET.parse(score).getroot().find("part")
    divisions, quarters, tempo = 1, 0.0, DEFAULT_TEMPO
    for measure in part.findall("measure"):
        position = longest = 0
        for element in measure:
            if element.tag == "attributes" and element.find("divisions") is not None:
                divisions = int(element.find("divisions").text)
            elif element.tag == "sound" and element.get("tempo"):
                tempo = float(element.get("tempo"))
            elif element.tag == "note" and element.find("chord") is None and element.find("duration") is not None:
                position += int(element.find("duration").text)
            elif element.tag == "forward":
                position += int(element.find("duration").text)
            elif element.tag == "backup":
                position -= int(element.find("duration").text)
            longest = max(longest, position)
        quarters += longest / divisions
    return quarters * 60.0 / tempo


def check_score(engine, score, home, failures):
    expected = score_seconds(score) + TAIL_SECONDS
    files = {}
    for name in ("song.wav", "song.aif"):
        out = os.path.join(home, name)
        result = run(engine, ["save", score, out], home)
        if result.returncode != 0:
            failures.append("%s: %d %r" % (name, result.returncode, result.stderr))
            continue
        shape = (soxi(out, "-r"), soxi(out, "-c"), soxi(out, "-b"))
        if shape != ("44100", "2", "16"):
            failures.append("%s is %s Hz, %s channels, %s bits" % ((name,) + shape))
        length = float(soxi(out, "-D"))
        if abs(length - expected) > 0.1:
            failures.append("%s lasts %.3f s, the score %.3f s" % (name, length, expected))
        figures = stat(out)
        if figures.get("RMS     amplitude", 0) < 0.002:
            failures.append("%s is silent" % name)
        if max(figures.get("Maximum amplitude", 1), -figures.get("Minimum amplitude", -1)) >= 0.9999:
            failures.append("%s reaches full scale" % name)
        files[name] = raw_samples(out)
    if len(files) == 2 and files["song.wav"] != files["song.aif"]:
        failures.append("the WAV and the AIFF hold different samples")


def check_pitch(engine, home, failures):
    import numpy
    score = os.path.join(home, "a4.xml")
    with open(score, "w") as f:
        f.write(A4_SCORE)
    out = os.path.join(home, "a4.wav")
    result = run(engine, ["save", score, out], home)
    if result.returncode != 0:
        failures.append("a4: %d %r" % (result.returncode, result.stderr))
        return
    # Exactly 2 s of music and the 2-s tail.
    if soxi(out, "-s") != "176400":
        failures.append("the 2-s score renders %s frames" % soxi(out, "-s"))
    samples = numpy.frombuffer(raw_samples(out), dtype="<i2").reshape(-1, 2).mean(axis=1)
    # The first second of the note, zero-padded for a fine frequency grid.
    window = samples[:44100] * numpy.hanning(44100)
    spectrum = numpy.abs(numpy.fft.rfft(window, n=44100 * 8))
    frequencies = numpy.fft.rfftfreq(44100 * 8, 1 / 44100)
    band = (frequencies > 300) & (frequencies < 600)
    peak = frequencies[band][numpy.argmax(spectrum[band])]
    if abs(peak - 440) > 1:
        failures.append("the piano A4 sounds at %.2f Hz" % peak)


def check_export_settings(engine, home, failures):
    settings = os.path.join(home, ".config", "VEMOPREF", "Talvex", "Korvalin")
    os.makedirs(settings, exist_ok=True)
    # 22050 Hz as the rate field's signed 32 bits.
    with open(os.path.join(settings, "DigitalExport_1_0.cfg"), "w") as f:
        f.write("\nDebutConfig \n\t RestitutionSampleRate 1445068800 \n\t RestitutionNbBitsSample 8 "
                "\n\t RestitutionNbChannelsMinusOne 0 \n\t RestitutionSpeakerMask 4 \n\t SoundCardName \"\" "
                "\nFinConfig \n")
    score = os.path.join(home, "a4.xml")
    for name in ("low.wav", "low.aif"):
        out = os.path.join(home, name)
        result = run(engine, ["save", score, out], home)
        if result.returncode != 0:
            failures.append("export settings, %s: %d %r" % (name, result.returncode, result.stderr))
            continue
        shape = (soxi(out, "-r"), soxi(out, "-c"), soxi(out, "-b"), soxi(out, "-s"))
        if shape != ("22050", "1", "8", "88200"):
            failures.append("export settings of 22050 Hz, mono, 8 bits: %s is %s Hz, %s channels, %s bits, "
                            "%s frames" % ((name,) + shape))
    os.unlink(os.path.join(settings, "DigitalExport_1_0.cfg"))


def check_relative_paths(engine, home, failures):
    # The run's working folder is home: the paths count from there, not from
    # the program's own folder.
    os.mkdir(os.path.join(home, "out"))
    for out in ("here.wav", os.path.join("out", "there.aif")):
        result = run(engine, ["save", "a4.xml", out], home)
        written = os.path.join(home, out)
        if result.returncode != 0 or not os.path.exists(written) or soxi(written, "-s") != "176400":
            failures.append("relative paths, %s: %d %r" % (out, result.returncode, result.stderr))


def limit_file_size():
    # Writes past the limit then fail as on a full disk instead of ending
    # the program with a signal.
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (100000, 100000))


def check_failures(engine, score, home, failures):
    unwritable = os.path.join(home, "no-such-folder", "a.wav")
    result = run(engine, ["save", score, unwritable], home)
    if result.returncode != 1 or os.path.exists(unwritable):
        failures.append("an unwritable folder: %d %r" % (result.returncode, result.stderr))
    folder = os.path.join(home, "full")
    os.mkdir(folder)
    for name in ("kept.wav", "kept.aif"):
        kept = os.path.join(folder, name)
        with open(kept, "wb") as f:
            f.write(b"the user's file")
        environment = dict(os.environ, HOME=home)
        result = subprocess.run([engine, "save", score, kept], capture_output=True, text=True, errors="replace",
                                env=environment, cwd=home, preexec_fn=limit_file_size)
        if result.returncode != 1 or "Abort while file saving" not in result.stdout + result.stderr:
            failures.append("a full disk (%s): %d %r" % (name, result.returncode, result.stderr))
        with open(kept, "rb") as f:
            if f.read() != b"the user's file":
                failures.append("a full disk overwrote %s" % name)
        if sorted(os.listdir(folder)) != sorted(n for n in os.listdir(folder) if n.startswith("kept.")) or \
                len(os.listdir(folder)) != ("kept.wav", "kept.aif").index(name) + 1:
            failures.append("a full disk left %r" % os.listdir(folder))


def check_job(program, pdf, home, failures):
    folder = os.path.join(home, "job")
    os.mkdir(folder)
    for kind, extension in (("WAV", ".wav"), ("AIFF", ".aif")):
        result = run(program, ["-c", "-format", kind, "-pathdest", folder + "/", pdf], home)
        out = os.path.join(folder, os.path.splitext(os.path.basename(pdf))[0] + extension)
        if result.returncode != 0 or not os.path.exists(out):
            failures.append("job -format %s: %d %r" % (kind, result.returncode, result.stderr[-300:]))
            continue
        shape = (soxi(out, "-r"), soxi(out, "-c"), soxi(out, "-b"))
        if shape != ("44100", "2", "16") or float(soxi(out, "-D")) < 10:
            failures.append("job -format %s: %s Hz, %s channels, %s bits" % ((kind,) + shape))


def main():
    engine, score = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    program, pdf = os.path.abspath(sys.argv[3]), os.path.abspath(sys.argv[4])
    missing = missing_requirement(engine, tools=("sox", "soxi"), modules=("numpy",))
    if missing:
        print(missing + ": skipped")
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as home:
        check_score(engine, score, home, failures)
        check_pitch(engine, home, failures)
        check_export_settings(engine, home, failures)
        check_relative_paths(engine, home, failures)
        check_failures(engine, score, home, failures)
        check_job(program, pdf, home, failures)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
