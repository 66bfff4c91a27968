#!/usr/bin/python3
"""Builds the program's music font and its table of reference glyph boxes.

The font is a TrueType symbol font whose characters 33 to 255 follow the
program's music-font code layout (tools/labels/music_font_layout.txt), drawn
from the Emmentaler outlines of LilyPond (SIL Open Font License; the
reserved names Emmentaler and Feta are not used) and, for a few letters,
from FreeSerif (GPL with the font exception). A character c sits at U+F000+c
in a symbol character map, as the program draws its music font, and in a
Unicode map of the same private-use characters.

The outlines are scaled once, by a factor calibrated on the reference boxes
that the program knows by heart (the rows of kKnownGlyphBoxes), and each of
those characters is then fitted to its box exactly, so that the boxes the
program computes origins from agree with what the font draws.

    make_music_font.py --output Sbrisola.ttf --boxes reference_glyph_boxes.inc

Needs python3-fonttools, lilypond-fonts and fonts-freefont-ttf. The output
depends only on its inputs: the timestamps are fixed.
"""
import argparse
import glob
import io
import os
import re
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "labels"))
import label_tables  # noqa: E402

from fontTools.fontBuilder import FontBuilder  # noqa: E402
from fontTools.pens.boundsPen import BoundsPen  # noqa: E402
from fontTools.pens.cu2quPen import Cu2QuPen  # noqa: E402
from fontTools.pens.recordingPen import RecordingPen  # noqa: E402
from fontTools.pens.reverseContourPen import ReverseContourPen  # noqa: E402
from fontTools.pens.transformPen import TransformPen  # noqa: E402
from fontTools.pens.ttGlyphPen import TTGlyphPen  # noqa: E402
from fontTools.ttLib import TTFont, newTable  # noqa: E402
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4, cmap_format_6  # noqa: E402

FIRST_CODE = 33
LAST_CODE = 255
UNITS_PER_EM = 1000
# 2000-01-01 in seconds since 1904: fixed so that every build is the same.
FIXED_TIMESTAMP = 3029529600
DEFAULT_FAMILY = "Sbrisola"
VERSION = "Version 1.000"
COPYRIGHT = ("Outlines from the Emmentaler fonts of LilyPond, (c) The LilyPond "
             "authors, SIL Open Font License 1.1; letters from FreeSerif, GNU "
             "GPL with the font exception.")
EMMENTALER_GLOBS = ["/usr/share/lilypond/*/fonts/otf/emmentaler-20.otf"]
SERIF_FOLDER = "/usr/share/fonts/truetype/freefont"
SERIF_FILES = {"serif": "FreeSerif.ttf", "serifi": "FreeSerifItalic.ttf"}


class LayoutError(Exception):
    pass


def find_emmentaler():
    for pattern in EMMENTALER_GLOBS:
        found = sorted(glob.glob(pattern))
        if found:
            return found[-1]
    return None


# ---- The reference boxes the program knows by heart ----

_KNOWN_ROW = re.compile(r"\{\s*(\d+)\s*,\s*\{\s*(-?\d+)\s*,\s*(-?\d+)\s*,\s*(-?\d+)\s*,\s*(-?\d+)\s*\}\s*\}")


