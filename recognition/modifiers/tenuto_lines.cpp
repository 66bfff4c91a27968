// Tenuto marks drawn as short horizontal lines rather than glyphs.
#include "recognition/modifiers/modifiers.h"
#include "recognition/records/effect_records.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/tuning_parameters.h"

namespace {

float Parameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

constexpr int32_t kTenutoGlyph = 45;  // TENUTO
// The note is searched under the line's centre, this many interlines
// across and up or down.
constexpr float kAcross = 0.5f, kUpOrDown = 4;

bool TenutoSized(const LineRecord& line, float interline) {
  const float width = line.right - line.left, height = line.bottom - line.top;
  return width > Parameter(TailleMinHorizTenuto) * interline && width < Parameter(TailleMaxHorizTenuto) * interline &&
         height >= Parameter(TailleMinVertTenuto) * interline && height < Parameter(TailleYMinPause) * interline;
}

// A line crossing the note's stem, or lying within its head, belongs to
// the note's drawing (a ledger, a stroke) rather than marking it.
bool PartOfNote(const RecSymbol& note, const LineRecord& line) {
  if (note.note.hasStem && line.top >= note.note.stemTop && line.top <= note.note.stemBottom) return true;
  return line.top >= note.boxTop && line.bottom <= note.boxBottom;
}

}  // namespace

void AddEffectsFromLines(PDFDocument*, RecPage* page) {
  const float interline = page->meanInterline;
  for (long i = 0; i < CountLineRecords(page->horizontalLines); ++i) {
    LineRecord* line = LineAt(page->horizontalLines, i);
    if (!line->active || line->ledger || !TenutoSized(*line, interline)) continue;
    RecSymbol* note = FindSymbolOnPage(page, false, (line->left + line->right) / 2, line->top, kAcross, kUpOrDown,
                                       SymbolHitRule::kNoteBox, nullptr, nullptr);
    if (!note || PartOfNote(*note, *line)) continue;
    line->active = 0;
    AddEffect(note, ARTICULATION_TENUTO, kTenutoGlyph, {line->left, line->top, line->right, line->bottom}, 0, 0);
  }
}
