#include "audio/instruments/virtual/string_excitation.h"

#include <cmath>
#include <cstring>

#include "toolbox/core/memory.h"

namespace {

constexpr float kTwoPi = 3.1415936f * 2.0f;
constexpr float kMicrophoneClearance = 2.0f;  // centimetres
constexpr float kMicrophoneStep = 2.1f;
constexpr int kMostPushes = 64;

// A body table read at a fractional bin, `outside` beyond its last pair.
float TableAt(const float* table, int32_t n, double q, float outside) {
  if (!(q >= 0.0) || q >= static_cast<double>(n - 2)) return outside;
  const auto i = static_cast<int32_t>(q);
  return table[i] + static_cast<float>(q - i) * (table[i + 1] - table[i]);
}

// The table length of a fret: four periods, a 16-bit count.
int32_t FretTableLength(float rate, float frequency) {
  const double length = static_cast<double>(rate) * 4.0 / frequency;
  if (!(length >= 0.0)) return 0;
  return length < 65535.0 ? static_cast<int32_t>(length) : 65535;
}

void BuildFretTables(const VirtualString* s, const BodyModel* body, float e, Wavetable* tables) {
  const float rate = body->preparedRate;
  const int32_t L = FretTableLength(rate, e);
  const int32_t n = body->tableSize;
  const bool hasTables = n > 0 && body->gainTable && body->envelopeTable;
  float d = 1.0f;
  if (hasTables) {
    d = TableAt(body->envelopeTable, n, (2.0 * n - 2) * e / 44100.0, 1.0f);
    if (d == 0.0f) d = 1.0f;
  }
  float spectrum[kTableHarmonics + 1] = {};
  float total = 0.0f;
  for (int h = 1; h <= kTableHarmonics; ++h) {
    const float g = s->harmotable[h <= kHarmonics ? h - 1 : kHarmonics - 1];
    const float b = hasTables ? TableAt(body->gainTable, n, (2.0 * n - 2) * h * e / 44100.0, 0.0f) : 1.0f;
    spectrum[h] = g * b / d;
    total += spectrum[h];
  }
  for (int k = 0; k < kHarmonicTablesPerFret; ++k) {
    Wavetable& table = tables[k];
    table.length = L;
    table.samples = L > 0 ? reinterpret_cast<float*>(NewPtrClear(static_cast<Size>(L * sizeof(float)))) : nullptr;
    if (!table.samples) {
      if (L > 0) ReportMemError();
      continue;
    }
    const float rolloff = static_cast<float>(k) * 0.1f;
    float t = 1.0f;
    for (int h = 1; h <= kTableHarmonics && static_cast<float>(h) * e < rate * 0.5f && t > 0.001f; ++h) {
      const float w = static_cast<float>(h) * kTwoPi / (static_cast<float>(L) * 0.25f);
      const float a = spectrum[h] * t;
      if (a != 0.0f) {
        float p = 0.0f;
        for (int32_t i = 0; i < L; ++i) {
          table.samples[i] += a * std::sin(p);
          p += w;
        }
      }
      t *= rolloff;
    }
    if (total != 0.0f) {
      for (int32_t i = 0; i < L; ++i) table.samples[i] /= total;
    }
  }
}

// The fret whose position is closest to the sounding ratio, the first on
// ties.
int NearestFret(const VirtualString* s) {
  if (s->nbfrets <= 0 || !s->frets || !(s->openHalfPeriod > 0.0f)) return 0;
  const float ratio = s->targetHalfPeriod / s->openHalfPeriod;
  int best = 0;
  for (int i = 1; i < s->nbfrets; ++i) {
    if (std::fabs(s->frets[i] - ratio) < std::fabs(s->frets[best] - ratio)) best = i;
  }
  return best;
}

Wavetable HarmonicTable(const VirtualString* s, int fret, int k) {
  if (!s->harmonicTables || fret < 0 || fret >= s->nbfrets || k < 0 || k >= kHarmonicTablesPerFret)
    return Wavetable{0, nullptr};
  return s->harmonicTables[fret * kHarmonicTablesPerFret + k];
}

// A sample count from a strum value a preset may make huge.
int32_t SampleCount(float v) {
  if (!(v > 0.0f)) return 0;
  return v < 2e9f ? static_cast<int32_t>(v) : 2000000000;
}

// Counts, hold and fall of a component lasting `length` samples, holding
// `sustain` of it.
void ShapeComponent(ExcitationComponent* c, float length, float sustain) {
  c->count = SampleCount(length);
  c->hold = SampleCount(sustain * length);
  const float fall = (1.0f - sustain) * length;
  c->step = sustain < 1.0f && fall > 0.0f ? 1.0f / fall : 1.0f;
  c->envelope = 1.0f;
  c->index = 0;
}

float Clamp01(float v) {
  if (!(v > 0.0f)) return 0.0f;
  return v < 1.0f ? v : 1.0f;
}

float Root(float v) { return v > 0.0f ? std::sqrt(v) : 0.0f; }

bool NearAny(const float* positions, int count, float x, float* found) {
  for (int i = 0; i < count; ++i) {
    if (std::fabs(x - positions[i]) < kMicrophoneClearance) {
      *found = positions[i];
      return true;
    }
  }
  return false;
}

// From p, steps of 2.1 cm in one direction until no microphone is near.
float ClearOfMicrophones(const float* positions, int count, float p, float direction) {
  float x = p + direction * kMicrophoneStep;
  float q = 0.0f;
  for (int pushes = 0; pushes < kMostPushes && NearAny(positions, count, x, &q); ++pushes)
    x = q + direction * kMicrophoneStep;
  return x;
}

}  // namespace

