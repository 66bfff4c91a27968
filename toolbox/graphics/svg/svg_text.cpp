// Text in SVG documents: text elements naming a family list, or glyph runs
// referring to the outlines of an SVG font.
#include <cstdio>
#include <cstring>

#include "toolbox/core/log.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/svg.h"
#include "toolbox/graphics/svg_internal.h"

// Writes strings either as text elements with a family list or as runs of references to SVG font
// outlines. SVGDrawText makes a terminated copy for SVGDrawString, which draws any shadow first
// and then picks the form according to whether FindSVGFontFile finds a font.
// VemoSVGDisplayCustomChars falls back to SVGText for a whole string without usable metrics, or
// for single characters the font lacks. Position, face and colours come from gSVGState, so code
// that changes them for a nested call has to put them back.
enum : uint16_t { kBold = 1, kItalic = 2, kUnderline = 4, kOutline = 8, kShadow = 16 };

static void Piece() { SVGAppend(SVGLineBuffer); }

// Pass escape as false only for text that is already markup, such as a character reference, whose
// ampersand would otherwise be escaped and shown literally. A null family means the list in
// gSVGState.
void SVGText(const char* utf8, bool escape, const char* family) {
  SVGDrawState& s = gSVGState;
  if (family == nullptr) family = s.family;
  SVGPrintf("<text x=\"%.2f\" y=\"%.2f\" style=\"font-family:", double(s.textX),
            double(s.textY));
  Piece();
  // Family names come from documents: escaped like text, outside the compaction.
  SVGAppendEscaped(&s.output, family);
  SVGPrintf("; font-size:%.2fpx; opacity:%.3f;\"", double(s.textSize), double(s.opacity));
  Piece();
  if (s.textFace & kItalic) SVGAppend(" font-style=\"italic\"");
  if (s.textFace & kBold) SVGAppend(" font-weight=\"bold\"");
  if (s.textFace & kUnderline) SVGAppend(" text-decoration=\"underline\"");
  // Outlined text is filled with the back colour and stroked with the fore colour at a tenth of
  // the size, so 24 pixel text gets a 2.40 stroke.
  if (s.textFace & kOutline)
    SVGPrintf(" stroke=\"#%06lX\" stroke-width=\"%.2f\" fill=\"#%06lX\"",
              static_cast<unsigned long>(s.foreColor), double(s.textSize) * 0.1,
              static_cast<unsigned long>(s.backColor));
  else
    SVGPrintf(" stroke=\"none\" fill=\"#%06lX\"", static_cast<unsigned long>(s.foreColor));
  Piece();
  // Turns about the start of the text; angle and centre are cut to whole numbers, so 12.7 degrees
  // is written as 12.
  if (s.textRotation != 0.0f) {
    SVGPrintf(" transform=\"rotate(%d %d %d)\"", int(s.textRotation), int(s.textX),
              int(s.textY));
    Piece();
  }
  SVGAppend(">");
  if (escape)
    SVGAppendEscaped(&s.output, utf8);
  else
    SVGAppend(utf8);
  SVGAppend("</text>\r\n");
}

void SVGFontFamily(int16_t fontNumber) {
  SVGDrawState& s = gSVGState;
  // The number is compared as unsigned, so -1 is tested as 65535. A match keeps the present family
  // list.
  if (uint16_t(fontNumber) == s.currentFont) return;
  const char* list;
  switch (fontNumber) {
    case 2: list = "New York,Times,Times New Roman,Palatino,serif"; break;
    case 3: list = "Geneva,Helvetica,Arial,sans-serif"; break;
    case 4: list = "Monaco,Helvetica,Arial,sans-serif"; break;
    case 20: list = "Times,Times New Roman,Palatino,serif"; break;
    case 22: list = "Courier,Courier New,mono,sans-serif"; break;
    default: list = "Helvetica,Arial,sans-serif"; break;
  }
  std::snprintf(s.family, sizeof s.family, "%s", list);
  s.currentFont = kNoCurrentFont;
}

