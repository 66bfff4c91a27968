/*
 * Turns an instrument body's few settings into the tables that shape its sound. PrepareBody leads:
 * for a simplified body it reads a stored spectrum and derives a five-point equalizer, then
 * samples BodyGainAt into a normalized gain table and its envelope. BuildBodyImpulse turns that
 * gain into a time signal with pseudo-random phases. BuildSlapTable comes after it, as it reads
 * the impulse and draws on from the same generator. The body owns the tables, and FreeBodyTables
 * releases them.
 */
#include "audio/instruments/virtual/body_model.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/instruments/virtual/chunk_files.h"
#include "audio/instruments/virtual/spectral_transforms.h"
#include "audio/instruments/virtual/virtual_instrument_chunks.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/program_folders.h"

namespace {

constexpr float kPi = 3.1415926535f;
constexpr float kNyquist = 22050.0f;

// Our own 32-bit generator, the same on every system: the impulse seeds it
// and the slap table, built next, goes on drawing from it.
uint32_t gBodyRandom = kBodyRandomSeed;

// The product wraps at 32 bits by design. The answer is bits 16 to 30, so 0 to 32767;
// BodyRandomFraction keeps the lower 14 of them and stays just below 1.
int32_t NextBodyRandom() {
  gBodyRandom = gBodyRandom * 1103515245u + 12345u;
  return static_cast<int32_t>((gBodyRandom >> 16) & 0x7FFF);
}

// A draw in 0 .. 1.
float BodyRandomFraction() { return static_cast<float>(NextBodyRandom() & 0x3FFF) * 2.0f / 32768.0f; }

// The values start at zero; a failure is reported here, so callers only pass it on.
float* NewFloats(int32_t n) {
  auto* p = reinterpret_cast<float*>(NewPtrClear(static_cast<Size>(n * static_cast<int32_t>(sizeof(float)))));
  if (!p) ReportMemError();
  return p;
}

void Free(float*& p) {
  if (p) DisposePtr(p);
  p = nullptr;
}

float Limit(float v, float low, float high) { return v < low ? low : v > high ? high : v; }

// The stored spectrum, when the body has one to use.
bool HasSpectrum(const BodyModel* body) { return body->IRSpectrumsize > 0 && body->IRSpectrum; }

// The spectrum file's whole bytes, read in the "Bodies" folder.
Handle ReadBodySpectrumFile(const char* name) {
  if (gProgramFolders.guitars == 0) return nullptr;
  char fileName[1100];
  std::snprintf(fileName, sizeof fileName, "%s_IR.dat", name);
  PushPath();
  Handle bytes = nullptr;
  if (SetCurrentFolderID(gProgramFolders.guitars) == noErr &&
      SetCurrentFolderName(kLayerVolume, gProgramFolders.guitars, "Bodies") == noErr)
    bytes = ReadFileToHandle(fileName);
  PopPath();
  return bytes;
}

}  // namespace

