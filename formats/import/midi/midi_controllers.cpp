// Controllers, pitch bends and registered parameters of a MIDI file: kept
// with their times while the tracks are read, then turned into the note
// effects of each note written (tuning, bend, vibrato, swell, tremolo) and
// into the parameter curves of the staves of their channels.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/model/score_model.h"
#include "formats/import/midi/midi_import.h"
#include "formats/import/midi/midi_reader.h"

namespace {

constexpr int kNoValue = -32768;
constexpr int kVolume = 7;
constexpr int kExpression = 11;
constexpr int kModulation = 1;
constexpr int kBendRange = 0;
constexpr int kCoarseTuning = 2;
constexpr int kFullVolume = 16129;  // 127 x 127
constexpr int32_t kHoldsToEnd = 9999;
// Bend values this close are one level: the wheel's jitter.
constexpr int kBendJitter = 120;
// A volume change smaller than this is a wobble, not a new level.
constexpr int kVolumeStep = 384;
constexpr int16_t kVibratoRate = 17;
constexpr uint8_t kBendPlacement = 0x60;
constexpr uint8_t kVibratoPlacement = 0x80;
constexpr uint8_t kSwellPlacement = 0x40;

enum ControllerOption { kCurveVolume, kCurvePan, kCurveBend, kCurveReverb, kCurveChorus };

// round(x) as x + 0.5 rounded down, in single precision.
int32_t Round(float x) { return static_cast<int32_t>(std::floor(x + 0.5f)); }
int16_t To16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }
int32_t To32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

int CurveNumber(int kind, int number) {
  return kind == kMidiKindController && number == kExpression ? kVolume : number;
}

MidiControllerCurve* FindCurve(int kind, int channel, int number) {
  number = CurveNumber(kind, number);
  for (MidiControllerCurve& c : gMidiReader.controllers)
    if (c.kind == kind && c.channel == channel && c.number == number) return &c;
  return nullptr;
}

// The value in force at a time: the last point at or before it.
int ValueAt(int kind, int number, int channel, int64_t time, int fallback) {
  const MidiControllerCurve* c = FindCurve(kind, channel, number);
  if (!c) return fallback;
  auto after = std::upper_bound(c->points.begin(), c->points.end(), time,
                                [](int64_t t, const MidiCurvePoint& p) { return t < p.time; });
  return after == c->points.begin() ? fallback : (after - 1)->value;
}

int32_t DurationToTicks(int64_t d) { return d < 0 ? -MidiTicksToTicks(-d) : MidiTicksToTicks(d); }

// A MIDI duration at a time in 1/100 s, with the tempo in force then.
int32_t MidiDurationToCentiseconds(Partition score, int64_t d, int64_t t) {
  const float tempo = GetTempoAtTime(score, MidiTicksToTicks(t));
  if (!(tempo > 0)) return 0;
  return Round(static_cast<float>(DurationToTicks(d)) * 6000.0f / (tempo * 40320.0f));
}

int32_t MidiTicksToEffectTime(int64_t d) { return Round(static_cast<float>(DurationToTicks(d)) * 256.0f / 40320.0f); }

// A time too short to be heard counts as none.
int32_t Audible(Partition score, int32_t d, int64_t t) { return MidiDurationToCentiseconds(score, d, t) < 1 ? 0 : d; }

// Values from..to-1 on the straight line over the points' times.
void DrawLine(const std::vector<MidiCurvePoint>& p, std::vector<int16_t>* v, size_t from, size_t to, float a, float b,
              int32_t t0, int32_t t1) {
  for (size_t k = from; k < to && k < v->size(); ++k) {
    const float x = t1 == t0 ? a
                             : a + (b - a) * static_cast<float>(int64_t{p[k].time} - t0) /
                                       static_cast<float>(int64_t{t1} - t0);
    (*v)[k] = To16(Round(x));
  }
}

bool IsTop(const std::vector<int16_t>& v, int j) { return v[j] >= v[j - 1] && v[j + 1] < v[j]; }

