// The effect list of a note or a rest.
#include "recognition/records/effect_records.h"

#include <cstring>

#include "recognition/records/staff_records.h"
#include "toolbox/core/log.h"

// Keeps the effects of a note or a rest as fixed-size records in one list, with at most one record
// of a kind when they come through AddEffect. Looking up and adding start from EffectListOf, which
// gives the address of the handle for the symbol's kind, so that the first add can create the list
// in place. A tremolo is one record whose kind is raised as strokes arrive.
long CountEffects(Handle effects) { return CountHandleRecords(effects, sizeof(EffectRecord)); }

Handle* EffectListOf(RecSymbol* symbol) {
  if (symbol->kind == kSymbolNote) return &symbol->effects;
  if (symbol->kind == kSymbolRest) return &symbol->note.restMarks;
  return nullptr;
}

EffectRecord* FindEffect(RecSymbol* symbol, int32_t kind) {
  Handle* list = EffectListOf(symbol);
  if (!list) return nullptr;
  for (long i = 0; i < CountEffects(*list); ++i)
    if (EffectAt(*list, i)->kind == kind) return EffectAt(*list, i);
  return nullptr;
}

bool HasEffect(RecSymbol* symbol, int32_t kind) { return FindEffect(symbol, kind) != nullptr; }

bool AddEffect(RecSymbol* symbol, int32_t kind, int32_t glyphCode, const FloatRect& box, int32_t value,
               int32_t objectIndex) {
  Handle* list = EffectListOf(symbol);
  if (!list) {
    ReportLetalError("pdfeffect", __LINE__, "AddEffect fatal err");
    return false;
  }
  // A second mark of the same kind is dropped; the first one's box, value and glyph code stay.
  if (FindEffect(symbol, kind)) return false;
  EffectRecord effect;
  std::memset(&effect, 0, sizeof effect);
  effect.objectIndex = objectIndex;
  effect.kind = kind;
  effect.box = box;
  effect.value = value;
  // Set after the clearing, since a zero here would read as a natural.
  effect.ornamentAccidental = -1;
  effect.glyphCode = static_cast<int16_t>(glyphCode);
  return AppendRecord(list, &effect, sizeof effect);
}

void RemoveEffectAt(Handle effects, long index) { RemoveRecordAt(effects, index, sizeof(EffectRecord)); }

bool HasTremoloStrokes(const RecSymbol& note) {
  if (note.kind != kSymbolNote) return false;
  for (long i = 0; i < CountEffects(note.effects); ++i) {
    const int32_t kind = EffectAt(note.effects, i)->kind;
    if (kind >= TREMOLO_1BARRE && kind <= TREMOLO_4BARRE) return true;
  }
  return false;
}

void AddTremoloStroke(RecSymbol* note, const FloatRect& box) {
  for (int32_t kind = TREMOLO_1BARRE; kind <= TREMOLO_4BARRE; ++kind) {
    EffectRecord* tremolo = FindEffect(note, kind);
    if (!tremolo) continue;
    // The record changes in place: a third stroke turns kind 33 into 34. At 35 a further stroke
    // leaves it as it is.
    if (kind < TREMOLO_4BARRE) tremolo->kind = kind + 1;
    return;
  }
  AddEffect(note, TREMOLO_1BARRE, 0, box, 0, 0);
}
