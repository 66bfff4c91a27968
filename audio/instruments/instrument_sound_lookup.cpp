/*
 * Loads what an instrument needs to play a sound of the loaded base. LocateInstrumentSound tries
 * the sound's own id and then the nearest one; LoadDgitTemplate has the template read, turned to
 * native order and copied into the sample set, then fetches a sample for each slot that names one
 * and finally the presets. Resource calls work on the current resource file, so the helpers here
 * switch to the sound's bank and put the earlier file back. The index of external sample files
 * belongs to one base and has to be forgotten when another is loaded.
 */
#include "audio/instruments/instrument_sound_lookup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/instruments/sound_bank_files.h"
#include "audio/instruments/sound_base_map.h"
#include "audio/instruments/sound_samples.h"
#include "audio/playback/stand_ins.h"
#include "toolbox/core/byte_reader.h"
#include "toolbox/core/files.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/log.h"

namespace {

constexpr ResType kDgig = FourCharCode("Dgig");
constexpr ResType kDgit = FourCharCode("Dgit");
constexpr ResType kDGIT = FourCharCode("DGIT");
constexpr ResType kSnd = FourCharCode("snd ");
constexpr ResType kVibr = FourCharCode("Vibr");
constexpr ResType kTrem = FourCharCode("Trem");
constexpr ResType kFXpr = FourCharCode("FXpr");
constexpr int16_t kEmptySlotParameter = 9999;

// ---- The template into the sample set, field by field ----

struct WordField {
  int word;
  int16_t SampleSet::*field;
};
// Copying is driven by these tables of member pointers, so a further 16-bit field needs a row here
// and no new code. The values are read in native order.
constexpr WordField kWordFields[] = {
    {1, &SampleSet::fixedSynthKey}, {2, &SampleSet::exclusiveGroup}, {3, &SampleSet::gainPerMille},
    {4, &SampleSet::velocitySplit}, {5, &SampleSet::lowFadeStart},   {6, &SampleSet::highFadeEnd},
    {7, &SampleSet::velocityCurve},
};
struct ZoneWord {
  int parameter;
  int16_t SampleZone::*field;
};
constexpr ZoneWord kZoneWords[] = {
    {1, &SampleZone::envelopeA},
    {2, &SampleZone::envelopeB},
    {3, &SampleZone::envelopeC},
    {4, &SampleZone::sustainThroughRelease},
};
// The curves start at the byte right after the layer mode, which is at 74.
constexpr int kLayerCurvesAt = 75;

// ---- Samples with known defects ----

struct LoopFix {
  // The template slot for a sample from a bank file, the record number for one from an external
  // file.
  int index;
  uint32_t loopStart;
  uint32_t loopEnd;
};
constexpr int16_t kLoopFixSound = 1610;
constexpr LoopFix kLoopFixes[] = {{2, 3020, 3623}, {3, 2898, 3300}, {4, 2937, 3205},  {5, 2353, 3068},
                                  {6, 2956, 3552}, {7, 2492, 3844}, {8, 3665, 4673},  {9, 3190, 3367},
                                  {10, 3092, 3399}, {11, 1463, 2235}};

// The header is still in stored order when it is patched, so the value goes in high byte first:
// 3020 becomes 00 00 0B CC.
void PutBig32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Applied to the stored (big-endian) header, before it is converted.
void CorrectKnownDefects(int16_t soundId, int index, uint8_t* p, size_t size) {
  // The patches below write within the header, so a shorter block is left alone.
  if (size < static_cast<size_t>(kSampleHeaderSize)) return;
  // The present bytes are compared as well as the ids, so a bank whose sample 8 of sound 3 holds
  // something else is not changed.
  if (soundId == 3 && index == 8 && p[8] == '/' && p[18] == 0x00 && p[19] == 0x02 && p[20] == 0x02 &&
      p[21] == 0xF6) {
    p[8] = p[9] = '#';
    return;
  }
  if (soundId != kLoopFixSound) return;
  // No comparison with the old contents here: the loop bounds of a listed sample are overwritten
  // whatever they were. An index not in the table changes nothing.
  for (const LoopFix& fix : kLoopFixes) {
    if (fix.index != index) continue;
    PutBig32(p + 10, fix.loopStart);
    PutBig32(p + 14, fix.loopEnd);
  }
}

// ---- External sample files ----

struct ExternalSample {
  uint32_t key;  // sound id above, sample number below
  long offset;
  uint32_t length;
};
// Found once per base: every record of a file is listed when it is first
// searched.
std::vector<ExternalSample> gExternalSamples;
// Ids whose files were already indexed, kept apart from the records so that a file without a
// usable record is not read through again.
std::vector<int16_t> gSearchedSampleFiles;

uint32_t ExternalKey(int16_t soundId, int16_t number) {
  // Both halves pass through uint16_t so that a negative number cannot spread its sign into the
  // sound id. Sound 3, number 8 gives 0x00030008; number -1 fills just the low half with FFFF.
  return uint32_t{static_cast<uint16_t>(soundId)} << 16 | static_cast<uint16_t>(number);
}

// A record is a 16-bit number, a 32-bit length and that many bytes of data, all numbers
// big-endian. The walk jumps from header to header without reading the data.
void IndexSampleFile(int16_t soundId, FILE* file, const char* path) {
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  long at = 0;
  // Fewer than six bytes at the end cannot hold a header and are ignored without a message. An
  // empty file lists nothing.
  while (size - at >= 6) {
    uint8_t head[6];
    if (std::fseek(file, at, SEEK_SET) != 0 || std::fread(head, 1, 6, file) != 6) break;
    const auto number = static_cast<int16_t>(head[0] << 8 | head[1]);
    const uint32_t length = uint32_t{head[2]} << 24 | uint32_t{head[3]} << 16 | uint32_t{head[4]} << 8 | head[5];
    // The length is compared with what is left rather than added to the position, so a huge value
    // cannot overflow. In a file of 100 bytes, a record at 80 has room for 14 bytes of data; a
    // length of 15 ends the walk.
    if (length > static_cast<uint64_t>(size - at - 6)) {
      // The samples before the damage stay usable.
      ReportAlert("The sample file '%s' is damaged: a record is cut short", path);
      break;
    }
    gExternalSamples.push_back({ExternalKey(soundId, number), at + 6, length});
    at += 6 + static_cast<long>(length);
  }
}

std::string ExternalFilePath(int16_t soundId) {
  char name[16];
  // The id is padded to five digits, so 1610 gives 01610.rsd. The folder is put in front as it
  // stands and must already end in its separator.
  std::snprintf(name, sizeof name, "%05d.rsd", soundId);
  return std::string(gLoadedSoundBase.folder) + name;
}

// The id's bank file current; restores the file current before.
class BankFileOfSound {
 public:
  // saved_ has to be set before UseBankFileOfSound changes the current file. Members are
  // initialized in the order of their declaration, so saved_ must stay declared ahead of ok_.
  explicit BankFileOfSound(int16_t id) : saved_(gCurResFile), ok_(UseBankFileOfSound(id)) {}
  ~BankFileOfSound() {
    // The earlier file may have been closed in the meantime, so it is looked up before it is made
    // current again.
    if (saved_ > 0 && FindOpenResourceFile(saved_)) UseResFile(saved_);
  }
  bool ok() const { return ok_; }