// Step 1 of the bend analysis: the wheel's jitter around the peak and
// around rest flattened.
void FlattenBendJitter(std::vector<int16_t>* values) {
  std::vector<int16_t>& v = *values;
  const int n = static_cast<int>(v.size());
  int p = 0;
  for (int k = 1; k < n; ++k)
    if (std::abs(v[k]) > std::abs(v[p])) p = k;
  const int16_t top = v[p];
  for (int k = p - 1; k >= 1 && std::abs(v[k] - top) < kBendJitter; --k) v[k] = top;
  for (int k = p + 1; k < n && std::abs(v[k] - top) < kBendJitter; ++k) v[k] = top;
  // Each walk stops at a 0 already met, whose own walk covered the rest:
  // one pass over the values.
  for (int z = 0; z < n; ++z) {
    if (v[z] != 0) continue;
    for (int k = z - 1; k >= 1 && v[k] != 0 && std::abs(v[k]) < kBendJitter; --k) v[k] = 0;
    int k = z + 1;
    for (; k < n && std::abs(v[k]) < kBendJitter; ++k) v[k] = 0;
    z = k - 1;
  }
}

ParamEffet* EffetAfterSymbol(Portee staff, int objet, int kind, uint8_t placement) {
  if (AddObjetSymbol(staff, objet, kind, 0, 0, placement) < 0) return nullptr;
  return GetObjetParamEffet(staff, objet);
}

void AddMidiBendEffect(Partition score, Portee staff, int objet, int64_t start, int64_t end, int channel) {
  MidiCurveEnvelope e{};
  if ((*staff)->objectCount == 0 || !AnalyseNoteControllerCurve(kMidiKindPitchBend, 0, channel, start, end, 0, &e) ||
      e.peak == 0)
    return;
  const int range = ValueAt(kMidiKindRegistered, kBendRange, channel, start, 256) / 128;
  const int32_t plateau = e.plateau == kHoldsToEnd ? kHoldsToEnd : Audible(score, e.plateau, start);
  const int32_t delay = Audible(score, e.delay, start);
  const int32_t rise = Audible(score, e.rise, start);
  const int32_t fall = Audible(score, e.fall, start);
  const int64_t length = end - start;
  if (delay > 2 * length || rise >= 2 * length) return;
  const int kind = (delay || rise) && fall ? 10 : (!delay && !rise && fall) ? 9 : 8;
  ParamEffet* r = EffetAfterSymbol(staff, objet, kind, kBendPlacement);
  if (!r) return;
  r->bend[0] = To16(MidiTicksToEffectTime(delay));
  r->bend[1] = To16(MidiDurationToCentiseconds(score, rise, start));
  r->bend[2] = plateau == kHoldsToEnd ? 1024 : To16(MidiTicksToEffectTime(plateau));
  r->bend[3] = To16(MidiDurationToCentiseconds(score, fall, start));
  r->bend[4] = To16(Round(static_cast<float>(range) * 100.0f * e.peak / 8192.0f));
}

void AddMidiModulationEffect(Partition score, Portee staff, int objet, int64_t start, int64_t end, int channel) {
  MidiCurveEnvelope e{};
  if (!AnalyseNoteControllerCurve(kMidiKindController, kModulation, channel, start, end, 0, &e) || e.peak <= 0)
    return;
  ParamEffet* r = EffetAfterSymbol(staff, objet, 35, kVibratoPlacement);
  if (!r) return;
  r->modulationA[0] = To16(MidiDurationToCentiseconds(score, e.delay, start));
  r->modulationA[1] = To16(MidiDurationToCentiseconds(score, e.rise, start));
  r->modulationA[2] = kVibratoRate;
  r->modulationA[3] = To16(Round(e.peak * 50.0f / 127.0f));
}

int16_t Percent(int level) { return To16(Round(level * 100.0f / kFullVolume)); }

void AddMidiVolumeEffects(Partition score, Portee staff, int objet, int64_t start, int64_t end, int channel) {
  MidiCurveEnvelope e{};
  if (!AnalyseNoteControllerCurve(kMidiKindController, kVolume, channel, start, end, kNoValue, &e)) return;
  int16_t& highest = gMidiReader.channels[channel].highestVolume;
  const int32_t rise = Audible(score, e.rise, start);
  const int32_t fall = Audible(score, e.fall, start);
  if (gMidiImportOptions.controllerCurves[kCurveVolume] || e.maximum == e.minimum || (!rise && !fall)) {
    if (e.maximum > highest) highest = e.maximum;
    if (gMidiImportOptions.controllerCurves[kCurveVolume]) return;
  } else {
    const int kind = rise && fall ? 43 : rise ? 57 : 58;
    if (ParamEffet* r = EffetAfterSymbol(staff, objet, kind, kSwellPlacement)) {
      r->swellOn = 1;
      r->swell[0] = To16(MidiDurationToCentiseconds(score, rise, start));
      r->swell[1] = To16(MidiDurationToCentiseconds(score, fall, start));
      r->swell[2] = Percent(e.firstValue);
      r->swell[3] = Percent(e.maximum);
      r->swell[4] = Percent(e.lastValue);
    }
  }
  MidiCurveEnvelope t{};
  if (!AnalyseNoteControllerCurve(kMidiKindController, kExpression, channel, start, end, kFullVolume, &t) ||
      t.maximum == t.minimum || t.period <= 0)
    return;
  ParamEffet* r = EffetAfterSymbol(staff, objet, 21, kVibratoPlacement);
  if (!r) return;
  r->modulationB[0] = To16(MidiDurationToCentiseconds(score, t.delay, start));
  r->modulationB[1] = To16(MidiDurationToCentiseconds(score, t.rise, start));
  r->modulationB[2] = To16(MidiDurationToCentiseconds(score, t.period, start));
  r->modulationB[3] = To16(t.maximum - t.minimum);
}

