// What a glyph's shape says about a symbol: the durations of heads and
// rests, rest-sized rectangles, breves drawn between two lines, longas
// without stems.
#include <algorithm>
#include <cmath>

#include "pdfcapture/identification/symbol_codes.h"
#include "recognition/symbols/symbols.h"
#include "recognition/tuning_parameters.h"

namespace {

// Derives durations in ticks from glyph codes, and settles the shapes whose meaning depends on
// their surroundings. Code tables answer first, broader code tests second, and -1 means no
// duration. The functions that take a symbol also rewrite its code and stem flags, so stem search
// has to come before them and a repeated call may see a different symbol. Sizes are compared in
// multiples of the staff's interline, which lets the same limits serve small and large staves.
float Parameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

// Each shorter value halves the ticks: a quarter is 40320, an eighth 20160, a sixteenth 10080.
constexpr int32_t kWhole = 161280, kHalf = 80640, kQuarter = 40320;
constexpr int32_t RONDE = 119, BREVE = 87, LONGUE = 221, CORPS_BLANCHE = 250;
constexpr int32_t ROND_CREUX_GENERIQUE = 4097, LOSANGE_CREUX_GENERIQUE = 4101;

struct CodeTicks {
  int32_t code;
  int32_t ticks;
};

// Searched from the top before the general white and black head tests, so a row here overrides
// what those tests would give.
constexpr CodeTicks kNoteHeads[] = {
    {221, 645120}, {87, 322560}, {88, 322560}, {119, kWhole},
    {104, kHalf},  {111, kHalf}, {158, kHalf}, {250, kHalf},   {1280, kHalf}, {4097, kHalf},
    {113, kQuarter}, {159, kQuarter}, {207, kQuarter}, {226, kQuarter}, {1281, kQuarter}, {1536, kQuarter},
    {4104, kQuarter},
    {59, 20160},   {101, 20160}, {1282, 20160}, {1283, 20160}, {1284, 20160}, {1360, 20160}, {1376, 20160},
    {120, 10080},  {1361, 10080}, {1377, 10080},
    {114, 5040},   {1362, 5040},  {1378, 5040},
    {198, 2520},   {1363, 2520},  {1379, 2520},
};

// Code 4098 has no row because its duration depends on the staff position, which RestDuration
// tests before it searches here.
constexpr CodeTicks kRests[] = {
    {256, 1260}, {244, 2520}, {168, 5040}, {197, 10080}, {228, 20160}, {206, kQuarter}, {238, kHalf}, {183, kWhole}, {4103, 322560},
};

constexpr int32_t RECTANGLE_TIRET_GENERIQUE = 4098;
constexpr int32_t CORPS_TRIANGLE_NOIRE = 209, TRIANGLE_PLEIN_GENERIQUE = 4100;
// Triangle heads are 1.3 spacings wide or more; an arrow's head is one at most,
// and a staccatissimo wedge drawn as a path half of one.
constexpr float kTriangleHeadMinWidth = 1.15f;

bool IsHollowHead(int32_t code) {
  return code == 111 || code == 158 || code == 250 || code == 1280 || code == 4097 || IsWhiteHeadCode(code);
}

}  // namespace

int32_t NoteHeadDuration(int32_t code) {
  for (const CodeTicks& row : kNoteHeads)
    if (row.code == code) return row.ticks;
  if (IsWhiteHeadCode(code)) return kHalf;
  if (IsBlackHeadCode(code)) return kQuarter;
  return -1;
}

bool IsArrowHead(int32_t code, float width, float interline) {
  // With an interline of 10 the limit is 11.5: a triangle 10 wide is an arrow head, one 13 wide
  // stays a note head.
  return (code == CORPS_TRIANGLE_NOIRE || code == TRIANGLE_PLEIN_GENERIQUE) && width < kTriangleHeadMinWidth * interline;
}

int32_t RestDuration(int32_t code, int32_t position) {
  // The same rectangle is a half rest at an odd position and a whole rest at an even one; the bit
  // test holds for negative positions too.
  if (code == RECTANGLE_TIRET_GENERIQUE) return (position & 1) != 0 ? kHalf : kWhole;
  for (const CodeTicks& row : kRests)
    if (row.code == code) return row.ticks;
  return -1;
}