void BuildHarmonicTables(VirtualString* s, const BodyModel* body) {
  FreeHarmonicTables(s);
  // A string set up without a loop never sounds: its tables would be
  // built for nothing (and a very low one's would be long to build).
  if (s->nbfrets <= 0 || !s->frets || !s->loopA) return;
  const auto count = static_cast<size_t>(s->nbfrets) * kHarmonicTablesPerFret;
  s->harmonicTables = reinterpret_cast<Wavetable*>(NewPtrClear(static_cast<Size>(count * sizeof(Wavetable))));
  if (!s->harmonicTables) {
    ReportMemError();
    return;
  }
  for (int f = 0; f < s->nbfrets; ++f) {
    const float e = s->emptyfreq / s->frets[f];
    if (!(e > 0.0f) || !std::isfinite(e)) continue;
    BuildFretTables(s, body, e, &s->harmonicTables[f * kHarmonicTablesPerFret]);
  }
}

void FreeHarmonicTables(VirtualString* s) {
  // The components may be playing these tables.
  std::memset(s->components, 0, sizeof s->components);
  if (!s->harmonicTables) return;
  for (int i = 0; i < s->nbfrets * kHarmonicTablesPerFret; ++i) {
    if (s->harmonicTables[i].samples) DisposePtr(s->harmonicTables[i].samples);
  }
  DisposePtr(s->harmonicTables);
  s->harmonicTables = nullptr;
}

float StrumDistance(const PlayingModel& working, float strength, int fret, int nbfrets) {
  const float W = working.strumMaxDistance, Y = working.strumMinDistance;
  float hi, lo;
  if (strength < 0.5f) {
    hi = W;
    lo = (W - Y) * (0.5f - strength) + Y;
  } else {
    hi = W - (W - Y) * (strength - 0.5f);
    lo = Y;
  }
  const float along = nbfrets > 0 ? static_cast<float>(fret) / static_cast<float>(nbfrets) : 0.0f;
  return hi - (hi - lo) * along;
}

float AdjustPluckPosition(const VirtualInstrument* instrument, int index, float x) {
  if (!instrument || !instrument->strings || index < 0 || index >= instrument->nbStrings) return x;
  const VirtualString* s = instrument->strings[index];
  if (!s) return x;
  float positions[kMicrophoneRows];
  int count = 0;
  for (const MicrophoneRow row : instrument->micRows) {
    if (row && row[0].volume > 0.0f) positions[count++] = row[0].position * s->lengthincm;
  }
  float p = 0.0f;
  if (!NearAny(positions, count, x, &p)) return x;
  const float up = ClearOfMicrophones(positions, count, p, 1.0f);
  const float down = ClearOfMicrophones(positions, count, p, -1.0f);
  // Without frets the whole string is free.
  const float last = s->nbfrets > 0 && s->frets ? s->frets[s->nbfrets - 1] : 1.0f;
  if (up < last * s->lengthincm && std::fabs(down - x) > std::fabs(up - x)) return up;
  return down > 0.0f ? down : x;
}

