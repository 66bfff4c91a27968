// The chunks of a virtual instrument: the native block read back whole,
// missing values and their defaults, presets into a score instrument, and
// records past the limits refused.
#include "audio/instruments/virtual/virtual_instrument_chunks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/score_instruments.h"

namespace virtual_instrument_chunks_test {

std::vector<uint8_t> Bytes(ChunkWriter* w) {
  const uint8_t* p = ChunkWriterBytes(w);
  std::vector<uint8_t> out;
  if (p) out.assign(p, p + w->used);
  DisposeChunkWriter(w);
  return out;
}

template <typename Fill>
std::vector<uint8_t> Write(Fill fill) {
  ChunkWriter* w = NewChunkWriter();
  fill(w);
  return Bytes(w);
}

// A six-string guitar with a body spectrum, equalizer, two microphone rows
// and strum levels 0, 40 and 127.
VirtualInstrument* MakeGuitar() {
  VirtualInstrument* v = NewVirtualInstrument();
  std::snprintf(v->physicalCurrentPanel, sizeof v->physicalCurrentPanel, "Strings");
  BodyModel& b = v->body;
  std::snprintf(b.name, sizeof b.name, "Dreadnought");
  b.apertureType = 2;
  b.scale = 1.25f;
  b.sympathyDetune = 0.003f;
  b.IRSpectrumsize = 4;
  b.IRSpectrum = reinterpret_cast<float*>(NewPtrClear(4 * sizeof(float)));
  for (int i = 0; i < 4; ++i) b.IRSpectrum[i] = 0.1f * static_cast<float>(i + 1);
  b.nbeq = 2;
  b.equalizer = reinterpret_cast<float*>(NewPtrClear(4 * sizeof(float)));
  b.equalizer[3] = -6.5f;
  b.IRSharpness = 0.7f;
  std::snprintf(v->stringSetName, sizeof v->stringSetName, "Steel");
  v->nbStrings = 6;
  v->strings = reinterpret_cast<VirtualString**>(NewPtrClear(6 * sizeof(VirtualString*)));
  const float open[6] = {82.41f, 110.0f, 146.83f, 196.0f, 246.94f, 329.63f};
  for (int i = 0; i < 6; ++i) {
    auto* s = reinterpret_cast<VirtualString*>(NewPtrClear(sizeof(VirtualString)));
    s->index = i;
    s->emptyfreq = open[i];
    s->lengthincm = 64.8f;
    s->decay = 0.5f + static_cast<float>(i);
    for (int k = 0; k < kHarmonics; ++k) s->harmotable[k] = 1.0f / static_cast<float>(k + 1);
    s->nbfrets = 3;
    s->frets = reinterpret_cast<float*>(NewPtrClear(3 * sizeof(float)));
    s->frets[2] = 10.5f;
    v->strings[i] = s;
  }
  for (int row : {0, 2}) {
    v->micRows[row] = reinterpret_cast<Microphone*>(NewPtrClear(6 * sizeof(Microphone)));
    v->micRows[row][5] = Microphone{0.25f * static_cast<float>(row + 1), 0.75f};
  }
  PlayingModel& p = v->playing;
  std::snprintf(p.playModeCurrentPanel, sizeof p.playModeCurrentPanel, "Plectrum");
  p.material = 0.2f;
  p.slapsize = 128;
  p.startMute = 0.1f;
  p.stopMute = 0.9f;
  p.volMicRow[2] = 0.6f;
  p.revertMicRow[1] = 1;
  p.plectrumHitVol = 0.5f;
  p.humanStopOnRest = 1;
  for (int level : {0, 40, 127}) {
    p.strumTable->levels[level].defined = 1;
    p.strumTable->levels[level].values[4] = static_cast<float>(level);
  }
  InterpolateStrumTable(p.strumTable);
  return v;
}

std::vector<uint8_t> InstBlock(const VirtualInstrument* v) {
  return Write([&](ChunkWriter* w) { WriteVirtualInstrumentChunks(w, v); });
}

TEST(VirtualInstrumentChunks, NativeBlockReadsBackWholeAndWritesTheSameBytes) {
  VirtualInstrument* guitar = MakeGuitar();
  const std::vector<uint8_t> block = InstBlock(guitar);
  VirtualInstrument* read = NewVirtualInstrument();
  ASSERT_TRUE(ReadVirtualInstrumentChunks(ChunkBuffer{block.data(), block.size()}, read));
  EXPECT_STREQ(read->physicalCurrentPanel, "Strings");
  EXPECT_STREQ(read->playing.playModeCurrentPanel, "Plectrum");
  EXPECT_STREQ(read->body.name, "Dreadnought");
  EXPECT_EQ(read->body.apertureType, 2);
  EXPECT_EQ(read->body.sympathyDetune, 0.003f);
  ASSERT_EQ(read->body.IRSpectrumsize, 4);
  EXPECT_EQ(read->body.IRSpectrum[3], 0.4f);
  ASSERT_EQ(read->body.nbeq, 2);
  EXPECT_EQ(read->body.equalizer[3], -6.5f);
  ASSERT_EQ(read->nbStrings, 6);
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(read->strings[i], nullptr);
    EXPECT_EQ(read->strings[i]->emptyfreq, guitar->strings[i]->emptyfreq);
    EXPECT_EQ(read->strings[i]->decay, guitar->strings[i]->decay);
    EXPECT_EQ(read->strings[i]->harmotable[63], 1.0f / 64);
    EXPECT_EQ(read->strings[i]->frets[2], 10.5f);
  }
  EXPECT_EQ(read->micRows[1], nullptr);
  ASSERT_NE(read->micRows[2], nullptr);
  EXPECT_EQ(read->micRows[2][5].position, 0.75f);
  EXPECT_EQ(read->playing.slapsize, 128);
  EXPECT_EQ(read->playing.revertMicRow[1], 1);
  EXPECT_EQ(read->playing.plectrumHitVol, 0.5f);
  EXPECT_EQ(read->playing.humanStopOnRest, 1);
  EXPECT_EQ(read->currentMute, 0.1f);
  EXPECT_EQ(read->currentStopMute, 0.9f);
  EXPECT_EQ(read->playing.strumTable->levels[20].values[4], 20.0f);
  EXPECT_EQ(read->playing.strumTable->levels[20].defined, 0);
  EXPECT_EQ(InstBlock(read), block);
  DisposeVirtualInstrument(read);
  DisposeVirtualInstrument(guitar);
}

