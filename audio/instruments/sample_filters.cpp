/*
 * Gives each playback sample of an instrument a low and a high filtered version, and caches them
 * in a file. WriteSampleTempFile empties both banks and tries to read that file; failing that, it
 * has ReplaceFileContents call FilterAndWrite, which filters slot by slot and writes as it goes.
 * ApplyInstrumentFilters takes one slot through FilterThroughPair, which converts the sample if
 * needed, runs FilterSampleData and converts back. The file has no slot numbers, so reader and
 * writer must skip the same slots. FilteredSamplePath names the file, from the loaded base or from
 * a serial it stores in the instrument.
 */
#include "audio/instruments/sample_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/instruments/sound_bank_files.h"
#include "audio/instruments/sound_samples.h"
#include "toolbox/core/events.h"
#include "toolbox/core/files.h"

namespace {

constexpr char kFileTag[4] = {'0', '0', '1', 'C'};
constexpr double kPlainRate = 44100;
// The constant the filter design has always used for pi.
constexpr double kFilterPi = 3.1416927;

// Last serial given out. Numbering starts at 1, because 0 in an instrument means it has none yet.
int32_t gLastSerial = 0;

// The filtered samples of a base's sound, in the base's cache folder.
void SoundCachePath(int16_t soundId, char* path, size_t capacity) {
  char stem[kBankFileNameSize];
  LoadedBaseStem(stem, sizeof stem);
  std::snprintf(path, capacity, "%s%s-%ld.tmp", gLoadedSoundBase.cacheFolder, stem, static_cast<long>(soundId));
}

bool FilterSwitchOn(const SampleSet& set) { return set.velocityLayering != 0; }
bool FilterOverride(const SampleSet& set) { return set.layerMode != 0; }

SampleFilterDefinition Definition(const SampleSet& set, int index) {
  const SampleSegment& segment = set.segments[index];
  SampleFilterDefinition d;
  d.highPass = segment.kind != 0;
  // The segment values hold the bits of floats, so they are copied, not converted.
  std::memcpy(&d.mixPercent, &segment.values[0], sizeof(float));
  std::memcpy(&d.cutoffRatio, &segment.values[1], sizeof(float));
  std::memcpy(&d.resonancePercent, &segment.values[2], sizeof(float));
  return d;
}

void SetupStage(const SampleFilterDefinition& d, double f0, double hz, SampleFilterStage* s) {
  *s = {};
  s->mix = std::min<double>(d.mixPercent, 100) / 100;
  // Falls from 1.3 without resonance to 0 at 100 percent; 50 percent gives 0.65.
  const double damping = 1.3 - d.resonancePercent * 1.3 / 100;
  double fc = f0 * d.cutoffRatio;
  // A cutoff above half the sample rate cannot be realised, so the stage gets no weight in the
  // mix. The cutoff is still bounded, which keeps it within the range of the tangent below.
  if (fc > hz / 2) {
    s->mix = 0;
    fc = hz / 2;
  }
  // Written as a negation so that NaN is caught along with zero and negative values. A zero cutoff
  // would make w 0 and 1 / w infinite.
  if (!(fc > 0)) fc = 50;
  const double w = std::tan(fc * kFilterPi / hz);
  const double k = d.highPass ? w : 1 / w;
  // n scales the stage to unity gain in its pass band: for a low-pass, b0 + b1 + b2 and 1 + a1 +
  // a2 both come to 4n, so a constant input passes unchanged.
  const double n = 1 / (k * damping + 1 + k * k);
  s->b0 = s->b2 = n;
  s->b1 = d.highPass ? -2 * n : 2 * n;
  s->a1 = d.highPass ? 2 * n * (k * k - 1) : 2 * n * (1 - k * k);
  s->a2 = n * (1 - k * damping + k * k);
}

double Step(SampleFilterStage* s, double x) {
  // One factor serves x and x2, which relies on SetupStage making b0 and b2 equal. The delays are
  // shifted after y is computed, the older one first.
  const double y = s->b0 * (x + s->x2) + s->b1 * s->x1 - s->a1 * s->y1 - s->a2 * s->y2;
  s->x2 = s->x1;
  s->x1 = x;
  s->y2 = s->y1;
  s->y1 = y;
  return y;
}

bool IsPlain16At44100(Handle sample) {
  SampleHeader h;
  return ReadSampleHeader(sample, &h) && h.kind == 0 && h.bits == 16 && SampleRateHz(h.rate) == kPlainRate;
}

// The playback sample filtered through one pair; null without memory.
Handle FilterThroughPair(Handle playback, const SampleFilterDefinition& first, const SampleFilterDefinition& second) {
  SampleHeader header;
  if (!ReadSampleHeader(playback, &header)) return nullptr;
  const int key = header.rootKey == 0 ? 69 : header.rootKey;
  // Equal-tempered frequency of the root key: key 69 gives 440 Hz, so a cutoff ratio of 2 puts the
  // cutoff at 880 Hz.
  const double f0 = 8.175798915644 * std::pow(1.0594630943592953, key);
  const double hz = SampleRateHz(header.rate);
  SampleFilterStage stages[2];
  // The coefficients are those of the sample's own rate, even when it is
  // filtered at 44100 Hz.
  SetupSampleFilters(first, second, f0, hz > 0 ? hz : kPlainRate, stages);

  const bool plain = IsPlain16At44100(playback);
  // When the sample is already plain, source is the caller's own handle; otherwise it is a
  // converted copy that this function must dispose of.
  Handle source = plain ? playback : CvtBuffDugit(playback, 16, SampleRateFromHz(44100), 0);
  if (!source) return nullptr;
  Handle filtered = NewSampleLike(source, GetHandleSize(source) - kSampleHeaderSize - kSampleSpareBytes);
  SampleHeader plainHeader;
  if (filtered && ReadSampleHeader(source, &plainHeader)) {
    // Takes the smaller of the header's count and what the bytes can hold, so a count that is too
    // large does not read past the source.
    const size_t count = std::min<size_t>(plainHeader.frameCount,
                                          static_cast<size_t>(GetHandleSize(source) - kSampleHeaderSize) / 2);
    // Both pointers are taken after the last handle allocation, since allocating can move a
    // handle's block.
    const auto* in = reinterpret_cast<const int16_t*>(*source + kSampleHeaderSize);
    auto* out = reinterpret_cast<int16_t*>(*filtered + kSampleHeaderSize);
    FilterSampleData(stages, in, out, count);
  }
  if (!plain) DisposeHandleGuarded(source);
  if (!filtered || plain) return filtered;
  // Returns to the sample's own rate but stays at 16 bits, which IsSoundPlainSample requires on
  // reading back.
  Handle back = CvtBuffDugit(filtered, 16, header.rate, 0);
  DisposeHandleGuarded(filtered);
  return back;
}

void FreeBank(Handle* bank) {
  for (int i = 0; i < kInstrumentSampleSlots; ++i) {
    if (bank[i]) DisposeHandleGuarded(bank[i]);
    bank[i] = nullptr;
  }
}

// A filtered sample read back must be a plain 16-bit sample that fits its
// bytes.
bool IsSoundPlainSample(Handle sample) {
  SampleHeader h;
  // The size is worked out in 64 bits so that a huge frame count cannot wrap to a small one. The
  // loop end is compared by its low 24 bits.
  return ReadSampleHeader(sample, &h) && h.kind == 0 && h.bits == 16 &&
         kSampleHeaderSize + int64_t{h.frameCount} * 2 <= GetHandleSize(sample) &&
         h.loopStart <= h.frameCount && (h.loopEnd & 0xFFFFFF) <= h.frameCount;
}

bool ReadLength(FILE* file, uint32_t* length) {
  uint8_t b[4];
  if (std::fread(b, 1, 4, file) != 4) return false;
  *length = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  return true;
}

bool ReadFilteredSample(FILE* file, long remaining, Handle* sample) {
  uint32_t length = 0;
  // remaining still includes the 4 length bytes, so this test just bounds the allocation; a short
  // read below catches the rest.
  if (!ReadLength(file, &length) || length > static_cast<uint32_t>(remaining)) return false;
  // Length 0 stands for a null sample, and the slot keeps the null it was given by FreeBank.
  if (length == 0) return true;
  if (length < static_cast<uint32_t>(kSampleHeaderSize)) return false;
  Handle h = NewHandle(static_cast<Size>(length));
  if (!h) return false;
  if (std::fread(*h, 1, length, file) != length || !IsSoundPlainSample(h)) {
    DisposeHandleGuarded(h);
    return false;
  }
  *sample = h;
  return true;
}

// On failure the samples read so far stay in the banks, and the caller must free them.
bool ReadFilteredFile(ScoreInstrument* instrument, const char* path) {
  FILE* file = OpenFileUtf8(path, "rb");
  if (!file) return false;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  char tag[4];
  bool ok = size >= 4 && std::fread(tag, 1, 4, file) == 4 && std::memcmp(tag, kFileTag, 4) == 0;
  for (int slot = 0; ok && slot < kInstrumentSampleSlots; ++slot) {
    if (!instrument->playSamples[slot]) continue;
    // Each slot with a playback sample has two records, low then high, in the order FilterAndWrite
    // puts them.
    ok = ReadFilteredSample(file, size - std::ftell(file), &instrument->lowSamples[slot]) &&
         ReadFilteredSample(file, size - std::ftell(file), &instrument->highSamples[slot]);
  }
  std::fclose(file);
  return ok;
}

bool WriteSample(FILE* file, Handle sample) {
  const uint32_t length = sample ? static_cast<uint32_t>(GetHandleSize(sample)) : 0;
  const uint8_t b[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                        static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
  return std::fwrite(b, 1, 4, file) == 4 && (length == 0 || std::fwrite(*sample, 1, length, file) == length);
}

// Callback of ReplaceFileContents, with the instrument as context. The filtered samples stay in
// the banks after writing, so the file is not read back.
bool FilterAndWrite(FILE* file, void* context) {
  auto* instrument = static_cast<ScoreInstrument*>(context);
  if (std::fwrite(kFileTag, 1, 4, file) != 4) return false;
  for (int slot = 0; slot < kInstrumentSampleSlots; ++slot) {
    if (!instrument->playSamples[slot]) continue;
    ApplyInstrumentFilters(instrument, slot);
    if (!WriteSample(file, instrument->lowSamples[slot]) || !WriteSample(file, instrument->highSamples[slot]))
      return false;
  }
  return true;
}

}  // namespace

// Also clears the delays of both stages. Call it before each sample, or the tail of the previous
// one runs into the next.
void SetupSampleFilters(const SampleFilterDefinition& first, const SampleFilterDefinition& second, double f0,
                        double hz, SampleFilterStage stages[2]) {
  SetupStage(first, f0, hz, &stages[0]);
  SetupStage(second, f0, hz, &stages[1]);
}

void FilterSampleData(SampleFilterStage stages[2], const int16_t* input, int16_t* output, size_t count) {
  // With no values, minmax_element returns the end pointer, which must not be read.
  if (count == 0) return;
  const auto [inLow, inHigh] = std::minmax_element(input, input + count);
  std::vector<double> values(count);
  double low = 0, high = 0;
  for (size_t i = 0; i < count; ++i) {
    const double x = input[i] / 32768.0;
    // Step runs even at mix 0, where its result has no weight.
    double v = (1 - stages[0].mix) * x + stages[0].mix * Step(&stages[0], x);
    if (stages[1].mix != 0) {
      const double y2 = Step(&stages[1], v);
      // The wet part of the second stage is weighted by the square of its mix.
      v = stages[1].mix * stages[1].mix * y2 + (1 - stages[1].mix) * v;
    }
    // Flushes tiny remainders to zero in the output; the stages' delays keep their full values.
    if (std::fabs(v) < 1e-10) v = 0;
    values[i] = v;
    // The first value seeds both bounds. Starting from 0 would widen the range of a result that
    // does not cross zero.
    if (i == 0 || v < low) low = v;
    if (i == 0 || v > high) high = v;
  }
  if (!(high > low)) {
    std::fill(output, output + count, int16_t{0});
    return;
  }
  // Matches the peak-to-peak span, not the position. Input from -1000 to 3000 and results from
  // -0.05 to 0.075 give 4000 / 0.125 = 32000, so the output runs from -1600 to 2400. That shift is
  // why the clamp below is needed.
  const double scale = (double(*inHigh) - double(*inLow)) / (high - low);
  for (size_t i = 0; i < count; ++i) {
    const double out = std::floor(values[i] * scale + 0.5);
    output[i] = static_cast<int16_t>(std::clamp(out, -32768.0, 32767.0));
  }
}

void ApplyInstrumentFilters(ScoreInstrument* instrument, int slot) {
  if (slot < 0 || slot >= kInstrumentSampleSlots) return;
  const SampleSet& set = instrument->sampleSet;
  Handle playback = instrument->playSamples[slot];
  Handle* targets[2] = {&instrument->lowSamples[slot], &instrument->highSamples[slot]};
  for (int pair = 0; pair < 2; ++pair) {
    if (*targets[pair]) DisposeHandleGuarded(*targets[pair]);
    *targets[pair] = nullptr;
    // Segments 0 and 1 make the low sample, 2 and 3 the high one.
    const SampleFilterDefinition first = Definition(set, 2 * pair);
    const SampleFilterDefinition second = Definition(set, 2 * pair + 1);
    // One stage with a positive mix is enough to filter. With neither, the target stays null.
    if (!playback || (!(first.mixPercent > 0) && !(second.mixPercent > 0))) continue;
    *targets[pair] = FilterThroughPair(playback, first, second);
  }
}

void FilteredSamplePath(ScoreInstrument* instrument, int16_t soundId, char* path, size_t capacity) {
  if (instrument->sampleSet.customSamples) {
    // Set at the first call and kept for the whole run, so later calls rebuild the same name for
    // the same instrument.
    static const uint32_t run = TickCount();
    if (instrument->filteredSampleSerial == 0) instrument->filteredSampleSerial = ++gLastSerial;
    char folder[kFolderPathSize] = "";
    if (gSoundBankSettings.temporaryFolder != 0) FolderPathFromID(gSoundBankSettings.temporaryFolder, folder);
    std::snprintf(path, capacity, "%s%sPlay-%08lx-%08lx.tmp", folder,
                  folder[0] && folder[std::strlen(folder) - 1] != '/' ? "/" : "", static_cast<unsigned long>(run),
                  static_cast<unsigned long>(static_cast<uint32_t>(instrument->filteredSampleSerial)));
    return;
  }
  SoundCachePath(soundId, path, capacity);
}

bool WriteSampleTempFile(ScoreInstrument* instrument, int16_t soundId) {
  FreeBank(instrument->lowSamples);
  FreeBank(instrument->highSamples);
  const SampleSet& set = instrument->sampleSet;
  // True with both banks empty: there is nothing to filter, and that is no failure.
  if (!FilterSwitchOn(set) || FilterOverride(set)) return true;
  char path[kFolderPathSize + 2 * kBankFileNameSize];
  FilteredSamplePath(instrument, soundId, path, sizeof path);
  if (ReadFilteredFile(instrument, path)) return true;
  // A file that breaks off midway may have filled some slots, so the banks are emptied before
  // filtering afresh.
  FreeBank(instrument->lowSamples);
  FreeBank(instrument->highSamples);
  if (ReplaceFileContents(path, FilterAndWrite, instrument)) return true;
  FreeBank(instrument->lowSamples);
  FreeBank(instrument->highSamples);
  return false;
}

void DeleteInstrumentTempFile(ScoreInstrument* instrument) {
  // The serial is tested before FilteredSamplePath is called, because that call would assign one
  // and name a file that was never written.
  if (!FilterSwitchOn(instrument->sampleSet) || !instrument->sampleSet.customSamples ||
      instrument->filteredSampleSerial == 0)
    return;
  char path[kFolderPathSize + 2 * kBankFileNameSize];
  FilteredSamplePath(instrument, 0, path, sizeof path);
  DeleteFileByPath(path);
}

void DeleteStaleFilteredSamples(const char* bankFilePath, int16_t soundId) {
  char path[kFolderPathSize + 2 * kBankFileNameSize];
  SoundCachePath(soundId, path, sizeof path);
  uint64_t size = 0;
  int64_t filtered = 0, bank = 0;
  // Both files must exist. Equal times keep the filtered file.
  if (GetBankFileFacts(path, &size, &filtered) && GetBankFileFacts(bankFilePath, &size, &bank) && filtered < bank)
    DeleteFileByPath(path);
}
