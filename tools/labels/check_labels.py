#!/usr/bin/python3
"""Checks the label tables of this folder against the program's code table.

Every symbol name must name a row of SymbolCodeNames (pdfcapture/identification/
symbol_codes.cpp); code points must be well formed; a glyph name, SMuFL name
or code point labelled twice must carry the same label; the music-font
layout must give each code its own symbol. A glyph name is a literal name
("pedal.*" is one glyph); only a row marked "family" ("brace* Accolade
family") names every glyph that begins with the text before its '*'. With
--fonts, the Emmentaler names are also looked up in the installed Emmentaler
fonts: a row must match exactly one glyph unless it is a family, and no
glyph may be matched by two families of different labels.

    check_labels.py [--symbols symbol_codes.cpp] [--fonts] [TABLE ...]

Prints one line per fault and exits 1 when there is any.
"""
import argparse
import glob
import os
import sys

import label_tables


def check_table(path, kind, codes, symbol_rows, faults):
    """kind: 'emmentaler', 'classes', 'smufl', 'unicode', 'text', 'layout' or 'codes'."""
    try:
        entries = label_tables.read_fields(path)
    except (OSError, UnicodeDecodeError) as error:
        faults.append("%s: cannot be read: %s" % (path, error))
        return {}
    if not entries:
        faults.append("%s: no entries" % path)
    labels = {}
    fonts = []

    def fault(line, text):
        faults.append("%s:%d: %s" % (path, line, text))

    def symbol(line, name):
        if name.upper() not in codes:
            fault(line, "unknown symbol name %r" % name)
            return None
        return codes[name.upper()]

    def label(line, key, value):
        if key in labels and labels[key] != value:
            fault(line, "%s labelled %s and %s" % (key, labels[key], value))
        labels.setdefault(key, value)

    for line, fields in entries:
        if kind in ("emmentaler", "classes"):
            family = len(fields) == 3 and fields[2] == "family"
            if len(fields) != 2 and not family:
                fault(line, "glyph name and symbol name expected (and \"family\" for a family)")
                continue
            if family and (len(fields[0]) < 2 or not fields[0].endswith("*")):
                fault(line, "family %r does not end in '*'" % fields[0])
                continue
            if symbol(line, fields[1]) is not None:
                label(line, label_tables.family_key(fields[0]) if family else fields[0], fields[1].upper())
        elif kind == "smufl":
            if len(fields) != 3:
                fault(line, "SMuFL name, code point and symbol name expected")
                continue
            try:
                point = label_tables.parse_code_point(fields[1])
            except ValueError as error:
                fault(line, str(error))
                continue
            if not 0xE000 <= point <= 0xF8FF:
                fault(line, "%s lies outside the private-use area" % fields[1])
            if symbol(line, fields[2]) is not None:
                label(line, fields[0], fields[2].upper())
                label(line, fields[1].upper(), fields[2].upper())
        elif kind == "unicode":
            if len(fields) != 2:
                fault(line, "code point and symbol name expected")
                continue
            try:
                point = label_tables.parse_code_point(fields[0])
            except ValueError as error:
                fault(line, str(error))
                continue
            if not (0x1D100 <= point <= 0x1D1FF or 0x2669 <= point <= 0x266F):
                fault(line, "%s lies outside the music characters" % fields[0])
            if symbol(line, fields[1]) is not None:
                label(line, fields[0].upper(), fields[1].upper())
        elif kind == "text":
            if len(fields) != 2:
                fault(line, "glyph name and code point expected")
                continue
            try:
                point = label_tables.parse_code_point(fields[1])
            except ValueError as error:
                fault(line, str(error))
                continue
            if point > 0xFFFF:
                fault(line, "%s does not fit a 16-bit text character" % fields[1])
            label(line, fields[0], point)
        elif kind == "codes":
            if len(fields) != 2:
                fault(line, "\"font NAME\" or code and symbol name expected")
                continue
            if fields[0] == "font":
                fonts.append(fields[1])
                continue
            try:
                code = int(fields[0])
            except ValueError:
                code = -1
            if not 1 <= code <= 255:
                fault(line, "bad character code %r" % fields[0])
                continue
            if code in labels:
                fault(line, "code %d labelled twice" % code)
            elif symbol(line, fields[1]) is not None:
                label(line, code, fields[1].upper())
        elif kind == "layout":
            if len(fields) < 3:
                fault(line, "code, symbol name and drawing expected")
                continue
            try:
                code = int(fields[0])
            except ValueError:
                fault(line, "bad code %r" % fields[0])
                continue
            value = symbol(line, fields[1])
            if value is not None and value != code and (fields[1], code) not in symbol_rows:
                fault(line, "%s is code %d, not %d" % (fields[1], value, code))
            label(line, code, fields[1].upper())
    if kind == "codes" and entries and not fonts:
        faults.append("%s: no \"font\" line names a font to label" % path)
    return labels


