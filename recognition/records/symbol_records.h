// The recognised symbols of a staff or a bar (notes, rests, clefs, time
// signatures, directions, harmony), the glyphs left to the modifier passes
// (accidentals, dots, marks, digits), and the list operations and look-ups
// every symbol pass uses. Records are copied byte for byte: the handles a
// symbol owns travel with the copy.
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
  int16_t PosVerticale;  // half staff spaces from the bottom line, negative upward; -9999 none
  int32_t stemUniqueId;
  // A rest's own marks. Apart from the stem id so that a rest made kind 0
  // still frees them.
  Handle restMarks;
  union {
    uint8_t masterStem;  // carries the stem of every head sharing it
    uint8_t invisible;   // a rest
  };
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
  int32_t referenceValue;  // the glyph's reference value, truncated
  int8_t offsetStep;    // -1: the clef's home stands in the space under its line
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
  int32_t font;  // document font of the letters or of the word
  // A tempo direction (code 37).
  float tempoBpm;
  float tempoBeat;  // ticks, quarter = 40320
  float tempoNoteRight;
  float tempoDotted;  // 1.0 with a dotted beat
  float tempoNumberRight;
  uint8_t attachToMiddles;  // codes 46 to 53: x is the extent's right edge
  // An image direction (code 54): the document image it shows, as its
  // index + 1 (0 none), so that copies of the record share no pixels.
  int32_t imageNumber;
};

enum DirectionCode : int32_t {
  kDirectionFirstDynamic = 5,
  kDirectionLastDynamic = 28,
  kDirection8va = 29,
  kDirection8vb = 31,
  kDirection15ma = 33,
  kDirection15mb = 35,
  kDirectionTempo = 37,
  kDirectionPedalOn = 38,
  kDirectionPedalOff = 39,
  kDirectionPartStart = 42,  // DEBUT_PARTIE
  kDirectionPartEnd = 43,    // FIN_PARTIE
  kDirectionSegno = 44,
  kDirectionCoda = 45,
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
  float xPage, yPage;  // the anchor point on the page
  int16_t page;
  int16_t StaffLine;  // the staff's index on its page
  // A copy of the identification of the source glyph.
  int16_t fontIndex;
  int32_t glyphCode;
  int32_t secondGlyphCode;
  uint16_t textChar;
  uint8_t determined;
  float glyphWidth;
  float boxLeft, boxTop, boxRight, boxBottom;
  float referenceValue;
  float boxHeight;  // when the symbol was made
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
  int32_t ratioWritten;  // the tuplet number was printed as a ratio
  int32_t realDuration;
  int32_t compatibleDuration;
  int32_t TimeInBar;
  int32_t absoluteTime;
  int32_t timeOffset;  // of a direction or harmony, written as a negative offset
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
  uint8_t accidentalIsMark;  // not written out
  float accidentalGap;
  uint8_t precaution;
  int16_t accidentalShift;
  uint8_t flagAttached;  // the down-stem glyph draws its own flags: no beam
  int32_t beamState;  // 0 none, 1 begin, 2 continue, 3 end
  int32_t beamUniqueId;
  float beamSlope;  // -9999 none
  int16_t beamCount;
  int16_t openLineCount;
  float openLineY;
  int16_t tremoloHits;
  int16_t repeater;
  int16_t octaveOffset;
  int16_t instrument;  // within the part, 0 none
  uint8_t lyricsPinned;
  uint8_t lyricsShared;
  uint8_t textMark;  // a direction made from a word
  Handle lyrics;   // lyric attachments
  Handle slurs;    // SlurEnd
  Handle effects;  // EffectRecord
  uint8_t arpeggiate;
  uint8_t selected;  // in the page view's symbol selection
  uint8_t struckAgain;  // a chord's head copied to a bare stem of its beam
};

// A music glyph of a staff that the main symbol pass did not make a
// symbol, kept for the later passes.
struct RecGlyph {
  uint8_t used;  // a later pass consumed it
  int32_t pdfIndex;
  int32_t indexInBar;
  float XBar, YBar;
  float xPage, yPage;  // the anchor point
  float textX, textY;  // the object's own position
  // A copy of the captured glyph.
  int16_t fontIndex;
  int32_t glyphCode;
  int16_t textChar;  // nonzero for a text glyph
  float width;
  FloatRect box;
  int32_t secondGlyphCode;
  float referenceValue;
};

// Two heads on one stem. A head whose stem was looked for and not found
// keeps the stem id 0: such heads share no stem.
inline bool OnOneStem(const RecSymbol& a, const RecSymbol& b) {
  return a.note.stemUniqueId != 0 && a.note.stemUniqueId == b.note.stemUniqueId;
}

// The page view's name of a kind ("Symbol unknown" for an unknown kind).
const char* SymbolKindName(int32_t kind);

long CountSymbols(Handle symbols);
inline RecSymbol* SymbolAt(Handle symbols, long index) {
  return reinterpret_cast<RecSymbol*>(*symbols) + index;
}
// Frees what hangs on a symbol: a note's lyrics, slurs and effects (also
// once unclassified), a rest's marks, a direction's text.
void DisposeSymbol(RecSymbol* symbol);
// DisposeSymbol on every record, then the list; null does nothing.
void DisposeSymbolList(Handle symbols);
// Replaces the handles a copied record owns by copies of their own; false
// (the handles that could not be copied cleared) when memory ran out.
bool CloneSymbolData(RecSymbol* symbol);
// Clears the handles a copied record shares with its original, so the copy
// owns nothing and freeing it leaves the original's whole.
void ForgetOwnedHandles(RecSymbol* symbol);
long CountGlyphs(Handle glyphs);
inline RecGlyph* GlyphAt(Handle glyphs, long index) { return reinterpret_cast<RecGlyph*>(*glyphs) + index; }
