#!/usr/bin/python3
"""The general-MIDI bank the build made from a SoundFont, through
`korvalin-engine bank-list`:

- a 'Dgig' for every melodic preset header of the SoundFont, with the id of
  its program and bank (bank digits reversed), and a template 20000 + n for
  every key n of the standard kit;
- every loop lies inside its sample;
- the samples that play key 69 in templates 0 and 7300 have their
  fundamental at 440 x 2^((root - 69) / 12) Hz within 10 cents, as
  fluidsynth's render of that note from the same SoundFont has 440 Hz;
- the sine test bank's sample is 440 Hz exactly.

    general_midi_bank_test.py KORVALIN_ENGINE SOUNDFONT BANK

Exits 77 (skipped) when the SoundFont, the bank or numpy is missing.
"""
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

SKIP = 77
CENTS = 10


def skip(why):
    print("skipped: " + why)
    sys.exit(SKIP)


def chunks(data, start, end):
    """(id, body start, body end) of the RIFF chunks in data[start:end]."""
    while start + 8 <= end:
        cid, size = data[start:start + 4], struct.unpack_from("<I", data, start + 4)[0]
        yield cid, start + 8, start + 8 + size
        start += 8 + size + (size & 1)


def preset_tables(path):
    """The records of the preset data, by chunk id."""
    with open(path, "rb") as f:
        data = f.read()
    tables = {}
    for cid, start, end in chunks(data, 12, len(data)):
        if cid == b"LIST" and data[start:start + 4] == b"pdta":
            for sub, s, e in chunks(data, start + 4, end):
                tables[sub.decode("latin-1")] = data[s:e]
    return tables


def zones(tables, owner_table, record_size, bag_at, bag_table, gen_table, index, closing):
    """(generators, closed) of each zone of record `index`: generators as
    {operator: raw 16-bit amount}."""
    records = tables[owner_table]
    first = struct.unpack_from("<H", records, index * record_size + bag_at)[0]
    last = struct.unpack_from("<H", records, (index + 1) * record_size + bag_at)[0]
    bags, gens = tables[bag_table], tables[gen_table]
    out = []
    for bag in range(first, last):
        g0 = struct.unpack_from("<H", bags, bag * 4)[0]
        g1 = struct.unpack_from("<H", bags, bag * 4 + 4)[0]
        values = {}
        ops = []
        for g in range(g0, g1):
            op, amount = struct.unpack_from("<HH", gens, g * 4)
            values[op] = amount
            ops.append(op)
        out.append((values, bool(ops) and ops[-1] == closing))
    return out


def key_range(values, default=(0, 127)):
    if 43 not in values:
        return default
    return values[43] & 0xFF, values[43] >> 8


def serves_velocity_100(values):
    if 44 not in values:
        return True
    return (values[44] & 0xFF) <= 100 <= (values[44] >> 8)


