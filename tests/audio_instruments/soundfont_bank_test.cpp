// SoundFont presets made into bank resources: the envelope values the
// synthesizer reads from a template, the root key and rate of each sample,
// the ids of melodic presets and percussion keys, and which zones become
// slots.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/instruments/instrument_templates.h"
#include "audio/instruments/sound_bank_builder.h"
#include "audio/instruments/soundfont.h"
#include "audio/instruments/sound_samples.h"
#include "engine/model/score_instruments.h"
#include "tests/audio_instruments/soundfont_writer.h"

namespace soundfont_bank_test {

using namespace sf2test;

// The cast to int16_t brings the sign back: bytes FF FF read as -1, not 65535. The slot test that
// expects -1 past the count depends on it. Both `at` and `at + 1` must lie inside the vector,
// since nothing is checked here.
int Big16(const std::vector<uint8_t>& b, size_t at) { return static_cast<int16_t>(b[at] << 8 | b[at + 1]); }
// Each byte is widened to uint32_t before its shift, so a top byte of 80 or more does not run into
// the sign bit of an int.
uint32_t Big32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The result of one build, with readers that look resources up by type and id. The readers other
// than Find dereference what Find returns, so a test has to know that the template exists before
// it calls them; most tests assert that first.
struct Built {
  std::vector<BankResource> bank;
  std::vector<std::string> notes;