TEST(VirtualInstrumentChunks, BlockWithoutInstIsRefused) {
  const std::vector<uint8_t> block = Write([](ChunkWriter* w) { CloseChunk(w, OpenChunk(w, "IPHY", 0)); });
  VirtualInstrument* v = NewVirtualInstrument();
  EXPECT_FALSE(ReadVirtualInstrumentChunks(ChunkBuffer{block.data(), block.size()}, v));
  DisposeVirtualInstrument(v);
}

// The physical preset's form has no open frequencies.
TEST(VirtualInstrumentChunks, StringsWithoutFrequenciesLeaveThemOut) {
  VirtualInstrument* guitar = MakeGuitar();
  auto has = [](const std::vector<uint8_t>& b) {
    return std::string(b.begin(), b.end()).find("emptyfreq") != std::string::npos;
  };
  EXPECT_TRUE(has(Write([&](ChunkWriter* w) { WriteStringsChunk(w, guitar, true); })));
  EXPECT_FALSE(has(Write([&](ChunkWriter* w) { WriteStringsChunk(w, guitar, false); })));
  DisposeVirtualInstrument(guitar);
}

TEST(VirtualInstrumentChunks, MissingHarmonicIsFullLevel) {
  const std::vector<uint8_t> bytes = Write([](ChunkWriter* w) {
    const int32_t stgs = OpenChunk(w, "STGS", 0);
    WriteNamedShort(w, "nbStrings", 1);
    const int32_t strg = OpenChunk(w, "STRG", 0);
    for (int k = 0; k < kHarmonics; ++k) {
      if (k == 5) continue;
      char name[24];
      std::snprintf(name, sizeof name, "harmotable.%d", k);
      WriteNamedFloat(w, name, 0.25f);
    }
    CloseChunk(w, strg);
    CloseChunk(w, stgs);
  });
  VirtualInstrument* v = NewVirtualInstrument();
  ASSERT_TRUE(ReadStringsChunk(ChunkBuffer{bytes.data(), bytes.size()}, 0, v));
  ASSERT_NE(v->strings[0], nullptr);
  EXPECT_EQ(v->strings[0]->harmotable[5], 1.0f);
  EXPECT_EQ(v->strings[0]->harmotable[4], 0.25f);
  EXPECT_EQ(v->strings[0]->harmotable[6], 0.25f);
  EXPECT_EQ(v->strings[0]->frets, nullptr);
  DisposeVirtualInstrument(v);
}

