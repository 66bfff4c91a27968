// Finishing imported MIDI and tracker scores.
#include "formats/import/imported_score_finishing.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/layout/staff_heights.h"
#include "engine/layout/stems_and_offsets.h"
#include "engine/model/score_model.h"
#include "formats/import/midi/midi_import.h"
#include "toolbox/core/log.h"

namespace {

constexpr int kPercussionChannel = 9;
constexpr int32_t kDrumHitTicks = 2520;
constexpr int32_t kNeverWins = -9999999;
// How far the first note may stand from the first word, in ticks.
constexpr int32_t kWordDistance = 2520;
constexpr int32_t kSingingSoundId = 5200;
constexpr int32_t kTrackerBarSpacing = 500;
constexpr int32_t kFirstPercussionSound = 20000;
constexpr int32_t kPercussionNotesPerKit = 125;

bool PlaysPercussion(Partition score, Portee staff) {
  const ScoreInstrument* r = GetScoreInstrument(score, (*staff)->instrument);
  return (*staff)->kind == kPorteeNormal && r && r->used && r->channel == kPercussionChannel;
}

void CopyParamCurves(Portee from, Portee to) {
  PorteeHeader* source = GetPorteeHeader(from);
  if (!source || !source->curves) return;
  const int n = PorteeParamCurveCount(from);
  for (int i = 0; i < n; ++i) {
    const int index = NewPorteeParamCurve(to);
    if (index < 0) return;
    ParamCurve* curves = PorteeParamCurves(to);
    const ParamCurve& c = PorteeParamCurves(from)[i];
    Handle points = curves[index].points;
    curves[index] = c;
    curves[index].points = points;
    if (c.points) {
      Handle copy = CopyHandle(c.points);
      if (points) DisposeHandle(points);
      PorteeParamCurves(to)[index].points = copy;
    }
  }
}

// The drum sound of the key, and the staff named after it.
void NameDrumStaff(Partition score, Portee staff, int key) {
  ScoreInstrument* r = GetScoreInstrument(score, (*staff)->instrument);
  if (!r) return;
  r->soundId = ImportedSoundId(r->midiProgram, 0, true, key);
  char name[256 * 3] = "";
  if (gMidiImportServices.FindClosestSoundBaseEntry)
    gMidiImportServices.FindClosestSoundBaseEntry(static_cast<int16_t>(r->soundId), name, 256);
  SetInstrumentName(score, (*staff)->instrument, name);
  SetPorteeName(staff, name);
}

}  // namespace

int32_t ImportedSoundId(int program, int bank, bool percussion, int key) {
  if (percussion) return kFirstPercussionSound + (program > 63 ? 0 : program) * kPercussionNotesPerKit + std::min(key, 124);
  // The bank's most significant part, its digits swapped, below the program.
  const int v = (bank >> 7) & 127;
  return program * 100 + (v % 10) * 10 + (v / 10) % 10;
}

bool SplitPercussionStaves(MusicDocument* document) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return true;
  UpdateMesureCount(score, true);
  if (!(*score)->instruments) return true;
  // The staves a split makes keep the percussion channel: only those that
  // were there before are split.
  std::vector<Portee> before((*score)->portees, (*score)->portees + (*score)->porteeCount);
  for (Portee staff : before) {
    const int i = (*staff)->index;
    if (i < 0 || i >= (*score)->porteeCount || (*score)->portees[i] != staff) continue;
    if (PlaysPercussion(score, staff)) SplitPercussionStaff(score, staff);
  }
  return true;
}

bool MovePorteeDynamics(Portee from, Portee to) {
  while (DynamicCount(from) > 0) {
    const DynamicRecord record = Dynamics(from)[0];
    const int index = NewDynamic(to);
    if (index < 0) return false;
    Dynamics(to)[index] = record;
    DeleteDynamic(from, 0);
  }
  return true;
}

