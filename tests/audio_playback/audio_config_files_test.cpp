// The audio settings files: the output and export settings and the
// equalizer as written to the settings folder and read back, the rate's
// 32 bits as a signed number, and files a user or another program broke.
#include "audio/playback/output/audio_config_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <cstring>
#include <random>
#include <string>

#include "tests/engine_model/model_fixture.h"
#include "tests/toolbox_core/files_test_support.h"

namespace audio_config_files_test {

// Checks that output, export and equalizer settings survive a trip through their text files, and
// that bad text, unreadable files and failed writes leave valid values behind. The fixture copies
// the live records and the settings folder id when it is constructed, points that id at the
// current folder in SetUp and restores them in TearDown, so tests may load straight into the live
// records. A typical test writes text through folder, reads it into a config that already holds
// the defaults and compares fields; a field still at its default shows that its key was refused.
struct ConfigFilesTest : ::testing::Test {
  ScratchFolder folder;
  MessageCapture messages;
  // These initializers run when the fixture is constructed, before SetUp replaces the folder id,
  // so they hold the values from before the test. DefaultsBeforeAnyFile also uses savedExport as
  // its view of the untouched record.
  int32_t savedSettings = gProgramFolders.userSettings;
  DigitalOutputConfig savedOutput = OutputSettingsConfig();
  DigitalOutputConfig savedExport = ExportSettingsConfig();
  EqualizerSettings savedEqualizer = EqualizerConfig();

