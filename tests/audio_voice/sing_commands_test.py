#!/usr/bin/env python3
"""`korvalin-engine sing-languages` and `sing-text` on the fixture languages
(three with a set-up file, one folder without): the languages by number,
the stress accents of the accenting language, and the exit codes of a
missing folder, an absent language and wrong arguments. Seeded random
damage of a set-up file never ends otherwise than 0 or 1.

    sing_commands_test.py KORVALIN_ENGINE FIXTURES
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile


def run(engine, *arguments):
    return subprocess.run([engine] + list(arguments), capture_output=True, text=True, errors="replace")


def main(engine, fixtures):
    folder = os.path.join(fixtures, "sing-languages")
    failures = []

    listed = run(engine, "sing-languages", folder)
    rows = [line.split("\t") for line in listed.stdout.splitlines()]
    expected = [["1", "fre-0", "fr", "French", "0", "0", "1"],
                ["3", "eng-0", "en", "English", "0", "0", "0"],
                ["4113", "cat-0", "ca", "Catalan", "0", "0", "1"]]
    if listed.returncode != 0 or rows != expected:
        failures.append("sing-languages: %d %r" % (listed.returncode, rows))

    words = {"cantar": "cantàr", "casa": "càsa", "cançons": "cançòns", "mai": "mài", "café": "café", "els": "els"}
    text = run(engine, "sing-text", "cat-0", *words, "--languages", folder)
    got = dict((line.split("\t")[0], line.split("\t")[2]) for line in text.stdout.splitlines())
    if text.returncode != 0 or got != words:
        failures.append("sing-text cat-0: %d %r" % (text.returncode, got))
    french = run(engine, "sing-text", "fre-0", "ab", "--languages", folder)
    if french.stdout != "ab\tbb\tbb\n":
        failures.append("sing-text fre-0: %r" % french.stdout)

    for arguments, code in [(["sing-text", "zzz-0", "ab", "--languages", folder], 1),
                            (["sing-languages", os.path.join(folder, "missing")], 1),
                            (["sing-languages", folder, "extra"], 2),
                            (["sing-text", "cat-0"], 2),
                            (["sing-text", "cat-0", "word", "--languages"], 2)]:
        result = run(engine, *arguments)
        if result.returncode != code or not result.stderr:
            failures.append("%r: exit %d, expected %d" % (arguments, result.returncode, code))

    good = open(os.path.join(folder, "fre-0", "fre-0-setup.txt"), "rb").read()
    rng = random.Random(137)
    with tempfile.TemporaryDirectory() as scratch:
        shutil.copytree(folder, os.path.join(scratch, "langs"))
        target = os.path.join(scratch, "langs", "fre-0", "fre-0-setup.txt")
        for _ in range(12):
            data = bytearray(good)
            for _ in range(rng.randint(1, 20)):
                data[rng.randrange(len(data))] = rng.randrange(256)
            if rng.random() < 0.3:
                data = data[:rng.randrange(len(data))]
            if rng.random() < 0.3:
                data += bytes(rng.randrange(256) for _ in range(rng.randint(0, 6000)))
            open(target, "wb").write(bytes(data))
            for arguments in (["sing-languages", os.path.join(scratch, "langs")],
                              ["sing-text", "fre-0", "abcœ", "--languages", os.path.join(scratch, "langs")]):
                result = run(engine, *arguments)
                if result.returncode not in (0, 1):
                    failures.append("damaged set-up: %r exit %d" % (arguments, result.returncode))

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
