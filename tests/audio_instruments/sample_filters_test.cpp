// The filter pairs of sampled instruments: the two stages, what a low-pass
// pair does to a sample, silent samples, and the filtered-sample files that
// a second opening reads, that are rebuilt when damaged and that go when
// their bank file is newer.
#include "audio/instruments/sample_filters.h"

#include <cmath>
#include <memory>
#include <random>

#include "audio/instruments/sound_samples.h"
#include "tests/audio_instruments/sound_base_fixture.h"

namespace sample_filters_test {

using namespace soundtest;

// Checks the filter arithmetic on plain vectors first, then the cache files that
// WriteSampleTempFile makes from it. The FilteredSamples fixture prepares an instrument with
// filter definitions and two play samples; a call fills lowSamples and highSamples and leaves a
// file, and a later call reads that file if it is intact. Tests change the file between two calls
// to see which way was taken. The last test loads whole banks instead and looks at which cache
// files survive, given their times.
SampleFilterDefinition LowPass(float mix, float cutoff) { return {false, mix, cutoff, 0}; }

// The amplitude of one frequency in 16-bit values at 44100 Hz.
double Amplitude(const std::vector<int16_t>& v, double hz) {
  double re = 0, im = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    re += v[i] * std::cos(2 * M_PI * hz * i / 44100);
    im += v[i] * std::sin(2 * M_PI * hz * i / 44100);
  }
  // The length of the cosine and sine sums over the frame count is about half the amplitude, so a
  // sine of 8000 measures near 4000. Only ratios of two results are used, where the factor drops
  // out.
  return std::hypot(re, im) / v.size();
}

TEST(SampleFilterStages, AStageAboveHalfTheRateGetsMixZeroAndTheOtherStillRuns) {
  SampleFilterStage stages[2];
  // Cut-offs are multiples of the 440 Hz passed in. The first becomes 44000 Hz, above the 22050 Hz
  // limit, and is switched off; the second becomes 880 Hz and keeps its mix of 80 percent, stored
  // as 0.8.
  SetupSampleFilters(LowPass(100, 100), LowPass(80, 2), 440, 44100, stages);
  EXPECT_EQ(stages[0].mix, 0);
  EXPECT_DOUBLE_EQ(stages[1].mix, 0.8);
  // A cut-off of zero or below is 50 Hz.
  SampleFilterStage low[2];
  // The second stage asks for 50 Hz outright, as 50/440 of 440. Equal b0 values show that the zero
  // cut-off led to the same filter, and the tolerance takes up the float division.
  SetupSampleFilters(LowPass(100, 0), LowPass(100, 50.0f / 440), 440, 44100, low);
  EXPECT_NEAR(low[0].b0 / low[1].b0, 1, 1e-6);

  // Both components have amplitude 8000, so their sum stays within 16 bits and their ratio starts
  // at 1. The working cut-off of 880 Hz lies between 441 and 8820 Hz.
  std::vector<int16_t> mixed(4410);
  for (size_t i = 0; i < mixed.size(); ++i)
    mixed[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 441 * i / 44100) +
                                    8000 * std::sin(2 * M_PI * 8820 * i / 44100));
  std::vector<int16_t> out(mixed.size());
  FilterSampleData(stages, mixed.data(), out.data(), out.size());
  // The second stage takes most of the high component away.
  EXPECT_LT(Amplitude(out, 8820) / Amplitude(out, 441), 0.25);
}

TEST(SampleFilterStages, ASilentSampleFiltersToZeros) {
  for (int16_t level : {0, 1200, -32768}) {
    SampleFilterStage stages[2];
    SetupSampleFilters(LowPass(100, 2), LowPass(50, 4), 440, 44100, stages);
    // The output starts as 7s, so frames that were never written would show. A constant input has
    // no distance between its highest and lowest value, and the result is zeros even at the level
    // -32768.
    std::vector<int16_t> in(500, level), out(500, 7);
    FilterSampleData(stages, in.data(), out.data(), in.size());
    EXPECT_EQ(out, std::vector<int16_t>(500, 0)) << level;
  }
}

TEST(SampleFilterStages, TheOutputKeepsTheInputsRange) {
  SampleFilterStage stages[2];
  SetupSampleFilters(LowPass(100, 4), LowPass(0, 4), 440, 44100, stages);
  std::vector<int16_t> in(2000), out(2000);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(20000 * std::sin(2 * M_PI * 440 * i / 44100));
  FilterSampleData(stages, in.data(), out.data(), in.size());
  const auto [low, high] = std::minmax_element(out.begin(), out.end());
  const auto [inLow, inHigh] = std::minmax_element(in.begin(), in.end());
  // The distance from lowest to highest value is compared, not the single peaks, and may differ by
  // one through rounding.
  EXPECT_NEAR(*high - *low, *inHigh - *inLow, 1);
}

