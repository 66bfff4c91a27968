#include "audio/instruments/virtual/note_preparation.h"

#include <algorithm>
#include <cmath>

#include "audio/playback/tempo_map.h"
#include "engine/layout/family_handlers.h"
#include "engine/layout/objet_display.h"
#include "engine/layout/string_assignment.h"
#include "engine/model/attached_items.h"
#include "engine/model/score_instruments.h"
#include "engine/model/staff_objects.h"
#include "engine/model/staves.h"
#include "engine/model/time_model.h"
#include "toolbox/core/memory.h"

namespace {

// Families whose neck is not a fretted instrument's own.
constexpr int32_t kNoNeckCodes[] = {1000, kHarmonicaFamily, kRefusedFamily};
// Symbols that give a chord's strum direction.
struct StrumSymbol {
  int kind;
  int16_t direction;  // 0: from the record's spread direction
};
constexpr StrumSymbol kStrumSymbols[] = {{14, 1}, {108, 1}, {15, -1}, {109, -1}, {98, 0}};
// A new chord strummed within this many ms of the last one alternates.
constexpr double kAlternateStrumMs = 500.0;
constexpr int32_t kFirstAlternateTick = 20160;

struct Tracked {
  int32_t startMs;
  int32_t startTick;
  int16_t fret;  // -1: no note yet
  int32_t object;
};

// The staves a preparation covers: the group of a joined staff from its
// first staff; none when the staff is not its group's first.
std::vector<Portee> GroupStaves(Portee staff) {
  Partition score = (*staff)->score;
  if ((*staff)->groupRole == 0 || !score) return {staff};
  const int first = GetFirstPorteeOfGroup(score, (*staff)->index);
  if (first != (*staff)->index) return {};
  std::vector<Portee> staves;
  const int count = CountPorteesInGroup(staff);
  for (int i = first; i < first + count && i < (*score)->porteeCount; ++i) staves.push_back((*score)->portees[i]);
  return staves;
}

int16_t InstrumentTransposition(Portee staff) {
  Partition score = (*staff)->score;
  const ScoreInstrument* instrument = score ? GetScoreInstrument(score, (*staff)->instrument) : nullptr;
  if (!instrument || instrument->transposition == kNoSavedTransposition) return 0;
  return instrument->transposition;
}

int32_t StringKey(const VirtualInstrument* instrument, int i) {
  const VirtualString* s = instrument->strings ? instrument->strings[i] : nullptr;
  return s ? StringFrequencyToKey(s->emptyfreq) : 0;
}

// The strum direction the members' symbols give, the last one found
// winning; 0 when none.
int16_t MarkedDirection(Portee staff, int32_t from, int32_t to) {
  int16_t direction = 0;
  for (int32_t i = from; i <= to; ++i) {
    const ParamEffet* r = GetObjetParamEffet(staff, i);
    if (!r) continue;
    for (int k = 0, n = CountParamEffetSymbolsOf(r); k < n; ++k) {
      const ObjetSymbol* symbol = ObjetSymbolAt(r, k);
      if (!symbol) continue;
      for (const StrumSymbol& s : kStrumSymbols)
        if (symbol->kind == s.kind) direction = s.direction ? s.direction : (r->spreadDownward < 1 ? -1 : 1);
    }
  }
  return direction;
}

void PrepareStaff(Portee staff, int32_t stringCount, int32_t* groupCounter, StrumPatternTable* pattern) {
  Partition score = (*staff)->score;
  const int32_t count = (*staff)->objectCount;
  PorteeObjet* objects = Objets(staff);
  std::vector<Tracked> strings(static_cast<size_t>(std::max(stringCount, 0)), Tracked{0, 0, -1, -1});
  for (int32_t i = 0; i < count; ++i) {
    PorteeObjet& o = objects[i];
    o.play = PorteeObjetPlay{};
    o.play.fret = static_cast<int8_t>(ObjetFret(o));
    o.play.string = static_cast<int8_t>(ObjetString(o));
  }
  for (int32_t i = 0; i < count; ++i) {
    // The preparation may move the handle's block: objects are read again.
    objects = Objets(staff);
    PorteeObjet& o = objects[i];
    const int32_t t = GetObjetTime(staff, i);
    const int32_t m = score ? TicksToMilliseconds(score, ScoreTimeToPlayedTime(score, t), true) : 0;
    if (o.play.string < 0 || o.play.string >= stringCount) {
      for (const Tracked& s : strings)
        if (s.fret >= 0 && int64_t{s.startTick} + objects[s.object].duration == t) objects[s.object].play.restFollows = 1;
    } else {
      Tracked& s = strings[static_cast<size_t>(o.play.string)];
      if (s.fret >= 0) {
        objects[s.object].play.gapToNext =
            static_cast<int16_t>(std::clamp<int64_t>(int64_t{m} - s.startMs, INT16_MIN, kLongestStringGap));
        objects[s.object].play.nextFret = o.play.fret;
      }
      s = Tracked{m, t, o.play.fret, i};
    }

    const int bar = score ? std::max(GetMesureAtTime(score, t + 2), 0) : 0;
    const int32_t offset = score ? std::max<int32_t>(t - GetMesureStartTime(score, bar), 0) : 0;

    if ((o.flags & kChordNext) && o.play.chordGroup == 0) {
      int32_t last = i;
      while (last < count - 1 && objects[last].pitch >= 0 && (objects[last].flags & kChordNext)) ++last;
      const int32_t id = ++*groupCounter;
      const int16_t size = static_cast<int16_t>(std::min<int32_t>(last - i + 1, INT16_MAX));
      bool sameStart = true;
      for (int32_t k = i; k <= last; ++k) sameStart = sameStart && objects[k].startOffset == o.startOffset;
      int16_t direction = MarkedDirection(staff, i, last);
      objects = Objets(staff);
      if (direction != 0) {
        SetStrumPattern(pattern, offset, direction);
      } else if (const StrumPatternEntry* earlier = FindStrumPattern(*pattern, offset)) {
        direction = earlier->direction;
      }
      for (int32_t k = i; k <= last; ++k) {
        objects[k].play.chordGroup = id;
        objects[k].play.groupSize = size;
        objects[k].play.sameStart = sameStart;
        objects[k].play.strumDirection = direction;
      }
      for (int16_t order = 1; order <= size; ++order) {
        int32_t pick = -1;
        for (int32_t k = i; k <= last; ++k)
          if (objects[k].play.chordOrder == 0 && (pick < 0 || objects[k].savedPitch < objects[pick].savedPitch))
            pick = k;
        objects[pick].play.chordOrder = order;
      }
    }

    TimeSignature signature{};
    if (score) GetMesureInfo(score, bar, &signature);
    const int32_t n = signature.numerator;
    const int64_t length = n > 0 && signature.denominator > 0 ? int64_t{n} * TICKS_PER_WHOLE / signature.denominator
                                                              : int64_t{TICKS_PER_WHOLE};
    objects[i].play.barPosition =
        length > 0 ? static_cast<float>(static_cast<double>(BarBeatGrouping(n)) * offset / static_cast<double>(length))
                   : 0.0f;
  }
}

}  // namespace

