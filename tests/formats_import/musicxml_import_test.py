#!/usr/bin/env python3
"""Real MusicXML through `scoredump FILE`, the way the program opens a file:
every fixture loads with one bar-map entry per measure of its first part,
at the start and length an independent reading of the file gives, and
staves that draw the lines, and on a tablature have the strings, that its
part's first staff details give; an .mxl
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
import time
import xml.parsers.expat
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "engine_model"))
import musicxml_scripts  # noqa: E402
import played_order_scripts  # noqa: E402

LOADED = ["BWV_0773.xml", "Brassed_Up.xml", "Dichterliebe01.xml", "Dichterliebe01.mxl", "MahlFaGe4Sample.xml",
          "MahlFaGe4Sample.mxl", "MozaChloSample.xml", "MozaChloSample.mxl", "MozartPianoSonata.xml",
          "Saltarello.xml", "Saltarello.mxl", "SchbAvMaSample.mxl", "Unclaimed_Gift.xml", "BrookeWestSample.mxl"]
PLAYED = ["Saltarello.xml", "Unclaimed_Gift.xml", "Brassed_Up.xml"]
CONTAINER = ('<?xml version="1.0"?><container><rootfiles><rootfile full-path="{}"/></rootfiles></container>')


# Only a hang guard: the hostile inputs take a minute under the sanitizers
# on a busy two-core machine, so the guard sits far above that.
HANG_GUARD = 600


def run(program, *args):
    done = subprocess.run([program, *args], capture_output=True, timeout=HANG_GUARD)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8", "replace")


IMPORTED = {}


def imported(program, path):
    """The import of a file that does not change during the run: each
    check reads the same dump, so each file is imported once."""
    if (program, path) not in IMPORTED:
        IMPORTED[(program, path)] = run(program, path)
    return IMPORTED[(program, path)]


def sanitizer_report(stderr):
    return "AddressSanitizer" in stderr or "runtime error" in stderr or "LeakSanitizer" in stderr


class Check:
    def __init__(self):
        self.errors = []

    def fail(self, message):
        self.errors.append(message)


def measure_lengths(root):
    """Each measure's length in ticks: its furthest note in any part
    (40320 ticks a quarter), rounded up to a 128th; an empty measure takes
    its time signature's length, else the measure before's."""
    parts = root.findall("part")
    count = len(parts[0].findall("measure")) if parts else 0
    reached, signed = [0] * count, [0] * count
    for part in parts:
        divisions = 16
        for i, measure in enumerate(part.findall("measure")[:count]):
            position = furthest = 0
            for e in measure:
                d = e.findtext("duration")
                ticks = (int(d) * 80640 + divisions) // (2 * divisions) if d and d.strip().lstrip("-").isdigit() else 0
                if e.tag == "attributes":
                    text = e.findtext("divisions")
                    if text and text.strip().isdigit() and int(text) > 0:
                        divisions = int(text)
                    time = e.find("time")
                    if time is not None and not signed[i] and time.findtext("beat-type"):
                        beats = sum(int(b) for b in (time.findtext("beats") or "4").split("+"))
                        signed[i] = beats * 161280 // int(time.findtext("beat-type"))
                    continue
                if e.tag == "note" and e.find("chord") is None:
                    position += ticks
                elif e.tag == "backup":
                    position -= ticks
                elif e.tag == "forward":
                    position += ticks
                furthest = max(furthest, position)
            reached[i] = max(reached[i], furthest)
    lengths = []
    for i in range(count):
        length = -(-reached[i] // 1260) * 1260
        lengths.append(length or signed[i] or (lengths[-1] if lengths else 161280))
    return lengths


def check_loads(program, fixtures, check):
    for name in LOADED:
        path = os.path.join(fixtures, name)
        code, out, err = imported(program, path)
        if code != 0:
            check.fail(f"{name}: exit {code}: {err.strip()}")
            continue
        dump = json.loads(out)
        root = musicxml_scripts.read_root(path)
        lengths = measure_lengths(root)
        barmap = dump["barmap"]
        if len(barmap) != len(lengths):
            check.fail(f"{name}: {len(barmap)} bar-map entries for {len(lengths)} measures")
            continue
        # A bar split inside a measure moves the later measures' bars on.
        start, bar = 0, 0
        for i, (entry, length) in enumerate(zip(barmap, lengths)):
            if (entry["id"], entry["start"], entry["length"]) != (i, start, length) or entry["bar"] < bar:
                check.fail(f"{name}: bar-map entry {entry}, expected start {start} length {length} bar >= {bar}")
                break
            start += length
            bar = entry["bar"] + 1
        measures = lengths
        if len(dump["bars"]) < len(measures):
            check.fail(f"{name}: {len(dump['bars'])} bars for {len(measures)} measures")
        print(f"{name}: {len(barmap)} measures, {len(dump['staves'])} staves")


def expected_staves(root):
    """(part, staff, voice) of every staff in order: per part, each MusicXML
    staff has as many staves as its highest voice (at most 64) times the
    part's score instruments."""
    parts = {p.get("id"): p for p in root.findall("part")}
    shape = []
    for index, score_part in enumerate(root.findall("part-list/score-part")):
        part = parts.get(score_part.get("id"))
        if part is None:
            continue
        staves, voices = 1, {}
        for s in part.findall("measure/attributes/staves"):
            staves = max(staves, min(int(s.text), 32))
        for note in part.findall("measure/note"):
            staff = note.findtext("staff")
            staff = int(staff) if staff and staff.strip().isdigit() else 1
            if staff > 32:
                continue
            staves = max(staves, staff)
            voice = note.findtext("voice")
            if voice and voice.strip().isdigit() and int(voice) <= 64:
                voices[staff - 1] = max(voices.get(staff - 1, 1), int(voice))
        instruments = max(len(score_part.findall("score-instrument")), 1)
        for s in range(staves):
            for v in range(voices.get(s, 1)):
                shape += [(index, s, v)] * instruments
    return shape


