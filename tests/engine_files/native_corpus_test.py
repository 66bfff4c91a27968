#!/usr/bin/env python3
"""MusicXML files saved as native score files through `korvalin-engine
save IN OUT.tlv --plain`, with the clock pinned by SOURCE_DATE_EPOCH:

  * the file starts with the current header and its decoded stream ends
    with "NERZ";
  * saving the loaded file again gives the same bytes but for the
    revision, raised by one (every load counts);
  * `scoredump` of the loaded file equals `scoredump` of the MusicXML;
  * the notes of the loaded file, written as MIDI, give notecheck's F1
    against the MusicXML that the MusicXML's own MIDI gives (1.000 when
    the file has no repeats to unfold).

    native_corpus_test.py ENGINE SCOREDUMP FILE...
    native_corpus_test.py ENGINE SCOREDUMP --corpus [FOLDER]   every file of
        FOLDER (the shared corpus's import/musicxml); skipped (77) without it
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from musicxml_files import musicxml_files  # noqa: E402

CORPUS = "/work/shared/corpus"
HEADER = bytes.fromhex("4e45525a97000a4e0d450a0d52ff5a82000203")
EPOCH = "1700000000"


def run(*args, timeout=300):
    env = dict(os.environ, SOURCE_DATE_EPOCH=EPOCH)
    done = subprocess.run(list(args), capture_output=True, timeout=timeout, env=env)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def notecheck(reference, midi):
    tool = os.path.join(CORPUS, "tools", "notecheck.py")
    if not os.path.exists(tool):
        return None
    code, out, _ = run("/usr/bin/python3", tool, reference, midi)
    for line in out.splitlines()[::-1]:
        if line.startswith("notecheck F1="):
            return float(line.split("=")[1])
    return None


def revision_offset(data):
    # The trailer: revision u16, extra word u16, extra length u32, foreign
    # list u16 + u32, then "VUVE".
    at = data.rfind(b"VUVE")
    return at - 6 - 6 - 2 if at > 0 else -1


def kept(dump):
    """The dump's lines that a native file carries: its score record holds
    no line widths or grace size (the import's appearance), so a loaded
    score draws with the program's own, and its objects' boxes take the
    program's stem width."""
    return [re.sub(r'"box": \[[-0-9, ]*\], ', '', line) for line in dump.splitlines()
            if not line.startswith('  "appearance":')]


def check(engine, scoredump, path, folder):
    name = os.path.basename(path)
    failures = []
    first = os.path.join(folder, name + ".a.tlv")
    second = os.path.join(folder, name + ".b.tlv")
    code, _, err = run(engine, "save", path, first, "--plain")
    if code != 0:
        return [f"{name}: save failed: {err.strip()}"]
    a = open(first, "rb").read()
    if not a.startswith(HEADER) or not a.endswith(b"NERZ"):
        failures.append(f"{name}: header {a[:21].hex()} or end {a[-4:]!r} wrong")
    code, _, err = run(engine, "save", first, second, "--plain")
    if code != 0:
        return failures + [f"{name}: saving the loaded file failed: {err.strip()}"]
    b = open(second, "rb").read()
    at = revision_offset(a)
    if len(a) != len(b) or at < 0:
        failures.append(f"{name}: second save has {len(b)} bytes, the first {len(a)}")
    else:
        differing = [i for i in range(len(a)) if a[i] != b[i]]
        ra = int.from_bytes(a[at:at + 2], "big")
        rb = int.from_bytes(b[at:at + 2], "big")
        if any(i not in (at, at + 1) for i in differing) or rb != ra + 1:
            failures.append(f"{name}: saves differ at {differing[:8]} (revision {ra} -> {rb})")
    code, imported, err = run(scoredump, path)
    code2, loaded, err2 = run(scoredump, first)
    if code != 0 or code2 != 0:
        failures.append(f"{name}: scoredump failed: {err.strip()} {err2.strip()}")
    elif kept(imported) != kept(loaded):
        lines = [(i, x, y) for i, (x, y) in enumerate(zip(kept(imported), kept(loaded))) if x != y]
        failures.append(f"{name}: dumps differ, first at line {lines[0] if lines else 'end'}")
    direct = os.path.join(folder, name + ".direct.mid")
    through = os.path.join(folder, name + ".native.mid")
    if run(engine, "save", path, direct)[0] == 0 and run(engine, "save", first, through)[0] == 0:
        f_direct, f_native = notecheck(path, direct), notecheck(path, through)
        print(f"{name}: notecheck F1 {f_native} through the native file, {f_direct} directly")
        if f_native is not None and f_native != f_direct:
            failures.append(f"{name}: notes F1 {f_native} through the native file, {f_direct} directly")
    else:
        failures.append(f"{name}: MIDI save failed")
    return failures


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    engine, scoredump = sys.argv[1], sys.argv[2]
    files = sys.argv[3:]
    if files == ["--corpus"]:
        files.append(os.path.join(CORPUS, "import", "musicxml"))
    files = musicxml_files(files)
    if files is None:
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for path in files:
            failures += check(engine, scoredump, path, folder)
    for failure in failures:
        print("FAIL", failure)
    print(f"{len(files) - len({f.split(':')[0] for f in failures})} of {len(files)} files pass")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
