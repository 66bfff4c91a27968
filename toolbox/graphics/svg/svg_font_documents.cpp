// The SVG font document of a TrueType font: its header with the font face,
// then one glyph element per code the font maps, its outline as path data.
#include <cstdio>
#include <string>

#include "toolbox/core/text_encoding.h"

#include "toolbox/graphics/svg_truetype.h"

namespace {

// Symbol fonts map their characters at 0xF000 and up.
int32_t GlyphForCode(const GlyphMap& map, uint32_t code) {
  int32_t glyph = map[code];
  // Code 0x41 is looked up again as 0xF041 when it has no glyph of its own.
  if (code < 256 && glyph == -1) glyph = map[code | 0xF000];
  // Only -1 means unmapped. Other negative values are glyph numbers above 32767 read as signed: -2
  // becomes 65534.
  return glyph == -1 ? -1 : int32_t(uint16_t(glyph));
}

int LoadUnlessLoaded(TrueTypeFont* font, const char* tag, FontTable* table) {
  return table->loaded ? 0 : LoadFontTable(font, tag, table);
}

// Fills the font's metrics and loads the tables that drawing needs, stopping at the first error
// and returning its code. Tables already loaded are not read again.
int ReadFontTables(TrueTypeFont* font) {
  int code = ReadHeadTable(font);
  if (code == 0) code = ReadNameTable(font);
  if (code == 0) code = LoadUnlessLoaded(font, "post", &font->post);
  if (code != 0) return code;
  ByteReader post(font->post.bytes.data(), font->post.bytes.size());
  // The glyph count is read from bytes 32 and 33, hence the minimum of 34.
  if (post.size() < 34) return kTrueTypeShortRead;
  // A version 3 post table holds no glyph count, so a fixed 1024 is used.
  font->numberOfGlyphs = post.U32BEAt(0) == 0x00030000 ? 1024 : post.U16BEAt(32);
  font->underlineThickness = post.I16BEAt(10);
  // Moves the position down by half the thickness, from the top of the line to its middle: -100
  // with a thickness of 50 becomes -125.
  font->underlinePosition = int16_t(post.I16BEAt(8) - font->underlineThickness / 2);
  code = LoadUnlessLoaded(font, "cmap", &font->cmap);
  if (code != 0) return code;
  // A local table, dropped on return; the four values needed from it are copied into the font.
  FontTable hhea;
  code = LoadFontTable(font, "hhea", &hhea);
  if (code != 0) return code;
  ByteReader h(hhea.bytes.data(), hhea.bytes.size());
  if (h.size() < 36) return kTrueTypeShortRead;
  font->ascender = h.I16BEAt(4);
  font->descender = h.I16BEAt(6);
  font->lineGap = h.I16BEAt(8);
  font->numberOfHMetrics = h.U16BEAt(34);
  code = LoadUnlessLoaded(font, "loca", &font->loca);
  if (code == 0) code = LoadUnlessLoaded(font, "glyf", &font->glyf);
  if (code == 0) code = LoadUnlessLoaded(font, "hmtx", &font->hmtx);
  return code;
}

// Names come from the font file: escaped for an attribute, and short enough
// for the line to fit the work area whole.
std::string AttributeText(const std::string& name) {
  std::string escaped;
  AppendXmlEscaped(&escaped, name.substr(0, 200).c_str(), XmlEscapeForm::kCharacterReferences);
  return escaped;
}

}  // namespace

// Names a glyph in at most 15 characters. Characters with a meaning in markup get words, printable
// ASCII stands for itself, and other codes are written in hex, so 0x20AC becomes "20ac".
void XMLGlyphName(uint32_t code, char* name) {
  const char* special = nullptr;
  switch (code) {
    case '"': special = "quotedbl"; break;
    case '&': special = "ampersand"; break;
    case '<': special = "less"; break;
    case '>': special = "greater"; break;
    case ' ': special = "space"; break;
    default: break;
  }
  if (special != nullptr) {
    std::snprintf(name, 16, "%s", special);
  } else if (code >= 0x21 && code <= 0x7F) {
    std::snprintf(name, 16, "%c", char(code));
  } else {
    std::snprintf(name, 16, "%lx", static_cast<unsigned long>(code));
  }
}