  // Returns the first match, or null when the bank has none. The pointer goes into `bank`, so it
  // holds only while this Built lives and its bank is not changed.
  const BankResource* Find(ResType type, int id) const {
    for (const BankResource& r : bank)
      if (r.type == type && r.id == id) return &r;
    return nullptr;
  }
  // `n` is a word number, which TemplateWordOffset turns into a byte offset.
  int Word(int id, int n) const { return Big16(Find(kTemplateResource, id)->bytes, TemplateWordOffset(n)); }
  int SlotCount(int id) const { return Big16(Find(kTemplateResource, id)->bytes, kTemplateSlotCount); }
  // `offset` is counted from the start of the slot. The slot number is not compared with
  // SlotCount, which lets a test read the word that follows the last used slot.
  int SlotValue(int id, int slot, int offset) const {
    return Big16(Find(kTemplateResource, id)->bytes, TemplateSlotOffset(slot) + offset);
  }
  // The 'snd ' of a template's slot.
  const std::vector<uint8_t>& Sample(int id, int slot) const {
    // Follows the number stored in the slot to the 'snd ' resource of that id. The slot must be a
    // used one: an unused slot holds no id to follow, and the null from Find would be
    // dereferenced.
    return Find(kSampleResource, SlotValue(id, slot, kSlotSampleNumber))->bytes;
  }
};

// Takes the font through its file form, so a test covers the reader as well as the builder. The
// checks are EXPECT and not ASSERT because ASSERT can only be used in a function that returns
// void. After a failure the caller therefore still gets a Built, perhaps an empty one, and goes on
// with it.
Built Build(const Font& font) {
  const std::vector<uint8_t> bytes = WriteFont(font);
  SoundFont sf;
  std::string error;
  Built built;
  EXPECT_TRUE(ReadSoundFont(bytes.data(), bytes.size(), &sf, &error)) << error;
  EXPECT_TRUE(BuildSoundFontBank(sf, "test.sf2", &built.bank, &built.notes, &error)) << error;
  return built;
}

// Two encodings share the field. Up to F0000000 it is 16.16 fixed point, so 22050 Hz is stored as
// 56220000 (hexadecimal) and divides back to 22050. Above that, the low 28 bits are whole hertz,
// for rates that 16.16 could not hold without entering the marked range.
double RateHz(uint32_t rate) { return rate > 0xF0000000u ? double(rate & 0x0FFFFFFF) : rate / 65536.0; }

// ---- Envelope values and template words ----

struct ValueCase {
  const char* name;
  std::vector<Gen> gens;
  int offset;  // slot parameter or template word
  // Chooses the reader for `offset`: true reads it as a word number through Word, false as a byte
  // offset in slot 0 through SlotValue.
  bool word;
  int expected;
};

// The parameterized runs are registered as Cases/TemplateValues, so the plain TESTs below can use
// the suite name TemplateValues with the default fixture without mixing two fixtures in one suite.
class TemplateValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(TemplateValues, ComeFromTheZone) {
  const ValueCase& c = GetParam();
  // Looped unless the case says otherwise (a later generator wins).
  std::vector<Gen> gens = {{kGenSampleModes, 1}};
  gens.insert(gens.end(), c.gens.begin(), c.gens.end());
  // OneZoneFont puts its preset at bank 0, program 0, which becomes template 0, and its only zone
  // becomes slot 0.
  const Built b = Build(OneZoneFont(gens));
  ASSERT_NE(b.Find(kTemplateResource, 0), nullptr);
  const int value = c.word ? b.Word(0, c.offset) : b.SlotValue(0, 0, c.offset);
  EXPECT_EQ(value, c.expected);
}

// Offsets inside a slot, to be passed to SlotValue. The cases below read the attack from the
// first, the decay from the second and the release from the third.
constexpr int kA = SlotParameterOffset(1);
constexpr int kB = SlotParameterOffset(2);
constexpr int kC = SlotParameterOffset(3);
constexpr int kSustainThroughRelease = SlotParameterOffset(4);

// Times are in timecents, 2^(t/1200) seconds, and the expected values count 200 steps a second
// against a full scale of 32767. A release of -1200 is 0.5 s, or 100 steps: 32767 / 100 = 327. One
// of 8000 is about 102 s, some 20300 steps, which still leaves 1. The attack has a further factor
// of 4: 32767 / 800 = 40. For the level, 60 cB times 0.4 is 2.4 dB, and 1000 * 10^(-2.4/20) = 759.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateValues,
    ::testing::Values(
        ValueCase{"InstantAttack", {}, kA, false, 9999},
        ValueCase{"OneSecondAttack", {{kGenAttack, 0}}, kA, false, 32767 / (4 * 200)},
        ValueCase{"HalfSecondRelease", {{kGenRelease, -1200}}, kC, false, 327},
        ValueCase{"InstantReleaseIsNeverZero", {}, kC, false, 32767},
        ValueCase{"EndlessReleaseIsNeverZero", {{kGenRelease, 8000}}, kC, false, 1},
        ValueCase{"DecayTo100dB", {{kGenDecay, 0}, {kGenSustain, 1000}}, kB, false, 163},
        // 6 dB of a 100-dB decay of 1 s: reached after 12 steps, then held.
        ValueCase{"DecayTo6dBStopsThere", {{kGenDecay, 0}, {kGenSustain, 60}}, kB, false, 32767 / 12},
        ValueCase{"NoSustainGivenHolds", {{kGenDecay, 0}}, kB, false, 0},
        ValueCase{"LoopThroughRelease", {{kGenSampleModes, 1}}, kSustainThroughRelease, false, 1},
        ValueCase{"LoopUntilRelease", {{kGenSampleModes, 3}}, kSustainThroughRelease, false, 0},
        ValueCase{"ExclusiveClass", {{kGenExclusiveClass, 3}}, 2, true, 3},
        ValueCase{"FullLevel", {}, 3, true, 1000},
        // SoundFonts are voiced for 0.4 of the attenuation: 60 cB play as 2.4 dB.
        ValueCase{"SixtyCentibelsDown", {{kGenAttenuation, 60}}, 3, true, 759},
        ValueCase{"MelodicHasNoFixedKey", {}, 1, true, 0}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// The sustain level adds one 16-bit word behind the fixed template for the font's single slot. The
// limit is inclusive: 400 cB is stored, while 401 counts as silence. A zone that holds its peak
// has nothing to store either.
TEST(TemplateValues, AZoneThatHoldsAboveMinus40dBCarriesItsSustainLevelAfterTheTemplate) {
  const struct {
    const char* name;
    std::vector<Gen> gens;
    int sustain;  // -1: the template has no levels after it
  } cases[] = {
      {"decays to 6 dB", {{kGenDecay, 0}, {kGenSustain, 60}}, 60},
      {"decays to 40 dB", {{kGenDecay, 0}, {kGenSustain, 400}}, 400},
      {"an instant decay to 10 dB", {{kGenSustain, 100}}, 100},
      {"decays to silence", {{kGenDecay, 0}, {kGenSustain, 401}}, -1},
      {"holds its peak", {{kGenDecay, 0}}, -1},
  };
  for (const auto& c : cases) {
    std::vector<Gen> gens = {{kGenSampleModes, 1}};
    gens.insert(gens.end(), c.gens.begin(), c.gens.end());
    const Built b = Build(OneZoneFont(gens));
    ASSERT_NE(b.Find(kTemplateResource, 0), nullptr) << c.name;
    const std::vector<uint8_t>& t = b.Find(kTemplateResource, 0)->bytes;
    if (c.sustain < 0) {
      EXPECT_EQ(t.size(), size_t{kInstrumentTemplateSize}) << c.name;
    } else {
      // ASSERT, because the read on the next line would run past the end of a template without the
      // extra word.
      ASSERT_EQ(t.size(), size_t{kInstrumentTemplateSize} + 2) << c.name;
      EXPECT_EQ(Big16(t, kTemplateSustainLevels), c.sustain) << c.name;
      // This matters most for the instant decay: a zero here is what a zone holding its peak has,
      // so the level would never be reached.
      EXPECT_GT(b.SlotValue(0, 0, kB), 0) << c.name << ": the decay runs to the level";
    }
  }
}

// The tuning is in cents per key and 100 is the ordinary semitone, which needs no block. The other
// cases add four bytes: the level word comes first even when there is no level to carry, so the
// tuning word keeps its place two bytes behind it.
TEST(TemplateValues, AZoneTunedOtherThanASemitoneAKeyCarriesItsTuningAfterTheLevels) {
  const struct {
    const char* name;
    std::vector<Gen> gens, presetGens;
    int sustain;  // the level block's word
    // The marker has to be negative because 0 is a real tuning: every key sounds at the same
    // pitch.
    int tuning;   // -1: no tuning block
  } cases[] = {
      {"a semitone a key", {{kGenScaleTuning, 100}}, {}, 0, -1},
      {"half a semitone a key", {{kGenScaleTuning, 50}}, {}, 0, 50},
      {"no tracking", {{kGenScaleTuning, 0}}, {}, 0, 0},
      {"the preset's adds to the instrument's", {{kGenScaleTuning, 50}}, {{kGenScaleTuning, 10}}, 0, 60},
      {"beside a sustain level", {{kGenScaleTuning, 10}, {kGenSustain, 60}}, {}, 60, 10},
      {"past an octave a key is held at it", {{kGenScaleTuning, 2000}}, {}, 0, 1200},
  };
  for (const auto& c : cases) {
    std::vector<Gen> gens = {{kGenSampleModes, 1}};
    gens.insert(gens.end(), c.gens.begin(), c.gens.end());
    // The preset's generators go into the preset zone, where they are offsets to the instrument's
    // values: 50 + 10 = 60.
    const Built b = Build(OneZoneFont(gens, c.presetGens));
    ASSERT_NE(b.Find(kTemplateResource, 0), nullptr) << c.name;
    const std::vector<uint8_t>& t = b.Find(kTemplateResource, 0)->bytes;
    if (c.tuning < 0) {
      EXPECT_EQ(t.size(), size_t{kInstrumentTemplateSize}) << c.name;
      continue;
    }
    ASSERT_EQ(t.size(), size_t{kInstrumentTemplateSize} + 4) << c.name;
    EXPECT_EQ(Big16(t, kTemplateSustainLevels), c.sustain) << c.name;
    EXPECT_EQ(Big16(t, kTemplateSustainLevels + 2), c.tuning) << c.name;
  }
}

TEST(TemplateValues, APresetsEnvelopeAddsToItsInstruments) {
  // 0.5 s at the instrument, doubled by the preset: a 1-s release.
  const Built b = Build(OneZoneFont({{kGenRelease, -1200}}, {{kGenRelease, 1200}}));
  // The timecents add, -1200 + 1200 = 0, which is 2^0 = 1 s or 200 steps: 32767 / 200 = 163. The
  // instrument's value alone would give 327.
  EXPECT_EQ(b.SlotValue(0, 0, kC), 163);
}

// ---- Root key, rate and loop of the samples ----

struct TuningCase {
  const char* name;
  std::vector<Gen> gens;
  // Cents from the sample's own header, added to the zone's fine tuning.
  int8_t correction;
  int rootKey;
  double rate;
};

class SampleTuning : public ::testing::TestWithParam<TuningCase> {};

TEST_P(SampleTuning, FoldsIntoRootKeyAndRate) {
  const TuningCase& c = GetParam();
  Font font = OneZoneFont(c.gens);
  // The correction belongs to the sample and not to a generator, so it is set on the font after
  // OneZoneFont has made it.
  font.samples[0].correction = c.correction;
  const Built b = Build(font);
  const std::vector<uint8_t>& s = b.Sample(0, 0);
  // The root key is byte 8 of the sample header and the rate is the long at byte 4. The tolerance
  // covers rates such as 22050 * 2^(50/1200), which have no exact 16.16 form.
  EXPECT_EQ(static_cast<int8_t>(s[8]), c.rootKey);
  EXPECT_NEAR(RateHz(Big32(s, 4)), c.rate, 0.01);
}

// Whole semitones move the root key the opposite way, since a lower root makes the same key sound
// higher: 60 - 2 = 58. Cents go into the rate: 50 - 20 = 30 cents, a factor of 2^(30/1200). In the
// last case 5 - 10 = -5 is no usable root, so 12 is added to give 7, and the rate doubles to 44100
// to keep the pitch.
INSTANTIATE_TEST_SUITE_P(
    Cases, SampleTuning,
    ::testing::Values(TuningCase{"Untuned", {}, 0, 60, 22050},
                      TuningCase{"CoarsePlusTwoLowersTheRoot", {{kGenCoarseTune, 2}}, 0, 58, 22050},
                      TuningCase{"CoarseMinusFiveRaisesIt", {{kGenCoarseTune, -5}}, 0, 65, 22050},
                      TuningCase{"FiftyCentsRaiseTheRate", {{kGenFineTune, 50}}, 0, 60, 22050 * std::exp2(50 / 1200.0)},
                      TuningCase{"PitchCorrectionAdds", {{kGenFineTune, 50}}, -20, 60, 22050 * std::exp2(30 / 1200.0)},
                      TuningCase{"OverridingRootKey", {{kGenRootKey, 72}}, 0, 72, 22050},
                      // Root key 0 would read as 69: the octave goes into the rate.
                      TuningCase{"RootBelowOneMovesAnOctave", {{kGenRootKey, 5}, {kGenCoarseTune, 10}}, 0, 7,
                                 44100}),
    [](const ::testing::TestParamInfo<TuningCase>& info) { return std::string(info.param.name); });

TEST(SampleTuning, SamplesAreBigEndianSixteenBitWithTheirLoop) {
  Font font = OneZoneFont({{kGenSampleModes, 1}});
  const Built b = Build(font);
  const std::vector<uint8_t>& s = b.Sample(0, 0);
  const Sample& source = font.samples[0];
  EXPECT_EQ(Big16(s, 0), 0x4000);
  EXPECT_EQ(Big16(s, 2), 16);
  EXPECT_EQ(Big32(s, 10), source.loopStart);
  EXPECT_EQ(Big32(s, 14), source.loopEnd);
  ASSERT_EQ(Big32(s, 18), source.points.size());
  // A 22-byte header, two bytes a point and two more bytes at the end: 2024 bytes for the 1000
  // points of the default sine.
  ASSERT_EQ(s.size(), 22 + 2 * source.points.size() + 2);
  // ASSERT ends the test at the first wrong point, where EXPECT could report a thousand.
  for (size_t i = 0; i < source.points.size(); ++i) ASSERT_EQ(Big16(s, 22 + 2 * i), source.points[i]) << i;
  EXPECT_EQ(static_cast<int8_t>(s[9]), 127);  // the top of the key range
}

// The sample itself still has loop points, 50 and 1000. The zone has no sample-modes generator,
// and that alone makes the loop zero.
TEST(SampleTuning, AnUnloopedZoneHasNoLoop) {
  const Built b = Build(OneZoneFont({}));
  const std::vector<uint8_t>& s = b.Sample(0, 0);
  EXPECT_EQ(Big32(s, 10), 0u);
  EXPECT_EQ(Big32(s, 14), 0u);
}

// The offset is signed and counted in points: 1000 - 50 = 950.
TEST(SampleTuning, TheLoopEndOffsetMovesTheLoop) {
  Font font = OneZoneFont({{kGenSampleModes, 1}, {kGenLoopEndOffset, -50}});
  const Built b = Build(font);
  EXPECT_EQ(Big32(b.Sample(0, 0), 14), font.samples[0].loopEnd - 50);
}

// ---- Ids, kits and slots ----

TEST(BankContents, MelodicPresetsTakeTheIdOfTheirBankAndProgram) {
  // The preset made here is bank 0, program 0. The added ones name the program before the bank,
  // and all play instrument 0.
  Font font = OneZoneFont({});
  font.presets.push_back({"bank 1", 5, 1, {{{}, 0}}});
  font.presets.push_back({"bank 10", 5, 10, {{{}, 0}}});
  font.presets.push_back({"bank 101", 5, 101, {{{}, 0}}});  // composes to 510 as well
  const Built b = Build(font);
  ASSERT_NE(b.Find(kTemplateResource, 510), nullptr);
  // Program 5 gives 500, and the expected ids add the bank's last two digits in reverse: bank 1
  // gives 510, bank 10 gives 501, bank 101 gives 510 again. The preset that comes first in the
  // font keeps the id, and the clash leaves one note.
  EXPECT_EQ(b.Find(kTemplateResource, 510)->name, "bank 1");
  EXPECT_NE(b.Find(kTemplateResource, 501), nullptr);
  EXPECT_EQ(b.notes.size(), 1u);
  // The one sine is stored once for the four templates.
  int samples = 0;
  for (const BankResource& r : b.bank) samples += r.type == kSampleResource;
  EXPECT_EQ(samples, 1);
  // The information text ends with the version.
  const BankResource* text = b.Find(kBankTextResource, kBankInformationId);
  ASSERT_NE(text, nullptr);
  // Building a string from the bare pointer relies on a zero byte at the end of the text.
  EXPECT_NE(std::string(reinterpret_cast<const char*>(text->bytes.data())).find(" 1.2.0"), std::string::npos);
}

TEST(BankContents, AKitGivesADrumSetAndATemplatePerKey) {
  Font font;
  font.samples = {SineSample(40), SineSample(60)};
  // The zones cover keys 35-36 and 38, which leaves key 37 as a gap for the test below.
  font.instruments.push_back({"drums", {{{Range(kGenKeyRange, 35, 36)}, 0},
                                        {{Range(kGenKeyRange, 38, 38), {kGenExclusiveClass, 1}}, 1}}});
  // Bank 128 marks a percussion kit, and its program becomes the kit number.
  font.presets.push_back({"Room", 8, 128, {{{}, 0}}});
  font.presets.push_back({"Kit 70", 70, 128, {{{}, 0}}});
  const Built b = Build(font);
  const BankResource* set = b.Find(kDrumSetResource, 8);
  ASSERT_NE(set, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(set->bytes.data()), "Room");
  for (int key : {35, 36, 38}) {
    // Each kit has a block of 125 ids from 20000: kit 8 starts at 21000, so key 35 has template
    // 21035.
    const int id = 20000 + 8 * 125 + key;
    ASSERT_NE(b.Find(kTemplateResource, id), nullptr) << key;
    // Word 1 holds the key that a percussion template is fixed to; it is 0 in a melodic one.
    EXPECT_EQ(b.Word(id, 1), key);
    EXPECT_EQ(b.SlotCount(id), 1);
  }
  // A key that no zone covers gets no template.
  EXPECT_EQ(b.Find(kTemplateResource, 20000 + 8 * 125 + 37), nullptr);
  EXPECT_EQ(b.Word(20000 + 8 * 125 + 38, 2), 1);
  // Both keys of the first zone share one sample.
  EXPECT_EQ(b.SlotValue(21035, 0, kSlotSampleNumber), b.SlotValue(21036, 0, kSlotSampleNumber));
  // Kits above 63 have no ids of their own.
  EXPECT_EQ(b.Find(kDrumSetResource, 70), nullptr);
  EXPECT_EQ(b.notes.size(), 1u);
}

TEST(BankContents, SlotsComeInAscendingHighestKeyFromZonesServingVelocity100) {
  Font font;
  font.samples = {SineSample(40), SineSample(50), SineSample(60), SineSample(70)};
  // The zones are listed out of key order, so slots taken in file order would fail. Each zone also
  // plays a sample of its own, which lets every slot's sample header carry a different highest
  // key.
  font.instruments.push_back(
      {"layers",
       {{{Range(kGenKeyRange, 100, 127)}, 0},
        {{Range(kGenKeyRange, 0, 59)}, 1},
        {{Range(kGenKeyRange, 60, 99), Range(kGenVelRange, 0, 99)}, 3},  // soft layer: not taken
        {{Range(kGenKeyRange, 60, 99), Range(kGenVelRange, 100, 127)}, 2}}});
  font.presets.push_back({"layered", 0, 0, {{{}, 0}}});
  const Built b = Build(font);
  ASSERT_EQ(b.SlotCount(0), 3);
  const int highest[] = {59, 99, 127};
  // Byte 9 of the sample header is the highest key the slot serves.
  for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(static_cast<int8_t>(b.Sample(0, slot)[9]), highest[slot]) << slot;
  EXPECT_EQ(b.SlotValue(0, 3, kSlotSampleNumber), -1);  // past the count
}

TEST(BankContents, LayeredZonesAreStackedAtTheLoudestZonesLevel) {
  // The whole keyboard 3 dB down, and a layer over keys 48-72 another
  // 100 cB (4 dB as played) below it.
  Font font;
  font.samples = {SineSample(40), SineSample(50)};
  // At 0.4 of the attenuation, 75 cB play as 3 dB and the layer's 175 cB as 7 dB, which gives the
  // 4 dB between them.
  font.instruments.push_back({"body", {{{{kGenAttenuation, 75}}, 0}}});
  font.instruments.push_back({"layer", {{{Range(kGenKeyRange, 48, 72), {kGenAttenuation, 175}}, 1}}});
  // Two preset zones, one for each instrument, both sound on keys 48-72. That overlap is what
  // makes the template a stacked one.
  font.presets.push_back({"layered", 0, 0, {{{}, 0}, {{}, 1}}});
  // The same zones side by side (keys 0-47 and 48-72) are not stacked.
  font.instruments.push_back({"split", {{{Range(kGenKeyRange, 0, 47)}, 0}, {{Range(kGenKeyRange, 48, 72)}, 1}}});
  // Program 1 in bank 0 becomes template 100.
  font.presets.push_back({"split", 1, 0, {{{}, 2}}});
  const Built b = Build(font);

  ASSERT_EQ(b.SlotCount(0), 2);
  EXPECT_EQ(b.Find(kTemplateResource, 0)->bytes[kTemplateFilterOverride], kStackedZones);
  // The template has one level for all its slots: 1000 * 10^(-3/20) = 708. What separates a
  // quieter zone from it has to go into that zone's points.
  EXPECT_EQ(b.Word(0, 3), 708) << "the body's 75 cB, as played";
  // Stacked ranges overlap, so a slot's lowest key cannot be worked out from the highest key of
  // the slot before it and is stored.
  const int lowest[] = {48, 0};  // by highest key: the layer, then the body
  const int highest[] = {72, 127};
  for (int slot = 0; slot < 2; ++slot) {
    EXPECT_EQ(b.Find(kTemplateResource, 0)->bytes[TemplateSlotOffset(slot) + kSlotLowestKey], lowest[slot]) << slot;
    EXPECT_EQ(static_cast<int8_t>(b.Sample(0, slot)[9]), highest[slot]) << slot;
  }
  // The layer's points, 4 dB below the SoundFont's; the body's unchanged.
  const std::vector<int16_t>& layer = font.samples[1].points;
  const std::vector<int16_t>& body = font.samples[0].points;
  for (size_t i = 0; i < 40; ++i) {
    // 10^(-0.2) is 4 dB down, about 0.631. The tolerance of 0.5 is what rounding to the nearest
    // integer can cost.
    EXPECT_NEAR(Big16(b.Sample(0, 0), kSampleHeaderSize + 2 * i), layer[i] * std::pow(10.0, -0.2), 0.5) << i;
    EXPECT_EQ(Big16(b.Sample(0, 1), kSampleHeaderSize + 2 * i), body[i]) << i;
  }

  ASSERT_EQ(b.SlotCount(100), 2);
  // Zones that only meet at a key boundary leave this byte 0, and without attenuation the level
  // stays at 1000.
  EXPECT_EQ(b.Find(kTemplateResource, 100)->bytes[kTemplateFilterOverride], 0);
  EXPECT_EQ(b.Word(100, 3), 1000);
}

TEST(BankContents, AStereoPairKeepsItsLeftSample) {
  Font font;
  font.samples = {SineSample(40), SineSample(80)};
  font.samples[0].type = 4;  // left
  // Each half of the pair names the other by its index in the font.
  font.samples[0].link = 1;
  font.samples[1].type = 2;  // right
  font.samples[1].link = 0;
  // A root key unlike the left sample's 60 shows which of the two was kept.
  font.samples[1].pitch = 72;
  // The right sample's zone comes first, so merely keeping the first zone would fail the test.
  font.instruments.push_back({"stereo", {{{}, 1}, {{}, 0}}});
  font.presets.push_back({"stereo", 0, 0, {{{}, 0}}});
  const Built b = Build(font);
  ASSERT_EQ(b.SlotCount(0), 1);
  EXPECT_EQ(static_cast<int8_t>(b.Sample(0, 0)[8]), 60);  // the left sample's root key
}

TEST(BankContents, GlobalZonesGiveTheirValuesToEveryZone) {
  Font font;
  font.samples = {SineSample(40), SineSample(60)};
  // A target of -1 makes this a global zone. Its release serves the first zone as it stands, 327
  // for 0.5 s. The second zone's own 0 replaces it and gives 163 for 1 s; had the two been added,
  // both slots would read 327.
  font.instruments.push_back({"global", {{{{kGenRelease, -1200}}, -1},
                                         {{Range(kGenKeyRange, 0, 63)}, 0},
                                         {{Range(kGenKeyRange, 64, 127), {kGenRelease, 0}}, 1}}});
  font.presets.push_back({"global", 0, 0, {{{{kGenCoarseTune, 1}}, -1}, {{}, 0}}});
  const Built b = Build(font);
  ASSERT_EQ(b.SlotCount(0), 2);
  EXPECT_EQ(b.SlotValue(0, 0, kC), 327);
  EXPECT_EQ(b.SlotValue(0, 1, kC), 163);
  // The coarse tuning comes from the preset's global zone and lowers the root: 60 - 1 = 59.
  EXPECT_EQ(static_cast<int8_t>(b.Sample(0, 1)[8]), 59);
}

}  // namespace soundfont_bank_test
