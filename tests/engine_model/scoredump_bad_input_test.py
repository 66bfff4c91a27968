#!/usr/bin/env python3
"""scoredump --script refuses bad scripts: a message naming the line and
exit code 1, never a crash or a sanitizer report; good scripts give JSON
that holds no file name."""
import json
import os
import subprocess
import sys
import tempfile

PROGRAM = sys.argv[1]

# (script, line named in the message, words the message holds)
BAD = [
    ("time 0 4 4\nstaff 0\nnote 0 0 60\n", 3, "takes"),
    ("time 0 32767 1\n", 1, "refused"),
    ("staff 0\nnote 0 0 60 0\n", 2, "positive"),
    ("staff 0\nnote 0 0 60 -1\n", 2, "positive"),
    ("time 10000 4 4\n", 1, "range"),
    ("staff 0\n" + "note 0 0 60 40320\n" * 2 + "note 0 2000000000 60 40320\n", 4, "largest"),
    ("staff 0\nnote 1 0 60 40320\n", 2, "no staff"),
    ("staff 0\nnote -1 0 60 40320\n", 2, "no staff"),
    ("staff 0\nnote 0 0 128 40320\n", 2, "pitch"),
    ("staff 0\nnote 0 -5 60 40320\n", 2, "negative"),
    ("staff 99\n", 1, "kind"),
    ("# comment\n\nbogus 1\n", 3, "unknown"),
    ("time 0 4 x\n", 1, "number"),
    ("time 0 4 99999999999\n", 1, "number"),
    ("time 0 4 4 4\n", 1, "takes"),
    ("mark 4 7999 end\n", 1, "refused"),
    ("mark 22 0\n", 1, "template"),
    ("mark 4 0 count -1\n", 1, "count"),
    ("mark 9 0 passes 0,17\n", 1, "passes"),
    ("mark 9 0 passes\n", 1, "value"),
    ("mark 17 0 end al 3\n", 1, "al"),
    ("mark 3 0 loud 1\n", 1, "option"),
    ("time 7 4 4\nplayed 0\n", 2, "refused"),
    ("time 7 4 4\nplayed 9\n", 2, "refused"),
    ("time 7 4 4\nplayed 1" + "0" * 299 + "\n", 2, "refused"),
    ("time 7 4 4\nplayed 1-2\nplayed 1-2,99999\n", 3, "refused"),
    ("tempo 0 120\n", 1, "staff"),
    ("staff 0\ntempo 0 fast\n", 2, "tempo"),
    ("staff 0\ntempo -1 120\n", 2, "tick"),
    ("staff 0\ntempo 0\n", 2, "takes"),
    ("staff 0\ndynamic 0 34 0\n", 2, "kind"),
    ("staff 0\ndynamic 0 -1 0\n", 2, "kind"),
    ("staff 0\ndynamic 1 5 0\n", 2, "no staff"),
    ("staff 0\ndynamic 0 5 2147483647\n", 2, "range"),
    ("staff 0\nhairpin 0 100 50 50 100\n", 2, "range"),
    ("staff 0\nhairpin 0 0 50 50 40000\n", 2, "levels"),
    ("staff 0\nnote 0 0 60 40320\nslur 0 0 0 0\n", 3, "refused"),
    ("staff 0\nnote 0 0 60 40320\ntie 0 0 0 5\n", 3, "object"),
    ("staff 0\nnote 0 0 60 40320\nslur 0 0 3 0\n", 3, "staff"),
    ("staff 0\ntext 0 0 0 0 x\n", 2, "sizes"),
    ("staff 0\ntext 0 -5 0 12 x\n", 2, "negative"),
    ("staff 0\ntext 0 0 99999 12 x\n", 2, "range"),
    ("staff 0\ntext 0 0\n", 2, "takes"),
    ("staff 0\nlyric 0 3 0 0 la\n", 2, "lines"),
    ("staff 0\nlyric 0 1 5 0 la\n", 2, "no bar"),
    ("time 0 4 4\nstaff 0\nlyric 0 1 0 256 la\n", 3, "passes"),
    ("lyrics 0 la\n", 1, "no staff"),
    ("staff 0\nlyrics\n", 2, "staff"),
    ("time 0 4 4\nstaff 0\nverses 0 0 0,1,x\n", 3, "verses"),
    ("time 0 4 4\nstaff 0\nverses 0 0 " + ",".join(["0"] * 257) + "\n", 3, "verses"),
    ("time 0 4 4\nstaff 0\nverses 0 0 -2\n", 3, "verses"),
    ("staff 0\nremoveverse 0 1 0 0\n", 2, "range"),
    ("time 0 4 4\nstaff 0\nremoveverse 0 0 0 256\n", 3, "verses"),
    ("score-tempo 99999\n", 1, "range"),
    ("score-tempo\n", 1, "takes"),
    ("score-tempo 60 1 2\n", 1, "takes"),
    ("instrument 0\n", 1, "no staff"),
    ("staff 0\ninstrument x\n", 2, "number"),
    ("staff 0\ngroup 0 1 0 0\n", 2, "no staves"),
    ("staff 0\nstaff 0\ngroup 1 0 0 0\n", 3, "no staves"),
    ("staff 0\nstaff 0\ngroup 0 1 2 0\n", 3, "kind"),
    ("staff 0\nstaff 0\ngroup 0 1 0 3\n", 3, "bar-line"),
    ("staff 0\nstaff 0\ngroup 0 1\n", 3, "takes"),
]