// Width of one character written in "Times" at the current size and face,
// measured in a temporary port as the screen would draw it.
static float MeasureFallbackChar(char16_t unit) {
  const SVGDrawState& s = gSVGState;
  int16_t id = 0;
  GetIDFontSelonNom("Times", &id, nullptr);
  // Saved before OpenPort, which makes the new port current; restoring it afterwards keeps later
  // drawing out of the closed port.
  GrafPtr previous = GetPort();
  GrafPort port;
  OpenPort(&port);
  TextFont(id);
  TextSize(int16_t(s.textSize));
  TextFace(uint8_t(s.textFace));
  float width = DrawTextRunGDI(&unit, 1, true, true);
  ClosePort(&port);
  SetPort(previous);
  return width;
}

void VemoSVGDisplayCustomChars(const char* utf8) {
  SVGDrawState& s = gSVGState;
  int16_t fontStyle = 0;
  float underlinePosition = 0, underlineThickness = 0;
  float scale = SVGFontMetrics(&fontStyle, &underlinePosition, &underlineThickness);
  // The scale is a divisor further down, so zero or less sends the whole string to SVGText.
  if (scale <= 0) {
    SVGText(utf8, true, nullptr);
    return;
  }
  float startX = s.textX, startY = s.textY;
  int32_t count = 0;
  char16_t* units = Utf8ToUtf16(utf8, 0, int32_t(std::strlen(utf8)), &count);
  // Style bits the font does not supply itself and that must be imitated. Bold italic (3) with a
  // bold font (1) leaves italic (2).
  uint16_t synthetic = s.textFace & ~uint16_t(fontStyle);
  float advanceTotal = 0;
  bool groupOpen = false;
  for (int32_t i = 0; units != nullptr && i < count; ++i) {
    char16_t u = units[i];
    uint32_t glyphFontId = 0;
    float advance = 0;
    bool hasPath = false;
    if (GetSVGChar(u, int16_t(s.textFace), &glyphFontId, &advance, &hasPath) > 0) {
      // Opened at the first glyph and again after a fallback character. The origin stays at startX
      // because glyph positions carry the whole advance so far.
      if (!groupOpen) {
        SVGPrintf("<g transform=\"translate(%.6f %.6f) scale(%.6f,%.6f)", double(startX),
                  double(startY), double(scale), -double(scale));
        Piece();
        // The negative vertical scale turns the font's upward y axis to the page's downward one.
        // Inside it a positive skew leans the glyphs to the right.
        if (synthetic & kItalic) SVGAppend(" skewX(10)");
        // The flipped axis also reverses the sense of rotation, hence the minus sign.
        if (s.textRotation != 0.0f) {
          SVGPrintf(" rotate(%d)", -int(s.textRotation));
          Piece();
        }
        SVGAppend("\"");
        if (synthetic & kOutline)
          SVGPrintf(" stroke=\"#%06lX\" stroke-width=\"%.2f\" fill=\"#%06lX\"",
                    static_cast<unsigned long>(s.foreColor), double(s.textSize) * 0.1,
                    static_cast<unsigned long>(s.backColor));
        else
          SVGPrintf(" stroke=\"none\" fill=\"#%06lX\"", static_cast<unsigned long>(s.foreColor));
        Piece();
        if (s.opacity < 1.0f) {
          SVGPrintf(" opacity=\"%.3f\"", double(s.opacity));
          Piece();
        }
        SVGAppend(">\r\n");
        groupOpen = true;
      }
      if (hasPath) {
        char idText[32];
        GlyphFontIdText(glyphFontId, idText);
        int copies = (synthetic & kBold) ? 4 : 1;
        for (int k = 0; k < copies; ++k) {
          // Advances are in page units, so they are divided by the scale to get font units.
          // Imitated bold repeats the glyph at small offsets: at scale 0.01 the step is 3 + 12 =
          // 15, giving 0, 15, 30 and 45.
          double x = advanceTotal / scale + k * (300.0 * scale + 12.0);
          SVGPrintf("<use x=\"%.2f\" xlink:href=\"#%s-%lX\" />", x, idText,
                    static_cast<unsigned long>(u));
          Piece();
          SVGAppend("\r\n");
        }
      }
      advanceTotal += advance;
    } else {
      // The fallback is written in page coordinates, so it must stand outside the scaled and
      // flipped group.
      if (groupOpen) SVGAppend("</g>\r\n");
      groupOpen = false;
      LogPrintf(1, "VemoSVGDisplayCustomChars :  unicode '%x' not found in font '%s'",
                unsigned(u), s.family);
      char reference[16];
      std::snprintf(reference, sizeof reference, "&#x%04x;", unsigned(u));
      // Unpaired surrogates and non-characters cannot be written as references.
      if ((u >= 0xD800 && u <= 0xDFFF) || u == 0xFFFE || u == 0xFFFF ||
          (u < 0x20 && u != 9 && u != 10 && u != 13))
        std::snprintf(reference, sizeof reference, "&#xfffd;");
      // SVGText takes its position from the state, so textX is moved for this one call: a start of
      // 100 and an advance of 24 put the character at 124.
      float savedX = s.textX;
      s.textX = startX + advanceTotal;
      SVGText(reference, false, "Times");
      s.textX = savedX;
      advanceTotal += MeasureFallbackChar(u);
    }
  }
  if (s.textFace & kUnderline) {
    SVGPrintf("<line x1=\"0\" y1=\"%.6f\" x2=\"%.6f\" y2=\"%.6f\" style=\"stroke-width:%.6f; "
              "fill:none; stroke:#%06lx; stroke-linecap:butt; opacity:1.000;\"/>",
              double(underlinePosition / scale), double(advanceTotal / scale),
              double(underlinePosition / scale), double(underlineThickness / scale),
              static_cast<unsigned long>(s.foreColor));
    Piece();
    SVGAppend("\r\n");
  }
  if (groupOpen) SVGAppend("</g>\r\n");
  // The converted units belong to this function and are released here.
  if (units != nullptr) DisposeTempPtr(units);
}

