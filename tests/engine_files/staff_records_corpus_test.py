#!/usr/bin/env python3
"""Real MusicXML through the staff record: `scoredump --staff-records FILE`
imports the file, writes every staff to a memory stream and reads it back in
its place. Its dump must equal the plain import's (`scoredump FILE`) byte for
byte, and the notes read back must match notecheck's own reading of the file
with F1 1.000 (onsets within 1/8 quarter, as the import's note test counts).

    staff_records_corpus_test.py SCOREDUMP FILE...        the check
    staff_records_corpus_test.py SCOREDUMP --corpus DIR   every .xml and .mxl of
                                                          DIR; exit 77 when DIR
                                                          is absent
"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "formats_import"))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "fixtures", "notecheck"))
sys.path.insert(0, os.path.dirname(HERE))
import notecheck  # noqa: E402
import sounding_notes_test  # noqa: E402
from musicxml_files import musicxml_files  # noqa: E402


def run(command):
    done = subprocess.run(command, capture_output=True, timeout=600)
    stderr = done.stderr.decode("utf-8", "replace")
    if done.returncode != 0 or "runtime error" in stderr or "Sanitizer" in stderr:
        raise RuntimeError(f"{' '.join(command)} failed: {stderr[-2000:]}")
    return done.stdout


def check(program, path):
    name = os.path.basename(path)
    plain = run([program, path])
    records = run([program, "--staff-records", path])
    if records != plain:
        return [f"{name}: the staves read back dump differently from the import"]
    notes, _ = sounding_notes_test.sounding_notes(json.loads(records.decode("utf-8")))
    reference = notecheck.read_musicxml_linear(path)
    (_, _, f), _, fp, fn = notecheck.compare(reference, sorted(notes), sounding_notes_test.TOLERANCE)
    print(f"{name}: dump equal; notes read back {len(notes)} against {len(reference)} F1={f:.3f} (fp={fp} fn={fn})")
    return [] if round(f, 3) == 1.0 else [f"{name}: F1 {f:.3f}"]


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    program = argv[1]
    paths = musicxml_files(argv[2:])
    if paths is None:
        return 77
    errors = []
    for path in paths:
        try:
            errors += check(program, path)
        except RuntimeError as e:
            errors.append(str(e))
    for e in errors:
        print("FAIL", e)
    print(f"{len(paths)} files, {len(errors)} failures")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
