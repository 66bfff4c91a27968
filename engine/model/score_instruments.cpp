#include "engine/model/score_instruments.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine/model/accompaniment_patterns.h"
#include "engine/model/engine_messages.h"
#include "engine/model/playback_services.h"
#include "engine/model/render_lock.h"
#include "engine/model/staves.h"

namespace {

constexpr const char* kModulePath = "..\\sources\\SINSTRUM";

struct EffectDefault {
  int position;
  int width;  // bits
  int32_t value;
};

constexpr EffectDefault kEffectDefaults[] = {
    {4, 16, 1000},  {8, 16, 50},    {12, 16, 50},   {14, 16, 1000}, {16, 16, 500},  {18, 16, 2000},
    {20, 16, 50},   {24, 16, 50},   {26, 16, 3000}, {30, 16, 500},  {32, 16, 2000}, {34, 16, 20},
    {36, 16, 80},   {38, 16, 50},   {42, 16, 50},   {48, 16, 50},   {50, 16, 50},   {52, 16, 50},
    {54, 16, 50},   {56, 16, 50},   {58, 16, 50},   {66, 16, 6000}, {68, 16, 3000}, {70, 16, 80},
    {78, 16, 100},  {84, 32, 100},  {116, 16, -100}, {122, 16, -50}, {124, 16, 50}, {126, 16, -50},
    {128, 16, 50},  {130, 16, 3000}, {138, 16, 400}, {140, 16, 40}, {144, 16, 400}, {146, 16, 40},
    {150, 16, 3000}, {152, 16, 40},
};

constexpr int kPercussionChannel = 9;

void SetZoneDefaults(SampleSet* set) {
  for (SampleZone& zone : set->zones) zone.envelopeA = 9999;
}

// The output a record of zeros is given: the same for every record made in
// one step, so the devices are looked for once a step, not once a record.
struct NewRecordOutput {
  uint32_t kind = 0;
  int32_t device = 0;
};

NewRecordOutput ValidatedNewRecordOutput() {
  NewRecordOutput output;
  gPlaybackServices.ValidateOutputKind(&output.kind, &output.device);
  return output;
}

// The defaults of a new record, used or not, that are not zero, written on
// a record of zeros. In a block the system gave zeroed only the pages that
// hold them are touched: its sample banks (8 KB) and texts stay as given.
void SetInstrumentDefaults(ScoreInstrument* r, int index, const NewRecordOutput& output) {
  r->index = static_cast<int16_t>(index);
  r->soundIdDrivesMidi = 1;
  r->velocityGain = 127;
  r->outputKind = output.kind;
  r->device = output.device;
  r->volumeEnabled = 1;
  r->volume = 127;
  r->pan = 64;
  r->savedTransposition = kNoSavedTransposition;
  SetZoneDefaults(&r->sampleSet);
  InitEffectSettings(&r->effects);
}

// Zeroes a released record but its sample banks, which the release left
// empty: a slot taken again writes no page of them.
void ClearReleasedRecord(ScoreInstrument* r) {
  static_assert(offsetof(ScoreInstrument, sourceSamples) + 4 * sizeof(r->sourceSamples) ==
                    offsetof(ScoreInstrument, filteredSampleSerial),
                "the four banks lie together, right before the last field");
  std::memset(r, 0, offsetof(ScoreInstrument, sourceSamples));
  const size_t tail = offsetof(ScoreInstrument, filteredSampleSerial);
  std::memset(reinterpret_cast<char*>(r) + tail, 0, sizeof(*r) - tail);
}

std::array<Handle*, 4> Banks(ScoreInstrument* r) {
  return {r->sourceSamples, r->playSamples, r->highSamples, r->lowSamples};
}

// An empty slot is not written, so that the pages of banks never used stay
// as the system gave them. Most banks are empty: a comparison of the whole
// bank, many slots at a time, tells so before any slot is looked at.
void DisposeBank(Handle* bank) {
  static const Handle kEmptyBank[kInstrumentSampleSlots] = {};
  if (std::memcmp(bank, kEmptyBank, sizeof kEmptyBank) == 0) return;
  for (int i = 0; i < kInstrumentSampleSlots; ++i) {
    if (!bank[i]) continue;
    DisposeHandle(bank[i]);
    bank[i] = nullptr;
  }
}

// Copies every handle of a bank; on failure the bank's copies so far go.
bool CopyBank(Handle* destination, Handle const* source) {
  for (int i = 0; i < kInstrumentSampleSlots; ++i) destination[i] = nullptr;
  for (int i = 0; i < kInstrumentSampleSlots; ++i) {
    if (!source[i]) continue;
    Handle copy = NewHandle(0);
    if (!copy || HandAndHand(source[i], copy) != noErr) {
      if (copy) DisposeHandle(copy);
      DisposeBank(destination);
      return false;
    }
    destination[i] = copy;
  }
  return true;
}

template <class T>
T EffectValue(const EffectSettings& e, int position) {
  T v;
  std::memcpy(&v, e.bytes + position, sizeof v);
  return v;
}

template <class T>
void SetEffectValue(EffectSettings* e, int position, T value) {
  std::memcpy(e->bytes + position, &value, sizeof value);
}

}  // namespace