bool VIBodyApplyStdParams(BodyModel* body) {
  // The old spectrum goes first, so a failure below leaves the body without one rather than with
  // another body's.
  Free(body->IRSpectrum);
  body->IRSpectrumsize = 0;
  // The name comes from a preset: it names a file in the folder, never a
  // path elsewhere.
  if (body->name[0] == 0 || std::strpbrk(body->name, "/\\")) return false;
  Handle file = ReadBodySpectrumFile(body->name);
  if (!file) return false;
  // The buffer only points into the handle, which therefore has to live until the chunk is read.
  const ChunkBuffer buffer{reinterpret_cast<const uint8_t*>(*file), static_cast<size_t>(GetHandleSize(file))};
  const bool read = ReadSpecChunk(buffer, 0, body);
  DisposeHandleGuarded(file);
  if (!read) return false;
  // PrepareBody sizes its tables by this number alone, so it must not stay set without data.
  if (!body->IRSpectrum) body->IRSpectrumsize = 0;

  // Scale 1 and thickness 1 give f = 0.5, which puts the second equalizer point at 1 / 0.125 + 70
  // = 78 Hz. With an aperture of 1 its gain is 0.625 - 0.25 * 0.5 = 0.5.
  const float f = std::fmin(body->scale * body->thickness * 0.5f, 1.0f);
  body->IRSharpness = (body->thickness - 1.0f) * 0.1f + 1.0f;
  const float aperture = body->apertureScale;
  // Stays 0 for the other aperture types, which are reported but still get an equalizer.
  float apertureGain = 0.0f;
  if (body->apertureType == 0)
    apertureGain = aperture * 0.5f;
  else if (body->apertureType == 1)
    apertureGain = aperture * 0.6666667f;
  else
    ReportErrorAlert("VIBodyApplyStdParams : VI_OUVERTURE_NONE non traite");
  const float points[5][2] = {
      {0.0f, 0.0f},
      {std::fmin(1.0f / (f * f * f) + 70.0f, 900.0f),
       Limit(0.625f - (1.0f - f) * (1.0f - f) * (1.0f - aperture * 0.5f), 0.0f, 1.0f)},
      {body->apertureType == 0 ? 1000.0f : 5000.0f, Limit(apertureGain, 0.0f, 1.0f)},
      {15000.0f, Limit(aperture * aperture * 0.5f, 0.0f, 1.0f)},
      {22000.0f, 0.0f},
  };
  // Five pairs of frequency and gain. BodyGainAt needs them in rising frequency, which is why the
  // second point is held to 900 Hz, below the third at 1000 or 5000.
  float* equalizer = NewFloats(10);
  if (!equalizer) return false;
  std::memcpy(equalizer, points, sizeof points);
  // The old equalizer is freed only once the new one exists, so a failed allocation leaves it
  // usable.
  Free(body->equalizer);
  body->equalizer = equalizer;
  body->nbeq = 5;
  return true;
}

// Interpolates the equalizer linearly, raises the result to the fifth power and multiplies it by
// the stored spectrum, if any. Between (0 Hz, 0) and (78 Hz, 0.5), 39 Hz gives 0.25 and so about
// 0.001. Without an equalizer the gain is 0 everywhere.
float BodyGainAt(const BodyModel* body, float frequency) {
  // The last point passed and the next one, from (0 Hz, 0) to (22050 Hz, 0).
  float f0 = 0.0f, g0 = 0.0f, f1 = kNyquist, g1 = 0.0f;
  bool past = true;
  for (int i = 0; body->equalizer && i < body->nbeq; ++i) {
    const float f = body->equalizer[2 * i], g = body->equalizer[2 * i + 1];
    if (frequency < f) {
      f1 = f;
      g1 = g;
      past = false;
      break;
    }
    f0 = f;
    g0 = g;
  }
  float g;
  if (past && frequency >= kNyquist)
    g = 0.0f;
  else if (f1 > f0)
    g = g0 + (g1 - g0) * (frequency - f0) / (f1 - f0);
  else
    g = g1;
  const float g5 = g * g * g * g * g;
  if (!HasSpectrum(body)) return g5;

  const int32_t m = body->IRSpectrumsize;
  // Rounds to the nearest spectrum value, the inverse of the spacing PrepareBody uses: with 1025
  // values 1000 Hz gives 46.9 and reads value 46, and 22050 Hz reads the last.
  const double place = (2.0 * m - 2.0) * frequency / 44100.0 + 0.5;
  int32_t i = place > 0.0 ? (place < m - 1 ? static_cast<int32_t>(place) : m - 1) : 0;
  if (i < 0) i = 0;
  const float sharpness = body->IRSharpness;
  // Sharpness bends the spectrum through an exponent: 0.9 gives 0.81, 1 leaves it as stored, 1.21
  // gives 1.1.
  const float x = sharpness <= 1.0f ? sharpness * sharpness : std::sqrt(sharpness);
  return std::pow(body->IRSpectrum[i], x) * g5;
}

