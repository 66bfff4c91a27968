// The per-kind table of glyph managers behind the document font table. The
// managers answer the dispatch operations with their own functions; what a
// kind needs beyond its manager (the PDF library's font, the record's
// encoding flags, identification) is written here.
#include <poppler/GfxFont.h>

#include <cstdio>
#include <string>
#include <type_traits>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/fonts/font_dispatch_debug.h"
#include "pdfcapture/identification/glyph_identification.h"
#include "pdfcapture/fonts/truetype_font.h"
#include "pdfcapture/fonts/type1_font.h"
#include "pdfcapture/fonts/type1c_font.h"
#include "pdfcapture/fonts/type3_font.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/user_interface.h"

namespace {

// ---- Identification, shared by the managers ----

// Identification is long work: the user's stop is polled after every
// twelfth glyph that has an outline, whether or not it still needed work.
class StopPoll {
 public:
  bool Stopped() {
    return ++visited_ % 12 == 0 && UserAskedToStop();
  }

 private:
  int visited_ = 0;
};

// A trace file of the identification, only with the glyph-dump switch on.
FILE* OpenGlyphTrace(const std::string& fileName) {
  if (!DebugSwitchOn(kDebugGlyphBitmaps)) return nullptr;
  return OpenFontDebugFile(FontDebugFolder::kGlyphes, fileName.c_str());
}

void IdentifyOne(const RecFont* r, bool musical, bool learn, const GlyphMatrix* textState, Handle outline,
                 GlyphInfo* info, FILE* trace) {
  if (!outline || info->determined) return;
  IdentifyGlyph(r->fontId, musical, false, learn, textState, outline, info, trace);
}

// ---- Entries made of a manager's own functions ----

// Calls the manager's function with the record's manager of the kind in
// place of the record; the other arguments pass as the table gives them.
template <auto manager, auto function, typename R, typename... A>
R OnManager(RecFont* record, A... arguments) {
  return static_cast<R>(function(record->*manager, arguments...));
}

template <auto manager, auto make>
void AllocateManager(RecFont* record) {
  record->*manager = make();
}

template <auto manager, auto release>
void ReleaseManager(RecFont* record) {
  release(record->*manager);
  record->*manager = nullptr;
}

// The hand-over to the text check: the Type 1 and Type 1C managers take the
// record itself.
template <auto manager, auto take>
Handle TakeGlyphForOCR(RecFont* record, int32_t glyph) {
  if constexpr (std::is_invocable_v<decltype(take), RecFont*, int32_t>) {
    return take(record, glyph);
  } else {
    return take(record->*manager, glyph);
  }
}

// Codes of a font without a Unicode map of its own go to glyphs by the code alone.
template <auto manager, auto map>
uint16_t MapByCode(RecFont* record, uint16_t code, int32_t, GlyphInfo* info) {
  return static_cast<uint16_t>(map(record->*manager, code, info));
}

template <auto manager, auto entry>
GlyphInfo* InfoOf(RecFont* record, int32_t glyph) {
  auto* found = entry(record->*manager, glyph);
  return found ? &found->info : nullptr;
}

template <auto manager, auto entry>
Handle OutlineOf(RecFont* record, int32_t glyph) {
  auto* found = entry(record->*manager, glyph);
  return found ? found->outline : nullptr;
}

// These kinds measure a glyph upright, whatever the text state.
template <auto manager, auto bounds>
bool UprightBounds(RecFont* record, int32_t glyph, float x, float y, float size, const GlyphMatrix*,
                   FloatRect* out) {
  return bounds(record->*manager, glyph, x, y, size, out);
}

// ---- What a kind needs beyond its manager ----

bool LoadType1(RecFont* r, const FontFileBytes* file, GfxFont* font) {
  if (!r->type1Manager || !file || !file->bytes || file->size <= 0) return false;
  const char* const* encoding = nullptr;
  if (font && !font->isCIDFont()) encoding = static_cast<Gfx8BitFont*>(font)->getEncoding();
  return InitType1Manager(r->type1Manager, file->bytes, static_cast<size_t>(file->size), r->fontName, encoding);
}
bool DetermineType1(RecFont* r, bool musical, bool learn) {
  return DetermineGlyphe(r->fontId, r->type1Manager, musical, learn);
}

bool LoadType1C(RecFont* r, const FontFileBytes* file, GfxFont* font) {
  if (!r->type1CManager || !file || !file->bytes || file->size <= 0) return false;
  return InitType1CManager(r->type1CManager, file->bytes, static_cast<size_t>(file->size), font, r->fontName);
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

// Type 3 glyphs arrive during the capture: there is nothing to load. Each
// glyph is identified under the matrix it was captured with.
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
    if (DebugSwitchOn(kDebugFontFiles)) WriteTrueTypeListing(r->trueTypeManager, r->fontName);
  }
  return true;
}
uint16_t MapTrueType(RecFont* r, uint16_t code, int32_t unicode, GlyphInfo* info) {
  if (!r->trueTypeManager) return code;
  return MapCodeToGlyphNumberTrueType(r->trueTypeManager, code, unicode, info, r->hasEncoding != 0,
                                      r->usesMacRomanEncoding != 0);
}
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

