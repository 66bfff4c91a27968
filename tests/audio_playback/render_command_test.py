#!/usr/bin/env python3
"""`korvalin-engine render` as a user's first start meets it, with a fresh
HOME: Dichterliebe01 with the general-MIDI bank made from TimGM6mb is a
44100-Hz, 2-channel, 16-bit WAV as soxi reads it, as long as its music (the
last note-off of `korvalin-engine events`) plus at most 4 s; sox stat finds
sound and no full-scale sample; two renders are byte-identical; --level 32
has half the RMS of --level 64 (within 10 %); other formats keep their
depth and channels, and their rate up to 44100 Hz or at 16 bits; a
96000-Hz 16-bit render is the 44100-Hz render resampled (sox takes it
back to 44100 Hz: the same length, correlation above 0.99); wrong arguments, a missing score and an
unwritable output fail with their exit codes and leave no file; a score that
plays longer than a day (DayLongRepeats.xml beside SCORE) is refused at once,
as WAV and through the save as OGG, with a message and no file. Skips (77)
without sox or without the bank.

    render_command_test.py KORVALIN_ENGINE SCORE.xml
"""
import filecmp
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from fresh_home import run  # noqa: E402
from sound_files import missing_requirement, raw_samples, soxi, stat  # noqa: E402


def music_seconds(engine, score, home):
    result = run(engine, ["events", score], home)
    ends = [int(line.split()[2]) for line in result.stdout.splitlines() if line.startswith("off ")]
    return max(ends) / 1000.0 if result.returncode == 0 and ends else None


def render(engine, score, home, name, options=()):
    out = os.path.join(home, name)
    result = run(engine, ["render", score, out] + list(options), home)
    return out, result


def check_default_render(engine, score, home, failures):
    first, result = render(engine, score, home, "first.wav")
    if result.returncode != 0:
        failures.append("render: %d %r" % (result.returncode, result.stderr))
        return None
    shape = (soxi(first, "-r"), soxi(first, "-c"), soxi(first, "-b"))
    if shape != ("44100", "2", "16"):
        failures.append("the render is %s Hz, %s channels, %s bits" % shape)
    music = music_seconds(engine, score, home)
    length = float(soxi(first, "-D"))
    if music is None or not music <= length <= music + 4:
        failures.append("the render lasts %.2f s for %s s of music" % (length, music))
    figures = stat(first)
    if figures.get("RMS     amplitude", 0) < 0.002:
        failures.append("the render is silent: %r" % figures)
    if max(figures.get("Maximum amplitude", 1), -figures.get("Minimum amplitude", -1)) >= 0.9999:
        failures.append("the render reaches full scale: %r" % figures)
    second, result = render(engine, score, home, "second.wav")
    if result.returncode != 0 or not filecmp.cmp(first, second, shallow=False):
        failures.append("two renders differ")
    return first


def check_levels(engine, score, home, default, failures):
    quiet, result = render(engine, score, home, "quiet.wav", ["--level", "32"])
    if result.returncode != 0:
        failures.append("--level 32: %d %r" % (result.returncode, result.stderr))
        return
    loud = stat(default)["RMS     amplitude"]
    half = stat(quiet)["RMS     amplitude"]
    if abs(half / loud - 0.5) > 0.05:
        failures.append("--level 32 gives %.3f of the RMS of --level 64" % (half / loud))


def check_formats(engine, score, home, failures):
    # Above 44100 Hz only 16-bit samples are resampled to the rate asked;
    # deeper samples are written at the 44100 Hz they were rendered at.
    for rate, bits, channels, written in (("96000", "24", "1", "44100"), ("22050", "8", "2", "22050"),
                                          ("48000", "32", "6", "44100"), ("96000", "16", "9", "96000"),
                                          ("48000", "16", "2", "48000")):
        out, result = render(engine, score, home, "f%s-%s-%s.wav" % (rate, bits, channels),
                             ["--rate", rate, "--bits", bits, "--channels", channels])
        if result.returncode != 0:
            failures.append("%s Hz %s bits %s channels: %d %r" % (rate, bits, channels, result.returncode,
                                                                   result.stderr))
            continue
        shape = (soxi(out, "-r"), soxi(out, "-b"), soxi(out, "-c"))
        if shape != (written, bits, channels):
            failures.append("asked %s Hz %s bits %s channels, got %s" % (rate, bits, channels, shape))
        os.unlink(out)


