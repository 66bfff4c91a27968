/*
 * Turns the chord grid into notes on one generated staff per accompaniment part in use.
 * Preparation analyses the grid and builds a staff for each part with an active use; the bars of
 * each use are cut into chord segments, each chord becomes a map of 128 keys, and the segment is
 * filled through that map. Two values travel from segment to segment: the phase, which lets a
 * pattern run on across chord changes, and the first object written since the pattern's last
 * repeat, which bounds the joining of ties. A failed note insertion travels back as false to the
 * staff builder, which reports it.
 */
#include "audio/playback/player/grid_accompaniment.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/playback/player/chord_naming.h"
#include "audio/playback/player/pattern_staves.h"
#include "engine/layout/chord_grid.h"
#include "engine/layout/grid_analysis.h"
#include "engine/layout/staff_heights.h"
#include "engine/model/accompaniment.h"
#include "engine/model/attached_items.h"
#include "engine/model/chord_symbols.h"
#include "engine/model/clef_key_changes.h"
#include "engine/model/dynamics_records.h"
#include "engine/model/param_curves.h"
#include "engine/model/score_instruments.h"
#include "engine/model/staff_objects.h"
#include "engine/model/staves.h"
#include "engine/model/time_model.h"
#include "toolbox/core/memory.h"

namespace {

// The keys of the chord C that block chords take, lowest first.
constexpr int kBlockChordKeys[5] = {48, 52, 55, 58, 62};
// The chord source, -2 or lower, is subtracted from these: -2 gives 48, 52, 55 and 58, and -3
// gives the same chord a semitone higher.
constexpr int kFixedChordKeys[4] = {46, 50, 53, 56};
constexpr int kPatternPart = 3;
constexpr int32_t kNoTransposition = 9999;
// A pattern's dynamics of this type stay with the pattern.
constexpr int32_t kUncopiedDynamic = 22;

// Null for a part number out of range; each caller here tests for it.
ChordGridPart* Part(Partition score, int part) {
  if (part < 0 || part >= StylePorteeLinkCount(score)) return nullptr;
  return StylePorteeLinksOf(score) + part;
}

int StaffIndex(Partition score, Portee staff) {
  for (int i = 0; i < (*score)->porteeCount; ++i)
    if ((*score)->portees[i] == staff) return i;
  return -1;
}

// The pattern's object copied for the accompaniment, its effect record
// duplicated into the staff.
PorteeObjet CopyPatternObjet(Portee pattern, const PorteeObjet& source, Portee staff) {
  PorteeObjet copy = source;
  copy.flags &= static_cast<uint8_t>(~(kChordNext | 0x02));
  // The index belongs to the pattern's own table and means nothing in the staff. The copy keeps -1
  // when the record cannot be read or no new one can be made, and the note is then written without
  // effects.
  copy.paramIndex = -1;
  if (source.paramIndex < 0) return copy;
  ParamEffet record;
  if (!GetParamEffet(pattern, source.paramIndex, &record)) return copy;
  const int index = NewPorteeParamEffet(staff);
  if (index >= 0) {
    SetParamEffet(staff, index, &record);
    copy.paramIndex = index;
  }
  FreeParamEffetSymbols(&record);
  return copy;
}

// The clef the pattern was written in, with its line and octave, from the
// staff's first bar on. A pattern staff without change records (files that
// kept only its objects) has just its first clef's sign.
void ApplyPatternClef(Partition score, Portee staff, Portee pattern) {
  ClefSpec clef;
  if (PorteeChangeCount(pattern) > 0)
    GetClefAt(pattern, 0, &clef);
  else
    ClefFromCode((*pattern)->firstClef, &clef);
  (*staff)->firstClef = static_cast<int16_t>(clef.kind);
  // The score's bars do not change with a generated staff's clef.
  const uint16_t pending = (*score)->pending;
  ApplyClefToPortee(score, staff, 0, &clef);
  (*score)->pending = pending;
}

// Kinds 0, 1 and 2 take the first three, four or five block keys, all starting at `from` and
// lasting the whole segment. With no seventh in the chord the map turns key 58 into the root an
// octave up, so kind 1 can still sound four notes.
bool FillBlockChord(Portee staff, int kind, int32_t from, int32_t to, const ChordKeyMap& map) {
  for (int j = 0; j < kind + 3; ++j) {
    const uint8_t key = map[kBlockChordKeys[j]];
    if (key == 0 || key == kUnmappedKey) continue;
    PorteeObjet o;
    InitObjet(&o, key, to - from);
    o.paramIndex = -1;
    if (InsertObjetAtTime(staff, &o, from) < 0) return false;
  }
  return true;
}

// The pattern's timed records (curve points, dynamics but its type 22,
// effects) that start in the part of each period the segment covers, moved
// to their place in [from, to).
void CopyPatternTimedRecords(Portee pattern, Portee staff, int64_t position, int64_t period, int32_t from,
                             int32_t to) {
  // `window` is the time at which the running period began, so it may lie before `from`. With from
  // 1000, to 2000, position 300 and period 480 the windows are 700, 1180 and 1660; a record
  // starting at 100 would fall at 800, which is outside, then at 1280 and 1760, so it is copied
  // twice, with shifts 1180 and 1660.
  auto place = [&](int32_t start, auto&& copy) {
    if (start < 0 || start >= period) return;
    for (int64_t window = from - position; window < to; window += period) {
      const int64_t at = window + start;
      if (at >= from && at < to) copy(static_cast<int32_t>(at - start));
    }
  };
  for (int c = 0; c < PorteeParamCurveCount(pattern); ++c) {
    const ParamCurve curve = PorteeParamCurves(pattern)[c];
    for (int32_t k = 0; k < curve.pointCount; ++k) {
      const ParamCurvePoint point = CurvePoints(&PorteeParamCurves(pattern)[c])[k];
      place(point.tick, [&](int32_t shift) {
        const int target = FindOrAddPorteeParamCurve(staff, static_cast<uint32_t>(curve.key));
        if (target >= 0) SetCurvePoint(staff, target, point.tick + shift, point.value);
      });
    }
  }
  for (int d = 0; d < DynamicCount(pattern); ++d) {
    const DynamicRecord record = Dynamics(pattern)[d];
    if (record.kind == kUncopiedDynamic) continue;
    place(record.start, [&](int32_t shift) {
      // A record that gets no entry is dropped quietly, unlike a note, whose failure ends the
      // fill.
      const int i = NewDynamic(staff);
      if (i < 0) return;
      DynamicRecord& copy = Dynamics(staff)[i];
      copy = record;
      // Both ends move by the same shift, so the record keeps its length and may run past the end
      // of the segment.
      copy.start += shift;
      copy.end += shift;
    });
  }
  for (int e = 0; e < EffetCount(pattern); ++e) {
    place(Effets(pattern)[e].start, [&](int32_t shift) {
      const int i = NewPorteeEffet(staff);
      if (i < 0) return;
      EffetRecord& copy = Effets(staff)[i];
      copy = Effets(pattern)[e];
      copy.start += shift;
      copy.end += shift;
    });
  }
}

// Walks the pattern's objects in a circle until `to`. Only objects that start at or after the
// phase's position are written, so a segment can open with a gap, and a note starting shortly
// before `to` is handed on with its full length. A part without a usable pattern writes nothing
// and still succeeds.
bool FillPatternSegment(Portee staff, const GridPattern& pattern, int32_t from, int32_t to,
                        const ChordKeyMap& map, int64_t phase, int32_t* lastWrap) {
  Portee source = pattern.staff;
  const int32_t count = source ? (*source)->objectCount : 0;
  if (count <= 0 || pattern.period <= 0) return true;
  // Example: four objects of 480 ticks, period 1920, phase 2500. The position is 580, the walk
  // stops at the third object with start 960, and for a segment from 10000 the first note falls at
  // 960 + 10000 - 580 = 10380.
  const int64_t position = phase % pattern.period;
  // The object that starts where the position lies; past the last start
  // the walk begins again at the first, one period on.
  int32_t i = 0;
  int64_t start = 0;
  for (; i < count && start < position; ++i)
    if (!(Objets(source)[i].flags & kChordNext)) start += PatternObjetTicks(Objets(source)[i]);
  if (i >= count) {
    i = 0;
    start = pattern.period;
  }
  int64_t t = start + from - position;
  const bool grid = (*staff)->kind == kPorteeGrid;
  int64_t passStart = t;
  while (t < to) {
    const PorteeObjet o = Objets(source)[i];
    PorteeObjet copy = CopyPatternObjet(source, o, staff);
    const int32_t at = static_cast<int32_t>(t);
    // Stays true for objects left out on purpose, so that only a failed insertion stops the walk.
    bool placed = true;
    // On a grid staff the pitches are not moved by the chord, and each object advances the time,
    // even one linked to the next as a chord.
    if (grid) {
      if (copy.pitch >= 0) placed = InsertObjet(staff, &copy, at) >= 0;
      t += PatternObjetTicks(o);
    } else {
      if (copy.pitch >= 0) {
        // Keys the chord moves outside 0..127 are left out.
        const uint8_t key = map[static_cast<uint8_t>(copy.pitch)];
        if (key != kUnmappedKey) {
          copy.pitch = static_cast<int8_t>(key);
          placed = InsertObjetAtTime(staff, &copy, at) >= 0;
        }
      } else if (copy.paramIndex >= 0) {
        // A rest carrying effects stays as a marker so the effects play.
        copy.pitch = 1;
        // Only a rest that received its own effect record gets here; plain rests write nothing and
        // just move the time on.
        const int index = InsertObjetAtTime(staff, &copy, at);
        placed = index >= 0;
        if (placed) Objets(staff)[index].pitch = kRestPitch;
      }
      if (!(o.flags & kChordNext)) t += PatternObjetTicks(o);
    }
    if (!placed) return false;
    if (++i < count) continue;
    i = 0;
    // Each pass carries the same pending tie keys, so a pass is joined before the next one is
    // written; otherwise ties of different passes could be matched with each other.
    RelinkPatternTies(staff, *lastWrap);
    *lastWrap = (*staff)->objectCount;
    // A pattern whose objects take no time would never end.
    if (t == passStart) break;
    passStart = t;
  }
  CopyPatternTimedRecords(source, staff, position, pattern.period, from, to);
  return true;
}

}  // namespace

