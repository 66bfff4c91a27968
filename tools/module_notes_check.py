#!/usr/bin/python3
"""Tracker modules opened by korvalin-engine and saved as MIDI, against the
modules themselves as libopenmpt reads them.

For every module the notes of the MIDI file (onset in sixteenth notes, key)
are matched with the cells that name a note along the order walk (forward
position jumps, pattern breaks and pattern delays taken, a row being a
sixteenth), and the MIDI file's length with libopenmpt's duration of the song (its
first subsong: the order list ends at its first end marker). The duration
of `MODULE.info.txt` (openmpt123 --info, which adds up every subsong) is
shown beside it when the file is there.

  module_notes_check.py --engine korvalin-engine [--min-f1 0.98]
                        [--max-length-error 0.05] [--render]
                        [--refused BROKEN ...] MODULE...

Each BROKEN module must fail with a message and a non-zero exit, and
leave no MIDI file.

Prints one line per module and exits 1 when a module misses a bound, 77
when libopenmpt or mido is missing.
"""
import argparse
import collections
import ctypes
import ctypes.util
import os
import subprocess
import sys
import tempfile

try:
    import mido
except ImportError:
    print("mido is missing")
    sys.exit(77)

NOTE, INSTRUMENT, VOLUME_EFFECT, EFFECT, VOLUME, PARAMETER = range(6)


def load_openmpt():
    name = ctypes.util.find_library("openmpt") or "libopenmpt.so.0"
    try:
        lib = ctypes.CDLL(name)
    except OSError:
        return None
    lib.openmpt_module_create_from_memory2.restype = ctypes.c_void_p
    lib.openmpt_module_create_from_memory2.argtypes = [
        ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
        ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.c_void_p, ctypes.c_void_p]
    lib.openmpt_module_destroy.argtypes = [ctypes.c_void_p]
    for f in ("get_num_orders", "get_num_channels"):
        getattr(lib, "openmpt_module_" + f).argtypes = [ctypes.c_void_p]
    lib.openmpt_module_get_order_pattern.argtypes = [ctypes.c_void_p, ctypes.c_int32]
    lib.openmpt_module_get_num_patterns.argtypes = [ctypes.c_void_p]
    lib.openmpt_module_get_pattern_num_rows.argtypes = [ctypes.c_void_p, ctypes.c_int32]
    lib.openmpt_module_get_pattern_row_channel_command.restype = ctypes.c_uint8
    lib.openmpt_module_get_pattern_row_channel_command.argtypes = [
        ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32, ctypes.c_int]
    lib.openmpt_module_format_pattern_row_channel_command.restype = ctypes.c_void_p
    lib.openmpt_module_format_pattern_row_channel_command.argtypes = [
        ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32, ctypes.c_int]
    lib.openmpt_free_string.argtypes = [ctypes.c_void_p]
    lib.openmpt_module_get_duration_seconds.restype = ctypes.c_double
    lib.openmpt_module_get_duration_seconds.argtypes = [ctypes.c_void_p]
    return lib


class Module:
    def __init__(self, lib, path):
        self.lib = lib
        data = open(path, "rb").read()
        self.buffer = ctypes.create_string_buffer(data, len(data))
        error = ctypes.c_int(0)
        self.mod = lib.openmpt_module_create_from_memory2(
            self.buffer, len(data), None, None, None, None, ctypes.byref(error), None, None)
        if not self.mod:
            raise ValueError("libopenmpt cannot read %s" % path)

    def close(self):
        self.lib.openmpt_module_destroy(self.mod)

    def value(self, pattern, row, channel, command):
        return self.lib.openmpt_module_get_pattern_row_channel_command(self.mod, pattern, row, channel, command)

    def letter(self, pattern, row, channel):
        p = self.lib.openmpt_module_format_pattern_row_channel_command(self.mod, pattern, row, channel, EFFECT)
        if not p:
            return ""
        text = ctypes.string_at(p).decode("latin-1").strip(" .")
        self.lib.openmpt_free_string(p)
        return text

    def duration(self):
        return self.lib.openmpt_module_get_duration_seconds(self.mod)

    def walk_notes(self):
        """(onset in rows, key) of every cell naming a note along the walk."""
        lib, mod = self.lib, self.mod
        orders = lib.openmpt_module_get_num_orders(mod)
        patterns = lib.openmpt_module_get_num_patterns(mod)
        channels = lib.openmpt_module_get_num_channels(mod)
        notes = []
        order, row, time = 0, 0, 0
        while 0 <= order < orders:
            pattern = lib.openmpt_module_get_order_pattern(mod, order)
            if pattern < 0 or pattern >= patterns:
                # Skip markers; the end marker ends the song.
                if pattern == 0xFFFF or pattern < 0:
                    break
                order += 1
                row = 0
                continue
            rows = lib.openmpt_module_get_pattern_num_rows(mod, pattern)
            if row >= rows:
                order, row = order + 1, 0
                continue
            jump, brk, delay = None, None, 0
            for c in range(channels):
                note = self.value(pattern, row, c, NOTE)
                if 1 <= note <= 120:
                    notes.append((time, note - 1))
                letter = self.letter(pattern, row, c)
                if not letter:
                    continue
                parameter = self.value(pattern, row, c, PARAMETER)
                if letter == "B" and parameter > order:
                    jump = parameter
                elif letter in ("C", "D") and self.is_break(letter):
                    brk = parameter
                elif letter in ("S", "E") and parameter >> 4 == 0xE:
                    delay = parameter & 15
            time += 1 + delay
            if jump is not None:
                order, row = jump, 0
            elif brk is not None:
                order, row = order + 1, brk if brk < rows else 0
            else:
                row += 1
        return notes

    def is_break(self, letter):
        # Pattern break is C in S3M and D in MOD; libopenmpt shows each
        # format's own letters.
        return letter == ("D" if self.mod_letters else "C")