def run(script):
    data = script if isinstance(script, bytes) else script.encode("utf-8")
    with tempfile.NamedTemporaryFile("wb", suffix=".txt", delete=False) as f:
        f.write(data)
    try:
        return subprocess.run([PROGRAM, "--script", f.name], capture_output=True, text=True), f.name
    finally:
        os.unlink(f.name)


failures = []
for script, line, words in BAD:
    result, name = run(script)
    if result.returncode != 1 or f":{line}: " not in result.stderr or words not in result.stderr:
        failures.append(f"{script!r}: exit {result.returncode}, {result.stderr.strip()!r}")
    if "runtime error" in result.stderr or "Sanitizer" in result.stderr:
        failures.append(f"{script!r}: sanitizer report")

result, name = run("time 0 3 4\ntime 2 6 8\nstaff 0\nnote 0 0 60 40320\nnote 0 40320 -1 80640\n")
dump = json.loads(result.stdout) if result.returncode == 0 else None
if not dump:
    failures.append(f"good script refused: {result.stderr.strip()}")
else:
    if name in result.stdout or os.path.basename(name) in result.stdout:
        failures.append("the dump names the script")
    bars = [(b["num"], b["den"], b["start"], b["length"], b["number"]) for b in dump["bars"]]
    if bars != [(3, 4, 0, 120960, 1), (3, 4, 120960, 120960, 2), (6, 8, 241920, 120960, 3)]:
        failures.append(f"bars {bars}")
    staff = dump["staves"][0]
    if (staff["index"], staff["id"], staff["kind"], staff["name"]) != (0, 1, 0, ""):
        failures.append(f"staff {staff}")

