/*
 * Turns notation into the numbers playback needs. Trill and ornament neighbours and slur partners
 * are first worked out from the key and stored in the effect records; the grace-note expansion
 * then reads those records and lists the extra notes before and after a written one, so
 * preparation has to come first. The rest deals with time: the score's delay, counted in 5 ms
 * units, is converted to ticks across tempo changes, the lead needed by notes that start early is
 * measured, and two tick resolutions are fitted to the positions of the notes.
 */
#include "engine/model/playback_preparation.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstring>

#include "engine/model/accidental_spelling.h"
#include "engine/model/clef_key_changes.h"
#include "engine/model/playback_services.h"
#include "engine/model/staff_objects.h"
#include "engine/model/staves.h"
#include "engine/model/tempo_at_time.h"
#include "engine/model/ties_and_slurs.h"
#include "engine/model/time_model.h"

namespace {

// Marks an empty offset slot; 0 cannot serve, because it stands for the written note itself.
constexpr int8_t kNoOrnamentNote = 127;

// The value is in 256ths of a quarter: 64 at 480 ticks per quarter gives 120. Halves round up.
int32_t RoundShare(int64_t value, int32_t ticksPerQuarter) {
  return static_cast<int32_t>(std::floor(static_cast<double>(value) * ticksPerQuarter / 256 + 0.5));
}

// The pitch of the diatonic step `steps` away from the note, in the key and
// bar, as an offset from the note.
int StepNeighbour(Portee staff, int32_t tick, int position, int steps, int code, const KeySignature& key,
                  int pitch) {
  uint8_t out = 0;
  return ComputeNotePitch(staff, position + steps, tick, code, &key, &out) - pitch;
}

int TrillAccidental(int kind) {
  switch (kind) {
    case 32: return kFlat;
    case 33: return kSharp;
    case 34: return kNatural;
    default: return kNoAccidental;
  }
}

void PrepareOrnamentOffsets(ParamEffet* r, int upper, int lower) {
  // Slots beyond the pattern stay empty, so a kind not listed below yields no ornament notes. With
  // neighbours 2 and -1 a turn stores 2, 0, -1, and the written note follows as its fourth.
  std::fill(std::begin(r->ornamentOffsets), std::end(r->ornamentOffsets), kNoOrnamentNote);
  auto set = [&](std::initializer_list<int> offsets) {
    int k = 0;
    for (int v : offsets) r->ornamentOffsets[k++] = static_cast<int16_t>(v);
  };
  // A turn, written or delayed, goes up first: upper, note, lower, note.
  switch (r->ornamentKind) {
    case 29:
    case 30: set({upper, 0, lower}); break;
    case 36: set({0, upper}); break;
    case 37: set({0, lower}); break;
    case 38: set({upper, 0, upper}); break;
    case 39: set({lower, 0, lower}); break;
    default: break;
  }
}

// Copies the slur's settings into the effect record, then measures the distance to the partner
// note, which may be on another staff: a note of 60 with a partner of 67 gets a difference of 7.
void PrepareSlurLink(Portee staff, int object, ParamEffet* r) {
  const LiaisonRecord& slur = r->slur;
  if (slur.startKey == 0) {
    r->partnerPitchDifference = 0;
    r->partnerAlteration = 0;
    return;
  }
  r->linkKindCopy = slur.style;
  if (slur.style == 0) return;
  r->linkSameStart = 0;
  r->linkValue = slur.linkValue;
  if (object < 0) return;
  Portee partner = GetPortee((*staff)->score, slur.startPartner);
  int end = FindLinkedObjetEnd(partner, slur.startKey, staff, kSlurSlot);
  if (end < 0) return;
  r->partnerAlteration = 0;
  const PorteeObjet& o = Objets(staff)[object];
  const PorteeObjet& p = Objets(partner)[end];
  // A rest has no pitch to measure against, so the link value is cleared along with the
  // difference.
  if (p.pitch < 0) {
    r->linkValue = 0;
    r->partnerPitchDifference = 0;
    return;
  }
  if (const ParamEffet* pr = PorteeParamEffet(partner, p.paramIndex)) r->partnerAlteration = pr->alteration;
  r->partnerPitchDifference = static_cast<int16_t>(p.pitch - o.pitch);
  if ((slur.style == 1 || slur.style == 3) && GetObjetTime(partner, end) == GetObjetTime(staff, object))
    r->linkSameStart = 1;
}

// Both arrays must have room for kMaxGraceObjets notes. A note beyond that is dropped silently,
// though the callers still count its time.
void AppendGrace(PorteeObjet* list, int* count, int32_t length, int pitch, bool chord, uint8_t velocity,
                 bool front) {
  if (*count >= kMaxGraceObjets) return;
  PorteeObjet o;
  std::memset(&o, 0, sizeof o);
  o.pitch = static_cast<int8_t>(std::clamp(pitch, 0, 127));
  o.duration = length;
  o.flags = chord ? kChordNext : 0;
  o.velocity = velocity;
  if (front) {
    std::memmove(list + 1, list, *count * sizeof *list);
    list[0] = o;
  } else {
    list[*count] = o;
  }
  ++*count;
}

// Each shift halves the unit: 240 with a shift of 2 gives 60. Shifting a 32-bit value by 32 or
// more is undefined, so large shifts give 0.
int32_t MarkLength(const ObjetMark& m, int32_t unit) { return m.durationShift >= 31 ? 0 : unit >> m.durationShift; }

// A mark before the note that sounds together with the next mark before it.
bool SoundsWithNextBefore(const ParamEffet* r, int k) {
  // The flag alone is not enough: the last mark before the note has no partner left and must take
  // time of its own.
  if (!r->marks[k].chordWithNext) return false;
  for (int n = k + 1; n < kObjetMarkSlots; ++n)
    if (r->marks[n].used && !r->marks[n].after) return true;
  return false;
}

// The time all marks take, before and after the note, at that unit.
int64_t MarksTime(const ParamEffet* r, int32_t unit) {
  int64_t total = 0;
  for (int k = 0; k < kObjetMarkSlots; ++k) {
    const ObjetMark& m = r->marks[k];
    // A chord before the note is counted once, through its last mark; marks after the note each
    // count. The expansion charges time by the same rule, so the two must change together.
    if (m.used && (m.after || !SoundsWithNextBefore(r, k))) total += MarkLength(m, unit);
  }
  return total;
}

// Adds a mark's length unless it sounds with the next mark; false (and
// nothing added) when the note's played length would be passed.
bool TakeMarkTime(int32_t* elapsed, int32_t length, bool sharesTime, int32_t playedLength) {
  if (sharesTime) return true;
  if (static_cast<int64_t>(*elapsed) + length > playedLength) return false;
  *elapsed += length;
  return true;
}

int64_t RoundedRatio(int64_t num, int64_t den) { return (2 * num + den) / (2 * den); }

// The most factors of p that a may take and still stay below the limit.
int32_t RaiseForFactor(int32_t a, int32_t m, int p, int32_t limit) {
  int mp = 0;
  for (int32_t v = m; v % p == 0; v /= p) ++mp;
  int ap = 0;
  for (int32_t v = a; v % p == 0; v /= p) ++ap;
  // The limit can end this early, leaving a with fewer factors of p than m has.
  while (ap < mp && static_cast<int64_t>(a) * p < limit) {
    a *= p;
    ++ap;
  }
  return a;
}

constexpr int kTimeFactors[] = {2, 3, 5, 7};

// Strips from b each listed prime that does not divide c: for c = 100, 420 loses 3 and 7 and
// becomes 20. So b can only shrink.
void FitSecondResolution(int64_t c, int32_t* b) {
  if (c % *b == 0) return;
  for (int p : kTimeFactors)
    if (c % p != 0)
      while (*b % p == 0) *b /= p;
}

// Leaves a alone while the position survives conversion to it and back. Otherwise m is reduced to
// the part of a quarter's ticks not shared with c, and a takes on the primes of m: if a fifth of a
// quarter fails the round trip, m is 5 and 192 grows to 960. The limits keep a within a signed
// 16-bit value.
void FitMidiResolution(int64_t c, int32_t* a) {
  int64_t there = RoundedRatio(c * *a, kTicksPerQuarter);
  if (RoundedRatio(there * kTicksPerQuarter, *a) == c) return;
  int64_t cc = c;
  int32_t m = kTicksPerQuarter;
  for (int p : kTimeFactors)
    while (m % p == 0 && cc % p == 0) {
      m /= p;
      cc /= p;
    }
  for (int p : kTimeFactors) *a = RaiseForFactor(*a, m, p, p == 2 ? 32767 : 32768);
}

int32_t PlayedMs(Partition score, int64_t playedTick) {
  int32_t t = static_cast<int32_t>(std::clamp<int64_t>(playedTick, INT32_MIN, INT32_MAX));
  return gPlaybackServices.TicksToMilliseconds(score, t, true);
}

}  // namespace