def check_resampled(engine, score, home, default, failures):
    high, result = render(engine, score, home, "high.wav", ["--rate", "96000", "--bits", "16"])
    if result.returncode != 0:
        failures.append("96000 Hz: %d %r" % (result.returncode, result.stderr))
        return
    length, expected = float(soxi(high, "-D")), float(soxi(default, "-D"))
    if soxi(high, "-r") != "96000" or abs(length - expected) > 0.001:
        failures.append("the 96000-Hz render is %s Hz, %.4f s against %.4f s" % (soxi(high, "-r"), length, expected))
    try:
        import numpy
    except ImportError:
        return
    back = numpy.frombuffer(raw_samples(high, "-r", "44100"), dtype="<i2").astype(float)
    ours = numpy.frombuffer(raw_samples(default), dtype="<i2").astype(float)
    n = min(len(back), len(ours))
    correlation = numpy.corrcoef(back[:n], ours[:n])[0, 1]
    if correlation < 0.99:
        failures.append("the 96000-Hz render taken back to 44100 Hz correlates at %.4f with the 44100-Hz one"
                        % correlation)
    os.unlink(high)


def check_bad_input(engine, score, home, failures):
    out = os.path.join(home, "bad.wav")
    for arguments in (["render"], ["render", score], ["render", score, out, "--level"],
                      ["render", score, out, "--level", "129"], ["render", score, out, "--rate", "44000"],
                      ["render", score, out, "--bits", "12"], ["render", score, out, "--channels", "10"],
                      ["render", score, out, "--tempo", "2"]):
        result = run(engine, arguments, home)
        if result.returncode != 2 or "usage" not in result.stderr or os.path.exists(out):
            failures.append("%s: %d %r" % (arguments[2:], result.returncode, result.stderr))
    broken = os.path.join(home, "broken.xml")
    with open(broken, "w") as f:
        f.write("<score-partwise><part-list>")
    for source in (os.path.join(home, "missing.xml"), broken):
        result = run(engine, ["render", source, out], home)
        if result.returncode != 1 or os.path.exists(out):
            failures.append("%s: %d %r" % (os.path.basename(source), result.returncode, result.stderr))
    unwritable = os.path.join(home, "no-such-folder", "a.wav")
    result = run(engine, ["render", score, unwritable], home)
    if result.returncode != 1 or os.path.exists(unwritable):
        failures.append("an unwritable output: %d %r" % (result.returncode, result.stderr))
    kept = os.path.join(home, "kept.wav")
    with open(kept, "wb") as f:
        f.write(b"the user's file")
    run(engine, ["render", broken, kept], home)
    with open(kept, "rb") as f:
        if f.read() != b"the user's file":
            failures.append("a failed render overwrote the output")


def check_day_long(engine, score, home, failures):
    day_long = os.path.join(os.path.dirname(score), "DayLongRepeats.xml")
    for command, name in (("render", "day.wav"), ("save", "day.ogg")):
        out = os.path.join(home, name)
        started = time.monotonic()
        result = run(engine, [command, day_long, out], home)
        seconds = time.monotonic() - started
        if result.returncode != 1 or "longer than the 86400 s" not in result.stderr or os.path.exists(out) \
                or seconds > 30:
            failures.append("a day-long score %s as %s: %d in %.1f s %r"
                            % (command, name, result.returncode, seconds, result.stderr[-300:]))


def main():
    engine, score = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    missing = missing_requirement(engine, tools=("sox", "soxi"))
    if missing:
        print(missing + ": skipped")
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as home:
        default = check_default_render(engine, score, home, failures)
        if default:
            check_levels(engine, score, home, default, failures)
            check_resampled(engine, score, home, default, failures)
        check_formats(engine, score, home, failures)
        check_bad_input(engine, score, home, failures)
        check_day_long(engine, score, home, failures)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
