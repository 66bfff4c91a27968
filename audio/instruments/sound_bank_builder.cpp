// Building bank resources from SoundFont zones and writing the bank file.
#include "audio/instruments/sound_bank_builder.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "audio/instruments/instrument_templates.h"
#include "audio/instruments/sound_ids.h"
#include "audio/instruments/sound_samples.h"
#include "engine/model/score_instruments.h"

namespace {

constexpr int kPercussionBank = 128;
constexpr int kLastKit = 63;          // higher kits have no sound id of their own
constexpr int kLastPercussionKey = 124;
constexpr int kServedVelocity = 100;
constexpr int kStepsPerSecond = 200;  // the synthesizer's envelopes step every 5 ms
constexpr int kInstantAttack = 9999;
constexpr int kDecayingSustain = 400;  // centibels: a zone decays when it falls below -40 dB
constexpr uint32_t kHzRateFlag = 0xF0000000;
constexpr uint32_t kMaxLoopEnd = 0xFFFFFF;  // 24 bits in the sample header
constexpr uint64_t kMaxBankData = 1u << 24;  // resource data offsets are 24-bit
// SoundFonts are voiced for players that apply 0.4 of a zone's attenuation,
// as the hardware the format was made for did.
constexpr double kAttenuationScale = 0.4;

void PutBig16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void PutBig32(uint8_t* p, uint32_t v) {
  PutBig16(p, static_cast<int>(v >> 16));
  PutBig16(p + 2, static_cast<int>(v & 0xFFFF));
}

// One sample slot of a template, in the synthesizer's terms.
struct Slot {
  int16_t sample;
  int16_t attack, decay, release;  // envelope values A, B, C
  int16_t sustainThroughRelease;
  uint8_t lowestKey;
  int16_t sustainCentibels;  // 0: the decay, if any, falls to silence
  int16_t scaleTuning;  // cents from one key to the next
};

struct TemplateWords {
  int16_t fixedSynthKey = 0;
  int16_t exclusiveGroup = 0;
  int16_t gainPerMille = 1000;
  uint8_t layerMode = 0;
};

// A template in the stored layout: no shared sample template, no filters,
// no velocity layers.
std::vector<uint8_t> TemplateBytes(const TemplateWords& words, const std::vector<Slot>& slots) {
  std::vector<uint8_t> t(kInstrumentTemplateSize, 0);
  PutBig16(&t[kTemplateSharedSamples], -1);
  PutBig16(&t[TemplateWordOffset(1)], words.fixedSynthKey);
  PutBig16(&t[TemplateWordOffset(2)], words.exclusiveGroup);
  PutBig16(&t[TemplateWordOffset(3)], words.gainPerMille);
  t[kTemplateFilterOverride] = words.layerMode;
  PutBig16(&t[kTemplateSlotCount], static_cast<int>(slots.size()));
  for (size_t i = 0; i < slots.size(); ++i) {
    uint8_t* slot = &t[TemplateSlotOffset(static_cast<int>(i))];
    PutBig16(slot + kSlotSampleNumber, slots[i].sample);
    PutBig16(slot + SlotParameterOffset(1), slots[i].attack);
    PutBig16(slot + SlotParameterOffset(2), slots[i].decay);
    PutBig16(slot + SlotParameterOffset(3), slots[i].release);
    PutBig16(slot + SlotParameterOffset(4), slots[i].sustainThroughRelease);
    slot[kSlotLowestKey] = slots[i].lowestKey;
  }
  // Slots past the count stay empty.
  for (int i = static_cast<int>(slots.size()); i < kTemplateMaxSlots; ++i)
    PutBig16(&t[TemplateSlotOffset(i) + kSlotSampleNumber], -1);
  const bool sustains = std::any_of(slots.begin(), slots.end(), [](const Slot& s) { return s.sustainCentibels > 0; });
  const bool tuned =
      std::any_of(slots.begin(), slots.end(), [](const Slot& s) { return s.scaleTuning != kSemitoneScaleTuning; });
  if (sustains || tuned) {
    const size_t n = slots.size();
    t.resize(kTemplateSustainLevels + 2 * n * (tuned ? 2 : 1));
    for (size_t i = 0; i < n; ++i) PutBig16(&t[kTemplateSustainLevels + 2 * i], slots[i].sustainCentibels);
    if (tuned)
      for (size_t i = 0; i < n; ++i) PutBig16(&t[kTemplateSustainLevels + 2 * (n + i)], slots[i].scaleTuning);
  }
  return t;
}

// A 16.16 rate, or the rate in Hz with the flag above 65535 Hz; 0 when it
// cannot be held.
uint32_t StoredRate(double hz) {
  if (!(hz > 0) || hz >= 0x0FFFFFFF) return 0;
  if (hz < 65536) {
    const double fixed = std::floor(hz * 65536 + 0.5);
    return fixed < 1 ? 0 : static_cast<uint32_t>(std::min(fixed, 65535.0 * 65536));
  }
  return kHzRateFlag | static_cast<uint32_t>(std::floor(hz + 0.5));
}

// A 'snd ' resource: big-endian header, 16-bit big-endian points and the two
// spare bytes.
std::vector<uint8_t> SampleBytes(const int16_t* points, uint32_t frames, uint32_t rate, int rootKey, int highestKey,
                                 uint32_t loopStart, uint32_t loopEnd, double gain = 1.0) {
  std::vector<uint8_t> s(kSampleHeaderSize + size_t{frames} * 2 + kSampleSpareBytes, 0);
  PutBig16(&s[0], kSampleBigEndian);
  PutBig16(&s[2], 16);
  PutBig32(&s[4], rate);
  s[8] = static_cast<uint8_t>(rootKey);
  s[9] = static_cast<uint8_t>(highestKey);
  PutBig32(&s[10], loopStart);
  PutBig32(&s[14], loopEnd);
  PutBig32(&s[18], frames);
  for (uint32_t i = 0; i < frames; ++i) {
    const int point = gain == 1.0 ? points[i] : static_cast<int>(std::lround(points[i] * gain));
    PutBig16(&s[kSampleHeaderSize + 2 * size_t{i}], point);
  }
  return s;
}

// The steps of a time in timecents, or of that part of it.
int Steps(int timecents, double part = 1.0) {
  return static_cast<int>(std::floor(std::exp2(timecents / 1200.0) * part * kStepsPerSecond + 0.5));
}

// The envelope values the synthesizer's set-up turns back into these times:
// an attack of 32767 / (4 A) steps, a decay of 32767 / B, a release of
// 32767 / C.
Slot SlotOfZone(const SoundFontZone& zone, int16_t sample) {
  Slot slot{};
  slot.sample = sample;
  slot.lowestKey = zone.keyLow;
  const int attack = Steps(zone.attackTimecents);
  slot.attack = static_cast<int16_t>(attack < 1 ? kInstantAttack : std::max(1, 32767 / (4 * attack)));
  // A zone that falls below -40 dB decays to silence over its whole decay
  // time; one that stays louder decays to its sustain level, reached after
  // the part of the decay time that the level is of 100 dB, and holds.
  const bool toSilence = zone.sustainCentibels > kDecayingSustain;
  if (zone.sustainCentibels > 0) {
    const int steps = Steps(zone.decayTimecents, toSilence ? 1.0 : zone.sustainCentibels / 1000.0);
    slot.decay = static_cast<int16_t>(std::max(1, 32767 / std::max(1, steps)));
  }
  if (!toSilence) slot.sustainCentibels = static_cast<int16_t>(zone.sustainCentibels);
  slot.release = static_cast<int16_t>(std::max(1, 32767 / std::max(1, Steps(zone.releaseTimecents))));
  slot.sustainThroughRelease = zone.loopMode == kSoundFontLoop ? 1 : 0;
  slot.scaleTuning = static_cast<int16_t>(zone.scaleTuning);
  return slot;
}

// The amplitude of an attenuation in centibels, as the SoundFont is played.
double AttenuationGain(int attenuationCentibels) {
  return std::pow(10.0, -kAttenuationScale * attenuationCentibels / 200.0);
}

int16_t GainPerMille(int attenuationCentibels) {
  return static_cast<int16_t>(std::max(1.0, std::floor(1000 * AttenuationGain(attenuationCentibels) + 0.5)));
}

// Samples shared by equal bytes: presets that play one instrument, and the
// keys of a drum zone, store it once.
class SampleStore {
 public:
  explicit SampleStore(std::vector<BankResource>* bank) : bank_(bank) {}