void PrepareObjetOrnaments(Portee staff, int object) {
  if (!staff || object < 0 || object >= (*staff)->objectCount) return;
  const PorteeObjet o = Objets(staff)[object];
  ParamEffet* r = PorteeParamEffet(staff, o.paramIndex);
  if (!r) return;
  int32_t tick = GetObjetTime(staff, object);
  int bar = GetMesureAtTime((*staff)->score, tick);
  if (r->trillOn || r->ornamentOn) {
    KeySignature key;
    GetKeyAt(staff, bar, &key);
    int position = 0;
    uint8_t shown = 0;
    ComputeNoteAccidental(tick, object, staff, &o, &position, &shown);
    r = PorteeParamEffet(staff, o.paramIndex);
    if (r->trillOn)
      r->trillNeighbour =
          static_cast<int16_t>(StepNeighbour(staff, tick, position, 1, TrillAccidental(r->trillKind), key, o.pitch));
    if (r->ornamentOn) {
      // Without an accidental code the neighbours follow the key: for E in C major, upper is 1 and
      // lower is -2. The trill above passes its own accidental instead.
      int upper = StepNeighbour(staff, tick, position, 1, kNoAccidental, key, o.pitch);
      int lower = StepNeighbour(staff, tick, position, -1, kNoAccidental, key, o.pitch);
      r = PorteeParamEffet(staff, o.paramIndex);
      PrepareOrnamentOffsets(r, upper, lower);
    }
  }
  PrepareSlurLink(staff, object, PorteeParamEffet(staff, o.paramIndex));
}

