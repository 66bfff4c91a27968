#!/usr/bin/env python3
"""Writes the reference fixtures that the text tests compare the generated
tables against. They come from converters other than the ones the table
generator reads (it reads Python's codecs), so the tests are a real
cross-check:

  tests/fixtures/text/charset_reference.txt  bytes 0x20-0xFE of each
      numbered character set, decoded one by one with glibc iconv, or with
      GNU recode / ICU uconv for the sets glibc lacks;
  tests/fixtures/text/shift_jis_reference.txt  every two-byte Shift-JIS code
      (lead 0x81-0x9F or 0xE0-0xFC, trail 0x40-0xFC), decoded with
      iconv -f SHIFT_JIS.

This script only drives those programs; it reads no Python codec.
Regenerate from the project root (Debian 12: libc-bin, recode, icu-devtools):

    python3 tools/charsets/make_reference_fixtures.py
"""

import os
import subprocess

# Row number -> (tool, name). Rows without an independent converter on
# Debian (10 Atari ST and 38 Kamenicky, which the generator already takes
# from recode, and 26, code page 853, which no tool ships) are left out.
REFERENCES = {
    2: ("recode", "MacCroatian"),
    3: ("iconv", "MAC-CYRILLIC"),
    4: ("recode", "MacGreek"),
    5: ("recode", "MacGreek"),
    6: ("iconv", "MAC-IS"),
    7: ("iconv", "MACINTOSH"),
    8: ("recode", "MacRomania"),
    9: ("recode", "MacTurkish"),
    11: ("iconv", "CP1250"),
    12: ("iconv", "CP1251"),
    13: ("iconv", "CP1252"),
    14: ("iconv", "CP1253"),
    15: ("iconv", "CP1254"),
    16: ("iconv", "CP1255"),
    17: ("iconv", "CP1256"),
    18: ("iconv", "CP1257"),
    19: ("iconv", "CP1258"),
    20: ("iconv", "IBM437"),
    21: ("iconv", "CP737"),
    22: ("iconv", "IBM775"),
    23: ("iconv", "IBM850"),
    24: ("uconv", "ibm-851"),
    25: ("iconv", "IBM852"),
    27: ("iconv", "IBM855"),
    28: ("iconv", "IBM857"),
    29: ("iconv", "IBM860"),
    30: ("iconv", "IBM861"),
    31: ("iconv", "IBM862"),
    32: ("iconv", "IBM863"),
    33: ("iconv", "IBM864"),
    34: ("iconv", "IBM865"),
    35: ("iconv", "IBM866"),
    36: ("iconv", "IBM869"),
    37: ("iconv", "CP874"),
    39: ("iconv", "HP-ROMAN8"),
    40: ("iconv", "ISO-8859-1"),
    41: ("iconv", "ISO-8859-10"),
    42: ("iconv", "ISO-8859-13"),
    43: ("iconv", "ISO-8859-14"),
    44: ("iconv", "ISO-8859-15"),
    45: ("iconv", "ISO-8859-2"),
    46: ("iconv", "ISO-8859-3"),
    47: ("iconv", "ISO-8859-4"),
    48: ("iconv", "ISO-8859-5"),
    49: ("iconv", "ISO-8859-6"),
    50: ("iconv", "ISO-8859-7"),
    51: ("iconv", "ISO-8859-8"),
    52: ("iconv", "ISO-8859-9"),
    53: ("iconv", "KOI8-R"),
}


def command(tool, name):
    if tool == "iconv":
        return ["iconv", "-f", name, "-t", "UTF-16BE"]
    if tool == "recode":
        return ["recode", "-f", name + "..UTF-16BE"]
    return ["uconv", "--callback", "stop", "-f", name, "-t", "UTF-16BE"]


def decode(cmd, data):
    """Code point of one character, or None when the converter refuses it or
    gives anything but one 16-bit unit."""
    result = subprocess.run(cmd, input=data, capture_output=True)
    out = result.stdout
    if result.returncode != 0 or len(out) != 2:
        return None
    return (out[0] << 8) | out[1]


def field(point):
    return "----" if point is None else "%04X" % point


def main():
    folder = os.path.join("tests", "fixtures", "text")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "charset_reference.txt"), "w") as f:
        f.write("# row tool:name, then the code points of bytes 0x20-0xFE (---- = undefined)\n")
        for row, (tool, name) in sorted(REFERENCES.items()):
            cmd = command(tool, name)
            points = [decode(cmd, bytes([b])) for b in range(0x20, 0xFF)]
            f.write("%d %s:%s %s\n" % (row, tool, name, " ".join(field(p) for p in points)))
    with open(os.path.join(folder, "shift_jis_reference.txt"), "w") as f:
        f.write("# lead byte, then the code points of trail bytes 0x40-0xFC without 0x7F (---- = not a code)\n")
        cmd = command("iconv", "SHIFT_JIS")
        for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
            points = [decode(cmd, bytes([lead, t])) for t in range(0x40, 0xFD) if t != 0x7F]
            f.write("%02X %s\n" % (lead, " ".join(field(p) for p in points)))


if __name__ == "__main__":
    main()
