// One SVG document under construction: its drawing state, the random id
// prefix, the style tails and gradients shared by the primitives, and the
// closing step that merges definitions and body.
#include <cstdio>
#include <cstring>
#include <string>

#include "toolbox/core/events.h"
#include "toolbox/core/text_encoding.h"
#include "toolbox/graphics/svg.h"
#include "toolbox/graphics/svg_internal.h"

// Holds the document under construction in gSVGState and builds it in separate buffers: the body
// in output, shared definitions in definitions, clip records and glyph outlines in caches of their
// own. BeginSVGOutput attaches the caller's handle and resets the drawing state; SVGStyle then
// finishes primitives, adding gradients to the definitions as needed, and SVGAddGlyph collects
// outlines. WriteSVGFontDefs comes last: it writes the glyph paths, closes definitions and body,
// joins them and lets go of the output handle. Formatted text passes through the shared
// SVGLineBuffer, so each line must be appended before the next SVGPrintf.
static SVGDrawState InitialSVGState() {
  SVGDrawState s{};
  s.opacity = 1.0f;
  s.textSize = 12.0f;
  s.currentFont = kNoCurrentFont;
  s.penWidth = s.penHeight = s.strokeWidth = 1.0f;
  s.backColor = 0xFFFFFF;
  return s;
}

SVGDrawState gSVGState = InitialSVGState();