const StrumPatternEntry* FindStrumPattern(const StrumPatternTable& table, int32_t position) {
  for (const StrumPatternEntry& e : table)
    if (e.position == position) return &e;
  return nullptr;
}

void SetStrumPattern(StrumPatternTable* table, int32_t position, int16_t direction) {
  for (StrumPatternEntry& e : *table)
    if (e.position == position) {
      e.direction = direction;
      return;
    }
  table->push_back({position, direction});
}

int32_t StringFrequencyToKey(float frequency) {
  if (!(frequency > 0.0f)) return 0;
  return static_cast<int32_t>(
      std::floor((std::log(static_cast<double>(frequency)) * 1731.2340490667561 - 3637.6316562295915) * 0.01 + 0.5));
}

bool NeckMatchesStrings(const VirtualInstrument* instrument, Portee staff) {
  const FamilyRecord* family = staff ? GetPorteeFamilyHandlers(staff) : nullptr;
  if (!instrument || !family) return false;
  for (int32_t code : kNoNeckCodes)
    if (family->code == code) return false;
  const int count = FamilyStringCount(family);
  if (count != instrument->nbStrings) return false;
  for (int i = 0; i < count; ++i)
    if (FamilyStringAt(family, i).field1 != StringKey(instrument, i) - family->transposition) return false;
  return true;
}