int16_t EffectValue16(const EffectSettings& e, int position) { return EffectValue<int16_t>(e, position); }
void SetEffectValue16(EffectSettings* e, int position, int16_t value) { SetEffectValue(e, position, value); }
int32_t EffectValue32(const EffectSettings& e, int position) { return EffectValue<int32_t>(e, position); }
void SetEffectValue32(EffectSettings* e, int position, int32_t value) { SetEffectValue(e, position, value); }

void InitEffectSettings(EffectSettings* e) {
  std::memset(e, 0, sizeof(*e));
  for (const EffectDefault& d : kEffectDefaults) {
    if (d.width == 32)
      SetEffectValue32(e, d.position, d.value);
    else
      SetEffectValue16(e, d.position, static_cast<int16_t>(d.value));
  }
}

void InitSampleSetDefaults(ScoreInstrument* record) {
  SampleSet& set = record->sampleSet;
  set.exclusiveGroup = 0;
  set.samplesLoaded = 0;
  for (SampleZone& zone : set.zones) {
    zone.envelopeB = zone.envelopeC = 0;
    zone.sustainThroughRelease = 0;
    zone.attackFrames = 0;
  }
  SetZoneDefaults(&set);
  for (Handle* bank : Banks(record))
    for (int i = 0; i < kInstrumentSampleSlots; ++i) bank[i] = nullptr;
  InitEffectSettings(&record->effects);
}

ScoreInstrument* GetScoreInstrument(Partition score, int index) {
  if (!score || index < 0 || index >= (*score)->instrumentCount || !(*score)->instruments) return nullptr;
  return &(*score)->instruments[index];
}

namespace {

// The records a table of `count` holds room for: its block grows by half
// (a step at least), so a table grown step by step copies its records a
// bounded number of times, while the count, which the native file keeps,
// grows by a step. The room past the count stays as the system's zeroed
// block gave it: no page of it is touched until a record is made there.
int InstrumentBlockRoom(int count) {
  int room = kInstrumentTableStep;
  while (room < count && room < INT16_MAX) room = std::min<int>(INT16_MAX, room + std::max(kInstrumentTableStep, room / 2));
  return std::max(room, count);
}

ScoreInstrument* NewInstrumentBlock(int count) {
  return reinterpret_cast<ScoreInstrument*>(
      NewPtrClear(static_cast<Size>(InstrumentBlockRoom(count)) * sizeof(ScoreInstrument)));
}

}  // namespace

bool AllocScoreInstruments(Partition score, int n) {
  if (!score || n < 0 || n > INT16_MAX) return false;
  ScoreInstrument* table = NewInstrumentBlock(n);
  if (!table && n > 0) return false;
  const NewRecordOutput output = ValidatedNewRecordOutput();
  for (int i = 0; i < n; ++i) SetInstrumentDefaults(&table[i], i, output);
  FreeScoreInstruments((*score)->instruments, (*score)->instrumentCount);
  if ((*score)->instruments) DisposePtr((*score)->instruments);
  (*score)->instruments = table;
  (*score)->instrumentCount = static_cast<int16_t>(n);
  (*score)->firstFreeInstrument = 0;
  return true;
}

