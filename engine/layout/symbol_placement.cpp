#include "engine/layout/symbol_placement.h"

namespace {

struct KindRange {
  int16_t first;
  int16_t last;
  int16_t placement;
};

constexpr KindRange kDefaultPlacements[] = {
    {1, 10, kPlaceRightOfNote},    {29, 39, kPlaceAboveStaff},   {49, 49, kPlaceAboveStaff},
    {98, 98, kPlaceAboveStaff},    {50, 50, kPlaceBelowStaff},   {57, 60, kPlaceAboveNote},
    {101, 101, kPlaceAboveNote},   {103, 104, kPlaceAboveNote},  {77, 82, kPlaceLeftOfNote},
    {102, 102, kPlaceBelowNote},
};

}  // namespace

int16_t GetDefaultSymbolPlacement(int16_t kind) {
  for (const KindRange& r : kDefaultPlacements)
    if (kind >= r.first && kind <= r.last) return r.placement;
  return -1;
}
