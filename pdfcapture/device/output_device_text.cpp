// Characters: the output device's drawChar, and the 14 standard PDF fonts
// that are drawn with system fonts.
#include <cmath>
#include <cstring>
#include <string>

#include <poppler/GfxFont.h>
#include <poppler/GfxState.h>

#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/device/dump_output_dev.h"
#include "pdfcapture/device/output_device_state.h"
#include "pdfcapture/device/pdf_document.h"
#include "pdfcapture/device/recording.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/quickdraw.h"
#include "toolbox/graphics/unicode_text.h"

namespace {

// FindStandardFont hands out pointers into this table, so they stay valid for the whole run.
constexpr StandardFontMapping kStandardFonts[] = {
    {"Times-Roman", "Times New Roman", 0},
    {"Times-Italic", "Times New Roman", 2},
    {"Times-Bold", "Times New Roman", 1},
    {"Times-BoldItalic", "Times New Roman", 3},
    {"Helvetica", "Arial", 0},
    {"Helvetica-Oblique", "Arial", 2},
    {"Helvetica-Bold", "Arial", 1},
    {"Helvetica-BoldOblique", "Arial", 3},
    {"Courier", "Courier", 0},
    {"Courier-Oblique", "Courier", 2},
    {"Courier-Bold", "Courier", 1},
    {"Courier-BoldOblique", "Courier", 3},
    {"Symbol", "Symbol", 0},
    {"ZapfDingbats", "Zapf Dingbats", 0},
};

constexpr int16_t kFallbackSystemFont = 20;

// The system font's number: by name, else through the replacement list,
// else the fallback font.
int16_t SystemFontNumber(const char* name) {
  int32_t id = GetFontIdByName(name);
  if (id < 0) {
    // Zero-filled, so an empty first byte after the call means there is no replacement to look up.
    char replacement[256] = {};
    ResolveFontReplacement(name, replacement);
    if (replacement[0]) id = GetFontIdByName(replacement);
  }
  return id < 0 ? kFallbackSystemFont : static_cast<int16_t>(id);
}

// Appends one code point as one to four bytes: 0x2211 becomes E2 88 91. Values from 0x110000 up
// append nothing.
void AppendUtf8(std::string* out, Unicode value) {
  if (value < 0x80) {
    out->push_back(static_cast<char>(value));
  } else if (value < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (value >> 6)));
    out->push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else if (value < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (value >> 12)));
    out->push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else if (value < 0x110000) {
    out->push_back(static_cast<char>(0xF0 | (value >> 18)));
    out->push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (value & 0x3F)));
  }
}

// Width of the character in the system font at the size, in the current
// port; `fallback` when there is no port to measure with.
float MeasureSystemChar(int16_t fontNumber, int16_t size, int16_t face, CharCode code, const Unicode* u,
                        int uLen, float fallback) {
  GrafPtr port = GetPort();
  if (!port) return fallback;
  // Measuring sets the font, size and face of the current port, and they are not put back
  // afterwards.
  TextFont(fontNumber);
  TextSize(size);
  TextFace(static_cast<uint8_t>(face));
  // Unicode text is preferred and measured as a whole, so a ligature mapped to several values gets
  // their joint width; the character code serves only when there is none.
  if (u && uLen > 0) {
    std::string text;
    for (int i = 0; i < uLen; ++i) AppendUtf8(&text, u[i]);
    return TextWidthUnicode(port, text.data(), static_cast<int32_t>(text.size()), kTextUtf8);
  }
  return CharWidth(static_cast<int16_t>(code));
}

}  // namespace

// The exact comparison means a subset name such as "ABCDEF+Helvetica" does not match and drawChar
// takes the embedded font path.
const StandardFontMapping* FindStandardFont(const char* pdfName) {
  if (!pdfName) return nullptr;
  for (const StandardFontMapping& mapping : kStandardFonts)
    if (std::strcmp(mapping.pdfName, pdfName) == 0) return &mapping;
  return nullptr;
}

