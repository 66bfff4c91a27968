#!/usr/bin/env python3
"""The resource compiler's 'MENU' and 'MBAR' kinds: the bytes of a menu and
a bar as the Menu Manager reads them, and sources that are refused with a
message naming the line.

usage: rescomp_menus_test.py SOURCE_ROOT
"""
import struct
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(sys.argv[1]) / "tools" / "rescomp"))
import rescomp  # noqa: E402

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def compile_source(text):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False, encoding="utf-8") as f:
        f.write("output x.rsr\n" + text)
        path = f.name
    try:
        return rescomp.parse(path)[1]
    finally:
        Path(path).unlink()


def item(text, icon=0, key=0, mark=0, style=0):
    return bytes([len(text)]) + text + bytes([icon, key, mark, style])


# A menu: the header, the title, each item with its four bytes, then 0.
menu = compile_source('''resource 'MENU' 7 menu
  title "Fichier"
  item "Open…"
  item "Save" key S style BU
  item "-"
  item "Clear" disabled mark check
  item "More" key 0x1B mark 200 icon 3
end
''')
expected = (struct.pack(">hhhII", 0, 0, 0, 0, 0xFFFFFFFF & ~(1 << 4)) + b"\x07Fichier" + item(b"Open\xC9") +
            item(b"Save", key=ord("S"), style=5) + item(b"-") + item(b"Clear", mark=18) +
            item(b"More", icon=3, key=0x1B, mark=200) + b"\0")
check(menu[0][3] == expected, f"menu bytes {menu[0][3]!r}")

off = compile_source('resource \'MENU\' 8 menu\n  title "Off" disabled\nend\n')
check(off[0][3][10:14] == b"\xFF\xFF\xFF\xFE", "a disabled title clears bit 0")

bar = compile_source("resource 'MBAR' 9 menubar\n  128 129\n  -3\nend\n")
check(bar[0][3] == struct.pack(">Hhhh", 3, 128, 129, -3), f"bar bytes {bar[0][3]!r}")

# Refused sources, each with the reason in its message.
many = "".join(f'  item "I{n}"\n' for n in range(1, 32))
refused = [
    ('title "A"\n  title "B"', "title"),
    ('item "A"', "needs a title"),
    ('title "A"\n  item "A" key 300', "not a byte"),
    ('title "A"\n  item "A" key', "needs a value"),
    ('title "A"\n  item "A" style Q', "style letters"),
    ('title "A"\n  item "A" colour red', "unknown item option"),
    ('title "A"\n  item ""', "1 to 255 bytes"),
    ('title "A"\n' + many + '  item "I32" disabled', "1 to 31"),
    ('title "A"\n  separator', "expected title or item"),
]
for body, reason in refused:
    try:
        compile_source(f"resource 'MENU' 1 menu\n  {body}\nend\n")
        failures.append(f"accepted: {body!r}")
    except rescomp.SourceError as error:
        check(reason in str(error), f"{body!r}: {error}")
try:
    compile_source("resource 'MBAR' 1 menubar\n  12 x\nend\n")
    failures.append("accepted a bar id x")
except rescomp.SourceError as error:
    check("menu ids" in str(error), str(error))

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
