// A staff's vertical metrics: its height, bottom line, text offsets and
// line spacing, per kind, in points, device units and layout units; a staff
// grows when its content needs more room.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

void UpdatePorteeSizes(Portee staff);
bool UpdatePorteeHeight(Portee staff);
void UpdatePorteeTop(Portee staff);
void UpdatePorteeBottom(Portee staff);
int32_t GetPorteeTopMargin(Portee staff);
int16_t ComputePorteeBaseHeight(Portee staff);
int16_t ComputePorteeNeededHeight(Portee staff);
// Each stores the points and both derived forms of one quantity.
bool SetPorteeHeightFromDevice(Portee staff, int32_t d);
void SetPorteeBottomLineFromDevice(Portee staff, int32_t d);
void SetPorteeUpperTextFromDevice(Portee staff, int32_t d);
void SetPorteeBottomFromDevice(Portee staff, int32_t d);
// The staff's sizes at the score's resolution and at the drawing zoom, with
// its head width and line spacings.
void ComputePorteeGlyphMetrics(Portee staff);