bool SplitPercussionStaff(Partition score, Portee source) {
  Portee first = nullptr;
  for (;;) {
    Portee made = nullptr;
    int key = -1;
    int64_t t = 0;
    for (int i = 0; i < (*source)->objectCount; ++i) {
      const PorteeObjet o = Objets(source)[i];
      if (o.pitch >= 0 && !made) {
        made = NewPortee(score, kPorteeNormal, 0);
        if (!made) return false;
        const int instrument = NewScoreInstrument(score);
        (*made)->instrument = static_cast<int16_t>(instrument);
        (*made)->trackIndex = (*source)->trackIndex;
        CopyParamCurves(source, made);
        if (instrument >= 0) MakeFixedKeyInstrumentFrom(made, source, o.pitch);
        key = o.pitch;
        NameDrumStaff(score, made, key);
      }
      if (made && o.pitch == key) {
        PorteeObjet hit = o;
        hit.pitch = 0;
        hit.savedPitch = 0;
        hit.paramIndex = -1;
        hit.flags &= static_cast<uint8_t>(~(kChordNext | kTiedOnward));
        hit.duration = kDrumHitTicks;
        hit.startCache = -1;
        InsertObjetAtTime(made, &hit, static_cast<int32_t>(std::min<int64_t>(t, INT32_MAX)));
        // Later passes skip it.
        Objets(source)[i].pitch = -1;
      }
      if (!(o.flags & kChordNext)) t += o.duration;
    }
    // Tempo marks and dynamics stay with the first drum's staff.
    if (!made) {
      if (first) MovePorteeDynamics(source, first);
      DeletePortee(score, (*source)->index);
      return true;
    }
    if (!first) first = made;
  }
}

bool IsPlainStaff(Portee staff) {
  return (*staff)->kind == kPorteeNormal && (*staff)->textCount == 0 && (*staff)->owner == 0;
}

Portee ChooseLyricsStaff(Partition score, Portee words) {
  Portee best = nullptr;
  int32_t bestScore = kNeverWins;
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    if (staff == words || !IsPlainStaff(staff)) continue;
    const int32_t s = ScoreLyricsCandidate(score, staff, words);
    if (s > bestScore) {
      bestScore = s;
      best = staff;
    }
  }
  return best;
}

int32_t ScoreLyricsCandidate(Partition score, Portee candidate, Portee words) {
  int32_t s = 20000;
  if ((*candidate)->trackIndex == (*words)->trackIndex) s += 20000;
  const ScoreInstrument* r = GetScoreInstrument(score, (*candidate)->instrument);
  if (r && r->soundId == kSingingSoundId) s += 2000;
  bool withPrevious = false;
  bool first = true;
  for (int i = 0; i < (*candidate)->objectCount; ++i) {
    const PorteeObjet o = Objets(candidate)[i];
    if (o.pitch < 0) {
      withPrevious = false;
      continue;
    }
    // Notes sounding together are accompaniment rather than a tune.
    s += withPrevious ? -100 : 2;
    withPrevious = (o.flags & kChordNext) != 0;
    if (!first) continue;
    first = false;
    if (TexteCount(words) == 0) {
      s -= 20000;
      continue;
    }
    const int64_t word = Textes(words)[0].start;
    const int64_t note = GetObjetTime(candidate, i);
    if (note < word - kWordDistance) s -= 10000;
    if (note > word + kWordDistance) s -= 10000;
  }
  if (first) s -= 20000;
  return s;
}

