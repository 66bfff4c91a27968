// Key signatures: the accidentals written between a bar's clef and its
// first note, rest or time signature, and the key changes announced after
// a bar's last note.
#include <algorithm>
#include <cmath>
#include <vector>

#include "pdfcapture/device/capture_services.h"
#include "recognition/accidentals/accidental_glyphs.h"
#include "recognition/accidentals/accidentals.h"
#include "recognition/records/clef_pitch.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/records/word_records.h"
#include "toolbox/core/log.h"

namespace {

constexpr char kModule[] = "pdfaccidental";
constexpr float kNoLimit = 99999;

void TakeIntoKey(RecBar* bar, bool atStart, RecGlyph* glyph) {
  glyph->used = 1;
  KeyRecord* key = atStart ? &bar->keyAtStart : &bar->keyAtEnd;
  key->keyPresent = 1;
  switch (glyph->glyphCode) {
    case DIESE: ++key->keySharps; break;
    case BEMOL: ++key->keyFlats; break;
    case BECARRE: ++key->keyNaturals; break;
    default: LogError(kModule, __LINE__, "Illegal accidental on key"); break;
  }
  if (!atStart) return;
  key->keyRight = std::max(key->keyRight, glyph->box.right);
  // The bar's music starts after its key.
  bar->contentLeft = std::max(bar->contentLeft, key->keyRight);
}

const RecSymbol* FirstClef(const RecBar& bar) {
  for (long i = 0; i < CountSymbols(bar.symbols); ++i)
    if (SymbolAt(bar.symbols, i)->kind == kSymbolClef) return SymbolAt(bar.symbols, i);
  return nullptr;
}

// The unused accidentals left of the limit within the staff's band, in list
// order; a flat after sharps, a sharp after flats or a parenthesis ends
// them.
std::vector<long> CollectKeyCandidates(const RecBar& bar, float limitX) {
  std::vector<long> taken;
  const float i = bar.interline;
  bool sharpSeen = false, flatSeen = false;
  for (long m = 0; m < CountGlyphs(bar.characters); ++m) {
    const RecGlyph& g = *GlyphAt(bar.characters, m);
    if (!(g.box.left < limitX)) break;
    if (g.used) continue;
    if (IsAccidentalCode(g.glyphCode) && g.YBar >= -i && g.YBar <= 5 * i) {
      if ((g.glyphCode == BEMOL && sharpSeen) || (g.glyphCode == DIESE && flatSeen)) break;
      taken.push_back(m);
      sharpSeen = sharpSeen || g.glyphCode == DIESE;
      flatSeen = flatSeen || g.glyphCode == BEMOL;
    }
    if (IsParenthesisCode(g.glyphCode)) break;
  }
  return taken;
}

// How far right of its bar line a key changed mid-line starts, in spaces.
constexpr float kKeyAfterBarLine = 2;

// Half a step: an accidental set farther than this from a head stands on
// another step.
constexpr float kOffStep = 0.25f;

// A head stands right of the accidental at its height, within reach, and
// no other head stands between them: the accidental may be that note's.
bool HeadAtItsStep(const RecBar& bar, const RecGlyph& g, float reach) {
  const float i = bar.interline;
  for (long n = 0; n < CountSymbols(bar.symbols); ++n) {
    const RecSymbol& note = *SymbolAt(bar.symbols, n);
    if (note.kind != kSymbolNote || note.isGrace || !(note.boxRight > g.box.right) ||
        !(note.boxLeft - g.box.right < reach) || !(std::fabs(g.yPage - HeadCentreY(note, i)) <= kOffStep * i))
      continue;
    bool between = false;
    for (long m = 0; m < CountSymbols(bar.symbols) && !between; ++m) {
      const RecSymbol& s = *SymbolAt(bar.symbols, m);
      between = s.kind == kSymbolNote && !s.isGrace && s.boxLeft > g.box.right && s.boxRight < note.boxLeft;
    }
    if (!between) return true;
  }
  return false;
}

// Drops from the end of the candidates those that stand right before a
// note, or above or below the staff beside one: they are the note's. Returns
// how many stay in the key.
long KeepBeforeNotes(RecBar* bar, const std::vector<long>& taken, float noteLimit) {
  const RecSymbol* clef = FirstClef(*bar);
  const float i = bar->interline;
  long keep = static_cast<long>(taken.size());
  const bool opensBar = keep > 0 && GlyphAt(bar->characters, taken[0])->box.left - bar->xLeft < kKeyAfterBarLine * i;
  for (; keep > 0; --keep) {
    const RecGlyph& g = *GlyphAt(bar->characters, taken[keep - 1]);
    const float gap = clef ? g.box.left - clef->boxRight : -1;
    const float reach = 2 * AccidentalParameter(DistanceMaxHorizNoteAlteration);
    if (!FindNoteForAccidental(bar, g, gap, reach)) break;
    // A key changed mid-line (no clef before it) opens the bar right after
    // its bar line and may stand right before the bar's first chord; a
    // note's accidental stands at its head's height, not a step away, and
    // no other head stands between them.
    if (!clef && opensBar && !HeadAtItsStep(*bar, g, reach * i)) break;
    const bool beforeNote = g.box.right >= noteLimit - AccidentalParameter(DistanceMaxHorizEntreAlterationNote) * i;
    if (!beforeNote && !(g.box.bottom < bar->yTop) && !(g.box.top > bar->yBottom)) break;
    noteLimit = g.box.left;
  }
  return keep;
}

// The steps the taken sharps and flats stand on under the bar's clef; the
// key keeps them when they are not the usual order of its counts. Without
// a clef in the bar the counts alone tell.
void KeepKeySteps(RecBar* bar, const std::vector<const RecGlyph*>& accepted) {
  const RecSymbol* clef = FirstClef(*bar);
  if (!clef || !(bar->interline > 0)) return;
  int8_t steps[7], alters[7];
  int count = 0;
  for (const RecGlyph* g : accepted) {
    if (g->glyphCode != DIESE && g->glyphCode != BEMOL) continue;
    if (count == 7) return;
    // A sharp stands centred on its step; a flat's bowl, at the bottom of
    // its box, holds the step half a space above the box's bottom.
    const float y = g->glyphCode == DIESE ? g->yPage : g->box.bottom - 0.5f * bar->interline;
    const float position = std::round(2 * (y - bar->yBottom) / bar->interline);
    if (!(std::fabs(position) < 64)) return;
    int32_t step = 0, octave = 0;
    GetPitchStepOctave(&clef->clef, static_cast<int32_t>(position), &step, &octave, 0);
    steps[count] = static_cast<int8_t>(step);
    alters[count++] = g->glyphCode == DIESE ? 1 : -1;
  }
  SetKeySteps(&bar->keyAtStart, steps, alters, count);
}

}  // namespace

