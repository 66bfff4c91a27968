// The plectrum attack set, an instrument's attack slots and its golpe
// samples filtered by its body.
#include "audio/instruments/virtual/attack_samples.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/instruments/virtual/spectral_transforms.h"
#include "audio/instruments/virtual/wav_files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/program_folders.h"

namespace {

// Owned handles; entry n holds "n.wav" at gAttackRate.
std::vector<Handle> gAttackSamples;
int32_t gAttackRate = 0;
// Also true after a search that found nothing, so a missing folder is not looked for again at each
// pluck.
bool gAttackLoaded = false;

// The body filter: frames of 1024 samples every 128, through a curve of
// 513 bins and a triangular window around the frame's middle.
constexpr int kFilterOrder = 10;
constexpr int kFilterFrame = 1 << kFilterOrder;
constexpr int kFilterBins = kFilterFrame / 2 + 1;
constexpr int kFilterHop = 128;
// With this lead the window's values 384 to 640 land at j - 64 to j + 192.
constexpr int kFilterLead = 448;  // frame value k lands at j - 448 + k
// The window is 256 wide, twice the hop, so each frame's falling side overlaps the next one's
// rising side and the two weights add up to 1.
constexpr int kWindowStart = 384;
constexpr int kWindowMiddle = 512;
constexpr int kWindowEnd = 640;
constexpr float kBodyReferenceRate = 44100.0f;

// Null stands for no frames as well as for no memory, so callers sort out the empty case first.
int16_t* NewSamples(int32_t frames) {
  return frames > 0 ? reinterpret_cast<int16_t*>(NewPtr(static_cast<Size>(frames) * 2)) : nullptr;
}

// Clears the caller's pointer, so a second call does nothing.
void FreeSamples(int16_t*& samples) {
  if (samples) DisposePtr(reinterpret_cast<Ptr>(samples));
  samples = nullptr;
}

// The body's gain over 513 bins, its ends silenced, smoothed by a running
// five-point average.
std::vector<float> BodyCurve(const BodyModel& body) {
  std::vector<float> c(kFilterBins, 0.0f);
  // Without a gain table the curve stays at zero and the filtered samples come out silent.
  const int32_t n = body.gainTable ? body.tableSize : 0;
  for (int i = 1; i < kFilterBins && n > 0; ++i) {
    // Stretches the table over the 513 bins: with 1025 values, bin 256 reads value 511.
    const int64_t k = int64_t{n} * i / kFilterBins;
    c[static_cast<size_t>(i)] = body.gainTable[std::min<int64_t>(k, n - 1)];
  }
  c[0] = c[1] = 0.0f;
  c[510] = c[511] = c[512] = 0.0f;
  // The average runs in place and upwards, so the two lower values of each five are already
  // smoothed from the third step on. It writes bins 3 to 510; bin 2 keeps its raw gain.
  for (int p = 1; p <= 508; ++p) {
    const size_t q = static_cast<size_t>(p);
    c[q + 2] = (c[q] + c[q + 1] + c[q + 2] + c[q + 3] + c[q + 4]) * 0.2f;
  }
  return c;
}

std::vector<float> TriangleWindow() {
  std::vector<float> w(kFilterFrame, 0.0f);
  // Both sides are filled at once: i = 64 puts 0.5 at 448 and at 576.
  for (int i = 0; i <= kWindowMiddle - kWindowStart; ++i) {
    const float v = static_cast<float>(i) / static_cast<float>(kWindowMiddle - kWindowStart);
    w[static_cast<size_t>(kWindowStart + i)] = v;
    w[static_cast<size_t>(kWindowEnd - i)] = v;
  }
  return w;
}

// The golpe sample filtered by the curve; false without memory.
bool FilterSample(const GolpeSample& dry, const std::vector<float>& curve, const std::vector<float>& window,
                  float bodyRate, int16_t** filtered) {
  *filtered = nullptr;
  const int32_t frames = dry.frames;
  // An empty sample is no failure: its filtered pointer stays null and the caller goes on.
  if (frames <= 0 || !dry.samples) return true;
  int32_t peak = 0;
  // Widened to 32 bits before abs, since -32768 has no positive 16-bit counterpart.
  for (int32_t k = 0; k < frames; ++k) peak = std::max(peak, std::abs(int32_t{dry.samples[k]}));
  std::vector<float> accumulator(static_cast<size_t>(frames), 0.0f);
  std::vector<float> frame(kFilterFrame), magnitudes(kFilterBins), phases(kFilterBins);
  const int32_t rate = static_cast<int32_t>(bodyRate);
  for (int32_t j = 0; j < frames; j += kFilterHop) {
    for (int k = 0; k < kFilterFrame; ++k)
      frame[static_cast<size_t>(k)] = j + k < frames ? dry.samples[j + k] / 32768.0f : 0.0f;
    if (!ForwardSpectrum(frame.data(), kFilterOrder, kNoWindow, magnitudes.data(), phases.data())) return false;
    for (int k = 0; k < kFilterBins; ++k) {
      // The curve's bins are spaced for 44100 Hz, the frame's for the body's rate. At 48000 Hz bin
      // 100 therefore reads curve bin 108, and bins beyond the curve read its last value.
      const int64_t bin = bodyRate == kBodyReferenceRate ? k : std::min<int64_t>(int64_t{k} * rate / 44100, kFilterBins - 1);
      magnitudes[static_cast<size_t>(k)] *= curve[static_cast<size_t>(std::max<int64_t>(bin, 0))];
    }
    if (!InverseSpectrum(phases.data(), magnitudes.data(), kFilterOrder, frame.data())) return false;
    for (int k = 0; k < kFilterFrame; ++k) {
      const int64_t at = int64_t{j} - kFilterLead + k;
      // The lead puts part of the first frames before the sample and the last ones can run past
      // its end; those values are dropped. Point 0 gets nothing and stays silent.
      if (at >= 1 && at <= frames - 1) accumulator[static_cast<size_t>(at)] += frame[static_cast<size_t>(k)] * window[static_cast<size_t>(k)];
    }
  }
  // The filter changes the loudness, so the result is scaled until its highest point matches the
  // dry peak: a dry peak of 16384 gives about 16383.
  float top = 0.0f;
  for (float v : accumulator) top = std::max(top, std::fabs(v));
  int16_t* out = NewSamples(frames);
  if (!out) return false;
  // A silent result (a silent sample or a body without gain) stays silent.
  const double scale = top > 0.0f ? 32767.0 * (peak / 32768.0) / top : 0.0;
  for (int32_t k = 0; k < frames; ++k)
    out[k] = static_cast<int16_t>(std::clamp(static_cast<double>(accumulator[static_cast<size_t>(k)]) * scale, -32768.0, 32767.0));
  *filtered = out;
  return true;
}

}  // namespace