void PreparePorteeOrnaments(Portee staff) {
  int32_t kind = (*staff)->kind;
  if (kind == 3 || kind == kPorteeTempo || kind == kPorteeAudioTrack || kind == -1) return;
  for (int i = 0; i < (*staff)->objectCount; ++i) {
    const PorteeObjet& o = Objets(staff)[i];
    if (o.paramIndex >= 0 && o.pitch > 0) PrepareObjetOrnaments(staff, i);
  }
}

void PrepareScoreOrnaments(Partition score) {
  if (!score) return;
  RenumberParamEffetOwners(score);
  for (int s = 0; s < (*score)->porteeCount; ++s) PreparePorteeOrnaments((*score)->portees[s]);
}

// Marks before the note, ornament notes and marks after it draw in that order on one budget of L
// ticks, so each group gets only what the earlier ones left.
void ExpandGraceNotes(const ParamEffet* r, int32_t L, int32_t q, int base, int* countA, PorteeObjet objectsA[],
                      int* countB, PorteeObjet objectsB[]) {
  *countA = 0;
  *countB = 0;
  if (!r) return;
  // With L = 480, a single mark of 480 is halved to 240, while one of 300 stays as it is, since
  // shortening starts only when the marks would fill the note.
  int32_t unit = RoundShare(r->graceShare, q);
  // Grace notes that would take all of the note's time are shortened until
  // they leave it half, so that the written note still sounds.
  if (MarksTime(r, unit) >= L)
    while (unit > 1 && 2 * MarksTime(r, unit) > L) unit /= 2;
  int32_t elapsed = 0;
  for (int k = 0; k < kObjetMarkSlots; ++k) {
    const ObjetMark& m = r->marks[k];
    if (!m.used || m.after) continue;
    int32_t length = MarkLength(m, unit);
    if (!TakeMarkTime(&elapsed, length, SoundsWithNextBefore(r, k), L)) break;
    AppendGrace(objectsA, countA, length, base + m.pitchOffset, m.chordWithNext, m.velocity, false);
  }
  if (r->ornamentOn) {
    int32_t v = RoundShare(r->ornamentNoteValue, q);
    for (int16_t offset : r->ornamentOffsets) {
      if (offset == kNoOrnamentNote) continue;
      // Unlike the marks, ornament notes may not use up the last tick: with L = 480, three notes
      // of 120 fit, but of three notes of 160 the third is dropped.
      if (v <= 0 || static_cast<int64_t>(elapsed) + v >= L) break;
      AppendGrace(objectsA, countA, v, base + offset, false, 255, false);
      elapsed += v;
    }
  }
  // Walking backwards and inserting at the front leaves the list in slot order, and when time runs
  // out the lowest slots are the ones lost.
  for (int k = kObjetMarkSlots - 1; k >= 0; --k) {
    const ObjetMark& m = r->marks[k];
    if (!m.used || !m.after) continue;
    int32_t length = MarkLength(m, unit);
    if (!TakeMarkTime(&elapsed, length, false, L)) break;
    AppendGrace(objectsB, countB, length, base + m.pitchOffset, m.chordWithNext, m.velocity, true);
  }
}

int32_t GetPartitionDelay(Partition score) { return score ? (*score)->delay : 0; }