void ExciteString(VirtualInstrument* instrument, VirtualString* s, float w, float o, float x) {
  const StrumTable* strum = instrument->working.strumTable ? instrument->working.strumTable
                                                           : instrument->playing.strumTable;
  if (!strum) return;
  o = Clamp01(o);
  x = Clamp01(x);
  const float* E = strum->levels[static_cast<int>(o * 127.0f)].values;
  const float prelength = E[0], preimpulseratio = E[1], prevolume = E[2], bodyharmotilt = E[3], harmopower = E[4],
              harmolen = E[5], harmosustainratio = E[6], randompower = E[7], randomlen = E[8],
              randomsustainratio = E[9];

  // The pluck lies on the string, whatever the distance asked.
  float pluck = s->lengthincm > 0.0f ? s->openHalfPeriod * w / s->lengthincm : 1.0f;
  if (!(pluck >= 0.0f)) pluck = pluck < 0.0f ? 0.0f : 1.0f;
  if (pluck > 2.0f * s->openHalfPeriod) pluck = 2.0f * s->openHalfPeriod;
  s->pluckPosition = pluck;

  const int fret = NearestFret(s);
  const float periods = static_cast<float>(HarmonicTable(s, fret, 0).length) * 0.25f;
  const float Lh = periods * harmolen;
  const BodyModel& body = instrument->body;
  const Wavetable impulse{body.impulse ? body.impulseLength : 0, body.impulse};
  ExcitationComponent* c = s->components;

  ExcitationComponent& pre = c[kPreComponent];
  ExcitationComponent& h1 = c[kHarmonic1Component];
  ExcitationComponent& h2 = c[kHarmonic2Component];
  ExcitationComponent& noise = c[kNoiseComponent];
  ShapeComponent(&h1, Lh, harmosustainratio);
  ShapeComponent(&h2, Lh, harmosustainratio);

  if (x == 0.0f) {
    const float rate = s->sampleRate != 0.0f ? s->sampleRate : 44100.0f;
    const float P = prelength * rate * 0.001f;
    pre = ExcitationComponent{};
    // A burst with nothing to play would hold back the other components.
    if (P != 0.0f && preimpulseratio != 0.0f && prevolume > 0.0f && impulse.samples) {
      pre.count = SampleCount(P);
      pre.step = 1.0f / (P * preimpulseratio);
      pre.envelope = P < 0.0f ? 0.001f : 1.0f;
    }
    pre.amplitude = prevolume;
    pre.table = impulse;
    pre.index = body.impulseOnset;

    const float H = std::pow(Clamp01(bodyharmotilt), 0.9f) * 10.0f;
    const int j = static_cast<int>(H);
    const float f = H - static_cast<float>(j);
    const float G = Root(harmopower);
    h1.amplitude = (1.0f - f) * G;
    h1.table = h1.amplitude != 0.0f ? HarmonicTable(s, fret, j) : Wavetable{0, nullptr};
    h2.amplitude = f * G;
    h2.table = h2.amplitude != 0.0f ? HarmonicTable(s, fret, j + 1) : Wavetable{0, nullptr};

    noise = ExcitationComponent{};
    if (randompower != 0.0f) {
      ShapeComponent(&noise, periods * randomlen, randomsustainratio);
      noise.amplitude = Root(randompower);
      noise.table = impulse;
      noise.index = body.impulseOnset;
    }
  } else {
    pre = ExcitationComponent{};
    pre.amplitude = prevolume;
    pre.table = impulse;
    h1.amplitude = Root(o) * (1.0f - x);
    h1.table = HarmonicTable(s, fret, kHarmonicTablesPerFret - 1);
    // Harmonic 2 stays out of a slap.
    h2.count = 0;
    h2.amplitude = 0.0f;
    h2.table = Wavetable{0, nullptr};
    noise = ExcitationComponent{};
    const Wavetable slap{body.slapTable ? body.slapLength : 0, body.slapTable};
    int32_t size = instrument->working.slapsize;
    if (size > slap.length) size = slap.length;
    noise.count = noise.hold = size > 0 ? size : 0;
    noise.step = 1.0f;
    noise.envelope = noise.amplitude = o * x;
    noise.table = slap;
  }
  if (s->stepCounter >= 0) s->stepCounter = 0;
}
