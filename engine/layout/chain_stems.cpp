#include "engine/layout/chain_stems.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/layout/objet_display.h"
#include "engine/layout/stems_and_offsets.h"
#include "engine/model/object_positions.h"
#include "engine/model/score_model.h"
#include "toolbox/core/log.h"

namespace {

constexpr int32_t kWholeNote = 161280;
constexpr uint8_t kUnlimitedSlope = 100;

// Moves y by d towards the stem's end (up is towards smaller y).
int32_t Towards(bool stemDown, int32_t y, int64_t d) {
  const int64_t v = stemDown ? int64_t{y} + d : int64_t{y} - d;
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int64_t LineAt(const ChainLine& line, int32_t x) {
  if (line.x1 == line.x2) return line.y1;
  // The product can pass 64 bits on absurd positions.
  const __int128 d = static_cast<__int128>(int64_t{x} - line.x1) * (int64_t{line.y2} - line.y1) /
                     (int64_t{line.x2} - line.x1);
  return line.y1 + static_cast<int64_t>(std::clamp<__int128>(d, -(int64_t{1} << 40), int64_t{1} << 40));
}

// Flags of the note value shown for a duration: 0 for quarters and longer.
int16_t FlagCount(const PorteeObjet& o) {
  const uint8_t ratio = ObjetTuplet(o)[0];
  const int normal = ratio >> 4, actual = ratio & 0x0F;
  int64_t shown = o.duration;
  if (normal > 0 && actual > 0) shown = shown * actual / normal;
  int16_t flags = 0;
  for (int64_t v = kWholeNote / 4; shown < v && flags < 8; v /= 2) ++flags;
  return flags;
}

int32_t StemEndOf(Portee staff, int k, float step) {
  PorteeObjet copy = Objets(staff)[k];
  const int32_t t = GetObjetTime(staff, k);
  uint8_t shown = 0;
  const int32_t y = (*staff)->handlers.objetY2Proc ? (*staff)->handlers.objetY2Proc(staff, t, k, &copy, &shown) : 0;
  const double length =
      ComputeStemEnd(staff, &Objets(staff)[k], k, false) * static_cast<double>(step) * 5 / 31 * ObjetSize(copy) / 100;
  return Towards(copy.flags & kStemDown, y, static_cast<int64_t>(std::clamp(std::trunc(length), -1e12, 1e12)));
}

}  // namespace

ChainLine AdjustChainLine(const std::vector<ChainNote>& chain, uint8_t slopeSetting, float step, int32_t margins) {
  if (chain.empty()) return ChainLine{0, 0, 0, 0};
  ChainLine line{chain.front().x, chain.front().stemEnd, chain.back().x, chain.back().stemEnd};
  const bool down = chain.front().stemDown;
  int count = 0;
  int16_t flags = 0;
  for (const ChainNote& n : chain)
    if (n.stemDown == down) {
      ++count;
      flags = std::max(flags, n.flags);
    }
  if (slopeSetting != kUnlimitedSlope) {
    const double limit = std::trunc(static_cast<double>(step) * (count + 1) * slopeSetting / 50);
    const int64_t e = limit == limit ? static_cast<int64_t>(std::clamp(limit, 0.0, 4294967296.0)) : 0;
    // The end further out along the stems comes back to within e.
    if (down) {
      if (line.y1 > int64_t{line.y2} + e) line.y1 = Towards(true, line.y2, e);
      if (line.y2 > int64_t{line.y1} + e) line.y2 = Towards(true, line.y1, e);
    } else {
      if (line.y1 < int64_t{line.y2} - e) line.y1 = Towards(false, line.y2, e);
      if (line.y2 < int64_t{line.y1} - e) line.y2 = Towards(false, line.y1, e);
    }
  }
  int64_t pass = 0;
  for (size_t k = 1; k + 1 < chain.size(); ++k) {
    if (chain[k].stemDown != down) continue;
    const int64_t at = LineAt(line, chain[k].x);
    pass = std::max(pass, down ? chain[k].stemEnd - at : at - chain[k].stemEnd);
  }
  if (flags > 2) pass += int64_t{margins} * (flags - 2) * 72 / 288;
  line.y1 = Towards(down, line.y1, pass);
  line.y2 = Towards(down, line.y2, pass);
  return line;
}

int32_t GetChainStemOffset(Portee staff, int i) {
  if (!staff || i < 0 || i >= (*staff)->objectCount) return 0;
  Partition score = (*staff)->score;
  const PorteeObjet* objects = Objets(staff);
  const PorteeObjet& o = objects[i];
  MusicDocument* document = score ? (*score)->document : nullptr;
  if (!document) {
    ReportAlert("GetDialogPortee");
    if (o.duration >= kWholeNote) return 0;
  }
  if (o.duration >= kWholeNote && document && document->currentScore) {
    const int32_t shownLength = ObjetFirstFigureLength(o) != 0 ? ObjetFirstFigureLength(o) : o.duration;
    const int32_t start = GetObjetTime(staff, i);
    Partition current = document->currentScore;
    const int32_t barStart = GetMesureStartTime(current, std::max(0, GetMesureAtTime(current, start)));
    if (shownLength >= kWholeNote && int64_t{barStart} >= int64_t{start} + kWholeNote) return 0;
  }
  TieRecord tie{};
  const bool tied = GetTieRecord(staff, i, &tie) && (tie.startKey > 0 || tie.endKey > 0);
  const bool chained = (o.flags & kTiedOnward) || (i > 0 && (objects[i - 1].flags & kTiedOnward));
  if (!chained || tied) return ComputeStemEnd(staff, &o, i, false);

  int first = i, last = i;
  while (first > 0 && (objects[first - 1].flags & kTiedOnward)) --first;
  while (last + 1 < (*staff)->objectCount && (objects[last].flags & kTiedOnward)) ++last;
  const float step = (*staff)->metrics.lineSpacingLayout;
  const int32_t head = (*staff)->metrics.headWidthBase;
  std::vector<ChainNote> chain;
  for (int k = first; k <= last; ++k) {
    const PorteeObjet& n = Objets(staff)[k];
    const bool down = n.flags & kStemDown;
    // Stems stand on the head's right when they point up.
    const int32_t x = GetObjetHeadX(staff, k) + (down ? 0 : head);
    chain.push_back(ChainNote{x, StemEndOf(staff, k, step), down, FlagCount(n)});
  }
  const PorteeMetrics& m = (*staff)->metrics;
  const ChainLine line = AdjustChainLine(chain, (*staff)->slopeSetting, step, m.upperText.layout + m.lowerText.layout);
  const ChainNote& note = chain[i - first];
  const int64_t at = LineAt(line, note.x);
  // How far the line lies beyond the stem end, along the stem.
  const int64_t d = note.stemDown ? at - note.stemEnd : note.stemEnd - at;
  return static_cast<int32_t>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
}
