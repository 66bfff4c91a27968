// What each staff shows bar by bar during one page layout: bars hidden
// outside the laid-out range, runs of empty bars drawn as one multi-bar
// rest, and the staves a system leaves out when empty staves are hidden.
#pragma once

#include <cstdint>

#include "engine/layout/page_records.h"
#include "engine/model/model_records.h"

// Occupancy bits of a bar.
constexpr uint8_t kBarSpecialOnly = 1;  // only one-bar repeat signs
constexpr uint8_t kBarNotes = 2;
constexpr uint8_t kBarText = 4;  // a text, a shown dynamic or a change
constexpr uint8_t kBarDollarText = 8;

// Bar states of the page bar table.
constexpr int32_t kBarShown = 0;
constexpr int32_t kBarHidden = 1;
constexpr int32_t kBarMultiRest = 2;
constexpr int32_t kBarMultiSpecial = 3;

// The staff's map of bar count + 1 bytes. A change of a kind with bit 4
// clears *allChanges when given.
Handle BuildBarOccupancy(Partition score, Portee staff, uint8_t multiBarSwitches, bool includeKind4,
                         uint8_t* allChanges);
// The map the running layout keeps for a staff, built on first use; null
// when it cannot be made.
const uint8_t* StaffBarMap(Partition score, int staff, uint8_t multiBarSwitches, bool includeKind4);
void FreeStaffBarMaps(Partition score);
// Whether the staff has been placed in a system of the running layout.
bool HasStaffAppeared(Partition score, int staff);
void SetStaffAppeared(Partition score, int staff, bool appeared);

void PrepareBarRanges(Partition score, const PageLayoutSettings* settings);
bool IsStaffShownInSystem(const PageLayoutSettings* settings, Partition score, int staff, int start, int end,
                          uint8_t* compact);
bool SystemHasJumpMark(Partition score, const LayoutSystem* system);
