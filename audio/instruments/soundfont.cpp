// Reading SoundFont 2 files: the RIFF chunks, the nine record tables of the
// preset data, and the resolution of preset and instrument zones into the
// zones that sound.
#include "audio/instruments/soundfont.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "toolbox/core/byte_reader.h"

namespace {

// Generator operators used here.
enum Generator : uint16_t {
  kStartOffset = 0,
  kEndOffset = 1,
  kLoopStartOffset = 2,
  kLoopEndOffset = 3,
  kStartCoarseOffset = 4,
  kEndCoarseOffset = 12,
  kAttackVolEnv = 34,
  kDecayVolEnv = 36,
  kSustainVolEnv = 37,
  kReleaseVolEnv = 38,
  kInstrument = 41,
  kKeyRange = 43,
  kVelRange = 44,
  kLoopStartCoarseOffset = 45,
  kAttenuation = 48,
  kLoopEndCoarseOffset = 50,
  kCoarseTune = 51,
  kFineTune = 52,
  kSampleId = 53,
  kSampleModes = 54,
  kScaleTuning = 56,
  kExclusiveClass = 57,
  kOverridingRootKey = 58,
  // Size of the arrays in GeneratorSet, which are indexed by operator. It must stay above every
  // operator listed here; ReadGenerators skips whatever reaches it.
  kGeneratorCount = 61,
};

// Record sizes in bytes as the file stores them. The sample record's 46 bytes have nothing to do
// with the 22-byte header of a sampled sound.
constexpr size_t kPresetHeaderSize = 38;
constexpr size_t kBagSize = 4;
constexpr size_t kGeneratorSize = 4;
constexpr size_t kInstrumentHeaderSize = 22;
constexpr size_t kSampleHeaderSize = 46;
constexpr int kNameSize = 20;
// More zones than any real bank has: a file whose presets would multiply
// into more is refused rather than filling the memory.
constexpr size_t kMaxZones = 1000000;

// Chunk ids are four bytes without a terminating zero, so they cannot be compared as strings. A
// null id matches nothing.
bool Is(const uint8_t* id, const char* text) { return id && std::memcmp(id, text, 4) == 0; }

// A name that fills all 20 bytes has no terminating zero, so the length is limited by the field as
// well.
std::string Name(const uint8_t* bytes) {
  size_t length = 0;
  while (length < kNameSize && bytes[length]) ++length;
  return std::string(reinterpret_cast<const char*>(bytes), length);
}

// Returns false so that a caller can report and leave in one statement. Formats may use %ld only,
// as both values arrive as long.
bool Fail(std::string* error, const char* format, long a = 0, long b = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b);
  *error = text;
  return false;
}

// The generators of one zone: set flags and amounts (ranges as low byte,
// high byte).
struct GeneratorSet {
  // Tells an amount of 0 that the file gives from one that is absent; Combined and Value depend on
  // the difference.
  bool set[kGeneratorCount] = {};
  int16_t amount[kGeneratorCount] = {};
  // The same two bytes in another reading: 36 and 60 are the range 36 to 60, or the amount 60 *
  // 256 + 36 = 15396.
  uint8_t rangeLow[kGeneratorCount] = {};
  uint8_t rangeHigh[kGeneratorCount] = {};
};

struct Tables {
  ByteReader presets, presetBags, presetGenerators, instruments, instrumentBags, instrumentGenerators,
      samples;
  size_t presetCount = 0, instrumentCount = 0, sampleCount = 0;  // terminal records left out
};

// Bag b's generators, [first, last) into the generator table.
bool BagGenerators(ByteReader bags, size_t bag, size_t generatorCount, size_t* first, size_t* last) {
  *first = bags.U16LEAt(bag * kBagSize);
  *last = bags.U16LEAt((bag + 1) * kBagSize);
  // A zone ends where the next bag's generators begin, so bag + 1 must exist too. Testing order
  // and limit here lets ReadGenerators loop without checks of its own. Equal indexes are an empty
  // zone.
  return bags.ok() && *first <= *last && *last <= generatorCount;
}

void ReadGenerators(ByteReader generators, size_t first, size_t last, GeneratorSet* set) {
  generators.Seek(first * kGeneratorSize);
  for (size_t g = first; g < last; ++g) {
    const uint16_t op = generators.U16LE();
    const uint8_t low = generators.U8();
    const uint8_t high = generators.U8();
    // The record's four bytes are read before this test, so skipping it leaves the reader at the
    // next record.
    if (op >= kGeneratorCount) continue;  // unknown operators are ignored
    // An operator that occurs twice in a zone keeps its last amount.
    set->set[op] = true;
    set->amount[op] = static_cast<int16_t>(low | high << 8);
    set->rangeLow[op] = low;
    set->rangeHigh[op] = high;
  }
}