void DumpOutputDev::drawChar(GfxState* state, double x, double y, double dx, double dy, double originX,
                             double originY, CharCode code, int nBytes, const Unicode* u, int uLen) {
  GfxFont* font = state->getFont().get();
  // Render mode 3 is invisible text, which leaves neither a record nor a dump line.
  if (state->getRender() == 3 || !font || !currentDocument) return;
  // For these two characters in Type 1 fonts the code is replaced before it is dumped and
  // recorded; the Unicode values stay as they were.
  if (font->getType() == fontType1 && u && uLen > 0) {
    if (u[0] == 0x2248) code = 197;
    else if (u[0] == 0x2211) code = 183;
  }
  const double* tm = state->getTextMat();
  x -= originX;
  y -= originY;
  // Poppler's advance includes the character spacing; it is taken off so that the recorded width
  // does not contain it.
  dx -= state->getCharSpace() * tm[0];
  const char* fontName = font->getName() ? font->getName()->c_str() : "???";
  Unicode firstUnicode = u && uLen > 0 ? u[0] : 0;
  DumpPrintf("drawChar(%s, IdFont %ld,'%c' %d (%08lx[len=%ld]),size=%g at x=%g y=%g dx=%g dy=%g)\n", fontName,
             static_cast<long>(font->getID()->num), static_cast<int>(code & 0xFF), static_cast<int>(code),
             static_cast<unsigned long>(firstUnicode), static_cast<long>(uLen), state->getFontSize(), x, y, dx,
             dy);

  const double* ctm = state->getCTM();
  double advance = dx;
  // Inside a Type 3 glyph the position and advance are used as they arrive. Otherwise both ends of
  // the advance are transformed to device space, and its horizontal part alone is kept.
  if (!inType3Glyph) {
    double x1, y1, x2, y2;
    state->transform(x, y, &x1, &y1);
    state->transform(x + dx, y + dy, &x2, &y2);
    x = x1;
    y = y1;
    advance = x2 - x1;
  }
  double fontSize = state->getFontSize();
  // The size is the device length of the text's upward vector after the text matrix and the CTM:
  // font size 10 with an identity text matrix and a CTM scaling by 2 gives 20.
  double vx = tm[2] * fontSize, vy = tm[3] * fontSize;
  double size = std::hypot(ctm[0] * vx + ctm[2] * vy, ctm[1] * vx + ctm[3] * vy);
  double hx = tm[0], hy = tm[1];
  // Device y grows downwards, so the sign is turned to make counter-clockwise positive: a baseline
  // pointing straight up the page has atan2 of -90 degrees and gives 90.
  double angle = -(180 / M_PI) * std::atan2(ctm[1] * hx + ctm[3] * hy, ctm[0] * hx + ctm[2] * hy);
  // Text matrix entries 0.8 and 1 give a scale of 0.8; a quarter turn has a zero divisor and falls
  // back to 1.
  double horizontalScale = tm[3] == 0 ? 1 : std::fabs(tm[0] / tm[3]);
  double scaleMatrix[6] = {horizontalScale, 0, 0, 1, 0, 0};

  double clipLeft, clipTop, clipRight, clipBottom;
  state->getClipBBox(&clipLeft, &clipTop, &clipRight, &clipBottom);
  // The character's box runs from x to x + advance and from y - size down to the baseline y;
  // touching the clip box's edge is enough to keep it. Being a negated test, it also drops
  // characters whose coordinates are NaN.
  if (!(x + advance >= clipLeft && x <= clipRight && y >= clipTop && clipBottom >= y - size)) {
    DumpPrintf("Out clip\n");
    return;
  }

  uint8_t isSystemFont;
  int16_t fontIndex;
  int16_t face = 0;
  float width;
  if (const StandardFontMapping* standard = FindStandardFont(fontName)) {
    if (code == 0) return;
    int16_t fontNumber = SystemFontNumber(standard->systemFont);
    face = standard->face;
    // The width comes from the system font that replaces the PDF's, measured at the size cut to a
    // whole number (11.9 measures as 11), while the record keeps the fraction.
    width = MeasureSystemChar(fontNumber, static_cast<int16_t>(size), face, code, u, uLen,
                              static_cast<float>(advance));
    isSystemFont = 1;
    fontIndex = fontNumber;
  } else {
    // A negative index means no embedded font could be set up; it is passed on unchanged, with the
    // character marked as a system font one.
    fontIndex = InitEmbeddedFont(font);
    isSystemFont = fontIndex < 0 ? 1 : 0;
    width = static_cast<float>(advance);
  }
  CaptureGraphicState captureState;
  ReadCaptureState(state, &captureState);
  // Only the first Unicode value is recorded, 0 when there is none, even if the character maps to
  // several.
  RecordChar(currentDocument, &captureState, static_cast<int32_t>(code), static_cast<int32_t>(firstUnicode),
             static_cast<float>(angle), isSystemFont, fontIndex, nullptr, scaleMatrix, 0, static_cast<float>(size),
             face, static_cast<float>(x), static_cast<float>(y), width);
}