// An instrument whose slots 0 and 3 hold samples and whose filters are on, with the loaded base
// named so that its cache file lands in the test's own folder.
class FilteredSamples : public SoundBaseTest {
 protected:
  void SetUp() override {
    SoundBaseTest::SetUp();
    std::snprintf(gLoadedSoundBase.name, sizeof gLoadedSoundBase.name, "%s", "Ambrel.sdb");
    std::snprintf(gLoadedSoundBase.cacheFolder, sizeof gLoadedSoundBase.cacheFolder, "%s",
                  (folder_ + "usercache/").c_str());
    instrument_ = std::make_unique<ScoreInstrument>();
    SampleSet& set = instrument_->sampleSet;
    set.velocityLayering = 1;  // the filter switch
    // Mix 0 turns the second and fourth definitions off. What remains is a low-pass at 2 and a
    // high-pass at 4, different enough for the low and high samples to differ.
    const SampleFilterDefinition definitions[4] = {LowPass(100, 2), LowPass(0, 0), {true, 100, 4, 20}, LowPass(0, 0)};
    for (int i = 0; i < 4; ++i) {
      set.segments[i].kind = definitions[i].highPass;
      // The float's bytes are copied as they are; the number is not converted.
      std::memcpy(&set.segments[i].values[0], &definitions[i].mixPercent, 4);
      std::memcpy(&set.segments[i].values[1], &definitions[i].cutoffRatio, 4);
      std::memcpy(&set.segments[i].values[2], &definitions[i].resonancePercent, 4);
    }
    for (int slot : {0, 3}) {
      // 22 header bytes and 300 frames of two bytes.
      instrument_->playSamples[slot] = SampleFromStoredBytes(StoredSample(69, Sine(440 + slot, 300)).data(), 22 + 600);
      SampleHeader h;
      ReadSampleHeader(instrument_->playSamples[slot], &h);
      h.kind = 0;  // the playback form: native 16-bit
      WriteSampleHeader(instrument_->playSamples[slot], h);
      auto* data = reinterpret_cast<uint8_t*>(*instrument_->playSamples[slot] + 22);
      // StoredSample writes the high byte first. The bytes must be swapped together with the kind
      // set to 0 above, or the header would name the wrong order.
      for (int i = 0; i < 300; ++i) std::swap(data[2 * i], data[2 * i + 1]);
    }
  }
  void TearDown() override {
    ReleaseInstrumentSounds(instrument_.get());
    SoundBaseTest::TearDown();
  }
  // The name is the base's without its extension, then the number passed to WriteSampleTempFile.
  std::string File() const { return folder_ + "usercache/Ambrel-2400.tmp"; }
  static Bytes Contents(Handle h) { return h ? Bytes(*h, *h + GetHandleSize(h)) : Bytes(); }
  // The tests index this list: low and high of slot 0, then low and high of slot 3. A missing
  // sample gives an empty entry.
  std::vector<Bytes> Filtered() const {
    return {Contents(instrument_->lowSamples[0]), Contents(instrument_->highSamples[0]),
            Contents(instrument_->lowSamples[3]), Contents(instrument_->highSamples[3])};
  }
  std::unique_ptr<ScoreInstrument> instrument_;
};

TEST_F(FilteredSamples, SwitchAndOverrideGiveNoFile) {
  instrument_->sampleSet.layerMode = 1;  // the filter override
  // With the override set there is nothing to filter, which counts as success although no file or
  // sample is made. A folder that cannot be written gives false instead.
  EXPECT_TRUE(WriteSampleTempFile(instrument_.get(), 2400));
  EXPECT_FALSE(std::filesystem::exists(File()));
  EXPECT_EQ(instrument_->lowSamples[0], nullptr);
  EXPECT_EQ(instrument_->highSamples[0], nullptr);
}

TEST_F(FilteredSamples, ASecondOpeningReadsTheFileAndADamagedFileIsRebuilt) {
  ASSERT_TRUE(WriteSampleTempFile(instrument_.get(), 2400));
  const std::vector<Bytes> first = Filtered();
  for (const Bytes& b : first) EXPECT_EQ(b.size(), 22u + 600 + 2);
  EXPECT_NE(first[0], first[1]);
  const Bytes file = ReadBytes(File());
  // A 4-byte tag, then for each of the four samples a 4-byte length and 624 bytes: 22 of header,
  // 600 of frames and 2 spare.
  ASSERT_EQ(file.size(), 4 + 4 * (4 + 624u));
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'0', '0', '1', 'C'}));

  // A changed data byte shows that the file is read, not filtered again.
  Bytes changed = file;
  // Byte 30 is the first frame byte of the first sample, after the tag, the length and the header.
  // Changing it leaves the structure valid, so the file must still be accepted.
  changed[4 + 4 + 22] ^= 0x55;
  WriteBytes(File(), changed);
  ASSERT_TRUE(WriteSampleTempFile(instrument_.get(), 2400));
  EXPECT_EQ(Filtered()[0][22], first[0][22] ^ 0x55);

  // Each entry breaks one thing the reader has to check. Byte 7 belongs to the first length and
  // byte 28 to the frame count in the first sample's header.
  const struct {
    const char* name;
    Bytes bytes;
  } damaged[] = {
      {"cut by one byte", Bytes(file.begin(), file.end() - 1)},
      {"another tag", [&] { Bytes b = file; b[3] = 'D'; return b; }()},
      {"a length past the end", [&] { Bytes b = file; b[7] = 0x7F; return b; }()},
      {"a header claiming more frames", [&] { Bytes b = file; b[4 + 4 + 20] = 0x10; return b; }()},
      {"empty", {}},
  };
  for (const auto& d : damaged) {
    WriteBytes(File(), d.bytes);
    ASSERT_TRUE(WriteSampleTempFile(instrument_.get(), 2400)) << d.name;
    // A rebuild starts from the play samples again, so both the samples and the file must equal
    // the first ones byte for byte.
    EXPECT_EQ(Filtered(), first) << d.name;
    EXPECT_EQ(ReadBytes(File()), file) << d.name;
  }
}

