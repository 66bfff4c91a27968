#!/usr/bin/python3
"""Writes one MuseScore 3 glyph sheet per music font MuseScore 3 offers and
prints each to PDF with mscore3.

Every SMuFL glyph that tools/labels/smufl.txt names is placed twice on a
sheet: as a Symbol element (drawn with the score's music font) and inside a
staff text (drawn with the score's music text font). The PDF that mscore3
writes embeds both fonts with a ToUnicode map, which gives every glyph its
SMuFL code point: korvalin_trainer --pdf-code-points reads them back.

    make_sheets.py [--mscore mscore3] [--labels smufl.txt] [--output FOLDER]
                   [--check]

--check only compares the code points each existing PDF shows (pdftotext)
with the ones its sheet asks for, and lists those missing.
"""
import argparse
import os
import subprocess
import sys
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.join(TOP, "tools", "labels"))
import label_tables  # noqa: E402

# (file stem, musicalSymbolFont, musicalTextFont) as MuseScore 3.2 names them
# (the text fonts by family: "Emmentaler Text" would fall back to Bravura Text).
FONTS = [
    ("emmentaler", "Emmentaler", "MScore Text"),
    ("gonville", "Gonville", "Gootville Text"),
    ("bravura", "Bravura", "Bravura Text"),
    ("musejazz", "MuseJazz", "MuseJazz Text"),
]

# MuseScore 3.2 still uses the standard's older names for these code points.
MUSESCORE_NAMES = {
    0xE56C: "ornamentMordent",
    0xE56D: "ornamentMordentInverted",
}

SYMBOLS_PER_MEASURE = 4
TEXT_SYMBOLS_PER_LINE = 8


def read_glyphs(path):
    """(MuseScore symbol name, its labelled code points) of every labelled
    glyph, in file order, each name once: a font may map one glyph to two
    code points, and its ToUnicode map then gives either."""
    glyphs = []
    points = {}
    for _, fields in label_tables.read_fields(path):
        if len(fields) != 3:
            continue
        point = label_tables.parse_code_point(fields[1])
        name = MUSESCORE_NAMES.get(point, fields[0])
        if name not in points:
            points[name] = []
            glyphs.append((name, points[name]))
        points[name].append(point)
    return glyphs


def measure(symbols, text_symbols, first, line_break):
    """One measure of a whole-measure rest carrying the symbols above the
    staff and the staff text below it, one element a line."""
    out = ["<Measure>"]
    if line_break:
        out.append("<LayoutBreak><subtype>line</subtype></LayoutBreak>")
    out.append("<voice>")
    if first:
        out.append("<TimeSig><sigN>4</sigN><sigD>4</sigD></TimeSig>")
    for i, name in enumerate(symbols):
        out.append('<Symbol><name>%s</name><offset x="%g" y="-6"/></Symbol>' % (escape(name), i * 4.0))
    if text_symbols:
        text = " ".join("<sym>%s</sym>" % escape(name) for name in text_symbols)
        out.append("<StaffText><placement>below</placement><text>%s</text></StaffText>" % text)
    out += ["<Rest><durationType>measure</durationType><duration>4/4</duration></Rest>", "</voice>", "</Measure>"]
    return out


def sheet(glyphs, music_font, text_font):
    names = [name for name, _ in glyphs]
    measures = []
    symbol_chunks = [names[i:i + SYMBOLS_PER_MEASURE] for i in range(0, len(names), SYMBOLS_PER_MEASURE)]
    text_chunks = [names[i:i + TEXT_SYMBOLS_PER_LINE] for i in range(0, len(names), TEXT_SYMBOLS_PER_LINE)]
    count = max(len(symbol_chunks), len(text_chunks))
    for i in range(count):
        measures += measure(symbol_chunks[i] if i < len(symbol_chunks) else [],
                            text_chunks[i] if i < len(text_chunks) else [], i == 0, (i + 1) % 3 == 0)
    head = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<museScore version="3.01">',
        "  <Score>",
        "    <Division>480</Division>",
        "    <Style>",
        "      <musicalSymbolFont>%s</musicalSymbolFont>" % music_font,
        "      <musicalTextFont>%s</musicalTextFont>" % text_font,
        "      <minMeasureWidth>24</minMeasureWidth>",
        "      <minSystemDistance>14</minSystemDistance>",
        "      <staffTextFontFace>FreeSerif</staffTextFontFace>",
        "      <staffTextFontSize>20</staffTextFontSize>",
        "      <showMeasureNumber>0</showMeasureNumber>",
        "    </Style>",
        "    <Part>",
        '      <Staff id="1">',
        '        <StaffType group="pitched">',
        "          <name>stdNormal</name>",
        "        </StaffType>",
        "      </Staff>",
        "      <trackName>Sheet</trackName>",
        "      <Instrument>",
        "        <trackName>Sheet</trackName>",
        "        <Channel>",
        '          <program value="0"/>',
        "        </Channel>",
        "      </Instrument>",
        "    </Part>",
        '    <Staff id="1">',
    ]
    tail = ["    </Staff>", "  </Score>", "</museScore>", ""]
    return "\n".join(head + measures + tail)


def shown_code_points(pdf):
    text = subprocess.run(["pdftotext", pdf, "-"], check=True, capture_output=True).stdout.decode("utf-8")
    return {ord(c) for c in text}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--mscore", default="mscore3")
    parser.add_argument("--labels", default=label_tables.SMUFL)
    parser.add_argument("--output", default=HERE)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    glyphs = read_glyphs(args.labels)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    status = 0
    for stem, music_font, text_font in FONTS:
        source = os.path.join(args.output, "sheet-%s.mscx" % stem)
        pdf = os.path.join(args.output, "sheet-%s.pdf" % stem)
        if not args.check:
            with open(source, "w", encoding="utf-8") as f:
                f.write(sheet(glyphs, music_font, text_font))
            result = subprocess.run([args.mscore, "-o", pdf, source], env=env, capture_output=True)
            if result.returncode != 0 or not os.path.exists(pdf):
                sys.stderr.write("%s: mscore3 failed:\n%s" % (source, result.stderr.decode("utf-8", "replace")))
                status = 1
                continue
        shown = shown_code_points(pdf)
        missing = [name for name, points in glyphs if not shown.intersection(points)]
        print("%s: %d KB, %d of %d labelled glyphs shown" % (os.path.basename(pdf), (os.path.getsize(pdf) + 1023) // 1024,
                                                          len(glyphs) - len(missing), len(glyphs)))
        for entry in missing:
            print("  not shown: %s" % entry)
    return status


if __name__ == "__main__":
    sys.exit(main())