def expected_lines_and_strings(root):
    """Per part: the last line its staves draw and, for a tablature, the open
    pitches of its strings, top string first, from the first staff details
    of its first measure."""
    steps = {"A": 9, "B": 11, "C": 0, "D": 2, "E": 4, "F": 5, "G": 7}
    parts = {p.get("id"): p for p in root.findall("part")}
    out = {}
    for index, score_part in enumerate(root.findall("part-list/score-part")):
        part = parts.get(score_part.get("id"))
        measure = part.find("measure") if part is not None else None
        details = measure.find("attributes/staff-details") if measure is not None else None
        lines, tuning = 5, {}
        if details is not None:
            text = details.findtext("staff-lines")
            if text is not None and text.strip().lstrip("-").isdigit():
                lines = max(-1, min(int(text), 16))
            sign = part.findtext("measure/attributes/clef/sign") or ""
            for t in details.findall("staff-tuning") if sign.lower() == "tab" else []:
                line = int(t.get("line"))
                tuning[line] = (steps.get((t.findtext("tuning-step") or " ")[0], 0) +
                                int(t.findtext("tuning-octave") or 3) * 12 + 12 + int(t.findtext("tuning-alter") or 0))
        strings = [tuning.get(line, -1) for line in range(max(tuning, default=0), 0, -1)]
        out[index] = (2 if lines == 1 else lines - 1, strings)
    return out


def shown_signature(time):
    symbol = time.get("symbol")
    if symbol in ("common", "cut"):
        return (4, 4) if symbol == "common" else (2, 2)
    beats = time.findtext("beats") or "4"
    beat_type = time.findtext("beat-type")
    first = int(beats.split("+")[0])
    if symbol == "single-number" or not beat_type:
        return first, -1
    return first, int(beat_type)


def check_shape(program, fixtures, check):
    """Staves, bars, length and shown signatures against the file itself."""
    for name in LOADED:
        path = os.path.join(fixtures, name)
        code, out, err = imported(program, path)
        if code != 0:
            check.fail(f"{name}: exit {code}: {err.strip()}")
            continue
        dump = json.loads(out)
        root = musicxml_scripts.read_root(path)
        got = [(s["part"], s["staff"], s["voice"]) for s in dump["staves"]]
        if got != expected_staves(root):
            check.fail(f"{name}: staves {got}, expected {expected_staves(root)}")
        lines = expected_lines_and_strings(root)
        for staff in dump["staves"]:
            if staff["part"] in lines and (staff["lastLine"], staff["strings"]) != lines[staff["part"]]:
                check.fail(f"{name}: staff {staff['index']} has last line {staff['lastLine']} and strings "
                           f"{staff['strings']}, expected {lines[staff['part']]}")
        bar_at = {b["start"]: b for b in dump["bars"]}
        barmap = dump["barmap"]
        for entry in barmap:
            if entry["start"] not in bar_at:
                check.fail(f"{name}: no bar starts at measure {entry['id']}'s tick {entry['start']}")
                break
        end = max(b["start"] + b["length"] for b in dump["bars"])
        if end != sum(measure_lengths(root)):
            check.fail(f"{name}: the score ends at {end}, its measures at {sum(measure_lengths(root))}")
        first = root.find("part")
        for entry, measure in zip(barmap, first.findall("measure")):
            time = measure.find("attributes/time")
            bar = bar_at.get(entry["start"])
            if time is None or bar is None or measure.find("note") is not None and \
                    list(measure).index(measure.find("attributes")) > list(measure).index(measure.find("note")):
                continue
            if (bar["shownNum"], bar["shownDen"]) != shown_signature(time):
                check.fail(f"{name}: measure {entry['id']} shows {bar['shownNum']}/{bar['shownDen']}, "
                           f"expected {shown_signature(time)}")
        print(f"{name}: {len(got)} staves, {len(barmap)} measures, length {end}")


