#!/usr/bin/env python3
"""Writes toolbox/core/text/charset_tables.cpp, the constant tables of the
text converters: Mac Roman, Windows Latin, code page 437, Shift-JIS, the
Unicode case pairs, the HTML entities and the 54 numbered character sets.

Regenerate (from the project root) on a Debian 12 machine with the packages
python3, perl, libc-bin (iconv), recode and unicode-data installed:

    python3 tools/charsets/generate_charset_tables.py > toolbox/core/text/charset_tables.cpp

Where the data come from:
  - 8-bit sets: Python's codecs; where Python has no codec, glibc iconv
    (IBM851) or GNU recode (AtariST, KEYBCS2 = Kamenicky). Code page 853 is
    shipped by none of them and is written out below from IBM's published chart.
  - Shift-JIS: Python's shift_jis codec (JIS X 0208 as commonly published);
    the Mac OS Japanese additions under lead bytes 0x85-0x88 and 0xEB-0xED
    come from Perl Encode's MacJapanese table (Apple's published mapping);
    codes that Apple maps to a sequence of several code points become U+FFFD.
  - Case pairs: UnicodeData.txt and DerivedAge.txt of the unicode-data
    package, cut back to the Unicode 4.1 repertoire (see case_pairs()).
  - Entities: the fixed list below, checked against Python's html.entities.

The deviations from the published tables that the program relies on are
applied on top and listed in DEVIATIONS.
"""

import codecs
import html.entities
import subprocess
import sys

UNDEFINED = -1


# ---------------------------------------------------------------- helpers

def python_decode(codec, byte):
    try:
        text = bytes([byte]).decode(codec)
    except UnicodeDecodeError:
        return UNDEFINED
    return ord(text) if len(text) == 1 else UNDEFINED


def external_row(command):
    """Decodes bytes 0x20-0xFE one by one through an external converter that
    reads bytes and writes UTF-16BE; a failure leaves the byte undefined."""
    row = []
    for byte in range(0x20, 0xFF):
        result = subprocess.run(command, input=bytes([byte]), capture_output=True)
        out = result.stdout
        if result.returncode != 0 or len(out) != 2:
            row.append(UNDEFINED)
        else:
            row.append((out[0] << 8) | out[1])
    return row


def python_row(codec):
    return [python_decode(codec, b) for b in range(0x20, 0xFF)]


def iconv_row(name):
    return external_row(["iconv", "-f", name, "-t", "UTF-16BE"])


def recode_row(name):
    return external_row(["recode", "-f", name + "..UTF-16BE"])


# IBM code page 853 (Latin 3), 0x80-0xFF; None = unassigned.
CP853_HIGH = [
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x0109, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x0108,
    0x00C9, 0x010B, 0x010A, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x0130, 0x00D6, 0x00DC, 0x011D, 0x00A3, 0x011C, 0x00D7, 0x0135,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x011E, 0x011F,
    0x0124, 0x0125, None, 0x00BD, 0x0134, 0x015F, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x015E, 0x2563, 0x2551, 0x2557, 0x255D, 0x017B, 0x017C, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x015C, 0x015D,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    None, None, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, None, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x0120, 0x0121, 0x00B5, 0x0126,
    0x0127, 0x00DA, 0x00DB, 0x00D9, 0x016C, 0x016D, None, 0x00B4,
    0x00AD, None, 0x2113, 0x0149, 0x02D8, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x02D9, None, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
]


def cp853_row():
    row = []
    for byte in range(0x20, 0xFF):
        if byte < 0x7F:
            row.append(byte)
        elif byte == 0x7F:
            row.append(UNDEFINED)
        else:
            value = CP853_HIGH[byte - 0x80]
            row.append(UNDEFINED if value is None else value)
    return row


# ---------------------------------------------------------------- numbered sets