def info_duration(module):
    """Seconds of the "Duration" line of openmpt123's facts, None without."""
    try:
        for line in open(module + ".info.txt", encoding="utf-8"):
            if line.startswith("Duration"):
                minutes, seconds = line.split(":", 1)[1].strip().split(":")
                return int(minutes) * 60 + float(seconds)
    except (OSError, ValueError):
        pass
    return None


def midi_notes(path):
    mid = mido.MidiFile(path)
    sixteenth = mid.ticks_per_beat / 4.0
    notes = []
    for track in mid.tracks:
        now = 0
        for m in track:
            now += m.time
            if m.type == "note_on" and m.velocity > 0:
                notes.append((round(now / sixteenth), m.note))
    return notes, mid.length


def f1(found, expected):
    a, b = collections.Counter(found), collections.Counter(expected)
    matched = sum((a & b).values())
    if not found or not expected:
        return 1.0 if found == expected else 0.0
    precision, recall = matched / len(found), matched / len(expected)
    return 0.0 if matched == 0 else 2 * precision * recall / (precision + recall)


def render_is_audible(engine, module, folder):
    wav = os.path.join(folder, "render.wav")
    run = subprocess.run([engine, "render", module, wav], capture_output=True, text=True)
    if run.returncode != 0 or not os.path.exists(wav):
        return False
    stat = subprocess.run(["sox", wav, "-n", "stat"], capture_output=True, text=True).stderr
    for line in stat.splitlines():
        if line.startswith("RMS     amplitude"):
            return float(line.split(":")[1]) > 1e-4
    return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    parser.add_argument("--min-f1", type=float, default=0.98)
    parser.add_argument("--max-length-error", type=float, default=0.05)
    parser.add_argument("--render", action="store_true")
    parser.add_argument("--refused", nargs="*", default=[])
    parser.add_argument("modules", nargs="+")
    args = parser.parse_args()
    lib = load_openmpt()
    if lib is None:
        print("libopenmpt is missing")
        return 77
    failed = False
    with tempfile.TemporaryDirectory() as folder:
        for module in args.refused:
            out = os.path.join(folder, "refused.mid")
            run = subprocess.run([args.engine, "save", module, out], capture_output=True, text=True)
            refused = run.returncode != 0 and run.stderr.strip() and not os.path.exists(out)
            print("%s: %s (%d) %s" % (os.path.basename(module), "refused" if refused else "NOT REFUSED",
                                      run.returncode, run.stderr.strip().splitlines()[0] if run.stderr.strip() else ""))
            failed = failed or not refused
        for module in args.modules:
            name = os.path.basename(module)
            out = os.path.join(folder, "out.mid")
            run = subprocess.run([args.engine, "save", module, out], capture_output=True, text=True)
            if run.returncode != 0:
                print("%s: save failed (%d): %s" % (name, run.returncode, run.stderr.strip()))
                failed = True
                continue
            found, length = midi_notes(out)
            reference = Module(lib, module)
            reference.mod_letters = module.lower().endswith(".mod")
            expected = reference.walk_notes()
            duration = reference.duration()
            reference.close()
            score = f1(found, expected)
            error = abs(length - duration) / duration if duration > 0 else 0.0
            line = "%s: F1=%.3f notes %d/%d length %.2fs/%.2fs (%.1f%%)" % (
                name, score, len(found), len(expected), length, duration, 100 * error)
            info = info_duration(module)
            if info is not None:
                line += " info %.2fs (%.1f%%)" % (info, 100 * abs(length - info) / info if info else 0.0)
            bad = score < args.min_f1 or error > args.max_length_error
            if args.render:
                audible = render_is_audible(args.engine, module, folder)
                line += " render %s" % ("audible" if audible else "SILENT")
                bad = bad or not audible
            print(line + (" FAIL" if bad else ""))
            failed = failed or bad
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
