// Tempo, time and key signatures of a MIDI file: the tempo events become
// tempo marks (runs of steady change one gradual "Rit." or "Acc." mark),
// the signatures changes from the bar in which they fall.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/model/score_model.h"
#include "formats/import/imported_score_finishing.h"
#include "formats/import/midi/midi_reader.h"

namespace {

// Collects tempo events while the tracks are read and turns them into marks in one pass, while
// time and key signatures are applied to the score as they arrive. ReadMidiTempoChanges puts the
// marks on a staff of its own, kept in gMidiReader.tempoStaff; MoveTempoMarksToFirstPortee must
// run after it, once other staves hold objects, to move them there. Signatures equal to the last
// one read are dropped by comparing with values in the reader state.
constexpr int32_t kQuarter = 40320;
// Tempo events nearer than this to the current mark's start change that mark instead of adding
// one.
constexpr int32_t kEighth = 20160;
// A ramp's points lie within this percentage of its straight line.
constexpr float kRampTolerance = 10.0f;
constexpr int32_t kGradualChangeKind = 2;

bool IsNoteStaff(Portee staff) {
  const int32_t kind = (*staff)->kind;
  if (kind == kPorteeNormal || kind == kPorteePercussion || kind == kPorteeVoice) return true;
  if (kind != kPorteeTablature) return false;
  const PorteeHeader* header = GetPorteeHeader(staff);
  const FamilyRecord* family = header && header->family ? reinterpret_cast<const FamilyRecord*>(*header->family) : nullptr;
  return family && (family->tablatureFlags & kTablatureWithNotation);
}

// Null when the score has no note staff yet.
Portee FirstNoteStaff(Partition score) {
  for (int i = 0; i < (*score)->porteeCount; ++i)
    if (IsNoteStaff((*score)->portees[i])) return (*score)->portees[i];
  return nullptr;
}

// A tempo mark's value as the tempo map reads it: integer and hundredths.
void SetMarkTempo(DynamicRecord* mark, double tempo) {
  // The added 0.005 rounds to hundredths: 83.336 becomes level 83 and endLevel 34. The negated
  // test below also turns a NaN into 1, and the upper limit keeps the value within 16 bits.
  double v = tempo + 0.005;
  if (!(v >= 1.0)) v = 1.0;
  if (v > 5000.0) v = 5000.0;
  mark->level = static_cast<int16_t>(v);
  mark->endLevel = static_cast<int16_t>((v - mark->level) * 100);
}

}  // namespace

void AppendMidiTempo(int64_t time, double tempo) {
  gMidiReader.tempos.push_back({MidiTicksToTicks(time), static_cast<float>(tempo)});
}

// One call adds at most one staff, so an empty score reaches two only with a second call.
void EnsureMidiPortee(Partition score) {
  if ((*score)->porteeCount <= 1) AddPortee(score, kPorteeNormal, 0);
}

// Tests whether points i to j lie on one line that continues the direction from the previous
// tempo. A previous tempo of 0 or less refuses, so no ramp starts at the first tempo of the file.
bool IsLinearTempoRamp(int previous, size_t i, size_t j) {
  const std::vector<MidiTempoPoint>& t = gMidiReader.tempos;
  if (previous <= 0 || j >= t.size() || i >= t.size()) return false;
  if (t[j].tick < t[i].tick) return false;
  if ((t[i].tempo - static_cast<float>(previous)) * (t[j].tempo - t[i].tempo) < 0) return false;
  for (size_t k = i + 1; k < j; ++k) {
    float f = t[i].tempo;
    // Points at one tick would divide by zero; the line is then level at the first tempo.
    if (t[j].tick != t[i].tick)
      f = t[i].tempo + (t[j].tempo - t[i].tempo) * static_cast<float>(t[k].tick - t[i].tick) /
                           static_cast<float>(t[j].tick - t[i].tick);
    if (!(f > 0)) return false;
    // Between 100 and 80, a point halfway is expected at 90: 97 is 7.8 percent off and passes, 100
    // is 11.1 percent off and ends the ramp.
    if (std::fabs(f - t[k].tempo) * 100.0f / f > kRampTolerance) return false;
  }
  return true;
}