# Marks at the last bar a score can hold, and huge played orders: output,
# no crash, no sanitizer report.
for script, check in (
        ("mark 2 7998 end\nmark 3 7997\nmark 4 7998 end count 3\n",
         lambda d: len(d["bars"]) == 7999 and d["marks"][-1]["count"] == 3 and len(d["played"]) == 7999 + 3 * 2),
        ("time 7 4 4\nplayed " + "1-8," * 5000 + "\n", lambda d: len(d["played"]) == 10015),
        ("mark 4 0 end count 30000\n", lambda d: len(d["played"]) == 10001),
        ("time 7 4 4\nmark 11 2\nmark 16 5 end\n", lambda d: [e["bar"] for e in d["played"]] ==
         [0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 6, 7]),
        # Tempos out of range are clamped, never refused or undefined.
        ("staff 0\ntempo 0 0\ntempo 40320 nan\ntempo 80640 1e9\ntempo 120960 -inf\ntempo 161280 0.001\n",
         lambda d: [(e["tick"], e["tempo"]) for e in d["tempoMap"]] ==
         [(0, 1), (40320, 1), (80640, 5000), (120960, 1), (161280, 1)]),
        # Links print their keys at both ends, numbered afresh in order.
        ("staff 0\nnote 0 0 60 40320\nnote 0 40320 62 40320\nnote 0 80640 62 40320\n"
         "tie 0 1 0 2\nslur 0 2 0 0\n",
         lambda d: [(o["slur"], o["tie"]) for o in d["staves"][0]["objects"][:3]] ==
         [([1, 0], [0, 0]), ([0, 0], [2, 0]), ([0, 1], [0, 2])]),
        ("staff 0\n" + "dynamic 0 5 0\n" * 3000 + "hairpin 0 0 80640 50 100\n",
         lambda d: len(d["staves"][0]["dynamics"]) == 3001 and d["staves"][0]["dynamics"][-1]["type"] == 1),
        # A stored tempo of 0 or 65535 plays at 1 per minute: the last of 7999
        # bars starts at 7998 x 4 minutes, within 32 bits.
        ("score-tempo 0\nmark 2 7998 end\n", lambda d: d["bars"][-1]["ms"] == 7998 * 4 * 60000),
        # Bars laid out side by side: a 16-point leading zone, then 40 a quarter.
        ("time 0 4 4\ntime 1 3 4\n", lambda d: [(b["x"], b["width"]) for b in d["bars"][:2]] ==
         [(0, 176), (176, 136)]),
        ("score-tempo -1 65535\nmark 2 7998 end\n", lambda d: d["bars"][-1]["ms"] == 7998 * 4 * 60000),
        ("staff 2\ninstrument 0\n", lambda d: [(r["index"], r["used"], r["name"], r["soundId"], r["channel"])
                                               for r in d["instruments"][:2]] ==
         [(0, 1, "...", 0, 0), (1, 1, "Instr 2", 20035, 9)] and len(d["instruments"]) == 16),
        ("staff 0\nstaff 0\nstaff 0\ngroup 0 2 1 2 Str\u00e9ngs \"I\"\ngroup 1 2 0 1\n",
         lambda d: [(g["first"], g["last"], g["kind"], g["barline"], g["name"]) for g in d["partGroups"]] ==
         [(0, 2, 1, 2, 'Str\u00e9ngs "I"'), (1, 2, 0, 1, "")])):
    result, name = run(script)
    if "runtime error" in result.stderr or "Sanitizer" in result.stderr:
        failures.append(f"{script[:60]!r}: sanitizer report")
    elif result.returncode != 0 or not check(json.loads(result.stdout)):
        failures.append(f"{script[:60]!r}: exit {result.returncode}, {result.stdout[-300:]!r}")

# Staff texts and lyrics: bad input gives output, never a crash.
def texts(d, staff=0):
    return [(t["line"], t["verse"], t["bar"], t["text"]) for t in d["staves"][staff]["texts"]]


