#!/usr/bin/env python3
"""`korvalin-engine phonemes` on the fixture languages built from dictionary
sources: the names the rules give every word of a table (whole words,
prefix and suffix groups, widest context first), the liaisons and English
contractions of words in a row, the exit codes of wrong input, and seeded
random damage of the language files, which never ends otherwise than 0 or 1.

    phonemes_command_test.py KORVALIN_ENGINE FIXTURES
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

WORDS = {
    "fre-0": [
        ("les", "l e"),            # whole word
        ("chat", "S a"),           # two letters one sound, silent end
        ("cela", "s @ l a"),       # suffix alternatives
        ("rose", "R o z ?"),       # prefix and suffix alternatives; sung e
        ("vent", "v a ~"),         # whole word before the ending "ent"
        ("parlent", "p a R l ?"),  # the ending "ent" silent
        ("taxi", "t a k s i"),     # one letter two sounds
        ("eau", "o"),
        ("s\u0153ur", "s \u0153 y R"),  # a letter no rule knows keeps itself
        ("h", "-"),                # a silent word
        ("LES", "l e"),
    ],
    "eng-0": [
        ("time", "t aI m"),        # numbered element of a long name
        ("home", "h @U m"),
        ("church", "tS V r tS"),
        ("judge", "dZ V d g"),
        ("phone", "f @U n"),
        ("the", "D @"),
    ],
}

ROWS = [
    (["fre-0", "tous", "les", "amis"], [("tous", "-"), ("les", "-"), ("amis", "z")]),
    (["fre-0", "ami", "--previous", "petit"], [("ami", "t")]),
    (["fre-0", "grand", "homme", "grand", "h\u00e9ros"], [("grand", "-"), ("homme", "t"), ("grand", "-"),
                                                           ("h\u00e9ros", "-")]),
    (["fre-0", "vent", "a", "font", "a"], [("vent", "-"), ("a", "-"), ("font", "-"), ("a", "t")]),
    (["eng-0", "the", "apple"], [("the", "-"), ("apple", "-")]),
]


def run(engine, *arguments):
    return subprocess.run([engine] + list(arguments), capture_output=True, text=True, errors="replace")


def lines(result):
    return [line.split("\t") for line in result.stdout.splitlines()]


def main(engine, fixtures):
    folder = os.path.join(fixtures, "voice", "languages")
    failures = []

    # One run per language: the words follow one another, which changes
    # their liaisons but none of their names.
    for code, table in WORDS.items():
        result = run(engine, "phonemes", code, *[word for word, _ in table], "--languages", folder)
        got = [row[:2] for row in lines(result)]
        if result.returncode != 0 or got != [[word, names] for word, names in table]:
            failures.append("%s: %d %r" % (code, result.returncode, got))

    for arguments, expected in ROWS:
        result = run(engine, "phonemes", *arguments, "--languages", folder)
        got = [(row[0], row[2]) for row in lines(result)]
        if result.returncode != 0 or got != expected:
            failures.append("%r: %d %r" % (arguments, result.returncode, got))

    contractions = [(["the", "--next", "apple"], "D I"), (["can", "--next", "t"], "k A n"),
                    (["don", "--next", "t"], "d @ U n"), (["they", "--next", "re"], "d e"),
                    (["can"], "k { n")]
    for arguments, names in contractions:
        result = run(engine, "phonemes", "eng-0", *arguments, "--languages", folder)
        if result.returncode != 0 or lines(result)[0][1] != names:
            failures.append("eng-0 %r: %d %r" % (arguments, result.returncode, result.stdout))

    no_rules = os.path.join(fixtures, "sing-languages")
    for arguments, code, message in [(["zzz-0", "ab", "--languages", folder], 1, "not loaded"),
                                     (["fre-0", "ab", "--languages", os.path.join(folder, "missing")], 1, ""),
                                     (["fre-0", "ab", "--languages", no_rules], 1, "can't found dictionary"),
                                     (["fre-0"], 2, ""),
                                     (["fre-0", "ab", "--languages"], 2, ""),
                                     (["fre-0", "ab", "--next"], 2, "")]:
        result = run(engine, "phonemes", *arguments)
        if result.returncode != code or not result.stderr or message not in result.stderr:
            failures.append("%r: exit %d, expected %d: %r" % (arguments, result.returncode, code, result.stderr))

    rng = random.Random(138)
    with tempfile.TemporaryDirectory() as scratch:
        copy = os.path.join(scratch, "langs")
        shutil.copytree(folder, copy)
        files = [os.path.join(copy, "fre-0", "french.txt"), os.path.join(copy, "fre-0", "french.p2f"),
                 os.path.join(copy, "eng-0", "english.txt"), os.path.join(copy, "eng-0", "english.lut")]
        originals = {name: open(name, "rb").read() for name in files}
        for round in range(8):
            name = files[round % len(files)]
            data = bytearray(originals[name])
            for _ in range(rng.randint(1, 30)):
                data[rng.randrange(len(data))] = rng.randrange(256)
            if round % 5 == 4:
                data = bytearray(rng.randrange(256) for _ in range(rng.randint(0, 3000)))
            open(name, "wb").write(bytes(data))
            code = "fre-0" if "fre-0" in name else "eng-0"
            result = run(engine, "phonemes", code, "les", "amis", "the", "can", "--next", "t", "--languages", copy)
            if result.returncode not in (0, 1):
                failures.append("damaged %s round %d: exit %d" % (os.path.basename(name), round, result.returncode))
            open(name, "wb").write(originals[name])

    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
