// Chord symbols and chord diagrams: texts such as "Bbm7b5/F", "Fa7" or
// "N.C." parsed into harmony records (root, kind in the MusicXML harmony
// vocabulary, degree changes, bass), the harmony symbols made from the
// words above a staff, and the fretboard grids drawn with lines or as one
// glyph, with their dots, fingers, barres and starting fret.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdfcapture/capture.h"
#include "recognition/records/symbol_records.h"
#include "recognition/records/word_records.h"

// ---- Degrees ----

// While a chord is parsed it holds one value per degree 3, 5, 6, 7, 9, 11
// and 13: an alteration in semitones (for the 3rd -2 a second and +1 a
// fourth; for the 7th 0 major, -1 minor, -2 diminished) or a marker.
constexpr int kChordDegreeCount = 7;
constexpr int32_t kDegreeUnset = -9999;
constexpr int32_t kDegreeWeak = -9998;  // set only while still unset
constexpr int32_t kDegreeAbsent = -9997;
using ChordDegrees = std::array<int32_t, kChordDegreeCount>;
constexpr std::array<int16_t, kChordDegreeCount> kChordDegreeNumbers = {3, 5, 6, 7, 9, 11, 13};

// The kinds of the MusicXML harmony vocabulary.
enum ChordKind : int32_t {
  kChordMajor = 1,
  kChordMinor = 2,
  kChordAugmented = 3,
  kChordDiminished = 4,
  kChordDominant = 5,
  kChordMajorSeventh = 6,
  kChordMinorSeventh = 7,
  kChordDiminishedSeventh = 8,
  kChordAugmentedSeventh = 9,
  kChordHalfDiminished = 10,
  kChordMajorMinor = 11,
  kChordMajorSixth = 12,
  kChordMinorSixth = 13,
  kChordDominantNinth = 14,
  kChordMajorNinth = 15,
  kChordMinorNinth = 16,
  kChordDominantEleventh = 17,
  kChordMajorEleventh = 18,
  kChordMinorEleventh = 19,
  kChordDominantThirteenth = 20,
  kChordMajorThirteenth = 21,
  kChordMinorThirteenth = 22,
  kChordSuspendedSecond = 23,
  kChordSuspendedFourth = 24,
  kChordNeapolitan = 25,
  kChordItalian = 26,
  kChordFrench = 27,
  kChordGerman = 28,
  kChordPedal = 29,
  kChordPower = 30,
  kChordTristan = 31,
  kChordOther = 32,
  kChordNone = 33,
};
enum DegreeType : int32_t { kDegreeEmpty = -1, kDegreeAdd = 0, kDegreeAlter = 1, kDegreeSubtract = 2 };
constexpr int16_t kNoChordStep = 99;  // "N.C."
constexpr size_t kMaxChordText = 255;  // a longer text is no chord symbol

// ---- Parser ----

// The next token at `*at`, blanks and "(", ")", "/" skipped before it and
// "(", ")" skipped inside it: its values go into the degrees and *at moves
// past it. Without a token *at only moves past blanks and parentheses, so
// that a "/" of a bass stays. True when a token matched.
bool MatchToken(std::string_view text, size_t* at, ChordDegrees* degrees);
// The length of the accidental `sign` ('b' or '#') at `at`, written as the
// letter or as the printed flat or sharp sign; 0 when none stands there.
size_t AccidentalSignAt(std::string_view text, size_t at, char sign);
// The root at the start of the text: "N.C.", a Latin or English note name
// and its "#" or "b"; rootStep -1 when there is none. Fills rootStep,
// rootAlter, latinRoot and kindText, clears the bass; returns the length
// read.
size_t ParseRoot(std::string_view text, ChordSymbol* chord);
// Parses the text into one chord record per chord written in it, appended
// to `list` (created when null), which is returned; the list is unchanged
// when the text is not a chord symbol.
Handle ParseChordSymbol(std::string_view text, Handle list);
// True when the text is a chord symbol: exactly one chord with
// exactlyOne, else at least one; a Latin root needs allowLatin.
bool IsChordSymbolText(std::string_view text, bool allowLatin, bool exactlyOne);

