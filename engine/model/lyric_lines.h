// A staff's two lyric lines: one text per bar and pass, stacked in verse
// lines below the staff; reading and setting a bar's text, measuring and
// placing the lines, switching the first line on and off, importing a
// whole lyric text ("/" ends a bar) and spreading its syllables over the
// notes, and removing a verse from a range of bars.
#pragma once

#include <cstdint>
#include <string>

#include "engine/model/model_records.h"

// Longest lyric text of one bar, in bytes, never cut inside a character.
constexpr int kLyricTextLimit = 511;

// The application's singing setting, taken by a staff that starts singing.
extern uint8_t gSingingEnabled;

LyricLineSettings* GetLyricLineSettings(Portee staff, int32_t lineKind);
bool IsLyricLineOn(Portee staff, int32_t lineKind);
bool IsSingingStaff(Portee staff);
// A staff that can sing gets its singing-voice parameters when it has none
// (a copy of the default voice).
void EnsurePorteeVoiceParams(Portee staff);

int FindTexteAt(Portee staff, int32_t lineKind, int bar, int pass);
// -1 for another kind, a line switched off or an empty text (which deletes).
int SetLyricText(Portee staff, int bar, int pass, int32_t lineKind, const char* text, const FontSpec* font);
// The plain characters, at most kLyricTextLimit bytes; "" when none.
std::string GetLyricText(Portee staff, int32_t lineKind, int bar, int pass, FontSpec* font = nullptr);
// The second line's text of pass 0 with CR line ends (CR LF kept when it
// has them).
std::string GetLyricLine2Text(Portee staff, int bar);
bool GetLyricStyle(Portee staff, FontSpec* font);
void UpdateLyricTextLines(Portee staff);
void UpdateAllLyricTextLines(Partition score);

int MeasureLyricLine(Portee staff, int32_t lineKind);
void LayoutLyricLines(Portee staff, bool copyFont);
void ToggleLyricsDisplay(Portee staff);
int FindPlainTextForVerse(Portee staff, int bar, int pass);

bool SetStaffLyricsFromText(Portee staff, const char* text, int32_t length);
void RebuildStaffLyrics(Portee staff);
// A line's texts in played order, bars separated by "/".
std::string BuildStaffLyricsText(int32_t lineKind, Portee staff);
void RemoveVerseInBars(Partition score, Portee staff, int first, int last, int verse);
void FlowLyrics(Portee staff);

// Spaces, "-" and "_" of a text (read as UTF-8).
int CountSyllableSeparators(const char* text);
// Copies the first character (UTF-8 when asked) with a terminating zero
// into out (5 bytes); its length.
int CopyCharacter(const char* text, char* out, bool utf8);
// Plain offsets of syllable n: from after the n-th separator to after its
// own (the plain length when none follows); false, with both at the plain
// length, when the text has fewer.
bool LocateLyricSyllable(const char* text, int n, int32_t* start, int32_t* end, int32_t* count);
// The played-sequence index of the (pass + 1)-th occurrence of the bar, -1 none.
int GetPlayedIndex(Partition score, int bar, int pass);