def read_known_boxes(path):
    """code -> (top, left, bottom, right) of the rows kKnownGlyphBoxes holds."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    start = text.find("kKnownGlyphBoxes[]")
    if start < 0:
        raise LayoutError("%s: no kKnownGlyphBoxes table" % path)
    end = text.find("};", start)
    rows = {}
    for m in _KNOWN_ROW.finditer(text, start, end):
        rows[int(m.group(1))] = tuple(int(m.group(i)) for i in range(2, 6))
    if not rows:
        raise LayoutError("%s: kKnownGlyphBoxes is empty" % path)
    return rows


# ---- The layout ----

def read_layout(path, symbol_rows):
    """code -> (symbol name, drawing text), checked against the code table."""
    codes = label_tables.code_by_name(symbol_rows)
    layout = {}
    for line, fields in label_tables.read_fields(path):
        if len(fields) < 3:
            raise LayoutError("%s:%d: code, symbol name and drawing expected" % (path, line))
        try:
            code = int(fields[0])
        except ValueError:
            raise LayoutError("%s:%d: bad code %r" % (path, line, fields[0]))
        if not FIRST_CODE <= code <= LAST_CODE:
            raise LayoutError("%s:%d: code %d outside %d..%d" % (path, line, code, FIRST_CODE, LAST_CODE))
        name = fields[1]
        if codes.get(name.upper()) != code and (name, code) not in symbol_rows:
            raise LayoutError("%s:%d: %s is not the symbol of code %d" % (path, line, name, code))
        if code in layout:
            raise LayoutError("%s:%d: code %d drawn twice" % (path, line, code))
        like = None
        drawing = fields[2:]
        if drawing[-1].startswith("~"):
            try:
                like = int(drawing.pop()[1:])
            except ValueError:
                raise LayoutError("%s:%d: bad ~code" % (path, line))
            if not drawing:
                raise LayoutError("%s:%d: no drawing" % (path, line))
        layout[code] = (name, "".join(drawing), like)
    for code, (name, _, like) in layout.items():
        if like is not None and like not in layout:
            raise LayoutError("%s: code %d is scaled like code %d, which is not drawn" % (path, code, like))
    return layout


_NUMBER = r"-?\d+(?:\.\d+)?"
_TRANSFORM = re.compile(r"(\*%s(?:,%s)?|@%s,%s)" % (_NUMBER, _NUMBER, _NUMBER, _NUMBER))


def parse_transforms(text, where):
    """'*s', '*sx,sy' and '@dx,dy' in order -> list of 2x3 affine tuples."""
    transforms = []
    position = 0
    while position < len(text):
        m = _TRANSFORM.match(text, position)
        if not m:
            raise LayoutError("%s: bad transform %r" % (where, text[position:]))
        item = m.group(1)
        values = [float(v) for v in item[1:].split(",")]
        if item[0] == "*":
            sx = values[0]
            sy = values[1] if len(values) > 1 else values[0]
            transforms.append((sx, 0, 0, sy, 0, 0))
        else:
            transforms.append((1, 0, 0, 1, values[0], values[1]))
        position = m.end()
    return transforms


def compose(first, then):
    """The affine transform that applies `first`, then `then`."""
    a1, b1, c1, d1, e1, f1 = first
    a2, b2, c2, d2, e2, f2 = then
    return (a1 * a2 + b1 * c2, a1 * b2 + b1 * d2,
            c1 * a2 + d1 * c2, c1 * b2 + d1 * d2,
            e1 * a2 + f1 * c2 + e2, e1 * b2 + f1 * d2 + f2)


IDENTITY = (1, 0, 0, 1, 0, 0)


def split_parts(drawing):
    """'a+b>c' -> [('+', 'a'), ('+', 'b'), ('>', 'c')], brackets respected."""
    parts, depth, current, joiner = [], 0, "", "+"
    for ch in drawing:
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        if depth == 0 and ch in "+>":
            parts.append((joiner, current))
            joiner, current = ch, ""
        else:
            current += ch
    parts.append((joiner, current))
    return parts


class Sources:
    """The outline fonts the drawings take glyphs from."""

    def __init__(self, emmentaler, serif_folder):
        self.fonts = {"": TTFont(emmentaler)}
        for prefix, name in SERIF_FILES.items():
            path = os.path.join(serif_folder, name)
            self.fonts[prefix] = TTFont(path) if os.path.exists(path) else None
        self.glyph_sets = {}

    def glyph(self, prefix, name, where):
        font = self.fonts.get(prefix)
        if font is None:
            raise LayoutError("%s: no font for %r" % (where, prefix + ":" + name))
        if prefix not in self.glyph_sets:
            self.glyph_sets[prefix] = font.getGlyphSet()
        glyphs = self.glyph_sets[prefix]
        if name not in glyphs:
            raise LayoutError("%s: no glyph %r" % (where, name))
        return glyphs[name]


def numbers(text, count, where):
    try:
        values = [float(v) for v in text.split(",")]
    except ValueError:
        raise LayoutError("%s: bad numbers %r" % (where, text))
    if count is not None and len(values) != count:
        raise LayoutError("%s: %d numbers expected in %r" % (where, count, text))
    return values


def draw_polygon(pen, values, clockwise, where):
    if len(values) < 6 or len(values) % 2:
        raise LayoutError("%s: a polygon needs three points or more" % where)
    points = list(zip(values[0::2], values[1::2]))
    area = sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]))
    # TrueType fills clockwise contours; counter-clockwise ones cut holes.
    if (area > 0) == clockwise:
        points.reverse()
    pen.moveTo(points[0])
    for point in points[1:]:
        pen.lineTo(point)
    pen.closePath()


def draw_crescent(pen, w, h, t):
    # Outer and inner arcs as quadratic curves whose peaks are h and h - t,
    # the upper arc drawn left to right so that the contour runs clockwise.
    inner = h - t if h > 0 else h + t
    upper, lower = (h, inner) if h > 0 else (inner, h)
    pen.moveTo((0, 0))
    pen.qCurveTo((w / 2, 2 * upper), (w, 0))
    pen.qCurveTo((w / 2, 2 * lower), (0, 0))
    pen.closePath()


def draw_part(text, sources, pen, where):
    """Draws one part (before its transforms); returns its advance width and
    whether its outer contours run counter-clockwise (PostScript outlines),
    the opposite of TrueType's."""
    m = re.fullmatch(r"(rect|poly|hole|crescent)\((.*)\)", text)
    if m:
        kind, args = m.groups()
        if kind == "rect":
            x0, y0, x1, y1 = numbers(args, 4, where)
            if x1 <= x0 or y1 <= y0:
                raise LayoutError("%s: empty rectangle" % where)
            draw_polygon(pen, [x0, y0, x0, y1, x1, y1, x1, y0], True, where)
            return x1, False
        if kind in ("poly", "hole"):
            values = numbers(args, None, where)
            draw_polygon(pen, values, kind == "poly", where)
            return max(values[0::2]), False
        w, h, t = numbers(args, 3, where)
        if w <= 0 or t <= 0 or t >= abs(h):
            raise LayoutError("%s: bad crescent" % where)
        draw_crescent(pen, w, h, t)
        return w, False
    prefix, _, name = text.rpartition(":")
    glyph = sources.glyph(prefix, name, where)
    glyph.draw(pen)
    return glyph.width, "CFF " in sources.fonts[prefix]


