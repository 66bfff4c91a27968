// The recognised symbols of a staff or a bar (notes, rests, clefs, time
// signatures, directions, harmony) and the glyphs left to the modifier
// passes (accidentals, dots, marks, digits).
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"

enum SymbolKind : int32_t {
  kSymbolUnidentified = 0,
  kSymbolNote = 1,
  kSymbolRest = 2,
  kSymbolClef = 3,
  kSymbolTimeSignature = 4,
  kSymbolDirection = 5,
  kSymbolHarmony = 6,
};

// The area of a note or a rest.
struct NoteArea {
  int16_t PosVerticale;  // staff steps, -9999 none
  union {
    int32_t stemUniqueId;
    Handle restMarks;  // a rest keeps its own marks here
  };
  uint8_t masterStem;
  uint8_t hasStem;
  uint8_t stemNotFound;
  uint8_t stemDown;
  uint8_t stemToucheGauche;
  uint8_t stemToucheDroite;
  float stemX, stemLength, stemTop, stemBottom;
};

// The area of a clef: kind 1 G, 2 F, 3 C, 4 of a shape not recognised.
struct ClefRecord {
  int32_t clefKind;
  int8_t offsetLigne;   // the clef's line moved by this many lines
  int8_t offsetOctave;  // -2 .. +2
  uint8_t clefAnchor;   // the glyph's anchor percentage
};

struct TimeSignatureRecord {
  uint8_t abreviated;  // shown as a symbol
  int16_t numerator, denominator;
  int16_t secondNumerator, secondDenominator;
  float numeratorRight, denominatorRight;  // right x of the last digits
  float numeratorY, denominatorY;
  float referenceTop;
  int16_t digitFont;
};

struct DirectionArea {
  int32_t directionKind;
  Handle directionText;  // UTF-16, owned by the symbol
  FloatRect directionBox;
  float directionValue;
  uint8_t fromText;
  uint8_t isJump;
  int16_t fontStyle;
  float fontSize;
  int32_t staffIndex;
};

struct DegreeChange {
  int16_t degreeValue;  // 0 empty slot
  int32_t degreeType;   // -1 empty, 0 add, 1 alter, 2 subtract
  int16_t degreeAlter;  // semitones
};

// A parsed chord symbol.
struct ChordSymbol {
  char text[64];
  char kindText[64];
  uint8_t latinRoot;
  int16_t rootStep;  // 0 C .. 6 B; 99 no chord; -1 none read
  int16_t rootAlter;
  int32_t chordKind;
  DegreeChange degrees[8];
  int16_t bassStep;  // -1 none
  int16_t bassAlter;
  int32_t fontIndex;
  int16_t fontStyle;
  int16_t fontSize;
  float xEnd;
  int32_t diagramIndex;  // -1 none
};

struct RecSymbol {
  int32_t pdfIndex;
  int32_t indexInBar;
  int16_t partOfSymbol;
  int32_t kind;  // SymbolKind
  float XBar, YBar;  // relative to the bar's xLeft and yTop
  float XBarInitial;
  float xPage, yPage;  // the glyph origin on the page
  int16_t StaffLine;
  // A copy of the captured glyph.
  int16_t fontIndex;
  int32_t glyphCode;
  float boxLeft, boxTop, boxRight, boxBottom;
  float boxHeight;
  int16_t voice;
  int16_t tiedVoice;  // -1 none
  uint8_t voiceError;
  int16_t staff;  // staff number within the part
  uint8_t chordWithNext;
  int32_t displayedDuration;  // ticks, quarter = 40320
  int32_t headDuration;
  int16_t dots;
  int16_t dotShift;  // -1, 0, +1
  float lastDotX;
  int32_t tupletState;  // 0 none, 1 begin, 2 continue, 3 end
  int16_t multiplicateur;
  int16_t diviseur;
  int32_t tupletExtra;
  int32_t realDuration;
  int32_t compatibleDuration;
  int32_t TimeInBar;
  int32_t absoluteTime;
  uint8_t visited;
  int16_t measureRestKind;
  int32_t selfRef;
  union {
    NoteArea note;  // notes and rests
    ClefRecord clef;
    TimeSignatureRecord timeSignature;
    DirectionArea direction;
    ChordSymbol harmony;
  };
  uint8_t inParentheses;
  uint8_t isGrace;
  uint8_t graceSlash;
  uint8_t isCue;
  uint8_t inDoubleStem;
  int32_t accidental;  // -1 none, 0 natural, 1 sharp, 3 flat, 4 double sharp, 5 double flat
  uint8_t accidentalIsMark;
  float accidentalGap;
  uint8_t precaution;
  int16_t accidentalShift;
  uint8_t flagAttached;
  int32_t beamState;  // 0 none, 1 begin, 2 continue, 3 end
  int32_t beamUniqueId;
  float beamSlope;  // -9999 none
  int16_t beamCount;
  int16_t openLineCount;
  float openLineY;
  int16_t tremoloHits;
  Handle lyrics;   // lyric attachments
  Handle slurs;    // SlurEnd
  Handle effects;  // EffectRecord
  uint8_t arpeggiate;
};

// A glyph of a staff that the main symbol pass did not make a symbol.
struct RecModifier {
  uint8_t used;
  int32_t pdfIndex;
  int32_t indexInBar;
  float XBar, YBar;
  float xPage, yPage;
  float textX, textY;
  // A copy of the captured glyph.
  int16_t fontIndex;
  int32_t glyphCode;
  int16_t textChar;  // nonzero for a text glyph
  float width;
  FloatRect box;
};

long CountSymbols(Handle symbols);
inline RecSymbol* SymbolAt(Handle symbols, long index) {
  return reinterpret_cast<RecSymbol*>(*symbols) + index;
}
// Frees what hangs on a symbol: a note's lyrics, slurs and effects, a
// rest's marks, a direction's text.
void DisposeSymbol(RecSymbol* symbol);
// DisposeSymbol on every record, then the list; null does nothing.
void DisposeSymbolList(Handle symbols);