  void SetUp() override {
    // The readers and writers are given bare names such as "read.cfg", so the settings folder must
    // be the one that folder writes into.
    int32_t id = 0;
    GetCurrentFolder(nullptr, nullptr, &id);
    gProgramFolders.userSettings = id;
  }
  void TearDown() override {
    gProgramFolders.userSettings = savedSettings;
    OutputSettingsConfig() = savedOutput;
    ExportSettingsConfig() = savedExport;
    EqualizerConfig() = savedEqualizer;
  }
  static DigitalOutputConfig Defaults() {
    DigitalOutputConfig c;
    SetDefaultAudioConfig(&c);
    return c;
  }
  // A config read from the text, starting from the defaults.
  DigitalOutputConfig ReadText(const std::string& text) {
    folder.Write("read.cfg", text);
    DigitalOutputConfig c = Defaults();
    // A non-fatal check, because the fatal ASSERT form cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(ReadAudioConfigFile("read.cfg", &c));
    return c;
  }
};

TEST_F(ConfigFilesTest, DefaultsBeforeAnyFile) {
  const DigitalOutputConfig c = Defaults();
  EXPECT_EQ(c.rate, 44100u << 16);
  EXPECT_EQ(c.bits, 16);
  EXPECT_EQ(c.channelsMinusOne, 1);
  EXPECT_EQ(c.speakerMask, 3u);
  EXPECT_EQ(c.voices, 1024);
  EXPECT_EQ(c.quality, 2);
  EXPECT_EQ(c.effects, 1);
  EXPECT_EQ(c.tuning, 4400);
  EXPECT_EQ(c.buffers, 0);
  EXPECT_EQ(c.latency, 0);
  // Before the start-up loads them, the records already hold the defaults.
  EXPECT_EQ(savedExport.rate, 44100u << 16);
  EXPECT_EQ(savedExport.bits, 16);
}

// Each rate the output offers, as the file holds it and as it reads back.
TEST_F(ConfigFilesTest, RateIsWrittenAsItsSigned32BitsAndReadBack) {
  struct Case {
    uint32_t field;
    const char* written;
  };
  // The field holds the rate in its upper 16 bits: 44100 << 16 is 2890137600, which as a signed
  // 32-bit number is -1404829696. 96000 does not fit in 16 bits, so it is held as 0xF0000000 plus
  // the rate: 0xF0017700.
  const Case cases[] = {
      {11025u << 16, "722534400"},   {22050u << 16, "1445068800"},  {44100u << 16, "-1404829696"},
      {48000u << 16, "-1149239296"}, {0xF0017700u, "-268339456"},
  };
  for (const Case& c : cases) {
    DigitalOutputConfig config = Defaults();
    config.rate = c.field;
    ASSERT_TRUE(WriteAudioConfigFile("rate.cfg", &config));
    // The space after the number is part of the search, so a longer number that merely starts with
    // the same digits does not match.
    EXPECT_NE(folder.Read("rate.cfg").find(std::string("RestitutionSampleRate ") + c.written + " "),
              std::string::npos)
        << folder.Read("rate.cfg");
    DigitalOutputConfig back = Defaults();
    // Cleared because the default is 44100 Hz: without this, that case would pass even if the
    // reader skipped the key.
    back.rate = 0;
    ASSERT_TRUE(ReadAudioConfigFile("rate.cfg", &back));
    EXPECT_EQ(back.rate, c.field) << c.written;
  }
  // A writer that kept the field unsigned names the same 32 bits.
  EXPECT_EQ(ReadText("DebutConfig RestitutionSampleRate 4026627840 FinConfig").rate, 0xF0017700u);
}

TEST_F(ConfigFilesTest, WholeFileInItsKeyOrderAndBackAgain) {
  DigitalOutputConfig config = Defaults();
  config.rate = 48000u << 16;
  config.bits = 24;
  config.channelsMinusOne = 5;
  config.speakerMask = 63;
  // Double quotes delimit the name in the file, so the writer turns inner ones into single quotes.
  // The name read back therefore differs from the one set here.
  std::strcpy(config.soundCard, "USB Audio \"Pro\"");
  ASSERT_TRUE(WriteAudioConfigFile("DigitalExport_1_0.cfg", &config));
  EXPECT_EQ(folder.Read("DigitalExport_1_0.cfg"),
            "\nDebutConfig \n\t RestitutionSampleRate -1149239296 \n\t RestitutionNbBitsSample 24 "
            "\n\t RestitutionNbChannelsMinusOne 5 \n\t RestitutionSpeakerMask 63 "
            "\n\t SoundCardName \"USB Audio 'Pro'\" \nFinConfig \n");
  DigitalOutputConfig back = Defaults();
  ASSERT_TRUE(ReadAudioConfigFile("DigitalExport_1_0.cfg", &back));
  EXPECT_EQ(back.rate, config.rate);
  EXPECT_EQ(back.bits, 24);
  EXPECT_EQ(back.channelsMinusOne, 5);
  EXPECT_EQ(back.speakerMask, 63u);
  EXPECT_STREQ(back.soundCard, "USB Audio 'Pro'");
  EXPECT_EQ(back.voices, 1024) << "fields the file does not hold stay";
}

TEST_F(ConfigFilesTest, ValuesOutOfRangeLeaveTheirField) {
  struct Case {
    const char* text;
    uint32_t rate;
    int16_t bits;
    uint8_t channelsMinusOne;
    uint32_t mask;
  };
  // Each key is judged by itself, so a refused value does not stop its neighbour: mask 262144,
  // which is 1 << 18, is dropped while the 8 bits after it are taken. The limits show in pairs: 17
  // is accepted for channelsMinusOne and 18 is not. Text, numbers too large for 32 bits and
  // unknown keys are passed over without failing the read.
  const Case cases[] = {
      {"RestitutionSampleRate 2089418752", 44100u << 16, 16, 1, 3},  // 31882 Hz: not offered
      {"RestitutionSampleRate 0 RestitutionNbBitsSample 0", 44100u << 16, 16, 1, 3},
      {"RestitutionNbBitsSample 12 RestitutionNbChannelsMinusOne -1", 44100u << 16, 16, 1, 3},
      {"RestitutionNbChannelsMinusOne 18 RestitutionSpeakerMask 0", 44100u << 16, 16, 1, 3},
      {"RestitutionSpeakerMask 262144 RestitutionNbBitsSample 8", 44100u << 16, 8, 1, 3},
      {"RestitutionSpeakerMask -3 RestitutionNbChannelsMinusOne 17", 44100u << 16, 16, 17, 3},
      {"RestitutionSampleRate abc RestitutionNbBitsSample 99999999999", 44100u << 16, 16, 1, 3},
      {"Unknown 5 RestitutionNbBitsSample 32 Other \"x\"", 44100u << 16, 32, 1, 3},
  };
  for (const Case& c : cases) {
    const DigitalOutputConfig back = ReadText(std::string("DebutConfig ") + c.text + " FinConfig");
    EXPECT_EQ(back.rate, c.rate) << c.text;
    EXPECT_EQ(back.bits, c.bits) << c.text;
    EXPECT_EQ(back.channelsMinusOne, c.channelsMinusOne) << c.text;
    EXPECT_EQ(back.speakerMask, c.mask) << c.text;
  }
  // A value missing at the end of the file reads as nothing.
  EXPECT_EQ(ReadText("DebutConfig RestitutionNbBitsSample").bits, 16);
}

TEST_F(ConfigFilesTest, KeysOutsideABlockAreIgnoredAndTheLastBlockWins) {
  // The 8 before the first block and the 32 between the blocks are ignored. The second block adds
  // its mask without resetting what the first one set, so bits stays 24.
  const DigitalOutputConfig back =
      ReadText("RestitutionNbBitsSample 8 DebutConfig RestitutionNbBitsSample 24 FinConfig "
               "RestitutionNbBitsSample 32 DebutConfig RestitutionSpeakerMask 1 FinConfig");
  EXPECT_EQ(back.bits, 24);
  EXPECT_EQ(back.speakerMask, 1u);
}

TEST_F(ConfigFilesTest, SoundCardNameIsHeldTo254Characters) {
  const std::string name(400, 'x');
  // The reader has to consume all 400 characters up to the closing quote although it keeps 254;
  // stopping early would leave the rest of the name to be taken for keys.
  const DigitalOutputConfig back = ReadText("DebutConfig SoundCardName \"" + name + "\" RestitutionNbBitsSample 8 FinConfig");
  EXPECT_EQ(std::strlen(back.soundCard), 254u);
  EXPECT_EQ(back.bits, 8) << "the keys after a long name are still read";
}

TEST_F(ConfigFilesTest, UnreadableFilesLeaveTheConfig) {
  folder.MakeFolder("folder.cfg");
  // A valid block followed by 2 MiB of spaces. Since bits must stay 16, the size has to be refused
  // before the 8 in that block is applied.
  folder.Write("huge.cfg", "DebutConfig RestitutionNbBitsSample 8 FinConfig" + std::string(2 << 20, ' '));
  for (const char* name : {"missing.cfg", "folder.cfg", "huge.cfg"}) {
    DigitalOutputConfig c = Defaults();
    EXPECT_FALSE(ReadAudioConfigFile(name, &c)) << name;
    EXPECT_EQ(c.bits, 16) << name;
  }
}

TEST_F(ConfigFilesTest, FailedWriteReportsAndKeepsTheOldFile) {
  folder.Write("kept.cfg", "old");
  folder.MakeFolder("locked");
  // Mode 0500 lets the owner enter the folder but not create files in it. Root is not bound by the
  // mode, hence the check of the user id below.
  chmod((folder / "locked").c_str(), 0500);
  const DigitalOutputConfig config = Defaults();
  const std::string locked = folder / "locked/DigitalOuput_1_0.cfg";
  if (geteuid() != 0) {
    EXPECT_FALSE(WriteAudioConfigFile(locked.c_str(), &config));
    ASSERT_FALSE(MessageCapture::Texts().empty());
    EXPECT_EQ(MessageCapture::Texts().back(), "Can't open '" + locked + "' for writting.");
  }
  const std::string missing = folder / "no-such-folder/x.cfg";
  EXPECT_FALSE(WriteAudioConfigFile(missing.c_str(), &config));
  EXPECT_EQ(MessageCapture::Texts().back(), "Can't open '" + missing + "' for writting.");
  EqualizerSettings equalizer{};
  EXPECT_FALSE(WriteEqualizerFile(missing.c_str(), &equalizer));
  // With the id at 0 a bare name has no folder to resolve against, so the write must fail without
  // touching kept.cfg. TearDown puts the id back.
  gProgramFolders.userSettings = 0;
  EXPECT_FALSE(WriteAudioConfigFile("kept.cfg", &config)) << "no settings folder, nowhere to write";
  EXPECT_EQ(folder.Read("kept.cfg"), "old");
}

TEST_F(ConfigFilesTest, EqualizerKeepsElevenBandsWithinTheirRange) {
  struct Case {
    const char* text;
    uint8_t enabled;
    std::vector<int16_t> gains;
  };
  // The number after DEBandEQ is a count, followed by the gains. A twelfth gain is dropped, -30
  // and 30 are clamped to -24 and 24, and bands that got no value stay 0. The list ends where the
  // numbers end, whatever the count says, and a count of -5 stores nothing but still lets the next
  // key be read.
  const Case cases[] = {
      {"DEBandEQEnabled 1 DEBandEQ 12 1 2 3 4 5 6 7 8 9 10 11 12", 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"DEBandEQEnabled true DEBandEQ 11 -30 30 -24 24 0 0 0 0 0 0 -1", 1, {-24, 24, -24, 24, 0, 0, 0, 0, 0, 0, -1}},
      {"DEBandEQ 3 5 6 7 DEBandEQEnabled 0", 0, {5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"DEBandEQ 2000000000 4", 0, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // a count past the file's end
      {"DEBandEQ -5 DEBandEQEnabled 1", 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    folder.Write("eq.cfg", std::string("DebutConfig ") + c.text + " FinConfig");
    EqualizerSettings e{};
    ASSERT_TRUE(ReadEqualizerFile("eq.cfg", &e));
    EXPECT_EQ(e.enabled, c.enabled) << c.text;
    EXPECT_EQ(std::vector<int16_t>(e.gains, e.gains + kEqualizerBands), c.gains) << c.text;
  }
}

TEST_F(ConfigFilesTest, EqualizerRoundTrip) {
  // Both limits and a distinct last band are used, so a lost or shifted eleventh gain would show.
  EqualizerSettings e{1, {-24, -12, 0, 3, 24, 1, 2, 3, 4, 5, -6}};
  ASSERT_TRUE(WriteEqualizerFile("Equalizer_1_0.cfg", &e));
  EXPECT_EQ(folder.Read("Equalizer_1_0.cfg"),
            "\nDebutConfig \n\t DEBandEQEnabled 1 \n\t DEBandEQ 11 -24 -12 0 3 24 1 2 3 4 5 -6 \nFinConfig \n");
  EqualizerSettings back{};
  ASSERT_TRUE(ReadEqualizerFile("Equalizer_1_0.cfg", &back));
  EXPECT_EQ(back.enabled, 1);
  EXPECT_EQ(std::vector<int16_t>(back.gains, back.gains + kEqualizerBands),
            std::vector<int16_t>(e.gains, e.gains + kEqualizerBands));
}

TEST_F(ConfigFilesTest, StartUpLoadsTheThreeFilesIntoTheirRecords) {
  folder.Write("DigitalOuput_1_0.cfg", "DebutConfig RestitutionSampleRate -268339456 FinConfig");
  folder.Write("DigitalExport_1_0.cfg",
               "DebutConfig RestitutionSampleRate 1445068800 RestitutionNbBitsSample 8 "
               "RestitutionNbChannelsMinusOne 0 RestitutionSpeakerMask 1 FinConfig");
  folder.Write("Equalizer_1_0.cfg", "DebutConfig DEBandEQEnabled 1 DEBandEQ 1 7 FinConfig");
  // A replacement an earlier run left half-written goes.
  const std::string stale = "DigitalExport_1_0.cfg.korvalin-new-a1b2c3";
  folder.Write(stale, "half");
  // Sets the access and modification times one hour back. Only a leftover of that age is covered
  // here; the test does not say what happens to a fresh one.
  const utimbuf old{std::time(nullptr) - 3600, std::time(nullptr) - 3600};
  ASSERT_EQ(utime((folder / stale).c_str(), &old), 0);
  LoadAudioConfigFiles();
  EXPECT_EQ(OutputSettingsConfig().rate, 0xF0017700u);
  EXPECT_EQ(OutputSettingsConfig().bits, 16);
  EXPECT_EQ(ExportSettingsConfig().rate, 22050u << 16);
  EXPECT_EQ(ExportSettingsConfig().bits, 8);
  EXPECT_EQ(ExportSettingsConfig().channelsMinusOne, 0);
  EXPECT_EQ(ExportSettingsConfig().speakerMask, 1u);
  EXPECT_EQ(EqualizerConfig().enabled, 1);
  EXPECT_EQ(EqualizerConfig().gains[0], 7);
  EXPECT_FALSE(folder.Exists(stale));

  // Without the files every record is back to its defaults.
  for (const char* name : {"DigitalOuput_1_0.cfg", "DigitalExport_1_0.cfg", "Equalizer_1_0.cfg"})
    std::remove((folder / name).c_str());
  // The records still hold the values of the first load, so this shows that a missing file resets
  // its record instead of leaving it alone.
  LoadAudioConfigFiles();
  EXPECT_EQ(OutputSettingsConfig().rate, 44100u << 16);
  EXPECT_EQ(ExportSettingsConfig().bits, 16);
  EXPECT_EQ(EqualizerConfig().enabled, 0);
  EXPECT_EQ(EqualizerConfig().gains[0], 0);
}

// Mutated copies of a valid file never crash the reader nor put a value
// out of range into the config.
TEST_F(ConfigFilesTest, MutatedFilesReadIntoValidConfigs) {
  const std::string valid =
      "DebutConfig RestitutionSampleRate -268339456 RestitutionNbBitsSample 24 RestitutionNbChannelsMinusOne 5 "
      "RestitutionSpeakerMask 63 SoundCardName \"card\" FinConfig DebutConfig DEBandEQEnabled 1 DEBandEQ 11 "
      "1 2 3 4 5 6 7 8 9 10 11 FinConfig";
  // The fixed seed makes each run produce the same 400 texts, so a failure can be repeated.
  std::mt19937 random(74);
  for (int round = 0; round < 400; ++round) {
    std::string text = valid;
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) {
      const size_t at = random() % text.size();
      switch (random() % 4) {
        case 0: text[at] = static_cast<char>(random()); break;
        case 1: text.erase(at, 1 + random() % 12); break;
        // Inserts a quote, a minus, a 9 or a space, the characters that open a string, change a
        // number or split a token.
        case 2: text.insert(at, 1, "\"-9 "[random() % 4]); break;
        default: text.resize(at); break;
      }
      // An erase or a cut at position 0 can empty the text, and the next round of edits would then
      // take a remainder by zero.
      if (text.empty()) text = "x";
    }
    folder.Write("mutated.cfg", text);
    DigitalOutputConfig c = Defaults();
    // The read succeeds however damaged the text is: bad content only leaves fields at their
    // defaults, and false is left for files that cannot be read.
    ASSERT_TRUE(ReadAudioConfigFile("mutated.cfg", &c));
    // Undoes both forms of the rate: 0xF0017700 is above 0xF0000000, so its low 28 bits give
    // 96000, while 0xAC440000 is below and its upper half gives 44100.
    const uint32_t hz = c.rate > 0xF0000000u ? c.rate & 0x0FFFFFFF : c.rate >> 16;
    EXPECT_TRUE(hz == 11025 || hz == 22050 || hz == 44100 || hz == 48000 || hz == 96000) << text;
    EXPECT_TRUE(c.bits == 8 || c.bits == 16 || c.bits == 24 || c.bits == 32) << text;
    EXPECT_LT(c.channelsMinusOne, 18) << text;
    EXPECT_TRUE(c.speakerMask > 0 && c.speakerMask < (1u << 18)) << text;
    EXPECT_LT(std::strlen(c.soundCard), sizeof c.soundCard);
    EqualizerSettings e{};
    // The same file serves both readers, each passing over the keys of the other.
    ASSERT_TRUE(ReadEqualizerFile("mutated.cfg", &e));
    for (int16_t gain : e.gains) EXPECT_TRUE(gain >= -24 && gain <= 24) << text;
  }
}

}  // namespace audio_config_files_test