  // The number of the 'snd ' holding these bytes; -1 when the bank is full.
  int16_t Add(std::vector<uint8_t> bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
    auto range = byHash_.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
      if ((*bank_)[it->second].bytes == bytes) return (*bank_)[it->second].id;
    if (next_ > 32767) return -1;
    const auto id = static_cast<int16_t>(next_++);
    byHash_.emplace(hash, bank_->size());
    bank_->push_back({kSampleResource, id, "", std::move(bytes)});
    return id;
  }

 private:
  std::vector<BankResource>* bank_;
  std::unordered_multimap<uint64_t, size_t> byHash_;
  int next_ = 1;
};

// The 'snd ' of a zone: its points from start to end, scaled by gain,
// coarse tune folded into the root key, fine tune into the rate.
bool ZoneSample(const SoundFont& font, const SoundFontZone& zone, double gain, SampleStore* store, int16_t* number,
                std::string* error) {
  const SoundFontSample& sample = font.samples[static_cast<size_t>(zone.sample)];
  const uint32_t frames = zone.end - zone.start;
  double hz = sample.rate * std::exp2(zone.fineTune / 1200.0);
  int root = zone.rootKey - zone.coarseTune;
  // Root key 0 would read as 69, and the key is a signed byte: octaves
  // beyond go into the rate.
  while (root < 1) {
    root += 12;
    hz *= 2;
  }
  while (root > 127) {
    root -= 12;
    hz /= 2;
  }
  const uint32_t rate = StoredRate(hz);
  if (rate == 0) {
    *error = "sample '" + sample.name + "' has no usable rate";
    return false;
  }
  const uint32_t loopStart = zone.loopMode ? zone.loopStart - zone.start : 0;
  const uint32_t loopEnd = zone.loopMode ? zone.loopEnd - zone.start : 0;
  if (loopEnd > kMaxLoopEnd) {
    *error = "the loop of sample '" + sample.name + "' ends too far for a bank sample";
    return false;
  }
  *number =
      store->Add(SampleBytes(&font.data[zone.start], frames, rate, root, zone.keyHigh, loopStart, loopEnd, gain));
  if (*number < 0) {
    *error = "the bank would hold more than 32767 samples";
    return false;
  }
  return true;
}

// The zones of a preset that serve velocity 100; of a stereo pair only the
// left sample.
std::vector<const SoundFontZone*> ServingZones(const SoundFontPreset& preset) {
  std::vector<const SoundFontZone*> zones;
  for (const SoundFontZone& zone : preset.zones)
    if (zone.velocityLow <= kServedVelocity && kServedVelocity <= zone.velocityHigh) zones.push_back(&zone);
  return zones;
}

bool IsRightOfPair(const SoundFont& font, const SoundFontZone& zone, const std::vector<const SoundFontZone*>& zones) {
  const SoundFontSample& sample = font.samples[static_cast<size_t>(zone.sample)];
  if (!(sample.type & kSoundFontRightSample)) return false;
  for (const SoundFontZone* other : zones)
    if (other->sample == sample.link && other->keyLow <= zone.keyHigh && zone.keyLow <= other->keyHigh) return true;
  return false;
}

// The zone whose exclusive class stands for the template's: the one that
// plays middle C, else the first.
const SoundFontZone* MiddleZone(const std::vector<const SoundFontZone*>& zones) {
  for (const SoundFontZone* zone : zones)
    if (zone->keyLow <= 60 && 60 <= zone->keyHigh) return zone;
  return zones.front();
}

// Zones whose key ranges meet sound together.
bool ZonesOverlap(const std::vector<const SoundFontZone*>& zones) {
  for (size_t i = 0; i < zones.size(); ++i)
    for (size_t j = i + 1; j < zones.size(); ++j)
      if (zones[i]->keyLow <= zones[j]->keyHigh && zones[j]->keyLow <= zones[i]->keyHigh) return true;
  return false;
}

std::string Printed(const char* format, const std::string& name, int a, int b = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, name.c_str(), a, b);
  return text;
}

