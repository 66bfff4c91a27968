/*
 * Edits and evaluates the automation curves kept in a staff's header and turns them into sound
 * parameters for playback. A curve's points stay sorted by tick with no tick twice; SetCurvePoint
 * keeps that order and the binary search in FindCurvePointAt relies on it. During playback
 * ApplyParamCurvesAtTime writes the curves' values at a tick into staff or master records, and
 * GetPorteeSoundParam reads them back, staff first, then master, then the caller's base. Rows and
 * points live in resizable handles, so pointers into them are fetched again after a resize.
 */
#include "engine/model/param_curves.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstring>

#include "engine/model/score_instruments.h"

namespace {

constexpr uint32_t K(const char (&code)[5]) { return FourCharCode(code); }

// Columns are key, minimum, maximum, stepwise and display. A new curve copies its range from here,
// and AddParamCurvePoint widens a narrower curve up to these limits.
constexpr CurveKeyInfo kCurveKeys[] = {
    {K("Volu"), 0, 200, 0, 35},        {K("Ster"), -200, 200, 0, 225},  {K("Freq"), -2400, 2400, 0, 235},
    {K("Flap"), 0, 100, 0, 225},       {K("Revp"), 0, 100, 0, 35},      {K("Resr"), 0, 100, 0, 225},
    {K("Resf"), 50, 4000, 0, 229},     {K("Ovep"), 0, 100, 0, 225},     {K("Ovet"), 0, 100, 0, 229},
    {K("Equa"), 0, 100, 0, 225},       {K("Equg"), 0, 100, 0, 229},     {K("Mid1"), 0, 16383, 0, 235},
    {K("Mid2"), 0, 16383, 0, 239},     {K("Mid3"), 0, 16383, 0, 235},   {K("Mid4"), 0, 16383, 0, 239},
    {K("Mid5"), 0, 16383, 0, 235},     {K("VI01"), 0, 1000, 0, 235},    {K("VI02"), 0, 1000, 0, 235},
    {K("VI03"), 0, 1000, 0, 235},      {K("VI05"), 0, 1000, 0, 235},    {K("VI04"), 0, 1000, 0, 235},
    {K("VI06"), 0, 1000, 0, 235},      {K("VI07"), 0, 1000, 0, 235},    {K("VI08"), 0, 1000, 0, 235},
    {K("VI09"), 0, 1000, 0, 235},      {K("VI0A"), 0, 1000, 0, 235},    {K("VI0B"), 0, 1000, 0, 235},
    {K("VI0C"), 0, 1000, 0, 235},      {K("VI0D"), 0, 1000, 0, 235},    {K("VI0E"), 0, 1000, 0, 235},
    {K("VI0F"), 0, 1000, 0, 235},      {K("VI10"), 0, 1000, 0, 235},    {K("VI11"), 0, 1000, 0, 235},
    {K("VI12"), 0, 2, 1, 235},         {K("VI13"), 0, 100, 0, 235},     {K("VI14"), 0, 2, 1, 235},
    {K("VI15"), 0, 100, 0, 235},       {K("VI16"), 0, 2, 1, 235},       {K("VI17"), 0, 1, 1, 235},
};
static_assert(sizeof kCurveKeys / sizeof kCurveKeys[0] == 39, "the key table has 39 rows");

// The keys a ChannelParams record holds, in its order.
constexpr uint32_t kChannelKeys[kChannelParamCount] = {
    K("Resr"), K("Resf"), K("Ovep"), K("Ovet"), K("Flap"), K("Equa"), K("Equg"), K("Ster"), K("Revp"), K("Volu"),
    K("Freq"), K("VI01"), K("VI02"), K("VI03"), K("VI05"), K("VI04"), K("VI06"), K("VI07"), K("VI08"), K("VI09"),
    K("VI0A"), K("VI0B"), K("VI0C"), K("VI0D"), K("VI0E"), K("VI0F"), K("VI10"), K("VI11")};
// VI12 to VI17 have no slot of their own in the record.

int ChannelSlot(uint32_t key) {
  for (int i = 0; i < kChannelParamCount; ++i)
    if (kChannelKeys[i] == key) return i;
  // Mid1 to Mid5 end here as well as VI12 to VI17, so their values cannot be stored in a record.
  return -1;
}

PorteeHeader* HeaderIfAny(Portee staff) {
  if (!staff || !(*staff)->header) return nullptr;
  return reinterpret_cast<PorteeHeader*>(*(*staff)->header);
}

int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// The row pointer is good until the curve table is resized, which NewPorteeParamCurve does.
ParamCurve* CurveAt(Portee staff, int curve) {
  if (curve < 0 || curve >= PorteeParamCurveCount(staff)) return nullptr;
  return PorteeParamCurves(staff) + curve;
}

// ApplyParamCurvesAtTime leaves these keys out of the channel records.
bool IsMidiControlKey(uint32_t key) {
  constexpr uint32_t kMidiControls[] = {K("Mid1"), K("Mid2"), K("Mid3"), K("Mid4"), K("Mid5")};
  return std::find(std::begin(kMidiControls), std::end(kMidiControls), key) != std::end(kMidiControls);
}

// Distance of point k from the straight line i..j, in value units.
double DistanceFromChord(const ParamCurvePoint* p, int i, int j, int k) {
  // The ticks are subtracted as doubles, so distant ticks cannot overflow. For points (0, 0) and
  // (100, 50), a point (40, 30) is expected at 20 and lies 10 away. With a zero span the value at
  // i is the expected one.
  double span = static_cast<double>(p[j].tick) - p[i].tick;
  double expected = p[i].value;
  if (span != 0) expected += (static_cast<double>(p[k].tick) - p[i].tick) / span * (p[j].value - p[i].value);
  return std::fabs(p[k].value - expected);
}

}  // namespace

