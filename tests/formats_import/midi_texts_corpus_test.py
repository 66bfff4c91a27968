#!/usr/bin/python3
"""Real MIDI files through the import: the words and the length.

    midi_texts_corpus_test.py SCOREDUMP KORVALIN_ENGINE FILE...

For every file with words (lyric events, or the text events of a karaoke
file), `scoredump FILE` must show a lyrics staff (kind 3) whose texts,
joined in order, are those words in order (line breaks, '\\' and '/' set
aside). Every file saved again by `korvalin-engine save FILE OUT.mid` must
last within 2 % of the file itself (mido's length, which runs to the last
event of the file).
"""
import json
import os
import subprocess
import sys
import tempfile

try:
    import mido
except ImportError:
    print("mido is missing: python3-mido")
    sys.exit(77)

TOLERANCE = 0.02


def plain(text):
    return "".join(c for c in text if c not in "\r\n\\/")


def source_words(path):
    """The lyric events, or the text events other than "@" lines of a
    karaoke file; None for a file without words."""
    f = mido.MidiFile(path)
    events = [m for t in f.tracks for m in t if m.is_meta]
    lyrics = [m.text for m in events if m.type == "lyrics"]
    karaoke = path.lower().endswith(".kar") or any(
        m.type == "text" and m.text.upper() == "@KMIDI KARAOKE FILE" for m in events)
    if karaoke:
        lyrics = [m.text for m in events if m.type == "text" and not m.text.startswith("@")]
    return plain("".join(lyrics)) if lyrics else None


def imported_words(scoredump, path):
    out = subprocess.run([scoredump, path], capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        return None, "scoredump failed: " + out.stderr[-300:]
    staves = [s for s in json.loads(out.stdout)["staves"] if s["kind"] == 3]
    if len(staves) != 1:
        return None, "%d lyrics staves" % len(staves)
    return plain("".join(t["text"] for t in staves[0]["texts"])), ""


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    scoredump, engine, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for path in files:
            name = os.path.basename(path)
            words = source_words(path)
            if words is not None:
                got, why = imported_words(scoredump, path)
                if got != words:
                    failures.append("%s: words differ %s\n  file:   %r\n  import: %r" % (name, why, words[:200],
                                                                                          (got or "")[:200]))
            out = os.path.join(folder, name + ".mid")
            run = subprocess.run([engine, "save", path, out], capture_output=True, text=True, timeout=120)
            if run.returncode != 0 or not os.path.exists(out):
                failures.append("%s: save failed: %s" % (name, run.stderr[-300:]))
                continue
            source = mido.MidiFile(path).length
            saved = mido.MidiFile(out).length
            off = abs(saved - source) / source if source else 0
            print("%s: %.2f s, saved %.2f s (%.1f %%)%s" % (name, source, saved, 100 * off,
                                                          ", words match" if words is not None else ""))
            if off > TOLERANCE:
                failures.append("%s: lasts %.2f s, saved %.2f s" % (name, source, saved))
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
