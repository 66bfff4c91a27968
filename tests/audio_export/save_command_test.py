#!/usr/bin/env python3
"""`korvalin-engine save` as a user runs it: a MIDI and a karaoke file of a
real score, and bad input (wrong options, a missing or damaged score, an
extension it does not write, a folder that cannot take the file) ending
non-zero without touching an earlier file. A save killed while it writes
(a native file, a MIDI file, an audio render) leaves the earlier file and
nothing else in the folder.

    save_command_test.py KORVALIN_ENGINE FIXTURES
"""
import os
import resource
import signal
import subprocess
import sys
import tempfile

ENGINE, FIXTURES = sys.argv[1:3]
SCORE = os.path.join(FIXTURES, "musicxml", "Dichterliebe01.xml")
failures = []


def save(*arguments):
    return subprocess.run([ENGINE, "save"] + list(arguments), capture_output=True, text=True, errors="replace")


def expect(code, arguments, why):
    result = save(*arguments)
    if result.returncode != code:
        failures.append("%s: exit %d, expected %d (%s)" % (why, result.returncode, code, result.stderr.strip()))


with tempfile.TemporaryDirectory() as folder:
    for name in ("song.mid", "song.KAR"):
        out = os.path.join(folder, name)
        expect(0, [SCORE, out, "--level", "100", "--tempo", "90"], name)
        data = open(out, "rb").read() if os.path.exists(out) else b""
        if data[:4] != b"MThd" or data.count(b"MTrk") != int.from_bytes(data[10:12], "big"):
            failures.append("%s: not a complete format-1 file" % name)

    earlier = os.path.join(folder, "kept.mid")
    with open(earlier, "wb") as f:
        f.write(b"earlier")
    damaged = os.path.join(folder, "damaged.xml")
    with open(damaged, "w") as f:
        f.write("<score-partwise><part-list>")
    expect(2, [SCORE], "one argument")
    expect(2, [SCORE, earlier, "--level", "300"], "a level past 127")
    expect(2, [SCORE, earlier, "--speed", "3"], "an unknown option")
    expect(1, [os.path.join(folder, "missing.xml"), earlier], "a missing score")
    expect(1, [damaged, earlier], "a damaged score")
    expect(1, [SCORE, os.path.join(folder, "kept.doc")], "an extension save does not write")
    expect(1, [SCORE, os.path.join(folder, "no", "such", "folder.mid")], "a missing folder")
    if open(earlier, "rb").read() != b"earlier":
        failures.append("an earlier file was touched")
    leftovers = sorted(set(os.listdir(folder)) - {"song.mid", "song.KAR", "kept.mid", "damaged.xml"})
    if leftovers:
        failures.append("files left behind: %s" % leftovers)


def killed_past_the_first_bytes():
    # The system ends the process with SIGXFSZ at its first write past the
    # limit: the file being written is half done when it dies.
    signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
    resource.setrlimit(resource.RLIMIT_FSIZE, (2048, 2048))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


for writer, name in (("native save", "kept.tlv"), ("MIDI save", "kept.mid"), ("audio render", "kept.wav")):
    with tempfile.TemporaryDirectory() as folder:
        earlier = os.path.join(folder, name)
        with open(earlier, "wb") as f:
            f.write(b"earlier")
        result = subprocess.run([ENGINE, "save", SCORE, earlier], capture_output=True,
                                preexec_fn=killed_past_the_first_bytes)
        if result.returncode != -signal.SIGXFSZ:
            failures.append("%s: exit %d, not killed while it wrote" % (writer, result.returncode))
        if os.listdir(folder) != [name] or open(earlier, "rb").read() != b"earlier":
            failures.append("%s killed while it wrote left %s" % (writer, sorted(os.listdir(folder))))

for failure in failures:
    print("FAIL: " + failure)
sys.exit(1 if failures else 0)
