// Chains of second-end links: objects of one or more staves joined
// member to member (the beam groups a staff's own beam flags cannot
// express). Walking a chain, the figure levels stored on each link, and
// putting a chain back in left-to-right order.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// The member count of the chain through object i; the first and last
// members (object -1 when a step found none) and whether a member is in a
// tuplet. Every out may be null. A broken or circular chain stops after as
// many steps as the score has objects.
int16_t WalkLinkChain(Portee staff, int i, Portee* firstStaff, int* firstObjet, Portee* lastStaff, int* lastObjet,
                      bool* tuplet);
// The start and end levels and the split position (25, 50, 75) of a link
// from a to b; answers the split position.
int16_t ComputeChainLevels(Portee staffA, int a, Portee staffB, int b, int16_t* startLevel, int16_t* endLevel,
                           int16_t* split);
// True when the chain through object i was out of x order and has been
// relinked in order with fresh keys.
bool SortLinkChain(Portee staff, int i);