void LoadAttackSampleSet(int32_t rate) {
  if (gAttackLoaded && rate == gAttackRate) return;
  // The recordings were read for the old rate, so a new rate needs them all read again. Pointers
  // handed out by PickAttackSample end here.
  FreeAttackSampleSet();
  gAttackRate = rate;
  gAttackLoaded = true;
  if (gProgramFolders.guitars == 0) return;
  // The folder changes below move the current folder; the pair of PushPath and PopPath restores
  // it, and the early returns come before it.
  PushPath();
  if (SetCurrentFolderID(gProgramFolders.guitars) == noErr &&
      SetCurrentFolderName(kLayerVolume, gProgramFolders.guitars, "PlectrumHit") == noErr) {
    for (long n = 0;; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "%ld.wav", n);
      Handle sample = ReadWavFile(name, rate);
      if (!sample) break;
      gAttackSamples.push_back(sample);
    }
  }
  PopPath();
}

void FreeAttackSampleSet() {
  for (Handle h : gAttackSamples) DisposeHandle(h);
  gAttackSamples.clear();
  // With the flag cleared, the next load reads the files again even at the same rate.
  gAttackLoaded = false;
}

int32_t AttackSampleCount() { return static_cast<int32_t>(gAttackSamples.size()); }

// The samples still belong to the set: the pointer leads into the handle's block and must not be
// freed or kept past a reload.
const int16_t* PickAttackSample(float value, int32_t rate, float* level, int32_t* frames) {
  LoadAttackSampleSet(rate);
  *level = 0.0f;
  *frames = 0;
  const int32_t count = AttackSampleCount();
  if (count == 0) return nullptr;
  // Splits 0 .. 1 evenly over the set: with 5 recordings 0.5 gives 2.5 and picks index 2, while
  // 1.0 gives 5 and is held to index 4.
  const double x = static_cast<double>(count) * value;
  // NaN fails both tests and picks the first.
  const int32_t index = x >= count ? count - 1 : x > 0 ? static_cast<int32_t>(x) : 0;
  Handle h = gAttackSamples[static_cast<size_t>(index)];
  *level = value;
  *frames = static_cast<int32_t>(GetHandleSize(h) / 2);
  return reinterpret_cast<const int16_t*>(*h);
}