const CurveKeyInfo* FindCurveKeyInfo(uint32_t key) {
  for (const CurveKeyInfo& row : kCurveKeys)
    if (row.key == key) return &row;
  return nullptr;
}

ParamCurve* PorteeParamCurves(Portee staff) {
  PorteeHeader* h = HeaderIfAny(staff);
  return h && h->curves ? reinterpret_cast<ParamCurve*>(*h->curves) : nullptr;
}

int PorteeParamCurveCount(Portee staff) {
  PorteeHeader* h = HeaderIfAny(staff);
  return h && h->curves ? h->curveCount : 0;
}

ParamCurvePoint* CurvePoints(const ParamCurve* curve) {
  return curve && curve->points ? reinterpret_cast<ParamCurvePoint*>(*curve->points) : nullptr;
}

// Appends a zeroed row without key or range. Its minimum and maximum are both 0, so SetCurvePoint
// would clamp every value to 0 until a range is set. The count is 16 bits wide, hence the limit.
int NewPorteeParamCurve(Portee staff) {
  PorteeHeader* h = GetPorteeHeader(staff);
  if (!h || h->curveCount == INT16_MAX) return -1;
  if (!h->curves) {
    h->curves = NewHandle(0);
    if (!h->curves) return -1;
    h->curveCount = 0;
  }
  int n = h->curveCount;
  SetHandleSize(h->curves, static_cast<Size>((n + 1) * sizeof(ParamCurve)));
  if (MemError() != noErr) return -1;
  ParamCurve* c = reinterpret_cast<ParamCurve*>(*h->curves) + n;
  std::memset(c, 0, sizeof *c);
  // Zero is a valid parameter value, so "nothing held" needs its own marker after the memset.
  c->override = kUnsetParam;
  c->lastApplied = kUnsetParam;
  // The count rises last, so a failed resize leaves it matching the filled rows.
  h->curveCount = static_cast<int16_t>(n + 1);
  return n;
}

int FindPorteeParamCurve(Portee staff, uint32_t key) {
  ParamCurve* curves = PorteeParamCurves(staff);
  for (int i = 0; i < PorteeParamCurveCount(staff); ++i)
    if (static_cast<uint32_t>(curves[i].key) == key) return i;
  return -1;
}