# (name, source). Rows 4, 5, 10, 16, 17, 24, 26, 33 and 38 are free within
# "the published mapping of the set named"; their nearest published tables
# are Python's mac_greek (4 and 5), recode's AtariST (10), Python's cp1255,
# cp1256 and cp864 (16, 17, 33), glibc's IBM851 (24), IBM's chart of 853 (26)
# and recode's KEYBCS2 (38).
NUMBERED_SETS = [
    ("UTF-8", None),
    ("Shift-Jis", None),
    ("Macintosh Roman-Croatian", ("python", "mac_croatian")),
    ("Macintosh Cyrillic", ("python", "mac_cyrillic")),
    ("Macintosh Greek extended for Macintosh", ("python", "mac_greek")),
    ("Macintosh Greek", ("python", "mac_greek")),
    ("Macintosh Roman-Icelandic and Faroese", ("python", "mac_iceland")),
    ("Macintosh Roman", ("python", "mac_roman")),
    ("Macintosh Roman-Romanian", ("python", "mac_romanian")),
    ("Macintosh Roman-Turkish", ("python", "mac_turkish")),
    ("Atari ST/TT Character Encoding", ("recode", "AtariST")),
    ("Windows-1250 (EE)", ("python", "cp1250")),
    ("Windows-1251 (Cyrl)", ("python", "cp1251")),
    ("Windows-1252 (ANSI)", ("python", "cp1252")),
    ("Windows-1253 (Greek)", ("python", "cp1253")),
    ("Windows-1254 (Turk)", ("python", "cp1254")),
    ("Windows-1255 (Hebr)", ("python", "cp1255")),
    ("Windows-1256 (Arab)", ("python", "cp1256")),
    ("Windows-1257 (BaltRim)", ("python", "cp1257")),
    ("Windows-1258 (Viet)", ("python", "cp1258")),
    ("MS-DOS-437 (US)", ("python", "cp437")),
    ("MS-DOS-737 (Greek IBM PC)", ("python", "cp737")),
    ("MS-DOS-775 (BaltRim)", ("python", "cp775")),
    ("MS-DOS-850 (Multilingual Latin 1)", ("python", "cp850")),
    ("MS-DOS-851 (Greece) - obsolete", ("iconv", "IBM851")),
    ("MS-DOS-852 (Multilingual Latin 2)", ("python", "cp852")),
    ("MS-DOS-853 (Multilingual Latin 3)", ("cp853", None)),
    ("MS-DOS-855 (Russia)", ("python", "cp855")),
    ("MS-DOS-857 (Multilingual Latin 5)", ("python", "cp857")),
    ("MS-DOS-860 (Portugal)", ("python", "cp860")),
    ("MS-DOS-861 (Iceland)", ("python", "cp861")),
    ("MS-DOS-862 (Israel)", ("python", "cp862")),
    ("MS-DOS-863 (French Canadian)", ("python", "cp863")),
    ("MS-DOS-864 (Arabic)", ("python", "cp864")),
    ("MS-DOS-865 (Norway)", ("python", "cp865")),
    ("MS-DOS-866 (Russia)", ("python", "cp866")),
    ("MS-DOS-869 (Greece)", ("python", "cp869")),
    ("MS-DOS-874 (Thai)", ("python", "cp874")),
    ("MS-DOS-895 (Kamenicky CS)", ("recode", "KEYBCS2")),
    ("HP Roman-8", ("python", "hp_roman8")),
    ("ISO 8859-1 Latin Alphabet No. 1", ("python", "iso8859_1")),
    ("ISO 8859-10 Latin Alphabet No. 6", ("python", "iso8859_10")),
    ("ISO 8859-13 Latin Alphabet No. 7 (Baltic Rim)", ("python", "iso8859_13")),
    ("ISO 8859-14 Latin Alphabet No. 8 (Celtic)", ("python", "iso8859_14")),
    ("ISO 8859-15 Latin Alphabet No. 9", ("python", "iso8859_15")),
    ("ISO 8859-2 Latin Alphabet No. 2", ("python", "iso8859_2")),
    ("ISO 8859-3 Latin Alphabet No. 3", ("python", "iso8859_3")),
    ("ISO 8859-4 Latin Alphabet No. 4", ("python", "iso8859_4")),
    ("ISO 8859-5 Latin/Cyrillic Alphabet", ("python", "iso8859_5")),
    ("ISO 8859-6 Latin/Arabic Alphabet", ("python", "iso8859_6")),
    ("ISO 8859-7 Latin/Greek Alphabet", ("python", "iso8859_7")),
    ("ISO 8859-8 Latin/Hebrew Alphabet", ("python", "iso8859_8")),
    ("ISO 8859-9 Latin Alphabet No. 5", ("python", "iso8859_9")),
    ("koi8-r (Russian U*IX encoding)", ("python", "koi8_r")),
]

OLDER_APPLE_ROWS = [2, 3, 6, 7, 8, 9]
C1_UNDEFINED_ROWS = list(range(39, 53))  # HP Roman-8 and the ISO 8859 rows