void FitStaffToContents(Portee staff, int32_t minimumTop, bool includeTexts, bool includeStems) {
  if ((*staff)->kind != kPorteeNormal) return;
  PorteeMetrics& m = (*staff)->metrics;
  const double scale = m.lineSpacing > 0 ? m.lineSpacing : 1.0;
  const int32_t topSpace = m.upperText.device;
  const int32_t offset = m.verticalOffset;
  const int32_t margin = GetPorteeTopMargin(staff);
  int64_t bottom = int64_t{topSpace} + offset;
  int64_t top = bottom - margin;
  const ObjetYProc position = (*staff)->handlers.objetYProc;
  for (int i = 0; position && i < (*staff)->objectCount; ++i) {
    PorteeObjet o = Objets(staff)[i];
    const int64_t y = position(staff, GetObjetTime(staff, i), i, &o, 0);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
    if (includeStems && o.pitch >= 0) {
      const double stem = ComputeStemEnd(staff, &o, i, false) * scale * 0.16129032258064516 * o.attributeA * 0.01;
      const int64_t end = static_cast<int64_t>(o.flags & kStemDown ? y - stem : y + stem);
      top = std::min(top, end);
      bottom = std::max(bottom, end);
    }
  }
  for (int i = 0; includeTexts && i < TexteCount(staff); ++i) {
    const TexteRecord& t = Textes(staff)[i];
    if (t.top < 0) continue;
    top = std::min<int64_t>(top, t.top);
    bottom = std::max<int64_t>(bottom, t.bottom);
  }
  int64_t height = (bottom - top) + static_cast<int64_t>(2 * scale);
  int64_t topRoom = (int64_t{topSpace} + offset - top) + static_cast<int64_t>(scale);
  const int64_t least = static_cast<int64_t>(minimumTop * scale);
  if (least > topRoom) {
    height += least - topRoom;
    topRoom = least;
  }
  SetPorteeUpperTextFromDevice(staff, static_cast<int32_t>(std::clamp<int64_t>(topRoom, 0, INT16_MAX)));
  SetPorteeBottomFromDevice(staff,
                            static_cast<int32_t>(std::clamp<int64_t>(std::max(bottom - offset, topRoom), 0, INT16_MAX)));
  const int64_t textOffset = topRoom - margin - static_cast<int64_t>(2 * scale);
  SetPorteeTextOffsetFromDevice(staff, static_cast<int32_t>(std::clamp<int64_t>(textOffset, 0, INT16_MAX)));
  SetPorteeHeightFromDevice(staff, static_cast<int32_t>(std::clamp<int64_t>(height, 1, INT16_MAX)));
  if ((*staff)->handlers.layoutProc) (*staff)->handlers.layoutProc(staff);
}

void FinishTrackerScore(Partition score) {
  RequestUpdate(score, kUpdateTimes);
  UpdatePartition(score, kUpdateTimes);
  const int bars = UpdateMesureCount(score, true);
  if (bars <= 0) return;
  std::vector<int32_t> spacing(static_cast<size_t>(bars), kTrackerBarSpacing);
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    const int32_t kind = (*staff)->kind;
    if (kind == kPorteeGrid || kind == kPorteeLyrics || kind == kPorteeTempo || kind == kPorteeAudioTrack) continue;
    for (int i = 0; i < (*staff)->objectCount; ++i) {
      const PorteeObjet o = Objets(staff)[i];
      if (o.pitch == kFillerPitch) continue;
      const int64_t v = o.duration == 1 ? 0 : std::max<int64_t>(int64_t{o.duration} - 1, 1);
      int64_t l = static_cast<int64_t>(std::floor(static_cast<double>(v) * 10 / 10080 + 0.5));
      if (o.paramIndex >= 0) l += 16;
      if (l < 1) l = 1;
      if (l >= 32) continue;
      const int bar = GetMesureAtTime(score, GetObjetTime(staff, i));
      if (bar < 0 || bar >= bars) continue;
      spacing[bar] = std::max<int32_t>(spacing[bar], std::min<int32_t>(static_cast<int32_t>(16000 / l), 3000));
    }
  }
  Handle table = GetPartitionBarTable(score);
  MesureRecord* records = table ? MesureTable(table) : nullptr;
  const int count = std::min<int>(bars, (*score)->barTableCount);
  for (int b = 0; records && b < count; ++b)
    records[b].widthPerMille = static_cast<int16_t>(std::clamp<int32_t>(spacing[b], 20, 8000));
  RequestUpdate(score, kUpdateMesures | kUpdatePages);
  UpdatePartition(score, kUpdateMesures | kUpdatePages);
}