int32_t NoteDuration(RecSymbol* symbol) {
  NoteArea& note = symbol->note;
  const int32_t code = symbol->glyphCode;
  if ((code == CORPS_BLANCHE || code == ROND_CREUX_GENERIQUE || code == LOSANGE_CREUX_GENERIQUE) &&
      note.stemNotFound) {
    symbol->glyphCode = RONDE;
    // A note that a stem touches on either side keeps its stem flags although its code has
    // changed; otherwise the head is settled as stemless.
    if (!(symbol->kind == kSymbolNote && (note.stemToucheGauche || note.stemToucheDroite))) {
      note.hasStem = 0;
      note.stemNotFound = 0;
    }
  }
  int32_t ticks = NoteHeadDuration(symbol->glyphCode);
  // A hollow head whose stem is missing is read as the next longer value.
  if (note.stemNotFound && IsHollowHead(symbol->glyphCode) && symbol->glyphCode != 104 &&
      symbol->glyphCode != 1280) {
    // Code 111 gives 80640 ticks, doubled here to 161280. With the flag cleared a second call
    // returns 80640 again, so the caller must store the first result. An unknown head's -1 is not
    // doubled, since every hollow code has a duration.
    note.stemNotFound = 0;
    ticks *= 2;
  }
  return ticks;
}

void SetAllDurations(RecSymbol* symbol, int32_t ticks) {
  symbol->displayedDuration = symbol->headDuration = symbol->realDuration = symbol->compatibleDuration = ticks;
}

void LongaWithoutStem(RecSymbol* symbol) {
  if (symbol->glyphCode != LONGUE) return;
  if (symbol->kind != kSymbolNote || !(symbol->note.stemToucheGauche || symbol->note.stemToucheDroite)) {
    symbol->glyphCode = BREVE;
    // Only these two durations change; realDuration and compatibleDuration keep their values,
    // unlike in SetAllDurations.
    symbol->displayedDuration = symbol->headDuration = 322560;
    symbol->note.hasStem = 0;
  }
  symbol->note.stemNotFound = 0;
}

bool BreveBetweenLines(RecPage* page, const RecStaff& staff, RecSymbol* symbol) {
  const float s = staff.interline;
  const float maxWidth = Parameter(EpaisseurMaxTige) * s;
  LineRecord* left = nullptr;
  LineRecord* right = nullptr;
  for (long i = 0; i < CountLineRecords(page->verticalLines); ++i) {
    LineRecord* line = LineAt(page->verticalLines, i);
    const float height = line->bottom - line->top;
    // With an interline of 10, a candidate must be taller than 10 and shorter than 100, and
    // thinner than the scaled stem limit.
    if (!line->active || !(line->right - line->left < maxWidth) || !(height > s) || !(height < 10 * s)) continue;
    if (!(line->top < symbol->boxBottom && line->bottom > symbol->boxTop)) continue;
    // The first fitting line wins on each side. Its inner edge may lie up to 0.2 interline from
    // the head's box.
    if (!left && std::fabs(line->right - symbol->boxLeft) <= 0.2f * s) left = line;
    else if (!right && std::fabs(line->left - symbol->boxRight) <= 0.2f * s) right = line;
  }
  // Tops and bottoms must agree within 0.01 interline, 0.1 for an interline of 10. On failure
  // neither the lines nor the symbol have been touched.
  if (!left || !right || !(std::fabs(left->top - right->top) <= 0.01f * s) ||
      !(std::fabs(left->bottom - right->bottom) <= 0.01f * s))
    return false;
  // Inactive lines are skipped by the search above, so neither line can serve another head. The
  // durations are left for the caller to set.
  left->active = right->active = 0;
  symbol->glyphCode = BREVE;
  symbol->note.stemNotFound = 0;
  return true;
}

bool IsRestRectangle(const RecStaff& staff, int32_t code, const FloatRect& box) {
  if (code != RECTANGLE_TIRET_GENERIQUE) return false;
  const float s = staff.interline, w = box.right - box.left, h = box.bottom - box.top;
  // The rectangle may stick out above or below the staff by this much and still count as a rest.
  const float reach = Parameter(DistanceMaxVertSilencePortee) * s;
  return w > Parameter(TailleXMinPause) * s && w < Parameter(TailleXMaxPause) * s &&
         h >= Parameter(TailleYMinPause) * s && h < Parameter(TailleYMaxPause) * s &&
         box.top >= staff.top - reach && box.bottom <= staff.bottom + reach;
}
