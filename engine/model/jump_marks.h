// A score's jump and repeat marks: styled bar lines, ending brackets, segno
// and coda signs and direction texts, each made from one of 22 templates and
// kept sorted by bar and, within a bar, by priority.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "toolbox/core/quickdraw_types.h"

// What a mark does when the score is played.
enum RenvoiKind : int32_t {
  kRenvoiNone = 0,
  kRenvoiFine = 1,
  kRenvoiGoToBar = 2,
  kRenvoiDaCapo = 3,
  kRenvoiGoToStart = 4,
  kRenvoiDalSegno = 5,
  kRenvoiToCoda = 6,
  kRenvoiSegno = 7,
  kRenvoiCoda = 8,
  kRenvoiStartBarLine = 9,
  kRenvoiFinalBarLine = 10,
  kRenvoiEndingStart = 11,
  kRenvoiEndingEnd = 12,
  kRenvoiRepeatStart = 13,
  kRenvoiRepeatEnd = 14,
};
constexpr int kRenvoiKindCount = 15;

// Pass rules.
constexpr int32_t kPassAlways = 0;
constexpr int32_t kPassCounted = 1;
constexpr int32_t kPassEveryNth = 2;
constexpr int32_t kPassByFlags = 3;
constexpr int32_t kPassWhenArmed = 4;

constexpr int32_t kPlacedAtEnd = 3;  // on the bar's closing bar line
constexpr int kRenvoiTextSize = 128;
constexpr int kRenvoiTemplateCount = 22;

struct RenvoiRecord {
  int16_t bar;
  int32_t placement;     // 3 at the end of the bar, 0..2 at its start
  int32_t barLineStyle;  // 0 none, 1..9
  char text[kRenvoiTextSize];  // with $ macros
  FontSpec textStyle;
  int16_t textOffset1;
  int16_t textOffset2;
  int16_t colour;
  int32_t kind;
  int16_t number;    // pairs segno/coda marks; the target of a go-to-bar
  int32_t alTarget;  // 0 none, 1 al Coda, 2 al Fine
  int32_t passRule;
  int16_t count;
  uint8_t passFlags[16];  // flag i: the mark applies on pass i + 1
  int16_t evalCounter;
  int16_t spare;
  int16_t labelWidth;
};

extern const RenvoiRecord kRenvoiTemplates[kRenvoiTemplateCount];

// The score's marks and their count (null and 0 without a table).
RenvoiRecord* Renvois(Partition score);
int RenvoiCount(Partition score);

// -1 when the table cannot grow (nothing is written then).
int NewRenvoi(Partition score);
void DeleteRenvoi(Partition score, int index);
int GetLastRenvoiBar(Partition score);
int GetRenvoiPriority(const RenvoiRecord* mark);
int SortRenvois(Partition score, int index);
int AddRenvoi(Partition score, int templateIndex, int bar, bool atStart, bool snap);
int AddRenvoiAtTime(Partition score, int templateIndex, int32_t tick, bool snap);
int FindRenvoi(Partition score, int bar, int32_t kind, int number);
int FindRenvoiByPriority(Partition score, int priority, int bar);
int FindRenvoiAtBarFrom(Partition score, int from, int bar);
int FindRenvoiAtBar(Partition score, int bar);
// where: -1 any placement, 0 not at the end, 1 at the end.
int FindRenvoiAtBarPlaced(Partition score, int from, int bar, int where);
void MoveEndMarksToNextBar(Partition score, int bar);
// which: 0 segno, 1 coda.
int NextRenvoiNumber(Partition score, int which);
void SetRenvoiNumber(RenvoiRecord* mark, int number);
void SetRenvoiCount(RenvoiRecord* mark, int count);
bool HasRenvoiMacro(const RenvoiRecord* mark, char letter);
void RemoveRenvoiMacro(RenvoiRecord* mark, char letter);
void AddSegnoNumberMacros(RenvoiRecord* mark);
void DeleteRenvoisInRange(Partition score, int first, int n);
// Room for the ending brackets of the marks at the bar's start: the
// largest of their heights, 0 when none.
int32_t GetMarkHeightAtBar(Partition score, int bar);
// Disposes the table (the score is being freed).
void DisposeRenvois(Partition score);