TEST_F(FilteredSamples, RandomlyDamagedFilesGiveOnlySamplesThatFitTheirBytes) {
  ASSERT_TRUE(WriteSampleTempFile(instrument_.get(), 2400));
  const Bytes file = ReadBytes(File());
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(1904);
  for (int round = 0; round < 150; ++round) {
    Bytes bytes = file;
    for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n)
      bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
    WriteBytes(File(), bytes);
    ASSERT_TRUE(WriteSampleTempFile(instrument_.get(), 2400)) << round;
    for (Handle h : {instrument_->lowSamples[0], instrument_->highSamples[0], instrument_->lowSamples[3],
                     instrument_->highSamples[3]}) {
      SampleHeader header;
      ASSERT_TRUE(ReadSampleHeader(h, &header)) << round;
      // Changed sample data is accepted, so only the structure is tested: the frames claimed must
      // fit the handle. The sum is done in 64 bits because a damaged count, doubled, could
      // overflow 32.
      EXPECT_LE(22 + int64_t{header.frameCount} * 2, GetHandleSize(h)) << round;
    }
  }
}

TEST_F(FilteredSamples, WithoutAWritableFolderNothingIsFiltered) {
  std::snprintf(gLoadedSoundBase.cacheFolder, sizeof gLoadedSoundBase.cacheFolder, "%s",
                (folder_ + "missing/").c_str());
  // The missing folder is not created; the call fails and the filtered slots stay empty.
  EXPECT_FALSE(WriteSampleTempFile(instrument_.get(), 2400));
  EXPECT_EQ(instrument_->lowSamples[0], nullptr);
}

TEST_F(FilteredSamples, SamplesOfTheScoreUseARunFileThatClosingDeletes) {
  instrument_->sampleSet.customSamples = 1;
  ASSERT_TRUE(WriteSampleTempFile(instrument_.get(), 2400));
  char path[2048];
  FilteredSamplePath(instrument_.get(), 2400, path, sizeof path);
  const std::string name = std::filesystem::path(path).filename();
  EXPECT_EQ(name.substr(0, 5), "Play-");
  // Two fields of eight characters follow the prefix. Neither the base's name nor the cache folder
  // is used for the score's own samples.
  EXPECT_EQ(name.size(), std::string("Play-00000000-00000000.tmp").size()) << name;
  EXPECT_TRUE(std::filesystem::exists(folder_ + "temporary/" + name));
  DeleteInstrumentTempFile(instrument_.get());
  EXPECT_FALSE(std::filesystem::exists(folder_ + "temporary/" + name));
}

TEST_F(FilteredSamples, ANewerBankDeletesItsStaleFilteredFiles) {
  WriteBank(User("Ambrel.sdb/Ambrel.rsr"), {Information("1.0.0")});
  WriteBank(User("Ambrel.sdb/Sounds.rsr"),
            {Resource("Dgig", 200, DgigTemplate(-1, {1}, 1)), Resource("Dgig", 300, DgigTemplate(-1, {1}, 1)),
             Resource("Dgig", 400, DgigTemplate(-1, {1})), Resource("snd ", 1, StoredSample(60, Sine(262, 50)))});
  std::filesystem::create_directories(User("Ambrel.sdb/Cache"));
  // The files hold only the tag. Loading must judge them by their times, since 300 is kept with
  // nothing behind its tag.
  for (int id : {200, 300, 400}) WriteText(User("Ambrel.sdb/Cache/Ambrel-" + std::to_string(id) + ".tmp"), "001C");
  // Against banks written just now, 200 and 400 are an hour older and 300 an hour newer. Only 200
  // is both stale and filtered, as the template of 400 leaves its filter switch at 0.
  Age(User("Ambrel.sdb/Cache/Ambrel-200.tmp"), -3600);
  Age(User("Ambrel.sdb/Cache/Ambrel-400.tmp"), -3600);
  Age(User("Ambrel.sdb/Cache/Ambrel-300.tmp"), 3600);
  ASSERT_TRUE(LoadSoundBanks("Ambrel.sdb"));
  EXPECT_FALSE(std::filesystem::exists(User("Ambrel.sdb/Cache/Ambrel-200.tmp")));
  EXPECT_TRUE(std::filesystem::exists(User("Ambrel.sdb/Cache/Ambrel-300.tmp")));
  EXPECT_TRUE(std::filesystem::exists(User("Ambrel.sdb/Cache/Ambrel-400.tmp")));  // its filters are off
}

}  // namespace sample_filters_test
