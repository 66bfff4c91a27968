"""korvalin-engine vi-pluck: a plucked string of a six-string preset sounds
its open frequency and the octave at fret 12 within 5 cents, its
fundamental falls 20 dB in 3 s with decay 0, a harder pluck is louder, two
runs write the same bytes, and strings, frets and strengths the preset or
the model lacks give a silent file or a clamped pluck instead of a crash."""
import json
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

ENGINE = sys.argv[1]
failures = []
OPEN = [82.41, 110.0, 146.83, 196.0, 246.94, 329.63]
RATE = 44100


def run(*args):
    return subprocess.run([ENGINE, *args], capture_output=True, text=True, timeout=120)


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


def physical(tmp, name, decay, frets=13, strings=OPEN):
    described = {}
    for i, frequency in enumerate(strings):
        s = {"emptyfreq": frequency, "lengthincm": 64.8, "decay": decay, "volume": 1.0, "soundsharpness": 0.5,
             "traitdensity": 0.25, "traitroughness": 0.1}
        for k in range(64):
            s[f"harmotable.{k}"] = 1.0 / (k + 1)
        s["nbfrets"] = frets
        if frets:
            s["frets"] = [2 ** (-j / 12) for j in range(frets)]
        described[str(i)] = s
    row = {"nbMics": len(strings), "MIC_": {str(i): {"position": 0.1, "volume": 1.0} for i in range(len(strings))}}
    return make(tmp, name, {
        "IPHY": {
            "BODY": {"isSimplifiedBody": 0, "name": "Test", "volume": 0.8, "sympathyPower": 0.2, "sympathyDecay": 1.0,
                     "sympathySharpness": 1.0, "sympathyDetune": 0.002, "nbeq": 5,
                     "equalizer": [0.0, 0.0, 78.0, 0.5, 5000.0, 0.6666667, 15000.0, 0.5, 22000.0, 0.0]},
            "STGS": {"isSimplifiedStrings": 0, "stringSetName": "Test", "nbStrings": len(strings), "STRG": described},
            "MICS": {"isSimplifiedMicrophones": 0, "MROW": {"0": {**row}}},
        },
        "ADDS": {},
    })


def level(strength):
    return {"prelength": 1.0, "preimpulseratio": 1.0, "prevolume": 0.3 * strength + 0.1, "bodyharmotilt": 0.5,
            "harmopower": strength, "harmolen": 2.0, "harmosustainratio": 0.5, "randompower": 0.1 * strength,
            "randomlen": 1.0, "randomsustainratio": 0.3}


def samples(path):
    with wave.open(path) as w:
        check(w.getnchannels() == 1 and w.getsampwidth() == 2 and w.getframerate() == RATE,
              f"{path}: a mono 16-bit 44100-Hz WAV")
        return np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64)


def spectrum_at(x, t, span=0.2):
    """The magnitude spectrum of a Hann-windowed span centred on t seconds,
    zero-padded eight times."""
    n = int(span * RATE)
    start = int(round((t - span / 2) * RATE))
    segment = x[start:start + n] * np.hanning(n)
    return np.abs(np.fft.rfft(segment, 8 * n)), np.fft.rfftfreq(8 * n, 1 / RATE)


def fundamental(x, expected):
    """The strongest peak within 10 % of the expected frequency, refined by
    a parabola through the log magnitudes, over a second of sound."""
    power, bins = spectrum_at(x, 0.7, 1.0)
    band = np.where((bins > expected * 0.9) & (bins < expected * 1.1), power, 0)
    k = int(np.argmax(band))
    a, b, c = np.log(power[k - 1:k + 2] + 1e-12)
    return (k + 0.5 * (a - c) / (a - 2 * b + c)) * (bins[1] - bins[0])


def amplitude(x, frequency, t):
    power, bins = spectrum_at(x, t)
    return power[(bins > frequency * 0.9) & (bins < frequency * 1.1)].max()


def cents(measured, expected):
    return 1200 * np.log2(measured / expected)