def check_twins(program, fixtures, check, scratch):
    pairs = [("MozaChloSample.mxl", os.path.join(fixtures, "MozaChloSample.xml"))]
    for name in LOADED:
        if name.endswith(".mxl"):
            twin = os.path.join(scratch, name[:-4] + ".xml")
            with open(twin, "wb") as f:
                f.write(musicxml_scripts.read_bytes(os.path.join(fixtures, name)))
            pairs.append((name, twin))
    for name, twin in pairs:
        a = imported(program, os.path.join(fixtures, name))
        b = run(program, twin)
        if a[0] != 0 or a[1] != b[1]:
            check.fail(f"{name}: dumps unlike its twin {os.path.basename(twin)}")


def check_played(program, fixtures, check):
    for name in PLAYED:
        path = os.path.join(fixtures, name)
        code, out, err = imported(program, path)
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
    not_zip = os.path.join(scratch, "plain.mxl")
    with open(not_zip, "wb") as f:
        f.write(score)
    cases = [
        ("a truncated document", truncated, expat_message(score[: len(score) // 2])),
        ("a container naming a missing member",
         zipped(scratch, "missing.mxl", [("META-INF/container.xml", CONTAINER.format("score/music.xml").encode()),
                                         ("music.xml", score)]), "file score/music.xml not found in the zipfile"),
        ("no container and no member named like the archive",
         zipped(scratch, "alone.mxl", [("other.xml", score)]), "file alone.xml not found in the zipfile"),
        ("an archive that is no zip", not_zip, "is not a zip archive"),
        ("a member failing its checksum", bad_crc, "checksum"),
        ("a file that is not there", os.path.join(scratch, "none.xml"), "Can't open"),
        ("a folder", os.path.join(scratch, "folder.xml"), "Can't open"),
        ("a file of another kind", os.path.join(fixtures, "LICENSE"), "cannot be opened"),
    ]
    for what, path, message in cases:
        code, out, err = run(program, path)
        # One message: an archive's failure is not followed by a parse of
        # the archive's own bytes.
        if (code != 1 or sanitizer_report(err) or not message or message not in err
                or len(err.strip().splitlines()) != 1):
            check.fail(f"{what}: exit {code}, message {err.strip()!r}, expected {message!r} alone")
        else:
            print(f"{what}: {err.strip().splitlines()[-1]}")
    # Without it an archive's own name would be tried as its member.
    code, out, err = run(program, zipped(scratch, "Fallback.mxl", [("Fallback.xml", score)]))
    if code != 0:
        check.fail(f"an archive without container: exit {code}: {err.strip()}")


def one_measure(body):
    return ("<?xml version='1.0'?><score-partwise><part-list><score-part id='P1'/></part-list>"
            "<part id='P1'><measure number='1'>" + body + "</measure></part></score-partwise>")


def check_hostile_scores(program, check, scratch):
    """Scores made to exhaust the import load bounded, or stop with a
    message, without a sanitizer report."""
    rest = "<note><rest/><duration>4</duration><voice>1</voice></note>"
    laughs = ("<?xml version='1.0'?><!DOCTYPE s [<!ENTITY a 'lol'>"
              + "".join(f"<!ENTITY {chr(98 + i)} '{('&' + chr(97 + i) + ';') * 10}'>" for i in range(9))
              + "]><score-partwise><part-list><score-part id='P1'><part-name>&j;</part-name></score-part>"
              "</part-list></score-partwise>")
    cases = [
        # (what, text or (member, size) of an archive, check of the dump, or
        # None for a refusal, or the words of the refusal's message, or
        # "loads" for any end without a crash)
        ("billion laughs", laughs, None),
        ("100,000 nested elements", one_measure("<a>" * 100000 + "</a>" * 100000), "loads"),
        ("1,000,000 nested elements, all closed", one_measure("<a>" * 1000000 + "</a>" * 1000000),
         "nested deeper than 100000"),
        ("a backup past the score's length", one_measure(rest + "<backup><duration>-2000000000</duration></backup>"
                                                         + rest), "reaches past the longest time"),
        ("a forward past the score's length", one_measure("<forward><duration>2000000000</duration></forward>"),
         "reaches past the longest time"),
        ("voice 1000000", one_measure(rest.replace(">1<", ">1000000<")), lambda d: len(d["staves"]) == 1),
        ("divisions 0", one_measure("<attributes><divisions>0</divisions></attributes>" + rest),
         lambda d: d["barmap"][0]["length"] == 10080),
        ("actual-notes 0", one_measure("<note><rest/><duration>4</duration><type>eighth</type><time-modification>"
                                       "<actual-notes>0</actual-notes></time-modification></note>"),
         lambda d: d["barmap"][0]["length"] == 13860),
        ("an empty multiple-rest", one_measure("<attributes><measure-style><multiple-rest/></measure-style>"
                                               "</attributes>" + rest).replace(
            "</part>", "<measure number='2'>" + rest + "</measure></part>"),
         lambda d: [e["hidden"] for e in d["barmap"]] == [0, 0]),
        ("two parts with one id", "<?xml version='1.0'?><score-partwise><part-list><score-part id='P1'/>"
                                  "<score-part id='P1'/></part-list><part id='P1'><measure number='1'/></part>"
                                  "<part id='P1'><measure number='1'/><measure number='2'/></part></score-partwise>",
         lambda d: len(d["barmap"]) == 1),
        ("100,000 measures", one_measure(rest).replace(
            "</part>", "".join(f"<measure number='{i}'>{rest}</measure>" for i in range(2, 100001)) + "</part>"),
         "more than 7999 measures"),
        ("an archive member unpacking to 1 GiB", ("big.xml", 1 << 30), None),
    ]
    for what, content, expect in cases:
        if isinstance(content, tuple):
            path = os.path.join(scratch, "big.mxl")
            with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
                with archive.open(content[0], "w", force_zip64=True) as member:
                    chunk = b" " * (1 << 20)
                    for _ in range(content[1] // len(chunk)):
                        member.write(chunk)
        else:
            path = os.path.join(scratch, "hostile.xml")
            with open(path, "w", encoding="utf-8") as f:
                f.write(content)
        started = time.monotonic()
        try:
            code, out, err = run(program, path)
        except subprocess.TimeoutExpired:
            check.fail(f"{what}: still running after {HANG_GUARD} s")
            continue
        took = time.monotonic() - started
        # How long it takes is the benchmark's business; the run's timeout
        # only catches a hang.
        if code >= 128 or code < 0 or sanitizer_report(err):
            check.fail(f"{what}: exit {code} after {took:.0f} s: {err.strip()[-300:]!r}")
        elif expect is None and (code == 0 or not err.strip()):
            check.fail(f"{what}: exit {code} without a message")
        elif isinstance(expect, str) and expect != "loads" and (code == 0 or expect not in err):
            check.fail(f"{what}: exit {code}, message {err.strip()[-300:]!r}, expected {expect!r}")
        elif callable(expect) and (code != 0 or not expect(json.loads(out))):
            check.fail(f"{what}: exit {code}, the dump is not what was expected")
        else:
            print(f"{what}: exit {code} in {took:.1f} s {err.strip().splitlines()[-1] if err.strip() else ''}")


def main():
    if len(sys.argv) > 3 and sys.argv[1] == "--corpus":
        check = Check()
        global LOADED
        LOADED = [os.path.abspath(p) for p in sys.argv[3:]]
        check_loads(sys.argv[2], "/", check)
        check_shape(sys.argv[2], "/", check)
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
        check_shape(program, fixtures, check)
        check_twins(program, fixtures, check, scratch)
        check_played(program, fixtures, check)
        check_skeleton(program, fixtures, check)
        check_bad_input(program, fixtures, check, scratch)
        check_hostile_scores(program, check, scratch)
    finally:
        shutil.rmtree(scratch)
    for e in check.errors:
        print("FAIL:", e)
    return 1 if check.errors else 0


if __name__ == "__main__":
    sys.exit(main())
