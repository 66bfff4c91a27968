"""Readers of the label tables in this folder and of the program's symbol-code
table, shared by the checker, the music-font builder and the trainer.

Every table is plain text: one entry per line, fields separated by blanks,
'#' starts a comment. Symbol names are those of SymbolCodeNames in
pdfcapture/identification/symbol_codes.cpp, matched without regard to case as the program's
GetSymbolCodeByName matches them.
"""
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
SYMBOL_SOURCE = os.path.join(TOP, "pdfcapture", "identification", "symbol_codes.cpp")

EMMENTALER = os.path.join(HERE, "emmentaler.txt")
SMUFL = os.path.join(HERE, "smufl.txt")
UNICODE_MUSIC = os.path.join(HERE, "unicode_music.txt")
TEXT_GLYPHS = os.path.join(HERE, "text_glyphs.txt")
MUSIC_FONT_LAYOUT = os.path.join(HERE, "music_font_layout.txt")
# Finale's music fonts by character code: "font NAME" and "code SYMBOL_NAME".
FINALE = os.path.join(HERE, "finale.txt")
# Classes of training material that is no font: "class SYMBOL_NAME" lines.
ABCM2PS_PATHS = os.path.join(HERE, "abcm2ps_paths.txt")
SYNTHETIC_SHAPES = os.path.join(HERE, "synthetic_shapes.txt")

_ROW = re.compile(r'\{\s*"((?:[^"\\]|\\.)*)"\s*,\s*(-?\d+)\s*\}')


def read_symbol_table(path=SYMBOL_SOURCE):
    """The rows of SymbolCodeNames in table order, as (name, code)."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    start = text.find("SymbolCodeNames[")
    if start < 0:
        raise ValueError("%s: no SymbolCodeNames table" % path)
    end = text.find("};", start)
    rows = [(m.group(1), int(m.group(2))) for m in _ROW.finditer(text, start, end)]
    if not rows:
        raise ValueError("%s: empty SymbolCodeNames table" % path)
    return rows


def code_by_name(rows):
    """Upper-case name -> code of the first row with that name."""
    table = {}
    for name, code in rows:
        table.setdefault(name.upper(), code)
    return table


def read_fields(path):
    """(line number, fields) of every non-empty line, comments removed."""
    entries = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if line:
                entries.append((number, line.split()))
    return entries


def parse_code_point(text):
    """'U+XXXX' -> integer, ValueError otherwise."""
    if not re.fullmatch(r"U\+[0-9A-Fa-f]{4,6}", text):
        raise ValueError("not a code point: %r" % text)
    value = int(text[2:], 16)
    if value > 0x10FFFF or 0xD800 <= value <= 0xDFFF:
        raise ValueError("not a character: %r" % text)
    return value


# A family row is kept under a key no literal glyph name can have.
_FAMILY = "family:"


def family_key(name):
    """The key of a family row "prefix* SYMBOL family"."""
    return _FAMILY + name[:-1]


def is_family(key):
    return isinstance(key, str) and key.startswith(_FAMILY)


def row_text(key):
    return "family %r" % (key[len(_FAMILY):] + "*") if is_family(key) else repr(key)


def glyphs_matched(key, names):
    """The glyph names a row matches: a family every name that begins with
    its prefix, any other row only the glyph of its literal name."""
    if is_family(key):
        prefix = key[len(_FAMILY):]
        return sorted(n for n in names if n.startswith(prefix))
    return [key] if key in names else []
