#!/usr/bin/python3
"""A document that does not parse gives the message and line that Python's
expat module reports for the same bytes: `scoredump --xml-query` prints
"MESSAGE at line N" and exits 1. The documents are a MusicXML file cut
short, the same file with one end tag misspelt, and small broken ones.

    xml_parse_errors_test.py SCOREDUMP MUSICXML_FILE

Exits 77 (skipped) without Python's expat module.
"""
import os
import subprocess
import sys
import tempfile

try:
    import xml.parsers.expat as expat
except ImportError:
    expat = None


def expat_error(data):
    parser = expat.ParserCreate()
    try:
        parser.Parse(data, True)
    except expat.ExpatError as error:
        return f"{expat.ErrorString(error.code)} at line {error.lineno}"
    return None


def documents(corpus):
    middle = len(corpus) // 2
    at = corpus.index(b"</", middle)
    end = corpus.index(b">", at)
    misspelt = corpus[:at] + b"</zz" + corpus[end:]
    yield "cut short", corpus[:middle]
    yield "end tag misspelt", misspelt
    yield "cut in a tag", corpus[:corpus.index(b"<", middle) + 3]
    yield "undefined entity", b"<a>\n\n&nope;</a>"
    yield "bad character", b"<a>\x01</a>"
    yield "empty", b""


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    if expat is None:
        print("Python's expat module is missing: skipped")
        return 77
    scoredump, source = sys.argv[1], sys.argv[2]
    with open(source, "rb") as f:
        corpus = f.read()
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "broken.xml")
        for name, data in documents(corpus):
            with open(path, "wb") as f:
                f.write(data)
            expected = expat_error(data)
            run = subprocess.run([scoredump, "--xml-query", "@measure", path],
                                 capture_output=True, text=True)
            found = run.stderr.strip()
            if expected is None or run.returncode != 1 or found != expected or run.stdout:
                failures += 1
                print(f"{name}: scoredump exits {run.returncode} with {found!r}, "
                      f"expat says {expected!r}")
            else:
                print(f"{name}: {found}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