TEST(VirtualInstrumentChunks, PlayWithOnlyEndLevelsAndNoHitVolume) {
  const std::vector<uint8_t> bytes = Write([](ChunkWriter* w) {
    const int32_t play = OpenChunk(w, "PLAY", 0);
    for (int level : {0, 127}) {
      const int32_t strm = OpenChunk(w, "STRM", level);
      WriteNamedFloat(w, "randomlen", level == 0 ? 1.0f : 128.0f);
      CloseChunk(w, strm);
    }
    WriteNamedFloat(w, "stopMute", 0.8f);
    CloseChunk(w, play);
  });
  const ChunkBuffer b{bytes.data(), bytes.size()};
  VirtualInstrument* v = NewVirtualInstrument();
  ASSERT_TRUE(ReadPlayChunk(b, 0, v));
  EXPECT_EQ(v->playing.plectrumHitVol, 0.39f);
  EXPECT_EQ(v->currentStopMute, 0.8f);
  for (int j = 0; j < kStrumLevels; ++j) EXPECT_NEAR(v->playing.strumTable->levels[j].values[8], 1.0f + j, 1e-4) << j;
  // Without PLAY: false, and still the default hit volume.
  v->playing.plectrumHitVol = 2;
  EXPECT_FALSE(ReadPlayChunk(b, FindChunk(b, 0, "PLAY", 0), v));
  EXPECT_EQ(v->playing.plectrumHitVol, 0.39f);
  DisposeVirtualInstrument(v);
}

