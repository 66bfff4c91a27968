// Percussive attack samples: the plectrum set read up to the first missing
// number, the pick of a recording, golpe-config.txt read into the golpe
// table, the attack slots, and the golpe samples filtered by the body.
#include "audio/instruments/virtual/attack_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/audio_instruments/wav_fixture.h"
#include "tests/toolbox_core/files_test_support.h"

namespace attack_samples_test {

using wav_fixture::Wav;

// A scratch "Guitars" folder with its "Golpe" and "PlectrumHit" folders
// stands for the program's while a test runs; the process-wide tables are
// emptied before and after.
struct GuitarsFolder {
  // Declared first, so the folder exists before the constructor's body fills it and is destroyed
  // only after the destructor's body has run.
  ScratchFolder scratch;
  // Initialized before the constructor's body overwrites the global, so it holds the value to
  // restore.
  int32_t savedGuitars = gProgramFolders.guitars;
  GuitarsFolder() {
    scratch.MakeFolder("Guitars/Golpe");
    scratch.MakeFolder("Guitars/PlectrumHit");
    // "Guitars" is looked up from the current folder, which has to be the scratch one here. The
    // push and pop bring the caller's current folder back once the new id is stored.
    PushPath();
    int32_t root = 0;
    GetCurrentFolder(nullptr, nullptr, &root);
    SetCurrentFolderName(kLayerVolume, root, "Guitars");
    GetCurrentFolder(nullptr, nullptr, &gProgramFolders.guitars);
    PopPath();
    FreeGolpeSamples();
    FreeAttackSampleSet();
  }
  ~GuitarsFolder() {
    FreeGolpeSamples();
    FreeAttackSampleSet();
    gProgramFolders.guitars = savedGuitars;
  }
  void Write(const std::string& name, const std::string& bytes) const { scratch.Write("Guitars/" + name, bytes); }
  // Reads golpe-config.txt of the "Golpe" folder at the rate.
  bool LoadGolpe(int32_t rate) const {
    // The configuration is read from the current folder, so "Golpe" is made current around the
    // call. The result waits in a local so that the path is popped before returning.
    PushPath();
    SetCurrentFolderID(gProgramFolders.guitars);
    SetCurrentFolderName(kLayerVolume, gProgramFolders.guitars, "Golpe");
    const bool read = LoadGolpeConfig(rate);
    PopPath();
    return read;
  }
};

// 2.wav is absent, so 3.wav is not reached and the count is 2, not 3.
TEST(PlectrumSamples, TheSetEndsAtTheFirstMissingNumber) {
  GuitarsFolder folder;
  for (const char* name : {"0.wav", "1.wav", "3.wav"}) folder.Write(std::string("PlectrumHit/") + name, Wav({1, 2}));
  LoadAttackSampleSet(44100);
  EXPECT_EQ(AttackSampleCount(), 2);
}

TEST(PlectrumSamples, TheValuePicksARecordingOfTheSet) {
  GuitarsFolder folder;
  // Recording n has 10 * (n + 1) frames, all of value n, so both its length and its content tell
  // which one was picked.
  for (int n = 0; n < 4; ++n)
    folder.Write("PlectrumHit/" + std::to_string(n) + ".wav", Wav(std::vector<int>(static_cast<size_t>(10 * (n + 1)), n)));
  const struct {
    float value;
    int32_t frames;
  } cases[] = {{0.0f, 10}, {0.3f, 20}, {0.5f, 30}, {0.99f, 40}, {1.0f, 40}, {-2.0f, 10}, {NAN, 10}};
  // The value times the count, rounded down, gives the recording: 0.3 * 4 = 1.2 picks number 1
  // with 20 frames. 1.0 would give 4 and is held to the last, 3; negative values and NAN take the
  // first.
  for (const auto& c : cases) {
    float level = -1.0f;
    int32_t frames = -1;
    // Nothing has loaded the set before this, so the first pick does it.
    const int16_t* samples = PickAttackSample(c.value, 44100, &level, &frames);
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(frames, c.frames) << c.value;
    EXPECT_EQ(samples[0], frames / 10 - 1);
  }
  // With the set freed and its folder removed, the next pick has nothing to reload. The outputs
  // start at -1 to show that a failed pick sets both to zero.
  FreeAttackSampleSet();
  float level = -1.0f;
  int32_t frames = -1;
  std::filesystem::remove_all(folder.scratch / "Guitars/PlectrumHit");
  EXPECT_EQ(PickAttackSample(0.5f, 44100, &level, &frames), nullptr);
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(level, 0.0f);
}

TEST(GolpeSamples, TheConfigurationNamesSamplesWithTheirKindAndLevels) {
  GuitarsFolder folder;
  folder.Write("Golpe/tap.wav", Wav({100, -300, 200}));
  folder.Write("Golpe/golpe-config.txt",
               "Begin\n"
               "{ File \"tap.wav\" Min 10 Max 60 Knock }\n"
               "{ File \"tap.wav\" Min 0.9 Max 127.7 Palm Loud }\n"
               "{ File \"tap.wav\" Min 5 Max 0 Nail }\n"
               "{ File \"tap.wav\" Min 5 Thumb }\n"
               "{ File \"missing.wav\" Max 20 Wipe }\n"
               "{ File \"../Golpe/tap.wav\" Max 20 Wipe }\n"
               "{ File \"tap.wav\" Max 20 }\n"
               "End\n"
               "outside { File \"tap.wav\" Max 9 Wipe }\n");
  ASSERT_TRUE(folder.LoadGolpe(44100));
  const struct {
    int32_t kind;
    int16_t lowest, highest;
  } expected[] = {{kGolpeKnock, 10, 60}, {kGolpePalm, 0, 127}, {kGolpeNail, 0, 20}};
  // The first two blocks and the seventh remain. Fractions are cut off, 0.9 to 0 and 127.7 to 127,
  // and the unknown word "Loud" is passed over. A block without a kind becomes a nail, and one
  // without Min starts at 0. A maximum of 0 or none, a missing file, a name with a path and a
  // block outside Begin and End add nothing.
  ASSERT_EQ(GolpeSampleCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const GolpeSample* s = GolpeSampleAt(i);
    EXPECT_EQ(s->kind, expected[i].kind) << i;
    EXPECT_EQ(s->lowest, expected[i].lowest) << i;
    EXPECT_EQ(s->highest, expected[i].highest) << i;
    ASSERT_EQ(s->frames, 3);
    EXPECT_EQ(s->samples[1], -300);
  }
  EXPECT_EQ(GolpeSampleAt(3), nullptr);
}

TEST(GolpeSamples, ManyBlocksAndAMissingFileAreHandled) {
  GuitarsFolder folder;
  // Without a configuration file the load reports false and the table stays empty.
  EXPECT_FALSE(folder.LoadGolpe(44100));
  EXPECT_EQ(GolpeSampleCount(), 0);
  folder.Write("Golpe/tap.wav", Wav({1, 2}));
  std::string config;
  // Each sample has a Begin and End of its own, so reading must go on after an End, and the table
  // must hold thousands of entries.
  for (int i = 0; i < 2000; ++i) config += "Begin { File \"tap.wav\" Max 90 Nail } End\n";
  folder.Write("Golpe/golpe-config.txt", config);
  ASSERT_TRUE(folder.LoadGolpe(44100));
  EXPECT_EQ(GolpeSampleCount(), 2000);
  // Another rate starts the table again.
  ASSERT_TRUE(folder.LoadGolpe(22050));
  // Still 2000, not 4000: the entries of the former rate were dropped. At half the rate the two
  // frames become one.
  EXPECT_EQ(GolpeSampleCount(), 2000);
  EXPECT_EQ(GolpeSampleAt(0)->frames, 1);
}

TEST(GolpeSamples, LoadingForARateReadsBothFoldersOnce) {
  GuitarsFolder folder;
  folder.Write("Golpe/tap.wav", Wav({1, 2}));
  folder.Write("Golpe/golpe-config.txt", "Begin { File \"tap.wav\" Max 90 Nail } End");
  folder.Write("PlectrumHit/0.wav", Wav({3, 4, 5}));
  LoadPlectrumHitSamples(32000);
  EXPECT_EQ(GolpeSampleCount(), 1);
  EXPECT_EQ(AttackSampleCount(), 1);
  // The same rate again must not append the samples a second time.
  LoadPlectrumHitSamples(32000);
  EXPECT_EQ(GolpeSampleCount(), 1);
}

// Adds an instrument and a table of three entries: 0 a short knock of 100 frames, 1 a long knock
// and 2 a long wipe of 300 each. The two knocks overlap from level 40 to 50.
struct SlotFixture : GuitarsFolder {
  VirtualInstrument* instrument = NewVirtualInstrument();
  SlotFixture() {
    Write("Golpe/short.wav", Wav(std::vector<int>(100, 1000)));
    Write("Golpe/long.wav", Wav(std::vector<int>(300, -2000)));
    Write("Golpe/golpe-config.txt",
          "Begin\n"
          "{ File \"short.wav\" Min 0 Max 50 Knock }\n"
          "{ File \"long.wav\" Min 40 Max 127 Knock }\n"
          "{ File \"long.wav\" Min 0 Max 127 Wipe }\n"
          "End\n");
    EXPECT_TRUE(LoadGolpe(44100));
  }
  // Runs before the base destructor, so the instrument is gone before the golpe samples its slots
  // point to are freed.
  ~SlotFixture() { DisposeVirtualInstrument(instrument); }
  // A copy would dispose of the same instrument twice.
  SlotFixture(const SlotFixture&) = delete;
  SlotFixture& operator=(const SlotFixture&) = delete;
};

TEST(AttackSlots, AHitPlaysTheFirstSampleServingItsLevel) {
  SlotFixture f;
  const struct {
    int32_t kind;
    float level;
    int32_t slot;
    int16_t entry;
    int32_t frames;
  } cases[] = {
      {kGolpeKnock, 45.0f, 0, 0, 100},   // both serve 45: the first
      {kGolpeKnock, 80.0f, 1, 1, 300},
      {kGolpeWipe, 0.0f, 2, 2, 300},
      {kGolpeKnock, 130.0f, -1, 0, 0},   // no sample that loud
      {kGolpeThumb, 10.0f, -1, 0, 0},    // no thumb samples
      {kGolpeKnock, 10.0f, 3, 0, 100},   // the freed slot is taken again
  };
  // The rows build on one another, as every hit keeps its slot. A refused hit returns -1 and uses
  // none, so the last row gets slot 3.
  for (const auto& c : cases) {
    EXPECT_EQ(AllocStrumSlot(f.instrument, c.kind, c.level), c.slot) << c.kind << " " << c.level;
    if (c.slot < 0) continue;
    const AttackSlot& s = f.instrument->attackSlots[c.slot];
    EXPECT_EQ(s.state, kSlotPlaying);
    // The slot's kind holds the index of the table entry, not the golpe kind asked for: a knock at
    // 80 stores 1.
    EXPECT_EQ(s.kind, c.entry);
    EXPECT_EQ(s.frames, c.frames);
    EXPECT_EQ(s.position, 0);
    // Without a filtered set the slot points straight at the table's samples, so the table must
    // outlive the playing.
    EXPECT_EQ(s.samples, GolpeSampleAt(c.entry)->samples);
    EXPECT_FLOAT_EQ(s.level, c.level);
  }
  EXPECT_EQ(f.instrument->attackSlots[4].state, kSlotFree);
}

TEST(AttackSlots, WithAllTenPlayingTheOneFurthestThroughIsReplaced) {
  SlotFixture f;
  // All ten slots now play the short knock of 100 frames, so a position reads directly as a
  // percentage.
  for (int i = 0; i < kAttackSlots; ++i) ASSERT_EQ(AllocStrumSlot(f.instrument, kGolpeKnock, 45.0f), i);
  const int32_t positions[kAttackSlots] = {10, 50, 20, 95, 0, 90, 30, 40, 60, 70};
  for (int i = 0; i < kAttackSlots; ++i) {
    f.instrument->attackSlots[i].position = positions[i];
    f.instrument->attackSlots[i].level = 0.5f;
  }
  // Slots 3 and 5 are both nine tenths through: the louder wins, then the first.
  f.instrument->attackSlots[5].level = 0.6f;
  EXPECT_EQ(AllocStrumSlot(f.instrument, kGolpeWipe, 1.0f), 5);
  EXPECT_EQ(f.instrument->attackSlots[5].kind, 2);
  EXPECT_EQ(f.instrument->attackSlots[5].position, 0);
  // Progress is compared in whole tenths: 290 * 10 / 300 is 9, equal to slot 3 at 95 of 100. The
  // tie goes to the louder, level 1 against 0.5, so slot 5 is replaced again.
  f.instrument->attackSlots[5].position = 290;  // 9 tenths of 300, level 1
  EXPECT_EQ(AllocStrumSlot(f.instrument, kGolpeWipe, 1.0f), 5);
}

TEST(BodyFilteredSamples, TheFilteredCopyHasTheDrySamplesPeak) {
  SlotFixture f;
  BodyModel& body = f.instrument->body;
  std::vector<float> gain(1024);
  // The gain runs unevenly from 0.2 to 0.8. A flat one would only scale the sound, and matching
  // the peak would then undo it, leaving nothing to tell the copy from the dry sample.
  for (size_t i = 0; i < gain.size(); ++i) gain[i] = 0.2f + static_cast<float>(i % 7) * 0.1f;
  // The table is only lent: the vector owns it, so the pointer is taken back below before the
  // instrument is copied or disposed of.
  body.gainTable = gain.data();
  body.tableSize = static_cast<int32_t>(gain.size());
  body.preparedRate = 44100.0f;
  ASSERT_TRUE(BuildBodyAttackSamples(f.instrument));
  body.gainTable = nullptr;
  body.tableSize = 0;
  ASSERT_EQ(f.instrument->attackKindCount, GolpeSampleCount());
  for (int32_t k = 0; k < f.instrument->attackKindCount; ++k) {
    const AttackKind& filtered = f.instrument->attackKinds[k];
    const GolpeSample& dry = *GolpeSampleAt(k);
    EXPECT_EQ(filtered.kind, dry.kind);
    ASSERT_EQ(filtered.frames, dry.frames);
    ASSERT_NE(filtered.samples, nullptr);
    EXPECT_NE(filtered.samples, dry.samples);
    int32_t peak = 0, dryPeak = 0;
    bool differs = false;
    for (int32_t i = 0; i < dry.frames; ++i) {
      // Widened before abs, since the magnitude of -32768 does not fit in 16 bits.
      peak = std::max(peak, std::abs(int32_t{filtered.samples[i]}));
      dryPeak = std::max(dryPeak, std::abs(int32_t{dry.samples[i]}));
      differs = differs || filtered.samples[i] != dry.samples[i];
    }
    // One step of slack for rounding to whole samples.
    EXPECT_NEAR(peak, dryPeak, 1) << k;
    EXPECT_TRUE(differs) << k;
  }

  // A copy owns its filtered samples; its slots start free.
  ASSERT_EQ(AllocStrumSlot(f.instrument, kGolpeKnock, 45.0f), 0);
  // Slot 0 of the original is playing at this point, so a free slot 0 in the copy shows that
  // playing state is not carried over.
  VirtualInstrument* copy = CopyVirtualInstrument(f.instrument);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->attackKindCount, f.instrument->attackKindCount);
  EXPECT_NE(copy->attackKinds, f.instrument->attackKinds);
  EXPECT_NE(copy->attackKinds[0].samples, f.instrument->attackKinds[0].samples);
  EXPECT_EQ(copy->attackKinds[1].samples[150], f.instrument->attackKinds[1].samples[150]);
  EXPECT_EQ(copy->attackSlots[0].state, kSlotFree);
  DisposeVirtualInstrument(copy);

  // Clears the filtered set as well as the slots. It follows the copy's disposal, so the
  // original's own arrays must still be intact here.
  ResetAttackSlots(f.instrument);
  EXPECT_EQ(f.instrument->attackKindCount, 0);
  EXPECT_EQ(f.instrument->attackKinds, nullptr);
  EXPECT_EQ(f.instrument->attackSlots[0].state, kSlotFree);
}

TEST(BodyFilteredSamples, ABodyWithoutGainFiltersToSilence) {
  SlotFixture f;
  // Only the rate is set and the gain table stays null; the build still succeeds with one entry
  // per golpe sample.
  f.instrument->body.preparedRate = 48000.0f;
  ASSERT_TRUE(BuildBodyAttackSamples(f.instrument));
  ASSERT_EQ(f.instrument->attackKindCount, 3);
  // The dry sample of entry 1 is -2000 throughout, so the zeros can only come from the filtering.
  for (int32_t i = 0; i < f.instrument->attackKinds[1].frames; ++i) {
    ASSERT_EQ(f.instrument->attackKinds[1].samples[i], 0) << i;
  }
}

}  // namespace attack_samples_test
