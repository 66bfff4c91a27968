"""korvalin-engine vi-make, vi-dump and save --virtual: a preset made from a
description dumps back as that description, bad descriptions and presets
fail cleanly, and a score saved with virtual instruments saves again the
same but for its revision."""
import json
import os
import subprocess
import sys
import tempfile

ENGINE, FIXTURES = sys.argv[1], sys.argv[2]
VIRTUAL = os.path.join(FIXTURES, "virtual")
failures = []


def run(*args, env=None):
    return subprocess.run([ENGINE, *args], capture_output=True, text=True, env=env, timeout=60)


def check(condition, what):
    if not condition:
        failures.append(what)


with tempfile.TemporaryDirectory() as tmp:
    presets = {}
    # Made, then dumped: the description back, floats exact.
    for description, name in (("six-string.vph.json", "guitar.vph"), ("strumming.vpl.json", "strum.vpl")):
        out = os.path.join(tmp, name)
        made = run("vi-make", os.path.join(VIRTUAL, description), out)
        check(made.returncode == 0, f"vi-make {description}: {made.stderr}")
        dumped = run("vi-dump", out)
        check(dumped.returncode == 0, f"vi-dump {name}: {dumped.stderr}")
        with open(os.path.join(VIRTUAL, description)) as f:
            check(json.loads(dumped.stdout) == json.load(f), f"{name} dumps back as its description")
        presets[name] = out

    # Bad descriptions: exit 1, a message, no file left behind.
    bad = {
        "unterminated": '{"PLAY": {"material": 0.5',
        "tag of three": '{"PLA": {"material": 0.5}}',
        "byte out of range": '{"PLAY": {"ambiantMic": 300}}',
        "id not a number": '{"PLAY": {"STRM": {"x": {}}}}',
        "trailing text": '{"PLAY": {}} more',
        "too deep": '{"AAAA": ' * 40 + "{}" + "}" * 40 + "}",
        "name that reads as a chunk": '{"PLAY": {"\\u00ffxx": 1}}',
    }
    for what, text in bad.items():
        path = os.path.join(tmp, "bad.json")
        with open(path, "w") as f:
            f.write(text)
        out = os.path.join(tmp, "bad.vpl")
        made = run("vi-make", path, out)
        check(made.returncode == 1 and made.stderr, f"vi-make refuses {what}")
        check(not os.path.exists(out) and not os.path.exists(out + ".part"), f"no file for {what}")
    check(run("vi-make", os.path.join(VIRTUAL, "strumming.vpl.json"), os.path.join(tmp, "x.txt")).returncode == 2,
          "vi-make wants a preset name")
    check(run("vi-dump", os.path.join(tmp, "missing.vph")).returncode == 1, "vi-dump of a missing file")
    check(run("vi-dump", os.path.join(tmp, "notes.txt")).returncode == 2, "vi-dump wants a preset or a score")

    # A cut preset dumps what it holds, as valid JSON.
    with open(presets["guitar.vph"], "rb") as f:
        whole = f.read()
    cut = os.path.join(tmp, "cut.vph")
    with open(cut, "wb") as f:
        f.write(whole[: len(whole) // 3])
    dumped = run("vi-dump", cut)
    check(dumped.returncode == 0 and isinstance(json.loads(dumped.stdout), dict), "vi-dump of a cut preset")

    # A score saved with virtual instruments, read back and saved again:
    # the same bytes but the revision.
    env = dict(os.environ, SOURCE_DATE_EPOCH="1700000000")
    score = os.path.join(FIXTURES, "musicxml", "Dichterliebe01.mxl")
    first, second = os.path.join(tmp, "a.tlv"), os.path.join(tmp, "b.tlv")
    saved = run("save", score, first, "--plain", "--virtual", presets["guitar.vph"], presets["strum.vpl"], env=env)
    check(saved.returncode == 0, f"save --virtual: {saved.stderr}")
    again = run("save", first, second, "--plain", env=env)
    check(again.returncode == 0, f"save again: {again.stderr}")
    if saved.returncode == 0 and again.returncode == 0:
        with open(first, "rb") as f:
            a = f.read()
        with open(second, "rb") as f:
            b = f.read()
        differing = [i for i in range(min(len(a), len(b))) if a[i] != b[i]]
        check(len(a) == len(b) and len(differing) == 1 and b[differing[0]] == a[differing[0]] + 1,
              f"only the revision differs ({len(differing)} bytes)")
        check(run("vi-dump", second).returncode == 0, "vi-dump of the score")
    # A preset that is not one fails the save and writes nothing.
    refused = run("save", score, os.path.join(tmp, "c.tlv"), "--virtual", presets["strum.vpl"].replace(".vpl", ".vph"),
                  presets["strum.vpl"], env=env)
    check(refused.returncode == 1 and not os.path.exists(os.path.join(tmp, "c.tlv")), "save with a missing preset")

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