namespace {

int GrownInstrumentCount(int count) { return std::min<int>(INT16_MAX, count + kInstrumentTableStep); }

// The table holds `grown` records, the new ones unused: made in place when
// its block has room, else in a new block.
bool GrowInstrumentTable(Partition score, int grown) {
  const int count = (*score)->instrumentCount;
  const NewRecordOutput output = ValidatedNewRecordOutput();
  if (grown <= InstrumentBlockRoom(count)) {
    for (int i = count; i < grown; ++i) SetInstrumentDefaults(&(*score)->instruments[i], i, output);
    (*score)->instrumentCount = static_cast<int16_t>(grown);
    gPlaybackServices.ReopenPlayingScoreDrivers(score);
    return true;
  }
  // A new block, the records copied over, then the old block freed: no
  // record is ever resized in place under a reader.
  ScoreInstrument* table = NewInstrumentBlock(grown);
  if (!table) return false;  // the memory manager has shown its alert
  std::memcpy(table, (*score)->instruments, static_cast<size_t>(count) * sizeof(ScoreInstrument));
  for (int i = count; i < grown; ++i) SetInstrumentDefaults(&table[i], i, output);
  // Playing drivers and voices hold pointers into the table: they move
  // to the new block before the old one goes, with rendering held off.
  RenderLockGuard lock;
  ScoreInstrument* old = (*score)->instruments;
  (*score)->instruments = table;
  (*score)->instrumentCount = static_cast<int16_t>(grown);
  gPlaybackServices.ReopenPlayingScoreDrivers(score);
  DisposePtr(old);
  return true;
}

}  // namespace

int NewScoreInstrument(Partition score) {
  if (!score) return -1;
  int count = (*score)->instrumentCount;
  int index = -1;
  bool reopened = false;
  if (!(*score)->instruments) {
    if (!AllocScoreInstruments(score, kInstrumentTableStep)) return -1;
    index = 0;
  } else {
    // The search starts past the slots known used, so that a table filled
    // record by record is walked once, not once a record.
    for (int i = std::max<int>(0, (*score)->firstFreeInstrument); i < count && index < 0; ++i)
      if (!(*score)->instruments[i].used) index = i;
  }
  if (index < 0) {
    const int grown = GrownInstrumentCount(count);
    if (grown <= count || !GrowInstrumentTable(score, grown)) return -1;
    reopened = true;
    index = count;
  } else {
    ScoreInstrument* r = &(*score)->instruments[index];
    // A freed slot may still hold samples; they go before the slot is zeroed.
    ReleaseInstrumentSounds(r);
    ClearReleasedRecord(r);
    SetInstrumentDefaults(r, index, ValidatedNewRecordOutput());
  }
  ScoreInstrument* r = &(*score)->instruments[index];
  r->used = 1;
  (*score)->firstFreeInstrument = static_cast<int16_t>(index + 1);
  if (!reopened) gPlaybackServices.ReopenPlayingScoreDrivers(score);
  return index;
}

void FreeScoreInstrumentSlot(Partition score, int index) {
  ScoreInstrument* r = GetScoreInstrument(score, index);
  if (!r) return;
  r->used = 0;
  (*score)->firstFreeInstrument = std::min<int16_t>((*score)->firstFreeInstrument, static_cast<int16_t>(index));
}

bool ReserveScoreInstruments(Partition score, int more) {
  if (!score || !(*score)->instruments || more <= 0) return true;
  const int count = (*score)->instrumentCount;
  int free = 0;
  for (int i = 0; i < count; ++i) free += !(*score)->instruments[i].used;
  // The size the table reaches when it grows at each new record that
  // finds no free slot.
  int grown = count;
  while (free < more && grown < INT16_MAX) {
    const int next = GrownInstrumentCount(grown);
    free += next - grown;
    grown = next;
  }
  return grown == count || GrowInstrumentTable(score, grown);
}

