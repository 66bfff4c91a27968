// Grace and cue notes: notes drawn smaller than the staff's own.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "recognition/records/symbol_lists.h"
#include "recognition/shapes/shapes.h"
#include "recognition/tuning_parameters.h"

namespace {


float Parameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

// Glyphs that draw the head with its stem: measured whole.
bool DrawsHeadAndStem(int32_t code) {
  switch (code) {
    case 59: case 101: case 113: case 114: case 120: case 198: case 201: case 1282: case 1283: case 1284:
      return true;
    default:
      return false;
  }
}

bool IsNote(const RecSymbol& s) { return s.kind == kSymbolNote; }

constexpr int32_t CORPS_FRITE_BLANCHE = 158;
bool IsSlashHead(int32_t code) { return code == CORPS_FRITE_NOIRE || code == CORPS_FRITE_BLANCHE; }

// Shape-note heads (and the shaped heads of a font) are drawn lower than a
// round head but as wide: their width tells a grace-sized one. The generic
// shapes of path-drawn pages keep the height's test.
constexpr int32_t kDiamondHead = 226;  // CORPS_LOSANGE_NOIRE, also the shape note "mi"
constexpr float kShapedHeadGraceWidth = 1.1f;

bool IsFontShapedHead(int32_t code) {
  return code < 4096 && (IsBlackShapedHeadCode(code) || IsWhiteShapedHeadCode(code) || code == kDiamondHead);
}

// A slash head beside a note small enough for a grace note is the grace
// note's slash, not a note.
void RemoveSlashHeads(RecBar* bar, float interline, float headHeight) {
  const float limit = std::min(interline * Parameter(TailleMaxGrace), 0.8f * headHeight);
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    RecSymbol* slash = SymbolAt(bar->symbols, i);
    if (!IsNote(*slash) || slash->glyphCode != CORPS_FRITE_NOIRE) continue;
    for (long j = 0; j < CountSymbols(bar->symbols); ++j) {
      const RecSymbol& other = *SymbolAt(bar->symbols, j);
      if (j == i || !IsNote(other) || !(std::fabs(other.xPage - slash->xPage) <= interline)) continue;
      if (other.boxHeight <= limit) {
        UnclassifySymbol(slash);
        break;
      }
    }
  }
}

float CentreX(const RecSymbol& s) { return (s.boxLeft + s.boxRight) / 2; }

// Small heads sharing an onset column with a normal one are played with it:
// a cue voice (or notes printed small) beside the staff's own voice. A head
// a second away from the other voice's is pushed aside by a head's width;
// it still overlaps that head, which a grace note, standing before its main
// note, never does.
bool SmallNoteSharesAColumn(RecBar* bar, float interline) {
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    const RecSymbol& small = *SymbolAt(bar->symbols, i);
    if (!IsNote(small) || !IsSmallNote(small, interline)) continue;
    for (long j = 0; j < CountSymbols(bar->symbols); ++j) {
      const RecSymbol& other = *SymbolAt(bar->symbols, j);
      if (!IsNote(other) || IsSmallNote(other, interline)) continue;
      if (std::fabs(CentreX(other) - CentreX(small)) <= 0.5f * interline ||
          (small.boxRight > other.boxLeft && small.boxLeft < other.boxRight))
        return true;
    }
  }
  return false;
}

// Per symbol of the bar, whether a small note is a grace note: one leads
// closely into a normal note (through the tight run of the other grace
// notes of its group), or closes the bar as an after-note; a small note
// with room of its own before the next note keeps its time. Worked from
// the right, so that a group's run is followed once.
std::vector<uint8_t> GraceNotesOfBar(RecBar* bar, float interline) {
  const float kMainGap = 2.5f, kGroupGap = 1.5f;
  const long count = CountSymbols(bar->symbols);
  std::vector<uint8_t> grace(size_t(count), 0);
  std::vector<long> smalls;
  for (long i = 0; i < count; ++i)
    if (IsNote(*SymbolAt(bar->symbols, i)) && IsSmallNote(*SymbolAt(bar->symbols, i), interline)) smalls.push_back(i);
  std::stable_sort(smalls.begin(), smalls.end(),
                   [&](long a, long b) { return CentreX(*SymbolAt(bar->symbols, a)) > CentreX(*SymbolAt(bar->symbols, b)); });
  for (long index : smalls) {
    const RecSymbol& small = *SymbolAt(bar->symbols, index);
    long next = -1;
    for (long i = 0; i < count; ++i) {
      const RecSymbol& other = *SymbolAt(bar->symbols, i);
      if (!IsNote(other) || !(CentreX(other) > CentreX(small) + 0.5f * interline)) continue;
      if (next < 0 || other.boxLeft < SymbolAt(bar->symbols, next)->boxLeft) next = i;
    }
    if (next < 0) {
      grace[size_t(index)] = bar->xRight - small.boxRight <= kMainGap * interline;
      continue;
    }
    const float left = SymbolAt(bar->symbols, next)->boxLeft, gap = left - small.boxRight;
    bool normalNext = false;
    for (long i = 0; i < count && !normalNext; ++i) {
      const RecSymbol& other = *SymbolAt(bar->symbols, i);
      normalNext = IsNote(other) && !IsSmallNote(other, interline) && std::fabs(other.boxLeft - left) <= 0.5f * interline;
    }
    // A small next note lies further right, so its answer is known.
    grace[size_t(index)] = normalNext ? gap <= kMainGap * interline
                                      : gap <= kGroupGap * interline && grace[size_t(next)];
  }
  return grace;
}