void BuildNeckFromStrings(const VirtualInstrument* instrument, Portee staff) {
  if (!instrument || !staff) return;
  PorteeHeader* header = GetPorteeHeader(staff);
  if (!header) return;
  if (header->family) {
    DisposeHandleAndClear(&reinterpret_cast<FamilyRecord*>(*header->family)->strings);
    DisposeHandleAndClear(&reinterpret_cast<FamilyRecord*>(*header->family)->buttons);
    DisposeHandleAndClear(&header->family);
  }
  FamilyRecord* family = EnsureFamilyHandlers(staff);
  if (!family) return;
  const int count = std::clamp<int>(instrument->nbStrings, 0, kMaxFamilyStrings);
  const int16_t transposition = InstrumentTransposition(staff);
  FamilyString strings[kMaxFamilyStrings];
  const int16_t frets = family->strings && FamilyStringCount(family) > 0 ? FamilyStringAt(family, 0).field2 : 24;
  for (int i = 0; i < count; ++i) strings[i] = {static_cast<int16_t>(StringKey(instrument, i) - transposition), frets, 0};
  SetFamilyStrings(family, strings, count);
}

TablatureSaves* FitTablatureToStrings(const VirtualInstrument* instrument, Portee staff) {
  if (!instrument || !staff || NeckMatchesStrings(instrument, staff)) return nullptr;
  TablatureSaves* saves = SaveTablaturePositions(staff);
  PorteeHeader* header = GetPorteeHeader(staff);
  if (!header) return saves;
  // The temporary neck must leave the staff drawn as it was.
  const PorteeMetrics metrics = (*staff)->metrics;
  const PorteeKindHandlers handlers = (*staff)->handlers;
  const Handle kept = header->family;
  header->family = nullptr;
  BuildNeckFromStrings(instrument, staff);
  AssignTablaturePositions(staff);
  header = GetPorteeHeader(staff);
  if (header->family) {
    DisposeHandleAndClear(&reinterpret_cast<FamilyRecord*>(*header->family)->strings);
    DisposeHandleAndClear(&reinterpret_cast<FamilyRecord*>(*header->family)->buttons);
    DisposeHandleAndClear(&header->family);
  }
  InstallDefaultFamilyHandlers(staff);
  header->family = kept;
  (*staff)->metrics = metrics;
  (*staff)->handlers = handlers;
  return saves;
}

TablatureSaves* SaveTablaturePositions(Portee staff) {
  auto* saves = new TablatureSaves;
  Partition score = (*staff)->score;
  const int first = score ? GetFirstPorteeOfGroup(score, (*staff)->index) : 0;
  const int count = score ? CountPorteesInGroup(staff) : 1;
  for (int s = 0; s < count; ++s) {
    Portee p = score ? (*score)->portees[first + s] : staff;
    for (int32_t i = 0; i < (*p)->objectCount; ++i) {
      PorteeObjet& o = Objets(p)[i];
      saves->bytes.push_back(ObjetFret(o));
      saves->bytes.push_back(ObjetString(o));
      saves->bytes.push_back(o.flags & kFixedFingering);
      o.flags = static_cast<uint8_t>(o.flags & ~kFixedFingering);
    }
  }
  return saves;
}

