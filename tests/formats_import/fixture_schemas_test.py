#!/usr/bin/env python3
"""The MusicXML files written or made small for the tests, which the import
reads, are valid MusicXML: each passes `xmllint --noout --schema` against
the 4.0 schema and, when its score-partwise names a version whose schema is
kept in tests/fixtures/musicxml-schemas, against that one too (every
identifier resolved offline through the folder's catalog). Files published
elsewhere and kept as they are, and fuzz seeds broken on purpose, are left
out. Exit 0 when every file passes, 1 otherwise, 77 without xmllint.

    fixture_schemas_test.py FIXTURES
"""
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "recognised"))
import validate_musicxml  # noqa: E402

# Kept byte for byte as published.
PUBLISHED = {"MozaChloSample.xml", "MozartPianoSonata.xml"}
# Seeds of the import's fuzz target that are not valid MusicXML on purpose:
# cut short, or carrying the hostile values the note pass, directions,
# harmony and pictures must survive.
BROKEN_SEEDS = {"corpus-cut-short.xml", "notes-notations-links.xml", "directions-groups-octaves.xml",
                "harmony-pictures-hostile.xml"}
VERSION = re.compile(rb"<score-partwise\b[^>]*\bversion\s*=\s*[\"']([0-9.]+)[\"']")


def made_files(fixtures):
    folder = os.path.join(fixtures, "musicxml")
    for name in sorted(os.listdir(folder)):
        if name.endswith(".xml") and name not in PUBLISHED:
            yield os.path.join(folder, name)
    seeds = os.path.join(os.path.dirname(HERE), "fuzz", "corpus", "musicxml_import")
    for name in sorted(os.listdir(seeds)):
        if name.endswith(".xml") and name not in BROKEN_SEEDS:
            yield os.path.join(seeds, name)


def schemas(path):
    with open(path, "rb") as f:
        match = VERSION.search(f.read(4096))
    versions = ["4.0"]
    if match and match.group(1).decode() != "4.0":
        versions.append(match.group(1).decode())
    for version in versions:
        schema = os.path.join(validate_musicxml.SCHEMAS, "v" + version, "musicxml.xsd")
        if os.path.exists(schema):
            yield version, schema


def main(argv):
    if len(argv) != 1:
        print(__doc__)
        return 2
    if not shutil.which("xmllint"):
        print("xmllint is missing (libxml2-utils)")
        return 77
    failed = False
    for path in made_files(argv[0]):
        for version, schema in schemas(path):
            code, errors = validate_musicxml.xmllint(["--schema", schema], path)
            if code != 0:
                print(f"FAIL: {path}: XSD {version}\n{errors}")
                failed = True
            else:
                print(f"{os.path.basename(path)}: XSD {version}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