// A zone's generators: those of the level's global zone, then its own.
GeneratorSet Combined(const GeneratorSet& global, const GeneratorSet& local) {
  // Within one level the zone's own amount replaces the global one: 100 in the global zone and 60
  // in the zone give 60. Adding happens only between preset and instrument, in ReadSoundFont.
  GeneratorSet out = global;
  for (int g = 0; g < kGeneratorCount; ++g) {
    if (!local.set[g]) continue;
    out.set[g] = true;
    out.amount[g] = local.amount[g];
    out.rangeLow[g] = local.rangeLow[g];
    out.rangeHigh[g] = local.rangeHigh[g];
  }
  return out;
}

int Value(const GeneratorSet& s, int g, int fallback) { return s.set[g] ? s.amount[g] : fallback; }

// Narrows the range already there, so calling it for both levels leaves what they share: 36 to 60
// and 48 to 72 give 48 to 60. Ranges that do not meet leave low above high, which the caller tests
// for.
void Range(const GeneratorSet& s, int g, uint8_t* low, uint8_t* high) {
  if (!s.set[g]) return;
  *low = std::max(*low, s.rangeLow[g]);
  *high = std::min(*high, s.rangeHigh[g]);
}

// The zones of one level (preset or instrument) of record r: its global
// zone's generators and the generators of each of its other zones that end
// with the level's closing generator (kInstrument or kSampleId).
bool LevelZones(ByteReader records, size_t recordSize, size_t bagIndexAt, size_t r, ByteReader bags, size_t bagCount, ByteReader generators, size_t generatorCount,
                uint16_t closing, GeneratorSet* global, std::vector<GeneratorSet>* zones, std::string* error) {
  // A record's bags run up to the first bag of the next record, so r must be below the count
  // without the terminal record.
  const size_t firstBag = records.U16LEAt(r * recordSize + bagIndexAt);
  const size_t lastBag = records.U16LEAt((r + 1) * recordSize + bagIndexAt);
  // bagCount leaves out the terminal bag, so BagGenerators can still read the bag after the last
  // one allowed here.
  if (!records.ok() || firstBag > lastBag || lastBag > bagCount)
    return Fail(error, "record %ld has bags out of range", static_cast<long>(r));
  *global = GeneratorSet{};
  zones->clear();
  for (size_t bag = firstBag; bag < lastBag; ++bag) {
    size_t first = 0, last = 0;
    if (!BagGenerators(bags, bag, generatorCount, &first, &last))
      return Fail(error, "zone %ld has generators out of range", static_cast<long>(bag));
    GeneratorSet set;
    ReadGenerators(generators, first, last, &set);
    // The closing generator must be the zone's last one.
    bool closed = false;
    // An empty zone has no last generator, and last - 1 could wrap below zero.
    if (last > first) {
      // Looks at the last record itself, because the set only tells that the operator occurs
      // somewhere in the zone.
      closed = generators.U16LEAt((last - 1) * kGeneratorSize) == closing;
    }
    if (closed) {
      // A first zone that is closed is an ordinary zone, and the global set then stays empty.
      zones->push_back(set);
    } else if (bag == firstBag) {
      *global = set;
    }  // a later zone without its closing generator is ignored
  }
  return true;
}

// Every search starts again at the head of the list, so the tables may stand in any order; the
// first chunk with the id is taken.
bool ReadTable(ByteReader* list, const char* id, size_t recordSize, size_t minimum, ByteReader* table,
               size_t* count, std::string* error) {
  list->Seek(4);  // after the list's kind
  while (list->remaining() >= 8) {
    const uint8_t* chunkId = list->Take(4);
    const uint32_t length = list->U32LE();
    ByteReader chunk = list->Part(list->position(), length);
    if (!list->ok()) {
      *error = "a chunk of the preset data runs past its list";
      return false;
    }
    if (Is(chunkId, id)) {
      // Minimum counts the terminal record: a preset table of 114 bytes has three records of 38
      // and thus two presets, while one of 38 bytes is refused.
      if (length % recordSize != 0 || length / recordSize < minimum) {
        *error = std::string("the '") + id + "' chunk has a wrong size";
        return false;
      }
      *table = chunk;
      *count = length / recordSize;
      return true;
    }
    // Chunks are padded to an even length: 5 bytes of data take up 6.
    list->Skip(length + (length & 1));
    if (!list->ok()) break;
  }
  *error = std::string("the '") + id + "' chunk is missing";
  return false;
}

}  // namespace

