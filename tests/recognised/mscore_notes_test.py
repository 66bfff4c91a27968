#!/usr/bin/env python3
"""Another reader plays the written MusicXML: the documents the writer's
tests build in code (those without grace notes, which a MIDI file plays
out of the written time) are written, MuseScore 3 exports each as MIDI
without a display, and the corpus tool notecheck.py compares the MIDI's
notes with the MusicXML's: every file must give F1 1.000. Documents with a
percussion part are left out: the tool drops channel 10 from the MIDI side
only; so is the document holding every direction and mark, whose trills,
tremolos and octave shifts the reader plays out as other notes. Exit 77 (skipped) when mscore3 or the corpus tool is missing.

    mscore_notes_test.py RECOGNISED_TESTS SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

SKIPPED = ("grace", "zero-durations", "unknown-clefs", "directions-harmony-notations")


def find_notecheck(source):
    candidates = [os.environ.get("KORVALIN_NOTECHECK", ""),
                  os.path.join(source, "..", "shared", "corpus", "tools", "notecheck.py"),
                  os.path.join(source, "..", "..", "shared", "corpus", "tools", "notecheck.py")]
    return next((c for c in candidates if c and os.path.isfile(c)), None)


def main(tests, source):
    notecheck = find_notecheck(source)
    if not shutil.which("mscore3") or not notecheck:
        print("mscore3 or the corpus tool notecheck.py is missing")
        return 77
    failed = False
    with tempfile.TemporaryDirectory() as folder:
        environment = dict(os.environ, KORVALIN_MUSICXML_OUT=folder)
        subprocess.run([tests, "--gtest_filter=WrittenDocuments.Replay*"], env=environment, check=True,
                       capture_output=True)
        names = sorted(n for n in os.listdir(folder) if n.endswith(".xml") and not n.startswith(SKIPPED))
        if not names:
            print("no document was written")
            return 1
        reader = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=folder, HOME=folder)
        for name in names:
            xml = os.path.join(folder, name)
            midi = xml[:-4] + ".mid"
            subprocess.run(["mscore3", "-o", midi, xml], env=reader, capture_output=True, timeout=120)
            if not os.path.isfile(midi):
                print(f"{name}: mscore3 wrote no MIDI file")
                failed = True
                continue
            run = subprocess.run([sys.executable, notecheck, xml, midi], capture_output=True, text=True)
            last = run.stdout.strip().splitlines()[-1] if run.stdout.strip() else run.stderr.strip()
            print(f"{name}: {last}")
            if last != "notecheck F1=1.000":
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
