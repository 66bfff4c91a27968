// The lyrics of one lyric line of a staff as one continuous styled text in
// playing order (repeats unrolled, the verse of each pass), with the table
// that maps every played bar to its place in that text and its ticks; and
// the syllable sounding at a played tick.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/model_records.h"
#include "toolbox/appearance/font_spec.h"

// One played bar of a built lyric text.
struct LyricBarRecord {
  int16_t textIndex;   // the staff's text record, -1 when the bar has none
  int16_t playedBar;   // index in the played order
  int16_t bar;         // bar of the score
  int32_t offset;      // of the bar's text in the built text
  int32_t firstTick;   // played ticks
  int32_t lastTick;    // firstTick + bar length - 1
};
using LyricBarTable = std::vector<LyricBarRecord>;

struct LyricStyleRun {
  int32_t start;  // byte offset in the text
  FontSpec font;
};

// A plain styled-text record: the characters, the style runs over them and
// the justification (2 or 4).
struct LyricTextRecord {
  std::string text;
  std::vector<LyricStyleRun> runs;
  int16_t justification;
};

// None for a line kind other than 1 and 2 or a line switched off. A verse
// filter below 1 takes every verse, n only verse n (from 1); the played-bar
// range applies when first < last. bars, when given, receives one record
// per played bar taken.
std::unique_ptr<LyricTextRecord> BuildStaffLyricsText(int32_t lineKind, Portee staff, bool plainMode,
                                                      bool keepHyphens, LyricBarTable* bars, int verseFilter,
                                                      int firstPlayed, int lastPlayed);

// Drops editing marks ("$(...)", "[...]"), hyphens unless kept, and turns
// '=', '^' and '_' into what is shown.
std::string FilterLyricText(const std::string& text, bool keepHyphens);

// The last record whose played-bar number is at most n; -1 for an empty table.
int FindLyricBarByNumber(const LyricBarTable& bars, int playedBar);
// The record whose ticks hold the tick; -1 when none.
int FindLyricBarAtTick(int32_t tick, const LyricBarTable& bars);

// The start, in the built text, of the syllable of the staff's line 1
// sounding at a played tick, with its length in bytes; -1 and length 0 when
// none sounds.
int32_t GetLyricSyllableAt(Portee staff, int32_t tick, int32_t* length, const LyricBarTable& bars);