// ---- The table, one entry per kind ----

// A kind's entry: the operations a manager answers alone are its own
// functions, named after the kind (DrawGlyphType1, GetType1GlyphBounds,
// TakeType1GlyphForOCR, ...); the others are given.
#define GLYPH_MANAGER_ENTRY(Kind, field, load_, mapCode_, slotCount_, glyphCount_, bounds_, determine_) \
  [] {                                                                                                 \
    constexpr auto m = &RecFont::field;                                                                \
    GlyphManagerOps ops{};                                                                             \
    ops.handled = true;                                                                                \
    ops.allocate = AllocateManager<m, New##Kind##Manager>;                                             \
    ops.load = load_;                                                                                  \
    ops.release = ReleaseManager<m, Free##Kind##Manager>;                                              \
    ops.mapCode = mapCode_;                                                                            \
    ops.slotCount = OnManager<m, slotCount_>;                                                          \
    ops.glyphCount = OnManager<m, glyphCount_>;                                                        \
    ops.nthGlyph = OnManager<m, GetNth##Kind##Glyph>;                                                  \
    ops.glyphInfo = InfoOf<m, Get##Kind##Glyph>;                                                       \
    ops.outline = OutlineOf<m, Get##Kind##Glyph>;                                                      \
    ops.scaleFactor = OnManager<m, Get##Kind##ScaleFactor>;                                            \
    ops.draw = OnManager<m, DrawGlyph##Kind>;                                                          \
    ops.bounds = bounds_;                                                                              \
    ops.measureAsBar = OnManager<m, Measure##Kind##GlyphAsBar>;                                        \
    ops.takeForTextCheck = TakeGlyphForOCR<m, Take##Kind##GlyphForOCR>;                                \
    ops.resetInfo = OnManager<m, Reset##Kind##GlyphInfo>;                                              \
    ops.determine = determine_;                                                                        \
    return ops;                                                                                        \
  }()

constexpr GlyphManagerOps kNoManager{};
constexpr GlyphManagerOps kType1Ops = GLYPH_MANAGER_ENTRY(
    Type1, type1Manager, LoadType1, (MapByCode<m, MapCodeToGlyphNumberType1>), GetType1GlyphCount,
    CountType1Outlines, (UprightBounds<m, GetType1GlyphBounds>), DetermineType1);
// Every slot of a compact font counts as a glyph.
constexpr GlyphManagerOps kType1COps = GLYPH_MANAGER_ENTRY(
    Type1C, type1CManager, LoadType1C, (MapByCode<m, MapCodeToGlyphNumberType1C>), CountType1CGlyphs,
    CountType1CGlyphs, (UprightBounds<m, GetType1CGlyphBounds>), DetermineType1C);
// Only a Type 3 glyph is measured under the matrix it is drawn with.
constexpr GlyphManagerOps kType3Ops = GLYPH_MANAGER_ENTRY(
    Type3, type3Manager, nullptr, (MapByCode<m, MapCodeToGlyphNumberType3>), CountType3Slots,
    CountType3Outlines, (OnManager<m, GetType3GlyphBounds>), DetermineType3);
constexpr GlyphManagerOps kTrueTypeOps = GLYPH_MANAGER_ENTRY(
    TrueType, trueTypeManager, LoadTrueType, MapTrueType, CountTrueTypeGlyphs, CountTrueTypeOutlines,
    (UprightBounds<m, GetTrueTypeGlyphBounds>), DetermineTrueType);
#undef GLYPH_MANAGER_ENTRY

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