struct ParamCurveKind {
  uint32_t key;
  ControllerOption option;
  int16_t kind;
  int16_t number;
  int offset;
  int scale;
};
constexpr uint32_t Code(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}
constexpr ParamCurveKind kParamCurveKinds[] = {
    {Code("Volu"), kCurveVolume, kMidiKindController, kVolume, 0, kFullVolume},
    {Code("Ster"), kCurvePan, kMidiKindController, 10, 0, 127},
    {Code("Freq"), kCurveBend, kMidiKindPitchBend, 0, 500, 16384},
    {Code("Revp"), kCurveReverb, kMidiKindController, 91, 0, 127},
    {Code("Flap"), kCurveChorus, kMidiKindController, 93, 0, 127},
};

// No fixed level is set where a curve drives the channel.
void MarkChannelDriven(ControllerOption option, int channel) {
  MidiImportChannel& c = gMidiReader.channels[channel];
  if (option == kCurveVolume) c.highestVolume = kMidiNone;
  if (option == kCurvePan) c.pan = kMidiNone;
  if (option == kCurveReverb) c.reverb = kMidiNone;
  if (option == kCurveChorus) c.chorus = kMidiNone;
}

void BuildMidiParamCurve(Partition score, const ParamCurveKind& k) {
  const int bars = UpdateMesureCount(score, true);
  const int64_t division = gMidiReader.division > 0 ? gMidiReader.division : 96;
  const bool bend = k.kind == kMidiKindPitchBend;
  const int32_t holdGap = Round((bend ? 40320.0f : 403200.0f) / static_cast<float>(division));
  const int jump = 10000 / k.scale;
  for (const MidiControllerCurve& c : gMidiReader.controllers) {
    if (c.kind != k.kind || c.number != k.number || c.channel < 0 || c.channel > 15) continue;
    if (bend ? std::none_of(c.points.begin(), c.points.end(), [](const MidiCurvePoint& p) { return p.value != 0; })
             : c.points.size() <= 1)
      continue;
    MarkChannelDriven(k.option, c.channel);
    std::vector<Portee> staves;
    for (int s = 0; s < (*score)->porteeCount; ++s) {
      const ScoreInstrument* r = GetScoreInstrument(score, (*(*score)->portees[s])->instrument);
      if (r && r->used && r->channel == c.channel) staves.push_back((*score)->portees[s]);
    }
    int previous = 0;
    int32_t previousTick = 0;
    for (size_t i = 0; i < c.points.size(); ++i) {
      const int32_t tick = MidiTicksToTicks(c.points[i].time);
      int value = c.points[i].value * 1000 / k.scale + k.offset;
      if (bend) {
        const int range = ValueAt(kMidiKindRegistered, kBendRange, c.channel, c.points[i].time, 256);
        value = static_cast<int>((static_cast<float>(value - 500) * range / 64000.0f + 24.0f) * 1000.0f / 48.0f);
      }
      const bool step = i > 0 && std::abs(value - previous) > jump && tick - previousTick > holdGap;
      for (Portee staff : staves) {
        if (step) AddParamCurvePoint(staff, k.key, tick - 1, previous);
        AddParamCurvePoint(staff, k.key, tick, value);
      }
      previous = value;
      previousTick = tick;
    }
    for (Portee staff : staves) AddParamCurvePoint(staff, k.key, GetMesureStartTime(score, bars), previous);
  }
}

}  // namespace

