"""Ties and slurs of imported MusicXML files, read from the dump:

- every tie (a link of type 2 and style 0 between two notes of one pitch,
  the second starting where the first ends) has the tie shape, curvature
  -460 (above) or 490 (below);
- every slur whose first note names a placement bows on that side
  (negative curvature above);
- at least 95 % of the slurs over inner notes keep every inner note's box
  clear of the curve (the curve taken as the two straight pieces through its
  apex, as the adjustment measures it).

usage: slur_links_test.py [--min-clear PERCENT] SCOREDUMP FILE.xml|FILE.mxl ...
Prints the figures per file and in total; fails when a rule is broken.
"""
import json
import re
import subprocess
import sys
import zipfile

from lxml import etree

TICKS_PER_QUARTER = 40320
STEPS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def score_text(path):
    if not path.endswith(".mxl"):
        return open(path, "rb").read()
    with zipfile.ZipFile(path) as archive:
        container = etree.fromstring(archive.read("META-INF/container.xml"))
        root = container.find(".//{*}rootfile").get("full-path")
        return archive.read(root)


def number(element, name, default=0.0):
    child = element.find(name)
    try:
        return float(child.text) if child is not None and child.text else default
    except ValueError:
        return default


def slur_placements(path, barmap):
    """(part, staff, tick) -> placements named by slur starts at that note."""
    text = re.sub(rb"^<\?xml[^>]*\?>", b"", score_text(path).lstrip())
    root = etree.fromstring(text, etree.XMLParser(recover=True, huge_tree=True))
    starts = {m["id"]: m["start"] for m in barmap}
    found = {}
    for p, part in enumerate(root.findall("part")):
        divisions = 1.0
        for m, measure in enumerate(part.findall("measure")):
            base = starts.get(m)
            if base is None:
                continue
            position = 0.0
            previous = 0.0
            for element in measure:
                if element.tag == "attributes":
                    divisions = number(element, "divisions", divisions) or divisions
                elif element.tag == "backup":
                    position -= number(element, "duration")
                elif element.tag == "forward":
                    position += number(element, "duration")
                elif element.tag == "note":
                    if element.find("grace") is not None:
                        continue
                    start = previous if element.find("chord") is not None else position
                    previous = start
                    if element.find("chord") is None:
                        position += number(element, "duration")
                    staff = int(number(element, "staff", 1)) - 1
                    tick = base + round(start * TICKS_PER_QUARTER / divisions)
                    for slur in element.iterfind("notations/slur"):
                        side = slur.get("placement")
                        if slur.get("type") == "start" and side in ("above", "below"):
                            found.setdefault((p, staff, tick), set()).add(side)
    return found


def curve_y(link, x):
    (x1, y1), (xm, ym), (x2, y2) = link["p1"], link["pm"], link["p2"]
    ax, ay, bx, by = (x1, y1, xm, ym) if x <= xm else (xm, ym, x2, y2)
    if bx == ax:
        return ay
    return ay + (by - ay) * (x - ax) / (bx - ax)


def check(scoredump, path, totals):
    run = subprocess.run([scoredump, path], capture_output=True, timeout=120)
    if run.returncode != 0:
        return ["%s: scoredump failed (%d): %s" % (path, run.returncode, run.stderr.decode(errors="replace")[:200])]
    dump = json.loads(run.stdout)
    placements = slur_placements(path, dump.get("barmap", []))
    failures = []
    figures = dict.fromkeys(("ties", "sided", "wrongSide", "spanning", "clear"), 0)
    for s, staff in enumerate(dump["staves"]):
        objects = staff["objects"]
        for link in staff["links"]:
            i, j = link["object"], link["endObject"]
            if j < 0:
                continue
            a = objects[i]
            b = dump["staves"][link["endStaff"]]["objects"][j]
            tie = (link["endStaff"] == s and link["type"] == 2 and link["style"] == 0 and a["pitch"] >= 0
                   and a["pitch"] == b["pitch"] and b["start"] == a["start"] + a["duration"])
            if tie:
                figures["ties"] += 1
                if link["curvature"] not in (-460, 490):
                    failures.append("%s: staff %d object %d: tie curvature %d" % (path, s, i, link["curvature"]))
                continue
            sides = placements.get((staff["part"], staff["staff"], a["start"]))
            if sides and len(sides) == 1:
                figures["sided"] += 1
                above = "above" in sides
                if (link["curvature"] < 0) != above:
                    figures["wrongSide"] += 1
                    failures.append("%s: staff %d object %d: slur placed %s has curvature %d"
                                    % (path, s, i, "above" if above else "below", link["curvature"]))
            if link["endStaff"] != s:
                continue
            inner = [o for o in objects[i + 1:j] if o["pitch"] >= 0]
            if not inner:
                continue
            figures["spanning"] += 1
            above = link["curvature"] < 0
            clear = True
            for o in inner:
                left, right, top, bottom = o["box"]
                y = curve_y(link, (left + right) / 2)
                if (above and y > top) or (not above and y < bottom):
                    clear = False
            figures["clear"] += clear
    for key, value in figures.items():
        totals[key] += value
    print("%s: %s" % (path, json.dumps(figures)))
    return failures


def main():
    args = sys.argv[1:]
    minimum = 95.0
    if args[:1] == ["--min-clear"]:
        minimum = float(args[1])
        args = args[2:]
    scoredump, files = args[0], args[1:]
    totals = dict.fromkeys(("ties", "sided", "wrongSide", "spanning", "clear"), 0)
    failures = []
    for path in files:
        failures += check(scoredump, path, totals)
    share = 100.0 * totals["clear"] / totals["spanning"] if totals["spanning"] else 100.0
    print("total: %s, clear %.1f %%" % (json.dumps(totals), share))
    if share < minimum:
        failures.append("only %.1f %% of the slurs over inner notes clear them (at least %.1f %%)" % (share, minimum))
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
