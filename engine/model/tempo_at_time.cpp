// The tempo map: a table of tempo points sorted by tick, a point either
// holding its tempo or moving linearly to the next one. It is rebuilt into
// a new table from the tempo staff, the tempo marks and the held notes and
// swapped in under the render lock, so the audio thread never reads a
// table being built.
#include "engine/model/tempo_at_time.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/model/attached_items.h"
#include "engine/model/dynamics_records.h"
#include "engine/model/playback_services.h"
#include "engine/model/render_lock.h"
#include "engine/model/score_model.h"
#include "engine/model/staff_objects.h"
#include "engine/model/time_model.h"

namespace {

// The answer of GetTempoAtTime without a score.
constexpr float kNoScoreTempo = 120.0f;
constexpr int32_t kHoldSymbols[] = {'1', '2'};
// The cap on a hold's scaling in AddHolds: a factor of 10000 / 10 = 1000 percent is cut to 400.
constexpr int kLargestHoldPercent = 400;

// Saturates instead of wrapping, so tick arithmetic done in 64 bits comes back as a valid 32-bit
// tick even at the ends of the range.
int32_t Clamped(int64_t t) { return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(t, INT32_MIN), INT32_MAX)); }

// Rounds down to a multiple of kGridTicks. The second modulo makes negative ticks round down too
// instead of toward zero: -1 gives -kGridTicks, not 0.
int32_t OnGrid(int32_t tick) {
  int64_t t = tick;
  return Clamped(t - ((t % kGridTicks) + kGridTicks) % kGridTicks);
}

// The fraction counts 65535ths of a quarter note per minute, so 65535 adds a full 1.
float ScoreTempo(Partition score) {
  return static_cast<float>((*score)->tempo + (*score)->tempoFraction / 65535.0);
}

// The count is not stored: it follows from the handle's size, so Insert and Delete must resize the
// handle by exactly one entry. A null map counts as empty.
int Count(Handle map) { return map ? static_cast<int>(GetHandleSize(map) / sizeof(TempoMapEntry)) : 0; }
TempoMapEntry* Entries(Handle map) { return map ? reinterpret_cast<TempoMapEntry*>(*map) : nullptr; }

// The operations on one table: the score's own, or one being built.
int Find(Handle map, int32_t tick) {
  // The index of the entry in force at the tick, negative when the tick lies before the first
  // entry. The search needs the ticks in ascending order, which each insertion has to keep.
  return BinarySearchLongKey(Entries(map), Count(map), sizeof(TempoMapEntry), offsetof(TempoMapEntry, tick), tick);
}

// Before the first entry the score's own tempo holds. On a ramp from 100 at tick 0 to 200 at tick
// 400, tick 100 gives 100 + 100 * 100 / 400 = 125.
float TempoAt(Partition score, Handle map, int32_t tick) {
  int i = Find(map, tick);
  if (i < 0) return ScoreTempo(score);
  const TempoMapEntry* e = Entries(map);
  // A ramp needs a next entry to run to, and one on the same tick would mean a division by zero;
  // in both cases the entry just holds its tempo.
  if (e[i].interpolate && i + 1 < Count(map) && e[i + 1].tick != e[i].tick) {
    double span = static_cast<double>(e[i + 1].tick) - e[i].tick;
    return static_cast<float>(e[i].tempo + (e[i + 1].tempo - e[i].tempo) * ((static_cast<double>(tick) - e[i].tick) / span));
  }
  return e[i].tempo;
}

// An index equal to the count appends. A null map, an index out of range or a failed resize leaves
// the table as it was, and the callers are not told.
void Insert(Handle map, int i, float tempo, int32_t tick, bool interpolate) {
  int count = Count(map);
  if (!map || i < 0 || i > count) return;
  SetHandleSize(map, static_cast<Size>((count + 1) * sizeof(TempoMapEntry)));
  if (MemError() != noErr) return;
  // The entries are fetched after the resize, since growing the handle may move its block.
  TempoMapEntry* e = Entries(map);
  std::memmove(e + i + 1, e + i, (count - i) * sizeof(TempoMapEntry));
  e[i] = TempoMapEntry{tick, tempo, static_cast<uint8_t>(interpolate ? 1 : 0)};
}

