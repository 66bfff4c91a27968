// The shown verses of a staff's bars, kept beside the staves until the
// lyric lines keep them in the staff's change records.
#include "engine/model/verse_display.h"

#include <map>
#include <utility>

namespace {

std::map<std::pair<const void*, int>, uint32_t>& ShownVerses() {
  static std::map<std::pair<const void*, int>, uint32_t> shown;
  return shown;
}

}  // namespace

void SetLyricVerseShownOverBars(Portee staff, int verse, int first, int last) {
  if (!staff || verse < 0 || verse > 31) return;
  for (int bar = first; bar <= last; ++bar) ShownVerses()[{staff, bar}] |= 1u << verse;
}

uint32_t GetLyricVersesShownAt(Portee staff, int bar) {
  const auto it = ShownVerses().find({staff, bar});
  return it == ShownVerses().end() ? 0 : it->second;
}
