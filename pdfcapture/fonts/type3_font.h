// The Type 3 glyph manager: the glyphs of a Type 3 font as its glyph
// procedures drew them during the capture, each kept once as a GlyphOutline
// in page units. Glyph numbers are positions in the manager's table.
#pragma once

#include <cstdint>
#include <vector>

#include "pdfcapture/device/pdf_document.h"
#include "toolbox/core/memory.h"

struct GlyphMatrix;

struct Type3Glyph {
  Handle outline = nullptr;  // null: no outline
  GlyphInfo info{};
  double* glyphMatrix = nullptr;  // 6 doubles, or null
  int32_t charCode = 0;
  uint8_t givenToTextCheck = 0;
};

struct Type3GlyphManager {
  int16_t glyphCount = 0;
  std::vector<Type3Glyph> glyphs;
};

Type3GlyphManager* NewType3Manager();
void FreeType3Manager(Type3GlyphManager* manager);

// Stores the outline given (taken over) for a code, or finds a glyph with
// the same bytes; the glyph number, or -1 when it cannot be stored (the
// outline is then left with the caller).
int32_t StoreType3Glyph(Type3GlyphManager* manager, Handle* outline, int32_t code, const double* matrix);

int32_t MapCodeToGlyphNumberType3(Type3GlyphManager* manager, int32_t code, GlyphInfo* out);
Type3Glyph* GetType3Glyph(Type3GlyphManager* manager, int32_t glyph);
// The matrix the glyph was captured under, or null.
const double* GetType3GlyphMatrix(Type3GlyphManager* manager, int32_t glyph);
int32_t GetNthType3Glyph(const Type3GlyphManager* manager, int32_t n);
int32_t CountType3Outlines(const Type3GlyphManager* manager);
// Every glyph stored, with or without an outline.
int32_t CountType3Slots(const Type3GlyphManager* manager);
// The outlines are in page units: the size of the other kinds is not used,
// the scale factor is the size itself. matrix: the one the glyph is drawn
// under, or null; the pen position is (x, y) taken to whole pixels.
float GetType3ScaleFactor(const Type3GlyphManager* manager, float size);
void DrawGlyphType3(Type3GlyphManager* manager, int32_t glyph, float x, float y, float size,
                    const GlyphMatrix* matrix);
bool GetType3GlyphBounds(Type3GlyphManager* manager, int32_t glyph, float x, float y, float size,
                         const GlyphMatrix* matrix, FloatRect* out);
bool MeasureType3GlyphAsBar(Type3GlyphManager* manager, int32_t glyph, float x, float y, float size,
                            float tolerance, float* x1, float* y1, float* x2, float* y2, float* thickness);
Handle TakeType3GlyphForOCR(Type3GlyphManager* manager, int32_t glyph);
void ResetType3GlyphInfo(Type3GlyphManager* manager);