static constexpr char kPrefixAlphabet[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz~+";

static void NewEmptyBuffer(SVGBuffer* buffer) {
  buffer->handle = NewHandleGuarded(0);
  buffer->capacity = 0;
  buffer->length = 0;
  buffer->growthStep = kSVGGrowthStep;
}

// The null handle left behind marks the buffer as absent; the counting and creating code tests for
// it.
static void ReleaseBuffer(SVGBuffer* buffer) {
  if (buffer->handle != nullptr) DisposeHandleGuarded(buffer->handle);
  buffer->handle = nullptr;
  buffer->capacity = 0;
  buffer->length = 0;
}

// Fills seven bytes: five characters drawn from random numbers and the tick count, a dash and the
// terminator. The prefix keeps ids of different documents apart.
static void NewIdPrefix(char* prefix) {
  Random();
  int32_t r1 = int16_t(gRandomSeed & 0xFFFF);
  uint32_t t1 = TickCount();
  Random();
  int32_t r2 = int16_t(gRandomSeed & 0xFFFF);
  uint32_t t2 = TickCount();
  uint32_t h = t2 ^ (((uint32_t(r1) ^ t1) << 16) | uint32_t(r2));
  // Six bits pick one of the 64 characters, and each step moves on by five bits. For h = 0x41 the
  // indexes are 1, 2, 0, 0, 0, giving "12000-".
  for (int k = 0; k < 5; ++k) prefix[k] = kPrefixAlphabet[(h >> (5 * k)) & 63];
  prefix[5] = '-';
  prefix[6] = 0;
}

// Starts new definitions and an empty clip cache, and puts pen, colours, patterns and gradient
// back to their defaults. Opacity, text size, current font, glyph entries and the output buffer
// keep their values.
void ResetSVGState() {
  SVGDrawState& s = gSVGState;
  if (s.definitions.handle != nullptr) ReleaseBuffer(&s.definitions);
  NewEmptyBuffer(&s.definitions);
  // The length is given by hand and must match the literal: six characters and the carriage
  // return.
  SVGBufferAppend("<defs>\r", &s.definitions, 7);
  NewIdPrefix(s.idPrefix);
  s.gradientCounter = 1;
  s.gradientStart = RGBColor{0, 0, 0};
  s.gradientEnd = RGBColor{0, 0, 0};
  s.gradientOpacity = 1.0f;
  s.gradientHorizontal = true;
  s.penWidth = 1.0f;
  s.penHeight = 1.0f;
  s.strokeWidth = 1.0f;
  s.foreColor = 0x000000;
  s.backColor = 0xFFFFFF;
  std::memset(s.penPattern.pat, 0xFF, 8);
  std::memset(s.backPattern.pat, 0, 8);
  if (s.clipCache.handle != nullptr) ReleaseBuffer(&s.clipCache);
  NewEmptyBuffer(&s.clipCache);
}

void BeginSVGOutput(Handle output) {
  SVGDrawState& s = gSVGState;
  SVGBufferInit(output, &s.output);
  s.clipGroupOpen = false;
  ResetSVGPageStrip();
  // Created only when absent, so glyphs added before this call are kept.
  if (s.glyphDefs.handle == nullptr) NewEmptyBuffer(&s.glyphDefs);
  ResetSVGState();
}

// The upper 16 bits are the style and the lower 16 the number, in hex. After the prefix,
// 0x0000002A gives "2A" and 0x0001002A gives "1-2A". The text buffer must hold 32 bytes.
void GlyphFontIdText(uint32_t glyphFontId, char* text) {
  uint32_t style = glyphFontId >> 16;
  uint32_t number = glyphFontId & 0xFFFF;
  if (style == 0)
    std::snprintf(text, 32, "%.6s%lX", gSVGState.idPrefix, static_cast<unsigned long>(number));
  else
    std::snprintf(text, 32, "%.6s%ld-%lX", gSVGState.idPrefix, static_cast<long>(style),
                  static_cast<unsigned long>(number));
}

// Stands in for a pattern with one flat colour, the mean of its 64 pixels. With black on white and
// half the bits set, each channel sums to 32 * 255 = 8160, and 8160 / 64 gives 127, so the result
// is 0x7F7F7F.
uint32_t PatternColour(const Pattern* pattern) {
  const SVGDrawState& s = gSVGState;
  bool solid = true;
  for (uint8_t row : pattern->pat) solid = solid && row == 0xFF;
  if (solid) return s.foreColor;
  uint32_t sum[3] = {0, 0, 0};
  for (uint8_t row : pattern->pat) {
    for (int bit = 0; bit < 8; ++bit) {
      uint32_t colour = (row & (0x80 >> bit)) ? s.foreColor : s.backColor;
      sum[0] += (colour >> 16) & 0xFF;
      sum[1] += (colour >> 8) & 0xFF;
      sum[2] += colour & 0xFF;
    }
  }
  return ((sum[0] / 64) << 16) | ((sum[1] / 64) << 8) | (sum[2] / 64);
}

// Writes a new definition on each call for a gradient kind, even if the colours are unchanged, and
// returns its id in a buffer of at least 32 bytes. For other kinds the id is empty and nothing is
// written.
void WriteSVGGradient(int16_t kind, char* id) {
  SVGDrawState& s = gSVGState;
  id[0] = 0;
  if (kind != kSVGGradientFill && kind != kSVGGradientFrame) return;
  std::snprintf(id, 32, "g%.6s%ld", s.idPrefix, static_cast<long>(s.gradientCounter));
  s.gradientCounter++;
  if (s.gradientHorizontal)
    SVGPrintf("<linearGradient id=\"%s\" x1=\"0%%\" y1=\"0%%\" x2=\"100%%\" y2=\"0%%\">", id);
  else
    SVGPrintf("<linearGradient id=\"%s\" x1=\"0%%\" y1=\"0%%\" x2=\"0%%\" y2=\"100%%\">", id);
  SVGAppendDefsLine(SVGLineBuffer);
  const RGBColor* stops[2] = {&s.gradientStart, &s.gradientEnd};
  const char* offsets[2] = {"0%", "100%"};
  for (int k = 0; k < 2; ++k) {
    // RGBColor channels have 16 bits; the upper byte is the CSS value, so 0xFFFF becomes 255.
    SVGPrintf("<stop offset=\"%s\" style=\"stop-color:rgb(%d,%d,%d);stop-opacity:%.3f\"/>",
              offsets[k], stops[k]->red >> 8, stops[k]->green >> 8, stops[k]->blue >> 8,
              double(s.gradientOpacity));
    SVGAppendDefsLine(SVGLineBuffer);
  }
  SVGAppendDefsLine("</linearGradient>");
}

// Finishes an element: the caller has already written its tag and geometry, and this adds the
// style and the closing "/>".
void SVGStyle(int16_t kind) {
  SVGDrawState& s = gSVGState;
  char id[32];
  SVGAppend(" ");
  switch (kind) {
    case kSVGFrame:
      SVGPrintf("style=\"fill:none; stroke:#%06lX; stroke-linecap:%s; stroke-width:%.2f; "
                "opacity:%.3f;\"",
                static_cast<unsigned long>(PatternColour(&s.penPattern)), "butt",
                double(s.strokeWidth), double(s.opacity));
      break;
    case kSVGPaint:
      SVGPrintf("style=\"fill:#%06lX; fill-rule:nonzero; stroke:none; opacity:%.3f;\"",
                static_cast<unsigned long>(PatternColour(&s.penPattern)), double(s.opacity));
      break;
    case kSVGGradientFill:
      // The gradient has to be written before the next SVGPrintf, since both use SVGLineBuffer and
      // the later text is the one appended below.
      WriteSVGGradient(kind, id);
      SVGPrintf("fill=\"url(#%s)\" stroke=\"none\"", id);
      break;
    case kSVGGradientFrame:
      WriteSVGGradient(kind, id);
      SVGPrintf("fill=\"none\" stroke=\"url(#%s)\" stroke-linecap=\"%s\" stroke-width=\"%.2f\"",
                id, "butt", double(s.strokeWidth));
      break;
    default:
      SVGPrintf("style=\"fill:#%06lX; fill-rule:nonzero; stroke:none; opacity:%.3f;\"",
                static_cast<unsigned long>(s.backColor), double(s.opacity));
      break;
  }
  SVGAppend(SVGLineBuffer);
  SVGAppend("/>\r\n");
}

// ---- Glyph entries ----

int32_t SVGGlyphCount() {
  const SVGBuffer& b = gSVGState.glyphDefs;
  return b.handle == nullptr ? 0 : b.length / int32_t(sizeof(SVGGlyphEntry));
}

// Valid only until the next SVGAddGlyph, which may move the block; the index must be below
// SVGGlyphCount.
SVGGlyphEntry* SVGGlyphAt(int32_t index) {
  return reinterpret_cast<SVGGlyphEntry*>(*gSVGState.glyphDefs.handle) + index;
}

// Takes over entry->pathData whether or not the entry is stored, so the caller must not dispose of
// it afterwards.
void SVGAddGlyph(const SVGGlyphEntry* entry) {
  SVGBuffer& b = gSVGState.glyphDefs;
  if (b.handle == nullptr) NewEmptyBuffer(&b);
  int32_t before = b.length;
  SVGBufferAppend(entry, &b, sizeof *entry);
  // Not stored: the path copy would leak.
  if (b.length == before && entry->pathData != nullptr) DisposePtr(entry->pathData);
}

void SVGReleaseGlyphs() {
  // The path pointers live inside the buffer, so they are disposed of before the buffer itself.
  for (int32_t i = 0; i < SVGGlyphCount(); ++i) {
    SVGGlyphEntry* e = SVGGlyphAt(i);
    if (e->pathData != nullptr) DisposePtr(e->pathData);
    e->pathData = nullptr;
  }
  if (gSVGState.glyphDefs.handle != nullptr) ReleaseBuffer(&gSVGState.glyphDefs);
}

// ---- Closing the document ----

static void SVGAppendDefsText(const char* text) {
  SVGBufferAppend(text, &gSVGState.definitions, int32_t(std::strlen(text)));
}

// Ends the document. The glyph entries must still be there when it starts, and the open clip group
// has to close before the svg element does. Afterwards a new BeginSVGOutput is needed.
void WriteSVGFontDefs() {
  SVGDrawState& s = gSVGState;
  SVGAppendDefsLine("<!-- Font list -->");
  SVGWriteFontList();
  for (int32_t i = 0; i < SVGGlyphCount(); ++i) {
    const SVGGlyphEntry* e = SVGGlyphAt(i);
    if (e->pathData == nullptr) continue;
    char idText[32];
    GlyphFontIdText(e->glyphFontId, idText);
    // Path data can be long: written around the formatted pieces.
    SVGPrintf("<path id=\"%s-%lX\" d=\"", idText, static_cast<unsigned long>(e->glyphCode));
    SVGBufferAppend(SVGLineBuffer, &s.definitions, int32_t(std::strlen(SVGLineBuffer)));
    SVGAppendEscaped(&s.definitions, e->pathData);
    char cap[21], join[21];
    // The name fields are 20 bytes and may be full, with no terminator; the 21st byte supplies
    // one.
    std::memcpy(cap, e->capName, 20);
    cap[20] = 0;
    std::memcpy(join, e->joinName, 20);
    join[20] = 0;
    SVGAppendDefsText("\"  stroke-linecap=\"");
    SVGAppendEscaped(&s.definitions, cap);
    SVGAppendDefsText("\" stroke-linejoin=\"");
    SVGAppendEscaped(&s.definitions, join);
    SVGAppendDefsLine("\"/>");
  }
  SVGReleaseGlyphs();
  SVGAppendDefsLine("</defs>");
  if (s.clipGroupOpen) {
    SVGAppend("</g>\r\n");
    s.clipGroupOpen = false;
  }
  SVGAppend("</svg>\r\n");
  if (s.definitions.handle != nullptr)
    SVGBufferPrepend(*s.definitions.handle, &s.output, s.definitions.length);
  ReleaseBuffer(&s.definitions);
  ReleaseBuffer(&s.clipCache);
  PruneSVGFonts();
  // The handle was handed in through BeginSVGOutput: it is cut to the length used and then
  // forgotten, not disposed of.
  if (s.output.handle != nullptr) SetHandleSizeGuarded(s.output.handle, s.output.length);
  s.output = SVGBuffer{};
}

// ---- Safe text ----

static void AppendByte(SVGBuffer* buffer, char c) { SVGBufferAppend(&c, buffer, 1); }

void SVGAppendEscaped(SVGBuffer* buffer, const char* text) {
  std::string escaped;
  AppendXmlEscaped(&escaped, text, XmlEscapeForm::kCharacterReferences);
  SVGBufferAppend(escaped.data(), buffer, int32_t(escaped.size()));
}

// Copies text so that it can stand inside an XML comment. "a--b-" becomes "a-_b_": the second dash
// follows a dash, and the last one would touch the comment's end.
void SVGAppendCommentText(SVGBuffer* buffer, const char* text) {
  const uint8_t* t = reinterpret_cast<const uint8_t*>(text);
  char previous = 0;
  while (*t != 0) {
    // Control characters, tabs and line ends included, and bytes that form no allowed character
    // become one '?' each; valid sequences are copied whole.
    int n = *t < 0x20 ? 0 : AllowedXmlUtf8Length(t);
    if (n == 0) {
      AppendByte(buffer, '?');
      previous = '?';
      ++t;
      continue;
    }
    // "--" may not appear inside a comment, nor '-' just before its end.
    if (*t == '-' && (previous == '-' || t[1] == 0)) {
      AppendByte(buffer, '_');
      previous = '_';
      ++t;
      continue;
    }
    SVGBufferAppend(t, buffer, n);
    previous = char(*t);
    t += n;
  }
}

// The result points into path and lives as long as it does. A path ending in a slash gives an
// empty name.
const char* SVGFileNamePart(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}
