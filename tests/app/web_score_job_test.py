#!/usr/bin/env python3
"""A job's web page of a recognised PDF: `korvalin -c -format TLVWEB` (the
data plain, "-tw_compressData 0") writes "<name>.tlvweb.html"; its $DATA$
decodes to a data file whose "Range" is 1 to pdfinfo's page count, whose
"Picture" SVG passes xmllint and draws every glyph of the job's SVG of
the pages, whose "AreaList" holds an area for every
measure of the same job's MusicXML, whose MP3 track decodes with mpg123;
in headless Chromium the page requests nothing, logs no error and shows
the score picture in every "tw-page" image. `korvalin-engine web` of a
score titled with markup keeps the title as text. Skips (77) without
pdfinfo, xmllint or mpg123; the browser part without node or Chromium.

    web_score_job_test.py KORVALIN KORVALIN_ENGINE PDF MUSICXML
"""
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "audio_export"))
from fresh_home import run  # noqa: E402
from web_part_test import Reader  # noqa: E402

HOSTILE = "<script>alert(1)</script>"


def child(tree, tag):
    return [c for t, _, c in tree if t == tag]


def path(tree, *tags):
    nodes = [tree]
    for tag in tags:
        nodes = [c for n in nodes for c in child(n, tag)]
    return nodes


def page_data(html):
    found = re.search(r'<script type="application/x-tlvweb-data" id="tw-data">([^<]*)</script>', html)
    return base64.b64decode(found.group(1)) if found else None


def browser_views(pages):
    """What Chromium shows of each page; None without node or Chromium."""
    node = shutil.which("node") or shutil.which("nodejs")
    if not node:
        return None
    r = subprocess.run([node, os.path.join(os.path.dirname(HERE), "web", "open_page.js")] + pages,
                       capture_output=True, text=True, timeout=120)
    if r.returncode == 77:
        return None
    return json.loads(r.stdout) if r.returncode == 0 else [{"failed": r.stderr[-400:]}] * len(pages)


def check(condition, message, failures):
    if not condition:
        failures.append(message)


