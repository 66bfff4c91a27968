"""korvalin-engine vi-body: the impulse of a preset's body as a float WAV
that sox reads, its spectrum following the printed gain table in
third-octave bands, the same bytes on every run, the rate honoured, and
bad presets and options refused without a file left behind."""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import numpy as np

ENGINE = sys.argv[1]
failures = []

if not shutil.which("soxi"):
    print("soxi is missing")
    sys.exit(77)


def run(*args):
    return subprocess.run([ENGINE, *args], capture_output=True, text=True, timeout=60)


def check(condition, what):
    if not condition:
        failures.append(what)


def make(tmp, name, description):
    path = os.path.join(tmp, name)
    with open(path + ".json", "w") as f:
        json.dump(description, f)
    made = run("vi-make", path + ".json", path)
    check(made.returncode == 0, f"vi-make {name}: {made.stderr}")
    return path


def body_preset(tmp, name, equalizer, spectrum=None):
    body = {"isSimplifiedBody": 0, "name": name, "nbeq": len(equalizer) // 2, "equalizer": equalizer}
    if spectrum is not None:
        body["SPEC"] = spectrum
    return make(tmp, name + ".vph", {"IPHY": {"BODY": body}, "ADDS": {}})


def float_wav(path):
    """The format fields and samples of a WAV, read chunk by chunk."""
    with open(path, "rb") as f:
        data = f.read()
    fmt, samples, pos = None, None, 12
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            samples = np.frombuffer(body, dtype="<f4").astype(np.float64)
        pos += 8 + size + (size & 1)
    return fmt, samples


def band_levels(impulse, gains):
    """Impulse energy and mean square gain, in dB, in the third-octave bands
    from 100 Hz to 10 kHz."""
    power = np.abs(np.fft.rfft(impulse)) ** 2
    bins = np.fft.rfftfreq(len(impulse), 1 / 44100)
    energy, gain = [], []
    for k in range(21):
        centre = 100 * 2 ** (k / 3)
        low, high = centre * 2 ** (-1 / 6), centre * 2 ** (1 / 6)
        energy.append(10 * np.log10(power[(bins >= low) & (bins < high)].sum() + 1e-30))
        table = gains[(gains[:, 0] >= low) & (gains[:, 0] < high), 1]
        gain.append(10 * np.log10((table ** 2).mean() + 1e-30))
    return np.array(energy), np.array(gain)


def soxi(flag, path):
    return subprocess.run(["soxi", flag, path], capture_output=True, text=True).stdout.strip()


STANDARD = [0.0, 0.0, 78.0, 0.5, 5000.0, 0.6666667, 15000.0, 0.5, 22000.0, 0.0]
FALLING = [0.0, 0.0, 200.0, 1.0, 2000.0, 0.7, 8000.0, 0.4, 22000.0, 0.0]

with tempfile.TemporaryDirectory() as tmp:
    playing = make(tmp, "slap.vpl", {"PLAY": {"slapsize": 256, "slappower": 0.4, "slapsharpness": 0.6}})

    # The impulse's spectrum follows the gains the body printed.
    for name, equalizer in (("Standard", STANDARD), ("Falling", FALLING)):
        physical = body_preset(tmp, name, equalizer)
        out, gains = os.path.join(tmp, name + ".wav"), os.path.join(tmp, name + ".txt")
        done = run("vi-body", physical, playing, out, "--gain", gains)
        check(done.returncode == 0, f"vi-body {name}: {done.stderr}")
        if done.returncode != 0:
            continue
        check("slap 256" in done.stdout, f"{name}: the slap table of the playing mode ({done.stdout})")
        check(soxi("-r", out) == "44100" and soxi("-c", out) == "1" and soxi("-s", out) == "8192",
              f"{name}: sox reads a mono 44100-Hz impulse of 8192 samples")
        check(soxi("-e", out) == "Floating Point PCM" and soxi("-b", out) == "32", f"{name}: 32-bit float")
        fmt, impulse = float_wav(out)
        table = np.loadtxt(gains)
        check(fmt[0] == 3 and len(impulse) == 8192, f"{name}: format {fmt}")
        check(table.shape == (8193, 2) and table[0, 0] == 0 and abs(table[-1, 0] - 22050) < 1e-3,
              f"{name}: a gain for every bin from 0 to 22050 Hz")
        check(abs(np.max(np.abs(impulse[:4095])) - 1) < 1e-6, f"{name}: the impulse peaks at 1")
        energy, gain = band_levels(impulse, table)
        r = np.corrcoef(energy, gain)[0, 1]
        check(r >= 0.9, f"{name}: band levels correlate {r:.3f}")

        # Another process makes the same bytes.
        again = run("vi-body", physical, playing, out + "2", "--gain", gains + "2")
        with open(out, "rb") as a, open(out + "2", "rb") as b:
            check(a.read() == b.read(), f"{name}: two runs write the same impulse")
        with open(gains, "rb") as a, open(gains + "2", "rb") as b:
            check(a.read() == b.read(), f"{name}: two runs write the same gains")

    standard = os.path.join(tmp, "Standard.vph")
    slow = os.path.join(tmp, "slow.wav")
    done = run("vi-body", standard, playing, slow, "--rate", "22050")
    check(done.returncode == 0 and soxi("-r", slow) == "22050" and soxi("-s", slow) == "4096",
          f"--rate 22050: {done.stderr}")

    # Hostile presets the body still prepares.
    hostile = {
        "three spectrum values": (STANDARD, {"IRSpectrumsize": 3, "IRSpectrum": [1.0, 0.5, 0.2]}, 2),
        "no spectrum values": (STANDARD, {"IRSpectrumsize": 0}, 8192),
        "fewer values than told": (STANDARD, {"IRSpectrumsize": 1025, "IRSpectrum": [1.0, 0.5]}, 1024),
        "points out of order": ([5000.0, 1.0, 100.0, 0.5, 20000.0, 0.2, 0.0, 1.0], None, 8192),
        "points at one frequency": ([1000.0, 0.1, 1000.0, 0.9, 1000.0, 0.5], None, 8192),
    }
    for what, (equalizer, spectrum, length) in hostile.items():
        physical = body_preset(tmp, "Hostile", equalizer, spectrum)
        out = os.path.join(tmp, "hostile.wav")
        done = run("vi-body", physical, playing, out)
        check(done.returncode == 0 and f"impulse {length} " in done.stdout, f"{what}: {done.stdout} {done.stderr}")

    huge = make(tmp, "huge.vpl", {"PLAY": {"slapsize": 1000000}})
    done = run("vi-body", standard, huge, os.path.join(tmp, "huge.wav"))
    check(done.returncode == 0 and "slap 8192" in done.stdout, f"slapsize 10^6 is cut to the impulse: {done.stdout}")

    # Refused: a message, an exit code, and the file already there kept.
    kept = os.path.join(tmp, "kept.wav")
    refused = {
        "a spectrum of 2^16 + 7 values": (
            [body_preset(tmp, "Huge", STANDARD, {"IRSpectrumsize": 65543, "IRSpectrum": [1.0]}), playing, kept], 1),
        "a missing preset": ([os.path.join(tmp, "missing.vph"), playing, kept], 1),
        "a playing mode that is not one": ([standard, os.path.join(tmp, "Falling.txt").replace(".txt", ".vpl"), kept],
                                           1),
        "a rate of 0": ([standard, playing, kept, "--rate", "0"], 2),
        "a rate that is not a number": ([standard, playing, kept, "--rate", "fast"], 2),
        "--gain without its file": ([standard, playing, kept, "--gain"], 2),
        "an unknown option": ([standard, playing, kept, "--loud", "1"], 2),
        "presets in the wrong places": ([playing, standard, kept], 2),
        "too few arguments": ([standard, playing], 2),
    }
    for what, (args, code) in refused.items():
        with open(kept, "wb") as f:
            f.write(b"keep")
        done = run("vi-body", *args)
        check(done.returncode == code and done.stderr, f"{what}: exit {done.returncode}, {done.stderr!r}")
        with open(kept, "rb") as f:
            check(f.read() == b"keep", f"{what}: the existing file is kept")
    done = run("vi-body", standard, playing, os.path.join(tmp, "no-folder", "out.wav"))
    check(done.returncode == 1 and done.stderr, "an output in a missing folder")

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