// The pattern key's octave is kept and its tone replaced by the chord's; 48 is taken off because
// root and pattern octave both count from zero. With keys 50, 54, 57, 60 and octave 0, pattern key
// 52 has tone 4, the third: 50 + 4 + 48 - 48 = 54. A negative root leaves the whole map unmapped.
void MakeChordKeyMap(const int keys[5], ChordKeyMap* map, int octave) {
  map->fill(kUnmappedKey);
  const int root = keys[0];
  if (root < 0) return;
  for (int i = 0; i < 128; ++i) {
    const int c = i % 12;
    int slot = -1;
    switch (c) {
      case 0: slot = 0; break;
      case 4: slot = 1; break;
      case 7: slot = 2; break;
      case 10: slot = 3; break;
      case 2: slot = 4; break;
      default: break;
    }
    int p = root + c;
    // A chord tone is brought within an octave above the root. Without a seventh its place is
    // taken by the root an octave up; other missing tones, and keys that are no chord tone, keep
    // their distance from the root.
    if (slot >= 0 && keys[slot] >= 0) p = root + (keys[slot] - root) % 12;
    else if (slot == 3) p = root + 12;
    const int key = p + (i - c) + octave * 12 - 48;
    if (key >= 0 && key <= 127) (*map)[static_cast<size_t>(i)] = static_cast<uint8_t>(key);
  }
}

