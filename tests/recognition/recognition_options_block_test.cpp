// The keyed block of the recognition options: its key order, reading it
// back whatever the order, keys left out or values that are not numbers,
// and the test against the defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "recognition/recognition_options.h"
#include "toolbox/core/settings.h"

namespace recognition_options_block_test {

// These tests pass the recognition options through gCfgStream, the global stream that the block's
// writer and reader both work on. The fixture gives each write or read a fresh handle, so nothing
// of an earlier block remains, and puts the saved stream back afterwards. One group checks the
// exact text written and a full round trip. A table of short texts then checks what the reader
// changes, starting from the defaults. The remaining tests need no stream and check the default
// values and the comparison against them.
class BlockStream : public testing::Test {
 protected:
  void SetUp() override { saved_ = gCfgStream; }
  // The test's own handle is freed before the saved stream returns, because the assignment
  // overwrites the only pointer to it.
  void TearDown() override {
    if (gCfgStream.handle) DisposeHandle(gCfgStream.handle);
    gCfgStream = saved_;
  }
  // Writes one block into an empty handle and returns the whole content. The length comes from the
  // handle's size, so the text needs no terminating zero.
  std::string Write(const char* key, const PrmCalcul& options) {
    if (gCfgStream.handle) DisposeHandle(gCfgStream.handle);
    gCfgStream = {NewHandle(0), nullptr, 0, 0, 0};
    EXPECT_TRUE(WriteRecognitionOptions(key, &options));
    return std::string(*gCfgStream.handle, static_cast<size_t>(GetHandleSize(gCfgStream.handle)));
  }
  // Reads the text after the block key into options; the reader's result.
  bool Read(const std::string& text, PrmCalcul* options) {
    if (gCfgStream.handle) DisposeHandle(gCfgStream.handle);
    Handle h = NewHandle(static_cast<Size>(text.size()));
    std::memcpy(*h, text.data(), text.size());
    gCfgStream = {h, nullptr, 0, 0, 0};
    return ReadRecognitionOptions(options);
  }
  CfgStream saved_{};
};

PrmCalcul Defaults() {
  PrmCalcul options{};
  SetDefaultRecognitionOptions(&options);
  return options;
}

// Flattens a record into integers, the switches in table order and then the level and high
// definition, so that one vector comparison covers them all. Widening to int also makes a failure
// print numbers instead of characters.
std::vector<int> Values(const PrmCalcul& options) {
  std::vector<int> values;
  for (const RecognitionSwitch& entry : kRecognitionSwitches) values.push_back(options.*entry.field);
  values.push_back(options.matchLevel);
  values.push_back(options.highDefinition);
  return values;
}

TEST_F(BlockStream, WritesTheKeysInTheBlockOrder) {
  // Two values leave their defaults here, a switch going from 1 to 0 and the level from 2 to 3, so
  // the expected text shows that the record is written and not the defaults.
  PrmCalcul options = Defaults();
  options.keyChanges = 0;
  options.matchLevel = 3;
  EXPECT_EQ(Write("prmBatchProcess", options),
            "\nprmBatchProcess \nAllowMultiVoices 1 \nAllowChords 1 \nAllowChordsTypeComplex 0 "
            "\nAllowStrangeChords 1 \nAutoriserTuplets 1 \nAutoriserDoigtes 1 "
            "\nAutoriserChangementTonalite 0 \nAutoriserChangementMetrique 1 "
            "\nAutoriserModeSharedLyrics 1 \nAutoriserDecalageVerticalClef 1 "
            "\nautoriserLignesSpeciales 0 \nautoriserLigaturesFines 0 "
            "\nautoriserAjustementRuptures 1 \nautoriserMultiSilence 1 \nAutoriserLyrics 1 "
            "\nautoriserBarreMesureCourte 0 \nautoriserLignesAdditionnelles 1 \nautoriserTempi 1 "
            "\nautoriserNuances 1 \nautoriserNomsGroupe 1 \nautoriserNotationModerne 0 "
            "\nautoriserAppogiatures 1 \nautoriserCrochetsAFormerGroupes 0 "
            "\nniveauSuiviPortee 3 \nHauteDefinition 0 \nFinPrmCalcul ");
}

TEST_F(BlockStream, ARecordReadsBackWithAllItsValues) {
  // Every field away from its default, and each a different value, so that
  // two keys swapped would show.
  PrmCalcul written{};
  int n = 0;
  // Switches that default to on get 0, and those that default to off get 2, 3, 4 and so on.
  for (const RecognitionSwitch& entry : kRecognitionSwitches)
    written.*entry.field = static_cast<uint8_t>(entry.defaultValue ? 0 : 2 + n++);
  written.keyChanges = 0;
  // The loop left both of these switches at 0, so one is raised again to tell the pair apart.
  written.timeSignatureChanges = 1;
  written.matchLevel = 1;
  written.highDefinition = 1;
  std::string text = Write("prmDefaultDoc", written);
  // Starting from the defaults means that a key the reader passed over keeps its default and fails
  // the comparison.
  PrmCalcul read = Defaults();
  // The reader expects the text after the block key, and 13 is the length of prmDefaultDoc.
  EXPECT_TRUE(Read(text.substr(text.find("prmDefaultDoc") + 13), &read));
  EXPECT_EQ(Values(read), Values(written));
  EXPECT_EQ(read.keyChanges, 0);
  EXPECT_EQ(read.timeSignatureChanges, 1);
}

struct ReadCase {
  const char* name;
  const char* text;  // after the block key
  // The result expected from the reader: true once FinPrmCalcul is reached, even if values on the
  // way were rejected, and false if the text runs out first.
  bool complete;
  std::function<void(PrmCalcul*)> expect;  // changes the defaults into the expected record
};

class BlockReading : public BlockStream, public testing::WithParamInterface<ReadCase> {};

// The record is compared whatever the reader returned, so a block that breaks off is also checked
// for stray changes.
TEST_P(BlockReading, ChangesOnlyWhatItHolds) {
  PrmCalcul read = Defaults();
  EXPECT_EQ(Read(GetParam().text, &read), GetParam().complete);
  PrmCalcul expected = Defaults();
  GetParam().expect(&expected);
  EXPECT_EQ(Values(read), Values(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockReading,
    testing::Values(
        ReadCase{"OnlyTheLevel", "niveauSuiviPortee 5 FinPrmCalcul", true,
                 [](PrmCalcul* o) { o->matchLevel = 5; }},
        ReadCase{"AnyOrder", "autoriserTempi 0 AllowMultiVoices 0 FinPrmCalcul", true,
                 [](PrmCalcul* o) { o->tempi = 0, o->multiVoices = 0; }},
        ReadCase{"NoHighDefinitionKey", "AllowChords 1 FinPrmCalcul", true,
                 [](PrmCalcul* o) { o->chords = 1; }},
        ReadCase{"ASwitchOfTwoIsKept", "AllowChords 2 FinPrmCalcul", true,
                 [](PrmCalcul* o) { o->chords = 2; }},
        ReadCase{"UnknownKeysAreSkipped", "Nouveau 7 HauteDefinition 1 FinPrmCalcul", true,
                 [](PrmCalcul* o) { o->highDefinition = 1; }},
        // Values that are not numbers fitting their field leave it alone.
        ReadCase{"Garbage", "AllowMultiVoices x1 AutoriserTuplets 300 AutoriserLyrics -1 "
                            "niveauSuiviPortee 99999 HauteDefinition 1.5 FinPrmCalcul",
                 true, [](PrmCalcul*) {}},
        ReadCase{"ValueMissingAtTheEnd", "AllowChords", false, [](PrmCalcul*) {}},
        ReadCase{"NoEndKey", "AllowChords 1 ", false, [](PrmCalcul* o) { o->chords = 1; }}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

struct DefaultCase {
  const char* name;
  // Applied to a record that already holds the defaults, so a case names only its difference.
  std::function<void(PrmCalcul*)> change;
  bool isDefault;
};

class DefaultTest : public testing::TestWithParam<DefaultCase> {};

TEST_P(DefaultTest, ComparesEveryField) {
  PrmCalcul options = Defaults();
  GetParam().change(&options);
  EXPECT_EQ(IsDefaultRecognitionOptions(&options), GetParam().isDefault);
}

// A switch set to 2 is on just as 1 is, yet it does not count as default: the comparison is by
// value. A zeroed record fails too, since many switches default to 1 and the level to 2.
INSTANTIATE_TEST_SUITE_P(
    Fields, DefaultTest,
    testing::Values(DefaultCase{"Defaults", [](PrmCalcul*) {}, true},
                    DefaultCase{"HighDefinition", [](PrmCalcul* o) { o->highDefinition = 1; }, false},
                    DefaultCase{"LevelThree", [](PrmCalcul* o) { o->matchLevel = 3; }, false},
                    DefaultCase{"SwitchOfTwo", [](PrmCalcul* o) { o->multiVoices = 2; }, false},
                    DefaultCase{"LastSwitch", [](PrmCalcul* o) { o->allowGraces = 0; }, false},
                    DefaultCase{"AllZero", [](PrmCalcul* o) { *o = PrmCalcul{}; }, false}),
    [](const testing::TestParamInfo<DefaultCase>& info) { return info.param.name; });

TEST(RecognitionDefaults, FollowTheSwitchTable) {
  // The record starts zeroed, so each nonzero value expected below must come from the setter.
  PrmCalcul options{};
  SetDefaultRecognitionOptions(&options);
  // 23 switches in table order, then level 2 and high definition 0. The table's order is not the
  // block's: the third entry here is 1, while the third key written is 0.
  const std::vector<int> expected = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0,
                                     0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 2, 0};
  EXPECT_EQ(Values(options), expected);
}

}  // namespace recognition_options_block_test
