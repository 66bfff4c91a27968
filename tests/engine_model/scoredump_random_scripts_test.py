#!/usr/bin/env python3
"""Random scripts through scoredump (built with the sanitizers in the test
tree): each run ends with 0 or 1, never a crash or a sanitizer report, and
every dump keeps its timelines whole: each object starts where the one
before it steps to, every bar where the one before it ends, every played
entry where the one before it ends, with its pass counted, and every lyric
text spans its whole bar after the changes of bars that follow it. The seed is
fixed, so a failure repeats."""
import json
import os
import random
import subprocess
import sys
import tempfile

PROGRAM = sys.argv[1]
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 60
DURATIONS = [2520, 5040, 10080, 13440, 20160, 26880, 40320, 60480, 80640, 120960, 161280, 241920]


def script(rng):
    lines = []
    staves = 0
    for _ in range(rng.randint(1, 40)):
        kind = rng.random()
        if kind < 0.15:
            lines.append(f"time {rng.randint(0, 12)} {rng.choice([1, 2, 3, 4, 5, 6, 7, 9, 12])} "
                         f"{rng.choice([1, 2, 4, 8, 16])}")
        elif kind < 0.35:
            option = rng.choice(["", " end", f" count {rng.randint(0, 4)}", f" passes {rng.randint(1, 3)},{rng.randint(1, 16)}",
                                 f" al {rng.randint(0, 2)}", " end count 2 al 1"])
            lines.append(f"mark {rng.randint(0, 21)} {rng.choice([0, 1, 2, rng.randint(0, 12)])}{option}")
        elif kind < 0.37:
            a = rng.randint(1, 6)
            lines.append(f"played {a}-{a + rng.randint(0, 4)},{rng.randint(1, 3)}")
        elif kind < 0.45 or staves == 0:
            lines.append(f"staff {rng.choice([0, 0, 0, 2, 8])}")
            staves += 1
        else:
            tick = rng.choice([0, rng.randint(0, 8) * 40320, rng.randint(0, 2000000)])
            pitch = rng.choice([-1, rng.randint(0, 127), 60, 64])
            lines.append(f"note {rng.randrange(staves)} {tick} {pitch} {rng.choice(DURATIONS)}")
        if staves and rng.random() < 0.1:
            words = "/".join(" ".join(rng.choice(["la", "Ky-", "ri-e", "_", "o", ""]) for _ in range(rng.randint(0, 6)))
                             for _ in range(rng.randint(1, 6)))
            lines.append(rng.choice([f"lyrics {rng.randrange(staves)} {words}",
                                     f"lyric {rng.randrange(staves)} {rng.randint(1, 2)} 0 {rng.randint(0, 3)} {words}",
                                     f"verses {rng.randrange(staves)} 0 {rng.randint(0, 2)},{rng.randint(-1, 2)}"]))
        if rng.random() < 0.03:
            lines.append(rng.choice(["note 0 0 60", "time 0 0 0", "note 0 0 60 0", "staff 11"]))
    return "\n".join(lines) + "\n"


def check(dump):
    errors = []
    start = 0
    for bar in dump["bars"]:
        if bar["start"] != start:
            errors.append(f"bar {bar['index']} starts at {bar['start']}, expected {start}")
        start += bar["length"]
    lengths = {bar["index"]: bar["length"] for bar in dump["bars"]}
    played, seen = 0, {}
    for i, e in enumerate(dump["played"] or []):
        seen[e["bar"]] = seen.get(e["bar"], 0) + 1
        if (e["start"], e["pass"]) != (played, seen[e["bar"]]):
            errors.append(f"played entry {i} at {e['start']} pass {e['pass']}, expected {played} pass {seen[e['bar']]}")
            break
        played += lengths.get(e["bar"], lengths[len(lengths) - 1] if lengths else 161280)
    for staff in dump["staves"]:
        t = 0
        for i, o in enumerate(staff["objects"]):
            if o["start"] != t:
                errors.append(f"staff {staff['index']} object {i} at {o['start']}, expected {t}")
                break
            if o["duration"] <= 0:
                errors.append(f"staff {staff['index']} object {i} lasts {o['duration']}")
            if not o["flags"] & 1:
                t += o["duration"]
        starts = {bar["index"]: bar["start"] for bar in dump["bars"]}
        for text in staff["texts"]:
            if text["line"] in (1, 2) and (text["start"] != starts.get(text["bar"], text["start"])
                                           or text["end"] != text["start"] + lengths.get(text["bar"], 0) - 1):
                errors.append(f"staff {staff['index']} lyric {text} is not its bar's")
                break
    return errors


rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1414)
failures = []
for run in range(RUNS):
    text = script(rng)
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(text)
    try:
        result = subprocess.run([PROGRAM, "--script", f.name], capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        failures.append(f"run {run}: no end after 30 s:\n{text}")
        os.unlink(f.name)
        break
    os.unlink(f.name)
    problem = None
    if result.returncode not in (0, 1) or "runtime error" in result.stderr or "Sanitizer" in result.stderr:
        problem = f"exit {result.returncode}: {result.stderr[-2000:]}"
    elif result.returncode == 0:
        errors = check(json.loads(result.stdout))
        if errors:
            problem = "; ".join(errors[:3])
    if problem:
        failures.append(f"run {run}:\n{text}{problem}")
for f in failures[:3]:
    print(f, file=sys.stderr)
print(f"{RUNS} scripts, {len(failures)} failures")
sys.exit(1 if failures else 0)
