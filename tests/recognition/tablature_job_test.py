#!/usr/bin/env python3
"""A tablature under the notation of the same music, read by a job as a
user runs it, `korvalin -c -format XML`: the tablature part must have one
note, with a string and a fret, for every note of the notation part (its
time signature, drawn in the music font, makes no fret), each taking the
notation note's step, alteration and rhythm, and the log must find the
standard tuning.

    tablature_job_test.py KORVALIN FIXTURES
"""
import os
import shutil
import subprocess
import sys
import tempfile
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "recognised"))
import job_truth_test  # noqa: E402

PDF = "pdf/lilypond-jingle.pdf"


def notes(part):
    """Per pitched note in written order: (measure, step, alter, type,
    string, fret)."""
    found = []
    for measure in part.iter("measure"):
        for note in measure.iter("note"):
            if note.find("pitch") is None:
                continue
            found.append((measure.get("number"), note.findtext("pitch/step"), note.findtext("pitch/alter") or "0",
                          note.findtext("type"), note.findtext("notations/technical/string"),
                          note.findtext("notations/technical/fret")))
    return found


def main(argv):
    program, fixtures = os.path.abspath(argv[1]), argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, os.path.basename(PDF))
        shutil.copyfile(os.path.join(fixtures, PDF), source)
        home = os.path.join(folder, "home")
        os.mkdir(home)
        environment = {key: value for key, value in os.environ.items() if key != "XDG_CONFIG_HOME"}
        environment["HOME"] = home
        done = subprocess.run([program, "-c", "-v", "2", "-format", "XML", source], capture_output=True, text=True,
                              errors="replace", cwd=folder, env=environment)
        written = os.path.splitext(source)[0] + ".xml"
        if done.returncode != 0 or not os.path.exists(written):
            return job_truth_test.report([f"{PDF}: exit {done.returncode}: {done.stderr[-300:]!r}"])
        if "Tuning is standard" not in done.stderr.splitlines():
            failures.append(f"{PDF}: the log does not say 'Tuning is standard'")
        parts = ElementTree.parse(written).getroot().findall("part")
        if len(parts) != 2:
            return job_truth_test.report(failures + [f"{PDF}: {len(parts)} parts, not 2"])
        notation, tablature = notes(parts[0]), notes(parts[1])
        print(f"{PDF}: {len(notation)} notation notes, {len(tablature)} tablature notes")
        if len(tablature) != len(notation):
            failures.append(f"{PDF}: {len(tablature)} tablature notes for {len(notation)} notation notes")
        for above, tab in zip(notation, tablature):
            if tab[4] is None or tab[5] is None:
                failures.append(f"{PDF}: measure {tab[0]}: a tablature note without string or fret")
            if above[:4] != tab[:4]:
                failures.append(f"{PDF}: tablature {tab[:4]} under notation {above[:4]}")
    return job_truth_test.report(failures)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