// False means an unknown part or a failed insertion. An empty segment, or a pattern part without a
// pattern, succeeds with nothing written. Block chords use neither the phase nor `lastWrap`.
bool FillGridSegment(Partition score, Portee staff, int part, int32_t from, int32_t to, const ChordKeyMap& map,
                     int64_t phase, int32_t* lastWrap) {
  const ChordGridPart* p = Part(score, part);
  if (!p || to <= from) return p != nullptr;
  if (p->kind != kPatternPart) return FillBlockChord(staff, std::clamp<int>(p->kind, 0, 2), from, to, map);
  if (!p->pattern) return true;
  return FillPatternSegment(staff, *p->pattern, from, to, map, phase, lastWrap);
}

int64_t ChordFromStaffNotes(Partition score, Portee staff, int part, int32_t from, int32_t to, int sourceIndex,
                            int64_t phase, int32_t* lastWrap) {
  const ChordGridPart* p = Part(score, part);
  Portee source = GetPortee(score, sourceIndex);
  if (!p || !source) return 0;
  int transposition = 0;
  if (const ScoreInstrument* r = GetScoreInstrument(score, p->instrument))
    if (r->transposition != kNoTransposition) transposition = r->transposition;
  int32_t start = 0;
  int i = GetObjetAtTime(source, from, &start);
  // The object found starts after the segment does, so the one before it may still be sounding.
  if (start > from && i > 0) {
    --i;
    start = GetObjetTime(source, i);
  }
  std::vector<int> notes;
  for (; i < (*source)->objectCount && start < to; ++i) {
    const PorteeObjet& o = Objets(source)[i];
    // Notes that ended by `from` are passed over, as are rests and pitch 0.
    if (o.pitch > 0 && start + o.duration > from && notes.size() < static_cast<size_t>(kMaxChordNotes))
      notes.push_back(o.pitch + transposition);
    if (!(o.flags & kChordNext)) start += o.duration;
  }
  if (notes.empty()) return 0;
  notes.push_back(-1);
  KeySignature key{};
  GetPrevailingKey(score, GetMesureAtTime(score, from), &key);
  const int size = p->kind == kPatternPart ? 5 : std::clamp<int>(p->kind, 0, 2) + 3;
  int keys[kChordKeyCount + 1];
  ChordFromNotes(GetPitchClass(&key), key.mode == 1, size, notes.data(), nullptr, keys);
  int chord[5] = {-1, -1, -1, -1, -1};
  // Stops at the -1 that ends the list, so tones beyond it stay absent: three keys leave the
  // seventh and ninth at -1.
  for (int k = 0; k < 5 && keys[k] >= 0; ++k) chord[k] = keys[k];
  ChordKeyMap map;
  MakeChordKeyMap(chord, &map, p->octave);
  if (!FillGridSegment(score, staff, part, from, to, map, phase, lastWrap)) return -1;
  return phase + to - from;
}

