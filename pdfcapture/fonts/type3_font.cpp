/*
 * Keeps the glyphs of a Type 3 font, each distinct outline once, and answers the font table's
 * questions about them by position. During capture, AddType3Glyph takes the outline and code
 * waiting in gCaptureState and passes them to StoreType3Glyph, which either finds an identical
 * outline or appends a new entry. The drawing and measuring functions then reach the entry through
 * GetType3Glyph, which does the range check, and hand its outline to the outline walker at scale
 * 1. The manager owns the outlines and matrices it has stored until FreeType3Manager.
 */
#include "pdfcapture/fonts/type3_font.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/fonts/font_dispatch_debug.h"
#include "pdfcapture/outlines/glyph_outline_walker.h"
#include "pdfcapture/device/recording.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

constexpr const char* kModule = "managetype3font";

const uint8_t* OutlineBytes(Handle outline) { return reinterpret_cast<const uint8_t*>(*outline); }

// Without a matrix *out stays unset, so a caller must test the result before using it.
bool ToGlyphMatrix(const double* m, GlyphMatrix* out) {
  if (!m) return false;
  *out = GlyphMatrix{m[0], m[1], m[2], m[3], m[4], m[5]};
  return true;
}

}  // namespace

Type3GlyphManager* NewType3Manager() { return new (std::nothrow) Type3GlyphManager(); }

// Type3Glyph has no destructor, so the outline and the matrix of each entry must be released here
// before the table goes.
void FreeType3Manager(Type3GlyphManager* manager) {
  if (!manager) return;
  for (Type3Glyph& g : manager->glyphs) {
    if (g.outline) DisposeHandleBudget(g.outline);
    delete[] g.glyphMatrix;
  }
  delete manager;
}

// Equal outlines share one glyph number: on a match the caller's handle is disposed of, and the
// first entry keeps its own code and matrix, so the new ones are ignored.
int32_t StoreType3Glyph(Type3GlyphManager* manager, Handle* outline, int32_t code, const double* matrix) {
  if (!manager || !outline || !*outline) return -1;
  const Size size = GetHandleSize(*outline);
  for (size_t i = 0; i < manager->glyphs.size(); ++i) {
    Handle stored = manager->glyphs[i].outline;
    // The sizes are compared first, which also keeps memcmp within both blocks.
    if (stored && GetHandleSize(stored) == size && std::memcmp(*stored, **outline, static_cast<size_t>(size)) == 0) {
      DisposeHandleBudget(*outline);
      *outline = nullptr;
      return static_cast<int32_t>(i);
    }
  }
  // Glyph numbers travel as 16-bit values.
  if (manager->glyphCount >= INT16_MAX) return -1;
  Type3Glyph entry;
  entry.outline = *outline;
  if (matrix) {
    entry.glyphMatrix = new (std::nothrow) double[6];
    // If the six doubles cannot be allocated, the glyph is still stored, with a null matrix.
    if (entry.glyphMatrix) std::memcpy(entry.glyphMatrix, matrix, 6 * sizeof(double));
  }
  entry.info.symbolCode = code;
  entry.info.textChar = static_cast<uint16_t>(code);
  entry.charCode = code;
  try {
    // The entry is copied with its bare pointers, so after this line the table holds the outline
    // and matrix. If the table cannot grow, only the matrix is freed and the outline stays with
    // the caller.
    manager->glyphs.push_back(entry);
  } catch (const std::bad_alloc&) {
    delete[] entry.glyphMatrix;
    return -1;
  }
  *outline = nullptr;
  // The old count is the new entry's position. The count and the table must grow together, because
  // GetType3Glyph checks against glyphCount and then indexes the vector.
  return manager->glyphCount++;
}

int32_t AddType3Glyph(PDFDocument* document, const double* matrix) {
  RecFont* record = GetFontRecord(document, gCaptureState.type3FontIndex);
  Type3GlyphManager* manager = record && record->fontKind == kFontType3 ? record->type3Manager : nullptr;
  // Taken before storing, so that a new glyph can be told from a match: with 5 glyphs stored,
  // result 5 is new, while 0 to 4 are earlier ones.
  const int32_t countBefore = manager ? manager->glyphCount : 0;
  const int32_t glyph = StoreType3Glyph(manager, &gCaptureState.type3Outline, gCaptureState.type3Code, matrix);
  if (glyph >= 0) {
    if (glyph == countBefore && DebugSwitchOn(kDebugGlyphBitmaps)) {
      GlyphMatrix m;
      const std::string file = "T3-Commun-" + std::to_string(gCaptureState.type3Code) + ".bmp";
      SaveGlyphDebugBitmap(file.c_str(), manager->glyphs[static_cast<size_t>(glyph)].outline,
                           ToGlyphMatrix(matrix, &m) ? &m : nullptr);
    }
    return glyph;
  }
  // Nowhere to keep the outline: it is dropped, and the code stands in.
  LogError(kModule, __LINE__, "AddType3Glyph code %ld not stored", static_cast<long>(gCaptureState.type3Code));
  if (gCaptureState.type3Outline) {
    DisposeHandleBudget(gCaptureState.type3Outline);
    gCaptureState.type3Outline = nullptr;
  }
  return gCaptureState.type3Code;
}