void RecordMidiController(int kind, int channel, int number, int value, int64_t time) {
  if (channel < 0 || channel > 15) return;
  MidiControllerCurve* c = FindCurve(kind, channel, number);
  if (!c) {
    gMidiReader.controllers.push_back(
        {static_cast<int16_t>(kind), static_cast<int16_t>(channel), static_cast<int16_t>(CurveNumber(kind, number)),
         127, 127, {}});
    c = &gMidiReader.controllers.back();
  }
  if (kind == kMidiKindController && number == kVolume) {
    c->volumeLevel = static_cast<int16_t>(value);
    value *= c->expressionLevel;
  } else if (kind == kMidiKindController && number == kExpression) {
    c->expressionLevel = static_cast<int16_t>(value);
    value *= c->volumeLevel;
  }
  const int32_t t = static_cast<int32_t>(std::clamp<int64_t>(time, 0, INT32_MAX));
  if (!c->points.empty() && c->points.back().time == t)
    c->points.back().value = To16(value);
  else
    c->points.push_back({t, To16(value)});
}

std::vector<MidiCurvePoint> GetMidiControllerSegment(int kind, int number, int64_t start, int64_t end, int channel,
                                                     int fallback) {
  std::vector<MidiCurvePoint> out;
  const int32_t from = static_cast<int32_t>(std::clamp<int64_t>(start, 0, INT32_MAX));
  const MidiControllerCurve* c = FindCurve(kind, channel, number);
  if (!c) {
    if (fallback != kNoValue) out.push_back({from, To16(fallback)});
    return out;
  }
  const std::vector<MidiCurvePoint>& p = c->points;
  auto before = [](const MidiCurvePoint& q, int64_t t) { return q.time < t; };
  const size_t h = std::lower_bound(p.begin(), p.end(), start, before) - p.begin();
  const size_t i = std::max(h, static_cast<size_t>(std::lower_bound(p.begin(), p.end(), end, before) - p.begin()));
  const bool atStart = h < p.size() && p[h].time == start;
  if (!atStart) {
    const int inForce = h > 0 ? p[h - 1].value : fallback;
    if (inForce != kNoValue) out.push_back({from, To16(inForce)});
  }
  out.insert(out.end(), p.begin() + static_cast<std::ptrdiff_t>(h), p.begin() + static_cast<std::ptrdiff_t>(i));
  if (!out.empty()) out[0].time = from;
  return out;
}

std::vector<int> FindCurveTurningPoints(const std::vector<int16_t>& v) {
  std::vector<int> turns;
  for (size_t j = 1; j + 1 < v.size(); ++j)
    if ((v[j] >= v[j - 1] && v[j + 1] < v[j]) || (v[j] < v[j - 1] && v[j + 1] >= v[j]))
      turns.push_back(static_cast<int>(j));
  return turns;
}

void SmoothVolumeCurve(const std::vector<MidiCurvePoint>& p, std::vector<int16_t>* values) {
  std::vector<int16_t>& v = *values;
  const std::vector<int> t = FindCurveTurningPoints(v);
  const size_t m = t.size();
  const size_t n = v.size();
  if (m <= 4) return;
  bool haveReference = false;
  int reference = 0;
  size_t segment = 0;
  for (size_t k = 0; k < m; ++k) {
    if (k + 1 < m && v[t[k]] < v[t[k + 1]]) ++k;
    if (!haveReference) {
      reference = v[t[k]];
      haveReference = true;
    }
    const size_t e = k + 1 == m ? n : static_cast<size_t>(t[k]);
    const int atEnd = k + 1 == m ? v[n - 1] : v[e];
    const int target = std::abs(atEnd - reference) >= kVolumeStep ? atEnd : reference;
    if (e > segment)
      DrawLine(p, &v, segment, e, static_cast<float>(reference), static_cast<float>(target), p[segment].time,
               p[e - 1].time);
    reference = target;
    segment = e;
  }
}

int16_t ExpressionToTremoloDepth(const std::vector<MidiCurvePoint>& p, std::vector<int16_t>* values) {
  std::vector<int16_t>& v = *values;
  const std::vector<int16_t> original = v;
  const std::vector<int> t = FindCurveTurningPoints(original);
  const size_t m = t.size();
  if (m <= 4) {
    std::fill(v.begin(), v.end(), 0);
    return -1;
  }
  size_t from = 0;
  int depth = 0;
  for (size_t k = 0; k + 1 < m;) {
    if (IsTop(original, t[k])) {
      ++k;
      continue;
    }
    const int bottom = original[t[k]];
    const int top = original[t[k + 1]];
    const int next = top == 0 ? (bottom == 0 ? 100 : 101) : 100 - Round(bottom * 100.0f / top);
    const size_t at = static_cast<size_t>(t[k]);
    DrawLine(p, &v, from, at, static_cast<float>(depth), static_cast<float>(next), p[from].time, p[at].time);
    from = at;
    depth = next;
    k += 2;
  }
  for (size_t k = from; k < v.size(); ++k) v[k] = To16(depth);
  return To16(Round(2.0f * static_cast<float>(int64_t{p[t[m - 1]].time} - p[t[0]].time) / static_cast<float>(m - 1)));
}

