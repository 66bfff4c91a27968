#!/usr/bin/env python3
"""Validates MusicXML files offline: against the DTD of the version the
DOCTYPE declares, from 2.0 on against that version's XSD too, and against
the 4.0 XSD as a second opinion. Schemas come from
tests/fixtures/musicxml-schemas (its catalog resolves every identifier, so
nothing is fetched). Exit 0 when every file passes, 1 otherwise, 77 when
xmllint is missing.

    validate_musicxml.py FILE...
"""
import os
import re
import shutil
import subprocess
import sys

SCHEMAS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "musicxml-schemas")
PUBLIC_ID = re.compile(rb'<!DOCTYPE\s+score-partwise\s+PUBLIC\s+"-//(?:Recordare|W3C)//DTD MusicXML ([0-9.]+) Partwise//EN"')


def declared_version(path):
    with open(path, "rb") as f:
        match = PUBLIC_ID.search(f.read(4096))
    return match.group(1).decode() if match else None


def xmllint(arguments, path):
    environment = dict(os.environ, XML_CATALOG_FILES=os.path.join(SCHEMAS, "catalog.xml"))
    run = subprocess.run(["xmllint", "--nonet", "--noout", *arguments, path], env=environment,
                         capture_output=True, text=True)
    return run.returncode, run.stderr.strip()


def checks(version):
    folder = os.path.join(SCHEMAS, "v" + version)
    yield "DTD " + version, ["--dtdvalid", os.path.join(folder, "partwise.dtd")]
    if version != "1.1":
        yield "XSD " + version, ["--schema", os.path.join(folder, "musicxml.xsd")]
    if version != "4.0":
        yield "XSD 4.0", ["--schema", os.path.join(SCHEMAS, "v4.0", "musicxml.xsd")]


def main(paths):
    if not shutil.which("xmllint"):
        print("xmllint is missing (libxml2-utils)")
        return 77
    failed = False
    for path in paths:
        version = declared_version(path)
        if version not in ("1.1", "2.0", "3.1", "4.0"):
            print(f"{path}: no MusicXML partwise DOCTYPE of a known version")
            failed = True
            continue
        for name, arguments in checks(version):
            code, errors = xmllint(arguments, path)
            if code != 0:
                print(f"{path}: {name} fails\n{errors}")
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