def soundfont_expectations(path):
    """The melodic ids and the keys of the standard kit (bank 128, kit 0)."""
    t = preset_tables(path)
    melodic, kit_keys = set(), set()
    for p in range(len(t["phdr"]) // 38 - 1):
        program, bank = struct.unpack_from("<HH", t["phdr"], p * 38 + 20)
        if bank != 128:
            if bank <= 127 and program <= 127:
                melodic.add(program * 100 + (bank % 10) * 10 + (bank // 10) % 10)
            continue
        if program != 0:
            continue
        pzones = zones(t, "phdr", 38, 24, "pbag", "pgen", p, 41)
        pglobal = pzones[0][0] if pzones and not pzones[0][1] else {}
        for pvalues, closed in pzones:
            if not closed:
                continue
            pv = {**pglobal, **pvalues}
            plow, phigh = key_range(pv)
            izones = zones(t, "inst", 22, 20, "ibag", "igen", pv[41], 53)
            iglobal = izones[0][0] if izones and not izones[0][1] else {}
            for ivalues, iclosed in izones:
                iv = {**iglobal, **ivalues}
                if not iclosed or not serves_velocity_100(pv) or not serves_velocity_100(iv):
                    continue
                ilow, ihigh = key_range(iv)
                kit_keys.update(range(max(plow, ilow), min(phigh, ihigh, 124) + 1))
    return melodic, kit_keys


SLOT = re.compile(r"snd (-?\d+) root (-?\d+) high (-?\d+) rate ([\d.]+) loop (\d+) (\d+) frames (\d+)")


def listed_templates(engine, bank):
    run = subprocess.run([engine, "bank-list", bank], capture_output=True, text=True)
    if run.returncode != 0:
        raise AssertionError("bank-list failed: " + run.stderr)
    templates = {}
    for line in run.stdout.splitlines():
        if line.startswith("Dgig "):
            templates[int(line.split()[1])] = [tuple(map(float, m)) for m in SLOT.findall(line)]
    return templates


def read_wave(path):
    import numpy
    with wave.open(path, "rb") as w:
        channels, rate, frames = w.getnchannels(), w.getframerate(), w.readframes(w.getnframes())
    points = numpy.frombuffer(frames, dtype="<i2").astype(float)
    return points[::channels], rate


def fundamental(points, rate):
    """The lowest strong peak of the spectrum, refined between its bins."""
    import numpy
    points = points - points.mean()
    size = 1 << int(math.ceil(math.log2(len(points) * 8)))
    spectrum = numpy.abs(numpy.fft.rfft(points * numpy.hanning(len(points)), size))
    low, high = int(30 * size / rate), int(min(5000, rate / 2 - 1) * size / rate)
    band = spectrum[low:high]
    strong = band.max() * 0.1
    for i in range(1, len(band) - 1):
        if band[i] >= strong and band[i] >= band[i - 1] and band[i] >= band[i + 1]:
            a, b, c = numpy.log(band[i - 1:i + 2] + 1e-12)
            shift = 0.5 * (a - c) / (a - 2 * b + c)
            return (low + i + shift) * rate / size
    raise AssertionError("no peak")


def cents(f, reference):
    return 1200 * math.log2(f / reference)


def midi_note(program, key=69):
    """A standard MIDI file of one note held 1.5 s (480 ticks a beat at 120 bpm)."""
    # 1440 ticks, 0x5A0, as the variable-length 0x8B 0x20.
    track = bytes([0x00, 0xC0, program, 0x00, 0x90, key, 100, 0x8B, 0x20, 0x80, key, 0, 0x00, 0xFF, 0x2F, 0x00])
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + track)


def main():
    engine, soundfont, bank = sys.argv[1:4]
    try:
        import numpy
    except ImportError:
        skip("python3-numpy is not installed")
    if not os.path.exists(soundfont):
        skip(soundfont + " is missing")
    if not os.path.exists(bank):
        skip(bank + " was not made")

    failures = []
    melodic, kit_keys = soundfont_expectations(soundfont)
    templates = listed_templates(engine, bank)
    missing = sorted(melodic - set(templates))
    if missing:
        failures.append("melodic presets without a template: %s" % missing)
    missing_keys = sorted(k for k in kit_keys if 20000 + k not in templates)
    if not kit_keys or missing_keys:
        failures.append("standard kit keys %s, without a template: %s" % (sorted(kit_keys), missing_keys))
    for tid, slots in templates.items():
        for number, root, high, rate, start, end, frames in slots:
            if not ((start, end) == (0, 0) or start < end <= frames) or rate <= 0:
                failures.append("template %d, sample %d: loop %d-%d of %d frames" % (tid, number, start, end, frames))
    print("%d templates, %d melodic presets, %d standard kit keys" % (len(templates), len(melodic), len(kit_keys)))

    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "sample.wav")
        for tid, program in ((0, 0), (7300, 73)):
            run = subprocess.run([engine, "bank-list", bank, "--sample", str(tid), "69", out],
                                 capture_output=True, text=True)
            if run.returncode != 0:
                failures.append("template %d: %s" % (tid, run.stderr))
                continue
            root = int(run.stdout.split()[1])
            points, rate = read_wave(out)
            expected = 440 * 2 ** ((root - 69) / 12)
            f = fundamental(points, rate)
            print("template %d: root %d, sample at %.2f Hz, expected %.2f Hz (%+.1f cents)"
                  % (tid, root, f, expected, cents(f, expected)))
            if abs(cents(f, expected)) > CENTS:
                failures.append("template %d: fundamental %.2f Hz, expected %.2f Hz" % (tid, f, expected))
            if shutil.which("fluidsynth"):
                midi, render = os.path.join(folder, "note.mid"), os.path.join(folder, "render.wav")
                with open(midi, "wb") as m:
                    m.write(midi_note(program))
                subprocess.run(["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-T", "wav", "-F", render, "-r", "44100", soundfont, midi],
                               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                played, played_rate = read_wave(render)
                g = fundamental(played[int(0.1 * played_rate):int(1.45 * played_rate)], played_rate)
                print("  fluidsynth plays key 69 at %.2f Hz (%+.1f cents)" % (g, cents(g, 440)))
                if abs(cents(g, 440)) > CENTS:
                    failures.append("fluidsynth's key 69 of program %d at %.2f Hz" % (program, g))
            else:
                print("  fluidsynth is not installed: its render is not compared")

        sine = os.path.join(folder, "sine.rsr")
        subprocess.run([engine, "bank-sine", sine], check=True)
        run = subprocess.run([engine, "bank-list", sine, "--sample", "0", "69", out], capture_output=True, text=True)
        points, rate = read_wave(out)
        spectrum = numpy.abs(numpy.fft.rfft(points))
        # Whole periods only: all the energy in the one bin of 440 Hz.
        peak = int(spectrum.argmax())
        if run.stdout.split() != ["root", "69"] or peak * rate / len(points) != 440 or \
                spectrum[peak] ** 2 < 0.999 * (spectrum ** 2).sum():
            failures.append("the sine bank plays %s at %.3f Hz" % (run.stdout.strip(), peak * rate / len(points)))

    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
