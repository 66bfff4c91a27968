#!/usr/bin/env python3
"""Real chord symbols through the engine's chord parser: every <harmony> of
the given files that has no degrees and no bass is written as its printed
text (root, alteration and the file's own kind text, "Fmi7b5", "Ebma7" ...),
read by `scoredump --chord`, and the pitch classes of its tones must be
those of its MusicXML kind.

    chord_symbol_scripts.py PROGRAM FILE...
"""
import json
import subprocess
import sys
import xml.etree.ElementTree as ET

STEPS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
# Semitones above the root of the kinds that five tones can hold.
KINDS = {
    "major": (0, 4, 7), "minor": (0, 3, 7), "augmented": (0, 4, 8), "diminished": (0, 3, 6),
    "dominant": (0, 4, 7, 10), "major-seventh": (0, 4, 7, 11), "minor-seventh": (0, 3, 7, 10),
    "diminished-seventh": (0, 3, 6, 9), "half-diminished": (0, 3, 6, 10), "major-sixth": (0, 4, 7, 9),
    "minor-sixth": (0, 3, 7, 9), "dominant-ninth": (0, 4, 7, 10, 2), "major-ninth": (0, 4, 7, 11, 2),
    "minor-ninth": (0, 3, 7, 10, 2), "suspended-fourth": (0, 5, 7), "suspended-second": (0, 2, 7),
}
ALTER_TEXT = {"-1": "b", "1": "#", None: "", "0": ""}


def harmonies(path):
    for harmony in ET.parse(path).getroot().iter("harmony"):
        if harmony.find("degree") is not None or harmony.find("bass") is not None:
            continue
        root = harmony.find("root")
        kind = harmony.find("kind")
        if root is None or kind is None or kind.text not in KINDS:
            continue
        step = root.findtext("root-step").strip()
        alter = root.findtext("root-alter")
        alter = alter.strip() if alter else None
        text = step + ALTER_TEXT[alter] + (kind.get("text") or "")
        root_class = (STEPS[step] + int(alter or 0)) % 12
        yield text, sorted({(root_class + i) % 12 for i in KINDS[kind.text]})


def main():
    program, files = sys.argv[1], sys.argv[2:]
    checked, failures = 0, []
    for path in files:
        for text, wanted in harmonies(path):
            result = subprocess.run([program, "--chord", text], capture_output=True, text=True, timeout=30)
            if result.returncode != 0:
                failures.append(f"{path}: {text}: exit {result.returncode} {result.stderr.strip()}")
                continue
            dump = json.loads(result.stdout)
            got = sorted({t % 12 for t in dump["tones"] if t >= 0})
            if got != wanted:
                failures.append(f"{path}: {text}: pitch classes {got}, the kind has {wanted} ({dump['chord']})")
            checked += 1
    print(f"{checked} chord symbols checked")
    for f in failures:
        print("FAIL", f)
    if checked == 0:
        print("FAIL no chord symbol read")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
