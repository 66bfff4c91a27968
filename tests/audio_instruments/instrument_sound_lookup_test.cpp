// Locating an instrument's sound in a loaded base: templates of the three
// types into the sample set, shared sample templates, the nearest sound
// when one is missing, external sample files, the corrected samples, and
// the vibrato and tremolo settings.
#include "audio/instruments/instrument_sound_lookup.h"

#include <memory>

#include "audio/instruments/sound_samples.h"
#include "audio/instruments/soundfont.h"
#include "tests/audio_instruments/sound_base_fixture.h"

namespace instrument_sound_lookup_test {

using namespace soundtest;

// Each test writes a small sound base to disk, loads it, asks LocateInstrumentSound for one sound
// id, and checks the sample set and sample handles that the call leaves in the instrument. Most
// samples are told apart by root key alone, so a key read back from a slot shows which sample
// landed there. The fixture owns one instrument at a time and releases its sounds before the base
// class tears down. Banks must be written before they are loaded, and loaded before an instrument
// is located.
class SoundLookup : public SoundBaseTest {
 protected:
  void TearDown() override {
    // Some tests have already released this instrument themselves, so this can be a second release
    // of the same one, which has to do no harm.
    if (instrument_) ReleaseInstrumentSounds(instrument_.get());
    SoundBaseTest::TearDown();
  }
  // The base: the main bank file, then one bank file with the resources.
  void Load(const std::vector<BankResource>& bank) {
    WriteBank(User("Ambrel.sdb/Ambrel.rsr"), {Information("1.0.0")});
    WriteBank(User("Ambrel.sdb/Sounds.rsr"), bank);
    // A failed ASSERT here ends Load but not the test that called it, so the test runs on and its
    // own checks fail too.
    ASSERT_TRUE(LoadSoundBanks("Ambrel.sdb"));
  }
  // Replaces the fixture's instrument, so a pointer from an earlier call is no longer valid, and
  // TearDown sees just the latest one.
  ScoreInstrument* Instrument(int16_t id) {
    instrument_ = std::make_unique<ScoreInstrument>();
    instrument_->soundId = id;
    return instrument_.get();
  }
  static int RootKey(Handle sample) {
    SampleHeader h;
    // -1 stands for a header that cannot be read; no test expects it as a key, so such a sample
    // shows up as a mismatch.
    return ReadSampleHeader(sample, &h) ? h.rootKey : -1;
  }
  // Adds 'snd ' resources 1 to count with root keys 41, 42 and so on. A slot that reads 43
  // therefore holds sample 3.
  static std::vector<BankResource> Samples(std::vector<BankResource> bank, int count) {
    for (int n = 1; n <= count; ++n)
      bank.push_back(Resource("snd ", static_cast<int16_t>(n), StoredSample(40 + n, Sine(262, 64))));
    return bank;
  }
  std::unique_ptr<ScoreInstrument> instrument_;
};

TEST_F(SoundLookup, TheBuildersBanksPlayTheirSounds) {
  // The sine test bank as a sampled base's bank file.
  Load(BuildSineBank());
  ScoreInstrument* instrument = Instrument(20033);
  ASSERT_TRUE(LocateInstrumentSound(instrument));
  SampleHeader h;
  ASSERT_TRUE(ReadSampleHeader(instrument->sourceSamples[0], &h));
  EXPECT_EQ(h.rootKey, 69);
  EXPECT_EQ(SampleRateHz(h.rate), 44000u);
  EXPECT_EQ(instrument->sampleSet.fixedSynthKey, 33);
  ReleaseInstrumentSounds(instrument);

  // A small SoundFont as a general-MIDI base in the program's folder.
  std::ifstream in(std::string(KORVALIN_FIXTURES) + "/soundfont/small-gm.sf2", std::ios::binary);
  const Bytes font(std::istreambuf_iterator<char>(in), {});
  SoundFont sf;
  std::string error;
  ASSERT_TRUE(ReadSoundFont(font.data(), font.size(), &sf, &error)) << error;
  std::vector<BankResource> bank;
  std::vector<std::string> notes;
  ASSERT_TRUE(BuildSoundFontBank(sf, "small-gm.sf2", &bank, &notes, &error)) << error;
  WriteBank(Program("GMKGHBASE.RSR"), bank);
  // The first base is taken away before the selection, which leaves the bank just written to the
  // program folder to be chosen.
  std::filesystem::remove_all(User("Ambrel.sdb"));
  EXPECT_TRUE(SelectSampledBase());
  const struct {
    int16_t requested, played;
    int slots, rootOfFirst;
  } cases[] = {{510, 510, 2, 60}, {20036, 20036, 1, 60},
               // 520 is missing: the nearest sound the sound list names is 0.
               {520, 0, 2, 60}};
  // Slots are counted by their non-null handles. loadedSoundId tells the sound really played, so
  // asking for 520 gives 0 there, with sound 0's two samples. Each round releases its sounds
  // before Instrument replaces the object.
  for (const auto& c : cases) {
    instrument = Instrument(c.requested);
    ASSERT_TRUE(LocateInstrumentSound(instrument)) << c.requested;
    EXPECT_EQ(instrument->loadedSoundId, c.played);
    int slots = 0;
    for (Handle sample : instrument->sourceSamples) slots += sample != nullptr;
    EXPECT_EQ(slots, c.slots) << c.requested;
    EXPECT_EQ(RootKey(instrument->sourceSamples[0]), c.rootOfFirst) << c.requested;
    ReleaseInstrumentSounds(instrument);
  }
}

// The template lists samples 1 to 6, so slot 0 has root key 41 and slot 5 has 46. An unused zone
// holds the same envelopeA of 9999 as a filled one; what tells them apart is the null sample
// handle.
TEST_F(SoundLookup, ADGITTemplateGivesSixSlots) {
  Load(Samples({Resource("DGIT", 2400, DGITTemplate({1, 2, 3, 4, 5, 6}))}, 6));
  ScoreInstrument* instrument = Instrument(2400);
  ASSERT_TRUE(LocateInstrumentSound(instrument));
  EXPECT_EQ(instrument->loadedSoundId, 2400);
  const SampleSet& set = instrument->sampleSet;
  EXPECT_EQ(set.zoneCount, 6);
  EXPECT_EQ(set.gainPerMille, 1000);
  for (int slot = 0; slot < 6; ++slot) {
    EXPECT_EQ(set.zones[slot].envelopeA, 9999) << slot;
    EXPECT_EQ(RootKey(instrument->sourceSamples[slot]), 41 + slot) << slot;
  }
  // Slots past the count are empty.
  EXPECT_EQ(set.zones[6].envelopeA, 9999);
  EXPECT_EQ(instrument->sourceSamples[6], nullptr);
}

TEST_F(SoundLookup, ASharedTemplateGivesItsSlotCountAndSampleNumbers) {
  // The first argument names the template whose samples are shared, or -1 for none. Template 260
  // lists one slot with sample 4, but takes 250's three slots instead, giving keys 43, 41 and 42;
  // a 44 would mean its own list was used. Word 2 becomes exclusiveGroup and is not taken from
  // 250.
  Bytes own = DgigTemplate(250, {4});
  Put16(&own, TemplateWordOffset(2), 77);
  Load(Samples({Resource("Dgig", 250, DgigTemplate(-1, {3, 1, 2})), Resource("Dgig", 260, own)}, 4));
  ScoreInstrument* instrument = Instrument(260);
  ASSERT_TRUE(LocateInstrumentSound(instrument));
  EXPECT_EQ(instrument->sampleSet.zoneCount, 3);
  EXPECT_EQ(instrument->sampleSet.exclusiveGroup, 77);  // its own fields stay
  EXPECT_EQ(RootKey(instrument->sourceSamples[0]), 43);
  EXPECT_EQ(RootKey(instrument->sourceSamples[1]), 41);
  EXPECT_EQ(RootKey(instrument->sourceSamples[2]), 42);
  EXPECT_EQ(instrument->sourceSamples[3], nullptr);
}

TEST_F(SoundLookup, SustainLevelsAndTuningsAfterATemplateReachItsZones) {
  // Two slots; the bytes after the template as a bank may carry them: the
  // levels, then the cents from one key to the next.
  const struct {
    int16_t id;
    Bytes after;
    int16_t sustain[2];
    int16_t tuningChange[2];  // beyond 100 cents a key
  } cases[] = {
      {2600, {}, {0, 0}, {0, 0}},  // a bank made before either
      {2601, {0, 60, 0, 120}, {60, 120}, {0, 0}},
      {2602, {0, 60, 0}, {60, 0}, {0, 0}},                  // cut short: what is whole is read
      {2603, {0xFF, 0xFB, 0x07, 0xD0}, {0, 1440}, {0, 0}},  // -5 and 2000 cB are kept in range
      {2604, {0, 0, 0, 60, 0, 50, 0, 100}, {0, 60}, {-50, 0}},
      {2605, {0, 0, 0, 0, 0, 10, 0}, {0, 0}, {-90, 0}},  // cut short in the tunings
      {2606, {0, 0, 0, 0, 0xFF, 0xFF, 0x13, 0x88}, {0, 0}, {-100, 1100}},  // -1 and 5000 cents kept in range
  };
  std::vector<BankResource> bank;
  for (const auto& c : cases) {
    Bytes t = DgigTemplate(-1, {1, 2});
    // The extra bytes must follow the last slot directly, since their place depends on the slot
    // count.
    t.insert(t.end(), c.after.begin(), c.after.end());
    bank.push_back(Resource("Dgig", c.id, t));
  }
  Load(Samples(bank, 2));
  for (const auto& c : cases) {
    ScoreInstrument* instrument = Instrument(c.id);
    ASSERT_TRUE(LocateInstrumentSound(instrument)) << c.id;
    for (int slot = 0; slot < 2; ++slot) {
      EXPECT_EQ(instrument->sampleSet.zones[slot].sustainCentibels, c.sustain[slot]) << c.id << " slot " << slot;
      EXPECT_EQ(instrument->sampleSet.zones[slot].scaleTuningChange, c.tuningChange[slot])
          << c.id << " slot " << slot;
    }
    EXPECT_EQ(instrument->sampleSet.zones[2].sustainCentibels, 0) << c.id << ": past the count";
    EXPECT_EQ(instrument->sampleSet.zones[2].scaleTuningChange, 0) << c.id << ": past the count";
    ReleaseInstrumentSounds(instrument);
  }
}

TEST_F(SoundLookup, AMissingSoundPlaysTheNearestOne) {
  Load(Samples({Resource("Dgig", 2400, DgigTemplate(-1, {1}))}, 1));
  ScoreInstrument* instrument = Instrument(2450);
  ASSERT_TRUE(LocateInstrumentSound(instrument));
  EXPECT_EQ(instrument->loadedSoundId, 2400);
  EXPECT_NE(instrument->sourceSamples[0], nullptr);
}

TEST_F(SoundLookup, ASecondFailureNamesTheNearestId) {
  // Sample 9 is not in the bank. Sound 2450 is missing, so 2400 is tried in its place, and its
  // template fails on that sample.
  Load(Samples({Resource("Dgig", 2400, DgigTemplate(-1, {1, 9}))}, 1));
  ASSERT_FALSE(LocateInstrumentSound(Instrument(2450)));
  ASSERT_FALSE(Messages().empty());
  // Just the start of the message is compared, because what follows "Res error" is left open. The
  // last message must name 2400, the id tried last, and not the 2450 asked for.
  EXPECT_EQ(Messages().front().rfind("Mauvaise definition de template DGIT 2400 (snd 9 non trouve) Res error", 0), 0u)
      << Messages().front();
  EXPECT_EQ(Messages().back(), "Can't locate sound data # 2400 in the sound base.");
}

TEST_F(SoundLookup, SamplesOfTheScoreOrWithoutABaseLoadNothing) {
  Load(Samples({Resource("Dgig", 2400, DgigTemplate(-1, {1}))}, 1));
  ScoreInstrument* own = Instrument(2400);
  // With customSamples set the call succeeds at once and fetches nothing, even though the base
  // does hold 2400.
  own->sampleSet.customSamples = 1;
  EXPECT_TRUE(LocateInstrumentSound(own));
  EXPECT_EQ(own->sourceSamples[0], nullptr);

  UnloadSoundBanks();
  ScoreInstrument* instrument = Instrument(2400);
  // Without a base the call fails without a message, yet still records the id asked for in
  // loadedSoundId.
  EXPECT_FALSE(LocateInstrumentSound(instrument));
  EXPECT_EQ(instrument->loadedSoundId, 2400);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(SoundLookup, ExternalSamplesComeFromTheSoundsSampleFile) {
  // These bank samples carry no sound of their own and all have root key 60, so any other key read
  // later must come from the .rsd file.
  Load({Resource("Dgig", 2500, DgigTemplate(-1, {7, 8, 5})),
        Resource("snd ", 7, StoredSample(60, {}, 127, true)), Resource("snd ", 8, StoredSample(60, {}, 127, true)),
        Resource("snd ", 5, StoredSample(60, {}, 127, true))});
  // Records: number, length, then the sample; the last one is cut short.
  auto record = [](int number, const Bytes& sample, size_t claimed) {
    Bytes r(6, 0);
    Put16(&r, 0, number);
    Put32(&r, 2, static_cast<uint32_t>(claimed));
    r.insert(r.end(), sample.begin(), sample.end());
    return r;
  };
  // The file holds 8, 7, 5 while the template asks for 7, 8, 5, so records have to be found by
  // number and not by position. The last one claims 5000 bytes, more than the file has left.
  Bytes file = record(8, StoredSample(64, Sine(330, 32)), 22 + 64);
  const Bytes seven = record(7, StoredSample(67, Sine(392, 32)), 22 + 64);
  file.insert(file.end(), seven.begin(), seven.end());
  const Bytes five = record(5, StoredSample(65, Sine(349, 32)), 5000);
  file.insert(file.end(), five.begin(), five.end());
  // The name is the sound id padded to five digits. The file is written after Load, so it has to
  // be looked for when the sound is located.
  WriteBytes(User("Ambrel.sdb/02500.rsd"), file);

  ScoreInstrument* instrument = Instrument(2500);
  ASSERT_TRUE(LocateInstrumentSound(instrument));
  EXPECT_EQ(RootKey(instrument->sourceSamples[0]), 67);
  EXPECT_EQ(RootKey(instrument->sourceSamples[1]), 64);
  // A damaged record leaves its slot empty and gives one message, but the sound as a whole still
  // loads. A sample number missing from the bank, by contrast, makes the whole sound fail.
  EXPECT_EQ(instrument->sourceSamples[2], nullptr);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("02500.rsd' is damaged"), std::string::npos) << Messages()[0];
  EXPECT_EQ(LoadDigitalSoundFile(2600, 7), nullptr);  // no such file

  // A base loaded again finds its own file's records, not the old places.
  ReleaseInstrumentSounds(instrument);
  std::filesystem::remove_all(User("Ambrel.sdb"));
  Load({Resource("Dgig", 2500, DgigTemplate(-1, {7})), Resource("snd ", 7, StoredSample(60, {}, 127, true))});
  // Sample 7 was the second record before and is now the first, so a position remembered from the
  // old file would miss it. Key 71 proves the new record was read.
  WriteBytes(User("Ambrel.sdb/02500.rsd"), record(7, StoredSample(71, Sine(494, 32)), 22 + 64));
  instrument = Instrument(2500);
  ASSERT_TRUE(LocateInstrumentSound(instrument));
  EXPECT_EQ(RootKey(instrument->sourceSamples[0]), 71);
}

TEST_F(SoundLookup, KnownDefectsOfParticularSamplesAreCorrected) {
  Bytes three = StoredSample(60, Sine(262, 0x0202F6));
  three[8] = '/';
  // Twelve slots all use sample 1, except slot 8, which uses sample 2. Both sounds share this
  // list, so the corrections are seen to depend on the sound and the slot.
  std::vector<int16_t> numbers(12, 1);
  numbers[8] = 2;
  Load({Resource("Dgig", 3, DgigTemplate(-1, numbers)), Resource("Dgig", 1610, DgigTemplate(-1, numbers)),
        Resource("snd ", 1, StoredSample(60, Sine(262, 5000))), Resource("snd ", 2, three)});
  ScoreInstrument* instrument = Instrument(3);
  ASSERT_TRUE(LocateInstrumentSound(instrument));
  SampleHeader h;
  ASSERT_TRUE(ReadSampleHeader(instrument->sourceSamples[8], &h));
  // '#' is key 35. The sample was stored with root key 60, so both keys are replaced on loading.
  EXPECT_EQ(h.rootKey, '#');
  EXPECT_EQ(h.highestKey, '#');
  ReleaseInstrumentSounds(instrument);

  instrument = Instrument(1610);
  ASSERT_TRUE(LocateInstrumentSound(instrument));
  const struct {
    int slot;
    uint32_t start, end;
  } loops[] = {{2, 3020, 3623}, {7, 2492, 3844}, {11, 1463, 2235}, {1, 0, 5000}};
  for (const auto& loop : loops) {
    ASSERT_TRUE(ReadSampleHeader(instrument->sourceSamples[loop.slot], &h));
    EXPECT_EQ(h.loopStart, loop.start) << loop.slot;
    EXPECT_EQ(h.loopEnd, loop.end) << loop.slot;
  }
}

TEST_F(SoundLookup, VibratoAndTremoloComeFromTheBankUnlessTheUserSetThem) {
  // The eight bytes are four signed 16-bit numbers, high byte first; 255, 216 is 0xFFD8, or -40.
  // No tremolo resource is given.
  Load(Samples({Resource("Dgig", 2400, DgigTemplate(-1, {1})), Resource("Vibr", 2400, {0, 10, 0, 20, 0, 30, 255, 216})},
               1));
  ScoreInstrument* instrument = Instrument(2400);
  // Set without its enabling switch, this 5 does not count as the user's choice and is cleared to
  // zero.
  instrument->tremolo[0] = 5;
  ASSERT_TRUE(LocateInstrumentSound(instrument));
  EXPECT_EQ(std::vector<int16_t>(instrument->vibrato, instrument->vibrato + 4), (std::vector<int16_t>{10, 20, 30, -40}));
  EXPECT_EQ(std::vector<int16_t>(instrument->tremolo, instrument->tremolo + 4), (std::vector<int16_t>{0, 0, 0, 0}));

  instrument = Instrument(2400);
  // The switch makes the instrument's own values win, so 7 stays where the bank would have put 20.
  instrument->vibratoEnabled = 1;
  instrument->vibrato[1] = 7;
  ASSERT_TRUE(LocateInstrumentSound(instrument));
  EXPECT_EQ(instrument->vibrato[1], 7);
}

}  // namespace instrument_sound_lookup_test