bool MelodicTemplate(const SoundFont& font, const SoundFontPreset& preset, int16_t id, SampleStore* store,
                     std::vector<BankResource>* bank, std::vector<std::string>* notes, std::string* error) {
  const std::vector<const SoundFontZone*> serving = ServingZones(preset);
  std::vector<const SoundFontZone*> zones;
  for (const SoundFontZone* zone : serving)
    if (!IsRightOfPair(font, *zone, serving)) zones.push_back(zone);
  if (zones.empty()) {
    notes->push_back(Printed("preset '%s' (%d) has no zone for velocity 100: left out", preset.name, id));
    return true;
  }
  std::stable_sort(zones.begin(), zones.end(),
                   [](const SoundFontZone* a, const SoundFontZone* b) { return a->keyHigh < b->keyHigh; });
  if (zones.size() > kTemplateMaxSlots) {
    notes->push_back(Printed("preset '%s' has %d zones: the first %d are kept", preset.name,
                             static_cast<int>(zones.size()), kTemplateMaxSlots));
    zones.resize(kTemplateMaxSlots);
  }
  // The template's level is the loudest zone's; the others' samples are
  // scaled down by the difference.
  int loudest = zones.front()->attenuation;
  for (const SoundFontZone* zone : zones) loudest = std::min(loudest, zone->attenuation);
  std::vector<Slot> slots;
  for (const SoundFontZone* zone : zones) {
    int16_t number = 0;
    const double gain = zone->attenuation == loudest ? 1.0 : AttenuationGain(zone->attenuation - loudest);
    if (!ZoneSample(font, *zone, gain, store, &number, error)) return false;
    slots.push_back(SlotOfZone(*zone, number));
  }
  TemplateWords words;
  words.gainPerMille = GainPerMille(loudest);
  if (ZonesOverlap(zones)) {
    words.layerMode = kStackedZones;  // a note's layers would take each other's voice in an exclusive group
  } else {
    words.exclusiveGroup = static_cast<int16_t>(MiddleZone(zones)->exclusiveClass);
  }
  bank->push_back({kTemplateResource, id, preset.name, TemplateBytes(words, slots)});
  return true;
}