 private:
  int16_t saved_;
  bool ok_;
};

// A template of one of the three types into stored 'Dgig' form; false when
// the file has none for the id or it is damaged (*damaged set).
bool GetStoredTemplate(int16_t id, bool dgigOnly, InstrumentTemplate* t, bool* damaged) {
  *damaged = false;
  // A 'Dgig' shorter than the template leaves the rest at zero. A longer one is cut at 4700 bytes
  // here; what follows is read by ReadSlotLevelsAndTunings.
  std::memset(t, 0, sizeof *t);
  if (Handle h = Get1Resource(kDgig, id)) {
    std::memcpy(t->bytes, *h, static_cast<size_t>(std::min<Size>(GetHandleSize(h), kInstrumentTemplateSize)));
    return true;
  }
  if (dgigOnly) return false;
  for (ResType type : {kDgit, kDGIT}) {
    Handle h = Get1Resource(type, id);
    if (!h) continue;
    const auto* bytes = reinterpret_cast<const uint8_t*>(*h);
    const auto size = static_cast<size_t>(GetHandleSize(h));
    *damaged = !(type == kDgit ? ConvertDgitTemplate(bytes, size, t) : ConvertDGITTemplate(bytes, size, t));
    // The first older type found decides: a damaged 'Dgit' is not replaced by a 'DGIT' of the same
    // id.
    return !*damaged;
  }
  return false;
}

// 16-bit values of a sound's 8-byte resource; all 0 when it is missing.
void ReadFourWords(ResType type, int16_t id, int16_t words[4]) {
  BankFileOfSound bank(id);
  Handle h = bank.ok() ? Get1Resource(type, id) : nullptr;
  for (int i = 0; i < 4; ++i) {
    // A resource of fewer than 8 bytes counts as missing, so the four words are either all read or
    // all 0.
    const auto* p = h && GetHandleSize(h) >= 8 ? reinterpret_cast<const uint8_t*>(*h) : nullptr;
    words[i] = p ? static_cast<int16_t>(p[2 * i] << 8 | p[2 * i + 1]) : 0;
  }
}

// The sustain levels and tunings per key a bank's 'Dgig' carries after the
// template; the zones of a template without them keep 0 (no sustain, a
// semitone a key).
void ReadSlotLevelsAndTunings(int16_t id, SampleSet* set) {
  // The set may still hold the values of the sound loaded before, and the reading below can stop
  // early.
  for (SampleZone& zone : set->zones) zone.sustainCentibels = zone.scaleTuningChange = 0;
  Handle h = Get1Resource(kDgig, id);
  if (!h) return;
  ByteReader in(reinterpret_cast<const uint8_t*>(*h), static_cast<size_t>(GetHandleSize(h)));
  // The count comes from the sample set, so FillSampleSetFromTemplate must have run first. It also
  // places the tunings, which start where the levels end: with 3 slots the levels are at 4700,
  // 4702 and 4704 and the tunings at 4706, 4708 and 4710.
  const int count = std::clamp<int>(set->zoneCount, 0, kTemplateMaxSlots);
  for (int slot = 0; slot < count; ++slot) {
    const size_t at = kTemplateSustainLevels + 2 * static_cast<size_t>(slot);
    if (at + 2 > in.size()) break;
    set->zones[slot].sustainCentibels = std::clamp<int16_t>(in.I16BEAt(at), 0, kMostSustainCentibels);
    const size_t tuningAt = at + 2 * static_cast<size_t>(count);
    // Levels without tunings are valid, so the loop goes on to the next slot's level; running out
    // of levels ends it.
    if (tuningAt + 2 > in.size()) continue;
    const int16_t tuning = std::clamp<int16_t>(in.I16BEAt(tuningAt), 0, kMostScaleTuning);
    // Stored as the difference from a semitone: 100 cents gives 0, 50 gives -50, and the clamp
    // keeps the result within -100 to 1100.
    set->zones[slot].scaleTuningChange = static_cast<int16_t>(tuning - kSemitoneScaleTuning);
  }
}

}  // namespace