// Leaves the svg, defs and font elements open; WriteSVGFontGlyphs closes them after the glyph
// list. The code range must be known by now, which is why the list is made first.
void WriteSVGFontHeader(TrueTypeFont* font, uint32_t firstCode, uint32_t lastCode) {
  SVGFontPrintf("<?xml version=\"1.0\" standalone=\"no\"?>\n");
  SVGFontPrintf("<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" >\n");
  SVGFontPrintf("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
                " version=\"1.1\">\n");
  SVGFontPrintf("<metadata>\n");
  SVGFontPrintf("Made by Korvalin from the outlines of a TrueType font\n");
  SVGFontPrintf("V1.0 August 2016\n");
  SVGFontPrintf("</metadata>\n");
  SVGFontPrintf("<defs>\n");
  // Only a default: the glyph elements written by WriteSVGGlyphList carry their own advance.
  SVGFontPrintf("<font id=\"%s\" horiz-adv-x=\"1024\" >\n", AttributeText(font->postScriptName).c_str());
  SVGFontPrintf("   <font-face \n");
  SVGFontPrintf("    font-family=\"%s\"\n", AttributeText(font->familyName).c_str());
  SVGFontPrintf("    font-stretch=\"normal\"\n");
  SVGFontPrintf("    units-per-em=\"%d\"\n", font->unitsPerEm);
  SVGFontPrintf("    ascent=\"%d\"\n", font->ascender);
  SVGFontPrintf("    descent=\"%d\"\n", font->descender);
  SVGFontPrintf("   bbox=\"%d %d %d %d\"\n", font->xMin, font->yMin, font->xMax, font->yMax);
  SVGFontPrintf("  underline-thickness=\"%d\"\n", font->underlineThickness);
  SVGFontPrintf("   underline-position=\"%d\"\n", font->underlinePosition);
  SVGFontPrintf("   unicode-range=\"U+%04lX-%04lX\"\n", static_cast<unsigned long>(firstCode),
                static_cast<unsigned long>(lastCode));
  SVGFontPrintf(" />\n");
}

// Appends one glyph element per mapped code to SVGFontOutput and reports the lowest and highest
// code written. With no glyph at all they stay at 0xFFFF and 0. An error from drawing ends the
// loop and is returned.
int WriteSVGGlyphList(TrueTypeFont* font, uint32_t* firstCode, uint32_t* lastCode) {
  GlyphMap map;
  GetGlyphMap(font, &map);
  *firstCode = 0xFFFF;
  *lastCode = 0;
  SVGBuffer* list = SVGFontOutput;
  // The outline needs a buffer of its own because the advance, learned only by drawing the glyph,
  // is written before the path data.
  SVGBuffer* path = SVGBufferNew();
  if (path == nullptr) return kTrueTypeNoMemory;
  path->growthStep = 4096;
  int code = 0;
  for (uint32_t c = 32; c <= 0xFFFE && code == 0; ++c) {
    // Surrogates are not characters, and XML does not allow them even as numeric references.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    int32_t glyph = GlyphForCode(map, c);
    // Glyph 0 is the font's missing-glyph shape and is left out along with unmapped codes.
    if (glyph <= 0) continue;
    path->length = 0;
    SVGFontOutput = path;
    ResetSVGFontPath();
    uint16_t advance = 0;
    code = DrawTrueTypeGlyph(font, uint16_t(glyph), nullptr, &advance);
    // Must be restored before the next print, or the tag would land in the path buffer.
    SVGFontOutput = list;
    char name[16];
    XMLGlyphName(c, name);
    SVGFontPrintf("<glyph  glyph-name=\"%s\" unicode=\"&#x%lX;\" horiz-adv-x=\"%d\"", name,
                  static_cast<unsigned long>(c), advance);
    // Glyphs without an outline, such as a space, get an element with an advance but no d
    // attribute.
    if (path->length > 0) {
      SVGFontPrintf("\nd=\"");
      SVGBufferAppend(*path->handle, list, path->length);
      SVGFontPrintf(" z\"");
    }
    SVGFontPrintf(" />\n");
    if (c < *firstCode) *firstCode = c;
    if (c > *lastCode) *lastCode = c;
  }
  SVGBufferDispose(path);
  return code;
}

// Returns 0, or -1 with the cause in font->error once the font has passed the first check. The
// document receives nothing until all glyphs have been drawn, so a failure leaves no half-written
// font in it.
int WriteSVGFontGlyphs(TrueTypeFont* font) {
  if (font == nullptr || font->validity != kTrueTypeValid) return -1;
  SVGBuffer* document = SVGFontOutput;
  int code = ReadFontTables(font);
  SVGBuffer* list = code == 0 ? SVGBufferNew() : nullptr;
  if (code == 0 && list == nullptr) code = kTrueTypeNoMemory;
  uint32_t first = 0, last = 0;
  if (code == 0) {
    // Glyphs go to a separate list while SVGFontOutput points at it; the header is then written to
    // the document ahead of them.
    SVGFontOutput = list;
    code = WriteSVGGlyphList(font, &first, &last);
    SVGFontOutput = document;
  }
  if (code != 0) {
    if (list != nullptr) SVGBufferDispose(list);
    font->error = code;
    return -1;
  }
  WriteSVGFontHeader(font, first, last);
  SVGFontAppendBuffer(list);
  SVGBufferDispose(list);
  SVGFontPrintf("</font>\n");
  SVGFontPrintf("</defs>\n");
  SVGFontPrintf("</svg>\n");
  return 0;
}
