// Damaged SoundFonts: cut short, sizes past the end, indexes out of range,
// samples and loops outside the sample data. Each is refused with a reason;
// random damage never reads outside the file.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "audio/instruments/sound_bank_builder.h"
#include "audio/instruments/soundfont.h"
#include "tests/audio_instruments/soundfont_writer.h"

namespace soundfont_bad_input_test {

using namespace sf2test;

// A melodic preset with two zones and a kit: every table has records.
Font TwoPresetFont() {
  // Both zones of "tone" have a looping sample mode, 1 or 3, so the loop checks apply to both
  // samples. The keys split at 63 and 64, one half to each sample. The kit is the preset in bank
  // 128.
  Font f;
  f.samples = {SineSample(40), SineSample(60)};
  f.instruments.push_back({"tone", {{{Range(kGenKeyRange, 0, 63), {kGenSampleModes, 1}}, 0},
                                    {{Range(kGenKeyRange, 64, 127), {kGenSampleModes, 3}}, 1}}});
  f.instruments.push_back({"drums", {{{Range(kGenKeyRange, 35, 40)}, 1}}});
  f.presets.push_back({"tone", 0, 0, {{{}, 0}}});
  f.presets.push_back({"kit", 0, 128, {{{{kGenFineTune, 10}}, 1}}});
  return f;
}

// Finds the first place where the four letters occur and skips the letters and the size field. The
// size is therefore 4 bytes before the result and the id 8 bytes before it, which the cases below
// rely on.
size_t ChunkData(const std::vector<uint8_t>& file, const char* id) {
  for (size_t i = 0; i + 8 <= file.size(); ++i)
    if (std::memcmp(&file[i], id, 4) == 0) return i + 8;
  ADD_FAILURE() << "no chunk " << id;
  return 0;
}

// RIFF numbers have the low byte first. The shift count is 8 * i, since the multiplication binds
// tighter than the shift.
void Put32(std::vector<uint8_t>* file, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*file)[at + i] = static_cast<uint8_t>(v >> 8 * i);
}
void Put16(std::vector<uint8_t>* file, size_t at, uint16_t v) {
  (*file)[at] = static_cast<uint8_t>(v);
  (*file)[at + 1] = static_cast<uint8_t>(v >> 8);
}

struct BadCase {
  const char* name;
  std::function<void(Font*)> changeFont;                 // before writing
  std::function<void(std::vector<uint8_t>*)> changeFile;  // after writing
};

std::vector<BadCase> BadCases() {
  auto none = [](Font*) {};
  auto untouched = [](std::vector<uint8_t>*) {};
  // Offsets follow the record sizes: 38 bytes for a preset header with its bag index at 24, 4
  // bytes for a bag, and 46 bytes for a sample header with its end at 24. So "shdr" + 46 + 24 is
  // the end of the second sample. The size 38 * 3 - 2 = 112 is not a whole number of records.
  // Target 2 is the first index past the two instruments.
  return {
      {"Empty", none, [](std::vector<uint8_t>* f) { f->clear(); }},
      {"NotRiff", none, [](std::vector<uint8_t>* f) { (*f)[3] = 'X'; }},
      {"NotASoundFont", none, [](std::vector<uint8_t>* f) { std::memcpy(&(*f)[8], "WAVE", 4); }},
      {"CutInTheHeader", none, [](std::vector<uint8_t>* f) { f->resize(10); }},
      {"CutInTheSamples", none, [](std::vector<uint8_t>* f) { f->resize(f->size() / 3); }},
      {"CutByOneByte", none, [](std::vector<uint8_t>* f) { f->pop_back(); }},
      {"RiffSizePastTheEnd", none, [](std::vector<uint8_t>* f) { Put32(f, 4, 0xFFFFFFF0); }},
      {"ChunkSizePastItsList", none,
       [](std::vector<uint8_t>* f) { Put32(f, ChunkData(*f, "smpl") - 4, 0x7FFFFFFF); }},
      {"PresetTableOfAWrongSize", none,
       [](std::vector<uint8_t>* f) { Put32(f, ChunkData(*f, "phdr") - 4, 38 * 3 - 2); }},
      {"NoSampleHeaders", none, [](std::vector<uint8_t>* f) { std::memcpy(&(*f)[ChunkData(*f, "shdr") - 8], "shdX", 4); }},
      {"PresetBagPastTheTable", none, [](std::vector<uint8_t>* f) { Put16(f, ChunkData(*f, "phdr") + 24, 40); }},
      {"PresetBagsBackwards", none, [](std::vector<uint8_t>* f) { Put16(f, ChunkData(*f, "phdr") + 38 + 24, 0); Put16(f, ChunkData(*f, "phdr") + 24, 2); }},
      {"GeneratorsPastTheTable", none, [](std::vector<uint8_t>* f) { Put16(f, ChunkData(*f, "ibag") + 4, 500); }},
      {"InstrumentOutOfRange", [](Font* font) { font->presets[0].zones[0].target = 2; }, untouched},
      {"SampleOutOfRange", [](Font* font) { font->instruments[0].zones[1].target = 7; }, untouched},
      {"SampleEndPastTheData", none,
       [](std::vector<uint8_t>* f) { Put32(f, ChunkData(*f, "shdr") + 46 + 24, 0x00FFFFFF); }},
      {"SampleEndBeforeItsStart", none, [](std::vector<uint8_t>* f) { Put32(f, ChunkData(*f, "shdr") + 24, 0); }},
      {"LoopEndPastTheSample", [](Font* font) { font->samples[0].loopEnd = 1200; }, untouched},
      {"LoopStartBeforeTheSample",
       [](Font* font) { font->instruments[0].zones[0].gens.push_back({2, -2000}); }, untouched},
      {"EmptyLoop", [](Font* font) { font->samples[1].loopStart = font->samples[1].loopEnd; }, untouched},
  };
}