void DetectKeySignature(PDFDocument* document, RecBar* bar) {
  if (bar->barIndex != 0 && !document->options.keyChanges) return;
  const RecSymbol* limit = FirstTimedSymbol(*bar);
  const std::vector<long> taken = CollectKeyCandidates(*bar, limit ? limit->boxLeft : kNoLimit);

  long keep = static_cast<long>(taken.size());
  // Before a time signature every accidental is the key's.
  if (!limit || limit->kind != kSymbolTimeSignature) {
    float noteLimit = kNoLimit;
    if (limit) noteLimit = limit->kind == kSymbolNote && !limit->isGrace ? limit->boxLeft - 0.2f * bar->interline
                                                                          : limit->boxLeft;
    long natural = -1;
    for (long k = 0; k < keep && natural < 0; ++k)
      if (GlyphAt(bar->characters, taken[k])->glyphCode == BECARRE) natural = k;
    if (natural > 0) {
      // A natural after the key is the first note's.
      keep = natural;
    } else if (natural == 0 && keep == 1) {
      return;
    } else {
      keep = KeepBeforeNotes(bar, taken, noteLimit);
    }
  }

  // A glyph drawn over the one before it counts once.
  float previousCentre = 0;
  std::vector<const RecGlyph*> accepted;
  for (long k = 0; k < keep; ++k) {
    RecGlyph* g = GlyphAt(bar->characters, taken[k]);
    if (g->box.left > previousCentre) {
      TakeIntoKey(bar, true, g);
      accepted.push_back(g);
      previousCentre = (g->box.left + g->box.right) / 2;
    } else {
      g->used = 1;
    }
  }
  KeepKeySteps(bar, accepted);
}

void RedetectKeySignature(RecBar* bar, PDFDocument* document) {
  RecPage* page = bar->pageIndex >= 0 && bar->pageIndex < CountPageRecords(document->pages)
                      ? PageAt(document->pages, bar->pageIndex)
                      : nullptr;
  for (long m = 0; m < CountGlyphs(bar->characters); ++m) {
    const RecGlyph& g = *GlyphAt(bar->characters, m);
    if (!g.used) continue;
    if (page) DeleteFreeTextById(page, g.pdfIndex);
    UnclassifySymbolById(document, g.pdfIndex);
  }
  // The accidentals before the clef were the ambitus heads': they leave with
  // them.
  const RecSymbol* clef = FirstClef(*bar);
  for (long m = 0; m < CountGlyphs(bar->characters); ++m) {
    RecGlyph* g = GlyphAt(bar->characters, m);
    g->used = clef && IsAccidentalCode(g->glyphCode) && g->box.right <= clef->boxLeft;
  }
  bar->keyAtStart.keySharps = bar->keyAtStart.keyFlats = bar->keyAtStart.keyNaturals = 0;
  bar->keyAtStart.keyStepCount = 0;
  if (!page) {
    DetectKeySignature(document, bar);
    return;
  }
  // With the heads before the clef the key had no room, and the first notes
  // took its sharps and flats: the notes' accidentals are placed again.
  for (long n = 0; n < CountSymbols(bar->symbols); ++n) {
    RecSymbol* note = SymbolAt(bar->symbols, n);
    if (note->kind != kSymbolNote || note->accidentalIsMark) continue;
    note->accidental = -1;
    note->accidentalShift = 0;
    note->accidentalGap = 0;
    note->precaution = 0;
  }
  ApplyBarAccidentals(document, page, bar);
  ApplyOrnamentAccidentals(document, page, bar);
}

void AddKeyAccidental(RecBar* bar, bool atStart, long modifierIndex) {
  if (modifierIndex < 0 || modifierIndex >= CountGlyphs(bar->characters)) return;
  TakeIntoKey(bar, atStart, GlyphAt(bar->characters, modifierIndex));
}