def draw_layout_entry(drawing, sources, where):
    """The drawing in source units as a RecordingPen, with its advance."""
    whole_text = drawing
    whole = IDENTITY
    if "|" in drawing:
        drawing, _, tail = drawing.partition("|")
        for t in parse_transforms(tail, where):
            whole = compose(whole, t)
    recording = RecordingPen()
    cursor = 0.0
    previous_advance = 0.0
    for joiner, part in split_parts(drawing):
        if not part:
            raise LayoutError("%s: empty part in %r" % (where, whole_text))
        # The part's name ends at its first transform (a glyph name such as
        # pedal.* may itself hold a star).
        m = re.match(r"(.*?\)|.*?)(?=[*@]-?\d|$)", part)
        head = m.group(1)
        transforms = parse_transforms(part[len(head):], where)
        if joiner == ">":
            cursor += previous_advance
        local = IDENTITY
        for t in transforms:
            local = compose(local, t)
        matrix = compose(compose(local, (1, 0, 0, 1, cursor, 0)), whole)
        part_recording = RecordingPen()
        advance, postscript = draw_part(head, sources, part_recording, where)
        # Every contour ends up clockwise, as TrueType fills them, so that
        # overlapping parts (a head and its stem) add up instead of cutting
        # holes; a mirroring transform turns contours round as well.
        mirrored = matrix[0] * matrix[3] - matrix[1] * matrix[2] < 0
        target = TransformPen(recording, matrix)
        if postscript != mirrored:
            target = ReverseContourPen(target)
        part_recording.replay(target)
        # The next part set after this one starts where this one's advance ends.
        previous_advance = advance * local[0] + local[4]
    return recording


def bounds_of(recording):
    pen = BoundsPen(None)
    recording.replay(pen)
    if pen.bounds is None:
        raise LayoutError("empty drawing")
    return pen.bounds


def calibrate_scale(drawings, known):
    """One factor from source units to thousandths of the font size: the
    median of the height and width ratios over the known boxes."""
    ratios = []
    for code, (top, left, bottom, right) in sorted(known.items()):
        if code not in drawings:
            continue
        x0, y0, x1, y1 = bounds_of(drawings[code])
        ratios.append((bottom - top) / (y1 - y0))
        ratios.append((right - left) / (x1 - x0))
    if not ratios:
        raise LayoutError("no known box is drawn: the scale cannot be calibrated")
    return statistics.median(ratios)


def fitted_placement(code, recording, known):
    """The transform that puts the drawing exactly into its known box."""
    x0, y0, x1, y1 = bounds_of(recording)
    top, left, bottom, right = known[code]
    sx = (right - left) / (x1 - x0)
    sy = (bottom - top) / (y1 - y0)
    return (sx, 0, 0, sy, left - x0 * sx, -bottom - y0 * sy)


