#!/usr/bin/python3
"""Makes the spectrum test's frame and its reference magnitudes: a plucked
string from sox (110 Hz, 44100 Hz, 16 bits), 1024 samples from its 256th,
as floats (sample / 32768), and numpy's rfft magnitudes of that frame.

    /usr/bin/python3 tools/make_spectrum_fixture.py tests/fixtures/virtual
writes pluck-frame.txt and pluck-frame-rfft.txt there, one number a line."""
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

folder = sys.argv[1]
with tempfile.TemporaryDirectory() as tmp:
    path = os.path.join(tmp, "pluck.wav")
    subprocess.run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "1", path, "synth", "0.1", "pluck", "110"],
                   check=True)
    with wave.open(path) as w:
        pcm = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
frame = pcm[256:256 + 1024].astype(np.float64) / 32768.0
magnitudes = np.abs(np.fft.rfft(frame))
with open(os.path.join(folder, "pluck-frame.txt"), "w") as f:
    f.writelines(f"{v:.9g}\n" for v in frame)
with open(os.path.join(folder, "pluck-frame-rfft.txt"), "w") as f:
    f.writelines(f"{v:.9g}\n" for v in magnitudes)
