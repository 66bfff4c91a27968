// Octave shifts: a start mark (an 8va, 8vb, 15ma or 15mb glyph or text)
// usually followed by a dashed line whose end closes the shift. A mark
// standing on a clef is the clef's own octave change instead.
#include <cmath>
#include <cstring>
#include <string_view>

#include "pdfcapture/device/capture_services.h"
#include "recognition/directions/directions.h"
#include "recognition/endings/endings.h"
#include "recognition/records/clef_pitch.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/tuning_parameters.h"
#include "toolbox/core/log.h"

namespace {

constexpr char kModule[] = "pdfoctaveshift";

float Parameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

struct OctaveShiftName {
  std::u16string_view text;
  int32_t kind;
};
constexpr OctaveShiftName kOctaveShiftNames[] = {
    {u"8va", kDirection8va}, {u"8vb", kDirection8vb}, {u"15ma", kDirection15ma}, {u"15mb", kDirection15mb}};

bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char16_t x = (a[i] >= u'A' && a[i] <= u'Z') ? static_cast<char16_t>(a[i] + 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

bool StartsOctaveShift(int32_t kind) {
  return kind == kDirection8va || kind == kDirection8vb || kind == kDirection15ma || kind == kDirection15mb;
}

}  // namespace

bool IsOctaveShiftGlyph(int32_t glyphCode) {
  return glyphCode == OCTAVE_8VA || glyphCode == OCTAVE_8VB || glyphCode == OCTAVE_15MA || glyphCode == OCTAVE_15MB;
}

int32_t OctaveShiftGlyphAt(int32_t glyphCode, const RecStaff& staff, float y) {
  if (!(y > staff.bottom)) return glyphCode;
  if (glyphCode == OCTAVE_8VA) return OCTAVE_8VB;
  if (glyphCode == OCTAVE_15MA) return OCTAVE_15MB;
  return glyphCode;
}

int32_t CvtConvertedGlyphEnOctaveShift(int32_t glyphCode) {
  switch (glyphCode) {
    case OCTAVE_8VA: return kDirection8va;
    case OCTAVE_8VB: return kDirection8vb;
    case OCTAVE_15MA: return kDirection15ma;
    case OCTAVE_15MB: return kDirection15mb;
    default: LogError(kModule, __LINE__, "CvtConvertedGlyphEnOctaveShift mauvais caractere"); return 0;
  }
}

int32_t OctaveShiftTextKind(std::u16string_view text) {
  for (const OctaveShiftName& name : kOctaveShiftNames)
    if (SameTextIgnoringCase(text, name.text)) return name.kind;
  return 0;
}

bool ApplyOctaveToClef(RecBar* bar, const RecSymbol* symbol) {
  // An "8" above a clef sounds an octave up, as an 8va does.
  int8_t octave = 0;
  switch (symbol->glyphCode) {
    case OCTAVE_8VA: octave = 1; break;
    case OCTAVE_8VB: octave = -1; break;
    case OCTAVE_15MA: octave = 2; break;
    case OCTAVE_15MB: octave = -2; break;
    default: return false;
  }
  RecSymbol* clef = FindClefAtX(bar->symbols, symbol->xPage);
  if (!clef) return false;
  clef->clef.offsetOctave = octave;
  return true;
}

void ExtendOctaveShift(PDFDocument* document, RecPage* page, RecStaff* staff, const RecSymbol* symbol,
                       int32_t kind) {
  const float i = staff->interline;
  const float yTolerance = Parameter(ImprecisionVertLigneDecalageOctave) * i;
  const float xTolerance = Parameter(ImprecisionHorizLigneDecalageOctave) * i;
  const float longestDash = Parameter(TailleMaxPointilleDecalageOctave) * i;
  const RecSymbol start = *symbol;  // the bar's list may move once the end is added
  float x = start.xPage;
  bool found = false;
  for (LineRecord* dash = nullptr;;) {
    dash = FindNextLineStartingNear(page->horizontalLines, dash, start.yPage, x, xTolerance, yTolerance);
    if (!dash) break;
    found = true;
    dash->active = 0;
    x = dash->right;
    if (dash->right - dash->left > longestDash) break;  // a solid line: the shift's last stretch
  }
  if (!found) x = start.xPage + i;
  // The end of a shift read from a word goes when the words are read again.
  const FloatRect box = {start.xPage, start.yPage, x, start.yPage};
  AddDirectionSymbol(document, page, staff, false, x - i / 8, start.yPage, box, kind + 1, start.pdfIndex, nullptr, 0,
                     nullptr, start.direction.fromText);
}

void ResolveOctaveShift(PDFDocument* document, RecPage* page, RecStaff* staff, RecBar* bar, RecSymbol* symbol) {
  const int32_t kind = symbol->direction.directionKind;
  if (kind == kDirectionPedalOn) return;
  if (ApplyOctaveToClef(bar, symbol)) {
    DisposeSymbol(symbol);
    symbol->direction.directionText = nullptr;
    symbol->kind = kSymbolUnidentified;
    return;
  }
  if (StartsOctaveShift(kind)) ExtendOctaveShift(document, page, staff, symbol, kind);
}

void ExtendOctaveShifts(PDFDocument* document, RecPage* page) {
  const long staffCount = CountStaves(page->staves);
  for (long s = 0; s < staffCount; ++s) {
    RecStaff* staff = StaffAt(page->staves, s);
    const long barCount = CountBarRecords(staff->bars);
    for (long b = 0; b < barCount; ++b) {
      RecBar* bar = BarAt(staff->bars, b);
      for (long k = CountSymbols(bar->symbols) - 1; k >= 0; --k) {
        RecSymbol* symbol = SymbolAt(bar->symbols, k);
        if (symbol->kind != kSymbolDirection) continue;
        const RecSymbol before = *symbol;
        ResolveOctaveShift(document, page, staff, bar, symbol);
        // An end mark put in front of the start moved it up by one: the
        // record now at k has not been seen yet.
        if (std::memcmp(SymbolAt(bar->symbols, k), &before, sizeof before) != 0 &&
            k + 1 < CountSymbols(bar->symbols) &&
            std::memcmp(SymbolAt(bar->symbols, k + 1), &before, sizeof before) == 0)
          ++k;
      }
    }
  }
}
