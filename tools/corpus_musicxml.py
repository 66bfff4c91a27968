#!/usr/bin/env python3
"""PDF to MusicXML on the corpus: converts every PDF that has a reference
with `korvalin -c -format XML`, validates each written file against the DTD
and schemas of its declared version, and scores its notes: score_musicxml.py
F1 against the piece's .truth.musicxml, else notecheck F1 against the
tune's .linear.mid or LilyPond's own .lilypond.mid. Prints a row per file
and a line per engraver (mean F1).

    corpus_musicxml.py --korvalin build/korvalin --corpus ../shared/corpus
    corpus_musicxml.py --korvalin K --scorers DIR --case PDF REFERENCE [--case ...]

Exit 0 when every PDF was converted and every written file validates, 1
otherwise, 77 when xmllint is missing.
"""
import argparse
import collections
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "recognised"))
import validate_musicxml  # noqa: E402

ENGRAVERS = ("lilypond-tab", "lilypond", "musescore", "finale", "abcm2ps")


def engraver_of(pdf, reference):
    name = os.path.basename(pdf)
    for engraver in ENGRAVERS:
        if name.startswith(engraver + "-"):
            # LilyPond's own sources are scored against its MIDI.
            if engraver == "lilypond" and reference.endswith(".lilypond.mid"):
                return "lilypond-native"
            return engraver
    return "other"


def corpus_cases(corpus):
    folder = os.path.join(corpus, "pdf")
    cases = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".pdf"):
            continue
        stem = name[:-4]
        piece = stem.split("-", 1)[1] if "-" in stem else stem
        if stem.startswith("lilypond-tab-"):
            piece = stem[len("lilypond-tab-"):]
        for candidate in (piece + ".truth.musicxml", piece + ".linear.mid", stem + ".lilypond.mid"):
            path = os.path.join(folder, candidate)
            if os.path.exists(path):
                cases.append((os.path.join(folder, name), path))
                break
    return cases


def note_f1(scorers, written, reference):
    if reference.endswith(".mid"):
        done = subprocess.run([sys.executable, os.path.join(scorers["notecheck"]), reference, written],
                              capture_output=True, text=True)
        match = re.search(r"F1=([0-9.]+)", done.stdout)
        return float(match.group(1)) if match else 0.0
    done = subprocess.run([sys.executable, scorers["score"], "--json", written, reference], capture_output=True,
                          text=True)
    if done.returncode != 0:
        return 0.0
    return float(json.loads(done.stdout)["f1"])


def convert(korvalin, pdf, folder, timeout):
    source = os.path.join(folder, os.path.basename(pdf))
    shutil.copyfile(pdf, source)
    try:
        done = subprocess.run([korvalin, "-c", "-v", "0", "-format", "XML", source], capture_output=True,
                              cwd=folder, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, "timed out"
    written = os.path.splitext(source)[0] + ".xml"
    if done.returncode != 0 or not os.path.exists(written):
        return None, f"exit {done.returncode}"
    return written, ""


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--korvalin", required=True)
    parser.add_argument("--corpus", help="a corpus folder holding pdf/, score_musicxml.py and tools/notecheck.py")
    parser.add_argument("--scorers", help="a folder holding score_musicxml.py and notecheck.py")
    parser.add_argument("--case", nargs=2, action="append", metavar=("PDF", "REFERENCE"), default=[])
    parser.add_argument("--timeout", type=float, default=600, help="seconds a conversion may take (a hang guard)")
    options = parser.parse_args(argv[1:])
    if not shutil.which("xmllint"):
        print("xmllint is missing (libxml2-utils)")
        return 77
    if options.scorers:
        scorers = {"score": os.path.join(options.scorers, "score_musicxml.py"),
                   "notecheck": os.path.join(options.scorers, "notecheck.py")}
    elif options.corpus:
        scorers = {"score": os.path.join(options.corpus, "score_musicxml.py"),
                   "notecheck": os.path.join(options.corpus, "tools", "notecheck.py")}
    else:
        parser.error("give --corpus or --scorers")
    cases = [tuple(case) for case in options.case]
    if options.corpus and not cases:
        cases = corpus_cases(options.corpus)
    if not cases:
        parser.error("no PDF with a reference")

    results = collections.defaultdict(list)
    failures = 0
    print(f"{'engraver':<16} {'file':<48} {'valid':<6} {'F1':>6}  metric")
    for pdf, reference in cases:
        engraver = engraver_of(pdf, reference)
        with tempfile.TemporaryDirectory() as folder:
            written, problem = convert(os.path.abspath(options.korvalin), pdf, folder, options.timeout)
            if not written:
                failures += 1
                results[engraver].append(0.0)
                print(f"{engraver:<16} {os.path.basename(pdf):<48} {'-':<6} {0:6.3f}  not converted: {problem}")
                continue
            valid = validate_musicxml.main([written]) == 0
            failures += 0 if valid else 1
            f1 = note_f1(scorers, written, reference)
            results[engraver].append(f1)
            metric = "notecheck" if reference.endswith(".mid") else "score_musicxml"
            print(f"{engraver:<16} {os.path.basename(pdf):<48} {'yes' if valid else 'NO':<6} {f1:6.3f}  {metric}")
    print()
    for engraver in sorted(results):
        values = results[engraver]
        print(f"{engraver}: mean note F1 {sum(values) / len(values):.3f} over {len(values)} files")
    print(f"{len(cases) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