def placement(code, drawings, layout, scale, known):
    """The affine transform from source units to font units."""
    recording = drawings[code]
    x0 = bounds_of(recording)[0]
    if code in known:
        return fitted_placement(code, recording, known)
    like = layout[code][2]
    if like is not None and like in known:
        # Drawn at the scale of a sibling whose box is known (a half-note
        # head as large as the black head), beginning where it begins.
        sx, _, _, sy, _, ty = fitted_placement(like, drawings[like], known)
        left = known[like][1]
        return (sx, 0, 0, sy, left - x0 * sx, ty)
    # Other characters keep their source baseline and begin at x = 0.
    return (scale, 0, 0, scale, -x0 * scale, 0)


def glyph_name(code):
    return "uniF0%02X" % code


def build_font(layout, sources, known, family):
    drawings = {}
    for code, (name, drawing, _) in sorted(layout.items()):
        drawings[code] = draw_layout_entry(drawing, sources, "code %d (%s)" % (code, name))
    scale = calibrate_scale(drawings, known)

    order = [".notdef", "space"] + [glyph_name(c) for c in sorted(drawings)]
    glyphs = {}
    metrics = {}
    pen = TTGlyphPen(None)
    # .notdef: an empty box, as the program never draws it on purpose.
    draw_polygon(pen, [50, 0, 50, 700, 450, 700, 450, 0], True, ".notdef")
    draw_polygon(pen, [100, 50, 100, 650, 400, 650, 400, 50], False, ".notdef")
    glyphs[".notdef"] = pen.glyph()
    metrics[".notdef"] = (500, 50)
    glyphs["space"] = TTGlyphPen(None).glyph()
    metrics["space"] = (int(round(250 * scale)), 0)
    for code, recording in sorted(drawings.items()):
        matrix = placement(code, drawings, layout, scale, known)
        pen = TTGlyphPen(None)
        recording.replay(TransformPen(Cu2QuPen(pen, max_err=0.5), matrix))
        glyph = pen.glyph()
        name = glyph_name(code)
        glyphs[name] = glyph
        x0, _, x1, _ = bounds_of(recording)
        right = x0 * matrix[0] + matrix[4] if matrix[0] < 0 else x1 * matrix[0] + matrix[4]
        margin = int(round(20 * scale))
        metrics[name] = (max(int(round(right)) + margin, margin), 0)

    fb = FontBuilder(UNITS_PER_EM, isTTF=True)
    fb.setupGlyphOrder(order)
    mapping = {0xF020: "space"}
    mapping.update({0xF000 + c: glyph_name(c) for c in drawings})
    fb.setupCharacterMap(mapping)
    fb.setupGlyf(glyphs)
    # Left side bearings come from the outlines.
    glyf = fb.font["glyf"]
    hmtx = {}
    for name in order:
        glyph = glyf[name]
        glyph.recalcBounds(glyf)
        lsb = getattr(glyph, "xMin", 0) if glyph.numberOfContours else 0
        hmtx[name] = (metrics[name][0], lsb)
    fb.setupHorizontalMetrics(hmtx)
    y_max = max(getattr(glyf[n], "yMax", 0) for n in order)
    y_min = min(getattr(glyf[n], "yMin", 0) for n in order)
    ascent = max(y_max, 800)
    descent = max(-y_min, 200)
    fb.setupHorizontalHeader(ascent=ascent, descent=-descent)
    fb.setupNameTable({
        "copyright": COPYRIGHT,
        "familyName": family,
        "styleName": "Regular",
        "uniqueFontIdentifier": family + " Regular " + VERSION,
        "fullName": family,
        "psName": re.sub(r"[^A-Za-z0-9-]", "", family) or "MusicFont",
        "version": VERSION,
        "licenseDescription": "SIL Open Font License 1.1",
    }, mac=True)
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=-descent, sTypoLineGap=0,
                usWinAscent=ascent, usWinDescent=descent,
                ulCodePageRange1=1 << 31,  # symbol character set
                fsType=0, achVendID="NONE")
    fb.setupPost(keepGlyphNames=True)
    font = fb.font
    add_symbol_maps(font, mapping)
    head = font["head"]
    head.created = FIXED_TIMESTAMP
    head.modified = FIXED_TIMESTAMP
    return font, scale