// An index outside the table does nothing, which CutRampAt relies on when a ramp has no end point.
void Delete(Handle map, int i) {
  int count = Count(map);
  if (!map || i < 0 || i >= count) return;
  TempoMapEntry* e = Entries(map);
  std::memmove(e + i, e + i + 1, (count - i - 1) * sizeof(TempoMapEntry));
  SetHandleSize(map, static_cast<Size>((count - 1) * sizeof(TempoMapEntry)));
}

bool Interpolates(Handle map, int i) { return i >= 0 && i < Count(map) && Entries(map)[i].interpolate; }

// The entry in force at the tick, a running ramp cut there first.
int CutRampAt(Partition score, Handle map, int32_t tick) {
  int c = Find(map, tick);
  if (c >= 0 && Interpolates(map, c)) {
    // The tempo is read before the ramp's end point goes, as it depends on that point. A ramp from
    // 100 at tick 0 to 200 at tick 400, cut at tick 100, now ends with 125 at tick 100 and holds
    // it; the rest of the ramp is dropped.
    float t = TempoAt(score, map, tick);
    Delete(map, c + 1);
    Insert(map, c + 1, t, tick, false);
    ++c;
  }
  return c;
}

// After a cut, the new point shares its tick with the cut point: the ramp arrives at the first and
// the new tempo leaves from the second. Returns the new point's index.
int AddPoint(Partition score, Handle map, int32_t tick, float tempo) {
  int c = CutRampAt(score, map, tick);
  Insert(map, c + 1, tempo, tick, false);
  return c + 1;
}

// The start point interpolates and the end point holds, so the tempo stays at tb after b. A
// following ramp may start at b: its own start point then goes in behind this end point. Returns
// the end point's index.
int AddRamp(Partition score, Handle map, int32_t a, float ta, int32_t b, float tb) {
  int c = CutRampAt(score, map, a);
  Insert(map, c + 1, ta, a, true);
  Insert(map, c + 2, tb, b, false);
  return c + 2;
}

// Multiplies the tempo between a and b by p percent and restores it at b. On an empty map with a
// score tempo of 120, a = 480, b = 960 and p = 50, the entries become 120 at 479, 60 at 480, 60 at
// 959 and 120 at 960. Points one tick apart make the tempo jump at the borders, even inside a
// ramp. Returns the index of the entry at b - 1.
int ScaleRange(Partition score, Handle map, int32_t a, float p, int32_t b) {
  int d = Find(map, a);
  // Both border tempos are read before anything is scaled; the loop below would otherwise alter
  // the values that have to be restored.
  float e = TempoAt(score, map, a);
  int i = Find(map, b);
  float f = TempoAt(score, map, b);
  while (i > d && Entries(map)[i].tick == b) --i;
  // Scales the points after the one in force at a. The points lying on b were stepped over above
  // and keep their tempo, since the range ends there.
  for (int k = d + 1; k <= i; ++k) Entries(map)[k].tempo *= p / 100.0f;
  // A ramp running across a border has to go on behind it, so the new points at b and at a take
  // over the interpolate flag of the entry they split.
  bool endRamp = Interpolates(map, i);
  bool startRamp = Interpolates(map, d);
  // The end goes in before the start, so that d still names the right place for the last two
  // insertions. Each pair at i + 1 is inserted in reverse for the same reason.
  Insert(map, i + 1, f, b, endRamp);
  Insert(map, i + 1, f * p / 100.0f, Clamped(int64_t{b} - 1), false);
  Insert(map, d + 1, e, Clamped(int64_t{a} - 1), false);
  Insert(map, d + 2, e * p / 100.0f, a, startRamp);
  return i + 3;
}

// A tempo staff: the first staff of kind 4.
Portee TempoStaff(Partition score) {
  for (int s = 0; s < (*score)->porteeCount; ++s)
    if ((*(*score)->portees[s])->kind == kPorteeTempo) return (*score)->portees[s];
  return nullptr;
}