// The template must already be in native order, since the readers used here do not swap bytes. All
// 256 slots are copied, not just those in use, so no zone of an earlier sound remains.
void FillSampleSetFromTemplate(const InstrumentTemplate& t, SampleSet* set) {
  for (const WordField& w : kWordFields) set->*w.field = TemplateShort(&t, TemplateWordOffset(w.word));
  set->velocityLayering = t.bytes[kTemplateFilterSwitch];
  for (int i = 0; i < 4; ++i) {
    const int at = kTemplateFilters + kTemplateFilterSize * i;
    set->segments[i].kind = t.bytes[at];
    // The three 4-byte values follow the filter's type and reserved byte, and their bits are
    // copied unchanged.
    for (int v = 0; v < 3; ++v) std::memcpy(&set->segments[i].values[v], t.bytes + at + 2 + 4 * v, 4);
  }
  set->layerMode = t.bytes[kTemplateFilterOverride];
  std::memcpy(set->layerCurves, t.bytes + kLayerCurvesAt, sizeof set->layerCurves);
  set->zoneCount = TemplateShort(&t, kTemplateSlotCount);
  for (int slot = 0; slot < kTemplateMaxSlots; ++slot) {
    const int at = TemplateSlotOffset(slot);
    SampleZone& zone = set->zones[slot];
    for (const ZoneWord& w : kZoneWords) zone.*w.field = TemplateShort(&t, at + SlotParameterOffset(w.parameter));
    zone.attackFrames = TemplateLong(&t, at + kSlotParameter5);
    zone.layer = static_cast<int8_t>(t.bytes[at + kSlotBytes]);
    zone.envelopeD = t.bytes[at + kSlotBytes + 1];
    zone.envelopeE = t.bytes[at + kSlotBytes + 2];
    zone.lowestKey = t.bytes[at + kSlotLowestKey];
  }
}