bool PercussionKit(const SoundFont& font, const SoundFontPreset& preset, SampleStore* store,
                   std::vector<BankResource>* bank, std::string* error) {
  const std::vector<const SoundFontZone*> serving = ServingZones(preset);
  std::vector<uint8_t> name(preset.name.begin(), preset.name.end());
  name.push_back(0);
  bank->push_back({kDrumSetResource, static_cast<int16_t>(preset.program), preset.name, name});
  for (int key = 0; key <= kLastPercussionKey; ++key) {
    const SoundFontZone* zone = nullptr;
    for (const SoundFontZone* z : serving)
      if (z->keyLow <= key && key <= z->keyHigh && !IsRightOfPair(font, *z, serving)) {
        zone = z;
        break;
      }
    if (!zone) continue;
    int16_t number = 0;
    if (!ZoneSample(font, *zone, 1.0, store, &number, error)) return false;
    InstrumentSoundFields fields{};
    fields.percussion = 1;
    fields.program = static_cast<int16_t>(preset.program);
    fields.note = static_cast<int16_t>(key);
    ComposeInstrumentSoundId(&fields);
    TemplateWords words;
    words.fixedSynthKey = static_cast<int16_t>(key);
    words.exclusiveGroup = static_cast<int16_t>(zone->exclusiveClass);
    words.gainPerMille = GainPerMille(zone->attenuation);
    bank->push_back({kTemplateResource, static_cast<int16_t>(fields.soundId), preset.name,
                     TemplateBytes(words, {SlotOfZone(*zone, number)})});
  }
  return true;
}

std::vector<uint8_t> InformationText(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

// The bank's version, as the loader compares a user's copy with the
// program's: raised whenever what the bank holds changes (1.1: zones'
// sustain levels, 1.2: their tuning per key), so that a user's older copy
// is refreshed.
std::string VersionText() {
  char version[64];
  std::snprintf(version, sizeof version, "%ld.%ld.%ld%s", 1L, 2L, 0L, "");
  return version;
}

}  // namespace

