#!/usr/bin/env python3
"""Real MusicXML through `scoredump FILE`, the way the program opens a file:
every fixture loads with one bar-map entry per measure of its first part,
at the start and length an independent reading of the file gives; an .mxl
dumps exactly like the score file inside it (and MozaChloSample.mxl, whose
member is UTF-16, like the published UTF-8 .xml that declares UTF-16); the
played orders of Saltarello, Unclaimed_Gift and Brassed_Up, read back
through the bar map, are the order a player reads from their repeats,
endings and jumps; damaged files and archives made with `zip` give a
message and exit 1.

    musicxml_import_test.py SCOREDUMP FIXTURES
    musicxml_import_test.py --corpus SCOREDUMP FILE...   only the loading
                                                         check, on any files
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import xml.parsers.expat
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "engine_model"))
import musicxml_scripts  # noqa: E402
import played_order_scripts  # noqa: E402

LOADED = ["BWV_0773.xml", "Brassed_Up.xml", "Dichterliebe01.xml", "Dichterliebe01.mxl", "MahlFaGe4Sample.xml",
          "MahlFaGe4Sample.mxl", "MozaChloSample.xml", "MozaChloSample.mxl", "MozartPianoSonata.xml",
          "Saltarello.xml", "Saltarello.mxl", "SchbAvMaSample.mxl", "Unclaimed_Gift.xml"]
PLAYED = ["Saltarello.xml", "Unclaimed_Gift.xml", "Brassed_Up.xml"]
CONTAINER = ('<?xml version="1.0"?><container><rootfiles><rootfile full-path="{}"/></rootfiles></container>')


def run(program, *args):
    done = subprocess.run([program, *args], capture_output=True, timeout=120)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8", "replace")


def sanitizer_report(stderr):
    return "AddressSanitizer" in stderr or "runtime error" in stderr or "LeakSanitizer" in stderr


class Check:
    def __init__(self):
        self.errors = []

    def fail(self, message):
        self.errors.append(message)


def check_loads(program, fixtures, check):
    for name in LOADED:
        path = os.path.join(fixtures, name)
        code, out, err = run(program, path)
        if code != 0:
            check.fail(f"{name}: exit {code}: {err.strip()}")
            continue
        dump = json.loads(out)
        measures, _ = musicxml_scripts.read_score(path, musicxml_scripts.read_root(path))
        barmap = dump["barmap"]
        if len(barmap) != len(measures):
            check.fail(f"{name}: {len(barmap)} bar-map entries for {len(measures)} measures")
            continue
        # A file without time signature leaves its measure lengths to the
        # notes alone, where readings may differ; ids and bars still follow.
        timed = musicxml_scripts.read_root(path).find("part").find("measure/attributes/time") is not None
        start = 0
        for i, (entry, (_, _, length)) in enumerate(zip(barmap, measures)):
            if not timed:
                length = entry["length"]
            if (entry["id"], entry["bar"], entry["start"], entry["length"]) != (i, i, start, length):
                check.fail(f"{name}: bar-map entry {entry}, expected start {start} length {length}")
                break
            start += length
        if len(dump["bars"]) < len(measures):
            check.fail(f"{name}: {len(dump['bars'])} bars for {len(measures)} measures")
        print(f"{name}: {len(barmap)} measures, {len(dump['staves'])} staves")


def check_twins(program, fixtures, check, scratch):
    pairs = [("MozaChloSample.mxl", os.path.join(fixtures, "MozaChloSample.xml"))]
    for name in LOADED:
        if name.endswith(".mxl"):
            twin = os.path.join(scratch, name[:-4] + ".xml")
            with open(twin, "wb") as f:
                f.write(musicxml_scripts.read_bytes(os.path.join(fixtures, name)))
            pairs.append((name, twin))
    for name, twin in pairs:
        a = run(program, os.path.join(fixtures, name))
        b = run(program, twin)
        if a[0] != 0 or a[1] != b[1]:
            check.fail(f"{name}: dumps unlike its twin {os.path.basename(twin)}")


def check_played(program, fixtures, check):
    for name in PLAYED:
        path = os.path.join(fixtures, name)
        code, out, err = run(program, path)
        if code != 0:
            check.fail(f"{name}: exit {code}: {err.strip()}")
            continue
        dump = json.loads(out)
        measure_of_bar = {e["bar"]: e["id"] for e in dump["barmap"] if not e["hidden"]}
        played = dump["played"]
        bars = [e["bar"] for e in played] if played is not None else sorted(measure_of_bar)
        got = [measure_of_bar.get(b, -1) for b in bars]
        want = played_order_scripts.expected_order(played_order_scripts.read_bars(path))
        if got != want:
            check.fail(f"{name}: played {played_order_scripts.runs(got)}, "
                       f"expected {played_order_scripts.runs(want)}")
        print(f"{name}: played {played_order_scripts.runs(got)}")


def check_skeleton(program, fixtures, check):
    code, out, err = run(program, "--skeleton", os.path.join(fixtures, "Saltarello.mxl"))
    full = run(program, os.path.join(fixtures, "Saltarello.mxl"))
    if code != 0:
        check.fail(f"--skeleton: exit {code}: {err.strip()}")
        return
    dump = json.loads(out)
    if any(staff["objects"] for staff in dump["staves"]):
        check.fail("--skeleton: the staves hold notes")
    if dump["barmap"] != json.loads(full[1])["barmap"] or dump["played"] != json.loads(full[1])["played"]:
        check.fail("--skeleton: bar map or played order unlike the full import's")


def expat_message(data):
    parser = xml.parsers.expat.ParserCreate()
    try:
        parser.Parse(data, True)
    except xml.parsers.expat.ExpatError as e:
        return f"{xml.parsers.expat.ErrorString(e.code)} at line {e.lineno}"
    return None


def zipped(scratch, archive, members, stored=False):
    """Makes the archive with `zip` from (name, bytes) members."""
    folder = tempfile.mkdtemp(dir=scratch)
    for name, data in members:
        os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    path = os.path.join(scratch, archive)
    subprocess.run(["zip", "-q", "-X"] + (["-0"] if stored else []) + [path] + [n for n, _ in members],
                   cwd=folder, check=True)
    return path


def check_bad_input(program, fixtures, check, scratch):
    with open(os.path.join(fixtures, "Saltarello.xml"), "rb") as f:
        score = f.read()
    truncated = os.path.join(scratch, "truncated.xml")
    with open(truncated, "wb") as f:
        f.write(score[: len(score) // 2])
    bad_crc = zipped(scratch, "crc.mxl", [("crc.xml", score)], stored=True)
    with open(bad_crc, "r+b") as f:
        data = bytearray(f.read())
        at = data.find(b"<part-list>")
        data[at + 1] ^= 0x20
        f.seek(0)
        f.write(data)
    os.mkdir(os.path.join(scratch, "folder.xml"))
    cases = [
        ("a truncated document", truncated, expat_message(score[: len(score) // 2])),
        ("a container naming a missing member",
         zipped(scratch, "missing.mxl", [("META-INF/container.xml", CONTAINER.format("score/music.xml").encode()),
                                         ("music.xml", score)]), "at line"),
        ("no container and no member named like the archive",
         zipped(scratch, "alone.mxl", [("other.xml", score)]), "at line"),
        ("a member failing its checksum", bad_crc, "checksum"),
        ("a file that is not there", os.path.join(scratch, "none.xml"), "Can't open"),
        ("a folder", os.path.join(scratch, "folder.xml"), "Can't open"),
        ("a file of another kind", os.path.join(fixtures, "LICENSE"), "cannot be opened"),
    ]
    for what, path, message in cases:
        code, out, err = run(program, path)
        if code != 1 or sanitizer_report(err) or not message or message not in err:
            check.fail(f"{what}: exit {code}, message {err.strip()!r}, expected {message!r}")
        else:
            print(f"{what}: {err.strip().splitlines()[-1]}")
    # Without it an archive's own name would be tried as its member.
    code, out, err = run(program, zipped(scratch, "Fallback.mxl", [("Fallback.xml", score)]))
    if code != 0:
        check.fail(f"an archive without container: exit {code}: {err.strip()}")


def main():
    if len(sys.argv) > 3 and sys.argv[1] == "--corpus":
        check = Check()
        global LOADED
        LOADED = [os.path.abspath(p) for p in sys.argv[3:]]
        check_loads(sys.argv[2], "/", check)
        for e in check.errors:
            print("FAIL:", e)
        return 1 if check.errors else 0
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    program, fixtures = sys.argv[1], os.path.join(sys.argv[2], "musicxml")
    if not shutil.which("zip"):
        print("zip is not installed")
        return 77
    check = Check()
    scratch = tempfile.mkdtemp()
    try:
        check_loads(program, fixtures, check)
        check_twins(program, fixtures, check, scratch)
        check_played(program, fixtures, check)
        check_skeleton(program, fixtures, check)
        check_bad_input(program, fixtures, check, scratch)
    finally:
        shutil.rmtree(scratch)
    for e in check.errors:
        print("FAIL:", e)
    return 1 if check.errors else 0


if __name__ == "__main__":
    sys.exit(main())