// Each sounding object of the tempo staff becomes a point, while rests only advance the time.
// Members of a chord share one tick, and the time moves on after the last of them.
void AddTempoStaffPoints(Partition score, Handle map) {
  Portee staff = TempoStaff(score);
  if (!staff) return;
  // Kept in 64 bits so that summing durations cannot overflow; the loop ends once the tick no
  // longer fits an entry.
  int64_t tick = 0;
  for (int i = 0; i < (*staff)->objectCount && tick <= INT32_MAX; ++i) {
    const PorteeObjet& o = Objets(staff)[i];
    // The whole part of the tempo is read as an unsigned 16-bit number and startOffset adds
    // 32000ths: 120 and 16000 give 120.5.
    if (o.pitch >= 0)
      AddPoint(score, map, static_cast<int32_t>(tick),
               static_cast<uint16_t>(o.playedLength) + o.startOffset / 32000.0f);
    if (!(o.flags & kChordNext)) tick += o.duration;
  }
}

// A tempo mark reduced to what the map needs. Equal start and end mean a plain point, and the
// shape is then not read.
struct TempoMarkItem {
  int32_t start;
  int32_t end;
  float target;
  int16_t shape[2];
};

void AddTempoMarks(Partition score, Handle map) {
  std::vector<TempoMarkItem> items;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    if ((*staff)->kind == kPorteeTempo) continue;
    for (int i = 0; i < DynamicCount(staff); ++i) {
      const DynamicRecord& r = Dynamics(staff)[i];
      if (r.kind != kDynamicTempoMark) continue;
      // level holds the whole beats per minute and endLevel the hundredths; the beat unit turns
      // them into quarter notes. A mark of 60 and 50 on a beat of one and a half quarters gives
      // 60.5 * 1.5 = 90.75.
      TempoMarkItem item{r.start, r.ramp ? r.end : r.start,
                         static_cast<float>((r.level + r.endLevel / 100.0) * r.beatUnit / kTicksPerQuarter),
                         {-1, -1}};
      if (r.ramp) std::memcpy(item.shape, r.rampShape, sizeof item.shape);
      items.push_back(item);
    }
  }
  // Marks are applied in time order over all staves, because a ramp starts from the tempo that the
  // earlier marks have left in the map. Marks on the same tick keep their staff order.
  std::stable_sort(items.begin(), items.end(),
                   [](const TempoMarkItem& a, const TempoMarkItem& b) { return a.start < b.start; });
  for (const TempoMarkItem& item : items) {
    if (item.start == item.end) {
      AddPoint(score, map, item.start, item.target);
      continue;
    }
    // A ramp is drawn as three linear pieces of equal length, the shape giving the percentage of
    // the way covered after each third. From 100 to 160 with shape 20 and 80, the tempo passes 112
    // at the first third and 148 at the second.
    float e = TempoAt(score, map, item.start);
    float d = item.target;
    int64_t span = static_cast<int64_t>(item.end) - item.start;
    int32_t p1 = static_cast<int32_t>(item.start + span / 3);
    int32_t p2 = static_cast<int32_t>(item.start + 2 * span / 3);
    float t1 = e + item.shape[0] * (d - e) / 100.0f;
    float t2 = e + item.shape[1] * (d - e) / 100.0f;
    AddRamp(score, map, item.start, e, p1, t1);
    AddRamp(score, map, p1, t1, p2, t2);
    AddRamp(score, map, p2, t2, item.end, d);
  }
}

// Hidden symbols do not count, so hiding a hold sign also takes its effect out of the tempo map.
bool HasShownHoldSymbol(const ParamEffet* record) {
  for (int k = 0; k < CountParamEffetSymbolsOf(record); ++k) {
    const ObjetSymbol* symbol = ObjetSymbolAt(record, k);
    if (symbol->hidden) continue;
    for (int32_t kind : kHoldSymbols)
      if (symbol->kind == kind) return true;
  }
  return false;
}

// One held object: its time range and the percentage its tempo is scaled to.
struct HoldItem {
  int32_t tick;
  int32_t end;
  int factor;
};

