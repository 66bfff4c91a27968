// The per-kind table of glyph managers behind the document font table: each
// entry adapts one manager's own interface to the dispatch operations.
#include <poppler/GfxFont.h>

#include <cstdio>
#include <string>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/fonts/font_dispatch_debug.h"
#include "pdfcapture/identification/glyph_identification.h"
#include "pdfcapture/fonts/truetype_font.h"
#include "pdfcapture/fonts/type1_font.h"
#include "pdfcapture/fonts/type1c_font.h"
#include "pdfcapture/fonts/type3_font.h"

namespace {

// A character's text state (six doubles, or null) as the outline walker's
// matrix; the walker puts the glyph's position in place of e and f.
const GlyphMatrix* AsGlyphMatrix(const double* textState, GlyphMatrix* out) {
  if (!textState) return nullptr;
  *out = GlyphMatrix{textState[0], textState[1], textState[2], textState[3], textState[4], textState[5]};
  return out;
}

// ---- Identification, shared by the managers ----

// Identification is long work: the user's stop is polled after every
// twelfth glyph that has an outline, whether or not it still needed work.
class StopPoll {
 public:
  bool Stopped() {
    return ++visited_ % 12 == 0 && gCaptureServices.CheckUserStop && gCaptureServices.CheckUserStop();
  }