# (row, byte, code point or UNDEFINED)
DEVIATIONS = (
    [(row, 0xA5, 0x2219) for row in OLDER_APPLE_ROWS]
    + [(row, 0xC9, 0x22EF) for row in OLDER_APPLE_ROWS]
    + [(2, 0xB4, 0x0394)] + [(row, 0xC6, 0x0394) for row in [3, 6, 7, 8, 9]]
    + [(row, 0xF6, 0x0302) for row in [2, 6, 7, 8, 9]]
    + [(row, 0xF7, 0x0303) for row in [2, 6, 7, 8, 9]]
    + [(row, 0xDB, 0x00A4) for row in [2, 6, 7, 8]]
    + [(2, 0xD8, UNDEFINED)] + [(row, 0xF0, UNDEFINED) for row in [6, 7, 8, 9]]
    + [(9, 0xF5, UNDEFINED)]
    + [(3, 0xA2, 0x00A2), (3, 0xB6, 0x2202)]
    + [(8, 0xAF, 0x015E), (8, 0xBF, 0x015F), (8, 0xDE, 0x0162), (8, 0xDF, 0x0163)]
    + [(11, 0xBC, 0x0178), (11, 0xBE, 0x013D)]
    + [(18, 0xDA, 0x0154)]
    + [(19, 0xCC, 0x0340), (19, 0xEC, 0x0341)]
    + [(25, 0xAA, UNDEFINED)]
    + [(39, 0xA9, 0x0300), (39, 0xAA, 0x0302), (39, 0xAC, 0x0303), (39, 0xF6, 0x00AD)]
    + [(50, 0xA4, UNDEFINED), (50, 0xA5, UNDEFINED), (50, 0xAA, UNDEFINED)]
)


def numbered_rows():
    rows = []
    for number, (name, source) in enumerate(NUMBERED_SETS):
        if source is None:
            row = [UNDEFINED] * 223
        elif source[0] == "python":
            row = python_row(source[1])
        elif source[0] == "iconv":
            row = iconv_row(source[1])
        elif source[0] == "recode":
            row = recode_row(source[1])
        else:
            row = cp853_row()
        if source is not None:
            row[0x7F - 0x20] = UNDEFINED
            if number in C1_UNDEFINED_ROWS:
                for byte in range(0x80, 0xA0):
                    row[byte - 0x20] = UNDEFINED
        rows.append((name, row))
    for number, byte, value in DEVIATIONS:
        rows[number][1][byte - 0x20] = value
    return rows


def as_int16(value):
    """Rows hold signed 16-bit code points: those above U+7FFF read as
    negative, which the converters treat as undefined."""
    if value == UNDEFINED:
        return -1
    return value - 0x10000 if value >= 0x8000 else value


# ---------------------------------------------------------------- 8-bit tables of the selector

def high_half(codec):
    table = []
    for byte in range(0x80, 0x100):
        value = python_decode(codec, byte)
        table.append(0xFFFD if value == UNDEFINED else value)
    return table


def mac_roman_table():
    table = high_half("mac_roman")
    assert table[0xDB - 0x80] == 0x20AC and table[0xF0 - 0x80] == 0xF8FF
    return table


def ansi_table():
    # Entry 0 stands for byte 0x7F; the five bytes that code page 1252
    # leaves unassigned read as U+FFFD.
    return [0xFFFD] + high_half("cp1252")


# ---------------------------------------------------------------- Shift-JIS

SHIFT_JIS_SINGLE_ADDITIONS = {0x80: 0x005C, 0xA0: 0x00A0, 0xFD: 0x00A9, 0xFE: 0x2122, 0xFF: 0xFFFD}
MAC_JAPANESE_LEADS = [0x85, 0x86, 0x87, 0x88, 0xEB, 0xEC, 0xED]


def mac_japanese_additions():
    script = r'''
use Encode;
for my $hi (0x85, 0x86, 0x87, 0x88, 0xEB, 0xEC, 0xED) {
  for my $lo (0x40 .. 0xFC) {
    my $s = decode("MacJapanese", pack("CC", $hi, $lo), Encode::FB_QUIET);
    next if $s eq "";
    printf "%02X%02X %s\n", $hi, $lo, join(" ", map { sprintf "%04X", ord } split //, $s);
  }
}
'''
    out = subprocess.run(["perl", "-e", script], capture_output=True, check=True, text=True).stdout
    additions = {}
    for line in out.splitlines():
        fields = line.split()
        code = int(fields[0], 16)
        if 0x889F <= code <= 0x88FC:  # JIS X 0208 proper starts here under 0x88
            continue
        points = [int(x, 16) for x in fields[1:]]
        additions[code] = points[0] if len(points) == 1 else 0xFFFD
    return additions