void AddHolds(Partition score, Handle map) {
  std::vector<HoldItem> items;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    if ((*staff)->kind == kPorteeTempo) continue;
    for (int i = 0; i < (*staff)->objectCount; ++i) {
      const ParamEffet* record = GetObjetParamEffet(staff, i);
      if (!record || !HasShownHoldSymbol(record)) continue;
      int held = record->fermataLength > 0 ? record->fermataLength : 25;
      int32_t start = GetObjetTime(staff, i);
      // The factor is the inverse of the held length, both in percent: a length of 200 gives 50,
      // half the tempo. The division drops the remainder, so 150 gives 66.
      items.push_back({start, Clamped(int64_t{start} + Objets(staff)[i].duration), 10000 / held});
    }
  }
  std::stable_sort(items.begin(), items.end(), [](const HoldItem& a, const HoldItem& b) { return a.tick < b.tick; });
  // Holds starting on one tick are merged into a single scaling with the slowest factor and the
  // latest end. Applied one by one they would multiply: 50 and 80 percent would give 40 instead of
  // 50.
  for (size_t i = 0; i < items.size();) {
    size_t j = i;
    int percent = items[i].factor;
    int32_t end = items[i].end;
    for (; j < items.size() && items[j].tick == items[i].tick; ++j) {
      percent = std::min(percent, items[j].factor);
      end = std::max(end, items[j].end);
    }
    ScaleRange(score, map, items[i].tick, static_cast<float>(std::min(percent, kLargestHoldPercent)), end);
    i = j;
  }
}

// Compares field by field, since the entries have padding bytes whose content is undefined. A
// missing map equals nothing, so a first build counts as a change.
bool SameMap(Handle a, Handle b) {
  if (!a || !b || Count(a) != Count(b)) return false;
  for (int i = 0; i < Count(a); ++i) {
    const TempoMapEntry& x = Entries(a)[i];
    const TempoMapEntry& y = Entries(b)[i];
    if (x.tick != y.tick || x.tempo != y.tempo || x.interpolate != y.interpolate) return false;
  }
  return true;
}

// The score's map, built on first use.
Handle ScoreMap(Partition score) {
  // An empty map is still a handle, so a score without tempo points is not rebuilt at every
  // question. The result stays null when the memory for the map ran out; Count and Insert accept
  // that.
  if (!(*score)->tempoMap) RebuildTempoMap(score);
  return (*score)->tempoMap;
}

}  // namespace

const TempoMapEntry* TempoMapEntries(Partition score) { return score ? Entries((*score)->tempoMap) : nullptr; }
int TempoMapCount(Partition score) { return score ? Count((*score)->tempoMap) : 0; }

void RebuildTempoMap(Partition score) {
  if (!score) return;
  // When no memory is left the score keeps its old map.
  Handle map = NewHandle(0);
  if (!map) return;
  // The order matters: the marks ramp from the tempo the staff has set, and the holds scale what
  // both have produced.
  AddTempoStaffPoints(score, map);
  AddTempoMarks(score, map);
  AddHolds(score, map);
  Handle old;
  {
    // Only the swap is done under the lock. Building before it and freeing after it keep the time
    // the lock is held short.
    RenderLockGuard lock;
    old = (*score)->tempoMap;
    (*score)->tempoMap = map;
    ClearTempoMaps(score);
  }
  // The comparison still reads the old table, so it comes before the disposal.
  bool changed = !SameMap(old, map);
  if (old) DisposeHandle(old);
  if (changed && gPlaybackServices.InvalidateSungStaves) gPlaybackServices.InvalidateSungStaves(score);
}

float GetTempoAtTime(Partition score, int32_t tick) {
  if (!score) return kNoScoreTempo;
  // Asked at every step of the play clock: a score with no tempo points
  // answers its own tempo without a search.
  Handle map = ScoreMap(score);
  if (Count(map) == 0) return ScoreTempo(score);
  return TempoAt(score, map, OnGrid(tick));
}

int32_t NextTempoChangeAfter(Partition score, int32_t tick) {
  if (!score) return INT32_MAX;
  Handle map = ScoreMap(score);
  const int count = Count(map);
  if (count == 0) return INT32_MAX;
  const TempoMapEntry* e = Entries(map);
  // The tempo is constant between grid points, so the search starts from the one GetTempoAtTime
  // would use.
  const int32_t g = OnGrid(tick);
  const int64_t nextGrid = int64_t{g} + kGridTicks;
  const int i = Find(map, g);
  // A ramp moves at every grid point. A point on the grid point itself may
  // be one of several at its tick: the search finds the first of them there
  // and the last of them from the next grid point on.
  if (i >= 0 && (e[i].interpolate || e[i].tick == g)) return Clamped(nextGrid);
  int j = std::max(i, 0);
  while (j < count && e[j].tick <= g) ++j;
  if (j == count) return INT32_MAX;
  // The tempo is looked up on the grid: the next point counts from the
  // first grid point at or after it.
  const int64_t t = e[j].tick;
  // Rounds up to the grid: a point at kGridTicks + 1 first shows at 2 * kGridTicks, while one on
  // the grid stays where it is.
  const int64_t up = t + (((-t) % kGridTicks) + kGridTicks) % kGridTicks;
  return Clamped(std::max(up, nextGrid));
}

