// The effects a note or a rest carries: articulations, ornaments, tremolo
// strokes, fermatas, technical marks, fingerings, accidental marks, the
// arpeggio. A note keeps them in `effects`, a rest in its own mark list.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"
#include "recognition/records/symbol_records.h"

enum EffectKind : int32_t {
  ARTICULATION_MARCATO = 1,
  ARTICULATION_SFORZANDO = 2,
  ARTICULATION_STACCATO = 3,
  ARTICULATION_TENUTO = 4,
  ARTICULATION_MEZZO_STACCATO_DOWN = 5,
  ARTICULATION_MEZZO_STACCATO_UP = 6,
  ARTICULATION_STACCATISSIMO_UP = 7,
  ARTICULATION_STACCATISSIMO_DOWN = 8,
  ARTICULATION_SFORZANDO_INVERTED = 9,
  ARTICULATION_PAUSE = 10,
  ORNAMENT_TRILL = 25,
  ORNAMENT_DOWN_GRUPPETTO = 26,
  ORNAMENT_UP_GRUPPETTO = 27,
  ORNAMENT_DOWN_MORDENT = 28,
  ORNAMENT_UP_MORDENT = 29,
  TREMOLO_1BARRE = 32,
  TREMOLO_2BARRE = 33,
  TREMOLO_3BARRE = 34,
  TREMOLO_4BARRE = 35,
  FERMATA_UP = 37,
  FERMATA_DOWN = 38,
  TECHNICAL_FINGERING = 45,
  TECHNICAL_FRET = 51,
  TECHNICAL_STRING = 52,
  ACCIDENTAL_MARK_SHARP = 62,
  ACCIDENTAL_MARK_FLAT = 63,
  ACCIDENTAL_MARK_NATURAL = 64,
  ARPEGGIO = 66,
  OTHER_NOTATION = 67,  // a mark no other kind names, kept with its text
};

struct EffectRecord {
  int32_t objectIndex;  // the graphic object it came from; 0 for a line
  int32_t kind;         // EffectKind
  FloatRect box;
  int32_t value;  // fret or string number, else 0
  int32_t ornamentAccidental;  // -1 none, 0 natural, 1 sharp, 3 flat
  int16_t glyphCode;
  // OTHER_NOTATION: the mark's text (UTF-8) and how it is drawn.
  int32_t textFont;
  int16_t textStyle;
  float textSize;
  RGBColor textColor;
  float rotation;  // degrees
  char text[64];
};

long CountEffects(Handle effects);
inline EffectRecord* EffectAt(Handle effects, long index) { return reinterpret_cast<EffectRecord*>(*effects) + index; }

// The list a note or a rest keeps its effects in; null for other kinds.
Handle* EffectListOf(RecSymbol* symbol);
// Appends the effect unless the symbol has one of that kind already. A
// symbol that is neither a note nor a rest gets nothing and a fatal error
// line. False when nothing was added.
bool AddEffect(RecSymbol* symbol, int32_t kind, int32_t glyphCode, const FloatRect& box, int32_t value,
               int32_t objectIndex);
bool HasEffect(RecSymbol* symbol, int32_t kind);
// Null when the symbol has no effect of that kind.
EffectRecord* FindEffect(RecSymbol* symbol, int32_t kind);
// Removes one record, closing the gap; out of range does nothing.
void RemoveEffectAt(Handle effects, long index);
// True when the note carries a tremolo's strokes.
bool HasTremoloStrokes(const RecSymbol& note);
// One more stroke on the note's tremolo, at most four; the first stroke
// makes a one-stroke tremolo with the stroke's box.
void AddTremoloStroke(RecSymbol* note, const FloatRect& box);
