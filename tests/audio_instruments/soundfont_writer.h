// Small SoundFont 2 files for the tests: presets over instruments over
// samples, each zone given by its generators as a file lists them. The
// writer puts the closing generator (instrument or sample) last in a zone
// that names one, so a zone without it is a global zone.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sf2test {

// Generator numbers as the SoundFont 2 format defines them. The enum is unscoped, so a value
// converts to Gen::op without a cast. The instrument and sample numbers are closing generators,
// which WriteZones adds from Zone::target; a test does not list them itself.
enum : uint16_t {
  kGenLoopEndOffset = 3,
  kGenAttack = 34,
  kGenDecay = 36,
  kGenSustain = 37,
  kGenRelease = 38,
  kGenInstrument = 41,
  kGenKeyRange = 43,
  kGenVelRange = 44,
  kGenAttenuation = 48,
  kGenCoarseTune = 51,
  kGenFineTune = 52,
  kGenSampleId = 53,
  kGenSampleModes = 54,
  kGenScaleTuning = 56,
  kGenExclusiveClass = 57,
  kGenRootKey = 58,
};

struct Gen {
  uint16_t op;
  // Signed, because tunings, offsets and timecents can be negative. WriteZones writes the same 16
  // bits whatever they mean.
  int16_t amount;
};
// The low limit goes into the low byte: 35 to 36 packs to 2423 (hexadecimal), and the file has 23
// then 24. Limits are 0 to 127, so the value stays positive.
inline Gen Range(uint16_t op, int low, int high) { return {op, static_cast<int16_t>(low | high << 8)}; }

struct Zone {
  // Written in this order and not sorted, so a key range has to be listed before a velocity range,
  // and both before the other generators, as the format wants.
  std::vector<Gen> gens;
  int target = -1;  // instrument or sample index; -1 for a global zone
};

struct Sample {
  std::string name = "sample";
  std::vector<int16_t> points;
  // WriteFont adds the sample's position in the pool to both, since the file counts from the start
  // of all the points.
  uint32_t loopStart = 0, loopEnd = 0;  // relative to the sample's first point
  uint32_t rate = 22050;
  uint8_t pitch = 60;
  int8_t correction = 0;
  uint16_t link = 0;
  // 1 is mono, 2 right and 4 left. For the last two, `link` is the index of the other half.
  uint16_t type = 1;
};

struct Instrument {
  std::string name = "instrument";
  std::vector<Zone> zones;
};

struct Preset {
  std::string name = "preset";
  // The order matters to the brace lists in the tests: {"Room", 8, 128, ...} is program 8 of bank
  // 128. OneZoneFont takes the two the other way round.
  uint16_t program = 0, bank = 0;
  std::vector<Zone> zones;
};

// Zones refer to instruments and samples by their position in these vectors, so inserting or
// reordering entries changes what existing targets play.
struct Font {
  std::vector<Preset> presets;
  std::vector<Instrument> instruments;
  std::vector<Sample> samples;
};

// A sine of the given period in points, n points long, looped over its
// whole periods.
inline Sample SineSample(int period = 50, int n = 1000) {
  Sample s;
  for (int i = 0; i < n; ++i)
    s.points.push_back(static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * i / period))));
  s.loopStart = static_cast<uint32_t>(period);
  // Integer division drops an unfinished period: with a period of 60, 1000 / 60 * 60 = 960. The
  // period must not be zero, and n needs at least two periods for the loop to have any length.
  s.loopEnd = static_cast<uint32_t>(n / period * period);
  return s;
}

// One preset (bank, program) playing one instrument whose one zone has the
// given generators and plays one sine.
inline Font OneZoneFont(std::vector<Gen> zoneGens, std::vector<Gen> presetGens = {}, uint16_t bank = 0,
                        uint16_t program = 0) {
  Font f;
  f.samples.push_back(SineSample());
  f.instruments.push_back({"instrument", {{std::move(zoneGens), 0}}});
  f.presets.push_back({"preset", program, bank, {{std::move(presetGens), 0}}});
  return f;
}