void ReadMidiTempoChanges(Partition score) {
  std::vector<MidiTempoPoint>& t = gMidiReader.tempos;
  if (t.empty()) return;
  (*score)->tempo = static_cast<int16_t>(std::clamp(t[0].tempo, 1.0f, 5000.0f));
  Portee staff = AddPortee(score, kPorteeNormal, 0);
  gMidiReader.tempoStaff = staff;
  // Without a staff the events are dropped and only the score's starting tempo remains.
  if (!staff) {
    t.clear();
    return;
  }
  float previous = -1.0f;
  int current = -1;
  int32_t currentTime = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].tempo == previous) continue;
    size_t j = i + 1;
    // j ends one past the last point of the run; a gap of a quarter note or more also ends it.
    while (j < t.size() && int64_t{t[j].tick} - t[j - 1].tick < kQuarter &&
           IsLinearTempoRamp(static_cast<int>(previous), i, j))
      ++j;
    // A ramp needs four points and a change above 3. With close, evenly spaced events 120, 116,
    // 112, 108, 104, the first gets a plain mark and the other four become one "Rit." to 104.
    if (j - i > 3 && std::fabs(t[i].tempo - t[j - 1].tempo) > 3) {
      const int32_t start = std::max(t[i].tick, 0);
      const int index = AddTempoMark(score, staff, t[j - 1].tempo, start);
      if (index >= 0) {
        DynamicRecord& mark = Dynamics(staff)[index];
        mark.start = start;
        mark.end = std::max(t[j - 1].tick, start);
        std::snprintf(mark.text, sizeof mark.text, "%s", previous > t[j - 1].tempo ? "Rit." : "Acc.");
        mark.tempoFlagA = kGradualChangeKind;
        mark.ramp = 1;
        mark.tempoFlagB = 1;
      }
      // Makes the next tempo start a new mark, so it cannot overwrite the ramp's value.
      current = -1;
      currentTime = 0;
      i = j - 1;
    } else if (current < 0 || int64_t{t[i].tick} - currentTime >= kEighth) {
      current = AddTempoMark(score, staff, t[i].tempo, t[i].tick);
      currentTime = t[i].tick;
    } else {
      SetMarkTempo(&Dynamics(staff)[current], t[i].tempo);
    }
    previous = t[i].tempo;
  }
  RebuildTempoMap(score);
  t.clear();
  t.shrink_to_fit();
}

void MoveTempoMarksToFirstPortee(Partition score) {
  Portee from = gMidiReader.tempoStaff;
  if (!from) return;
  Portee to = nullptr;
  for (int i = 0; i < (*score)->porteeCount && !to; ++i) {
    Portee s = (*score)->portees[i];
    if (s != from && (*s)->kind != kPorteeTempo && (*s)->objectCount > 0) to = s;
  }
  // With no other staff holding objects, the marks stay where they are.
  if (!to) return;
  MovePorteeDynamics(from, to);
  RebuildTempoMap(score);
}

void ReadMidiTimeSignature(Partition score, int64_t time, int numerator, int power) {
  // A denominator beyond a 64th note is no signature; a numerator of 0 or
  // above 16 (or one cut off at the end of the track) reads as 4.
  if (power < 0 || power > 6) return;
  if (numerator <= 0 || numerator > 16) numerator = 4;
  // The file stores the denominator as a power of two: 6/8 comes as 6 and 3.
  const int denominator = 1 << power;
  if (numerator == gMidiReader.lastNumerator && denominator == gMidiReader.lastDenominator) return;
  gMidiReader.lastNumerator = numerator;
  gMidiReader.lastDenominator = denominator;
  EnsureMidiPortee(score);
  RequestUpdate(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
  const int bar = GetMesureAtTime(score, MidiTicksToTicks(time));
  if (bar < 0 || bar >= kMaxMesures) return;
  SetSimpleTimeSignature(score, bar, numerator, denominator);
}

void ReadMidiKeySignature(Partition score, int64_t time, int sharps, int minor) {
  if (sharps < -7 || sharps > 7) return;
  // Sharps take indexes 0 to 7 and flats 8 to 14, so three flats (-3) give 10.
  const int index = sharps >= 0 ? sharps : 7 - sharps;
  const int major = minor == 0 ? 1 : 0;
  if (index == gMidiReader.lastKeyIndex && major == gMidiReader.lastMajor) return;
  gMidiReader.lastKeyIndex = index;
  gMidiReader.lastMajor = major;
  // Looked up before a staff may be added, so it is null if the score had no note staff; the flags
  // then default to 2 after the first bar.
  Portee first = FirstNoteStaff(score);
  EnsureMidiPortee(score);
  const int bar = GetMesureAtTime(score, MidiTicksToTicks(time));
  if (bar < 0 || bar >= kMaxMesures) return;
  KeySignature key;
  GetPresetKey(index, major ? 1 : 0, &key);
  ApplyChangeToPortees(score, nullptr, bar, &key, 0);
  int32_t flags = 7;
  // The 6 applies when that staff already has a time change in this bar, so only a time signature
  // applied before this call is noticed.
  if (bar > 0) flags = first && (GetChangeFlags(first, bar) & kChangeTime) ? 6 : 2;
  ApplyChangeFlagsToPortees(score, nullptr, bar, flags, 7);
}
