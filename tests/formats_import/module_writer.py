#!/usr/bin/python3
"""Writes the small S3M and MOD modules of tests/fixtures/modules, each made
to show one behaviour of the module import (see module_import_test.cpp).

  /usr/bin/python3 tests/formats_import/module_writer.py [FOLDER]
"""
import os
import struct
import sys

# ---- S3M (little-endian) ----


def s3m_note(pitch):
    """The note byte of a MIDI pitch: octave in the high nibble (0x40 is 60)."""
    return ((pitch // 12 - 1) << 4) | (pitch % 12)


def s3m_sample(name="", length=32, c2spd=8363, volume=64, loop=(0, 0), flags=0, kind=1, packing=0,
               signature=b"SCRS", data=None, data_pointer=None):
    return dict(name=name, length=length, c2spd=c2spd, volume=volume, loop=loop, flags=flags, kind=kind,
                packing=packing, signature=signature, data=data, data_pointer=data_pointer)


def s3m(patterns, orders=(0,), samples=(), speed=6, tempo=125, global_volume=64, signature=b"SCRM",
        sample_format=2, instrument_pointer_shift=0):
    """patterns: lists of rows, each row a dict channel -> (pitch or None,
    instrument, volume or None, command or None, info)."""
    order_list = bytes(orders)
    header_end = 96 + len(order_list) + 2 * len(samples) + 2 * len(patterns)
    out = bytearray()

    def align():
        while len(out) % 16:
            out.append(0)

    out += b"\0" * header_end
    align()
    instrument_offsets = []
    for _ in samples:
        instrument_offsets.append(len(out))
        out += b"\0" * 80
    pattern_offsets = []
    for rows in patterns:
        align()
        pattern_offsets.append(len(out))
        body = bytearray()
        for r in range(64):
            for channel, cell in sorted(rows.get(r, {}).items()):
                pitch, instrument, volume, command, info = cell
                w = channel
                part = bytearray()
                if pitch is not None:
                    w |= 32
                    part += bytes([254 if pitch == "off" else s3m_note(pitch), instrument])
                if volume is not None:
                    w |= 64
                    part.append(volume)
                if command is not None:
                    w |= 128
                    part += bytes([command, info])
                body.append(w)
                body += part
            body.append(0)
        out += struct.pack("<H", len(body) + 2) + body
    data_offsets = []
    for s in samples:
        align()
        data_offsets.append(len(out))
        data = s["data"] if s["data"] is not None else bytes((i * 8) & 0xFF for i in range(s["length"]))
        out += data
    align()

    struct.pack_into("<28s", out, 0, b"test")
    out[28] = 0x1A
    out[29] = 16
    struct.pack_into("<HHHHHH", out, 32, len(order_list), len(samples), len(patterns), 0, 0x1320, sample_format)
    out[44:48] = signature
    out[48], out[49], out[50], out[51] = global_volume, speed, tempo, 0xB0
    out[96:96 + len(order_list)] = order_list
    at = 96 + len(order_list)
    for offset in instrument_offsets:
        struct.pack_into("<H", out, at, (offset >> 4) + instrument_pointer_shift)
        at += 2
    for offset in pattern_offsets:
        struct.pack_into("<H", out, at, offset >> 4)
        at += 2
    for s, offset, data_offset in zip(samples, instrument_offsets, data_offsets):
        pointer = s["data_pointer"] if s["data_pointer"] is not None else data_offset >> 4
        out[offset] = s["kind"]
        out[offset + 13] = pointer >> 16
        struct.pack_into("<HIII", out, offset + 14, pointer & 0xFFFF, s["length"], s["loop"][0], s["loop"][1])
        out[offset + 28] = s["volume"]
        out[offset + 30] = s["packing"]
        out[offset + 31] = s["flags"]
        struct.pack_into("<I", out, offset + 32, s["c2spd"])
        struct.pack_into("<28s", out, offset + 48, s["name"].encode())
        out[offset + 76:offset + 80] = s["signature"]
    return bytes(out)


def s3m_cell(pitch=None, instrument=1, volume=None, command=None, info=0):
    return (pitch, instrument, volume, command, info)


# ---- MOD (big-endian) ----


def mod_sample(name="", length=32, finetune=0, volume=64, loop=(0, 0), data=None):
    """Lengths and loops in bytes (even)."""
    return dict(name=name, length=length, finetune=finetune, volume=volume, loop=loop, data=data)


def mod(patterns, orders=(0,), samples=(), signature=b"M.K.", channels=4, sample_count=31, pattern_count=None):
    """patterns: lists of rows, each row a dict channel -> (period, sample,
    effect, parameter)."""
    out = bytearray(b"test".ljust(20, b"\0"))
    padded = list(samples) + [mod_sample(length=0)] * (sample_count - len(samples))
    for s in padded:
        out += s["name"].encode().ljust(22, b"\0")
        out += struct.pack(">HBBHH", s["length"] // 2, s["finetune"] & 15, s["volume"], s["loop"][0] // 2,
                           s["loop"][1] // 2)
    out.append(len(orders))
    out.append(127)
    out += bytes(orders).ljust(128, b"\0")
    if sample_count == 31:
        out += signature
    count = pattern_count if pattern_count is not None else len(patterns)
    for p in range(count):
        rows = patterns[p] if p < len(patterns) else {}
        for r in range(64):
            for c in range(channels):
                period, sample, effect, parameter = rows.get(r, {}).get(c, (0, 0, 0, 0))
                out += bytes([(sample & 0xF0) | (period >> 8), period & 0xFF, ((sample & 15) << 4) | effect, parameter])
    for s in samples:
        out += s["data"] if s["data"] is not None else bytes((i * 8) & 0xFF for i in range(s["length"]))
    return bytes(out)


def mod_cell(period=0, sample=1, effect=0, parameter=0):
    return (period, sample, effect, parameter)


def fixtures():
    note = s3m_cell
    one = [s3m_sample(name="Lead")]
    yield "tempo-6-125.s3m", s3m([{0: {0: note(60)}}], samples=one, speed=6, tempo=125)
    yield "tempo-3-125.s3m", s3m([{0: {0: note(60)}}], samples=one, speed=3, tempo=125)
    yield "tempo-31-32.s3m", s3m([{0: {0: note(60)}}], samples=one, speed=31, tempo=32)
    # 1530 quarter notes a minute: rows become thirty-second notes at 765.
    yield "fast.s3m", s3m([{0: {0: note(60)}, 1: {0: note(62)}}], samples=one, speed=1, tempo=255)
    yield "speed-zero.s3m", s3m([{0: {0: note(60)}}], samples=one, speed=0, tempo=125)
    yield "rates.s3m", s3m([{0: {0: note(60, 1), 1: note(60, 2), 2: note(60, 3), 3: note(60, 4)}}],
                           samples=[s3m_sample(c2spd=8363), s3m_sample(c2spd=22050), s3m_sample(c2spd=44100),
                                    s3m_sample(c2spd=0)])
    # Rows 0 and 1 sound, the volume column silences rows 2 and 3, row 4
    # starts the next note.
    yield "volume-drop.s3m", s3m([{0: {0: note(60, volume=64)}, 2: {0: note(volume=0, instrument=0)},
                                   4: {0: note(62, volume=64)}}], samples=one)
    yield "global-volume.s3m", s3m([{0: {0: note(60, volume=64)}}], samples=one, global_volume=32)
    yield "orders.s3m", s3m([{0: {0: note(60)}}, {0: {0: note(62)}}, {0: {0: note(64)}}], orders=(0, 254, 1, 255, 2),
                            samples=one)
    yield "break.s3m", s3m([{0: {0: note(60)}, 1: {1: note(command=3, info=16, instrument=0)}},
                            {15: {0: note(62)}, 16: {0: note(64)}}], orders=(0, 1), samples=one)
    # A note-off on row 2; the note on row 4 names no instrument.
    yield "note-off.s3m", s3m([{0: {0: note(60)}, 2: {0: note("off", instrument=0)}, 4: {0: note(62, instrument=0)}}],
                              samples=one)
    yield "no-signature.s3m", s3m([{0: {0: note(60)}}], samples=one, signature=b"SCRX")
    yield "adlib.s3m", s3m([{0: {0: note(60)}}], samples=[s3m_sample(kind=2)])
    yield "packed.s3m", s3m([{0: {0: note(60)}}], samples=[s3m_sample(packing=1)])
    yield "instrument-past-end.s3m", s3m([{0: {0: note(60)}}], samples=one, instrument_pointer_shift=0x1000)
    yield "sample-past-end.s3m", s3m([{0: {0: note(60)}}], samples=[s3m_sample(data_pointer=0xFFFFFF)])
    yield "huge-length.s3m", s3m([{0: {0: note(60)}}],
                                 samples=[s3m_sample(length=0xFFFFFFFF, loop=(0xFFFFFFF0, 0xFFFFFFFF), flags=1,
                                                     c2spd=22050, data=bytes(range(64)))])
    yield "sixteen-bit.s3m", s3m([{0: {0: note(60)}}],
                                 samples=[s3m_sample(length=4, flags=4, c2spd=22050,
                                                     data=bytes([0x00, 0x10, 0xFF, 0x20, 0x00, 0x30, 0x00, 0x40]))])
    # Signed samples: +1 and -1 average to 0, stored as 128.
    yield "stereo.s3m", s3m([{0: {0: note(60)}}], sample_format=1,
                            samples=[s3m_sample(length=4, flags=2, c2spd=22050,
                                                data=bytes([0x01, 0x40, 0x40, 0x40, 0xFF, 0x40, 0xC0, 0x00]))])

    cell = mod_cell
    twelve = [mod_sample(name="S%d" % i) for i in range(1, 32)]
    yield "mk.mod", mod([{0: {0: cell(428), 1: cell(856), 2: cell(1712), 3: cell(113, sample=31)}}], samples=twelve)
    yield "6chn.mod", mod([{1: {5: cell(428)}}], samples=twelve, signature=b"6CHN", channels=6)
    yield "16ch.mod", mod([{1: {15: cell(428)}}], samples=twelve, signature=b"16CH", channels=16)
    yield "15-samples.mod", mod([{1: {3: cell(428, sample=15)}}], samples=twelve[:15], sample_count=15)
    yield "tempo.mod", mod([{0: {0: cell(428, effect=0xF, parameter=0x7D)}, 1: {2: cell(effect=0xF, parameter=6, sample=0)},
                             4: {3: cell(effect=0xF, parameter=3, sample=0)}}], samples=twelve)
    # Channel 0: volume 8 and two rows of A01 silence the note from row 2
    # on. Channel 1: 0 and seven rows of A20 reach 63. Channel 2: 60, one
    # A20 stops at 64, sixteen A01 reach 0 on row 17.
    slide = {0: {0: cell(428, effect=0xC, parameter=8), 1: cell(404, effect=0xC, parameter=0),
                 2: cell(381, effect=0xC, parameter=60)}}
    for r in range(1, 4):
        slide.setdefault(r, {})[0] = cell(effect=0xA, parameter=0x01, sample=0)
    for r in range(1, 8):
        slide.setdefault(r, {})[1] = cell(effect=0xA, parameter=0x20, sample=0)
    slide.setdefault(1, {})[2] = cell(effect=0xA, parameter=0x20, sample=0)
    for r in range(2, 18):
        slide.setdefault(r, {})[2] = cell(effect=0xA, parameter=0x01, sample=0)
    slide[32] = {0: cell(428), 1: cell(404), 2: cell(381)}
    yield "volume-slide.mod", mod([slide], samples=twelve)
    yield "finetune.mod", mod([{0: {0: cell(428, sample=1), 1: cell(428, sample=2)}}],
                              samples=[mod_sample(length=1000, finetune=0), mod_sample(length=1000, finetune=-8)])
    yield "one-word.mod", mod([{0: {0: cell(428, sample=2)}}],
                              samples=[mod_sample(length=2, data=b"\x11\x22"),
                                       mod_sample(length=8, data=b"\x7f\x00\x00\x00\x00\x00\x00\x00")])
    yield "patterns-past-end.mod", mod([{0: {0: cell(428)}}], orders=(0, 5), samples=twelve[:1])
    yield "loop-past-end.mod", mod([{0: {0: cell(428)}}], samples=[mod_sample(length=64, loop=(60000, 40000))])


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "fixtures", "modules")
    os.makedirs(folder, exist_ok=True)
    for name, data in fixtures():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
