// Items of a page filed by the grid cell of a point, so that a search for
// the items near a point reads the few cells round it instead of every
// item of the page.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

struct CellGrid {
  double cellSize = 1;
  // Item numbers by cell, each cell's in the order they were filed.
  std::unordered_map<uint64_t, std::vector<int32_t>> cells;
};

// The cell of a coordinate. Far-off coordinates share the outermost cells
// and NaN shares cell 0: a crowded cell costs time, never a missed item,
// since cells next to each other stay next to each other.
inline int64_t GridCell(double value, double cellSize) {
  constexpr double kFar = 1 << 30;
  const double cell = std::floor(value / cellSize);
  if (std::isnan(cell)) return 0;
  return static_cast<int64_t>(std::clamp(cell, -kFar, kFar));
}

inline uint64_t GridCellKey(int64_t x, int64_t y) {
  constexpr int64_t kOffset = int64_t{1} << 30;
  return (static_cast<uint64_t>(x + kOffset) << 32) | static_cast<uint64_t>(y + kOffset);
}

// Items are filed in increasing order of their numbers.
inline void FileInGrid(CellGrid* grid, double x, double y, int32_t item) {
  grid->cells[GridCellKey(GridCell(x, grid->cellSize), GridCell(y, grid->cellSize))].push_back(item);
}

// The lowest-numbered item that `accept` takes among those filed in the
// cells meeting [xLow, xHigh] x [yLow, yHigh], or -1. The caller widens the
// ranges enough for every item `accept` could take.
template <typename Accept>
int32_t FirstInGrid(const CellGrid& grid, double xLow, double xHigh, double yLow, double yHigh, Accept accept) {
  const int64_t x0 = GridCell(xLow, grid.cellSize), x1 = GridCell(xHigh, grid.cellSize);
  const int64_t y0 = GridCell(yLow, grid.cellSize), y1 = GridCell(yHigh, grid.cellSize);
  int32_t best = -1;
  const auto search = [&](const std::vector<int32_t>& items) {
    for (int32_t item : items) {
      if (best >= 0 && item >= best) return;
      if (accept(item)) {
        best = item;
        return;
      }
    }
  };
  if (x1 < x0 || y1 < y0) return -1;
  // A range of more cells than are filed is read cell by filed cell.
  const double spanned = (static_cast<double>(x1 - x0) + 1) * (static_cast<double>(y1 - y0) + 1);
  if (spanned > static_cast<double>(grid.cells.size())) {
    for (const auto& [key, items] : grid.cells) {
      const int64_t x = static_cast<int64_t>(key >> 32) - (int64_t{1} << 30);
      const int64_t y = static_cast<int64_t>(key & 0xffffffffu) - (int64_t{1} << 30);
      if (x >= x0 && x <= x1 && y >= y0 && y <= y1) search(items);
    }
    return best;
  }
  for (int64_t x = x0; x <= x1; ++x) {
    for (int64_t y = y0; y <= y1; ++y) {
      const auto found = grid.cells.find(GridCellKey(x, y));
      if (found != grid.cells.end()) search(found->second);
    }
  }
  return best;
}