// Leaves an empty map, not a null one, so the score answers its own tempo and the next question
// does not rebuild the points. FreeTempoMap, in contrast, makes the next question rebuild them.
void ResetTempoMap(Partition score) {
  if (!score) return;
  Handle map = NewHandle(0);
  if (!map) return;
  RenderLockGuard lock;
  FreeTempoMap(score);
  (*score)->tempoMap = map;
  ClearTempoMaps(score);
}

// Reads the table as it stands and does not build it first.
int FindTempoPoint(Partition score, int32_t tick) {
  if (!score) return -1;
  return Find((*score)->tempoMap, OnGrid(tick));
}

// A raw insertion: the tick is neither rounded nor checked against its neighbours, so the caller
// picks an index that keeps the ticks ascending. Without a map nothing happens.
void InsertTempoPoint(Partition score, int index, float tempo, int32_t tick, bool interpolate) {
  if (!score) return;
  RenderLockGuard lock;
  Insert((*score)->tempoMap, index, tempo, tick, interpolate);
}

void DeleteTempoPoint(Partition score, int index) {
  if (!score) return;
  RenderLockGuard lock;
  Delete((*score)->tempoMap, index);
}

int AddTempoPoint(Partition score, int32_t tick, float tempo) {
  if (!score) return -1;
  // The map is fetched before the lock is taken, because a first build goes through
  // RebuildTempoMap, which takes the lock itself.
  Handle map = ScoreMap(score);
  RenderLockGuard lock;
  return AddPoint(score, map, OnGrid(tick), tempo);
}

int AddTempoRamp(Partition score, int32_t start, float startTempo, int32_t end, float endTempo) {
  if (!score) return -1;
  Handle map = ScoreMap(score);
  RenderLockGuard lock;
  return AddRamp(score, map, OnGrid(start), startTempo, OnGrid(end), endTempo);
}

int ScaleTempoRange(Partition score, int32_t start, float percent, int32_t end) {
  if (!score) return -1;
  Handle map = ScoreMap(score);
  RenderLockGuard lock;
  return ScaleRange(score, map, OnGrid(start), percent, OnGrid(end));
}

// Only adds the record to the staff; the tempo map takes it in at its next rebuild.
int AddTempoMark(Partition score, Portee staff, double tempo, int32_t tick) {
  if (!score) return -1;
  if (!staff) staff = (*score)->porteeCount > 0 ? (*score)->portees[0] : nullptr;
  int index = NewDynamic(staff);
  if (index < 0) return index;
  DynamicRecord& r = Dynamics(staff)[index];
  InitDynamicRecord(&r, kDynamicTempoMark);
  r.tempoFlagB = 0;
  // NaN and the infinities clamp like any tempo out of range.
  double v = tempo + 0.005;
  if (!(v >= 1.0)) v = 1.0;
  if (v > 5000.0) v = 5000.0;
  r.level = static_cast<int16_t>(v);
  r.endLevel = static_cast<int16_t>((v - r.level) * 100);
  tick = OnGrid(tick);
  r.start = tick;
  // The map reads this end only when the record is a ramp; otherwise the mark acts at its start
  // alone.
  r.end = Clamped(int64_t{tick} + kTicksPerQuarter);
  // The mark's own height is measured by the layout; until then it stands
  // at the staff's top.
  r.top = -32;
  r.bottom = -32;
  return index;
}

// Takes no lock itself; ResetTempoMap calls it with the lock held.
void FreeTempoMap(Partition score) {
  if (!score) return;
  DisposeHandleAndClear(&(*score)->tempoMap);
}
