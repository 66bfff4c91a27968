// The horizontal layout of a score's bars: each bar gets a leading zone for
// what its start shows, a notes zone that follows its duration and spacing,
// and a trailing zone.
#pragma once

#include <cstdint>

#include "engine/layout/drawing_scale.h"
#include "engine/model/model_records.h"

// Lays out bars a .. e-1 of a table at a zoom (0 counts as 1). With a width
// limit (>= 0) it stops after the first bar whose middle lies past
// x(a) + limit, still placing the bar after it. The settings, when given,
// leave print-hidden staves out of the bar-start widths.
void LayoutMesures(Partition score, const PageLayoutSettings* settings, Handle table, int a, int e, int32_t zoom,
                   int32_t limit);