Type3Glyph* GetType3Glyph(Type3GlyphManager* manager, int32_t glyph) {
  if (!manager || glyph < 0 || glyph >= manager->glyphCount) return nullptr;
  return &manager->glyphs[static_cast<size_t>(glyph)];
}

const double* GetType3GlyphMatrix(Type3GlyphManager* manager, int32_t glyph) {
  Type3Glyph* g = GetType3Glyph(manager, glyph);
  return g ? g->glyphMatrix : nullptr;
}

int32_t MapCodeToGlyphNumberType3(Type3GlyphManager* manager, int32_t code, GlyphInfo* out) {
  // The code is used directly as a glyph number. One out of range is logged and gives 0, with *out
  // left as it was.
  Type3Glyph* g = GetType3Glyph(manager, code);
  if (!g) {
    LogError(kModule, __LINE__, "MapCodeToGlyphNumberType3 %ld", static_cast<long>(code));
    return 0;
  }
  if (out) *out = g->info;
  return code;
}

int32_t CountType3Outlines(const Type3GlyphManager* manager) {
  int32_t count = 0;
  if (manager)
    for (const Type3Glyph& g : manager->glyphs) count += g.outline ? 1 : 0;
  return count;
}

int32_t CountType3Slots(const Type3GlyphManager* manager) { return manager ? manager->glyphCount : 0; }

// Counts only entries with an outline, since n drops only at those. With outlines at 0 and 2 but
// none at 1, n = 1 gives glyph 2.
int32_t GetNthType3Glyph(const Type3GlyphManager* manager, int32_t n) {
  if (!manager || n < 0) return -1;
  for (size_t i = 0; i < manager->glyphs.size(); ++i)
    if (manager->glyphs[i].outline && n-- == 0) return static_cast<int32_t>(i);
  return -1;
}

float GetType3ScaleFactor(const Type3GlyphManager*, float size) { return size; }

void DrawGlyphType3(Type3GlyphManager* manager, int32_t glyph, float x, float y, float,
                    const GlyphMatrix* matrix) {
  // The cast drops the fraction towards zero, so 10.7 becomes 10. GetType3GlyphBounds keeps the
  // fraction, so its box may lie up to a pixel away from the drawing.
  const int16_t h = static_cast<int16_t>(x);
  const int16_t v = static_cast<int16_t>(y);
  Type3Glyph* g = GetType3Glyph(manager, glyph);
  if (!g) {
    LogError(kModule, __LINE__, "DrawGlyphType3 idGlyphe %d hors borne", static_cast<int>(glyph));
    DrawMissingGlyphNumber(glyph, h, v);
    return;
  }
  if (!g->outline) return;
  InterpretGlyphOutline(OutlineBytes(g->outline), GetHandleSize(g->outline), matrix, 1.0f, h, v, false, nullptr,
                        nullptr, nullptr, nullptr);
}

bool GetType3GlyphBounds(Type3GlyphManager* manager, int32_t glyph, float x, float y, float,
                         const GlyphMatrix* matrix, FloatRect* out) {
  Type3Glyph* g = GetType3Glyph(manager, glyph);
  if (!g || !g->outline) return false;
  return MeasureGlyphOutline(OutlineBytes(g->outline), GetHandleSize(g->outline), matrix, 1.0f, x, y, out, nullptr,
                             nullptr);
}

bool MeasureType3GlyphAsBar(Type3GlyphManager* manager, int32_t glyph, float x, float y, float,
                            float tolerance, float* x1, float* y1, float* x2, float* y2, float* thickness) {
  Type3Glyph* g = GetType3Glyph(manager, glyph);
  if (!g || !g->outline) return false;
  return MeasureOutlineAsBar(OutlineBytes(g->outline), GetHandleSize(g->outline), 1.0f, x, y, tolerance, x1, y1,
                             x2, y2, thickness);
}

Handle TakeType3GlyphForOCR(Type3GlyphManager* manager, int32_t glyph) {
  Type3Glyph* g = GetType3Glyph(manager, glyph);
  if (!g || g->givenToTextCheck) return nullptr;
  // Set even when the outline is null. The handle returned still belongs to the manager, so the
  // caller must not dispose of it.
  g->givenToTextCheck = 1;
  return g->outline;
}

void ResetType3GlyphInfo(Type3GlyphManager* manager) {
  if (!manager) return;
  // Only the identification is cleared; givenToTextCheck stays, so a glyph already taken is not
  // handed out again.
  for (Type3Glyph& g : manager->glyphs) ClearGlyphIdentification(&g.info);
}