void SVGDrawString(const char* utf8) {
  SVGDrawState& s = gSVGState;
  if (utf8 == nullptr) return;
  if (s.textFace & kShadow) {
    uint16_t face = s.textFace;
    uint32_t fore = s.foreColor;
    float x = s.textX, y = s.textY;
    uint32_t lighter = 0;
    // Moves each colour channel 80 percent of the way to white, separately so that none spills
    // into the next. Black becomes CCCCCC and 255 stays 255.
    for (int shift = 16; shift >= 0; shift -= 8) {
      uint32_t c = (fore >> shift) & 0xFF;
      lighter |= (c + (255 - c) * 80 / 100) << shift;
    }
    // Without the shadow bit the nested call cannot recurse again; without the outline bit the
    // shadow is solid.
    s.textFace = face & ~uint16_t(kOutline | kShadow);
    s.foreColor = lighter;
    s.textX = x + s.textSize * 0.05f;
    s.textY = y + s.textSize * 0.05f;
    SVGDrawString(utf8);
    // The state is restored before the real text is drawn, which therefore lies on top of its
    // shadow.
    s.textFace = face;
    s.foreColor = fore;
    s.textX = x;
    s.textY = y;
  }
  if (FindSVGFontFile(int16_t(s.textFace)) >= 0)
    VemoSVGDisplayCustomChars(utf8);
  else
    SVGText(utf8, true, nullptr);
}

// The input need not end in a zero, hence the copy. Null text, a negative length or a failed
// allocation draws nothing.
void SVGDrawText(const char* text, int32_t length) {
  if (text == nullptr || length < 0) return;
  char* copy = NewPtr(length + 1);
  if (copy == nullptr) return;
  std::memcpy(copy, text, size_t(length));
  copy[length] = 0;
  SVGDrawString(copy);
  DisposePtr(copy);
}