// A key outside the table still gets a curve, but with the range 0 to 0 that NewPorteeParamCurve
// leaves.
int FindOrAddPorteeParamCurve(Portee staff, uint32_t key) {
  int i = FindPorteeParamCurve(staff, key);
  if (i >= 0) return i;
  i = NewPorteeParamCurve(staff);
  if (i < 0) return -1;
  ParamCurve* c = PorteeParamCurves(staff) + i;
  c->key = static_cast<int32_t>(key);
  if (const CurveKeyInfo* row = FindCurveKeyInfo(key)) {
    c->minimum = row->minimum;
    c->maximum = row->maximum;
    c->display = row->display;
    if (row->stepwise) c->globalStepwise |= kCurveStepwise;
  }
  return i;
}

void FreeParamCurveTable(Handle curves, int count) {
  if (!curves) return;
  auto* c = reinterpret_cast<ParamCurve*>(*curves);
  for (int i = 0; i < count; ++i) DisposeHandle(c[i].points);
  DisposeHandle(curves);
}

void FreePorteeParamCurves(Portee staff) {
  PorteeHeader* h = HeaderIfAny(staff);
  if (!h) return;
  FreeParamCurveTable(h->curves, h->curveCount);
  h->curves = nullptr;
  h->curveCount = 0;
}

Handle CopyPorteeParamCurves(Portee staff) {
  PorteeHeader* h = HeaderIfAny(staff);
  if (!h || !h->curves) return nullptr;
  // The copied rows still name the staff's own point handles; the loop replaces them one by one.
  Handle copy = CopyHandle(h->curves);
  if (!copy) return nullptr;
  auto* c = reinterpret_cast<ParamCurve*>(*copy);
  for (int i = 0; i < h->curveCount; ++i) {
    if (!c[i].points) continue;
    c[i].points = CopyHandle(c[i].points);
    if (!c[i].points) {
      // Only the rows before i own copied points. The later ones still refer to the staff's
      // points, which must survive, so the count passed is i.
      FreeParamCurveTable(copy, i);
      return nullptr;
    }
  }
  return copy;
}

// Stores a value at a tick, clamped to the curve's range, and answers the point's index or -1. A
// point already at that tick is changed in place; otherwise one is inserted in order. With points
// at 0 and 480, a new one at 240 gets index 1 and the point at 480 moves to index 2.
int SetCurvePoint(Portee staff, int curve, int32_t tick, int value) {
  ParamCurve* c = CurveAt(staff, curve);
  if (!c) return -1;
  ParamCurvePoint point{tick, static_cast<int16_t>(std::clamp<int>(value, c->minimum, c->maximum)), 0};
  if (!c->points) {
    c->points = NewHandle(0);
    if (!c->points) return -1;
    c->pointCount = 0;
  }
  int i = FindCurvePointAt(c, 0, tick);
  // A curve without points answers -1, and its first point goes to index 0.
  if (i < 0) i = 0;
  ParamCurvePoint* p = CurvePoints(c);
  if (i < c->pointCount && p[i].tick == tick) {
    // Just the value changes, so a break flag on the existing point is kept.
    p[i].value = point.value;
    return i;
  }
  int n = c->pointCount;
  if (n == INT32_MAX) return -1;
  SetHandleSize(c->points, static_cast<Size>((static_cast<int64_t>(n) + 1) * sizeof(ParamCurvePoint)));
  if (MemError() != noErr) return -1;
  // Growing a handle can move memory, so row and points are both looked up again before the
  // insertion.
  c = CurveAt(staff, curve);
  p = CurvePoints(c);
  std::memmove(p + i + 1, p + i, (n - i) * sizeof *p);
  p[i] = point;
  c->pointCount = n + 1;
  return i;
}

void DeleteCurvePoint(Portee staff, int curve, int point) {
  ParamCurve* c = CurveAt(staff, curve);
  if (!c || point < 0 || point >= c->pointCount) return;
  ParamCurvePoint* p = CurvePoints(c);
  std::memmove(p + point, p + point + 1, (c->pointCount - point - 1) * sizeof *p);
  --c->pointCount;
  SetHandleSize(c->points, static_cast<Size>(c->pointCount * sizeof(ParamCurvePoint)));
}

