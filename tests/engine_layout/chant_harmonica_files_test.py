"""Plainchant and harmonica staves through the files:

- an ABC tune on a Do clef, saved as a native file, reads back with a
  plainchant staff (kind 9) whose slurred notes have boxes side by side,
  left to right;
- a script's harmonica staff (family 2000, model 0, key 62) saved and read
  back keeps its family and the holes of the model in D;
- bad input (an unknown model, keys at the byte's ends, a hundred notes
  under one slur on a plainchant staff) ends with a message or a clean dump,
  never a crash.

usage: chant_harmonica_files_test.py SCOREDUMP KORVALIN-ENGINE CHANT.abc
"""
import json
import os
import subprocess
import sys
import tempfile

D_MAJOR_HOLES = [[62, 66, 69, 74, 78, 81, 86, 90, 93, 98], [64, 69, 73, 76, 79, 83, 85, 88, 91, 95]]


def run(command):
    done = subprocess.run(command, capture_output=True, text=True, timeout=120)
    if done.returncode < 0 or done.returncode > 2:
        sys.exit(f"{command[0]} crashed ({done.returncode}):\n{done.stderr}")
    return done


def dump(scoredump, path):
    done = run([scoredump, path])
    if done.returncode != 0:
        sys.exit(f"scoredump {path} failed:\n{done.stderr}")
    return json.loads(done.stdout)


def script(scoredump, folder, name, text, save=None):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    command = [scoredump, "--script", path] + (["--save", save] if save else [])
    return run(command)


def check_chant(scoredump, engine, abc, folder):
    saved = os.path.join(folder, "chant.tlv")
    done = run([engine, "save", abc, saved])
    if done.returncode != 0:
        sys.exit(f"korvalin-engine save {abc} failed:\n{done.stderr}")
    staves = [s for s in dump(scoredump, saved)["staves"] if s["kind"] == 9]
    if not staves:
        sys.exit("no plainchant staff in the saved tune")
    objects = staves[0]["objects"]
    groups, current = [], None
    for o in objects:
        if o["pitch"] < 0:
            continue
        if o["slur"][0] > 0:
            current = [o]
            groups.append(current)
        elif current is not None:
            current.append(o)
        if o["slur"][1] > 0:
            current = None
    if len(groups) != 6:
        sys.exit(f"expected 6 neumes, found {len(groups)}")
    for group in groups:
        lefts = [o["box"][0] for o in group]
        if any(b[1] <= b[0] for b in (o["box"] for o in group)):
            sys.exit(f"a neume note without a box: {[o['box'] for o in group]}")
        if lefts != sorted(set(lefts)):
            sys.exit(f"neume notes not side by side, left to right: {lefts}")
    print(f"chant: {len(groups)} neumes, boxes left to right")


def check_harmonica(scoredump, folder):
    saved = os.path.join(folder, "harmonica.tlv")
    done = script(scoredump, folder, "harmonica.txt", "staff 0\nfamily 0 2000 0 62 bends\nnote 0 0 62 40320\n", saved)
    if done.returncode != 0:
        sys.exit(f"the harmonica script failed:\n{done.stderr}")
    before = json.loads(done.stdout)["staves"][0]["family"]
    after = dump(scoredump, saved)["staves"][0]["family"]
    for name, family in (("script", before), ("read back", after)):
        if not family or family.get("code") != 2000 or family.get("model") != 0 or family.get("key") != 62:
            sys.exit(f"{name}: not the harmonica family: {family}")
        if family.get("holes") != D_MAJOR_HOLES:
            sys.exit(f"{name}: holes {family.get('holes')}")
    print("harmonica: family and holes kept")


def check_bad_input(scoredump, folder):
    refused = {
        "unknown model": "staff 0\nfamily 0 2000 42 60\n",
        "no staff": "family 3 2000 0 60\n",
        "accordion": "staff 0\nfamily 0 3000 0 60\n",
        "key too low": "staff 0\nfamily 0 2000 0 -40000\n",
        "bad switch": "staff 0\nfamily 0 2000 0 60 loud\n",
    }
    for name, text in refused.items():
        done = script(scoredump, folder, "bad.txt", text)
        if done.returncode != 1 or not done.stderr.strip():
            sys.exit(f"{name}: exit {done.returncode}, message {done.stderr!r}")
    notes = "".join(f"note 0 {i * 10080} {60 + i % 12} 10080\n" for i in range(100))
    accepted = {
        "key -128": "staff 0\nfamily 0 2000 0 -128\nnote 0 0 60 40320\n",
        "key 127": "staff 0\nfamily 0 2000 1 127 bends over\nnote 0 0 60 40320\n",
        "long neume": "staff 9\n" + notes + "slur 0 0 0 99\n",
    }
    for name, text in accepted.items():
        done = script(scoredump, folder, "edge.txt", text)
        if done.returncode != 0:
            sys.exit(f"{name}: exit {done.returncode}:\n{done.stderr}")
        json.loads(done.stdout)
    print("bad input: refused with a message or dumped")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    scoredump, engine, abc = sys.argv[1:]
    with tempfile.TemporaryDirectory() as folder:
        check_chant(scoredump, engine, abc, folder)
        check_harmonica(scoredump, folder)
        check_bad_input(scoredump, folder)


if __name__ == "__main__":
    main()
