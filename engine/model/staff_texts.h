// A staff's timed texts: plain words and expressions, the syllables of its
// two lyric lines and imported karaoke texts. Each record spans ticks and a
// vertical band below the staff and owns its characters, which may begin
// with a style header.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

constexpr int32_t kTextePlain = 0;
constexpr int32_t kTexteLyric1 = 1;
constexpr int32_t kTexteLyric2 = 2;

// Bit of the font style byte: the font came from the text's line.
constexpr uint8_t kStyleFromLine = 0x80;

struct TexteRecord {
  int32_t start;
  int32_t end;
  int32_t top;     // points at 72 dpi below the staff; negative: not placed
  int32_t bottom;
  int16_t xOffset[2];
  int32_t lineKind;  // kTextePlain, kTexteLyric1, kTexteLyric2
  FontSpec font;
  int16_t extraValue;
  uint8_t reserved[2];
  int32_t unplaced;  // a lyric that has no verse line
  int16_t verseLine;
  Handle characters;  // C string, possibly with a style header
  int32_t owner;
  int32_t anchorObjet;  // snapshot: object sequence number, -1 none
  int32_t anchorOffset;
};

// The staff's records (null and 0 when it has none).
TexteRecord* Textes(Portee staff);
int TexteCount(Portee staff);
// The characters of a text, "" when it has none.
const char* TexteString(Portee staff, int index);

// Appends a zeroed record with owner -2 and an empty string; -1 without memory.
int NewTexte(Portee staff);
bool SetTexteString(Portee staff, int index, const char* text);
// index -1 appends; every field but the characters is copied from record.
int SetTexte(Portee staff, int index, const TexteRecord* record, const char* text);
void DeleteTexte(Portee staff, int index);
void DeleteTextesOfKind(Portee staff, int32_t lineKind);
void DeleteEmptyTextes(Portee staff);
// Deletes, on every staff of the current score, the texts holding "$!".
void DeleteMarkedTextes(MusicDocument* document);
int CountLyricTextes(Portee staff);
void FreePorteeTexts(Portee staff);
// A copy of the table whose records own copies of their characters; null
// when the staff has none or memory is short.
Handle CopyTexteStrings(Portee staff);
// By start tick, then top, then bottom; equal records keep their order.
void SortTextes(Portee staff);

void SetTextStyleFont(const FontSpec* font);
int AddImportedText(Portee staff, int32_t lineKind, int32_t y, int32_t start, int32_t end, const char* text);
// A plain text measured in its font in the current port.
int NewTexteAt(Portee staff, const char* text, int16_t font, int16_t size, uint8_t style, int32_t start,
               int32_t y, double extraValue);
// After the ticks from..to were removed from the score.
void ShiftTextes(Portee staff, int32_t from, int32_t to);

void PreserveTextes(Partition score);
void RestoreTextes(Partition score);