// Gives the length in ticks of the delay that starts at a, or ends there when not forward. One
// delay unit is 5 ms, hence 12000 instead of 60000: a delay of 100 at tempo 120 is 500 ms, exactly
// one quarter.
double ConvertDelayToTicks(Partition score, int32_t a, bool forward) {
  if (!score) return 0;
  const int32_t delay = GetPartitionDelay(score);
  const float tempo = GetTempoAtTime(score, a);
  const double r = static_cast<double>(delay) * kTicksPerQuarter * tempo / 12000;
  const int64_t rTicks = static_cast<int64_t>(std::clamp(r, -2e9, 2e9));
  // The delay would reach back to the start of the score or beyond, so the tempo at a is used for
  // all of it.
  if (!forward && a <= r) return r;
  const int64_t other = forward ? a + rTicks : a - rTicks;
  if (GetTempoAtTime(score, static_cast<int32_t>(std::clamp<int64_t>(other, 0, INT32_MAX))) == tempo) return r;
  // The tempo changes on the way: go the delay's milliseconds in played time.
  const int32_t g = ScoreTimeToPlayedTime(score, a);
  const int64_t ms = int64_t{PlayedMs(score, g)} + (forward ? 5LL : -5LL) * delay;
  const int32_t l = gPlaybackServices.MillisecondsToTicks(
      score, static_cast<int32_t>(std::clamp<int64_t>(ms, INT32_MIN, INT32_MAX)), true);
  // The max and min stop the result from crossing to the wrong side of the starting point.
  const int32_t m = PlayedTimeToScoreTime(score, forward ? std::max(g, l) : std::min(g, l));
  const int barA = GetMesureAtTime(score, a);
  const int barM = GetMesureAtTime(score, m);
  auto start = [&](int bar) { return static_cast<double>(GetMesureStartTime(score, bar)); };
  if (forward) {
    if (barM == barA && m >= a) return static_cast<double>(m) - a;
    // Played order can lead to an earlier place in the score, where m - a would be negative, so
    // the rest of a's bar and the used part of m's bar are added. With a bar line at 1000, a = 900
    // and m = 1100 give 100 + 100.
    return start(barA + 1) - a + (m - start(barM));
  }
  if (barM == barA && a >= m) return static_cast<double>(a) - m;
  return (start(barM + 1) - m) + (a - start(barA));
}

// Finds the note from t on that starts furthest ahead of its written time, and returns that lead
// as a positive count of 5 ms units; 0 when no note starts early.
int32_t GetLeadInDelay(Partition score, int32_t t) {
  if (!score) return 0;
  double smallest = 0;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    int count = (*staff)->objectCount;
    if ((*staff)->kind == kPorteeTempo || count <= 0) continue;
    GetObjetTime(staff, count - 1);
    for (int i = GetObjetAtTime(staff, t); i < count; ++i) {
      const PorteeObjet o = Objets(staff)[i];
      if (o.pitch < 0 || o.startOffset >= 0) continue;
      int64_t e = MulDivRound(o.startOffset, kTicksPerQuarter, 256);
      int64_t d = ScoreTimeToPlayedTime(score, GetObjetTime(staff, i));
      // Both ends are converted to milliseconds separately, so a tempo change between them counts.
      // A start 100 ms early gives -20.
      double lead = (static_cast<double>(PlayedMs(score, d + e)) - PlayedMs(score, d)) * 0.2;
      smallest = std::min(smallest, lead);
    }
  }
  return static_cast<int32_t>(-smallest);
}

int GetMaxLeadSteps(Partition score) {
  if (!score) return 0;
  // Starting from the lowest integer lets the result be negative when every lead time is. The
  // division drops the fraction: 42 gives 8.
  int most = INT32_MIN;
  for (int16_t v : (*score)->leadTimes) most = std::max(most, v * 200 / 1000);
  return most;
}

// Both resolutions are carried through all staves: the first only grows and the second only
// shrinks, so a later position keeps what earlier ones required. The second is raised to 105 at
// the end if it fell lower.
void ComputeTimeDivision(Partition score) {
  if (!score) return;
  int32_t a = 192;
  int32_t b = 420;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    int64_t c = 0;
    // The last object is left out, because its end is not the start of another.
    for (int i = 0; i + 1 < (*staff)->objectCount; ++i) {
      const PorteeObjet& o = Objets(staff)[i];
      // Only the last member of a chord moves the position on, since the members sound together.
      if (!(o.flags & kChordNext)) c += o.duration;
      if (c == 0) continue;
      FitSecondResolution(c, &b);
      FitMidiResolution(c, &a);
    }
  }
  (*score)->midiResolution = a;
  (*score)->secondResolution = std::max(b, 105);
}