// Appends little-endian values, as RIFF files use. A chunk's size stands before its body, so an
// inner chunk is completed in a Writer of its own and then copied into the outer one.
class Writer {
 public:
  std::vector<uint8_t> bytes;
  void U8(unsigned v) { bytes.push_back(static_cast<uint8_t>(v)); }
  void U16(unsigned v) {
    U8(v & 0xFF);
    U8(v >> 8 & 0xFF);
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  // Copies exactly four characters, so the text must have at least that many.
  void Id(const char* id) { bytes.insert(bytes.end(), id, id + 4); }
  // The field is 20 bytes filled with zeros, and at most 19 characters are copied, so a long name
  // is cut and still ends in a zero.
  void Name(const std::string& name) {
    char field[20] = {0};
    std::memcpy(field, name.data(), std::min<size_t>(name.size(), 19));
    bytes.insert(bytes.end(), field, field + 20);
  }
  // Chunks start at even offsets. An odd body gets a zero byte behind it that the size does not
  // count: 5 bytes are stored with size 5 but take 6.
  void Chunk(const char* id, const std::vector<uint8_t>& body) {
    Id(id);
    U32(static_cast<uint32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    if (body.size() & 1) U8(0);
  }
  // The list's kind is part of its body, so the size written is four more than that of the chunks
  // inside.
  void List(const char* kind, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> all(kind, kind + 4);
    all.insert(all.end(), body.begin(), body.end());
    Chunk("LIST", all);
  }
};

// The zones of one level: bags (generator index, modulator index 0) and
// generators, with the terminal records.
inline void WriteZones(const std::vector<std::vector<Zone>>& owners, uint16_t closing, Writer* bags, Writer* gens,
                       std::vector<uint16_t>* firstBag) {
  // Runs on across all owners, because a bag's generator index counts from the start of the whole
  // generator chunk.
  uint16_t genIndex = 0;
  for (const std::vector<Zone>& zones : owners) {
    // A bag takes 4 bytes, so the size so far gives the index of the next one. This needs `bags`
    // to be empty when the function is called. Owners with 2 and 1 zones give first bags 0, 2 and,
    // from the end record, 3.
    firstBag->push_back(static_cast<uint16_t>(bags->bytes.size() / 4));
    for (const Zone& zone : zones) {
      // Written before the zone's generators, so it is the index of the first of them. A zone ends
      // where the next bag begins.
      bags->U16(genIndex);
      bags->U16(0);
      for (const Gen& g : zone.gens) {
        gens->U16(g.op);
        gens->U16(static_cast<uint16_t>(g.amount));
        ++genIndex;
      }
      if (zone.target >= 0) {
        gens->U16(closing);
        gens->U16(static_cast<uint16_t>(zone.target));
        ++genIndex;
      }
    }
  }
  // A reader finds the last owner's end and the last zone's end from the record that follows, so
  // both lists get one entry more than there are owners or zones.
  firstBag->push_back(static_cast<uint16_t>(bags->bytes.size() / 4));
  bags->U16(genIndex);
  bags->U16(0);
  gens->U32(0);
}

inline std::vector<uint8_t> WriteFont(const Font& font) {
  Writer smpl, shdr;
  for (const Sample& s : font.samples) {
    // Positions count points and not bytes. With 1000 points and 46 of silence, the second sample
    // starts at 1046.
    const uint32_t start = static_cast<uint32_t>(smpl.bytes.size() / 2);
    for (int16_t p : s.points) smpl.U16(static_cast<uint16_t>(p));
    for (int i = 0; i < 46; ++i) smpl.U16(0);  // the silence every sample is followed by
    shdr.Name(s.name);
    shdr.U32(start);
    shdr.U32(start + static_cast<uint32_t>(s.points.size()));
    shdr.U32(start + s.loopStart);
    shdr.U32(start + s.loopEnd);
    shdr.U32(s.rate);
    shdr.U8(s.pitch);
    shdr.U8(static_cast<uint8_t>(s.correction));
    shdr.U16(s.link);
    shdr.U16(s.type);
  }
  shdr.Name("EOS");
  // The 26 zeros complete the 46-byte record that closes the sample headers.
  for (int i = 0; i < 26; ++i) shdr.U8(0);

  Writer pbag, pgen, ibag, igen, phdr, inst;
  std::vector<std::vector<Zone>> presetZones, instrumentZones;
  for (const Preset& p : font.presets) presetZones.push_back(p.zones);
  for (const Instrument& i : font.instruments) instrumentZones.push_back(i.zones);
  std::vector<uint16_t> presetBags, instrumentBags;
  WriteZones(presetZones, kGenInstrument, &pbag, &pgen, &presetBags);
  WriteZones(instrumentZones, kGenSampleId, &ibag, &igen, &instrumentBags);
  // One pass more than there are presets writes the closing record. Its bag index is the extra
  // entry from WriteZones, which bounds the last preset.
  for (size_t i = 0; i <= font.presets.size(); ++i) {
    const bool last = i == font.presets.size();
    phdr.Name(last ? "EOP" : font.presets[i].name);
    phdr.U16(last ? 0 : font.presets[i].program);
    phdr.U16(last ? 0 : font.presets[i].bank);
    phdr.U16(presetBags[i]);
    phdr.U32(0);
    phdr.U32(0);
    phdr.U32(0);
  }
  for (size_t i = 0; i <= font.instruments.size(); ++i) {
    inst.Name(i == font.instruments.size() ? "EOI" : font.instruments[i].name);
    inst.U16(instrumentBags[i]);
  }
  // One all-zero record of 10 bytes closes a modulator list. It serves both levels, as every bag
  // gives modulator index 0.
  Writer modulators;
  for (int i = 0; i < 10; ++i) modulators.U8(0);

  Writer info, sdta, pdta;
  Writer version;
  version.U16(2);
  version.U16(1);
  info.Chunk("ifil", version.bytes);
  sdta.Chunk("smpl", smpl.bytes);
  pdta.Chunk("phdr", phdr.bytes);
  pdta.Chunk("pbag", pbag.bytes);
  pdta.Chunk("pmod", modulators.bytes);
  pdta.Chunk("pgen", pgen.bytes);
  pdta.Chunk("inst", inst.bytes);
  pdta.Chunk("ibag", ibag.bytes);
  pdta.Chunk("imod", modulators.bytes);
  pdta.Chunk("igen", igen.bytes);
  pdta.Chunk("shdr", shdr.bytes);
  Writer body;
  body.Id("sfbk");
  body.List("INFO", info.bytes);
  body.List("sdta", sdta.bytes);
  body.List("pdta", pdta.bytes);
  Writer file;
  file.Chunk("RIFF", body.bytes);
  return file.bytes;
}

}  // namespace sf2test