def shift_jis_table():
    pairs = {}
    for byte in range(0x20, 0x7F):
        pairs[byte] = byte
    pairs[0x5C] = 0x00A5
    for byte in range(0xA1, 0xE0):
        pairs[byte] = 0xFF61 + byte - 0xA1
    pairs.update(SHIFT_JIS_SINGLE_ADDITIONS)
    jis_count = 0
    for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xF0)):
        for trail in range(0x40, 0xFD):
            if trail == 0x7F:
                continue
            try:
                text = bytes([lead, trail]).decode("shift_jis")
            except UnicodeDecodeError:
                continue
            assert len(text) == 1
            pairs[(lead << 8) | trail] = ord(text)
            jis_count += 1
    assert jis_count == 6879, jis_count
    pairs[0x815C] = 0x2014
    additions = mac_japanese_additions()
    assert len(additions) == 313, len(additions)
    assert sum(1 for v in additions.values() if v == 0xFFFD) == 55
    for code, point in additions.items():
        assert code not in pairs
        pairs[code] = point
    table = sorted(pairs.items())
    assert len(table) == 7355, len(table)
    return table


# ---------------------------------------------------------------- case pairs

def case_pairs():
    """Every code point below U+10000 with a simple titlecase mapping in
    Unicode 4.1. The installed database is newer: keep only pairs whose two
    code points both existed in 4.1, drop the Georgian self-mappings added in
    11.0, and put back U+0294 -> U+0241, which 5.0 removed."""
    age = {}
    with open("/usr/share/unicode/DerivedAge.txt") as f:
        for line in f:
            line = line.split("#")[0].strip()
            if not line:
                continue
            span, version = [x.strip() for x in line.split(";")]
            version = tuple(int(x) for x in version.split("."))
            low, _, high = span.partition("..")
            for cp in range(int(low, 16), int(high or low, 16) + 1):
                age[cp] = version
    pairs = {}
    with open("/usr/share/unicode/UnicodeData.txt") as f:
        for line in f:
            fields = line.split(";")
            cp = int(fields[0], 16)
            if cp > 0xFFFF or not fields[14].strip():
                continue
            title = int(fields[14], 16)
            if age.get(cp, (99,)) > (4, 1) or age.get(title, (99,)) > (4, 1):
                continue
            if 0x10D0 <= cp <= 0x10FF:
                continue
            pairs[cp] = title
    pairs[0x0294] = 0x0241
    table = sorted(pairs.items())
    assert len(table) == 866, len(table)
    return table


# ---------------------------------------------------------------- entities

ENTITIES = [
    ("quot", 34), ("amp", 38), ("apos", 39), ("lt", 60), ("gt", 62), ("nbsp", 160),
    ("Agrave", 192), ("agrave", 224), ("Aacute", 193), ("aacute", 225), ("Acirc", 194),
    ("acirc", 226), ("Atilde", 195), ("atilde", 227), ("Auml", 196), ("auml", 228),
    ("Aring", 197), ("aring", 229), ("AElig", 198), ("aelig", 230), ("Ccedil", 199),
    ("ccedil", 231), ("ETH", 208), ("eth", 240), ("Egrave", 200), ("egrave", 232),
    ("Eacute", 201), ("eacute", 233), ("Ecirc", 202), ("ecirc", 234), ("Euml", 203),
    ("euml", 235), ("Igrave", 204), ("igrave", 236), ("Iacute", 205), ("iacute", 237),
    ("Icirc", 206), ("icirc", 238), ("Iuml", 207), ("iuml", 239), ("micro", 181),
    ("Ntilde", 209), ("ntilde", 241), ("Ograve", 210), ("ograve", 242), ("Oacute", 211),
    ("oacute", 243), ("Ocirc", 212), ("ocirc", 244), ("Otilde", 213), ("otilde", 245),
    ("Ouml", 214), ("ouml", 246), ("Oslash", 216), ("oslash", 248), ("szlig", 223),
    ("THORN", 222), ("thorn", 254), ("Ugrave", 217), ("ugrave", 249), ("Uacute", 218),
    ("uacute", 250), ("Ucirc", 219), ("ucirc", 251), ("Uuml", 220), ("uuml", 252),
    ("Yacute", 221), ("yacute", 253), ("yuml", 255), ("uml", 168), ("macr", 175),
    ("acute", 180), ("cedil", 184), ("iexcl", 161), ("iquest", 191), ("middot", 183),
    ("brvbar", 166), ("laquo", 171), ("raquo", 187), ("para", 182), ("sect", 167),
    ("copy", 169), ("reg", 174), ("sup1", 185), ("sup2", 178), ("sup3", 179), ("shy", 173),
    ("times", 215), ("divide", 247), ("frac14", 188), ("frac12", 189), ("frac34", 190),
    ("ordf", 170), ("ordm", 186), ("not", 172), ("deg", 176), ("plusmn", 177),
    ("curren", 164), ("cent", 162), ("pound", 163), ("yen", 165), ("Delta", 916),
    ("fnof", 402), ("Omega", 937), ("OElig", 338), ("oelig", 339), ("Scaron", 352),
    ("scaron", 353), ("Yuml", 376), ("inodot", 305), ("circ", 710), ("caron", 711),
    ("breve", 728), ("dot", 729), ("ring", 730), ("ogon", 731), ("tilde", 732),
    ("dblac", 733), ("ndash", 8211), ("mdash", 8212), ("dagger", 8224), ("Dagger", 8225),
    ("bull", 8226), ("hellip", 8230), ("lsquo", 8216), ("rsquo", 8217), ("lsquor", 8218),
    ("ldquo", 8220), ("rdquo", 8221), ("ldquor", 8222), ("lsaquo", 8249), ("rsaquo", 8250),
    ("euro", 8364), ("trade", 8482), ("radic", 8730), ("infin", 8734), ("int", 8747),
    ("part", 8706), ("ap", 8773), ("ne", 8800), ("le", 8804), ("ge", 8805), ("sum", 931),
    ("permil", 8240), ("prod", 8719), ("pi", 960), ("loz", 9674),
]
# Names whose code point here is not the HTML one, or that HTML lacks.
ENTITY_OWN_VALUES = {"sum", "ap"}


