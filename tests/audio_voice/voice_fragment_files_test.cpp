// The keyed fragment block: its keys, the three spectrum encodings, the
// six-bit text, writing and reading back, and the fragment file.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/voice/fragment_config.h"
#include "audio/voice/sing_languages.h"
#include "audio/voice/voice_fragments.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/settings.h"

namespace voice_fragment_files_test {

Handle TextHandle(const std::string& text) {
  Handle h = NewHandle(static_cast<Size>(text.size()));
  if (!text.empty()) std::memcpy(*h, text.data(), text.size());
  return h;
}

// The fragment of a "DebutFragment" block's keys (the key itself read).
VoiceFragment ReadBlock(const std::string& keys) {
  Handle text = TextHandle(keys);
  VoiceFragment f;
  WithCfgStream(CfgStream{text, nullptr, 0, 0, 0}, [&] { ReadFragmentBlock(&f); });
  DisposeHandle(text);
  return f;
}

std::string Written(VoiceFragment* f) {
  Handle out = NewHandle(0);
  WithCfgStream(CfgStream{out, nullptr, 0, 0, 0}, [&] { WriteVoiceFragment(f); });
  std::string text(*out, *out + GetHandleSize(out));
  DisposeHandle(out);
  return text;
}

std::vector<float> Values(const VoiceFragment& f) {
  if (!f.spectrum) return {};
  const float* v = reinterpret_cast<const float*>(*f.spectrum);
  return std::vector<float>(v, v + static_cast<size_t>(f.frameCount) * f.valuesPerFrame);
}

std::string SixBit(const std::vector<uint8_t>& bytes) {
  std::string text(SixBitTextLength(bytes.size()), '?');
  EncodeSixBitText(bytes.data(), bytes.size(), &text[0]);
  return text;
}

TEST(SixBitText, LengthsAndCharacters) {
  const struct {
    std::vector<uint8_t> bytes;
    const char* text;
  } cases[] = {
      {{}, ""},
      {{0x00}, "00"},
      {{0xFF}, "+m"},             // 111111 11(0000)
      {{0x01, 0x02, 0x03}, "0G83"},  // 3 bytes: 4 characters
      {{0xDE, 0xAD, 0xBE, 0xEF}, "tgs-xm"},  // 4 bytes: 6 characters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SixBit(c.bytes), c.text);
    std::vector<uint8_t> back(c.bytes.size(), 0x55);
    EXPECT_TRUE(DecodeSixBitText(c.text, std::strlen(c.text), back.data(), back.size()));
    EXPECT_EQ(back, c.bytes);
  }
  std::vector<uint8_t> back(4);
  EXPECT_FALSE(DecodeSixBitText("tgs-", 4, back.data(), 4));  // cut short
  EXPECT_FALSE(DecodeSixBitText("tg*-xm", 6, back.data(), 4));  // outside the alphabet
}

TEST(FragmentBlock, CommonAndSpectralKeys) {
  VoiceFragment f = ReadBlock(
      "ID \"a/b\" Nom \"open a\" Poids 12.9 Duree 7.5 TypeFrag 3 BeginTrans 2 EndTrans -4 NoiseRatio 30 "
      "PowerStart 1.5 PowerMax 2.25 CloseLips 0.5 NbSpectre 2 StepLength 128 TailleSpectre 3 "
      "DebutDataSpectre 1 2 3 4.4 5.5 -6 FinFragment");
  EXPECT_STREQ(f.ID, "a/b");
  EXPECT_STREQ(f.name, "open a");
  EXPECT_EQ(f.weight, 12);  // truncated
  EXPECT_EQ(f.duration, 7.5f);
  EXPECT_EQ(f.type, 3);
  EXPECT_EQ(f.form, 0);
  EXPECT_EQ(f.beginTrans, 2);
  EXPECT_EQ(f.endTrans, -4);
  EXPECT_EQ(f.noiseRatio, 30);
  EXPECT_EQ(f.powerStart, 1.5f);
  EXPECT_EQ(f.powerMax, 2.25f);
  EXPECT_EQ(f.closeLips, 0.5f);
  EXPECT_EQ(f.stepLength, 128);
  EXPECT_EQ(Values(f), (std::vector<float>{1, 2, 3, 4.4f, 5.5f, -6}));
  FreeFragmentSpectrum(&f);
}

TEST(FragmentBlock, FormAndStepLength) {
  const struct {
    const char* keys;
    uint8_t form;
    int16_t step;
    float f2val;
  } cases[] = {
      {"ID \"Q\" FinFragment", 0, 256, 0},  // no spectrum keys: step 256, no spectrum
      {"PRM_F2 Val 500 RaAv 1 Bogus 9 FinPrm FinFragment", 1, 256, 500},
      // Not a fragment key: everything up to the next "FinPrm" is skipped.
      {"NbSpectre 1 Wrong PRM_F2 Val 500 FinPrm FinFragment", 1, 256, 0},
      {"StepLength 64 FinFragment", 0, 64, 0},
  };
  for (const auto& c : cases) {
    VoiceFragment f = ReadBlock(c.keys);
    EXPECT_EQ(f.form, c.form) << c.keys;
    EXPECT_EQ(f.stepLength, c.step) << c.keys;
    EXPECT_EQ(f.tracks[1][0], c.f2val) << c.keys;
    EXPECT_EQ(f.spectrum, nullptr) << c.keys;
  }
}

TEST(FragmentBlock, PackedFloatsAreBigEndianAndRounded) {
  // 2.5 and -2.5 as big-endian floats: rounded half up after reading.
  const std::string text = SixBit({0x40, 0x20, 0x00, 0x00, 0xC0, 0x20, 0x00, 0x00});
  VoiceFragment f = ReadBlock("NbSpectre 1 TailleSpectre 2 DebutPackedSpectre " + text + " FinFragment");
  EXPECT_EQ(Values(f), (std::vector<float>{3, -2}));
  FreeFragmentSpectrum(&f);
}

TEST(FragmentBlock, AllZeroTracksAreStillWritten) {
  VoiceFragment f{};
  f.form = 1;
  f.tracks[0][0] = 250;
  const std::string text = Written(&f);
  EXPECT_NE(text.find("PRM_F1 \n\t \t Val 250.000 \n\t FinPrm"), std::string::npos) << text;
  EXPECT_NE(text.find("PRM_AF \n\t FinPrm"), std::string::npos) << text;
  EXPECT_EQ(text.find("ID"), std::string::npos);
  VoiceFragment back = ReadBlock(text.substr(text.find("DebutFragment") + 13));
  EXPECT_EQ(back.form, 1);
  EXPECT_EQ(back.tracks[0][0], 250);
}

TEST(FragmentBlock, EverySpectrumFormWritesTheRiceForm) {
  const std::string packed = SixBit({0x3F, 0x80, 0x00, 0x00, 0x41, 0x20, 0x00, 0x00, 0xC2, 0xC8, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0x00});
  const char* plain = "DebutDataSpectre 1 10 -100 0";
  for (const std::string& spectrum : {std::string(plain), "DebutPackedSpectre " + packed}) {
    VoiceFragment f = ReadBlock("ID \"s\" NbSpectre 2 TailleSpectre 2 " + spectrum + " FinFragment");
    ASSERT_EQ(Values(f), (std::vector<float>{1, 10, -100, 0})) << spectrum;
    f.state = 1;
    const std::string text = Written(&f);
    EXPECT_EQ(f.state, 0);
    EXPECT_NE(text.find("RicePackedSpectreSize"), std::string::npos);
    EXPECT_EQ(text.find("DebutDataSpectre"), std::string::npos);
    VoiceFragment back = ReadBlock(text.substr(text.find("DebutFragment") + 13));
    EXPECT_EQ(Values(back), Values(f)) << text;
    EXPECT_EQ(back.stepLength, 256);
    EXPECT_EQ(Written(&back), text);
    FreeFragmentSpectrum(&back);
    FreeFragmentSpectrum(&f);
  }
}

TEST(FragmentBlock, BadInputLeavesNoSpectrumOrASilentOne) {
  const struct {
    const char* keys;
    bool spectrum;
  } cases[] = {
      // Past 2 GB, and more values than the text could hold.
      {"NbSpectre -1 TailleSpectre -1 DebutDataSpectre 1 2 FinFragment", false},
      {"NbSpectre 100 TailleSpectre 100 DebutDataSpectre 1 2 FinFragment", false},
      {"NbSpectre 100 TailleSpectre 100 DebutPackedSpectre 00000 FinFragment", false},
      // A Rice size beyond the text, and a six-bit text cut short.
      {"NbSpectre 1 TailleSpectre 2 RicePackedSpectreSize 99999 DebutRicePackedSpectre 0000", false},
      {"NbSpectre 1 TailleSpectre 2 RicePackedSpectreSize 8 DebutRicePackedSpectre 000", false},
      {"NbSpectre 1 TailleSpectre 2 RicePackedSpectreSize 3 DebutRicePackedSpectre 000", true},
      {"NbSpectre 1 TailleSpectre 2 RicePackedSpectreSize -5 DebutRicePackedSpectre 000", false},
      // A size changed after the spectrum: the spectrum goes with the old size.
      {"NbSpectre 1 TailleSpectre 2 DebutDataSpectre 1 2 NbSpectre 9000 FinFragment", false},
      // Keys without values.
      {"NbSpectre", false},
      {"ID", false},
      {"NbSpectre 1 TailleSpectre 1 DebutPackedSpectre", false},
      {"NbSpectre 1 TailleSpectre 1 DebutPackedSpectre 00000", false},  // 6 characters needed
      {"PRM_F1 Val", false},
  };
  for (const auto& c : cases) {
    VoiceFragment f = ReadBlock(c.keys);
    EXPECT_EQ(f.spectrum != nullptr, c.spectrum) << c.keys;
    if (f.spectrum) {
      EXPECT_GE(GetHandleSize(f.spectrum), 4 * f.frameCount * f.valuesPerFrame) << c.keys;
      for (float v : Values(f)) EXPECT_EQ(v, 0.0f) << c.keys;
    }
    FreeFragmentSpectrum(&f);
  }
}

TEST(FragmentFile, VersionAndFragmentsOfTheLastList) {
  const std::string text =
      "DebutFichierVoix\n DebutEnteteVoix Version 4 FinEnteteVoix\n DebutFichierFragment\n"
      " DebutFragment ID \"a\" Poids 1 FinFragment\n DebutFragment ID \"b\" NbSpectre 1 TailleSpectre 1 "
      "DebutDataSpectre 5 FinFragment\n FinFichierFragment\nFinFichierVoix\n";
  Handle h = TextHandle(text);
  VoiceFragmentSet set{0, nullptr};
  ASSERT_TRUE(ReadVoiceFragmentText(h, &set));
  DisposeHandle(h);
  EXPECT_EQ(set.version, 5);
  ASSERT_EQ(FragmentCount(set.fragments), 2);
  EXPECT_STREQ(FragmentAt(set.fragments, 1)->ID, "b");
  // Written and read back: the same fragments, the same version.
  Handle written = WriteVoiceFragmentFile(&set);
  VoiceFragmentSet back{0, nullptr};
  ASSERT_TRUE(ReadVoiceFragmentText(written, &back));
  DisposeHandle(written);
  EXPECT_EQ(back.version, 5);
  ASSERT_EQ(FragmentCount(back.fragments), 2);
  EXPECT_EQ(Values(*FragmentAt(back.fragments, 1)), std::vector<float>{5});
  FreeFragmentHandle(&back.fragments);
  FreeFragmentHandle(&set.fragments);
  // No fragment list: false, and the set is empty.
  Handle none = TextHandle("DebutFichierVoix FinFichierVoix");
  EXPECT_FALSE(ReadVoiceFragmentText(none, &set));
  EXPECT_EQ(set.version, 1);
  DisposeHandle(none);
}

TEST(FragmentFile, TheVoiceScalesTheTrackFragments) {
  VoiceFragmentSet set{1, nullptr};
  VoiceFragment f{};
  f.form = 1;
  f.type = 2;
  f.tracks[0][0] = 500;   // F1
  f.tracks[6][0] = 100;   // B1
  f.tracks[4][0] = 4000;  // F5
  f.tracks[5][0] = 5000;  // F6
  f.tracks[12][0] = 70;   // A1
  f.tracks[15][0] = 10;   // A4
  AppendFragment(&f, &set);
  VoiceParams voice{};
  for (float& c : voice.coeffF) c = 1.0f;
  voice.coeffF[0] = 1.2f;
  voice.coeffF[4] = 0.5f;
  voice.graveAigu = 6;
  ApplyVoiceToFragments(&set, &voice);
  const VoiceFragment* g = FragmentAt(set.fragments, 0);
  EXPECT_FLOAT_EQ(g->tracks[0][0], 600);
  EXPECT_FLOAT_EQ(g->tracks[6][0], 130);  // (1.2 - 1) x 1.5 + 1
  EXPECT_FLOAT_EQ(g->tracks[4][0], 2000);
  EXPECT_FLOAT_EQ(g->tracks[5][0], 2500);
  EXPECT_FLOAT_EQ(g->tracks[12][0], 78);  // 82 held at 78
  EXPECT_FLOAT_EQ(g->tracks[15][0], 4);
  FreeFragmentHandle(&set.fragments);
}

struct DataFolder : ::testing::Test {
  TestInterface ui;
  static inline std::vector<std::string> alerts;
  std::filesystem::path scratch;
  void SetUp() override {
    alerts.clear();
    ui.ops.ShowAlert = [](const char* text) { alerts.emplace_back(text); };
    PushPath();
    scratch = std::filesystem::temp_directory_path() /
              (std::string("voice-data-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    // Without a known data folder the current folder serves.
    ASSERT_EQ(SetCurrentFolderByName(scratch.string().c_str(), kLayerVolume), noErr);
  }
  void TearDown() override {
    PopPath();
    std::filesystem::remove_all(scratch);
  }
  void Write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
};

TEST_F(DataFolder, TheFragmentFileIsFoundOrReported) {
  Write(scratch / kVoiceFragmentFile,
        "DebutFichierVoix DebutFichierFragment DebutFragment ID \"Q\" FinFragment FinFichierFragment FinFichierVoix");
  VoiceFragmentSet set{0, nullptr};
  ASSERT_TRUE(LoadVoiceFragments(&set));
  EXPECT_EQ(FragmentCount(set.fragments), 1);
  EXPECT_TRUE(alerts.empty());
  std::filesystem::remove(scratch / kVoiceFragmentFile);
  EXPECT_FALSE(LoadVoiceFragments(&set));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("File voice '"), std::string::npos);
  EXPECT_NE(alerts[0].find("VoiceFragments.orf' not found"), std::string::npos);
  FreeFragmentHandle(&set.fragments);
}

TEST_F(DataFolder, ALanguageLoadsTheFragmentFilesItNames) {
  Write(scratch / "eng-0" / "eng-0-setup.txt", "NAME_EN=English\nREALSINGER=singer.txt\nFRAGMENTS=list.txt\n");
  Write(scratch / "eng-0" / "singer.txt", "DebutFragment Nom a DebutMot cat 3 FinMot FinFragment FinFichier");
  Write(scratch / "eng-0" / "list.txt", "FragmentListStart DebutFragment ID \"a\" FinFragment FragmentListEnd");
  Write(scratch / "fre-0" / "fre-0-setup.txt", "NAME_EN=French\nREALSINGER=missing.txt\n");
  ASSERT_EQ(LoadSingLanguagesIn(scratch.string().c_str()), 2);
  const SingLanguage* english = GetSingLanguage(SingLanguageCodeNumber("eng-0"), true);
  ASSERT_NE(english, nullptr);
  ASSERT_EQ(english->fragmentDescriptions.size(), 1u);
  EXPECT_EQ(english->fragmentDescriptions[0].words.size(), 2u);
  EXPECT_EQ(FragmentCount(english->fragmentList), 1);
  const SingLanguage* french = GetSingLanguage(SingLanguageCodeNumber("fre-0"), true);
  ASSERT_NE(french, nullptr);
  EXPECT_EQ(french->fragmentList, nullptr);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("missing.txt' not found for this language"), std::string::npos);
  FreeSingLanguages();
}

}  // namespace voice_fragment_files_test
