// Positions along a score's horizontal axis: bars, ticks and x in the base
// table (the linear layout at the score's resolution) and in the table of
// the current view, and x carried between the two. Past the last bar every
// query goes on with bars like the last one.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// The current view's table (each query lays the bars out first when needed).
int32_t GetMesureX(Partition score, int n);
int32_t GetMesureNotesX(Partition score, int n);
int16_t GetMesureWidth(Partition score, int n);
int32_t GetMesureHeaderWidth(Partition score, int n);
int16_t GetMesureLeadWidth(Partition score, int n);
int16_t GetMesureTimeSigWidth(Partition score, int n);
int32_t TimeToViewX(Partition score, int32_t t);
int32_t GetDurationWidth(Partition score, int32_t ticks, int n);

// The base table.
int32_t GetMesureXBase(Partition score, int n);
int32_t GetMesureNotesXBase(Partition score, int n);
int32_t GetMesureWidthBase(Partition score, int n);
int32_t GetMesureHeaderWidthBase(Partition score, int n);
int32_t TimeToX(Partition score, int32_t t);
// A point in the first half of a bar's leading zone stands just before the
// bar: its start tick - 2.
int32_t XToTime(Partition score, int32_t x);
int GetMesureAtX(Partition score, int32_t x);

// Between the base axis and the current view's (view modes 1 to 3; others
// return x unchanged).
int32_t LayoutXToViewX(Partition score, int32_t x);
int32_t ViewXToLayoutX(Partition score, int32_t x);

// The default leading zone, 16 points.
constexpr int32_t kDefaultLeadingPoints = 16;