// Finds the sample and preset lists, loads the points, opens the tables, and then flattens each
// preset into zones with final values. When it returns false, the error text says why and the font
// may be partly filled, so it should not be used.
bool ReadSoundFont(const uint8_t* bytes, size_t size, SoundFont* font, std::string* error) {
  *font = SoundFont{};
  ByteReader file(bytes, size);
  const uint8_t* riff = file.Take(4);
  const uint32_t riffLength = file.U32LE();
  const uint8_t* form = file.Take(4);
  if (!file.ok() || !Is(riff, "RIFF") || !Is(form, "sfbk")) return Fail(error, "not a SoundFont 2 file");
  // The stored length leaves out the first 8 bytes but includes the 4-byte form, hence + 8 here
  // and - 4 below. Bytes after the RIFF chunk are tolerated. The 64-bit sum cannot wrap.
  if (riffLength < 4 || uint64_t{riffLength} + 8 > size) return Fail(error, "the file is cut short");
  ByteReader body = file.Part(12, riffLength - 4);

  ByteReader sampleData, presetData;
  bool haveSamples = false, havePresets = false;
  while (body.ok() && body.remaining() >= 8) {
    const uint8_t* id = body.Take(4);
    const uint32_t length = body.U32LE();
    ByteReader chunk = body.Part(body.position(), length);
    if (!body.ok()) return Fail(error, "a chunk runs past the end of the file");
    if (Is(id, "LIST") && length >= 4) {
      const uint8_t* kind = chunk.Take(4);
      if (Is(kind, "sdta")) {
        sampleData = chunk;
        // A later list of the same kind replaces this one.
        haveSamples = true;
      } else if (Is(kind, "pdta")) {
        presetData = chunk;
        havePresets = true;
      }
    }
    body.Skip(uint64_t{length} + (length & 1));  // a last chunk without its pad byte ends the walk
  }
  if (!haveSamples || !havePresets) return Fail(error, "the sample or preset data is missing");

  // The 16-bit sample points (a 24-bit companion chunk adds nothing here).
  ByteReader points;
  // The reader spans the whole list including its four-byte kind, which has to be passed over
  // first.
  sampleData.Seek(4);
  bool haveSmpl = false;
  while (sampleData.remaining() >= 8) {
    const uint8_t* id = sampleData.Take(4);
    const uint32_t length = sampleData.U32LE();
    ByteReader chunk = sampleData.Part(sampleData.position(), length);
    if (!sampleData.ok()) return Fail(error, "the sample chunk runs past its list");
    if (Is(id, "smpl")) {
      points = chunk;
      haveSmpl = true;
      break;
    }
    sampleData.Skip(uint64_t{length} + (length & 1));
    if (!sampleData.ok()) break;
  }
  if (!haveSmpl) return Fail(error, "the sample points are missing");
  // An odd last byte is ignored.
  const size_t pointCount = points.size() / 2;
  // The size comes from the file, so a failed allocation is reported as an error like the others
  // and not thrown at the caller.
  try {
    font->data.resize(pointCount);
  } catch (const std::bad_alloc&) {
    return Fail(error, "no memory for %ld sample points", static_cast<long>(pointCount));
  }
  for (size_t i = 0; i < pointCount; ++i) font->data[i] = points.I16LE();

  Tables t;
  size_t presetBagCount = 0, presetGeneratorCount = 0, instrumentBagCount = 0, instrumentGeneratorCount = 0;
  size_t presetRecords = 0, instrumentRecords = 0, sampleRecords = 0;
  // The modulator tables change nothing a bank holds: they are not read.
  if (!ReadTable(&presetData, "phdr", kPresetHeaderSize, 2, &t.presets, &presetRecords, error) ||
      !ReadTable(&presetData, "pbag", kBagSize, 1, &t.presetBags, &presetBagCount, error) ||
      !ReadTable(&presetData, "pgen", kGeneratorSize, 1, &t.presetGenerators, &presetGeneratorCount, error) ||
      !ReadTable(&presetData, "inst", kInstrumentHeaderSize, 2, &t.instruments, &instrumentRecords, error) ||
      !ReadTable(&presetData, "ibag", kBagSize, 1, &t.instrumentBags, &instrumentBagCount, error) ||
      !ReadTable(&presetData, "igen", kGeneratorSize, 1, &t.instrumentGenerators, &instrumentGeneratorCount,
                 error) ||
      !ReadTable(&presetData, "shdr", kSampleHeaderSize, 2, &t.samples, &sampleRecords, error))
    return false;
  // ReadTable insisted on two records for these three tables, so at least one is left. The bag
  // tables have at least one record, so their counts below may reach 0 but cannot wrap.
  t.presetCount = presetRecords - 1;
  t.instrumentCount = instrumentRecords - 1;
  t.sampleCount = sampleRecords - 1;

  // Each table's last bag closes the generators of the one before it.
  presetBagCount -= 1;
  instrumentBagCount -= 1;

  // ROM samples are stored too, although their zones are skipped later: the index in font->samples
  // must stay equal to the file's sample number, which zones use.
  for (size_t s = 0; s < t.sampleCount; ++s) {
    ByteReader r = t.samples.Part(s * kSampleHeaderSize, kSampleHeaderSize);
    SoundFontSample sample;
    sample.name = Name(r.Take(kNameSize));
    r.Skip(16);  // the four points are read with the zones
    sample.rate = r.U32LE();
    sample.originalPitch = r.U8();
    sample.pitchCorrection = r.I8();
    sample.link = r.U16LE();
    sample.type = r.U16LE();
    font->samples.push_back(sample);
  }

  // Counts over all presets together.
  size_t zoneCount = 0;
  for (size_t p = 0; p < t.presetCount; ++p) {
    ByteReader header = t.presets.Part(p * kPresetHeaderSize, kPresetHeaderSize);
    SoundFontPreset preset;
    preset.name = Name(header.Take(kNameSize));
    preset.program = header.U16LE();
    preset.bank = header.U16LE();

    GeneratorSet presetGlobal;
    std::vector<GeneratorSet> presetZones;
    // The bag index sits at byte 24, after the name (20), program (2) and bank (2). In an
    // instrument record it follows the name directly, at 20.
    if (!LevelZones(t.presets, kPresetHeaderSize, 24, p, t.presetBags, presetBagCount,
                    t.presetGenerators, presetGeneratorCount, kInstrument, &presetGlobal, &presetZones, error)) {
      *error = "preset '" + preset.name + "': " + *error;
      return false;
    }
    for (const GeneratorSet& local : presetZones) {
      const GeneratorSet pz = Combined(presetGlobal, local);
      // Indexes are unsigned but amounts are kept signed: 40000 is held as -25536, and the cast
      // restores it. The operator is certainly set, since LevelZones only returns zones that end
      // with it.
      const uint16_t instrument = static_cast<uint16_t>(pz.amount[kInstrument]);
      if (instrument >= t.instrumentCount) {
        return Fail(error, "preset %ld names instrument %ld, which does not exist", static_cast<long>(p),
                    instrument);
      }
      // Worked out anew for each preset zone, as the same instrument may be named by several of
      // them.
      GeneratorSet instrumentGlobal;
      std::vector<GeneratorSet> instrumentZones;
      if (!LevelZones(t.instruments, kInstrumentHeaderSize, 20, instrument, t.instrumentBags, instrumentBagCount, t.instrumentGenerators, instrumentGeneratorCount,
                      kSampleId, &instrumentGlobal, &instrumentZones, error)) {
        *error = "instrument " + std::to_string(instrument) + ": " + *error;
        return false;
      }
      for (const GeneratorSet& own : instrumentZones) {
        const GeneratorSet iz = Combined(instrumentGlobal, own);
        const uint16_t sampleIndex = static_cast<uint16_t>(iz.amount[kSampleId]);
        if (sampleIndex >= t.sampleCount)
          return Fail(error, "instrument %ld names sample %ld, which does not exist", instrument, sampleIndex);
        const SoundFontSample& sample = font->samples[sampleIndex];
        if (sample.type & kSoundFontRomSample) continue;  // its points are not in the file

        SoundFontZone zone{};
        zone.keyLow = 0;
        zone.keyHigh = 127;
        zone.velocityLow = 0;
        zone.velocityHigh = 127;
        Range(iz, kKeyRange, &zone.keyLow, &zone.keyHigh);
        Range(pz, kKeyRange, &zone.keyLow, &zone.keyHigh);
        Range(iz, kVelRange, &zone.velocityLow, &zone.velocityHigh);
        Range(pz, kVelRange, &zone.velocityLow, &zone.velocityHigh);
        if (zone.keyLow > zone.keyHigh || zone.velocityLow > zone.velocityHigh) continue;  // serves nothing
        zone.sample = sampleIndex;

        // The sample's points, moved by the instrument's address offsets
        // (a preset may not move them).
        ByteReader r = t.samples.Part(sampleIndex * kSampleHeaderSize + kNameSize, 16);
        // The four points are read in the order they are stored, so these statements must not be
        // rearranged. Start 1000 with offset 200 and coarse offset 1 gives 1000 + 200 + 32768 =
        // 33968. Offsets may be negative, hence the signed 64-bit sums.
        const int64_t start = int64_t{r.U32LE()} + Value(iz, kStartOffset, 0) +
                              32768 * int64_t{Value(iz, kStartCoarseOffset, 0)};
        const int64_t end =
            int64_t{r.U32LE()} + Value(iz, kEndOffset, 0) + 32768 * int64_t{Value(iz, kEndCoarseOffset, 0)};
        const int64_t loopStart = int64_t{r.U32LE()} + Value(iz, kLoopStartOffset, 0) +
                                  32768 * int64_t{Value(iz, kLoopStartCoarseOffset, 0)};
        const int64_t loopEnd = int64_t{r.U32LE()} + Value(iz, kLoopEndOffset, 0) +
                                32768 * int64_t{Value(iz, kLoopEndCoarseOffset, 0)};
        // End is exclusive, so it may equal the number of points.
        if (start < 0 || start >= end || end > static_cast<int64_t>(pointCount))
          return Fail(error, "sample %ld lies outside the sample data", sampleIndex);
        int loopMode = Value(iz, kSampleModes, 0) & 3;
        if (loopMode == 2) loopMode = kSoundFontNoLoop;  // reserved: plays as unlooped
        // Loop points are tested only when the zone loops; stray values in an unlooped sample do
        // not refuse the file, and the zone gets 0 for both.
        if (loopMode != kSoundFontNoLoop && (loopStart < start || loopStart >= loopEnd || loopEnd > end))
          return Fail(error, "the loop of sample %ld lies outside the sample", sampleIndex);
        zone.start = static_cast<uint32_t>(start);
        zone.end = static_cast<uint32_t>(end);
        zone.loopStart = loopMode ? static_cast<uint32_t>(loopStart) : 0;
        zone.loopEnd = loopMode ? static_cast<uint32_t>(loopEnd) : 0;
        zone.loopMode = loopMode;

        const int overriding = Value(iz, kOverridingRootKey, -1);
        // The zone's override comes first, then the sample's own pitch, and 60 when neither lies
        // in 0 to 127. An absent override reads as -1 and so fails the test.
        zone.rootKey = overriding >= 0 && overriding <= 127 ? overriding
                       : sample.originalPitch <= 127 ? sample.originalPitch
                                                     : 60;
        // Preset values add to the instrument's.
        auto sum = [&](int g, int fallback) { return Value(iz, g, fallback) + Value(pz, g, 0); };
        zone.coarseTune = sum(kCoarseTune, 0);
        zone.fineTune = sum(kFineTune, 0) + sample.pitchCorrection;
        // The default belongs to the instrument's side only: with no instrument value and -50 in
        // the preset, the result is 50. Clamping comes after the addition, so two extreme values
        // cannot leave the range.
        zone.scaleTuning = std::clamp(sum(kScaleTuning, 100), 0, 1200);
        // Taken from the instrument alone; a preset's value is ignored.
        zone.exclusiveClass = Value(iz, kExclusiveClass, 0);
        zone.attenuation = std::clamp(sum(kAttenuation, 0), 0, 1440);
        // An absent envelope time counts as -12000 timecents, about one millisecond, and a preset
        // value of 1200 raises it to -10800.
        zone.attackTimecents = std::clamp(sum(kAttackVolEnv, -12000), -12000, 8000);
        zone.decayTimecents = std::clamp(sum(kDecayVolEnv, -12000), -12000, 8000);
        zone.sustainCentibels = std::clamp(sum(kSustainVolEnv, 0), 0, 1440);
        zone.releaseTimecents = std::clamp(sum(kReleaseVolEnv, -12000), -12000, 8000);
        // Presets that share an instrument each get their own copy of its zones: 128 presets on an
        // instrument of 10000 zones would make 1280000, which is refused.
        if (++zoneCount > kMaxZones) return Fail(error, "the presets have more than %ld zones", kMaxZones);
        preset.zones.push_back(zone);
      }
    }
    // A preset left without zones is kept as well.
    font->presets.push_back(std::move(preset));
  }
  return true;
}
