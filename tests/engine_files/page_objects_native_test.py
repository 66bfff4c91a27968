#!/usr/bin/env python3
"""Credits of real MusicXML files through a native file.

For every file with <credit>: `korvalin-engine save F F.tlv`, then
`scoredump --page-objects` of F.tlv lists the same objects, field for field
and picture for picture, as of F; and `scoredump --pages F.tlv` shows each
object once, as a system of kind 8 on the page its credit names (the
credit's page attribute, 1 when it has none).
"""
import argparse
import filecmp
import json
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile


def read_tree(path):
    if path.endswith(".mxl"):
        with zipfile.ZipFile(path) as archive:
            container = ET.fromstring(archive.read("META-INF/container.xml"))
            root = next(e.get("full-path") for e in container.iter() if e.tag.endswith("rootfile"))
            return ET.fromstring(archive.read(root))
    with open(path, "rb") as source:
        data = source.read()
    try:
        return ET.fromstring(data)
    except ET.ParseError:
        # Files that declare UTF-16 and hold UTF-8: the declaration goes.
        return ET.fromstring(re.sub(r"^<\?xml[^>]*\?>", "", data.decode("utf-8-sig")))


def credit_pages(path):
    """0-based pages of the credits that carry words or an image."""
    pages = []
    for credit in read_tree(path).iter("credit"):
        if credit.find("credit-words") is None and credit.find("credit-image") is None:
            continue
        page = credit.get("page", "1")
        pages.append(int(page) - 1 if page.strip().lstrip("+-").isdigit() else 0)
    return pages


def run(command):
    done = subprocess.run(command, capture_output=True, timeout=120)
    if done.returncode != 0:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(command), done.returncode, done.stderr.decode()[-400:]))
    return done.stdout


def check(engine, scoredump, path, folder):
    faults = []
    name = os.path.basename(path)
    native = os.path.join(folder, name + ".tlv")
    run([engine, "save", path, native])
    pictures = {}
    for source in (path, native):
        out = os.path.join(folder, os.path.basename(source) + ".pictures")
        os.mkdir(out)
        pictures[source] = (json.loads(run([scoredump, "--page-objects", source, out])), out)
    imported, from_native = pictures[path][0], pictures[native][0]
    if imported != from_native:
        faults.append("the native file lists %s, the MusicXML %s" % (from_native[:2], imported[:2]))
    for o in imported:
        if o["png"] and not filecmp.cmp(os.path.join(pictures[path][1], o["png"]),
                                        os.path.join(pictures[native][1], o["png"]), shallow=False):
            faults.append("picture %s differs" % o["png"])
    credits = credit_pages(path)
    for index, o in enumerate(imported):
        if o["page"] not in credits:
            faults.append("object %d on page %d, no credit names it" % (index, o["page"]))
    laid = json.loads(run([scoredump, "--pages", native]))
    placed = {}
    for number, page in enumerate(laid["pages"]):
        for system in page["systems"]:
            if system["kind"] == 8:
                placed.setdefault(system["object"], []).append(number)
    for index, o in enumerate(imported):
        if placed.get(index) != [o["page"]]:
            faults.append("object %d of page %d stands on pages %s" % (index, o["page"], placed.get(index)))
    if sorted(placed) != list(range(len(imported))):
        faults.append("systems name objects %s of %d" % (sorted(placed), len(imported)))
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    parser.add_argument("--scoredump", required=True)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    failed = False
    checked = 0
    with tempfile.TemporaryDirectory() as folder:
        for path in args.files:
            if not credit_pages(path):
                continue
            checked += 1
            try:
                faults = check(args.engine, args.scoredump, path, folder)
            except RuntimeError as error:
                faults = [str(error)]
            if faults:
                failed = True
                print("%s: %s" % (os.path.basename(path), "; ".join(faults[:6])))
            else:
                print("%s: ok" % os.path.basename(path))
    if checked == 0:
        print("no file with credits")
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
