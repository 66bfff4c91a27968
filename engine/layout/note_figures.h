// Note figures: the drawable note values (plain, dotted or in a tuplet) with
// which a duration is shown, and an object cut into tied figures at its
// bars' ends.
#pragma once

#include <cstdint>

#include "engine/layout/objet_display.h"
#include "engine/model/model_records.h"

constexpr int32_t kFourWholes = 645120;
constexpr int32_t kNoBarEnd = 9999999;
constexpr int16_t kRestLevel = -20;

struct NoteFigure {
  int32_t plainValue;  // ticks of the undotted figure; -1 for the repeat signs
  int16_t dotCount;
  uint8_t tuplet[kTupletFieldSize];  // ratio in force for this figure first
  int32_t duration;
  int16_t level;
};

bool FitFigure(int32_t target, int32_t groupValue, NoteFigure* figure);
void DecomposeDuration(int32_t limit, int32_t length, uint8_t* exact, const uint8_t tuplet[kTupletFieldSize],
                       NoteFigure* figure, int16_t pitch);
int32_t GetTicksToMesureEnd(Partition score, int16_t bar, int32_t tick);
// The tied pieces of object i in time order (PorteeObjet records); empty when
// there is nothing to split, null when memory runs out.
Handle SplitObjetAtMesures(Portee staff, int i);
// The figures (NoteFigure records) of object i from the tick in that bar (a
// negative bar: none); null for a bad index.
Handle GetObjetFigures(Portee staff, int i, int32_t tick, int16_t bar);
int FigureCount(Handle figures);
// The first figure's ticks of `length` ticks from the tick, cut at the end
// of the tick's bar: the figure routine of the model's bar splitting.
int32_t FirstFigureLength(Partition score, int8_t pitch, int32_t tick, int32_t length);