with tempfile.TemporaryDirectory() as tmp:
    playing = make(tmp, "play.vpl", {"PLAY": {"STRM": {"0": level(0.05), "127": level(1.0)},
                                              "strumMinDistance": 5.0, "strumMaxDistance": 15.0, "slapsize": 256,
                                              "startMute": 0.0, "stopMute": 0.9, "volMicRow1": 1.0, "ambiantMic": 0}})
    ringing = physical(tmp, "ringing.vph", 0.5)
    lasting = physical(tmp, "lasting.vph", 0.0)

    for string, frequency in enumerate(OPEN):
        # Every open string; the octave on the lowest and the highest.
        for fret, expected in ((0, frequency), (12, 2 * frequency))[:2 if string in (0, 5) else 1]:
            out = os.path.join(tmp, f"s{string}f{fret}.wav")
            done = run("vi-pluck", ringing, playing, str(string), str(fret), "0.8", "1500", out)
            check(done.returncode == 0, f"string {string} fret {fret}: {done.stderr}")
            if done.returncode != 0:
                continue
            x = samples(out)
            check(len(x) == 1500 * RATE // 1000, f"string {string} fret {fret}: 1.5 s of sound")
            error = cents(fundamental(x, expected), expected)
            check(abs(error) <= 5, f"string {string} fret {fret}: {error:+.2f} cents from {expected} Hz")

        if string not in (0, 3, 5):
            continue
        out = os.path.join(tmp, f"lasting{string}.wav")
        done = run("vi-pluck", lasting, playing, str(string), "0", "0.8", "3400", out)
        check(done.returncode == 0, f"decay 0, string {string}: {done.stderr}")
        if done.returncode == 0:
            x = samples(out)
            fall = 20 * np.log10(amplitude(x, frequency, 0.2) / amplitude(x, frequency, 3.2))
            check(abs(fall - 20) <= 2, f"decay 0, string {string}: the fundamental falls {fall:.2f} dB in 3 s")

    # Harder is louder; the same request makes the same bytes.
    peaks = {}
    for strength in ("0.2", "1"):
        out = os.path.join(tmp, f"strength{strength}.wav")
        done = run("vi-pluck", ringing, playing, "2", "3", strength, "500", out)
        check(done.returncode == 0, f"strength {strength}: {done.stderr}")
        peaks[strength] = np.abs(samples(out)).max() if done.returncode == 0 else 0
    check(peaks["1"] > peaks["0.2"] > 0, f"peaks by strength: {peaks}")
    again = os.path.join(tmp, "again.wav")
    run("vi-pluck", ringing, playing, "2", "3", "1", "500", again)
    with open(again, "rb") as a, open(os.path.join(tmp, "strength1.wav"), "rb") as b:
        check(a.read() == b.read(), "two runs write the same file")

    # Strengths outside 0 .. 1 play as the nearest end, with a note.
    for asked, kept in (("5", "1"), ("-1", "0")):
        out, reference = os.path.join(tmp, f"asked{asked}.wav"), os.path.join(tmp, f"strength{kept}.wav")
        done = run("vi-pluck", ringing, playing, "2", "3", asked, "500", out)
        if kept == "0":
            run("vi-pluck", ringing, playing, "2", "3", kept, "500", reference)
        check(done.returncode == 0 and "strength" in done.stderr, f"strength {asked}: {done.stderr!r}")
        with open(out, "rb") as a, open(reference, "rb") as b:
            check(a.read() == b.read(), f"strength {asked} plays as {kept}")

    # What the preset lacks plays nothing: a silent file and the reason.
    fretless = physical(tmp, "fretless.vph", 0.5, frets=0)
    silent = {
        "a fret past the last": (ringing, "0", "13"),
        "a string past the count": (ringing, "6", "0"),
        "a string without frets": (fretless, "1", "0"),
    }
    for what, (preset, string, fret) in silent.items():
        out = os.path.join(tmp, "silent.wav")
        done = run("vi-pluck", preset, playing, string, fret, "0.8", "200", out)
        check(done.returncode == 0 and "nothing plays" in done.stderr, f"{what}: {done.returncode} {done.stderr!r}")
        if done.returncode == 0:
            x = samples(out)
            check(len(x) == 200 * RATE // 1000 and not x.any(), f"{what}: 0.2 s of silence")

    # A string too low for a loop stays silent, reported, beside the others.
    low = physical(tmp, "low.vph", 0.5, strings=[0.5, 110.0])
    out = os.path.join(tmp, "low.wav")
    done = run("vi-pluck", low, playing, "0", "0", "0.8", "200", out)
    check(done.returncode == 0 and "cannot be played" in done.stderr and not samples(out).any(),
          f"an open string of 0.5 Hz: {done.stderr!r}")
    done = run("vi-pluck", low, playing, "1", "0", "0.8", "200", out)
    check(done.returncode == 0 and samples(out).any(), f"its neighbour still plays: {done.stderr!r}")

    # Refused: a message, an exit code, and the file already there kept.
    kept = os.path.join(tmp, "kept.wav")
    refused = {
        "a length of 0 ms": ([ringing, playing, "0", "0", "0.5", "0", kept], 2),
        "a length of ten hours": ([ringing, playing, "0", "0", "0.5", "36000000", kept], 2),
        "a negative fret": ([ringing, playing, "0", "-1", "0.5", "100", kept], 2),
        "a negative string": ([ringing, playing, "-1", "0", "0.5", "100", kept], 2),
        "a strength that is not a number": ([ringing, playing, "0", "0", "loud", "100", kept], 2),
        "a strength that is not finite": ([ringing, playing, "0", "0", "nan", "100", kept], 2),
        "presets in the wrong places": ([playing, ringing, "0", "0", "0.5", "100", kept], 2),
        "too few arguments": ([ringing, playing, "0", "0", "0.5", kept], 2),
        "a missing preset": ([os.path.join(tmp, "missing.vph"), playing, "0", "0", "0.5", "100", kept], 1),
    }
    for what, (args, code) in refused.items():
        with open(kept, "wb") as f:
            f.write(b"keep")
        done = run("vi-pluck", *args)
        check(done.returncode == code and done.stderr, f"{what}: exit {done.returncode}, {done.stderr!r}")
        with open(kept, "rb") as f:
            check(f.read() == b"keep", f"{what}: the existing file is kept")

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
