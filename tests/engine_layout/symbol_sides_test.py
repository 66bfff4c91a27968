"""Every articulation, fermata, ornament and fingering that a MusicXML file
places above (below) its note has its box above (below) the note in the
dump of the imported score.

usage: symbol_sides_test.py SCOREDUMP FILE.xml|FILE.mxl ...
"""
import json
import re
import subprocess
import sys
import zipfile

from lxml import etree

ABOVE_NOTE, BELOW_NOTE = 0x00, 0x40
SPREAD = 98  # the arpeggio is no notation of these groups


def score_text(path):
    if not path.endswith(".mxl"):
        return open(path, "rb").read()
    with zipfile.ZipFile(path) as archive:
        container = etree.fromstring(archive.read("META-INF/container.xml"))
        root = container.find(".//{*}rootfile").get("full-path")
        return archive.read(root)


def placements(path):
    """How many of the notations are placed above and below."""
    text = re.sub(rb"^<\?xml[^>]*\?>", b"", score_text(path).lstrip())
    root = etree.fromstring(text, etree.XMLParser(recover=True, huge_tree=True))
    counts = {"above": 0, "below": 0}
    for notations in root.iter("notations"):
        elements = list(notations.findall("fermata"))
        for group in ("articulations", "ornaments"):
            for g in notations.findall(group):
                elements += list(g)
        for technical in notations.findall("technical"):
            elements += technical.findall("fingering")
        for e in elements:
            side = e.get("placement")
            if side in counts:
                counts[side] += 1
    return counts


def main():
    scoredump, files = sys.argv[1], sys.argv[2:]
    failures = []
    for path in files:
        run = subprocess.run([scoredump, path], capture_output=True, text=True, timeout=120)
        if run.returncode != 0:
            failures.append(f"{path}: scoredump failed: {run.stderr.strip()}")
            continue
        dump = json.loads(run.stdout)
        placed = {"above": 0, "below": 0}
        for staff in dump["staves"]:
            for o in staff["objects"]:
                for s in o["symbols"]:
                    if s["kind"] == SPREAD or s["box"] is None or s["placement"] not in (ABOVE_NOTE, BELOW_NOTE):
                        continue
                    left, right, top, bottom = s["box"]
                    middle = (top + bottom) / 2
                    side = "above" if s["placement"] == ABOVE_NOTE else "below"
                    placed[side] += 1
                    if (side == "above" and not (top < o["y"] and middle < o["y"])) or (
                            side == "below" and not (bottom > o["y"] and middle > o["y"])):
                        failures.append(f"{path}: kind {s['kind']} {side} the note at {o['start']} "
                                        f"has box {s['box']} against y {o['y']}")
        wanted = placements(path)
        for side in ("above", "below"):
            if placed[side] < wanted[side]:
                failures.append(f"{path}: {wanted[side]} notations placed {side}, {placed[side]} in the dump")
        print(f"{path}: above {placed['above']}/{wanted['above']}, below {placed['below']}/{wanted['below']}")
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