bool PrepareBody(BodyModel* body) {
  Free(body->gainTable);
  Free(body->envelopeTable);
  // Zero until both tables exist, so no early return leaves a size without tables.
  body->tableSize = 0;
  const float rate = body->preparedRate;
  // Put as a negated range so that NaN is refused as well.
  if (!(rate > 0.0f && rate <= kHighestBodyRate)) {
    ReportErrorAlert("The instrument body cannot be prepared for a sample rate of %g Hz", static_cast<double>(rate));
    return false;
  }
  // A body whose spectrum cannot be used goes on as an ordinary one, with the equalizer it already
  // has.
  if (body->isSimplifiedBody && !VIBodyApplyStdParams(body)) body->isSimplifiedBody = 0;

  const int32_t n = body->IRSpectrumsize > 0 ? body->IRSpectrumsize : kDefaultBodyTableSize;
  // A transform of 2^k points has 2^(k-1) + 1 bins, 1025 for k = 11, so this is the most the
  // largest transform can take.
  if (n > (int32_t{1} << (kLargestFftOrder - 1)) + 1) {
    ReportErrorAlert("The instrument body's spectrum of %d values is too large", static_cast<int>(n));
    return false;
  }
  body->gainTable = NewFloats(n);
  body->envelopeTable = NewFloats(n);
  if (!body->gainTable || !body->envelopeTable) {
    Free(body->gainTable);
    Free(body->envelopeTable);
    return false;
  }
  body->tableSize = n;
  float* gain = body->gainTable;
  float* envelope = body->envelopeTable;
  // The points of the full transform behind n bins. With n = 1025 the span is 2048 and the bins
  // lie about 21.5 Hz apart; a single bin gives 0, hence the test in the loop.
  const int32_t span = 2 * n - 2;
  for (int32_t i = 0; i < n; ++i)
    gain[i] = BodyGainAt(body, span > 0 ? static_cast<float>(i) * 44100.0f / static_cast<float>(span) : 0.0f);
  for (int32_t i = 0; i < n && i < 3; ++i) gain[i] = 0.0f;

  float highest = 0.0f;
  // Runs from the top down, so each envelope value is the highest gain at its frequency or above.
  // Gains 0.2, 0.5, 0.1 give 0.5, 0.5, 0.1, and after the division 1, 1, 0.2.
  for (int32_t i = n - 1; i >= 0; --i) {
    if (gain[i] > highest) highest = gain[i];
    envelope[i] = highest;
  }
  // A body without gain keeps its zeros instead of being divided by zero.
  if (highest != 0.0f) {
    for (int32_t i = 0; i < n; ++i) {
      gain[i] /= highest;
      envelope[i] /= highest;
    }
  }
  return BuildBodyImpulse(body);
}