// A negative key marks a tie still pending. A start of -3 looks for an end of -3 among the objects
// from `first` on; if the score's counter stands at 41, both become 42. The end is then no longer
// pending, so it serves one start only.
void RelinkPatternTies(Portee staff, int32_t first) {
  Partition score = (*staff)->score;
  const int16_t index = (*staff)->index;
  for (int32_t i = std::max(first, 0); i < (*staff)->objectCount; ++i) {
    ParamEffet* r = GetObjetParamEffet(staff, i);
    if (!r || r->tie.startKey >= 0) continue;
    const int32_t pending = r->tie.startKey;
    int32_t partner = -1;
    for (int32_t j = std::max(first, 0); j < (*staff)->objectCount && partner < 0; ++j) {
      const ParamEffet* other = j == i ? nullptr : GetObjetParamEffet(staff, j);
      if (other && other->tie.endKey == pending) partner = j;
    }
    if (partner < 0) {
      r->tie.startKey = 0;
      r->tie.startPartner = -1;
      continue;
    }
    const int32_t key = score ? ++(*score)->linkKeyCounter : 1;
    r->tie.startKey = key;
    r->tie.startPartner = index;
    ParamEffet* end = GetObjetParamEffet(staff, partner);
    end->tie.endKey = key;
    end->tie.endPartner = index;
  }
}

bool GenerateGridBars(Partition score, Portee staff, int part, int from, int to, int startOffset) {
  const ChordGridPart* p = Part(score, part);
  if (!p) return false;
  // A copy, so the loop does not hold a pointer into the score's part table while the staff grows.
  const ChordGridPart settings = *p;
  int64_t phase = settings.pattern ? int64_t{startOffset} * settings.pattern->barLength : 0;
  if (phase < 0) phase = 0;
  UpdatePartition(score, kUpdateTimes);
  from = std::max(from, 0);
  to = std::min(to, static_cast<int>((*score)->barsInUse));
  // Objects of a range written earlier to the same staff lie before this index, and their ties are
  // left alone.
  int32_t lastWrap = (*staff)->objectCount;
  for (int b = from; b < to; ++b) {
    const GridLine* lines = ChordGridLines(score);
    const int w = lines && b < (*score)->gridLineCount ? lines[b].chordCount : 0;
    // A bar without a chord count has nothing to divide.
    if (w <= 0 || w > kGridLineChords) continue;
    const int64_t start = GetMesureStartTime(score, b);
    const int64_t length = ChordGridBarLength(score, b);
    int64_t segmentStart = start;
    for (int k = 0; k < w; ++k) {
      // Each end is reckoned from the start of the bar, so rounding does not add up: a length of
      // 1000 in three parts ends at 333, 666 and 1000.
      const int64_t segmentEnd = start + length * (k + 1) / w;
      const auto from32 = static_cast<int32_t>(segmentStart);
      const auto to32 = static_cast<int32_t>(segmentEnd);
      segmentStart = segmentEnd;
      // A source of 0 or more is a staff whose notes give the chord, -1 reads the grid's own
      // cells, and lower values stand for a fixed chord.
      if (settings.chordSource >= 0) {
        phase = ChordFromStaffNotes(score, staff, part, from32, to32, settings.chordSource, phase, &lastWrap);
        if (phase < 0) return false;
        continue;
      }
      int keys[5] = {-1, -1, -1, -1, -1};
      if (settings.chordSource == -1) {
        const ChordShape cell = ChordGridLines(score)[b].chords[k];
        // A cell without a root is silent, and the pattern starts from its beginning at the next
        // chord.
        if (cell.root < 0) {
          phase = 0;
          continue;
        }
        IntervalsToChord(&cell, keys, settings.chordFlag != 0);
      } else {
        for (int j = 0; j < 4; ++j) keys[j] = kFixedChordKeys[j] - settings.chordSource;
      }
      ChordKeyMap map;
      MakeChordKeyMap(keys, &map, settings.octave);
      if (!FillGridSegment(score, staff, part, from32, to32, map, phase, &lastWrap)) return false;
      phase += to32 - from32;
    }
  }
  // Joins the last pass, which the bars may have cut short; a tie whose other end was not written
  // is dropped here.
  RelinkPatternTies(staff, lastWrap);
  return true;
}