int32_t AllocStrumSlot(VirtualInstrument* instrument, int32_t kind, float level) {
  if (!instrument) return -1;
  AttackSlot* slots = instrument->attackSlots;
  int32_t chosen = -1;
  for (int32_t i = 0; i < kAttackSlots && chosen < 0; ++i)
    if (slots[i].state == kSlotFree) chosen = i;
  if (chosen < 0) {
    // All busy: the one furthest through its sample, the louder on a tie.
    chosen = 0;
    float best = 0.0f;
    for (int32_t i = 0; i < kAttackSlots; ++i) {
      // Progress counts in whole tenths, so a level below 1 decides only between slots in the same
      // tenth: 4500 of 9000 frames at level 0.8 scores 5.8. The 64-bit product keeps a long sample
      // from overflowing.
      const int32_t through = slots[i].frames > 0 ? static_cast<int32_t>(int64_t{slots[i].position} * 10 / slots[i].frames) : 0;
      const float score = static_cast<float>(through) + slots[i].level;
      if (score > best) {
        best = score;
        chosen = i;
      }
    }
  }
  AttackSlot& slot = slots[chosen];
  slot.state = kSlotTaken;
  // The table's order matters: where ranges overlap, the earlier entry wins.
  for (int32_t e = 0; e < GolpeSampleCount(); ++e) {
    const GolpeSample* g = GolpeSampleAt(e);
    if (g->kind != kind || !(g->lowest <= level && level <= g->highest)) continue;
    // The slot's kind is the index in the golpe table, not the kind asked for.
    slot.kind = static_cast<int16_t>(e);
    slot.position = 0;
    // Borrowed from the golpe table, so that table must outlive the slot's playing.
    slot.samples = g->samples;
    slot.frames = g->frames;
    slot.level = level;
    slot.state = kSlotPlaying;
    return chosen;
  }
  slot.state = kSlotFree;
  return -1;
}

// The body must be prepared first, since the filter reads its gain table and preparedRate.
bool BuildBodyAttackSamples(VirtualInstrument* instrument) {
  if (!instrument) return false;
  ResetAttackSlots(instrument);
  const int32_t count = GolpeSampleCount();
  if (count == 0) return true;
  auto* kinds = reinterpret_cast<AttackKind*>(NewPtrClear(static_cast<Size>(count) * static_cast<Size>(sizeof(AttackKind))));
  if (!kinds) return false;
  // Attached before the filtering, so that after a failure halfway ResetAttackSlots can still free
  // what was made.
  instrument->attackKinds = kinds;
  instrument->attackKindCount = count;
  for (int32_t i = 0; i < count; ++i) {
    kinds[i] = *GolpeSampleAt(i);
    // The copied entry points at the shared dry sample; left there, ResetAttackSlots would free
    // the golpe table's memory.
    kinds[i].samples = nullptr;
  }
  const std::vector<float> curve = BodyCurve(instrument->body);
  const std::vector<float> window = TriangleWindow();
  for (int32_t i = 0; i < count; ++i)
    if (!FilterSample(*GolpeSampleAt(i), curve, window, instrument->body.preparedRate, &kinds[i].samples)) return false;
  return true;
}

bool CopyAttackKinds(const VirtualInstrument* source, VirtualInstrument* copy) {
  if (!source || !copy) return false;
  for (AttackSlot& slot : copy->attackSlots) slot = AttackSlot{};
  // Dropped without being freed: a copy made from the source's bytes still points at the source's
  // table. A table of the copy's own must be released before this call.
  copy->attackKinds = nullptr;
  copy->attackKindCount = 0;
  if (source->attackKindCount <= 0 || !source->attackKinds) return true;
  auto* kinds = reinterpret_cast<AttackKind*>(
      NewPtrClear(static_cast<Size>(source->attackKindCount) * static_cast<Size>(sizeof(AttackKind))));
  if (!kinds) return false;
  copy->attackKinds = kinds;
  copy->attackKindCount = source->attackKindCount;
  for (int32_t i = 0; i < source->attackKindCount; ++i) {
    kinds[i] = source->attackKinds[i];
    // Cleared before any early exit, so the copy never frees the source's samples.
    kinds[i].samples = nullptr;
    // A negative count would turn into a huge size in memcpy; the entry stays without samples and
    // the others are still copied.
    if (source->attackKinds[i].frames < 0) {
      ReportErrorAlert("BlockMove negatif");
      continue;
    }
    if (!source->attackKinds[i].samples || source->attackKinds[i].frames == 0) continue;
    kinds[i].samples = NewSamples(source->attackKinds[i].frames);
    // The entries copied so far stay attached to the copy, for ResetAttackSlots to free.
    if (!kinds[i].samples) return false;
    std::memcpy(kinds[i].samples, source->attackKinds[i].samples, static_cast<size_t>(source->attackKinds[i].frames) * 2);
  }
  return true;
}

void ResetAttackSlots(VirtualInstrument* instrument) {
  if (!instrument) return;
  // The samples are freed before the table, which holds the only pointers to them.
  for (AttackSlot& slot : instrument->attackSlots) slot = AttackSlot{};
  for (int32_t i = 0; instrument->attackKinds && i < instrument->attackKindCount; ++i)
    FreeSamples(instrument->attackKinds[i].samples);
  if (instrument->attackKinds) DisposePtr(reinterpret_cast<Ptr>(instrument->attackKinds));
  instrument->attackKinds = nullptr;
  instrument->attackKindCount = 0;
}