bool BuildBodyImpulse(BodyModel* body) {
  Free(body->impulse);
  body->impulseLength = 0;
  body->impulseOnset = 0;
  body->impulsePeak = 0;
  const int32_t n = body->tableSize;
  // No table means no impulse, which is not a failure.
  if (n <= 0 || !body->gainTable) return true;
  const float rate = body->preparedRate;
  if (!(rate > 0.0f && rate <= kHighestBodyRate)) return false;

  const int32_t size = 2 * n - 2;
  // Ends as the whole part of the base-2 logarithm of size: 2048 gives 11.
  int k = 0;
  for (int32_t halved = size; halved >= 2; halved /= 2) ++k;
  if (k > kLargestFftOrder) return false;

  float* phases = NewFloats(n);
  float* signal = NewFloats(size > (int32_t{1} << k) ? size : int32_t{1} << k);
  bool built = phases && signal;
  if (built) {
    // Seeded anew each time, so the same body always gets the same impulse.
    gBodyRandom = kBodyRandomSeed;
    for (int32_t i = 0; i < n; ++i) phases[i] = BodyRandomFraction() * 2.0f * kPi;
    built = InverseSpectrum(phases, body->gainTable, k, signal);
  }
  // Half the signal's duration, counted at the output rate: 2048 points give 1024 at 44100 Hz and
  // 1114 at 48000 Hz.
  const auto length = static_cast<int32_t>(static_cast<double>(size) * rate / 88200.0);
  if (built && length > 0) {
    float* impulse = NewFloats(length);
    built = impulse != nullptr;
    for (int32_t i = 0; built && i < length; ++i) {
      const int32_t step = rate == 44100.0f ? i : static_cast<int32_t>(static_cast<double>(i) * 44100.0 / rate);
      // Starts a quarter in, so the impulse is the middle half of the signal: points 512 to 1535
      // of 2048.
      const int32_t at = size / 4 + step;
      impulse[i] = at < size ? signal[at] : 0.0f;
    }
    if (built) {
      body->impulse = impulse;
      body->impulseLength = length;
    }
  }
  Free(phases);
  Free(signal);
  if (!built) return false;

  float* impulse = body->impulse;
  int32_t peak = 0;
  float highest = 0.0f;
  // The peak is sought in the first half only. With length 0 the impulse is null, and this test
  // keeps it from being read.
  if (length / 2 >= 2) {
    for (int32_t i = 0; i <= length / 2 - 2; ++i) {
      if (std::fabs(impulse[i]) > highest) {
        highest = std::fabs(impulse[i]);
        peak = i;
      }
    }
  }
  // Brings the peak to 1 or -1; points in the second half may still exceed it.
  if (highest > 0.0f)
    for (int32_t i = 0; i < length; ++i) impulse[i] /= highest;
  // The pre and noise components start at the last sign change before the
  // peak, never before the impulse.
  int32_t onset = 0;
  for (int32_t i = peak - 1; i >= 1; --i) {
    // A product of zero or less means the sign differs from the peak's or the point is zero.
    if (impulse[i] * impulse[peak] <= 0.0f) {
      onset = i;
      break;
    }
  }
  body->impulsePeak = peak;
  body->impulseOnset = onset;
  return true;
}

bool BuildSlapTable(VirtualInstrument* instrument) {
  BodyModel& body = instrument->body;
  const PlayingModel& play = instrument->playing;
  Free(body.slapTable);
  body.slapLength = 0;
  int32_t count = static_cast<int16_t>(play.slapsize);
  // The table reads the impulse at its own index.
  if (count > body.impulseLength) count = body.impulseLength;
  // No slap asked for, or no impulse to read, leaves the body without a table and still succeeds.
  if (count <= 0 || !body.impulse) return true;
  float* slap = NewFloats(count);
  if (!slap) return false;
  const auto total = static_cast<float>(count);
  for (int32_t i = 0; i < count; ++i) {
    const auto at = static_cast<float>(i);
    const float r = BodyRandomFraction();
    // Three parts add up: a sine arch shifted by the sharpness, the impulse fading in from 0
    // towards twice its size, and noise fading out. Halfway through, the impulse counts once and
    // the noise at half the sharpness.
    slap[i] = std::sin(at * 3.1415f / total + play.slapsharpness * 3.1415f * 0.5f) * play.slappower +
              body.impulse[i] * 2.0f * at / total + (1.0f / total) * r * play.slapsharpness * (total - at);
  }
  body.slapTable = slap;
  body.slapLength = count;
  return true;
}

// tableSize, nbeq and IRSpectrumsize keep their values, so a reader has to test the pointers too,
// as BodyGainAt and BuildBodyImpulse do.
void FreeBodyTables(BodyModel* body) {
  Free(body->IRSpectrum);
  Free(body->equalizer);
  Free(body->gainTable);
  Free(body->envelopeTable);
  Free(body->impulse);
  Free(body->slapTable);
  body->impulseLength = 0;
  body->slapLength = 0;
}