// Answers the index of the first point at or after the tick, or -1 without points. With ticks 0,
// 480 and 960, tick 480 gives 1, 481 gives 2 and 961 gives 3, the point count, so a caller must
// check before reading that index.
int FindCurvePointAt(const ParamCurve* curves, int curve, int32_t tick) {
  const ParamCurve* c = curves + curve;
  const ParamCurvePoint* p = CurvePoints(c);
  if (!p || c->pointCount <= 0) return -1;
  const ParamCurvePoint* first =
      std::lower_bound(p, p + c->pointCount, tick, [](const ParamCurvePoint& a, int32_t t) { return a.tick < t; });
  return static_cast<int>(first - p);
}

// Evaluates the curve at a tick; false means it has nothing to say there and *value is untouched.
// An override wins even over the muted flag.
bool GetCurveValue(Portee staff, int curve, int32_t tick, int16_t* value) {
  ParamCurve* c = CurveAt(staff, curve);
  if (!c) return false;
  if (c->override != kUnsetParam) {
    *value = c->override;
    return true;
  }
  if (c->muted || c->pointCount <= 0 || !c->points) return false;
  int i = FindCurvePointAt(c, 0, tick);
  // Index 0 means the tick is at or before the first point: a curve starts to answer just after
  // it.
  if (i <= 0) return false;
  const ParamCurvePoint* p = CurvePoints(c);
  // The point before the tick decides, so at a point's exact tick the preceding value still holds.
  // After the last point its value stays in force.
  if (IsCurveStepwise(*c)) {
    *value = p[i - 1].value;
    return true;
  }
  // An interpolated curve has no value after a point with the break flag, up to and including the
  // next point, nor past the last point.
  if (p[i - 1].breakFlag || i == c->pointCount) return false;
  // The search guarantees that point i-1 lies before the tick and point i at or after it, so the
  // divisor is not zero. Between (0, 100) and (480, 200), tick 120 gives f = 0.25 and the value
  // 125; fractions are cut off.
  double f = (static_cast<double>(tick) - p[i - 1].tick) / (static_cast<double>(p[i].tick) - p[i - 1].tick);
  *value = Clamp16(static_cast<int64_t>(f * (p[i].value - p[i - 1].value) + p[i - 1].value));
  return true;
}

// Drops points that a straight line between their neighbours reproduces within the tolerance. From
// each kept point i the end j is pushed out while all points between stay close to the line, and
// the points passed over are removed.
void SimplifyCurve(Portee staff, int curve) {
  ParamCurve* c = CurveAt(staff, curve);
  if (!c || !c->points) return;
  // Half a percent of the range, but at least 1: a range of 400 gives 2. Freq's table range of
  // 4800 would give 24, so that key is held to 1.
  double tolerance = std::max(1.0, (c->maximum - c->minimum) * 0.005);
  if (static_cast<uint32_t>(c->key) == K("Freq")) tolerance = 1;
  for (int i = 0; i + 2 < c->pointCount; ++i) {
    const ParamCurvePoint* p = CurvePoints(c);
    int j = i + 2;
    auto fits = [&](int end) {
      for (int k = i + 1; k < end; ++k)
        if (DistanceFromChord(p, i, end, k) >= tolerance) return false;
      return true;
    };
    while (j < c->pointCount && fits(j)) ++j;
    // j is the first end that no longer fits (or one past the last point):
    // the points strictly inside i..j-1 go.
    int removed = j - 2 - i;
    // Five points on one line with i = 0 take j to 5, so three go and the two ends stay. Each
    // deletion moves the next point down to i + 1, hence the constant index.
    for (int k = 0; k < removed; ++k) {
      DeleteCurvePoint(staff, curve, i + 1);
      c = CurveAt(staff, curve);
    }
  }
}

void SimplifyAllCurves(Partition score) {
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    for (int i = 0; i < PorteeParamCurveCount(staff); ++i) SimplifyCurve(staff, i);
  }
}

