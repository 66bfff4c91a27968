#!/usr/bin/env python3
"""Live playback through the device, as a user's first start meets it.

1. `korvalin-engine play` of a score into the capture device gives, after
   the device's first silent buffers (4 buffers of 75 steps of 220 stereo
   16-bit frames), exactly the samples `korvalin-engine render` writes, and
   nothing more: a second play captures the same bytes.
2. `korvalin -c -play -format NONE` of a PDF on ALSA's null device plays to
   the end and exits 0 without a sound card.
3. An unknown KORVALIN_AUDIO names itself and plays nothing; an
   unwritable capture file fails the play with its message.

Skips (77) without the general-MIDI bank.

    live_play_test.py KORVALIN_ENGINE SCORE.xml KORVALIN PDF
"""
import os
import sys
import tempfile
import wave

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from fresh_home import run  # noqa: E402

SILENT_BYTES = 4 * 75 * 220 * 4


def frames(path):
    with wave.open(path) as w:
        return w.getparams(), w.readframes(w.getnframes())


def run_with(program, arguments, home, audio):
    saved = os.environ.get("KORVALIN_AUDIO")
    os.environ["KORVALIN_AUDIO"] = audio
    try:
        return run(program, arguments, home)
    finally:
        if saved is None:
            del os.environ["KORVALIN_AUDIO"]
        else:
            os.environ["KORVALIN_AUDIO"] = saved


def main(argv):
    engine, score, korvalin, pdf = argv[1:5]
    failures = []
    with tempfile.TemporaryDirectory() as home:
        rendered, captured = os.path.join(home, "render.wav"), os.path.join(home, "capture.wav")
        result = run(engine, ["render", score, rendered], home)
        if result.returncode != 0:
            if "bank" in result.stderr.lower() or "Can't init the music." in result.stderr:
                print("no general-MIDI bank: %s" % result.stderr.strip())
                return 77
            print("FAIL: render: %d %r" % (result.returncode, result.stderr))
            return 1
        result = run_with(engine, ["play", score], home, "capture:" + captured)
        if result.returncode != 0 or not os.path.exists(captured):
            failures.append("play into the capture: %d %r" % (result.returncode, result.stderr))
        else:
            (r_params, r), (c_params, c) = frames(rendered), frames(captured)
            if r_params[:3] != c_params[:3]:
                failures.append("the capture is %r, the render %r" % (c_params[:3], r_params[:3]))
            if any(c[:SILENT_BYTES]):
                failures.append("the device's first buffers are not silent")
            body = c[SILENT_BYTES:SILENT_BYTES + len(r)]
            if body != r:
                first = next((i for i in range(min(len(body), len(r))) if body[i] != r[i]), min(len(body), len(r)))
                failures.append("the capture differs from the render at byte %d of %d (captured %d)"
                                % (first, len(r), len(body)))
            if len(c) != SILENT_BYTES + len(r):
                failures.append("the capture holds %d bytes, the render and the lead-in %d"
                                % (len(c), SILENT_BYTES + len(r)))
            print("render %d bytes, capture %d bytes after %d silent" % (len(r), len(c) - SILENT_BYTES, SILENT_BYTES))
            again = os.path.join(home, "capture-again.wav")
            result = run_with(engine, ["play", score], home, "capture:" + again)
            if result.returncode != 0 or not os.path.exists(again) or frames(again) != (c_params, c):
                failures.append("a second play captures other bytes: %d, %d against %d bytes"
                                % (result.returncode, len(frames(again)[1]) if os.path.exists(again) else -1, len(c)))

        result = run_with(korvalin, ["-c", "-play", "-format", "NONE", pdf], home, "alsa:null")
        if result.returncode != 0 or "Korvalin is playing" not in result.stdout + result.stderr:
            failures.append("korvalin -c -play on ALSA's null device: %d %r" % (result.returncode, result.stderr[-500:]))

        result = run_with(engine, ["play", score], home, "pulse")
        if "unknown audio output \"pulse\"" not in result.stderr or result.returncode != 0:
            failures.append("an unknown back-end: %d %r" % (result.returncode, result.stderr[-500:]))
        result = run_with(engine, ["play", score], home, "capture:" + os.path.join(home, "no", "such", "c.wav"))
        if result.returncode == 0 or "Impossible to initialize digital output" not in result.stderr \
                or "No such file or directory" not in result.stderr:
            failures.append("an unwritable capture file: %d %r" % (result.returncode, result.stderr[-500:]))
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
