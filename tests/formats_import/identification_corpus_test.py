#!/usr/bin/env python3
"""Every MusicXML and MXL file of a folder through `scoredump FILE`: the
title, composer and lyricist it dumps are those an independent reading of
the file gives (the first work's work-title, else the first movement-title;
the first identification's creators, "composer" or no type the composer,
"poet" the lyricist, the last one winning; at most 1022 bytes, line ends
folded to CR).

    identification_corpus_test.py SCOREDUMP FOLDER
"""
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile


def score_bytes(path):
    if not path.endswith(".mxl"):
        with open(path, "rb") as f:
            return f.read()
    with zipfile.ZipFile(path) as archive:
        container = ET.fromstring(archive.read("META-INF/container.xml"))
        member = next(e for e in container.iter() if e.tag.endswith("rootfile")).get("full-path")
        return archive.read(member)


def slot(text):
    text = text.replace("\r\n", "\r").replace("\n", "\r")
    data = text.encode("utf-8")[:1022]
    return data.decode("utf-8", "ignore")


def parse(data):
    """The tree of the bytes; a file whose declaration names an encoding
    its bytes do not have is read by its byte order mark, else as UTF-8."""
    try:
        return ET.fromstring(data)
    except ET.ParseError:
        text = data.decode("utf-16") if data[:2] in (b"\xff\xfe", b"\xfe\xff") else data.decode("utf-8")
        text = re.sub(r"^(<\?xml[^>]*?)\s+encoding=[\"'][^\"']*[\"']", r"\1", text.lstrip("\ufeff"))
        return ET.fromstring(text)


def expected(path):
    root = parse(score_bytes(path))
    title = composer = lyricist = ""
    work = next(root.iter("work"), None)
    if work is not None:
        for child in work:
            if child.tag == "work-title" and child.text is not None:
                title = slot(child.text)
    if not title:
        movement = next(root.iter("movement-title"), None)
        if movement is not None and movement.text is not None:
            title = slot(movement.text)
    identification = next(root.iter("identification"), None)
    if identification is not None:
        for creator in identification:
            if creator.tag != "creator" or creator.text is None:
                continue
            kind = creator.get("type")
            if kind is None or kind == "composer":
                composer = slot(creator.text)
            elif kind == "poet":
                lyricist = slot(creator.text)
    return {"title": title, "composer": composer, "lyricist": lyricist}


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    program, folder = sys.argv[1], sys.argv[2]
    if not os.path.isdir(folder):
        print("no corpus folder " + folder)
        return 77
    names = sorted(n for n in os.listdir(folder) if n.endswith((".xml", ".mxl")))
    failures = 0
    for name in names:
        path = os.path.join(folder, name)
        done = subprocess.run([program, path], capture_output=True, timeout=300)
        if done.returncode != 0:
            print("%s: scoredump failed: %s" % (name, done.stderr.decode("utf-8", "replace")[-400:]))
            failures += 1
            continue
        dump = json.loads(done.stdout.decode("utf-8"))
        want = expected(path)
        got = {key: dump[key] for key in want}
        if got != want:
            print("%s: dumped %r, read %r" % (name, got, want))
            failures += 1
    print("%d files, %d disagree" % (len(names), failures))
    return 1 if failures or not names else 0


if __name__ == "__main__":
    sys.exit(main())
