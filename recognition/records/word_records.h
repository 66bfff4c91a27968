// The words of a page (its `words` list) and the free texts no
// interpretation claimed (its `freeTexts` list): the records, their
// categories and the list operations. Word building from characters and the
// interpretations live with the word passes.
#pragma once

#include <cstdint>
#include <string_view>

#include "pdfcapture/capture.h"
#include "pdfcapture/device/free_text_record.h"
#include "toolbox/core/quickdraw_types.h"

// What a pass made of a word. Kept across the reset at the start of a word
// pass: merged, tuplet number, ending number, tablature number, joined.
enum WordCategory : int32_t {
  kWordUntreated = 0,
  kWordMerged = 1,  // appended to the word before it on its line
  kWordTaken = 2,   // absorbed by another word or a symbol
  kWordLyric = 3,
  kWordHyphen = 4,  // absorbed by the syllable before it
  kWordChordSymbol = 5,
  kWordTupletNumber = 6,
  kWordEndingNumber = 7,
  kWordTablatureNumber = 8,
  kWordFreeText = 9,
  kWordMultiRestCount = 10,
  kWordFingering = 11,
  kWordTempo = 12,
  kWordClefOctave = 13,
  kWordBarNumber = 14,
  kWordStaffName = 15,
  kWordGroupName = 16,
  kWordDirection = 17,
  kWordTimeSignatureNumber = 18,
  kWordFramed = 19,
  kWordLyricToDirection = 20,
  kWordJoined = 21,  // appended to the text mark before it
};

// Ticks of a quarter note, the unit of `noteDuration`.
constexpr int32_t kWordQuarterTicks = 40320;

struct RecWord {
  int32_t id;        // PDF index of the word's first character object
  int32_t category;  // WordCategory
  float x;           // left edge
  float y;           // baseline of the first character
  float lastCharX;
  float right;  // last character's x + its advance along the angle
  float endY;   // baseline at the right end
  float tempoSplitX;      // metronome marks: x after the note glyph, -1 when it leads
  float tempoNumberEndX;  // metronome marks: right edge of the joined number
  int32_t font;           // document font index, -1 unknown
  int16_t style;
  float size;  // the largest size of the characters added
  RGBColor color;
  float angle;     // degrees, 0 horizontal, 90 written upward
  uint8_t closed;  // met a character of another font: takes no more text
  int32_t noteDuration;  // ticks of the note glyph of a metronome mark, 0 for text
  uint8_t dotted;
  Handle chars;  // UTF-16 units, owned
  int16_t line;  // text line index; 9999 for a lone digit
  int16_t hyphens;
  int16_t extenders;
  float relativeSize;     // size in staff spacings, set by the pass that claims the word
  uint8_t bracketHooked;  // number of a tuplet bracket whose start has a hook
  uint8_t chordPiece;     // cut out of a longer word as one chord name
  char* text;             // UTF-8 copy of chars, owned; refreshed on every change
  uint8_t selected;
  int32_t lyricBar;  // bar of the lyric that becomes a direction
  // Kept by word building beside the fields above: the union of the
  // characters' glyph boxes, and a number a tuplet search has put aside.
  FloatRect box;
  uint8_t setAside;
};

// Start of a line of a free text of several lines.
struct FreeTextLine {
  int16_t position;  // byte offset in chars
  float left, right;
};

// From `position` (byte offset in chars) on, the text has this style.
struct TextStyleRun {
  int16_t position;
  int32_t font;
  int16_t style;
  int16_t size;
};


// ---- Word lists ----
long CountWords(Handle words);
inline RecWord* WordAt(Handle words, long index) { return reinterpret_cast<RecWord*>(*words) + index; }
// The index of the first word with that id; -1 when none.
long FindWordById(Handle words, int32_t id);

// Appends a new word at (x, y) of the advance width and returns it (null
// when the list is null or cannot grow): every field zero but those given,
// the right end along the angle, empty chars and text.
RecWord* AddWord(int32_t id, Handle words, float x, float y, float width, int32_t font, int16_t style, float size,
                 const RGBColor* color, float angle);
// Appends a Mac Roman string to the word's chars and refreshes its text.
void AppendTextToWord(RecWord* word, const char* macRoman);
// Appends UTF-16 units to the word's chars and refreshes its text; false
// when memory ran out (the word is unchanged).
bool AppendUnitsToWord(RecWord* word, const char16_t* units, long count);
void RefreshWordText(RecWord* word);
// The word's text as UTF-8 (empty when it has none).
const char* WordText(const RecWord& word);
// The word's UTF-16 units (empty when it has none); valid until its chars
// change.
std::u16string_view WordUnits(const RecWord& word);
// A budget-counted copy with its own chars and text; null when memory ran
// out. Free it with DisposeWord.
RecWord* CopyWord(const RecWord& word);
void DisposeWord(RecWord* copy);
// A copy of the list in which every word owns its chars and text.
Handle CopyWordList(Handle words);
// Frees every word's chars and text, then the list; null does nothing.
void DisposeWordList(Handle words);
void DeleteWord(Handle words, long index);
// True when the word's text is empty once blanks are removed (a lone
// metronome note glyph has no text).
bool WordHoldsOnlyBlanks(const RecWord& word);
// Deletes, from the last to the first, every word without a note glyph
// whose text is only blanks.
void DeleteEmptyWords(RecPage* page);
// The first word with that id is taken by a symbol: category 2 and its
// size relative to the page's staff spacing. True when found.
bool MarkWordAbsorbed(RecPage* page, int32_t id);
// The word's size in staff spacings of the page (size × 0.1 without staves).
float PageRelativeSize(const RecPage* page, float size);

// ---- Free texts ----
long CountFreeTexts(Handle texts);
inline RecFreeText* FreeTextAt(Handle texts, long index) { return reinterpret_cast<RecFreeText*>(*texts) + index; }
// Makes the word a free text of the page unless it is only blanks; the
// word becomes category 9 either way.
void AddFreeTextFromWord(RecPage* page, RecWord* word);
// A byte copy with its own chars, lines and runs; false when memory ran out
// (destination then owns nothing).
bool CopyFreeText(const RecFreeText& text, RecFreeText* destination);
void DeleteFreeText(Handle texts, long index);
bool DeleteFreeTextById(RecPage* page, int32_t id);
void DisposeFreeTextList(Handle texts);
void DisposeAllFreeTexts(PDFDocument* document);