long_text = " ".join("w%d" % i for i in range(20000))[:100000]
for script, check in (
        # Two words, a slash and a word over two bars of two notes.
        ("time 0 2 2\ntime 1 2 2\nstaff 0\nnote 0 0 60 80640\nnote 0 80640 62 80640\n"
         "note 0 161280 64 80640\nnote 0 241920 65 80640\nlyrics 0 two words/one\n",
         lambda d: texts(d) == [(1, 0, 0, "two words "), (1, 0, 1, "one  ")]),
        # Each line's band and span in the dump.
        ("time 0 4 4\nstaff 0\nlyric 0 2 0 0 C G\n",
         lambda d: [(t["start"], t["end"], t["top"]) for t in d["staves"][0]["texts"]] == [(0, 161279, 2)]
         and texts(d) == [(2, 0, 0, "C G")]),
        ("time 7998 4 4\nstaff 0\nlyric 0 1 7998 0 end\n", lambda d: texts(d) == [(1, 0, 7998, "end")]),
        ("time 30 4 4\nstaff 0\nlyrics 0 " + long_text + "\n",
         lambda d: all(len(t["text"].encode()) <= 511 for t in d["staves"][0]["texts"])
         and len(d["staves"][0]["texts"]) == 1),
        ("time 30 4 4\nstaff 0\nlyrics 0 " + long_text.replace(" ", "/") + "\n",
         lambda d: len(d["staves"][0]["texts"]) == 31),
        ("time 0 4 4\nstaff 0\nplayed " + ",".join(["1"] * 300) + "\nlyrics 0 " +
         "/".join("v%d" % i for i in range(300)) + "\n",
         lambda d: d["staves"][0]["verses"] == 300 and len(d["staves"][0]["texts"]) == 300
         and texts(d)[299][1] == 299),
        (b"time 1 4 4\nstaff 0\nlyrics 0 \xff\xc3 la \xe2\x82/\xf0\x9f\xed\xa0\x80\n"
         b"text 0 0 40 12 \xc3\x28\n",
         lambda d: len(texts(d)) == 3 and texts(d)[0][3].startswith("\ufffd\ufffd la \ufffd\ufffd ")
         and texts(d)[2] == (0, 2, 0, "\ufffd(")),
        # Removing verse 1 of three from bar 0 on: the pass that sang it is unplaced.
        ("time 1 4 4\nstaff 0\nplayed 1,1,1,2\nverses 0 0 0,1,2\nlyrics 0 a/b/c/d\nremoveverse 0 0 0 1\n",
         lambda d: texts(d) == [(1, 0, 0, "a    "), (1, -1, 0, "b    "), (1, 1, 0, "c    "), (1, 0, 1, "d    ")])):
    result, name = run(script)
    if "runtime error" in result.stderr or "Sanitizer" in result.stderr:
        failures.append(f"{script[:60]!r}: sanitizer report")
    elif result.returncode != 0:
        failures.append(f"{script[:60]!r}: exit {result.returncode}, {result.stderr[-300:]!r}")
    else:
        dump = json.loads(result.stdout)
        if not check(dump):
            failures.append(f"{script[:60]!r}: texts {texts(dump)[:8]!r}")

# A script that cannot be read fails the command (1); a call that names no
# command is a usage error (2).
for missing, code in ((["--script"], 1), (["--script", "/nonexistent/script.txt"], 1), (["--script", "/"], 1),
                      (["--nothing"], 2), ([], 2)):
    result = subprocess.run([PROGRAM] + missing, capture_output=True, text=True)
    if result.returncode != code or not result.stderr:
        failures.append(f"{missing}: exit {result.returncode}, expected {code}")

# Bars inserted after a three-bar script: places and counts the score cannot
# take are refused with a message and exit code 1; the dump lists no variant.
with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
    f.write("time 2 4 4\nstaff 0\nnote 0 0 60 40320\n")
try:
    for args, words in ((["-1", "2"], "cannot insert"), (["4", "1"], "cannot insert"), (["1", "0"], "cannot insert"),
                        (["1", "7997"], "cannot insert"), (["x", "2"], "usage"), (["1"], "usage"),
                        (["1", "2", "3"], "usage")):
        result = subprocess.run([PROGRAM, "--script", f.name, "--insert-bars"] + args, capture_output=True, text=True)
        if result.returncode != 1 or words not in result.stderr:
            failures.append(f"--insert-bars {args}: exit {result.returncode}, {result.stderr.strip()!r}")
    result = subprocess.run([PROGRAM, "--script", f.name, "--insert-bars", "3", "2"], capture_output=True, text=True)
    dump = json.loads(result.stdout) if result.returncode == 0 else None
    if not dump or len(dump["bars"]) != 5 or dump["variants"] != []:
        failures.append(f"--insert-bars at the end: exit {result.returncode}, {result.stderr.strip()!r}")
finally:
    os.unlink(f.name)

for f in failures:
    print(f, file=sys.stderr)
sys.exit(1 if failures else 0)
