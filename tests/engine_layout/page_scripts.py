#!/usr/bin/env python3
"""Pages of real MusicXML files as `scoredump --pages` lays them out.

Every file: each bar stands in exactly one music system, in order; every
system lies inside its page; the music systems of a page do not overlap.
A file that prints new-system or new-page: a system starts at the first
measure and at each measure where the first part prints one of them, and
a page starts at each new-page, and "barPages" names for every measure
the page the file puts it on.
"""
import argparse
import json
import os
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
    return ET.parse(path).getroot()


def printed_breaks(path):
    """Ordinals of the first part's measures that print a new system or page."""
    part = read_tree(path).find("part")
    systems, pages = set(), set()
    for ordinal, measure in enumerate(part.findall("measure")):
        for mark in measure.findall("print"):
            if mark.get("new-page") == "yes":
                pages.add(ordinal)
                systems.add(ordinal)
            if mark.get("new-system") == "yes":
                systems.add(ordinal)
    return systems, pages


def run_json(command):
    done = subprocess.run(command, capture_output=True, timeout=120)
    if done.returncode != 0:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(command), done.returncode, done.stderr.decode()[-400:]))
    return json.loads(done.stdout)


def inside(inner, outer):
    return outer[0] <= inner[0] and outer[1] <= inner[1] and inner[2] <= outer[2] and inner[3] <= outer[3]


def check(scoredump, path):
    faults = []
    laid = run_json([scoredump, "--pages", path])
    dump = run_json([scoredump, path])
    bar_of = {entry["id"]: entry["bar"] for entry in dump["barmap"]}
    bars = len(dump["bars"])
    expected = 0
    starts, page_starts = [], []
    for number, page in enumerate(laid["pages"]):
        music = [s for s in page["systems"] if s["kind"] == 0]
        for system in page["systems"]:
            # Headers, footers and page objects stand in the paper's margins,
            # outside the page.
            if system["kind"] in (6, 7, 8):
                continue
            if not inside(system["rect"], page["rect"]):
                faults.append("page %d: system %s outside the page %s" % (number, system["rect"], page["rect"]))
        for a, b in zip(music, music[1:]):
            if b["rect"][0] < a["rect"][2]:
                faults.append("page %d: systems at bars %s and %s overlap" % (number, a["bars"], b["bars"]))
        if music:
            page_starts.append(music[0]["bars"][0])
        for system in music:
            start, end = system["bars"]
            if start != expected or end <= start:
                faults.append("system %s after bar %d" % (system["bars"], expected))
            expected = end
            starts.append(start)
    if expected != bars:
        faults.append("the systems end at bar %d of %d" % (expected, bars))
    systems, pages = printed_breaks(path)
    if systems or pages:
        wanted = {0} | {bar_of[m] for m in systems if m in bar_of}
        for bar in sorted(wanted - set(starts)):
            faults.append("no system starts at bar %d" % bar)
        for bar in sorted({bar_of[m] for m in pages if m in bar_of} - set(page_starts)):
            faults.append("no page starts at bar %d" % bar)
    if pages:
        for ordinal, bar in sorted(bar_of.items()):
            wanted = len([p for p in pages if 0 < p <= ordinal])
            if bar < len(laid["barPages"]) and laid["barPages"][bar] != wanted:
                faults.append("bar %d on page %d, the file puts it on page %d" % (bar, laid["barPages"][bar], wanted))
    return faults


def bad_input(scoredump):
    """A file that does not open gives 1 and a message, wrong options 2."""
    failed = False
    with tempfile.TemporaryDirectory() as folder:
        truncated = os.path.join(folder, "truncated.xml")
        with open(truncated, "w") as out:
            out.write('<?xml version="1.0"?>\n<score-partwise><part-list><score-part id="P1">')
        empty = os.path.join(folder, "empty.mxl")
        open(empty, "wb").close()
        cases = [
            (["--pages", os.path.join(folder, "missing.xml")], 1),
            (["--pages", truncated], 1),
            (["--pages", empty], 1),
            (["--pages", folder], 1),
            (["--pages"], 2),
            (["--pages", truncated, truncated], 2),
        ]
        for arguments, code in cases:
            done = subprocess.run([scoredump] + arguments, capture_output=True, timeout=60)
            if done.returncode != code or not done.stderr:
                failed = True
                print("%s: exit %d, wanted %d with a message" % (" ".join(arguments[1:]) or "no file",
                                                                 done.returncode, code))
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scoredump", required=True)
    parser.add_argument("--bad-input", action="store_true")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    if args.bad_input:
        return bad_input(args.scoredump)
    failed = False
    for path in args.files:
        faults = check(args.scoredump, path)
        name = path.rsplit("/", 1)[-1]
        if faults:
            failed = True
            print("%s: %s" % (name, "; ".join(faults[:6])))
        else:
            print("%s: ok" % name)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