 private:
  int visited_ = 0;
};

// A trace file of the identification, only with the glyph-dump switch on.
FILE* OpenGlyphTrace(const std::string& fileName) {
  if (!CaptureDebugSwitchOn(kDebugGlyphBitmaps)) return nullptr;
  return OpenFontDebugFile(FontDebugFolder::kGlyphes, fileName.c_str());
}

void IdentifyOne(const RecFont* r, bool musical, bool learn, const GlyphMatrix* textState, Handle outline,
                 GlyphInfo* info, FILE* trace) {
  if (!outline || info->determined) return;
  IdentifyGlyph(r->fontId, musical, false, learn, textState, outline, info, trace);
}

// ---- Type 1 ----

void AllocateType1(RecFont* r) { r->type1Manager = NewType1Manager(); }
bool LoadType1(RecFont* r, const FontFileBytes* file, GfxFont* font) {
  if (!r->type1Manager || !file || !file->bytes || file->size <= 0) return false;
  const char* const* encoding = nullptr;
  if (font && !font->isCIDFont()) encoding = static_cast<Gfx8BitFont*>(font)->getEncoding();
  return InitType1Manager(r->type1Manager, file->bytes, static_cast<size_t>(file->size), r->fontName, encoding);
}
void ReleaseType1(RecFont* r) {
  FreeType1Manager(r->type1Manager);
  r->type1Manager = nullptr;
}
uint16_t MapType1(RecFont* r, uint16_t code, int32_t, GlyphInfo* info) {
  if (!r->type1Manager) return code;
  return static_cast<uint16_t>(MapCodeToGlyphNumberType1(r->type1Manager, code, info));
}
int32_t SlotsType1(RecFont* r) { return r->type1Manager ? GetType1GlyphCount(r->type1Manager) : 0; }
int32_t CountType1(RecFont* r) {
  int32_t n = 0;
  if (r->type1Manager)
    for (const Type1GlyphEntry& g : r->type1Manager->glyphs) n += g.outline ? 1 : 0;
  return n;
}
int32_t NthType1(RecFont* r, int32_t n) { return r->type1Manager ? GetNthType1Glyph(r->type1Manager, n) : -1; }
Type1GlyphEntry* EntryType1(RecFont* r, int32_t glyph) {
  Type1GlyphManager* m = r->type1Manager;
  if (!m || glyph < 0 || static_cast<size_t>(glyph) >= m->glyphs.size()) return nullptr;
  return &m->glyphs[static_cast<size_t>(glyph)];
}
GlyphInfo* InfoType1(RecFont* r, int32_t glyph) {
  Type1GlyphEntry* e = EntryType1(r, glyph);
  return e ? &e->info : nullptr;
}
Handle OutlineType1(RecFont* r, int32_t glyph) {
  Type1GlyphEntry* e = EntryType1(r, glyph);
  return e ? e->outline : nullptr;
}
float ScaleType1(RecFont* r, float size) {
  const double m0 = r->type1Manager ? r->type1Manager->fontMatrix[0] : 0.001;
  return m0 != 0 && size != 0 ? static_cast<float>(1.0 / (size * m0)) : 1.0f;
}
void DrawType1(RecFont* r, int32_t glyph, float x, float y, float size, const double* textState) {
  GlyphMatrix m;
  if (r->type1Manager) DrawGlyphType1(r->type1Manager, glyph, x, y, size, AsGlyphMatrix(textState, &m));
}
bool BoundsType1(RecFont* r, int32_t glyph, float x, float y, float size, const double*, FloatRect* out) {
  return r->type1Manager && GetType1GlyphBounds(r->type1Manager, glyph, x, y, size, out);
}
bool BarType1(RecFont* r, int32_t glyph, float x, float y, float size, float tolerance, float* x1, float* y1,
              float* x2, float* y2, float* thickness) {
  return r->type1Manager &&
         MeasureType1GlyphAsBar(r->type1Manager, glyph, x, y, size, tolerance, x1, y1, x2, y2, thickness);
}
Handle TakeType1(RecFont* r, int32_t glyph) { return TakeType1GlyphForOCR(r, glyph); }
void ResetType1(RecFont* r) {
  if (r->type1Manager) ResetType1GlyphInfo(r->type1Manager);
}
bool DetermineType1(RecFont* r, bool musical, bool learn) {
  return DetermineGlyphe(r->fontId, r->type1Manager, musical, learn);
}

// ---- Type 1C ----

void AllocateType1C(RecFont* r) { r->type1CManager = NewType1CManager(); }
bool LoadType1C(RecFont* r, const FontFileBytes* file, GfxFont* font) {
  if (!r->type1CManager || !file || !file->bytes || file->size <= 0) return false;
  return InitType1CManager(r->type1CManager, file->bytes, static_cast<size_t>(file->size), font, r->fontName);
}
void ReleaseType1C(RecFont* r) {
  FreeType1CManager(r->type1CManager);
  r->type1CManager = nullptr;
}
uint16_t MapType1C(RecFont* r, uint16_t code, int32_t, GlyphInfo* info) {
  if (!r->type1CManager) return code;
  return static_cast<uint16_t>(MapCodeToGlyphNumberType1C(r->type1CManager, code, info));
}
// Every slot of a compact font counts as a glyph.
int32_t SlotsType1C(RecFont* r) { return r->type1CManager ? CountType1CGlyphs(r->type1CManager) : 0; }
int32_t NthType1C(RecFont* r, int32_t n) { return n; }
Type1CGlyphEntry* EntryType1C(RecFont* r, int32_t glyph) {
  Type1CGlyphManager* m = r->type1CManager;
  if (!m || glyph < 0 || static_cast<size_t>(glyph) >= m->glyphs.size()) return nullptr;
  return &m->glyphs[static_cast<size_t>(glyph)];
}
GlyphInfo* InfoType1C(RecFont* r, int32_t glyph) {
  Type1CGlyphEntry* e = EntryType1C(r, glyph);
  return e ? &e->info : nullptr;
}
Handle OutlineType1C(RecFont* r, int32_t glyph) {
  Type1CGlyphEntry* e = EntryType1C(r, glyph);
  return e ? e->outline : nullptr;
}
float ScaleType1C(RecFont* r, float size) {
  const double m0 = r->type1CManager ? r->type1CManager->fontMatrix0 : 0.001;
  return m0 != 0 && size != 0 ? static_cast<float>(1.0 / (size * m0)) : 1.0f;
}
void DrawType1C(RecFont* r, int32_t glyph, float x, float y, float size, const double* textState) {
  GlyphMatrix m;
  if (r->type1CManager) DrawGlyphType1C(r->type1CManager, glyph, x, y, size, AsGlyphMatrix(textState, &m));
}
bool BoundsType1C(RecFont* r, int32_t glyph, float x, float y, float size, const double*, FloatRect* out) {
  return r->type1CManager && GetType1CGlyphBounds(r->type1CManager, glyph, x, y, size, out);
}
bool BarType1C(RecFont* r, int32_t glyph, float x, float y, float size, float tolerance, float* x1, float* y1,
               float* x2, float* y2, float* thickness) {
  return r->type1CManager &&
         MeasureType1CGlyphAsBar(r->type1CManager, glyph, x, y, size, tolerance, x1, y1, x2, y2, thickness);
}
Handle TakeType1C(RecFont* r, int32_t glyph) { return TakeType1CGlyphForOCR(r, glyph); }
void ResetType1C(RecFont* r) {
  if (r->type1CManager) ResetType1CGlyphInfo(r->type1CManager);
}
struct Type1CIdentification {
  const RecFont* record;
  bool musical;
  bool learn;
};
void IdentifyType1CGlyph(void* context, Handle outline, GlyphInfo* info) {
  const auto* c = static_cast<const Type1CIdentification*>(context);
  IdentifyOne(c->record, c->musical, c->learn, nullptr, outline, info, nullptr);
}
bool DetermineType1C(RecFont* r, bool musical, bool learn) {
  if (!r->type1CManager) return true;
  Type1CIdentification context{r, musical, learn};
  return DetermineType1CGlyphs(r->type1CManager, IdentifyType1CGlyph, &context);
}

// ---- Type 3: glyphs arrive during the capture, nothing to load ----

void AllocateType3(RecFont* r) { r->type3Manager = NewType3Manager(); }
void ReleaseType3(RecFont* r) {
  FreeType3Manager(r->type3Manager);
  r->type3Manager = nullptr;
}
uint16_t MapType3(RecFont* r, uint16_t code, int32_t, GlyphInfo* info) {
  return static_cast<uint16_t>(MapCodeToGlyphNumberType3(r->type3Manager, code, info));
}
int32_t SlotsType3(RecFont* r) { return r->type3Manager ? r->type3Manager->glyphCount : 0; }
int32_t CountType3(RecFont* r) { return CountType3Outlines(r->type3Manager); }
int32_t NthType3(RecFont* r, int32_t n) { return GetNthType3Glyph(r->type3Manager, n); }
GlyphInfo* InfoType3(RecFont* r, int32_t glyph) {
  Type3Glyph* g = GetType3Glyph(r->type3Manager, glyph);
  return g ? &g->info : nullptr;
}
Handle OutlineType3(RecFont* r, int32_t glyph) {
  Type3Glyph* g = GetType3Glyph(r->type3Manager, glyph);
  return g ? g->outline : nullptr;
}
// The outline is already in page units.
float ScaleType3(RecFont*, float size) { return size; }
void DrawType3(RecFont* r, int32_t glyph, float x, float y, float, const double* matrix) {
  DrawGlyphType3(r->type3Manager, glyph, static_cast<int16_t>(x), static_cast<int16_t>(y), matrix);
}
bool BoundsType3(RecFont* r, int32_t glyph, float x, float y, float, const double* matrix, FloatRect* out) {
  return GetType3GlyphBounds(r->type3Manager, glyph, x, y, matrix, out);
}
bool BarType3(RecFont* r, int32_t glyph, float x, float y, float, float tolerance, float* x1, float* y1,
              float* x2, float* y2, float* thickness) {
  return MeasureType3GlyphAsBar(r->type3Manager, glyph, x, y, tolerance, x1, y1, x2, y2, thickness);
}
Handle TakeType3(RecFont* r, int32_t glyph) { return TakeType3GlyphForOCR(r->type3Manager, glyph); }
void ResetType3(RecFont* r) { ResetType3GlyphInfo(r->type3Manager); }
// Each glyph is identified under the matrix it was captured with.
bool DetermineType3(RecFont* r, bool musical, bool learn) {
  if (!r->type3Manager) return true;
  StopPoll poll;
  for (Type3Glyph& g : r->type3Manager->glyphs) {
    if (!g.outline) continue;
    if (!g.info.determined) {
      GlyphMatrix matrix;
      const GlyphMatrix* textState = nullptr;
      if (g.glyphMatrix) {
        const double* m = g.glyphMatrix;
        matrix = GlyphMatrix{m[0], m[1], m[2], m[3], m[4], m[5]};
        textState = &matrix;
      }
      FILE* trace = OpenGlyphTrace("T3-Commun-" + std::to_string(g.charCode) + ".txt");
      IdentifyOne(r, musical, learn, textState, g.outline, &g.info, trace);
      if (trace) std::fclose(trace);
    }
    if (poll.Stopped()) return false;
  }
  return true;
}

// ---- TrueType and CID TrueType ----

void AllocateTrueType(RecFont* r) { r->trueTypeManager = NewTrueTypeManager(); }
bool LoadTrueType(RecFont* r, const FontFileBytes* file, GfxFont* font) {
  if (!r->trueTypeManager || !file || !file->bytes || file->size <= 0) return false;
  SetCurrentFontFile(file->bytes, file->size);
  const bool loaded = LoadTrueTypeFont(r->trueTypeManager, r->fontName);
  SetCurrentFontFile(nullptr, 0);
  if (!loaded) return false;
  if (r->fontKind == kFontCIDType2) {
    // Without a map of its own the font's codes are glyph numbers.
    const int* map = nullptr;
    int32_t length = 0;
    if (font && font->isCIDFont()) {
      auto* cid = static_cast<GfxCIDFont*>(font);
      if (cid->getCIDToGID() && cid->getCIDToGIDLen() <= static_cast<unsigned>(INT32_MAX)) {
        map = cid->getCIDToGID();
        length = static_cast<int32_t>(cid->getCIDToGIDLen());
      }
    }
    SetTrueTypeCIDMap(r->trueTypeManager, map, length);
    if (CaptureDebugSwitchOn(kDebugFontFiles)) WriteTrueTypeListing(r->trueTypeManager, r->fontName);
  }
  return true;
}
void ReleaseTrueType(RecFont* r) {
  FreeTrueTypeManager(r->trueTypeManager);
  r->trueTypeManager = nullptr;
}
uint16_t MapTrueType(RecFont* r, uint16_t code, int32_t unicode, GlyphInfo* info) {
  if (!r->trueTypeManager) return code;
  return MapCodeToGlyphNumberTrueType(r->trueTypeManager, code, unicode, info, r->hasEncoding != 0,
                                      r->usesMacRomanEncoding != 0);
}
int32_t SlotsTrueType(RecFont* r) { return CountTrueTypeGlyphs(r->trueTypeManager); }
int32_t CountTrueType(RecFont* r) {
  int32_t n = 0;
  if (r->trueTypeManager)
    for (const TrueTypeGlyph& g : r->trueTypeManager->glyphs) n += g.outline ? 1 : 0;
  return n;
}
int32_t NthTrueType(RecFont* r, int32_t n) { return GetNthTrueTypeGlyph(r->trueTypeManager, n); }
GlyphInfo* InfoTrueType(RecFont* r, int32_t glyph) {
  TrueTypeGlyph* g = GetTrueTypeGlyph(r->trueTypeManager, glyph);
  return g ? &g->info : nullptr;
}
Handle OutlineTrueType(RecFont* r, int32_t glyph) {
  TrueTypeGlyph* g = GetTrueTypeGlyph(r->trueTypeManager, glyph);
  return g ? g->outline : nullptr;
}
float ScaleTrueType(RecFont* r, float size) {
  return r->trueTypeManager && size != 0 ? r->trueTypeManager->unitsPerEm / size : 1.0f;
}
void DrawTrueType(RecFont* r, int32_t glyph, float x, float y, float size, const double* textState) {
  GlyphMatrix m;
  if (r->trueTypeManager)
    DrawGlyphTrueType(r->trueTypeManager, glyph, static_cast<int16_t>(x), static_cast<int16_t>(y), size,
                      AsGlyphMatrix(textState, &m));
}
bool BoundsTrueType(RecFont* r, int32_t glyph, float x, float y, float size, const double*, FloatRect* out) {
  return GetTrueTypeGlyphBounds(r->trueTypeManager, glyph, x, y, size, out);
}
bool BarTrueType(RecFont* r, int32_t glyph, float x, float y, float size, float tolerance, float* x1, float* y1,
                 float* x2, float* y2, float* thickness) {
  return MeasureTrueTypeGlyphAsBar(r->trueTypeManager, glyph, x, y, size, tolerance, x1, y1, x2, y2, thickness);
}
Handle TakeTrueType(RecFont* r, int32_t glyph) { return TakeTrueTypeGlyphForOCR(r->trueTypeManager, glyph); }
void ResetTrueType(RecFont* r) { ResetTrueTypeGlyphInfo(r->trueTypeManager); }
bool DetermineTrueType(RecFont* r, bool musical, bool learn) {
  if (!r->trueTypeManager) return true;
  StopPoll poll;
  for (TrueTypeGlyph& g : r->trueTypeManager->glyphs) {
    if (!g.outline) continue;
    if (!g.info.determined) {
      FILE* trace = OpenGlyphTrace(std::string(r->fontName) + "-" + std::to_string(g.glyphIndex) + ".txt");
      IdentifyOne(r, musical, learn, nullptr, g.outline, &g.info, trace);
      if (trace) std::fclose(trace);
    }
    if (poll.Stopped()) return false;
  }
  return true;
}

constexpr GlyphManagerOps kNoManager{};
constexpr GlyphManagerOps kType1Ops{true,       AllocateType1, LoadType1,   ReleaseType1, MapType1,
                                    SlotsType1, CountType1,    NthType1,    InfoType1,    OutlineType1,
                                    ScaleType1, DrawType1,     BoundsType1, BarType1,     TakeType1,
                                    ResetType1, DetermineType1};
constexpr GlyphManagerOps kType1COps{true,        AllocateType1C, LoadType1C,   ReleaseType1C, MapType1C,
                                     SlotsType1C, SlotsType1C,    NthType1C,    InfoType1C,    OutlineType1C,
                                     ScaleType1C, DrawType1C,     BoundsType1C, BarType1C,     TakeType1C,
                                     ResetType1C, DetermineType1C};
constexpr GlyphManagerOps kType3Ops{true,       AllocateType3, nullptr,     ReleaseType3, MapType3,
                                    SlotsType3, CountType3,    NthType3,    InfoType3,    OutlineType3,
                                    ScaleType3, DrawType3,     BoundsType3, BarType3,     TakeType3,
                                    ResetType3, DetermineType3};
constexpr GlyphManagerOps kTrueTypeOps{true,          AllocateTrueType, LoadTrueType,   ReleaseTrueType,
                                       MapTrueType,   SlotsTrueType,    CountTrueType,  NthTrueType,
                                       InfoTrueType,  OutlineTrueType,  ScaleTrueType,  DrawTrueType,
                                       BoundsTrueType, BarTrueType,     TakeTrueType,   ResetTrueType,
                                       DetermineTrueType};

constexpr const GlyphManagerOps* kManagerOps[] = {
    &kNoManager,    // unknown
    &kType1Ops,     // Type 1
    &kType1COps,    // Type 1C
    &kNoManager,    // Type 1C in OpenType
    &kType3Ops,     // Type 3
    &kTrueTypeOps,  // TrueType
    &kNoManager,    // TrueType in OpenType
    &kNoManager,    // CID Type 0
    &kNoManager,    // CID Type 0C
    &kNoManager,    // CID Type 0C in OpenType
    &kTrueTypeOps,  // CID TrueType
    &kNoManager,    // CID TrueType in OpenType
};
constexpr int32_t kKindCount = static_cast<int32_t>(sizeof(kManagerOps) / sizeof(kManagerOps[0]));

}  // namespace

const GlyphManagerOps& GlyphManagerOpsOf(int32_t kind) {
  return kind >= 0 && kind < kKindCount ? *kManagerOps[kind] : kNoManager;
}