class DamagedSoundFonts : public ::testing::TestWithParam<BadCase> {};

TEST_P(DamagedSoundFonts, AreRefusedWithAReason) {
  // Each case builds its own font, so a change made for one does not reach the next.
  Font font = TwoPresetFont();
  GetParam().changeFont(&font);
  std::vector<uint8_t> file = WriteFont(font);
  GetParam().changeFile(&file);
  SoundFont sf;
  std::string error;
  // The refusal and its reason are checked separately: a reader that returned false without
  // filling in the text would fail here.
  EXPECT_FALSE(ReadSoundFont(file.data(), file.size(), &sf, &error));
  EXPECT_FALSE(error.empty());
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedSoundFonts, ::testing::ValuesIn(BadCases()),
                         [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// The control for the cases above: if the plain font were refused, each damaged one would seem to
// be caught whatever its damage.
TEST(DamagedSoundFonts, TheUndamagedFontIsRead) {
  const std::vector<uint8_t> file = WriteFont(TwoPresetFont());
  SoundFont sf;
  std::string error;
  ASSERT_TRUE(ReadSoundFont(file.data(), file.size(), &sf, &error)) << error;
  EXPECT_EQ(sf.presets.size(), 2u);
}

TEST(DamagedSoundFonts, ALoopInAnUnloopedZoneIsNotChecked) {
  // Samples often carry loop points that only looped zones use.
  Font font = TwoPresetFont();
  font.samples[0].loopEnd = 5000;
  // Replacing the generators drops the sample mode, and a zone without one is not looped. With
  // mode 1 left in place, a loop end past the sample is refused, as in the "LoopEndPastTheSample"
  // case.
  font.instruments[0].zones[0].gens = {Range(kGenKeyRange, 0, 63)};
  const std::vector<uint8_t> file = WriteFont(font);
  SoundFont sf;
  std::string error;
  EXPECT_TRUE(ReadSoundFont(file.data(), file.size(), &sf, &error)) << error;
}

TEST(DamagedSoundFonts, ASampleWithoutRateMakesNoBank) {
  Font font = TwoPresetFont();
  // A rate of 0 gets through the reader, and only the bank builder turns it down. Both steps have
  // to be checked before a font can be counted as usable.
  font.samples[0].rate = 0;
  const std::vector<uint8_t> file = WriteFont(font);
  SoundFont sf;
  std::string error;
  ASSERT_TRUE(ReadSoundFont(file.data(), file.size(), &sf, &error)) << error;
  std::vector<BankResource> bank;
  std::vector<std::string> notes;
  EXPECT_FALSE(BuildSoundFontBank(sf, "x.sf2", &bank, &notes, &error));
  EXPECT_NE(error.find("rate"), std::string::npos);
}

// Random bytes changed in a good file: every outcome is a font or a refusal,
// and the bank is built from whatever was accepted.
TEST(DamagedSoundFonts, RandomDamageIsReadSafely) {
  const std::vector<uint8_t> good = WriteFont(TwoPresetFont());
  // The fixed seed gives the same 3000 files on each run, so the counts checked at the end do not
  // vary by chance.
  std::mt19937 random(68);
  int accepted = 0, refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> file = good;
    const int changes = 1 + static_cast<int>(random() % 6);
    for (int c = 0; c < changes; ++c) file[random() % file.size()] = static_cast<uint8_t>(random());
    // About one file in eight is also cut, to any length from 0 to one byte short of the whole.
    if (random() % 8 == 0) file.resize(random() % file.size());
    SoundFont sf;
    std::string error;
    if (!ReadSoundFont(file.data(), file.size(), &sf, &error)) {
      ++refused;
      continue;
    }
    ++accepted;
    std::vector<BankResource> bank;
    std::vector<std::string> notes;
    // The result is ignored, because a font that was read may still be refused here, for example
    // for a rate of 0. The call only has to cope with whatever the reader accepted.
    BuildSoundFontBank(sf, "x.sf2", &bank, &notes, &error);
  }
  // Both outcomes must be common enough to mean something. If nearly all files were refused, the
  // builder would hardly be tried, and if nearly all were accepted, the checks in the reader would
  // not be.
  EXPECT_GT(accepted, 100);
  EXPECT_GT(refused, 100);
}

}  // namespace soundfont_bad_input_test
