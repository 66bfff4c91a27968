// The bar: the unit in which recognised symbols are collected, timed and
// written out. Every staff keeps the bars cut on its page; every part one
// bar list through the whole score.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"

// A key signature: its accidentals and where its glyphs stand.
struct KeyRecord {
  uint8_t keyPresent;
  int16_t keySharps;
  int16_t keyFlats;
  int16_t keyNaturals;  // cancelling naturals
  float keyLeft, keyRight;
  int16_t keyInherited;  // taken over from the previous bar's keyAtEnd
  // A signature whose sharps or flats stand on other steps than their usual
  // order (F sharp, C sharp, A sharp) is kept as printed: keyStepCount
  // steps (0 C to 6 B), each with its alteration (+1 or -1). Empty for
  // every usual signature, which the counts describe.
  int8_t keyStepCount;
  int8_t keySteps[7];
  int8_t keyStepAlters[7];
};

// A volta mark: kind 0 none, 1 start, 2 stop, 3 discontinue; the endings
// as a bit mask (bit n-1 = ending n).
struct EndingRecord {
  int32_t kind;
  int32_t numbers;
};

constexpr int kMaxBarLineMarks = 4;
constexpr int kMaxPartStaves = 2;

struct RecBar {
  int32_t barIndex;
  int32_t barNumber;
  int32_t barUniqueId;
  int32_t printedNumber;  // 0 none
  uint8_t detected;       // cut from a staff by bar lines
  float width;
  int32_t expectedDuration;  // ticks, quarter note = 40320
  int32_t physicalDuration;
  int32_t startTime;
  int32_t pageIndex;
  int32_t staffIndex;
  float xLeft, yTop, xRight, yBottom;
  float interline;
  Handle symbols;     // RecSymbol, sorted by XBar
  Handle characters;  // RecGlyph
  KeyRecord keyAtStart;
  KeyRecord keyAtEnd;
  int16_t markCount;  // strokes of the closing bar line
  int32_t marks[kMaxBarLineMarks];  // 0 thin, 1 thick, 2 dashed piece
  float marksRight;
  int32_t startStyle;
  int16_t repeatCount;
  EndingRecord endingAtStart;
  EndingRecord endingAtEnd;
  int32_t endStyle;
  uint8_t newPage;
  uint8_t newSystem;
  uint8_t systemLayout;
  int16_t multiRestCount;
  uint8_t measureRepeat;
  uint8_t slashStaff[kMaxPartStaves];
  // The system prints the part without this staff (it rests there).
  uint8_t leftOutStaff[kMaxPartStaves];
  float staffDistance[kMaxPartStaves];
  float systemDistance;
  float contentLeft;
  float startLineRight;
  // Right edges of the bar's first clef, its time signature and the clef
  // that opens it.
  float firstClefRight;
  float timeSignatureRight;
  float clefRight;
  // The clef in force: 0 until one is known.
  int32_t clefKind;
  int8_t clefOffsetLigne;
  int8_t clefOffsetOctave;
  uint8_t hasMeasureRest;
  uint8_t lastOnPage;
  // Ends where its metre does, on no printed line: cut from a system that
  // prints no bar line (a note may be held over that end).
  uint8_t metreEnd;
};

long CountBarRecords(Handle bars);
inline RecBar* BarAt(Handle bars, long index) { return reinterpret_cast<RecBar*>(*bars) + index; }
// Disposes every bar's symbols (with what each owns) and characters, then
// the list; null does nothing.
void DisposeBarList(Handle bars);