void RestoreTablaturePositions(Portee staff, TablatureSaves* saves) {
  if (!saves) return;
  Partition score = (*staff)->score;
  const int first = score ? GetFirstPorteeOfGroup(score, (*staff)->index) : 0;
  const int count = score ? CountPorteesInGroup(staff) : 1;
  size_t at = 0;
  for (int s = 0; s < count; ++s) {
    Portee p = score ? (*score)->portees[first + s] : staff;
    for (int32_t i = 0; i < (*p)->objectCount && at + 3 <= saves->bytes.size(); ++i, at += 3) {
      PorteeObjet& o = Objets(p)[i];
      ObjetFret(o) = saves->bytes[at];
      ObjetString(o) = saves->bytes[at + 1];
      o.flags = static_cast<uint8_t>((o.flags & ~kFixedFingering) | saves->bytes[at + 2]);
    }
  }
  delete saves;
}

void PrepareVirtualNotes(VirtualInstrument* instrument, Portee staff) {
  if (!instrument || !staff) return;
  const std::vector<Portee> staves = GroupStaves(staff);
  if (staves.empty()) return;
  StrumPatternTable pattern;
  TablatureSaves* saves = FitTablatureToStrings(instrument, staff);
  int32_t groupCounter = 0;
  for (Portee p : staves) PrepareStaff(p, instrument->nbStrings, &groupCounter, &pattern);
  RestoreTablaturePositions(staff, saves);
}

int32_t BarBeatGrouping(int32_t numerator) {
  if (numerator <= 0) return 1;
  for (int32_t g : {7, 5, 4, 2, 3})
    if (numerator % g == 0) return g;
  return numerator;
}

float StrumOffset(VirtualInstrument* instrument, Portee staff, int32_t i, int32_t* start, int32_t* end,
                  double tempo) {
  if (!instrument || !staff || i < 0 || i >= (*staff)->objectCount) return 0.0f;
  PlayingModel& model = instrument->working;
  const PorteeObjetPlay& play = Objets(staff)[i].play;
  if (model.humanModeArpeggio == 0 || play.groupSize <= 0) return 0.0f;
  if (model.humanModeArpeggio != 2 && !play.sameStart) return 0.0f;
  if (play.chordGroup != model.strumGroup) {
    model.strumGroup = play.chordGroup;
    if (play.strumDirection == -1) {
      model.strumDirection = 0;
    } else if (play.strumDirection == 1) {
      model.strumDirection = 1;
    } else {
      const double sinceLast =
          tempo > 0 ? (static_cast<double>(*start) - model.strumGroupStart) * 60000.0 / (tempo * kTicksPerQuarter) : 1e9;
      model.strumDirection =
          *start > kFirstAlternateTick && sinceLast < kAlternateStrumMs ? static_cast<int16_t>(1 - model.strumDirection) : 0;
    }
    model.strumGroupStart = *start;
  }
  const int32_t e = model.strumDirection == 1 ? play.groupSize - play.chordOrder : play.chordOrder - 1;
  const double shift = tempo * e * (1.0 - model.humanArpeggioStrength) * 32.0 * kTicksPerQuarter / 60000.0;
  const int64_t ticks = static_cast<int64_t>(std::clamp(shift, -1e9, 1e9));
  *start = static_cast<int32_t>(std::clamp<int64_t>(*start + ticks, INT32_MIN, INT32_MAX));
  *end = static_cast<int32_t>(std::clamp<int64_t>(*end + ticks, INT32_MIN, INT32_MAX));
  return static_cast<float>(e) / static_cast<float>(play.groupSize);
}

void ResetStrumState(VirtualInstrument* instrument) {
  if (!instrument) return;
  instrument->working.strumGroup = 0;
  instrument->working.strumGroupStart = 0;
  instrument->working.strumDirection = 0;
}