void MarkBar(PDFDocument* document, RecBar* bar, float interline) {
  bool anyNormal = false;
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    const RecSymbol& s = *SymbolAt(bar->symbols, i);
    if (IsNote(s) && !IsSmallNote(s, interline)) anyNormal = true;
  }
  std::vector<uint8_t> grace;
  if (anyNormal && !SmallNoteSharesAColumn(bar, interline)) grace = GraceNotesOfBar(bar, interline);
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    RecSymbol* s = SymbolAt(bar->symbols, i);
    if (!IsNote(*s) || !IsSmallNote(*s, interline)) continue;
    MeasuredWidth* sizes;
    if (!grace.empty() && grace[size_t(i)]) {
      s->isGrace = 1;
      s->realDuration = s->compatibleDuration = 0;
      sizes = &document->graceNoteSizeSum;
    } else {
      s->isCue = 1;
      sizes = &document->cueNoteSizeSum;
    }
    sizes->count += 1;
    sizes->sum += 10 * s->boxHeight;
  }
}

// A head drawn as a path has the box of its curves' control points, which
// stand well beyond a round head: its height is taken from what the curves
// draw, as a font's head is measured.
void MeasurePathHeads(RecPage* page) {
  std::unordered_map<int32_t, const PDFObject*> paths;
  for (long i = 0; i < CountHandleRecords(page->objects, sizeof(PDFObject)); ++i) {
    const PDFObject* o = ObjectAt(page->objects, i);
    if (o->kind == PDF_PATH && o->path.elements) paths.emplace(o->pdfIndex, o);
  }
  ForEachPageBar(page, [&](RecBar& bar) {
    for (long i = 0; i < CountSymbols(bar.symbols); ++i) {
      RecSymbol* s = SymbolAt(bar.symbols, i);
      if (!IsNote(*s) || DrawsHeadAndStem(s->glyphCode)) continue;
      const auto found = paths.find(s->pdfIndex);
      if (found == paths.end()) continue;
      FloatRect drawn;
      MeasureDrawnBox(found->second->path.elements, &drawn);
      const float height = drawn.bottom - drawn.top;
      if (height > 0 && height < s->boxHeight) s->boxHeight = height;
    }
  });
}

}  // namespace

bool IsSmallNote(const RecSymbol& note, float interline) {
  if (IsFontShapedHead(note.glyphCode)) return note.boxRight - note.boxLeft <= kShapedHeadGraceWidth * interline;
  const float factor = DrawsHeadAndStem(note.glyphCode) ? Parameter(TailleMaxGraceSeulSymbole) : Parameter(TailleMaxGrace);
  // A slash head stands across two spaces, twice a round head's height.
  const float height = IsSlashHead(note.glyphCode) ? note.boxHeight / 2 : note.boxHeight;
  return height <= interline * factor;
}

void DetectGraceAndCueNotes(PDFDocument* document, RecPage* page) {
  if (!document->options.allowGraces) return;
  if (document->producerKind == kProducerPathsAsSymbols) MeasurePathHeads(page);
  for (long st = 0; st < CountStaves(page->staves); ++st) {
    RecStaff* staff = StaffAt(page->staves, st);
    const float interline = staff->interline;
    for (long b = 0; b < CountBarRecords(staff->bars); ++b) {
      RecBar* bar = BarAt(staff->bars, b);
      bool anySmall = false;
      for (long i = 0; i < CountSymbols(bar->symbols) && !anySmall; ++i)
        anySmall = IsNote(*SymbolAt(bar->symbols, i)) && IsSmallNote(*SymbolAt(bar->symbols, i), interline);
      if (!anySmall) continue;
      RemoveSlashHeads(bar, interline, staff->largestHeadHeight);
      MarkBar(document, bar, interline);
    }
  }
}

RecSymbol* FirstNoteOrRest(Handle symbols) {
  for (long i = 0; i < CountSymbols(symbols); ++i) {
    RecSymbol* s = SymbolAt(symbols, i);
    if (s->kind == kSymbolNote || s->kind == kSymbolRest) return s;
  }
  return nullptr;
}

void MarkModifiersOfObject(RecPage* page, int32_t objectIndex) {
  for (long st = 0; st < CountStaves(page->staves); ++st) {
    Handle bars = StaffAt(page->staves, st)->bars;
    for (long b = 0; b < CountBarRecords(bars); ++b) {
      Handle glyphs = BarAt(bars, b)->characters;
      for (long i = 0; i < CountGlyphs(glyphs); ++i)
        if (GlyphAt(glyphs, i)->pdfIndex == objectIndex) GlyphAt(glyphs, i)->used = 1;
    }
  }
}