// Cuts the half-open span from..to out of the curves and pulls later points back by its length.
// The value at to is read before the cut and restored at from if the joined curve would differ.
// For (0, 0) and (100, 100) with 40..60 cut, v is 60; the end moves to 80, tick 40 would now read
// 50, and a point (40, 60) is added.
void ShiftParamCurves(Portee staff, int32_t from, int32_t to) {
  if (from >= to) return;
  int64_t span = static_cast<int64_t>(to) - from;
  for (int i = 0; i < PorteeParamCurveCount(staff); ++i) {
    int16_t v = 0;
    bool had = GetCurveValue(staff, i, to, &v);
    ParamCurve* c = CurveAt(staff, i);
    // Deleting from the end keeps the indexes still to be visited unchanged.
    for (int k = c->pointCount - 1; k >= 0; --k) {
      ParamCurvePoint& p = CurvePoints(c)[k];
      if (p.tick >= from && p.tick < to) {
        DeleteCurvePoint(staff, i, k);
        c = CurveAt(staff, i);
      } else if (p.tick >= to) {
        p.tick = static_cast<int32_t>(p.tick - span);
      }
    }
    int16_t now = 0;
    if (had && (!GetCurveValue(staff, i, from, &now) || now != v)) SetCurvePoint(staff, i, from, v);
  }
}

int AddParamCurvePoint(Portee staff, uint32_t key, int32_t tick, int control) {
  int i = FindOrAddPorteeParamCurve(staff, key);
  if (i < 0) return -1;
  ParamCurve* c = CurveAt(staff, i);
  Partition score = (*staff)->score;
  int64_t value;
  // Spreads the controller over the curve's range: 750 on -2400..2400 gives 1200.
  auto spread = [&] { return c->minimum + static_cast<int64_t>(control) * (c->maximum - c->minimum) / 1000; };
  if (key == K("Ster")) {
    int64_t base = GetStaffBaseParam(score, staff, key);
    // Compensates for the staff's own pan, so one controller position sounds alike on different
    // bases. Control 750 gives 50 on base 64 and 100 on base 32, and GetPorteeSoundParam turns
    // both into 96.
    value = control / 5 + (64 - base) * 100 / 64 - 100;
  } else if (key == K("Volu")) {
    int64_t base = GetStaffBaseParam(score, staff, key);
    // Scaled against the base volume for the same reason: control 500 gives 50 on base 127 and 63
    // on base 100, and both play as 63. A zero base would divide by zero, so it uses the plain
    // spread.
    value = base != 0 ? static_cast<int64_t>(control) * 12700 / (base * 1000) : spread();
  } else {
    value = spread();
  }
  const CurveKeyInfo* row = FindCurveKeyInfo(key);
  // A curve narrower than the key's table range is widened to the table's limit before the value
  // is clamped. Volu with base 50 and control 1000 computes 254 and ends at 200.
  if (value < c->minimum) {
    if (row && row->minimum < c->minimum) c->minimum = row->minimum;
    value = std::max<int64_t>(value, c->minimum);
  }
  if (value > c->maximum) {
    if (row && row->maximum > c->maximum) c->maximum = row->maximum;
    value = std::min<int64_t>(value, c->maximum);
  }
  if (SetCurvePoint(staff, i, tick, static_cast<int>(value)) < 0) return -1;
  // The new value is also held as the override, so GetCurveValue answers it at every tick until
  // ClearCurveOverrides ends the hold.
  CurveAt(staff, i)->override = static_cast<int16_t>(value);
  return i;
}

void ClearCurveOverrides(Partition score) {
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    for (int i = 0; i < PorteeParamCurveCount(staff); ++i) PorteeParamCurves(staff)[i].override = kUnsetParam;
  }
}

void ResetPorteeParamCurves(Partition score) {
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    for (int i = 0; i < PorteeParamCurveCount(staff); ++i) PorteeParamCurves(staff)[i].lastApplied = kUnsetParam;
  }
}