int16_t BuildInstrumentTemplate(int16_t id, ScoreInstrument* instrument, InstrumentTemplate* t) {
  if (!gLoadedSoundBase.loaded) return -1;
  // *t is not filled in this case; a result of 0 tells the caller not to look at it.
  if (instrument->sampleSet.customSamples) return 0;
  BankFileOfSound bank(id);
  if (!bank.ok()) return -1;
  // Taken while the sound's bank is current, because the destructor of bank puts the earlier file
  // back on return.
  const int16_t file = gCurResFile;
  bool damaged = false;
  if (!GetStoredTemplate(id, false, t, &damaged)) return damaged ? -1 : 0;
  // The slot count is read as a stored value here, before the conversion swaps that very field.
  if (!CvtTmplDgigInterne(t, StoredTemplateShort(t, kTemplateSlotCount))) return -1;

  const int16_t shared = TemplateShort(t, kTemplateSharedSamples);
  if (shared >= 0) {
    // Its scope ends before the levels and tunings are read, which makes the bank of id current
    // again for them.
    BankFileOfSound sharedBank(shared);
    InstrumentTemplate other;
    if (sharedBank.ok() && GetStoredTemplate(shared, true, &other, &damaged) &&
        CvtTmplDgigInterne(&other, StoredTemplateShort(&other, kTemplateSlotCount))) {
      // From the shared template come the slot count and the sample numbers; the other parameters
      // remain those of this sound. If it cannot be read or converted, the template keeps its own
      // samples.
      const int16_t count = TemplateShort(&other, kTemplateSlotCount);
      SetTemplateShort(t, kTemplateSlotCount, count);
      for (int slot = 0; slot < count; ++slot) {
        const int at = TemplateSlotOffset(slot) + kSlotSampleNumber;
        SetTemplateShort(t, at, TemplateShort(&other, at));
      }
    }
  }
  const int16_t count = TemplateShort(t, kTemplateSlotCount);
  for (int slot = count; slot < kTemplateMaxSlots; ++slot) {
    uint8_t* at = t->bytes + TemplateSlotOffset(slot);
    // The conversion stopped at the slot count, so the remaining slots get native values here. The
    // -1 is what makes LoadDgitTemplate pass over them.
    SetTemplateShort(t, TemplateSlotOffset(slot) + kSlotSampleNumber, -1);
    SetTemplateShort(t, TemplateSlotOffset(slot) + SlotParameterOffset(1), kEmptySlotParameter);
    std::memset(at + 4, 0, 13);  // the next field and bytes 6 to 16; byte 17 stays
  }
  FillSampleSetFromTemplate(*t, &instrument->sampleSet);
  ReadSlotLevelsAndTunings(id, &instrument->sampleSet);
  return file;
}

void ForgetExternalSampleIndex() {
  gExternalSamples.clear();
  gSearchedSampleFiles.clear();
}

Handle LoadDigitalSoundFile(int16_t soundId, int16_t sampleNumber) {
  const std::string path = ExternalFilePath(soundId);
  FILE* file = OpenFileUtf8(path.c_str(), "rb");
  // A missing file is not noted as searched, so a later call tries to open it again.
  if (!file) return nullptr;
  bool searched = false;
  for (int16_t id : gSearchedSampleFiles) searched = searched || id == soundId;
  if (!searched) {
    IndexSampleFile(soundId, file, path.c_str());
    // Noted even when the walk ended at a damaged record; the records before it are in the index.
    gSearchedSampleFiles.push_back(soundId);
  }
  Handle sample = nullptr;
  const uint32_t key = ExternalKey(soundId, sampleNumber);
  for (const ExternalSample& found : gExternalSamples) {
    // The first record with the key is the one used, even when reading it fails; a duplicate
    // further on is not tried.
    if (found.key != key) continue;
    std::vector<uint8_t> bytes(found.length);
    if (std::fseek(file, found.offset, SEEK_SET) == 0 && std::fread(bytes.data(), 1, found.length, file) == found.length) {
      CorrectKnownDefects(soundId, sampleNumber, bytes.data(), bytes.size());
      sample = SampleFromStoredBytes(bytes.data(), bytes.size());
    }
    break;
  }
  std::fclose(file);
  return sample;
}

