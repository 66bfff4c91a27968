// The instrument, channel, voice pan and transposition chosen for parts:
// voices by name or by sung range, channels that never fall on the
// percussion channel, voices spread across the stereo field, and
// transposing instruments found from their differing keys.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/parts/instrument_choice.h"
#include "recognition/parts/instrument_names.h"

namespace instrument_choice_test {

struct VoiceCase {
  const char* name;
  std::vector<uint8_t> pitches;  // each with duration class 2
  int32_t expected;
};

const VoiceCase kVoices[] = {
    {"Soprano", {}, kSopranoVoice},
    {"Canto", {}, kSopranoVoice},
    {"Contralto", {}, kAltoVoice},
    {"T\xC3\xA9nor", {}, kTenorVoice},  // accents do not count
    {"Basso", {}, kBassVoice},
    {"Baritone", {}, kBassVoice},       // by its first letter
    {"s.", {}, kSopranoVoice},
    // Nameless: the sung range decides.
    {"", {40, 50, 58}, kBassVoice},
    {"", {47, 55, 62}, kTenorVoice},
    {"Voice", {60, 67, 75}, kSopranoVoice},
    {"", {100, 110}, kUnknownVoice},    // far from every voice
    {"", {}, kUnknownVoice},
};

TEST(GuessInstrument, VoicePartsByNameOrRange) {
  for (const VoiceCase& c : kVoices) {
    std::vector<uint8_t> notes;
    for (uint8_t pitch : c.pitches) notes.insert(notes.end(), {pitch, 2});
    EXPECT_EQ(GuessInstrument(c.name, true, long(c.pitches.size()), notes.data(), false), c.expected)
        << '"' << c.name << '"';
  }
}

TEST(GuessInstrument, OtherPartsByNamePatternsThenTablature) {
  ReadInstrNameSearch(nullptr);
  EXPECT_EQ(GuessInstrument("Guitar", false, 0, nullptr, true), kFrettedInstrument);
  EXPECT_EQ(GuessInstrument("Flute", false, 0, nullptr, false), 0);
}

TEST(PartChannel, SkipsThePercussionChannelAndCycles) {
  const struct {
    long position;
    int16_t channel;
  } cases[] = {{0, 1}, {8, 9}, {9, 11}, {14, 16}, {15, 1}, {16, 2}, {24, 11}};
  for (const auto& c : cases) EXPECT_EQ(PartChannel(c.position), c.channel) << c.position;
  for (long position = 0; position < 100; ++position) EXPECT_NE(PartChannel(position), 10) << position;
}

TEST(VoicePans, SpreadFromTheBottomVoiceUp) {
  const struct {
    int32_t voices;
    std::vector<int16_t> pans;
  } cases[] = {
      {2, {90, -90}},
      {3, {0, 90, -90}},
      {4, {30, -30, 90, -90}},
      {5, {0, 45, -45, 90, -90}},
      {6, {18, -18, 54, -54, 90, -90}},
  };
  for (const auto& c : cases) EXPECT_EQ(VoicePans(c.voices), c.pans) << c.voices;
}

TEST(PartTranspositions, APartInAnotherKeyIsTransposed) {
  const int32_t cMajor = KeyTranspositionValue(0, 0);
  const int32_t dMajor = KeyTranspositionValue(2, 0);
  const int32_t bFlatMajor = KeyTranspositionValue(0, 2);
  EXPECT_EQ(dMajor, 10);
  EXPECT_EQ(bFlatMajor, 2);
  const struct {
    const char* name;
    std::vector<int32_t> keys;
    std::vector<int16_t> expected;
  } cases[] = {
      {"B-flat trumpet among C parts", {dMajor, cMajor, cMajor}, {-2, 0, 0}},
      {"one key everywhere", {dMajor, dMajor}, {0, 0}},
      {"a part without key", {dMajor, kUnknownKeyValue, cMajor, cMajor}, {-2, 0, 0, 0}},
      {"a part in G among C parts", {KeyTranspositionValue(1, 0), cMajor, cMajor}, {5, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(PartTranspositions(c.keys), c.expected) << c.name;
}

}  // namespace instrument_choice_test