bool BuildSoundFontBank(const SoundFont& font, const std::string& sourceName, std::vector<BankResource>* bank,
                        std::vector<std::string>* notes, std::string* error) {
  bank->clear();
  bank->push_back({kBankTextResource, kBankInformationId, "",
                   InformationText("General-MIDI sounds from " + sourceName + " " + VersionText())});
  SampleStore store(bank);

  // Lower banks first, so that of two presets composing to one id (bank b
  // and b + 100) the lower bank's is kept.
  std::vector<const SoundFontPreset*> presets;
  for (const SoundFontPreset& preset : font.presets) presets.push_back(&preset);
  std::stable_sort(presets.begin(), presets.end(), [](const SoundFontPreset* a, const SoundFontPreset* b) {
    return a->bank != b->bank ? a->bank < b->bank : a->program < b->program;
  });
  std::vector<bool> taken(32768, false);
  for (const SoundFontPreset* preset : presets) {
    if (preset->bank == kPercussionBank) {
      if (preset->program > kLastKit) {
        notes->push_back(Printed("kit '%s' (%d) has no sound ids: left out", preset->name, preset->program));
        continue;
      }
      if (taken[20000 + preset->program * 125]) continue;  // a second kit of that number
      taken[20000 + preset->program * 125] = true;
      if (!PercussionKit(font, *preset, &store, bank, error)) return false;
      continue;
    }
    if (preset->program > 127 || preset->bank > 127) {
      notes->push_back(
          Printed("preset '%s' (bank %d, program %d) is not general MIDI: left out", preset->name,
                  preset->bank, preset->program));
      continue;
    }
    InstrumentSoundFields fields{};
    fields.program = static_cast<int16_t>(preset->program);
    fields.bank = static_cast<int16_t>(preset->bank << 7);
    ComposeInstrumentSoundId(&fields);
    const auto id = static_cast<int16_t>(fields.soundId);
    if (taken[static_cast<size_t>(id)]) {
      notes->push_back(Printed("preset '%s' (bank %d) has the id of an earlier preset: left out", preset->name,
                               preset->bank));
      continue;
    }
    taken[static_cast<size_t>(id)] = true;
    if (!MelodicTemplate(font, *preset, id, &store, bank, notes, error)) return false;
  }
  return true;
}

std::vector<BankResource> BuildSineBank() {
  // Exactly 100 periods of 440 Hz at 44,000 Hz: the loop joins without a step.
  constexpr uint32_t kRate = 44000;
  constexpr uint32_t kFrames = 10000;
  std::vector<int16_t> points(kFrames);
  for (uint32_t i = 0; i < kFrames; ++i)
    points[i] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * 440.0 * i / kRate)));
  std::vector<BankResource> bank;
  bank.push_back({kBankTextResource, kBankInformationId, "", InformationText("Sine test sounds " + VersionText())});
  bank.push_back({kSampleResource, 1, "Sine 440 Hz",
                  SampleBytes(points.data(), kFrames, StoredRate(kRate), 69, 127, 0, kFrames)});
  Slot slot{1, kInstantAttack, 0, 327, 0, 0, 0, kSemitoneScaleTuning};  // a 0.5-s release
  for (int16_t id : {int16_t{0}, int16_t{20033}, int16_t{20034}}) {
    TemplateWords words;
    if (id >= kFirstPercussionSoundId) words.fixedSynthKey = static_cast<int16_t>((id - kFirstPercussionSoundId) % 125);
    bank.push_back({kTemplateResource, id, "Sine", TemplateBytes(words, {slot})});
  }
  return bank;
}

bool WriteBankFile(const char* path, const std::vector<BankResource>& bank, std::string* error) {
  std::string folder = path;
  const size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? "." : folder.substr(0, slash + 1);
  if (folder[0] != '/') {
    char here[4096];
    if (!getcwd(here, sizeof here)) {
      *error = "can't find the current folder";
      return false;
    }
    folder = std::string(here) + "/" + folder;
  }
  char temporary[kResPathSize + 32];
  if (!CreateTemporaryResFile(folder.c_str(), temporary)) {
    *error = std::string("can't write in '") + folder + "'";
    return false;
  }
  const int16_t saved = gCurResFile;
  const int16_t ref = OpenResFile(temporary);
  bool ok = ref > 0;
  for (size_t i = 0; ok && i < bank.size(); ++i) {
    const BankResource& r = bank[i];
    Handle h = NewHandle(static_cast<Size>(r.bytes.size()));
    ok = h != nullptr;
    if (!ok) break;
    if (!r.bytes.empty()) std::memcpy(*h, r.bytes.data(), r.bytes.size());
    UseResFile(ref);
    AddResource(h, r.type, r.id, r.name.c_str());
    ok = ResError() == noErr;
    if (!ok) DisposeHandle(h);
  }
  if (ok) {
    UpdateResFile(ref);
    ok = ResError() == noErr;
  }
  if (ref > 0) CloseResFile(ref);
  if (saved > 0) UseResFile(saved);
  if (ok) ok = std::rename(temporary, path) == 0;
  if (!ok) {
    unlink(temporary);
    uint64_t dataBytes = 0;
    for (const BankResource& r : bank) dataBytes += 4 + r.bytes.size();
    *error = std::string("can't write '") + path + "'";
    if (dataBytes >= kMaxBankData) *error += ": a bank file holds at most 16 MB of resource data";
  }
  return ok;
}
