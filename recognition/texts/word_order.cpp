// The order of a page's words: by line or by column, with a tolerance that
// makes near positions equal. Such a comparison is no strict order, so the
// words are sorted by a stable merge of our own, whose result is defined
// whatever the comparison says.
#include <cmath>
#include <cstring>
#include <algorithm>
#include <utility>

#include "recognition/texts/texts.h"
#include "toolbox/core/memory.h"

namespace {

constexpr float kSamePosition = 2;

int CompareWithTolerance(float a1, float b1, float a2, float b2) {
  if (std::fabs(a1 - b1) > kSamePosition) return a1 > b1 ? 1 : -1;
  if (a2 > b2) return 1;
  if (a2 < b2) return -1;
  return 0;
}

}  // namespace

int CompareWordsByLine(const RecWord& a, const RecWord& b) { return CompareWithTolerance(a.y, b.y, a.x, b.x); }

int CompareWordsByColumn(const RecWord& a, const RecWord& b) { return CompareWithTolerance(a.x, b.x, a.y, b.y); }

bool SortWords(Handle words, int (*compare)(const RecWord&, const RecWord&)) {
  const long count = CountWords(words);
  if (count < 2) return true;
  const size_t bytes = static_cast<size_t>(count) * sizeof(RecWord);
  auto* scratch = reinterpret_cast<RecWord*>(NewPtrBudget(static_cast<Size>(bytes)));
  if (!scratch) return false;
  RecWord* from = WordAt(words, 0);
  RecWord* to = scratch;
  // Bottom-up: runs of width 1, 2, 4 ... merged from one buffer to the other.
  for (long width = 1; width < count; width *= 2) {
    for (long left = 0; left < count; left += 2 * width) {
      const long middle = std::min(left + width, count), end = std::min(left + 2 * width, count);
      long i = left, j = middle, k = left;
      while (i < middle && j < end) to[k++] = compare(from[j], from[i]) < 0 ? from[j++] : from[i++];
      while (i < middle) to[k++] = from[i++];
      while (j < end) to[k++] = from[j++];
    }
    std::swap(from, to);
  }
  if (from != WordAt(words, 0)) std::memcpy(WordAt(words, 0), from, bytes);
  DisposePtrBudget(scratch);
  return true;
}