// ---- Kinds ----

// The kind of the parsed degrees and its degree changes.
void ClassifyChordKind(ChordSymbol* chord, const ChordDegrees& degrees);
// How well a kind's names ("m|min|mi") fit the text after the root: 100
// per letter when the text starts with a name, one per letter when it
// holds it; the best name counts.
int NameScore(std::string_view names, std::string_view kindText);
// Records the change of one degree against a kind's row into the chord's
// slots from *slot on, moving *slot; changes past the eighth slot are
// dropped.
void AddDegree(ChordSymbol* chord, int* slot, int16_t degree, int32_t chordValue, int32_t rowValue);

// ---- Harmony symbols ----

// Harmony symbols on the staff below the word, one per chord of its text,
// linked to the chord diagram standing there; false when the word is not
// placed over a staff.
bool BuildChordSymbols(PDFDocument* document, RecPage* page, std::string_view text, RecWord* word);
// Removes every harmony symbol of every bar, before the words are
// classified again.
void RemoveHarmonySymbols(PDFDocument* document);
// A word that just received an accidental letter is joined with the next
// unclassified word on its baseline when together they read as a chord
// symbol ("B" "b" + "m7"); the word then becomes a chord symbol. True when
// a word was joined.
bool JoinAccidentalToChordWord(Handle pageWords, RecWord* word);

// ---- Chord diagrams ----

constexpr int kMaxDiagramLines = 6;
constexpr int kMaxDiagramDots = 7;
constexpr int32_t EMPTY_CHORD_DIAGRAM = 4864;
constexpr int32_t EMPTY_CHORD_DIAGRAM_SILLET = 4865;

struct DiagramDot {
  int16_t fret;  // the first grid line below the dot; 0 above the grid (an open string)
  int16_t firstString, lastString;  // from the left; different for a barre
};

// An element of the page's chordDiagrams.
struct ChordDiagram {
  float left, top, right, bottom;
  int16_t baseFret;  // written beside the grid, 0 none
  int16_t fretLineCount;
  float fretLineY[kMaxDiagramLines];  // top first
  int16_t stringCount;
  float stringX[kMaxDiagramLines];  // left first
  int16_t dotCount;
  DiagramDot dots[kMaxDiagramDots];
  int16_t fingerCodes[kMaxDiagramLines];  // per string, the finger digit's code (48..57), 0 none
};

long CountChordDiagrams(Handle diagrams);
inline ChordDiagram* ChordDiagramAt(Handle diagrams, long index) {
  return reinterpret_cast<ChordDiagram*>(*diagrams) + index;
}

// The grids drawn with lines on a page: frets, strings and barres.
void DetectChordDiagrams(PDFDocument* document, RecPage* page);
// Every glyph placed on a page: an empty-grid glyph makes a diagram (and
// goes on, false); another glyph on a diagram is given to it. True when a
// diagram took the glyph.
bool AddChordDiagramGlyph(RecPage* page, int32_t code, const FloatRect& box);
// Dots, diamonds and circles become dots; digits fingers or the starting
// fret. True when the diagram took the glyph.
bool AddGlyphToDiagram(ChordDiagram* diagram, int32_t code, const FloatRect& box);
// A line near a diagram belongs to it; joining two dots of one fret it
// makes them a barre. True when a diagram took the line.
bool JoinDiagramDots(RecPage* page, const FloatRect& line);
// False, with a warning, once the diagram holds its seven dots.
bool PushDot(ChordDiagram* diagram, int16_t fret, int16_t firstString, int16_t lastString);
// The first dot starting on the string, or -1.
int FindDotOnString(const ChordDiagram& diagram, int string);
void RemoveDot(ChordDiagram* diagram, int index);
// The first diagram of the page whose horizontal span holds x and whose
// top or bottom lies within 5 mean interlines of y; -1 when none.
long FindChordDiagramAt(PDFDocument* document, long pageIndex, float x, float y);
long FindChordDiagramOnPage(RecPage* page, float x, float y);