def add_symbol_maps(font, mapping):
    """A Windows symbol map (3,0) beside the Unicode one, and a Macintosh
    byte map, all to the same glyphs."""
    cmap = font["cmap"]
    symbol = cmap_format_4(4)
    symbol.platformID, symbol.platEncID, symbol.language = 3, 0, 0
    symbol.cmap = dict(mapping)
    mac = cmap_format_6(6)
    mac.platformID, mac.platEncID, mac.language = 1, 0, 0
    mac.cmap = {code - 0xF000: name for code, name in mapping.items()}
    cmap.tables = [t for t in cmap.tables if not (t.platformID == 3 and t.platEncID == 0)]
    cmap.tables += [symbol, mac]
    cmap.tables.sort(key=lambda t: (t.platformID, t.platEncID, t.language))


def save_reproducibly(font, path):
    font.recalcTimestamp = False
    buffer = io.BytesIO()
    font.save(buffer)
    data = buffer.getvalue()
    temporary = path + ".tmp"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


# ---- The reference boxes derived from the font ----

def derive_boxes(font):
    """code -> (top, left, bottom, right) in thousandths of the font size,
    y down from the baseline, as the outlines bound them."""
    glyph_set = font.getGlyphSet()
    cmap = font.getBestCmap()
    scale = 1000.0 / font["head"].unitsPerEm
    boxes = {}
    for code in range(FIRST_CODE, LAST_CODE + 1):
        name = cmap.get(0xF000 + code)
        if not name:
            continue
        pen = BoundsPen(glyph_set)
        glyph_set[name].draw(pen)
        if pen.bounds is None:
            continue
        x0, y0, x1, y1 = pen.bounds
        boxes[code] = (int(round(-y1 * scale)), int(round(x0 * scale)),
                       int(round(-y0 * scale)), int(round(x1 * scale)))
    return boxes


def write_boxes(boxes, layout, path, family):
    lines = [
        "// Generated by tools/make_music_font.py from the music font %s; do not edit." % family,
        "// Reference bounds of the music font's characters 33 to 255 in thousandths",
        "// of the font size: top, left, bottom, right, y downwards from the baseline.",
        "// One row per character, code minus 33; characters the font does not",
        "// define hold zeros.",
    ]
    for code in range(FIRST_CODE, LAST_CODE + 1):
        box = boxes.get(code, (0, 0, 0, 0))
        name = layout[code][0] if code in layout else ""
        lines.append("{%d, %d, %d, %d},  // %d %s" % (box + (code, name)))
    text = "\n".join(lines) + "\n"
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temporary, path)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--output", required=True, help="the TrueType file to write")
    parser.add_argument("--boxes", help="the reference-box rows to write (C++ initialisers)")
    parser.add_argument("--emmentaler", help="emmentaler-20.otf (found under /usr/share/lilypond)")
    parser.add_argument("--serif-folder", default=SERIF_FOLDER, help="folder of FreeSerif.ttf")
    parser.add_argument("--layout", default=label_tables.MUSIC_FONT_LAYOUT)
    parser.add_argument("--symbols", default=label_tables.SYMBOL_SOURCE,
                        help="symbol_codes.cpp with the code table and the known boxes")
    parser.add_argument("--family", default=DEFAULT_FAMILY)
    args = parser.parse_args(argv)

    emmentaler = args.emmentaler or find_emmentaler()
    if not emmentaler or not os.path.exists(emmentaler):
        print("make_music_font: Emmentaler outlines not found (package lilypond-fonts)",
              file=sys.stderr)
        return 2
    try:
        symbol_rows = label_tables.read_symbol_table(args.symbols)
        known = read_known_boxes(args.symbols)
        layout = read_layout(args.layout, symbol_rows)
        sources = Sources(emmentaler, args.serif_folder)
        font, scale = build_font(layout, sources, known, args.family)
    except (LayoutError, OSError, ValueError) as error:
        print("make_music_font: %s" % error, file=sys.stderr)
        return 1
    save_reproducibly(font, args.output)
    boxes = derive_boxes(TTFont(args.output))
    if args.boxes:
        write_boxes(boxes, layout, args.boxes, args.family)
    worst = max(max(abs(a - b) for a, b in zip(boxes[c], known[c])) for c in known if c in boxes)
    print("make_music_font: %s, %d characters, scale %.4f, known boxes within %d" %
          (args.output, len(layout), scale, worst))
    return 0


if __name__ == "__main__":
    sys.exit(main())
