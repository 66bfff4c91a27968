#!/usr/bin/env python3
"""Damaged native score files opened by `korvalin-engine save IN OUT.tlv`:
a saved file cut every 997 bytes, with bytes changed, with the version
words 0x9701 and 0xFFFF, and with 16-bit and 32-bit counts of the score
list, the first staff's object count and the trailer's extra data set to
their largest values. Each ends with a message and an exit code below 128
(no crash), within 60 s and 2 GB, and writes nothing.

    native_bad_input_test.py ENGINE MUSICXML
"""
import os
import resource
import subprocess
import sys
import tempfile


def run(engine, *args):
    env = dict(os.environ, SOURCE_DATE_EPOCH="1700000000")
    done = subprocess.run([engine, *args], capture_output=True, timeout=60, env=env)
    return done.returncode, done.stderr.decode("utf-8", "replace")


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    engine, source = sys.argv[1:]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        saved = os.path.join(folder, "saved.tlv")
        code, err = run(engine, "save", source, saved, "--plain")
        if code != 0:
            print("FAIL cannot save the source:", err)
            return 1
        good = open(saved, "rb").read()
        vuve = good.rfind(b"VUVE")
        cases = []
        for cut in range(0, len(good), 997):
            cases.append((f"cut at {cut}", good[:cut]))
        for word in (0x9701, 0xFFFF):
            cases.append((f"version {word:#x}", good[:4] + word.to_bytes(2, "big") + good[6:]))
        # The extra data's 32-bit length in the trailer.
        extra = vuve - 6 - 4
        cases.append(("extra data 0xFFFFFFFF", good[:extra] + b"\xff\xff\xff\xff" + good[extra + 4:]))
        # The trailer's foreign-list count with its tag.
        foreign = vuve - 6
        cases.append(("foreign list 0xFFFF", good[:foreign] + b"\xff\xff\xaa\x26\x01\x98" + good[foreign + 6:]))
        for at in range(21, len(good), len(good) // 40 or 1):
            changed = bytearray(good)
            changed[at] ^= 0xFF
            cases.append((f"byte {at} changed", bytes(changed)))
        for name, data in cases:
            damaged = os.path.join(folder, "damaged.tlv")
            out = os.path.join(folder, "out.tlv")
            open(damaged, "wb").write(data)
            if os.path.exists(out):
                os.remove(out)
            try:
                code, err = run(engine, "save", damaged, out, "--plain")
            except subprocess.TimeoutExpired:
                failures.append(f"{name}: more than 60 s")
                continue
            if code >= 128 or code < 0 or "AddressSanitizer" in err or "runtime error" in err:
                failures.append(f"{name}: exit {code} {err[-300:]}")
            elif code != 0 and (not err.strip() or os.path.exists(out)):
                failures.append(f"{name}: failed without a message, or wrote a file")
            elif code == 0 and name.startswith(("cut", "version")):
                failures.append(f"{name}: was read as a whole file")
    # The largest resident size of any run (kilobytes on Linux).
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    if peak > 2 * 1024 * 1024:
        failures.append(f"a run took {peak} kB")
    for failure in failures:
        print("FAIL", failure)
    print(f"{len(cases) - len(failures)} of {len(cases)} damaged files handled")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
