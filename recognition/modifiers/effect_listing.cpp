// The names of the effect kinds, the effect listing of a symbol and the
// removal of fingerings before the word pass runs again.
#include <cstdio>

#include "recognition/modifiers/modifiers.h"
#include "recognition/records/effect_records.h"

namespace {

// Scans a constant table to turn an effect kind into a name, and uses that lookup to write an
// effect list out as one line of text. The removal of fingerings works on the same kind of list,
// which it reaches by walking pages, staves, bars and symbols, and it edits each list in place. No
// state is kept between calls, so the listing shows whatever the list holds at that moment.
struct EffectKindRow {
  int32_t kind;
  const char* name;
};

// The kind is stored in each row because the numbers have gaps: 22, 24, 36, 60, 61 and 65 have no
// row. The position in the table is therefore not the kind, and indexing by kind would give a
// wrong name from 23 on.
constexpr EffectKindRow kEffectKindNames[] = {
    {1, "ARTICULATION_MARCATO"},
    {2, "ARTICULATION_SFORZANDO"},
    {3, "ARTICULATION_STACCATO"},
    {4, "ARTICULATION_TENUTO"},
    {5, "ARTICULATION_MEZZO_STACCATO_DOWN"},
    {6, "ARTICULATION_MEZZO_STACCATO_UP"},
    {7, "ARTICULATION_STACCATISSIMO_UP"},
    {8, "ARTICULATION_STACCATISSIMO_DOWN"},
    {9, "ARTICULATION_SFORZANDO_INVERTED"},
    {10, "ARTICULATION_PAUSE"},
    {11, "ARTICULATION_MARCATO_TENUTO_UP"},
    {12, "ARTICULATION_MARCATO_TENUTO_DOWN"},
    {13, "ARTICULATION_MARCATO_STACCATO_UP"},
    {14, "ARTICULATION_MARCATO_STACCATO_DOWN"},
    {15, "ARTICULATION_MARTELLATO_TENUTO_UP"},
    {16, "ARTICULATION_MARTELLATO_TENUTO_DOWN"},
    {17, "ARTICULATION_MARTELLATO_STACCATO_UP"},
    {18, "ARTICULATION_MARTELLATO_STACCATO_DOWN"},
    {19, "ARTICULATION_STACCATISSIMO_TENUTO_UP"},
    {20, "ARTICULATION_STACCATISSIMO_TENUTO_DOWN"},
    {21, "ARTICULATION_STACCATISSIMO_MARTELLATO_UP"},
    {23, "ARTICULATION_LONG_PAUSE"},
    {25, "ORNAMENT_TRILL"},
    {26, "ORNAMENT_DOWN_GRUPPETTO"},
    {27, "ORNAMENT_UP_GRUPPETTO"},
    {28, "ORNAMENT_DOWN_MORDENT"},
    {29, "ORNAMENT_UP_MORDENT"},
    {30, "ORNAMENT_DOWN_DOUBLE_MORDENT"},
    {31, "ORNAMENT_UP_DOUBLE_MORDENT"},
    {32, "TREMOLO_1BARRE"},
    {33, "TREMOLO_2BARRE"},
    {34, "TREMOLO_3BARRE"},
    {35, "TREMOLO_4BARRE"},
    {37, "FERMATA_UP"},
    {38, "FERMATA_DOWN"},
    {39, "TECHNICAL_UP_BOW"},
    {40, "TECHNICAL_DOWN_BOW"},
    {41, "TECHNICAL_HARMONIC_NATURAL"},
    {42, "TECHNICAL_HARMONIC_ARTIFICIAL"},
    {43, "TECHNICAL_OPEN_STRING"},
    {44, "TECHNICAL_THUMB_POSITION"},
    {45, "TECHNICAL_FINGERING"},
    {46, "TECHNICAL_PLUCK"},
    {47, "TECHNICAL_DOUBLE_TONGUE"},
    {48, "TECHNICAL_TRIPLE_TONGUE"},
    {49, "TECHNICAL_STOPPED"},
    {50, "TECHNICAL_SNAP_PIZZICATO"},
    {51, "TECHNICAL_FRET"},
    {52, "TECHNICAL_STRING"},
    {53, "TECHNICAL_HAMMER_ON"},
    {54, "TECHNICAL_PULL_OFF"},
    {55, "TECHNICAL_BEND"},
    {56, "TECHNICAL_TAP"},
    {57, "TECHNICAL_HELL"},
    {58, "TECHNICAL_TOE"},
    {59, "TECHNICAL_FINGERNAILS"},
    {62, "ACCIDENTAL_MARK_SHARP"},
    {63, "ACCIDENTAL_MARK_FLAT"},
    {64, "ACCIDENTAL_MARK_NATURAL"},
    {66, "ARPEGGIO"},
};

}  // namespace

const char* EffectKindName(int32_t kind) {
  for (const EffectKindRow& row : kEffectKindNames)
    if (row.kind == kind) return row.name;
  // Reached for 0 and for the gaps in the table. The result is a string literal like the other
  // names, so callers can print it without a null check and must not free it.
  return "Unknown effect";
}

void DescribeEffects(std::string* text, Handle effects) {
  *text += "Effects : ";
  // The longest name in the table has 40 characters, so it fits with its space and terminator.
  // snprintf would cut a longer one short rather than overrun.
  char item[64];
  for (long i = 0; i < CountEffects(effects); ++i) {
    const EffectRecord& effect = *EffectAt(effects, i);
    std::snprintf(item, sizeof item, "%s ", EffectKindName(effect.kind));
    *text += item;
    // For these two kinds the name alone says too little, so the value follows it: a fret effect
    // with value 3 adds "TECHNICAL_FRET 3 ".
    if (effect.kind == TECHNICAL_FRET || effect.kind == TECHNICAL_STRING) {
      std::snprintf(item, sizeof item, "%ld ", long(effect.value));
      *text += item;
    }
  }
  *text += "\n";
}

void RemoveFingeringEffects(PDFDocument* document) {
  for (long p = 0; p < CountPageRecords(document->pages); ++p) {
    RecPage* page = PageAt(document->pages, p);
    for (long s = 0; s < CountStaves(page->staves); ++s) {
      Handle bars = StaffAt(page->staves, s)->bars;
      for (long b = 0; b < CountBarRecords(bars); ++b) {
        Handle symbols = BarAt(bars, b)->symbols;
        for (long i = CountSymbols(symbols) - 1; i >= 0; --i) {
          // This is the address of the symbol's list handle, and null marks a symbol that has no
          // list to search.
          Handle* effects = EffectListOf(SymbolAt(symbols, i));
          if (!effects) continue;
          // Runs from the last effect down so that a removal cannot disturb the indexes still to
          // be visited. Going upwards, two fingerings at 1 and 2 would leave the second at 1 after
          // the first removal, and the loop would step past it.
          for (long e = CountEffects(*effects) - 1; e >= 0; --e)
            if (EffectAt(*effects, e)->kind == TECHNICAL_FINGERING) RemoveEffectAt(*effects, e);
        }
      }
    }
  }
}