def main():
    program, engine, pdf, musicxml = (os.path.abspath(a) for a in sys.argv[1:5])
    if not all(shutil.which(t) for t in ("pdfinfo", "xmllint", "mpg123")):
        print("skip: pdfinfo, xmllint or mpg123 missing")
        return 77
    failures = []
    home = tempfile.mkdtemp(prefix="korvalin-web-job-")
    try:
        folder = os.path.join(home, "job") + "/"
        os.mkdir(folder)
        base = os.path.join(folder, os.path.splitext(os.path.basename(pdf))[0])
        for kind, extra in (("TLVWEB", ["-tw_compressData", "0"]), ("XML", []), ("SVGM", [])):
            r = run(program, ["-c", "-format", kind] + extra + ["-pathdest", folder, pdf], home)
            if r.returncode != 0:
                print("job -format %s: %d %s" % (kind, r.returncode, r.stderr[-400:]))
                return 1
        page = base + ".tlvweb.html"
        with open(page, encoding="utf-8") as f:
            html = f.read()
        data = page_data(html)
        check(data is not None and data[:6] == b"Tlvweb", "the page's $DATA$ is a data file", failures)
        if data is not None:
            root = Reader(None).tree(data)[0][2]
            pages = int(re.search(r"^Pages:\s+(\d+)", subprocess.run(["pdfinfo", pdf], capture_output=True,
                                                                   text=True).stdout, re.M).group(1))
            picture = path(root, b"Graphics", b"Score", b"Picture")
            check(picture, "a score picture", failures)
            if picture:
                rng = child(picture[0], b"Range")
                check(rng and rng[0] == (1).to_bytes(4, "big") + pages.to_bytes(4, "big"),
                      "Range 1 to %d: %r" % (pages, rng), failures)
                svg = child(picture[0], b"SvgFile")
                check(svg and len(svg[0]) > 1000, "an SVG of the pages", failures)
                if svg:
                    svg_path = os.path.join(home, "pages.svg")
                    with open(svg_path, "wb") as f:
                        f.write(svg[0])
                    lint = subprocess.run(["xmllint", "--noout", svg_path], capture_output=True, text=True)
                    check(lint.returncode == 0, "xmllint: %s" % lint.stderr[-300:], failures)
                    # The pages as printed: every glyph and staff line the
                    # job's SVG of the captured pages draws.
                    with open(base + ".svg", "rb") as f:
                        printed = f.read().count(b"<use")
                    drawn = svg[0].count(b"<use")
                    check(printed > 0 and drawn == printed, "%d of %d glyphs drawn" % (drawn, printed), failures)
            measures = max(len(p.findall("measure")) for p in ET.parse(base + ".xml").getroot().iter("part"))
            areas = path(root, b"Graphics", b"Score", b"AreaList", b"Area")
            check(len(areas) >= measures, "%d areas for %d measures" % (len(areas), measures), failures)
            mpg = path(root, b"Audio", b"Track", b"MpgFile")
            check(mpg, "an MP3 track", failures)
            if mpg:
                mp3 = os.path.join(home, "track.mp3")
                with open(mp3, "wb") as f:
                    f.write(mpg[0])
                decoded = subprocess.run(["mpg123", "-q", "-w", os.path.join(home, "track.wav"), mp3],
                                         capture_output=True)
                check(decoded.returncode == 0 and os.path.getsize(os.path.join(home, "track.wav")) > 44100,
                      "mpg123 decodes the track", failures)
        check("$" not in re.sub(r"<script[^>]*>[^<]*</script>", "", html).replace("$DATA$", "$"),
              "no macro left in the page", failures)
        check(not [n for n in os.listdir(folder) if "temporary" in n], "no temporary file beside", failures)
        views = [None, None]
        made = None

        # A title made of markup, through korvalin-engine web.
        with open(musicxml, encoding="utf-8") as f:
            text = f.read()
        escaped = HOSTILE.replace("<", "&lt;").replace(">", "&gt;")
        text, n = re.subn(r"<work-title>[^<]*", "<work-title>" + escaped, text, count=1)
        if n == 0:
            text = text.replace("<part-list>", "<work><work-title>%s</work-title></work><part-list>" % escaped, 1)
        hostile = os.path.join(home, "hostile.xml")
        with open(hostile, "w", encoding="utf-8") as f:
            f.write(text)
        hostile_page = os.path.join(home, "hostile.html")
        r = run(engine, ["web", hostile, hostile_page], home)
        check(r.returncode == 0, "web: %d %s" % (r.returncode, r.stderr[-300:]), failures)
        if r.returncode == 0:
            with open(hostile_page, encoding="utf-8") as f:
                made = f.read()
            check(HOSTILE not in made, "the title's markup is not in the page", failures)
            check("<title>%s</title>" % escaped in made, "the title escaped", failures)
            views = browser_views([page, hostile_page]) or views
        view = views[0]
        if view is not None:
            check("failed" not in view, "browser: %s" % view.get("failed"), failures)
            check(view.get("errors") == [] and view.get("dialogs") == [], "console: %s" % view, failures)
            check(view.get("requests") == [], "requests: %s" % view.get("requests"), failures)
            shown = view.get("pages") or []
            check(shown and all(w > 0 for w in shown), "tw-page images shown: %s" % shown, failures)
        if views[1] is not None:
            check(views[1].get("title") == HOSTILE and views[1].get("dialogs") == [],
                  "the title shown as text: %s" % views[1], failures)
        # A destination that cannot be written: a message, no page.
        missing = os.path.join(home, "missing", "out.html")
        r = run(engine, ["web", hostile, missing], home)
        check(r.returncode != 0 and r.stderr.strip() and not os.path.exists(missing),
              "unwritable destination: %d %s" % (r.returncode, r.stderr), failures)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