void ApplyParamCurvesAtTime(Partition score, int32_t tick) {
  if (!score) return;
  // Called at every step of the play clock. The master record is only ever
  // set through SetChannelParam, so an unset one holds no values to clear.
  if ((*score)->masterParams.set) ResetChannelParams(&(*score)->masterParams);
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    (*staff)->channelParams.set = 0;
    int count = PorteeParamCurveCount(staff);
    if (!(*staff)->driver.ops || count == 0) continue;
    ResetChannelParams(&(*staff)->channelParams);
    for (int i = 0; i < count; ++i) {
      const ParamCurve& c = PorteeParamCurves(staff)[i];
      // This test comes before GetCurveValue, so an override on a muted or empty curve has no
      // effect here.
      if (c.muted || c.pointCount <= 0) continue;
      int16_t v = 0;
      if (!GetCurveValue(staff, i, tick, &v) || IsMidiControlKey(static_cast<uint32_t>(c.key)) ||
          !(*score)->curvesOn)
        continue;
      // Global curves share one master record: when two staves have one for the same key, the
      // later staff's value stands.
      SetChannelParam(IsCurveGlobal(c) ? &(*score)->masterParams : &(*staff)->channelParams,
                      static_cast<uint32_t>(c.key), v);
    }
  }
}

bool FindGlobalFreqCurve(Partition score, Portee* staff, int* index) {
  bool found = false;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee p = (*score)->portees[s];
    (*p)->channelParams.set = 0;
    // The walk goes on after a hit because the remaining staves still need their channel records
    // unset.
    if (found) continue;
    for (int i = 0; i < PorteeParamCurveCount(p); ++i) {
      const ParamCurve& c = PorteeParamCurves(p)[i];
      if (static_cast<uint32_t>(c.key) == K("Freq") && IsCurveGlobal(c)) {
        *staff = p;
        *index = i;
        found = true;
        break;
      }
    }
  }
  return found;
}

// The values are filled with the marker too, so a record that is set still tells which keys
// received no value.
void ResetChannelParams(ChannelParams* record) {
  record->set = 0;
  std::fill(std::begin(record->values), std::end(record->values), kUnsetParam);
}

// The record counts as set even when the key has no slot and nothing is stored.
void SetChannelParam(ChannelParams* record, uint32_t key, int value) {
  record->set = 1;
  int slot = ChannelSlot(key);
  if (slot >= 0) record->values[slot] = Clamp16(value);
}

int GetChannelParam(const ChannelParams* record, uint32_t key) {
  // Asked for every sounding voice at every step: an unset record answers
  // before its keys are searched.
  if (!record->set) return kUnsetParam;
  const int slot = ChannelSlot(key);
  return slot < 0 ? kUnsetParam : record->values[slot];
}

// Without an enabled instrument setting, pan falls back to the middle, 64, and volume to the full
// 127. Keys other than these three have no base.
int GetStaffBaseParam(Partition score, Portee staff, uint32_t key) {
  const ScoreInstrument* instrument = staff ? GetScoreInstrument(score, (*staff)->instrument) : nullptr;
  if (key == K("Freq")) return 0;
  if (key == K("Ster")) return instrument && instrument->panEnabled ? instrument->pan : 64;
  if (key == K("Volu")) return instrument && instrument->volumeEnabled ? instrument->volume : 127;
  return kUnsetParam;
}

// Combines the curve value with the base by key. Freq goes from hundredths to 256ths, so 1200
// becomes 3072. Ster is an offset: 50 on base 64 gives 96. Volu is a percentage: 80 on base 127
// gives 101, and values over 100 may exceed the base. Given an unset base, Ster and Volu answer
// the raw curve value.
int GetPorteeSoundParam(Portee staff, uint32_t key, int base) {
  if (!staff) return base;
  int r = GetChannelParam(&(*staff)->channelParams, key);
  Partition score = (*staff)->score;
  if (r == kUnsetParam && score) r = GetChannelParam(&(*score)->masterParams, key);
  if (r == kUnsetParam) return base;
  if (key == K("Freq")) return r * 256 / 100;
  if (key == K("Ster")) return base == kUnsetParam ? r : std::clamp(base + r * 64 / 100, 0, 127);
  if (key == K("Volu")) return base == kUnsetParam ? r : std::max(0, r * base / 100);
  return r;
}
