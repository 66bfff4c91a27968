#!/usr/bin/python3
"""The element tree's path queries count what XPath counts: for every
MusicXML file given (or found in a folder given), `scoredump --xml-query`
must print the count that `xmllint --xpath 'count(...)'` gives for the same
selection. A file whose declaration names an encoding its bytes do not
have (UTF-8 with a byte-order mark under "UTF-16") is given to xmllint with
the declaration naming UTF-8, as the tree reads it.

    xml_query_counts_test.py SCOREDUMP FILE_OR_FOLDER...

Exits 77 (skipped) without xmllint.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

QUERIES = [
    ("@measure", "//measure"),
    ("part<id=P1>/@measure", "//part[@id='P1']/measure"),
    ("measure/@note/!staff", "//measure/note[not(staff)]"),
    ("part<id=P1>/measure/@note/staff[2]", "//part[@id='P1']/measure/note[staff='2']"),
    ("note/@lyric", "//note/lyric"),
]


def files_of(arguments):
    for argument in arguments:
        if os.path.isdir(argument):
            for name in sorted(os.listdir(argument)):
                if name.endswith((".xml", ".musicxml")):
                    yield os.path.join(argument, name)
        else:
            yield argument


def xpath_count(path, xpath, folder):
    run = subprocess.run(["xmllint", "--xpath", f"count({xpath})", path],
                         capture_output=True, text=True)
    if run.returncode != 0 and b"encoding" in run.stderr.encode():
        with open(path, "rb") as f:
            data = f.read()
        fixed = re.sub(rb'encoding="[^"]*"', b'encoding="UTF-8"', data, count=1)
        copy = os.path.join(folder, "declared-utf8.xml")
        with open(copy, "wb") as f:
            f.write(fixed)
        run = subprocess.run(["xmllint", "--xpath", f"count({xpath})", copy],
                             capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError(f"xmllint failed on {path}: {run.stderr.strip()}")
    return int(float(run.stdout.strip()))


def tree_count(scoredump, path, query):
    run = subprocess.run([scoredump, "--xml-query", query, path], capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError(f"scoredump failed on {path}: {run.stderr.strip()}")
    return json.loads(run.stdout)["count"]


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    if not shutil.which("xmllint"):
        print("xmllint is not installed: skipped")
        return 77
    scoredump = sys.argv[1]
    failures = 0
    checked = 0
    with tempfile.TemporaryDirectory() as folder:
        for path in files_of(sys.argv[2:]):
            for query, xpath in QUERIES:
                expected = xpath_count(path, xpath, folder)
                found = tree_count(scoredump, path, query)
                checked += 1
                if found != expected:
                    failures += 1
                    print(f"{os.path.basename(path)}: {query!r} counts {found}, "
                          f"xmllint {xpath!r} counts {expected}")
    print(f"{checked} counts compared, {failures} differ")
    return 1 if failures or not checked else 0


if __name__ == "__main__":
    sys.exit(main())