struct ScoreInstrumentFixture : ::testing::Test {
  void SetUp() override {
    instrument = std::make_unique<ScoreInstrument>();
    InitEffectSettings(&instrument->effects);
    instrument->virtualInstrument = NewVirtualInstrument();
  }
  void TearDown() override { DisposeVirtualInstrument(instrument->virtualInstrument); }
  std::string Save(const std::vector<uint8_t>& bytes, const char* name) {
    const std::string path = ::testing::TempDir() + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  std::unique_ptr<ScoreInstrument> instrument;
};

TEST_F(ScoreInstrumentFixture, AddsRoundTripAndMissingTremoloKeepsIt) {
  ScoreInstrument source{};
  InitEffectSettings(&source.effects);
  source.vibratoEnabled = 1;
  source.vibrato[3] = 42;
  source.effectsEnabled = 1;
  SetEffectValue32(&source.effects, 0, -3);        // resonator activity
  source.effects.bytes[28] = 0xFE;                  // LFO direction
  SetEffectValue16(&source.effects, 152, 77);       // reverb power
  const std::vector<uint8_t> bytes = Write([&](ChunkWriter* w) { WriteAddsChunk(w, &source); });
  instrument->tremoloEnabled = 1;
  instrument->tremolo[2] = 9;
  ASSERT_TRUE(ReadAddsChunk(ChunkBuffer{bytes.data(), bytes.size()}, instrument.get()));
  EXPECT_EQ(instrument->vibratoEnabled, 1);
  EXPECT_EQ(instrument->vibrato[3], 42);
  EXPECT_EQ(instrument->effectsEnabled, 1);
  EXPECT_EQ(EffectValue32(instrument->effects, 0), -3);
  EXPECT_EQ(instrument->effects.bytes[28], 0xFE);
  EXPECT_EQ(EffectValue16(instrument->effects, 152), 77);
  // The flag 0 was stored, without values: the values stay.
  EXPECT_EQ(instrument->tremoloEnabled, 0);
  EXPECT_EQ(instrument->tremolo[2], 9);

  // An ADDS without TREM keeps the tremolo settings, flag and all.
  const std::vector<uint8_t> noTremolo = Write([](ChunkWriter* w) {
    const int32_t adds = OpenChunk(w, "ADDS", 0);
    const int32_t vibr = OpenChunk(w, "VIBR", 0);
    WriteNamedShort(w, "IsVibrato", 0);
    CloseChunk(w, vibr);
    CloseChunk(w, adds);
  });
  instrument->tremoloEnabled = 1;
  ASSERT_TRUE(ReadAddsChunk(ChunkBuffer{noTremolo.data(), noTremolo.size()}, instrument.get()));
  EXPECT_EQ(instrument->tremoloEnabled, 1);
  EXPECT_EQ(instrument->tremolo[2], 9);
  EXPECT_EQ(instrument->vibratoEnabled, 0);
}

TEST_F(ScoreInstrumentFixture, PhysicalPresetLoadsAndOneWithoutIphyChangesNoEffect) {
  VirtualInstrument* guitar = MakeGuitar();
  ScoreInstrument source{};
  source.tremoloEnabled = 1;
  source.tremolo[0] = 5;
  const std::vector<uint8_t> preset = Write([&](ChunkWriter* w) {
    const int32_t iphy = OpenChunk(w, "IPHY", 0);
    WriteBodyChunk(w, guitar);
    WriteStringsChunk(w, guitar, false);
    WriteMicsChunk(w, guitar);
    CloseChunk(w, iphy);
    WriteAddsChunk(w, &source);
  });
  const std::string path = Save(preset, "guitar.vph");
  ASSERT_TRUE(LoadVirtualInstrumentFile(path.c_str(), instrument.get()));
  EXPECT_EQ(instrument->virtualInstrument->nbStrings, 6);
  EXPECT_EQ(instrument->virtualInstrument->strings[0]->emptyfreq, 0.0f);
  EXPECT_EQ(instrument->tremolo[0], 5);
  EXPECT_STREQ(instrument->virtualText, path.c_str());

  const std::vector<uint8_t> noIphy = Write([&](ChunkWriter* w) {
    source.effectsEnabled = 1;
    SetEffectValue16(&source.effects, 4, 1234);
    WriteAddsChunk(w, &source);
  });
  const EffectSettings before = instrument->effects;
  const std::string other = Save(noIphy, "noiphy.vph");
  EXPECT_FALSE(LoadVirtualInstrumentFile(other.c_str(), instrument.get()));
  EXPECT_EQ(std::memcmp(&before, &instrument->effects, sizeof before), 0);
  EXPECT_EQ(instrument->effectsEnabled, 0);
  // A file that does not open changes nothing, the path included.
  EXPECT_FALSE(LoadVirtualInstrumentFile((other + ".missing").c_str(), instrument.get()));
  EXPECT_STREQ(instrument->virtualText, other.c_str());
  DisposeVirtualInstrument(guitar);
}

TEST_F(ScoreInstrumentFixture, PlayingModePresetLoads) {
  VirtualInstrument* guitar = MakeGuitar();
  const std::vector<uint8_t> preset = Write([&](ChunkWriter* w) { WritePlayChunk(w, guitar); });
  const std::string path = Save(preset, "strum.vpl");
  ASSERT_TRUE(LoadPlayingModeFile(path.c_str(), instrument.get()));
  EXPECT_EQ(instrument->virtualInstrument->playing.material, 0.2f);
  EXPECT_EQ(instrument->virtualInstrument->playing.strumTable->levels[80].values[4], 80.0f);
  const std::vector<uint8_t> empty;
  const std::string none = Save(empty, "empty.vpl");
  EXPECT_FALSE(LoadPlayingModeFile(none.c_str(), instrument.get()));
  DisposeVirtualInstrument(guitar);
}

// Counts past the limits refuse the record; a microphone row that stores
// fewer microphones than there are strings still has a place for each.
TEST(VirtualInstrumentChunks, RecordsPastTheLimitsAreRefused) {
  struct Case {
    const char* what;
    int strings;
    int frets;
    int spectrum;
    int bands;
    bool accepted;
  } cases[] = {
      {"at the limits", 32, 64, 65537, 256, true}, {"33 strings", 33, 0, 0, 0, false},
      {"65 frets", 1, 65, 0, 0, false},           {"spectrum", 0, 0, 65538, 0, false},
      {"257 bands", 0, 0, 0, 257, false},          {"negative counts", -4, -1, -9, -2, true},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> block = Write([&](ChunkWriter* w) {
      const int32_t inst = OpenChunk(w, "INST", 0);
      const int32_t iphy = OpenChunk(w, "IPHY", 0);
      const int32_t body = OpenChunk(w, "BODY", 0);
      const int32_t spec = OpenChunk(w, "SPEC", 0);
      WriteNamedLong(w, "IRSpectrumsize", c.spectrum);
      CloseChunk(w, spec);
      WriteNamedShort(w, "nbeq", static_cast<int16_t>(c.bands));
      CloseChunk(w, body);
      const int32_t stgs = OpenChunk(w, "STGS", 0);
      WriteNamedShort(w, "nbStrings", static_cast<int16_t>(c.strings));
      const int32_t strg = OpenChunk(w, "STRG", 0);
      WriteNamedShort(w, "nbfrets", static_cast<int16_t>(c.frets));
      const float twoFrets[2] = {1, 2};
      WriteNamedValue(w, "frets", kChunkFloat, 2, twoFrets);
      CloseChunk(w, strg);
      CloseChunk(w, stgs);
      const int32_t mics = OpenChunk(w, "MICS", 0);
      const int32_t row = OpenChunk(w, "MROW", 1);
      WriteNamedShort(w, "nbMics", 2);
      CloseChunk(w, row);
      CloseChunk(w, mics);
      CloseChunk(w, iphy);
      CloseChunk(w, inst);
    });
    VirtualInstrument* v = NewVirtualInstrument();
    EXPECT_EQ(ReadVirtualInstrumentChunks(ChunkBuffer{block.data(), block.size()}, v), c.accepted) << c.what;
    if (c.accepted) {
      EXPECT_GE(v->nbStrings, 0) << c.what;
      // The copy reads every string's place in each row and every fret.
      VirtualInstrument* copy = CopyVirtualInstrument(v);
      if (v->nbStrings > 0 && v->strings[0] && v->strings[0]->nbfrets > 0) {
        EXPECT_EQ(copy->strings[0]->frets[v->strings[0]->nbfrets - 1], 0.0f);
      }
      if (v->nbStrings > 0) {
        EXPECT_EQ(copy->micRows[1][v->nbStrings - 1].volume, 0.0f);
      }
      DisposeVirtualInstrument(copy);
    }
    DisposeVirtualInstrument(v);
  }
}

}  // namespace virtual_instrument_chunks_test
