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
// The family area offset of the table that serves the staff.
void SetPorteeLinesFromDevice(Portee staff, int32_t d);
// The offset of the staff's texts, kept in points.
void SetPorteeTextOffsetFromDevice(Portee staff, int32_t d);
// An imported staff's band height and the distance from the band's top to
// its bottom line, in points; the text offsets above and below the staff
// move by as much as its bottom line.
void SetImportedStaffHeight(Portee staff, int32_t band, int32_t lines);
// The height of the staff's lines in points at its own size, and the room
// above them (the bottom-line offset less that height): what a native file
// keeps of the staff's vertical metrics beside its height.
int16_t PorteeLinesHeight(Portee staff);
int16_t GetPorteeSpaceAbove(Portee staff);
int16_t GetPorteeSpaceBelow(Portee staff);
// A staff read from a file takes its stored height and room above its
// lines; a file that kept neither (both 0) leaves its computed sizes.
void RestoreStoredPorteeHeights(Portee staff, int16_t height, int16_t spaceAbove);
// The staff's sizes at the score's resolution and at the drawing zoom, with
// its head width and line spacings.
void ComputePorteeGlyphMetrics(Portee staff);