bool AnalyseNoteControllerCurve(int kind, int number, int channel, int64_t start, int64_t end, int fallback,
                                MidiCurveEnvelope* e) {
  const std::vector<MidiCurvePoint> p = GetMidiControllerSegment(kind, number, start, end, channel, fallback);
  if (p.empty()) return false;
  std::vector<int16_t> v(p.size());
  for (size_t k = 0; k < p.size(); ++k) v[k] = p[k].value;
  const int n = static_cast<int>(v.size());
  *e = MidiCurveEnvelope{};
  e->period = -1;
  if (kind == kMidiKindPitchBend) FlattenBendJitter(&v);
  if (kind == kMidiKindController && number == kVolume) SmoothVolumeCurve(p, &v);
  if (kind == kMidiKindController && number == kExpression) e->period = ExpressionToTremoloDepth(p, &v);
  int64_t first = end, last = 0;
  for (int k = 1; k < n; ++k)
    if (v[k] != 0) {
      first = std::min<int64_t>(first, p[k].time);
      last = std::max<int64_t>(last, p[k].time);
    }
  if (last < first) first = 0;
  e->firstChange = static_cast<int32_t>(std::clamp<int64_t>(first, 0, INT32_MAX));
  e->lastChange = static_cast<int32_t>(last);
  int q = 0;
  for (int k = 1; k < n; ++k)
    if (std::abs(v[k]) > std::abs(v[q])) q = k;
  e->peak = v[q];
  e->peakTime = static_cast<int32_t>(std::max<int64_t>(p[q].time, start));
  int run = q;
  while (run + 1 < n && v[run + 1] == v[q]) ++run;
  // Huge delta times put event times near the 32-bit limit: differences in 64 bits.
  e->plateau = run + 1 < n ? To32(int64_t{p[run + 1].time} - e->peakTime) : kHoldsToEnd;
  e->minimum = *std::min_element(v.begin(), v.end());
  e->maximum = *std::max_element(v.begin(), v.end());
  e->firstValue = v[0];
  e->lastValue = v[n - 1];
  int r = q;
  while (r > 0 && v[r - 1] != 0 && int64_t{v[r] - v[r - 1]} * e->peak >= 0) --r;
  int32_t rise = To32(int64_t{e->peakTime} - p[r].time);
  int32_t fall = 0;
  if (e->plateau < kHoldsToEnd) {
    int f = q;
    while (f + 1 < n && v[f] != 0 && int64_t{v[f + 1] - v[f]} * e->peak <= 0) ++f;
    fall = To32(int64_t{p[f].time} - e->plateau - e->peakTime);
  }
  e->fall = std::max(fall, 0);
  e->delay = To16(int64_t{e->peakTime} - To16(rise) - start);
  e->rise = std::max<int16_t>(To16(rise), 0);
  return true;
}

void ApplyMidiControllersToNote(Partition score, Portee staff, int objet, int64_t start, int64_t end, int channel) {
  if (!gMidiImportOptions.importControllers || channel < 0 || channel > 15 || !staff || objet < 0 ||
      objet >= (*staff)->objectCount)
    return;
  const int tuning = ValueAt(kMidiKindRegistered, kCoarseTuning, channel, start, 8192);
  PorteeObjet& o = Objets(staff)[objet];
  // A tuning that would take the note out of the keyboard stops at its end.
  if (tuning != 8192 && o.pitch >= 0) o.pitch = static_cast<int8_t>(std::clamp(o.pitch + (tuning - 8192) / 128, 0, 127));
  if (!gMidiImportOptions.controllerCurves[kCurveBend]) AddMidiBendEffect(score, staff, objet, start, end, channel);
  AddMidiModulationEffect(score, staff, objet, start, end, channel);
  AddMidiVolumeEffects(score, staff, objet, start, end, channel);
}

void BuildMidiParamCurves(Partition score) {
  for (const ParamCurveKind& k : kParamCurveKinds)
    if (gMidiImportOptions.controllerCurves[k.option]) BuildMidiParamCurve(score, k);
  SimplifyAllCurves(score);
  ResetPorteeParamCurves(score);
}

void FreeMidiControllers() {
  gMidiReader.controllers.clear();
  gMidiReader.controllers.shrink_to_fit();
}