void SetStaffDefaultSound(Partition score, int32_t staffKind, ScoreInstrument* record) {
  if (!record) return;
  if (staffKind == kPorteeGrid) {  // a percussion line
    record->soundId = 20035;
    record->fixedKey = 1;
    int preference = gPlaybackServices.PercussionChannelPreference();
    record->channel = static_cast<int16_t>(preference > 0 && preference <= 16 ? preference - 1 : kPercussionChannel);
  } else if (staffKind == kPorteeNormal) {
    record->soundId = 0;
    record->channel = static_cast<int16_t>(FindFreeChannel(score));
  }
}

bool AddStaffInstrument(Partition score, Portee staff) {
  if (!staff) return false;
  int index = NewScoreInstrument(score);
  (*staff)->instrument = static_cast<int16_t>(index);
  if (index < 0) return false;
  char name[32];
  std::snprintf(name, sizeof name, "Instr %d", index + 1);
  SetStaffDefaultSound(score, (*staff)->kind, GetScoreInstrument(score, index));
  SetInstrumentName(score, index, name);
  return true;
}

int FindFreeChannel(Partition score) {
  bool taken[16] = {};
  for (int i = 0; score && i < (*score)->instrumentCount; ++i) {
    const ScoreInstrument& r = (*score)->instruments[i];
    if (r.used && r.channel >= 0 && r.channel < 16) taken[r.channel] = true;
  }
  for (int channel = 1; channel < 16; ++channel)
    if (!taken[channel]) return channel;
  return 0;
}

void SetInstrumentName(Partition score, int index, const char* text) {
  ScoreInstrument* r = GetScoreInstrument(score, index);
  if (!r || !r->used) {
    ReportBigBadError(kModulePath, 18);
    return;
  }
  std::snprintf(r->name, sizeof r->name, "%s", text ? text : "");
}

int FindInstrumentByName(Partition score, const char* text) {
  if (!score || !text) return -1;
  for (int i = 0; i < (*score)->instrumentCount; ++i) {
    const ScoreInstrument& r = (*score)->instruments[i];
    if (r.used && strcasecmp(r.name, text) == 0) return i;
  }
  return -1;
}

bool ResetInstrumentOpenCounts(Partition score) {
  if (!score) return true;
  int count = (*score)->instrumentCount;
  for (int i = 0; i < count; ++i) {
    const ScoreInstrument& r = (*score)->instruments[i];
    if (r.used && r.openCount != 0) {
      for (int j = i; j < count; ++j) (*score)->instruments[j].openCount = 0;
      return false;
    }
  }
  return true;
}

void ReleaseInstrumentSounds(ScoreInstrument* record) {
  if (!record) return;
  for (Handle* bank : Banks(record))
    DisposeBank(bank);
  record->sampleSet.samplesLoaded = 0;
  gPlaybackServices.DeleteInstrumentTempFile(record);
}

void FreeScoreInstruments(ScoreInstrument* table, int count) {
  if (!table) return;
  for (int i = 0; i < count; ++i) {
    ScoreInstrument& r = table[i];
    if (!r.used) continue;
    ReleaseInstrumentSounds(&r);
    // A file may give any kind a virtual instrument: each is freed.
    if (r.virtualInstrument) {
      RenderLockGuard lock;
      gPlaybackServices.DisposeVirtualInstrument(r.virtualInstrument);
      r.virtualInstrument = nullptr;
    }
  }
}

bool DuplicateInstrumentSamples(ScoreInstrument* destination, const ScoreInstrument* source, bool allBanks) {
  if (!destination || !source) return false;
  destination->sampleSet.samplesLoaded = 0;
  if (!CopyBank(destination->sourceSamples, source->sourceSamples)) return false;
  if (!allBanks) return true;
  return CopyBank(destination->playSamples, source->playSamples) &&
         CopyBank(destination->highSamples, source->highSamples) &&
         CopyBank(destination->lowSamples, source->lowSamples);
}

