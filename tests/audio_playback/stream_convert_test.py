#!/usr/bin/env python3
"""`korvalin-engine stream-convert` on a sox sine: one second of 1000 Hz at
48000 Hz, 16 bits, converted to 44100 Hz gives exactly 44179 frames (23
chunks of 2048 frames give 1885 each, the last 896 give 824) and, since
streams resample by the ratio of their 5-ms steps (220 for 239), a tone of
998.2 Hz; through 24 bits and back to 16 the samples are the same. Bad
input (a WAV claiming 2^31 frames, a rate of 0 or without a 5-ms step, a
stereo WAV, a temporary folder that takes no more bytes) fails with a
message and leaves no temporary file and no output. Skips (77) without sox
or numpy.

    stream_convert_test.py KORVALIN_ENGINE
"""
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

try:
    import numpy
except ImportError:
    print("numpy is missing: skipped")
    sys.exit(77)


def run(engine, arguments, work, file_limit=None):
    environment = dict(os.environ, HOME=work, TMPDIR=os.path.join(work, "tmp"))
    environment.pop("XDG_CONFIG_HOME", None)

    def limit():
        # A file-size limit stands for a full disk: writes past it fail.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (file_limit, file_limit))

    return subprocess.run([engine, "stream-convert"] + arguments, capture_output=True, text=True,
                          errors="replace", env=environment, cwd=work,
                          preexec_fn=limit if file_limit else None)


def temporary_files(work):
    found = []
    for folder, _, names in os.walk(os.path.join(work, "tmp")):
        found += [os.path.join(folder, n) for n in names if n.endswith(".tmp")]
    return found


def raw_samples(path):
    """The file's samples as sox reads them, 16-bit little-endian."""
    raw = subprocess.run(["sox", path, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", "-"],
                         capture_output=True, check=True).stdout
    return numpy.frombuffer(raw, dtype="<i2")


def sox_info(path, option):
    return subprocess.run(["sox", "--i", option, path], capture_output=True, text=True, check=True).stdout.strip()


def tone(samples, rate):
    data = samples.astype(float) - samples.mean()
    padded = 1 << 20  # bins of 0.04 Hz at 44100 Hz
    power = numpy.abs(numpy.fft.rfft(data * numpy.hanning(len(data)), padded)) ** 2
    frequencies = numpy.fft.rfftfreq(padded, 1.0 / rate)
    return frequencies[numpy.argmax(power)]


def mono_wave_header(rate, bits, data_bytes, channels=1):
    block = channels * bits // 8
    return (b"RIFF" + struct.pack("<I", 36 + data_bytes) + b"WAVE" + b"fmt " +
            struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * block, block, bits) +
            b"data" + struct.pack("<I", data_bytes))


def check_conversion(engine, work, failures):
    sine = os.path.join(work, "sine.wav")
    subprocess.run(["sox", "-D", "-n", "-r", "48000", "-b", "16", "-c", "1", sine, "synth", "1", "sine", "1000", "vol", "0.5"],
                   check=True)
    out16 = os.path.join(work, "out16.wav")
    result = run(engine, [sine, out16, "44100", "16"], work)
    if result.returncode != 0:
        failures.append("44100 16: %d %r" % (result.returncode, result.stderr))
        return
    if (sox_info(out16, "-r"), sox_info(out16, "-b"), sox_info(out16, "-c")) != ("44100", "16", "1"):
        failures.append("the 16-bit output is not 44100 Hz, 16 bits, mono")
    samples = raw_samples(out16)
    if len(samples) != 23 * 1885 + 824:
        failures.append("%d frames, not 44179" % len(samples))
    frequency = tone(samples, 44100)
    if abs(frequency - 998.2) > 0.3:
        failures.append("the tone is %.2f Hz, not 998.2" % frequency)

    out24 = os.path.join(work, "out24.wav")
    back16 = os.path.join(work, "back16.wav")
    for arguments in ([sine, out24, "44100", "24"], [out24, back16, "44100", "16"]):
        result = run(engine, arguments, work)
        if result.returncode != 0:
            failures.append("%s: %d %r" % (" ".join(arguments[2:]), result.returncode, result.stderr))
            return
    if sox_info(out24, "-b") != "24":
        failures.append("the 24-bit output has %s bits" % sox_info(out24, "-b"))
    if not numpy.array_equal(raw_samples(back16), samples):
        failures.append("through 24 bits and back the samples differ")
    if temporary_files(work):
        failures.append("temporary files left: %r" % temporary_files(work))


def check_bad_input(engine, work, failures):
    sine = os.path.join(work, "sine.wav")
    claims = os.path.join(work, "claims.wav")
    with open(claims, "wb") as f:
        f.write(mono_wave_header(8000, 8, 0x80000000) + bytes(range(100)))
    stereo = os.path.join(work, "stereo.wav")
    with open(stereo, "wb") as f:
        f.write(mono_wave_header(44100, 16, 400, channels=2) + bytes(400))
    out = os.path.join(work, "kept.wav")
    cases = [
        ("a WAV claiming 2^31 frames", [claims, out, "44100", "16"], 1, "truncated", None),
        ("a stereo WAV", [stereo, out, "44100", "16"], 1, "mono", None),
        ("a missing WAV", [os.path.join(work, "none.wav"), out, "44100", "16"], 1, "can't open", None),
        ("a rate of 0", [sine, out, "0", "16"], 2, "usage", None),
        ("a rate without a 5-ms step", [sine, out, "50", "16"], 1, "Can't convert", None),
        ("a depth of 12 bits", [sine, out, "44100", "12"], 2, "usage", None),
        ("a full temporary folder", [sine, out, "44100", "16"], 1, "write error", 65536),
    ]
    for name, arguments, code, message, file_limit in cases:
        with open(out, "wb") as f:
            f.write(b"earlier")
        result = run(engine, arguments, work, file_limit)
        if result.returncode != code:
            failures.append("%s: exit %d, not %d (%r)" % (name, result.returncode, code, result.stderr))
        if message.lower() not in result.stderr.lower():
            failures.append("%s: no message with %r: %r" % (name, message, result.stderr))
        with open(out, "rb") as f:
            if f.read() != b"earlier":
                failures.append("%s: the existing output was changed" % name)
        if temporary_files(work):
            failures.append("%s: temporary files left: %r" % (name, temporary_files(work)))


def main():
    engine = os.path.abspath(sys.argv[1])
    if not shutil.which("sox"):
        print("sox is missing: skipped")
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as work:
        os.mkdir(os.path.join(work, "tmp"))
        check_conversion(engine, work, failures)
        check_bad_input(engine, work, failures)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
