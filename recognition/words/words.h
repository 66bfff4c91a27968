// Words of a page: built character by character from the page's character
// objects and from the digits and letters the symbol passes find among the
// music glyphs; tempo texts and metronome marks read from them; words of
// chord names cut apart and put back together.
#pragma once

#include <cstdint>

#include "pdfcapture/capture.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/text_line_records.h"
#include "recognition/records/word_records.h"

// ---- Word building ----

// One character on its way into a word.
struct CharDescription {
  int32_t id;  // PDF index of the character's object
  Handle words;
  float x, y;  // y: baseline
  float width;  // advance
  int32_t code;
  int32_t alternativeCode;  // the PDF's Unicode value, 0 none
  int32_t font;             // document font index, -1 none
  int16_t style;
  float size;
  const RGBColor* color;  // null: none
  float angle;            // degrees
  float horizontalLimit;  // -1: from the size
  float verticalLimit;    // -1: from the word's size
  float horizontalScale;
  bool noMusicGlyph;      // never read the code as a music symbol
  bool recognisedLetter;  // a letter the character recogniser identified
};

// A glyph's character for the page's words at (x, y) of that width and
// size, in the font (-1 none): default limits, no colour, no angle, scale 1.
// The page's word list is created when missing.
CharDescription PageCharDescription(RecPage* page, int32_t id, float x, float y, float width, float size,
                                    int32_t code, int32_t font);

// Adds one character object of the page to its words; the object is taken
// (`takenByWords`) whatever happened.
void AddCharObjectToWords(PDFDocument* document, RecPage* page, PDFObject* object);
// Adds the character to the word given, else to the word it continues,
// else to a new word. True when it went into a word.
bool AddCharToWord(PDFDocument* document, RecWord* word, const CharDescription& c);
// The word of the list a character at (x, y) continues; null when none, or
// when the nearest word is of another font (that word is then closed). A
// chord name's character (ReadsAsChordName) continues a word of its font
// raised, lowered or in another size.
RecWord* FindWordForChar(PDFDocument* document, Handle words, float x, float y, int32_t font, int16_t style,
                         float size, float angle, float horizontalLimit, float verticalLimit,
                         float horizontalScale, bool chordName = false);
// Merges into the word the first untreated word of its line that starts
// within the limit of its end; true when one was merged.
bool MergeFollowingWord(Handle words, RecWord* word, float horizontalLimit);
// A metronome note glyph next to a tempo text goes into that word as "$T";
// true when a word took it.
bool AttachNoteGlyphToWord(Handle words, float x, float y, float width, int32_t symbolCode, float size);
// A byte from 'A' to 127, a digit or a parenthesis.
bool WordHasLetterOrDigit(const RecWord& word);
// The letter the character recogniser read, corrected by the word's last
// character: "0" or "o", a capital or a small letter.
int32_t FixRecognisedLetter(const RecWord* word, int32_t code);
// A spacing accent and the letter beside it become one accented letter in
// the word's last place; true when the character needs no appending.
bool ComposeAccent(int32_t code, RecWord* word);
// An already taken character object of the same code and another id lies
// within size x DistanceMinCaracteresIdentiques in x and in y.
bool IsDuplicateOfProcessedChar(RecPage* page, const PDFObject* object, float size);
// The text a chord font's private-use character shows ("mi", "7", "b"),
// null when the font is no known chord font or the code none of its own.
const char16_t* ChordFontText(PDFDocument* document, int32_t font, int32_t code);
// True for a character of a font made for chord names (MuseScore's
// "MuseJazz Text"), whose suffixes are raised and sized apart from the
// root, other than the font's dynamics.
bool ReadsAsChordName(PDFDocument* document, int32_t font, int32_t code);
void ReorderFreeTextsRightToLeft(PDFDocument* document);

// ---- Tempo texts and metronome marks ----

// A word holding a metronome note (or starting with "=") and a number of
// 20 or more becomes a tempo direction (code 37) with "$T" in its text.
bool RecogniseMetronomeMark(PDFDocument* document, RecPage* page, RecWord* word, FloatRect* box);
// A tempo word of the vocabulary becomes a tempo direction of a quarter.
bool RecogniseTempoWord(PDFDocument* document, RecPage* page, RecWord* word, FloatRect* box);
// The number of an untreated word just right of the word, absorbed into
// it; a note glyph just left of it joins too. 0 when none.
int16_t JoinTempoNumber(RecPage* page, RecWord* word);
bool JoinWordOnLeft(RecPage* page, RecWord* word);
bool JoinWordOnRight(RecPage* page, RecWord* word);
// A one-line free text "q=NN" or "(q=NN" becomes a tempo direction.
bool FreeTextToMetronome(PDFDocument* document, RecPage* page, RecFreeText* text);
// Deletes the free texts that became tempo directions.
void ConvertMetronomeFreeTexts(PDFDocument* document, RecPage* page);

// ---- Chord names ----

// Words over a staff holding several chord names become one word a chord;
// a chord cut in pieces is put back together.
void SplitChordWords(RecPage* page);
// Appends the word to a chord piece of the list that it completes into one
// chord; true when it did.
bool JoinChordPieces(Handle words, RecWord* word);
// The staff whose top line is nearest to the word's baseline, when that
// line is not above it; null otherwise.
RecStaff* FindStaffBelowWord(RecPage* page, const RecWord& word);
// True when harmony symbols were made from the word.
bool RecogniseChordWord(PDFDocument* document, RecPage* page, RecWord* word);
// Every untreated word of a chord line that makes chord symbols becomes a
// chord name.
void RecogniseChordLines(PDFDocument* document, RecPage* page, Handle lines);