bool LoadDgitTemplate(int16_t id, ScoreInstrument* instrument) {
  InstrumentTemplate t;
  const int16_t file = BuildInstrumentTemplate(id, instrument, &t);
  if (file < 0) return false;
  // Nothing to load is a success: the instrument's present samples and presets stay as they are.
  if (file == 0) return true;
  const int16_t saved = gCurResFile;
  // BuildInstrumentTemplate has put the earlier file back, so the bank is made current again for
  // the 'snd ' lookups.
  UseResFile(file);
  const int16_t shared = TemplateShort(&t, kTemplateSharedSamples);
  bool ok = true;
  for (int slot = 0; slot < kTemplateMaxSlots && ok; ++slot) {
    // The old sample goes first and the slot is set to null, so an empty slot or a failure leaves
    // no handle to freed memory. After a failure the slots further on still hold their old
    // samples.
    Handle& loaded = instrument->sourceSamples[slot];
    if (loaded) DisposeHandleGuarded(loaded);
    loaded = nullptr;
    const int16_t number = TemplateShort(&t, TemplateSlotOffset(slot) + kSlotSampleNumber);
    if (number < 0) continue;
    Handle stored = Get1Resource(kSnd, number);
    if (!stored) {
      ReportAlert("Mauvaise definition de template DGIT %d (snd %d non trouve) Res error %d", id, number,
                  ResError());
      ok = false;
      break;
    }
    // Detaching makes the handle this function's own, so it can be patched in place and disposed
    // of without touching the resource file's copy.
    DetachResource(stored);
    auto* p = reinterpret_cast<uint8_t*>(*stored);
    const auto size = static_cast<size_t>(GetHandleSize(stored));
    // A header whose bytes 18 to 21 are all zero stands for a sample kept outside the bank.
    const bool external = size >= static_cast<size_t>(kSampleHeaderSize) && (p[18] | p[19] | p[20] | p[21]) == 0;
    if (external) {
      // The data is in the base's sample file of the sound that names it.
      loaded = LoadDigitalSoundFile(shared >= 0 ? shared : id, number);
    } else {
      CorrectKnownDefects(id, slot, p, size);
      loaded = SampleFromStoredBytes(p, size);
      if (!loaded) {
        ReportAlert("Mauvaise definition de template DGIT %d (snd %d non trouve) Res error %d", id, number,
                    ResError());
        ok = false;
      }
    }
    DisposeHandleGuarded(stored);
  }
  UseResFile(file);
  // The presets are loaded even when a sample failed.
  LoadInstrumentPresets(id, instrument);
  if (saved > 0 && FindOpenResourceFile(saved)) UseResFile(saved);
  return ok;
}

bool LocateInstrumentSound(ScoreInstrument* instrument) {
  const auto id = static_cast<int16_t>(instrument->soundId);
  if (!gLoadedSoundBase.loaded) {
    instrument->loadedSoundId = id;
    return false;
  }
  if (LoadDgitTemplate(id, instrument)) {
    instrument->loadedSoundId = id;
    return true;
  }
  const int16_t nearest = FindNearestSoundId(id);
  // Recorded before the load, so the instrument names the nearest id even if that one fails too.
  instrument->loadedSoundId = nearest;
  if (LoadDgitTemplate(nearest, instrument)) return true;
  ReportAlert("Can't locate sound data # %d in the sound base.", nearest);
  return false;
}

void LoadInstrumentVibrato(int16_t id, ScoreInstrument* instrument) {
  // An instrument with a vibrato of its own keeps it. Without a base the old values stay, whereas
  // a base that has no resource for the id sets them to 0.
  if (!gLoadedSoundBase.loaded || instrument->vibratoEnabled) return;
  ReadFourWords(kVibr, id, instrument->vibrato);
}

void LoadInstrumentTremolo(int16_t id, ScoreInstrument* instrument) {
  if (!gLoadedSoundBase.loaded || instrument->tremoloEnabled) return;
  ReadFourWords(kTrem, id, instrument->tremolo);
}

void LoadInstrumentEffectPreset(int16_t id, ScoreInstrument* instrument) {
  if (instrument->effectsEnabled) return;
  // The reset comes before the check for a base, so the effects of an earlier sound do not linger
  // when there is no base or no preset.
  InitEffectSettings(&instrument->effects);
  if (!gLoadedSoundBase.loaded) return;
  BankFileOfSound bank(id);
  if (Handle preset = bank.ok() ? Get1Resource(kFXpr, id) : nullptr)
    ReadEffectPreset(reinterpret_cast<const uint8_t*>(*preset), static_cast<size_t>(GetHandleSize(preset)),
                     &instrument->effects);
}

void LoadInstrumentPresets(int32_t soundId, ScoreInstrument* instrument) {
  const auto id = static_cast<int16_t>(soundId);
  LoadInstrumentVibrato(id, instrument);
  LoadInstrumentTremolo(id, instrument);
  LoadInstrumentEffectPreset(id, instrument);
}