def check_emmentaler_names(labels, faults):
    fonts = sorted(glob.glob("/usr/share/lilypond/*/fonts/otf/emmentaler-*.otf"))
    if not fonts:
        faults.append("--fonts: no Emmentaler font installed (package lilypond-fonts)")
        return
    try:
        from fontTools.ttLib import TTFont
    except ImportError:
        faults.append("--fonts: fontTools is missing (package python3-fonttools)")
        return
    names = set()
    for path in fonts:
        names.update(TTFont(path).getGlyphOrder())
    check_glyph_matches(labels, names, "emmentaler.txt", faults)


def check_glyph_matches(labels, names, table, faults):
    """Each row against the glyph names of its fonts, matched as the trainer
    matches them: a literal row must name one glyph, a family at least one,
    and a glyph outside the literal rows may take one family's label only."""
    by_glyph = {}
    for key, value in labels.items():
        matched = label_tables.glyphs_matched(key, names)
        if not matched:
            faults.append("%s: no glyph %s in the fonts" % (table, label_tables.row_text(key)))
        elif len(matched) > 1 and not label_tables.is_family(key):
            faults.append("%s: %r matches %d glyphs and is no family" % (table, key, len(matched)))
        if label_tables.is_family(key):
            for name in matched:
                if name not in labels:
                    by_glyph.setdefault(name, set()).add(value)
    for name in sorted(by_glyph):
        if len(by_glyph[name]) > 1:
            faults.append("%s: glyph %r is in families of labels %s" %
                          (table, name, ", ".join(sorted(map(str, by_glyph[name])))))

TABLES = [
    (label_tables.EMMENTALER, "emmentaler"),
    (label_tables.SMUFL, "smufl"),
    (label_tables.UNICODE_MUSIC, "unicode"),
    (label_tables.TEXT_GLYPHS, "text"),
    (label_tables.MUSIC_FONT_LAYOUT, "layout"),
    (label_tables.FINALE, "codes"),
    (label_tables.ABCM2PS_PATHS, "classes"),
    (label_tables.SYNTHETIC_SHAPES, "classes"),
]
KINDS = {os.path.basename(path): kind for path, kind in TABLES}


def main(argv=None):
    parser = argparse.ArgumentParser(description="Checks the label tables.")
    parser.add_argument("--symbols", default=label_tables.SYMBOL_SOURCE)
    parser.add_argument("--fonts", action="store_true",
                        help="also look the Emmentaler names up in the installed fonts")
    parser.add_argument("--kind", choices=sorted(set(KINDS.values())),
                        help="the kind of every TABLE given (else taken from its file name)")
    parser.add_argument("tables", nargs="*")
    args = parser.parse_args(argv)

    faults = []
    try:
        symbol_rows = label_tables.read_symbol_table(args.symbols)
    except (OSError, ValueError) as error:
        print("check_labels: %s" % error)
        return 1
    codes = label_tables.code_by_name(symbol_rows)
    tables = [(path, args.kind or KINDS.get(os.path.basename(path))) for path in args.tables] \
        if args.tables else TABLES
    checked = 0
    for path, kind in tables:
        if kind is None:
            faults.append("%s: unknown table kind (use --kind)" % path)
            continue
        labels = check_table(path, kind, codes, symbol_rows, faults)
        checked += len(labels)
        if kind == "emmentaler" and args.fonts:
            check_emmentaler_names(labels, faults)
    for fault in faults:
        print(fault)
    if faults:
        print("check_labels: %d fault(s)" % len(faults))
        return 1
    print("check_labels: %d labels in %d tables agree with the code table" % (checked, len(tables)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