bool ShareLoadedSamples(Partition score, ScoreInstrument* record) {
  if (!score || !record) return false;
  for (int i = 0; i < (*score)->instrumentCount; ++i) {
    const ScoreInstrument& lender = (*score)->instruments[i];
    if (&lender == record || !lender.used || !lender.soundIdDrivesMidi || !lender.sampleSet.samplesLoaded ||
        lender.sampleSet.customSamples || lender.soundId != record->soundId)
      continue;
    // The sample set from fixedSynthKey on: header values, layers, zones.
    constexpr size_t kFrom = offsetof(SampleSet, fixedSynthKey);
    std::memcpy(reinterpret_cast<uint8_t*>(&record->sampleSet) + kFrom,
                reinterpret_cast<const uint8_t*>(&lender.sampleSet) + kFrom, sizeof(SampleSet) - kFrom);
    gPlaybackServices.LoadInstrumentPresets(record->soundId, record);
    if (!DuplicateInstrumentSamples(record, &lender, true)) return false;
    record->sampleSet.samplesLoaded = 1;
    return true;
  }
  return false;
}

bool IsInstrumentInUse(Partition score, int index) {
  if (!score || index < 0) return false;
  if ((*score)->metronomeCreated && (index == (*score)->bellInstrument || index == (*score)->clickInstrument))
    return true;
  for (int i = 0; i < (*score)->porteeCount; ++i)
    if ((*(*score)->portees[i])->instrument == index) return true;
  if (gPlaybackServices.IsInstrumentUsedForPlay(score, index)) return true;
  for (int i = 0; i < StylePorteeLinkCount(score); ++i)
    if (StylePorteeLinksOf(score)[i].instrument == index) return true;
  return IsInstrumentInPatterns(score, index);
}

bool MakeFixedKeyInstrumentFrom(Portee staff, Portee other, int key) {
  if (!staff || !other) return false;
  Partition score = (*staff)->score;
  ScoreInstrument* r = GetScoreInstrument(score, (*staff)->instrument);
  const ScoreInstrument* source = GetScoreInstrument((*other)->score, (*other)->instrument);
  if (!r || !source || r == source) return false;
  ReleaseInstrumentSounds(r);
  if (r->virtualInstrument) {
    RenderLockGuard lock;
    gPlaybackServices.DisposeVirtualInstrument(r->virtualInstrument);
  }
  int16_t index = r->index;
  *r = *source;
  // The copy owns nothing of the source's: its own samples, its own
  // virtual instrument, no driver opened on it yet.
  r->index = index;
  r->openCount = 0;
  r->virtualInstrument = nullptr;
  for (Handle* bank : Banks(r))
    for (int i = 0; i < kInstrumentSampleSlots; ++i) bank[i] = nullptr;
  bool copied = DuplicateInstrumentSamples(r, source, false);
  if (source->outputKind == kOutputVirtual && source->virtualInstrument) {
    r->virtualInstrument = gPlaybackServices.CopyVirtualInstrument(source->virtualInstrument);
    copied = copied && r->virtualInstrument;
  }
  r->fixedMidiKey = static_cast<int16_t>(key);
  r->fixedKey = 1;
  gPlaybackServices.ResolveInstrumentBankSound(score, r);
  r->name[0] = 0;
  SetPorteeKind(kPorteeGrid, staff);
  return copied;
}

namespace {

void FillMetronomeInstrument(Partition score, int index, const char* name, int key, int pan) {
  SetInstrumentName(score, index, name);
  ScoreInstrument& r = (*score)->instruments[index];
  r.outputKind = kOutputSynth;
  r.device = 0;
  gPlaybackServices.ValidateOutputKind(&r.outputKind, &r.device);
  r.channel = 9;
  r.transposition = static_cast<int16_t>(key);
  r.fixedMidiKey = static_cast<int16_t>(key);
  r.velocityGain = 127;
  r.volume = 127;
  r.panEnabled = 1;
  r.pan = static_cast<int16_t>(pan);
  r.soundId = 20000 + key;
  r.soundIdDrivesMidi = 1;
  r.fixedKey = 1;
}

}  // namespace

void AddMetronomeInstruments(Partition score) {
  (*score)->metronomeCreated = 1;
  const int bell = NewScoreInstrument(score);
  if (bell >= 0) {
    FillMetronomeInstrument(score, bell, kMetronomeBellName, 34, 32);
    (*score)->bellInstrument = static_cast<int16_t>(bell);
  }
  const int click = NewScoreInstrument(score);
  if (click >= 0) {
    FillMetronomeInstrument(score, click, kMetronomeClickName, 33, 96);
    (*score)->clickInstrument = static_cast<int16_t>(click);
  }
}
