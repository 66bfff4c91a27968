#!/usr/bin/env python3
"""`korvalin-engine bank-from-sf2`, `bank-sine` and `bank-list` on what a
user may hand them: a small SoundFont makes a bank that lists as expected;
wrong arguments exit 2 with the usage; damaged SoundFonts (cut short, sizes
past the end, indexes out of range, loops outside their sample) and files
that are no bank exit 1 with a message, and leave no bank behind and an
existing file as it was; seeded random damage never ends otherwise.

    bank_command_test.py KORVALIN_ENGINE FIXTURES
"""
import os
import random
import struct
import subprocess
import sys
import tempfile


def run(engine, *arguments):
    return subprocess.run([engine] + list(arguments), capture_output=True, text=True, errors="replace")


def chunk_data(data, cid):
    return data.index(cid) + 8


def damaged(good):
    """Named copies of the good file with one fault each."""
    def patched(at, fmt, value):
        out = bytearray(good)
        struct.pack_into(fmt, out, at, value)
        return bytes(out)

    shdr, phdr, pgen = chunk_data(good, b"shdr"), chunk_data(good, b"phdr"), chunk_data(good, b"pgen")
    return {
        "empty": b"",
        "cut in the header": good[:11],
        "cut in the samples": good[:len(good) // 3],
        "cut by one byte": good[:-1],
        "RIFF size past the end": patched(4, "<I", 0xFFFFFF00),
        "sample chunk past its list": patched(chunk_data(good, b"smpl") - 4, "<I", 0x7FFFFFFF),
        "preset bags past their table": patched(phdr + 24, "<H", 60),
        # The first preset's zone names instrument 9 (its closing generator's amount).
        "instrument out of range": patched(pgen + 2, "<H", 9),
        "sample end past the data": patched(shdr + 24, "<I", 0x00FFFFFF),
        "loop end past the sample": patched(shdr + 32, "<I", struct.unpack_from("<I", good, shdr + 24)[0] + 5),
    }


def main():
    engine, fixtures = sys.argv[1], sys.argv[2]
    with open(os.path.join(fixtures, "soundfont", "small-gm.sf2"), "rb") as f:
        good = f.read()
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "small.sf2")
        with open(source, "wb") as f:
            f.write(good)
        bank = os.path.join(folder, "bank.rsr")

        made = run(engine, "bank-from-sf2", source, bank)
        listing = run(engine, "bank-list", bank)
        lines = [line.split(" | ")[0] for line in listing.stdout.splitlines()]
        expected = ['Dset 0 "Standard"', 'Dgig 0 "Tone" words 0 0 1000', 'Dgig 510 "Tone bank 1" words 0 0 1000']
        expected += ['Dgig %d "Standard" words %d 0 1000' % (20000 + k, k) for k in range(35, 41)]
        if made.returncode != 0 or listing.returncode != 0 or lines != expected:
            failures.append("small bank: %r %r %r" % (made.stderr, listing.stderr, lines))
        wav = os.path.join(folder, "key.wav")
        sample = run(engine, "bank-list", bank, "--sample", "0", "70", wav)
        if sample.stdout != "root 58\n" or not os.path.exists(wav):
            failures.append("sample for key 70: %r %r" % (sample.stdout, sample.stderr))

        usage_cases = [
            ["bank-from-sf2"], ["bank-from-sf2", source], ["bank-from-sf2", source, bank, "x"],
            ["bank-sine"], ["bank-list"], ["bank-list", bank, "--sample", "0", "200", wav],
            ["bank-list", bank, "--sample", "zero", "60", wav], ["bank-list", bank, "--sample", "0", "60"],
            ["bank-list", bank, "--samples", "0", "60", wav],
        ]
        for arguments in usage_cases:
            r = run(engine, *arguments)
            if r.returncode != 2 or "usage" not in r.stderr:
                failures.append("%s: exit %d, %r" % (arguments, r.returncode, r.stderr))

        # A failed command leaves the file it would have replaced as it was.
        with open(bank, "wb") as f:
            f.write(b"the user's bank")
        bad_inputs = damaged(good)
        for name, data in bad_inputs.items():
            path = os.path.join(folder, "bad.sf2")
            with open(path, "wb") as f:
                f.write(data)
            r = run(engine, "bank-from-sf2", path, bank)
            with open(bank, "rb") as f:
                kept = f.read() == b"the user's bank"
            if r.returncode != 1 or not r.stderr.strip() or not kept:
                failures.append("%s: exit %d, %r, bank kept %s" % (name, r.returncode, r.stderr, kept))
        for name, arguments in {
            "missing SoundFont": ["bank-from-sf2", os.path.join(folder, "none.sf2"), bank],
            "bank in a missing folder": ["bank-from-sf2", source, os.path.join(folder, "none", "b.rsr")],
            "list of no bank": ["bank-list", source],
            "list of a missing file": ["bank-list", os.path.join(folder, "none.rsr")],
            "sample of a missing template": ["bank-list", bank, "--sample", "1", "60", wav],
        }.items():
            r = run(engine, *arguments)
            if r.returncode != 1 or not r.stderr.strip():
                failures.append("%s: exit %d, %r" % (name, r.returncode, r.stderr))
        if sorted(os.listdir(folder)) != ["bad.sf2", "bank.rsr", "key.wav", "small.sf2"]:
            failures.append("files left: %s" % sorted(os.listdir(folder)))

        # Random damage: a bank or a refusal, never a crash.
        rng = random.Random(68)
        for round_ in range(25):
            data = bytearray(good)
            for _ in range(rng.randint(1, 6)):
                data[rng.randrange(len(data))] = rng.randrange(256)
            path = os.path.join(folder, "mutated.sf2")
            out = os.path.join(folder, "mutated.rsr")
            with open(path, "wb") as f:
                f.write(data)
            r = run(engine, "bank-from-sf2", path, out)
            if r.returncode not in (0, 1) or (r.returncode == 1 and os.path.exists(out)):
                failures.append("mutation %d: exit %d, %s" % (round_, r.returncode, r.stderr[-500:]))
                break
            if r.returncode == 0:
                listed = run(engine, "bank-list", out)
                if listed.returncode not in (0, 1):
                    failures.append("mutation %d listed: exit %d" % (round_, listed.returncode))
                    break
                os.remove(out)

    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
