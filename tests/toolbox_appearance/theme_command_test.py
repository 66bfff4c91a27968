#!/usr/bin/env python3
"""Themes through `korvalin-toolbox theme gen` and `theme dump`: every cell
the generator drew is read back at the size it drew, the frame insets are
those the generator designed, its pictures pass pngcheck; broken theme
folders load without a crash; a folder holding a theme is never written
over.

usage: theme_command_test.py KORVALIN_TOOLBOX
"""
import os
import shutil
import subprocess
import sys
import tempfile

TOOL = sys.argv[1]
failures = []


def run(*args):
    return subprocess.run([TOOL, *args], capture_output=True, timeout=60)


def check(condition, message):
    if not condition:
        failures.append(message)


# The generator's frame pieces: rows 12, 16, 10 high, columns 6, 16, 9
# wide, clear pixels giving round corners and a shadow of 3.
DESIGNED = {element: [12, 6, 7, 6, 8, 8, 4, 4, 3, 3]
            for element in list(range(9)) + [1000, 1001, 1002, 1003, 1005, 1007, 1009, 1010]}
DESIGNED[9] = [10, 4, 10, 9, 8, 12, 8, 12, -2, -2]   # shadow below, measured on the top-right
DESIGNED[1004] = [2, 1, 4, 3, 8, 8, 4, 4, 3, 3]      # MARGIN PUSHBUTTON 1 2 3 4

with tempfile.TemporaryDirectory() as work:
    theme = os.path.join(work, "Test")
    gen = run("theme", "gen", theme)
    check(gen.returncode == 0, "gen failed: %r" % gen.stderr)
    drawn = set(gen.stdout.decode().splitlines())
    dump = run("theme", "dump", theme)
    check(dump.returncode == 0, "dump failed: %r" % dump.stderr)
    lines = dump.stdout.decode().splitlines()
    pictures = {l for l in lines if l[:4] in ("tico", "ticl", "tbed", "tbrh")}
    check(len(drawn) > 600, "only %d cells drawn" % len(drawn))
    check(pictures == drawn, "cells not read back as drawn: missing %s, extra %s"
          % (sorted(drawn - pictures)[:5], sorted(pictures - drawn)[:5]))
    insets = {int(l.split()[1]): [int(v) for v in l.split()[2:]] for l in lines if l.startswith("twsh ")}
    check(insets == DESIGNED, "insets %r" % insets)
    for wanted in ("tpct 0 37x23", "tval 0 0", "tval 3 250", "tval 4 0", "tval 5 0", "tval 6 1",
                   "tval 7 3", "thst 0 theme.png", "thst 1 back.png", "trct 0 2 1 4 3",
                   "ttra 106 7 200 7 150 0 0", "tsha 106 3 3 4 4 50 000000000000", "tstg 0 2",
                   "font 5 Tahoma,8", "font 157 MS UI Gothic,9",
                   "ttxe 1 2 000000000000 0 0 FF00FF00FF00 1 1"):
        check(wanted in lines, "missing %r" % wanted)
    if shutil.which("pngcheck"):
        png = subprocess.run(["pngcheck", os.path.join(theme, "theme.png"),
                              os.path.join(theme, "back.png")], capture_output=True)
        check(png.returncode == 0, "pngcheck: %r" % png.stdout)

    # A second gen into the theme leaves it alone.
    before = open(os.path.join(theme, "Setup.txt"), "rb").read()
    again = run("theme", "gen", theme)
    check(again.returncode == 1 and again.stderr, "gen over a theme: %d" % again.returncode)
    check(open(os.path.join(theme, "Setup.txt"), "rb").read() == before, "Setup.txt written over")

    # Broken folders: the built-in look (few values), no crash.
    picture = open(os.path.join(theme, "theme.png"), "rb").read()
    giant = bytearray(picture[:33])
    giant[16:24] = (30000).to_bytes(4, "big") + (30000).to_bytes(4, "big")
    broken = {
        "long lines": b"COMMENT english " + b"x" * 10000 + b"\n" + b"y" * 10000 + b"\nNBFLASHESMENU 2\n",
        "binary": bytes(range(256)) * 4,
        "missing arguments": b"NBFLASHESMENU 2\nWINDOWEFFECT DOCUMENTWINDOW FADE",
        "outside names": b"THEMEBMP ../Test/theme.png\nBACKGROUNDBMP /etc/passwd\nNBFLASHESMENU 2\n",
        "truncated picture": b"THEMEBMP cut.png\nBACKGROUNDBMP cut.png\nNBFLASHESMENU 2\n",
        "giant picture": b"THEMEBMP giant.png\nBACKGROUNDBMP giant.png\nNBFLASHESMENU 2\n",
    }
    for name, setup in broken.items():
        folder = os.path.join(work, name.replace(" ", "-"))
        os.mkdir(folder)
        open(os.path.join(folder, "Setup.txt"), "wb").write(setup)
        open(os.path.join(folder, "cut.png"), "wb").write(picture[:len(picture) // 3])
        open(os.path.join(folder, "giant.png"), "wb").write(bytes(giant))
        result = run("theme", "dump", folder)
        out = result.stdout.decode(errors="replace").splitlines()
        check(result.returncode == 0, "%s: exit %d %r" % (name, result.returncode, result.stderr))
        check(not any(l[:4] in ("tico", "ticl", "tbed", "tbrh", "thst") and "Test" in l for l in out),
              "%s: %r" % (name, out))
        check(not any(l[:4] in ("tico", "ticl", "tbed", "tbrh") for l in out), "%s: cells cut" % name)
        check(not any(l.startswith("tpct") and "x" in l.split()[2] for l in out),
              "%s: background decoded %r" % (name, out))
        if name != "binary":
            check("tval 7 2" in out, "%s: the values before the break are lost %r" % (name, out))

    for args, code in ((["theme", "dump", os.path.join(work, "none")], 1), (["theme", "gen"], 2),
                       (["theme", "paint", work], 2)):
        result = run(*args)
        check(result.returncode == code, "%s: exit %d" % (args, result.returncode))

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