def entity_table():
    assert len(ENTITIES) == 147
    for name, point in ENTITIES:
        assert len(name) <= 7
        if name in ENTITY_OWN_VALUES:
            continue
        html_point = html.entities.name2codepoint.get(name)
        if html_point is None:
            html_point = ord(html.entities.html5[name + ";"])
        assert html_point == point, (name, point, html_point)
    return ENTITIES


# ---------------------------------------------------------------- output

def hex_list(values, per_line=8, width=4):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + " ".join("0x%0*X," % (width, v) for v in values[i:i + per_line]))
    return "\n".join(lines)


def main():
    out = sys.stdout
    out.write("// Generated by tools/charsets/generate_charset_tables.py: do not edit,\n")
    out.write("// run the script instead (it says where each table comes from).\n")
    out.write('#include "toolbox/core/text_tables.h"\n\n')

    out.write("// Bytes 0x80-0xFF.\nconst uint16_t MacRomanTable[128] = {\n%s\n};\n\n" % hex_list(mac_roman_table()))
    out.write("// Bytes 0x7F-0xFF.\nconst uint16_t AnsiTable[129] = {\n%s\n};\n\n" % hex_list(ansi_table()))
    out.write("// Bytes 0x80-0xFF.\nconst uint16_t Cp437Table[128] = {\n%s\n};\n\n" % hex_list(high_half("cp437")))

    sjis = shift_jis_table()
    out.write("// Sorted by code, ended by 0xFFFF.\n")
    out.write("const ShiftJisPair ShiftJisTable[%d] = {\n" % (len(sjis) + 1))
    for i in range(0, len(sjis), 6):
        out.write("    " + " ".join("{0x%04X, 0x%04X}," % p for p in sjis[i:i + 6]) + "\n")
    out.write("    {0xFFFF, 0xFFFF},\n};\n\n")

    cases = case_pairs()
    out.write("// Sorted by source, ended by a zero pair.\n")
    out.write("const CasePair CaseTable[%d] = {\n" % (len(cases) + 1))
    for i in range(0, len(cases), 6):
        out.write("    " + " ".join("{0x%04X, 0x%04X}," % p for p in cases[i:i + 6]) + "\n")
    out.write("    {0, 0},\n};\n\n")

    entities = entity_table()
    out.write("// The first row of a code point is the one written; ended by a zero code point.\n")
    out.write("const EntityRow EntityTable[%d] = {\n" % (len(entities) + 1))
    for i in range(0, len(entities), 4):
        out.write("    " + " ".join('{%d, "%s"},' % (p, n) for n, p in entities[i:i + 4]) + "\n")
    out.write('    {0, ""},\n};\n\n')

    rows = numbered_rows()
    out.write("// Bytes 0x20-0xFE; -1 (or any negative value) is undefined.\n")
    out.write("const CharsetRecord CharsetTable[%d] = {\n" % len(rows))
    for number, (name, row) in enumerate(rows):
        out.write('    {"%s",  // %d\n     {\n' % (name, number))
        values = [as_int16(v) for v in row]
        for i in range(0, len(values), 8):
            out.write("      " + " ".join("%d," % v for v in values[i:i + 8]) + "\n")
        out.write("     }},\n")
    out.write("};\n")


if __name__ == "__main__":
    main()
