// Path text of SVG font glyphs: move, line and curve commands in font
// units, and composite glyphs drawn component by component with their
// offsets.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "toolbox/graphics/svg_truetype.h"

namespace {

// The offset of the component being drawn, summed over nested composites and added to each point
// on output.
double gOffsetX = 0, gOffsetY = 0;
// The last point passed to a move or line, kept without the offset.
double gLastX = 0, gLastY = 0;

}  // namespace

void SVGFontPrintf(const char* format, ...) {
  if (SVGFontOutput == nullptr) return;
  char work[kSVGFontWorkSize];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(work, sizeof work, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the length the whole text would need, so a longer text is cut to what the
  // work area holds, less the terminator.
  if (n >= int(sizeof work)) n = int(sizeof work) - 1;
  SVGBufferAppend(work, SVGFontOutput, n);
}

int32_t SVGFontCoordinate(TrueTypeFont*, int32_t value) { return value; }

void SVGFontMoveTo(TrueTypeFont*, double x, double y) {
  // Coordinates are rounded to whole font units.
  SVGFontPrintf("M%.f %.f", x + gOffsetX, y + gOffsetY);
  gLastX = x, gLastY = y;
}

void SVGFontLineTo(TrueTypeFont*, double x, double y) {
  SVGFontPrintf("L%.f %.f", x + gOffsetX, y + gOffsetY);
  gLastX = x, gLastY = y;
}

void SVGFontCurveTo(TrueTypeFont*, double x1, double y1, double x2, double y2, double x3, double y3) {
  SVGFontPrintf("C%.f %.f %.f %.f %.f %.f", x1 + gOffsetX, y1 + gOffsetY, x2 + gOffsetX, y2 + gOffsetY,
                x3 + gOffsetX, y3 + gOffsetY);
}

void ResetSVGFontPath() { gOffsetX = gOffsetY = 0; }

// Must be called before drawing, as Convert does, so that glyph outlines come out as path text.
void UseSVGFontOutlines() {
  SetOutlineProcedures({SVGFontCoordinate, SVGFontMoveTo, SVGFontLineTo, SVGFontCurveTo, do_svg_composite});
}

// Scales are read past and not applied; point-matched components are drawn
// where they stand.
int do_svg_composite(TrueTypeFont* font, ByteReader r, void* context) {
  // Each pass handles one component record: flags, glyph number, two arguments and an optional
  // scale.
  for (;;) {
    uint16_t flags = r.U16BE();
    uint16_t glyph = r.U16BE();
    int32_t arg1, arg2;
    // Bit 0 says the arguments are 16-bit words; without it they are signed bytes.
    if (flags & 1) {
      arg1 = r.I16BE(), arg2 = r.I16BE();
    } else {
      arg1 = r.I8(), arg2 = r.I8();
    }
    // The scale takes 2 bytes for one factor, 4 for separate x and y, or 8 for a 2 by 2 matrix; it
    // must be skipped to reach the next record.
    if (flags & 8) {
      r.Skip(2);
    } else if (flags & 0x40) {
      r.Skip(4);
    } else if (flags & 0x80) {
      r.Skip(8);
    }
    if (!r.ok()) return 0;  // records that run out end the glyph
    const bool shifted = (flags & 2) && (arg1 != 0 || arg2 != 0);
    if (!(flags & 2)) std::printf("do_svg_composite: unimplemented shift, arg1=%d, arg2=%d\n", arg1, arg2);
    double savedX = gLastX, savedY = gLastY, outerX = gOffsetX, outerY = gOffsetY;
    // Offsets add up through nesting: a component at 20 within one at 100 is drawn at 120. The
    // outer value is put back after drawing, so the next component starts from it.
    if (shifted) gOffsetX = outerX + arg1, gOffsetY = outerY + arg2;
    int code = DrawTrueTypeGlyph(font, glyph, context, nullptr);
    if (shifted) {
      SVGFontMoveTo(font, savedX, savedY);
      gOffsetX = outerX, gOffsetY = outerY;
    }
    if (code != 0) return code;
    // Bit 5 says that another component follows.
    if (!(flags & 0x20)) return 0;
  }
}