// The staff is emptied first, so it can be built again. The number of the generated staff is noted
// before filling and taken back on failure. With `fill` false the staff gets its name, clef and
// instrument but no notes.
bool BuildGridPartStaff(Partition score, int part, Portee staff, bool shown, bool fill) {
  ChordGridPart* p = Part(score, part);
  if (!p || !staff) return false;
  ClearPorteeObjets(staff);
  PartitionRecord& s = **score;
  const int32_t selection[4] = {s.selectionStart, s.selectionEnd, s.selectionFirstPortee, s.selectionLastPortee};
  auto restoreSelection = [&] {
    (*score)->selectionStart = selection[0];
    (*score)->selectionEnd = selection[1];
    (*score)->selectionFirstPortee = selection[2];
    (*score)->selectionLastPortee = selection[3];
  };
  const int staffIndex = StaffIndex(score, staff);
  p->generatedStaff = static_cast<int16_t>(staffIndex);
  char name[256];
  std::memcpy(name, p->name, sizeof p->name);
  // The name field may be full with no end mark; a name that fills it loses its last character.
  name[sizeof p->name - 1] = 0;
  SetPorteeName(staff, name);
  (*staff)->flag = 1;
  if (p->kind == kPatternPart && p->pattern && p->pattern->staff) ApplyPatternClef(score, staff, p->pattern->staff);
  (*staff)->displayed = shown ? 1 : 0;
  (*staff)->instrument = p->instrument;
  if (fill) {
    UseList* uses = (*score)->styleRanges;
    for (int e = 0; uses && e < uses->entryCount; ++e) {
      const UseEntry entry = UseEntries(uses)[e];
      if (entry.index != part || !IsUseActive(uses, entry)) continue;
      // The last bar of a use is included, while the range here is half open: bars 4 to 7 are
      // passed as 4 and 8.
      if (!GenerateGridBars(score, staff, part, entry.firstBar, entry.lastBar + 1, entry.startOffset)) {
        if (ChordGridPart* again = Part(score, part)) again->generatedStaff = -1;
        ReportMemError();
        restoreSelection();
        return false;
      }
      CopyUseEffects(uses, entry.owner, staff);
    }
  }
  (*staff)->shown = shown ? 1 : 0;
  if (!shown) {
    (*staff)->owner = kOwnerChordGrid;
    (*staff)->generatorIndex = static_cast<int16_t>(part);
  } else {
    UpdatePorteesLayout(score);
    UpdatePorteeSizes(staff);
    UpdatePorteeHeight(staff);
  }
  restoreSelection();
  return true;
}

bool PrepareChordGridAccompaniment(Partition score) {
  AnalyseChordGrid(score);
  (*score)->gridBuilt = 1;
  const int parts = StylePorteeLinkCount(score);
  // Cleared for all parts, so that those without a staff from this run do not keep an old index.
  for (int i = 0; i < parts; ++i) StylePorteeLinksOf(score)[i].generatedStaff = -1;
  UseList* uses = (*score)->styleRanges;
  for (int i = 0; i < parts; ++i) {
    bool used = false;
    for (int e = 0; uses && e < uses->entryCount && !used; ++e)
      used = UseEntries(uses)[e].index == i && IsUseActive(uses, UseEntries(uses)[e]);
    if (!used) continue;
    const uint16_t pending = (*score)->pending;
    Portee staff = NewPortee(score, kPorteeNormal);
    (*score)->pending = pending;
    if (!staff) continue;
    // The failed build has already reported the error and cleared the part's staff number; only
    // the half-filled staff remains to be removed, and the next part is still tried.
    if (!BuildGridPartStaff(score, i, staff, false, true)) DeletePortee(score, StaffIndex(score, staff));
  }
  return true;
}
