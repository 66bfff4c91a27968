#!/usr/bin/env python3
"""A job's "-format TLV" of a printed score writes a native score file
that the engine opens again with the notes of the job's own MusicXML
result.

    native_job_test.py KORVALIN SCOREDUMP PRINTED.pdf
"""
import json
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from fresh_home import run  # noqa: E402


def notes(scoredump, path, home):
    """(staff, start, pitch, duration) of every note the engine reads."""
    result = run(scoredump, [path], home)
    if result.returncode != 0:
        raise RuntimeError("scoredump %s: %d %s" % (path, result.returncode, result.stderr[-300:]))
    found = []
    for index, staff in enumerate(json.loads(result.stdout).get("staves", [])):
        for note in staff.get("objects", []):
            if note.get("pitch", -1) >= 0:
                found.append((index, note["start"], note["pitch"], note["duration"]))
    return sorted(found)


def main():
    program, scoredump, pdf = (os.path.abspath(a) for a in sys.argv[1:4])
    home = tempfile.mkdtemp(prefix="korvalin-native-job-")
    try:
        folder = os.path.join(home, "job") + "/"
        os.mkdir(folder)
        base = os.path.join(folder, os.path.splitext(os.path.basename(pdf))[0])
        for kind in ("TLV", "XML"):
            result = run(program, ["-c", "-format", kind, "-pathdest", folder, pdf], home)
            if result.returncode != 0:
                print("job -format %s: %d %s" % (kind, result.returncode, result.stderr[-300:]))
                return 1
        with open(base + ".tlv", "rb") as native:
            head = native.read(4)
        if head != b"NERZ":
            print("the native file starts with %r" % head)
            return 1
        saved, written = notes(scoredump, base + ".tlv", home), notes(scoredump, base + ".xml", home)
        print("%d notes in the native file, %d in the MusicXML result" % (len(saved), len(written)))
        if not saved or saved != written:
            print("the native file's notes differ from the MusicXML result's")
            return 1
        return 0
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
