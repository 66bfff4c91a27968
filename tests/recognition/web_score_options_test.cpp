// The web-score options: the defaults, the option files read and written
// (every stored field, merged blocks, cut texts, bad files), and a job
// starting from the batch record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "recognition/command_line.h"
#include "recognition/web_score_options.h"
#include "tests/support/test_interface.h"

namespace web_score_options_test {

// The record is first filled with 0xAB, so a field that InitTlvWebOptions skipped would read 171
// in a switch instead of 0 or 1. A new switch needs its own row in the table, since nothing here
// walks the record by itself.
TEST(WebScoreOptions, DefaultsSetEveryFieldOverAnUsedRecord) {
  TlvWebOptions options;
  std::memset(&options, 0xAB, sizeof options);
  InitTlvWebOptions(&options);
  struct Switch {
    const char* name;
    uint8_t value;
    uint8_t expected;
  };
  const Switch switches[] = {
      {"displayScore", options.displayScore, 1},   {"embedAllViews", options.embedAllViews, 1},
      {"displayLyrics", options.displayLyrics, 1}, {"exportMp3", options.exportMp3, 1},
      {"exportOgg", options.exportOgg, 0},         {"exportWav", options.exportWav, 0},
      {"seeKeyboard", options.seeKeyboard, 1},     {"embedOriginal", options.embedOriginal, 1},
      {"embedMXL", options.embedMXL, 0},           {"embedXML", options.embedXML, 0},
      {"embedMID", options.embedMID, 0},           {"embedTLV", options.embedTLV, 1},
      {"embedPDF", options.embedPDF, 0},           {"metronome", options.metronome, 1},
      {"compressData", options.compressData, 1},
  };
  for (const Switch& s : switches) EXPECT_EQ(s.value, s.expected) << s.name;
  EXPECT_EQ(options.exportQuality, 2);
  EXPECT_EQ(options.autoGroups, 0);
  EXPECT_EQ(options.packingDepth, 0);
  EXPECT_STREQ(options.commands, "");
  EXPECT_STREQ(options.pagePath, "");
  // Every picture slot is checked, so a reset that reached only the first one would fail here.
  for (const TlvWebPicture& p : options.pictures) {
    EXPECT_EQ(p.enabled, 0);
    EXPECT_STREQ(p.fileName, "");
    EXPECT_EQ(p.repeatMode, 0);
  }
}

TEST(WebScoreOptions, AudioExportWantedForAnyAudioFormat) {
  struct Case {
    uint8_t mp3, ogg, wav;
    bool wanted;
  };
  // Each format is tried alone, so a check that forgot one of the three fails on exactly that row;
  // the rows with none and all bound the rule.
  const Case cases[] = {{0, 0, 0, false}, {1, 0, 0, true}, {0, 1, 0, true}, {0, 0, 1, true}, {1, 1, 1, true}};
  for (const Case& c : cases) {
    TlvWebOptions o{};
    o.exportMp3 = c.mp3;
    o.exportOgg = c.ogg;
    o.exportWav = c.wav;
    // The casts make the message print digits; a uint8_t would be streamed as a raw character.
    EXPECT_EQ(WantsAudioExport(&o), c.wanted) << int(c.mp3) << int(c.ogg) << int(c.wav);
  }
}

// An option file in a scratch folder, removed with the object.
class WebOptionFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so the name has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/korvalin-webopt-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = name;
    path = folder + "/TlvWebStd.setup";
    ui.ops.ShowAlert = [](const char* text) { Alerts().push_back(text); };
    // The list is static and outlives each test object, so without this a test would count the
    // alerts of the one before it.
    Alerts().clear();
  }
  void TearDown() override {
    // The file goes first because rmdir removes only an empty folder. A test that creates any
    // other file in the folder must delete it itself.
    std::remove(path.c_str());
    rmdir(folder.c_str());
  }
  // The temporary stream closes at the end of the statement, so a load that follows sees all the
  // bytes. Binary mode and the string's own length let control and zero bytes through unchanged.
  void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::string Read() {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A function-local static, because the ShowAlert lambda captures nothing and so cannot reach a
  // member of the fixture.
  static std::vector<std::string>& Alerts() {
    static std::vector<std::string> alerts;
    return alerts;
  }
  TestInterface ui;
  std::string folder, path;
};

TEST_F(WebOptionFile, SavedRecordLoadsBackEveryStoredField) {
  TlvWebOptions saved;
  InitTlvWebOptions(&saved);
  // Every switch gets the opposite of its default, and quality and autoGroups get other values
  // too. A field left out by the save or the load would come back as its default and show up
  // below.
  saved.displayScore = 0;
  saved.embedAllViews = 0;
  saved.displayLyrics = 0;
  saved.exportMp3 = 0;
  saved.exportOgg = 1;
  saved.exportWav = 1;
  saved.exportQuality = 4;
  saved.embedOriginal = 0;
  saved.embedMXL = 1;
  saved.embedXML = 1;
  saved.embedPDF = 1;
  saved.embedMID = 1;
  saved.embedTLV = 0;
  saved.seeKeyboard = 0;
  saved.metronome = 0;
  saved.compressData = 0;
  saved.autoGroups = -3;
  for (int i = 0; i < kTlvWebPictureCount; ++i) {
    // Picture 1 stays off but still gets a name, which shows that the name is stored whether or
    // not the picture is enabled.
    saved.pictures[i].enabled = static_cast<uint8_t>(i != 1);
    std::snprintf(saved.pictures[i].fileName, kTlvWebPictureNameCapacity, "/home/me/pictures/back %d.jpg", i);
    saved.pictures[i].repeatMode = 5 + i;  // not stored
  }
  std::snprintf(saved.commands, sizeof saved.commands, "%s", "bgcolor=#ffffff;title=Dichterliebe;");
  saved.packingDepth = 3;  // not stored
  ASSERT_TRUE(SaveTlvWebOptions(path.c_str(), &saved));

  TlvWebOptions loaded;
  // The 0x55 fill makes the load responsible for every value checked, including the zeros of the
  // fields that are not stored.
  std::memset(&loaded, 0x55, sizeof loaded);
  ASSERT_TRUE(LoadTlvWebOptions(path.c_str(), &loaded));
  TlvWebOptions expected = saved;
  for (TlvWebPicture& p : expected.pictures) p.repeatMode = 0;
  expected.packingDepth = 0;
  // Compares the fifteen one-byte switches in one go. This relies on their lying side by side from
  // displayScore on; adding or moving a switch means changing the count.
  EXPECT_EQ(std::memcmp(&loaded.displayScore, &expected.displayScore, 15), 0);
  EXPECT_EQ(loaded.exportQuality, 4);
  EXPECT_EQ(loaded.autoGroups, -3);
  EXPECT_EQ(loaded.packingDepth, 0);
  for (int i = 0; i < kTlvWebPictureCount; ++i) {
    EXPECT_EQ(loaded.pictures[i].enabled, expected.pictures[i].enabled) << i;
    EXPECT_STREQ(loaded.pictures[i].fileName, expected.pictures[i].fileName) << i;
    EXPECT_EQ(loaded.pictures[i].repeatMode, 0) << i;
  }
  EXPECT_STREQ(loaded.commands, expected.commands);
  // One block, keys in the order a reader of the file expects.
  const std::string text = Read();
  // Position 1, not 0: one byte comes before the opening keyword.
  EXPECT_EQ(text.find("Debut"), 1u);
  EXPECT_LT(text.find("exportWav"), text.find("exportQuality"));
  EXPECT_LT(text.find("pictLyricsFileName"), text.find("commands"));
  EXPECT_NE(text.find("\nFin"), std::string::npos);
}

TEST_F(WebOptionFile, ValuesAsTheFileGivesThem) {
  struct Case {
    const char* text;
    bool (*check)(const TlvWebOptions&);
  };
  // Quality keeps the low 16 bits as a signed number: 70000 - 65536 = 4464, while -1 stays -1. The
  // exportMp3 rows start from a default of 1, so "yes" and "2" are seen to switch it off; the
  // exportOgg rows start from 0.
  const Case cases[] = {
      {"Debut exportQuality -1 Fin", [](const TlvWebOptions& o) { return o.exportQuality == -1; }},
      {"Debut exportQuality 70000 Fin", [](const TlvWebOptions& o) { return o.exportQuality == 4464; }},
      {"Debut exportOgg TRUE Fin", [](const TlvWebOptions& o) { return o.exportOgg == 1; }},
      {"Debut exportOgg 1 Fin", [](const TlvWebOptions& o) { return o.exportOgg == 1; }},
      {"Debut exportMp3 yes Fin", [](const TlvWebOptions& o) { return o.exportMp3 == 0; }},
      {"Debut exportMp3 2 Fin", [](const TlvWebOptions& o) { return o.exportMp3 == 0; }},
      {"Debut ExportOgg 1 Fin", [](const TlvWebOptions& o) { return o.exportOgg == 0; }},  // keys are exact
      {"Debut unknownKey 7 embedPDF 1 Fin", [](const TlvWebOptions& o) { return o.embedPDF == 1; }},
      // The second block's values replace the first's key by key.
      {"Debut exportOgg 1 autoGroups 2 Fin\nDebut autoGroups 5 Fin",
       [](const TlvWebOptions& o) { return o.exportOgg == 1 && o.autoGroups == 5; }},
      {"exportOgg 1", [](const TlvWebOptions& o) { return o.exportOgg == 0; }},  // outside a block
  };
  for (const Case& c : cases) {
    Write(c.text);
    TlvWebOptions o;
    // Text without any block still counts as a successful load and simply leaves the defaults.
    EXPECT_TRUE(LoadTlvWebOptions(path.c_str(), &o)) << c.text;
    EXPECT_TRUE(c.check(o)) << c.text;
  }
}

TEST_F(WebOptionFile, LongTextsKeepWhatTheirFieldsHoldInWholeCharacters) {
  const std::string name(600, 'n');
  // 510 bytes, then a two-byte character that would end at byte 512.
  const std::string accented = std::string(510, 'a') + "\xC3\xA9" + "z";
  const std::string commands(2500, 'c');
  Write("Debut pictBackgroundFileName \"" + name + "\" pictDesktopFileName \"" + accented + "\" commands \"" +
        commands + "\" Fin");
  TlvWebOptions o;
  ASSERT_TRUE(LoadTlvWebOptions(path.c_str(), &o));
  // A name field holds 512 bytes with its terminator, so 511 of the 600 letters remain.
  EXPECT_EQ(std::string(o.pictures[kTlvWebPictBackground].fileName), name.substr(0, 511));
  // Cutting at 511 bytes would keep the first half of the accented character, so the whole
  // character is dropped and 510 bytes remain.
  EXPECT_EQ(std::string(o.pictures[kTlvWebPictDesktop].fileName), accented.substr(0, 510));
  EXPECT_EQ(std::string(o.commands), commands.substr(0, 1999));
}

TEST_F(WebOptionFile, MissingOrForeignFilesLeaveTheDefaults) {
  TlvWebOptions defaults;
  InitTlvWebOptions(&defaults);
  TlvWebOptions o;
  o.exportOgg = 1;
  EXPECT_FALSE(LoadTlvWebOptions((folder + "/none.setup").c_str(), &o));
  // Compares the raw bytes of the whole record, any padding included, so a failed load has to
  // leave exactly what InitTlvWebOptions leaves.
  EXPECT_EQ(std::memcmp(&o, &defaults, sizeof o), 0);
  EXPECT_TRUE(Alerts().empty());
  const std::string foreign[] = {
      "Debut exportOgg 1\ncommands \"" + std::string(100000, 'x') + "\"\nFin\n",
      std::string("Debut exportOgg 1 \x01\x02\x00\xff Fin", 20),
  };
  for (const std::string& text : foreign) {
    Write(text);
    // Set before each load so that the 0 expected afterwards proves a reset. Both texts also give
    // exportOgg 1 ahead of the part that makes them fail, so nothing read before the failure may
    // be kept.
    o.exportOgg = 1;
    EXPECT_FALSE(LoadTlvWebOptions(path.c_str(), &o));
    EXPECT_EQ(o.exportOgg, 0);
  }
  // One alert for each unreadable file; the missing file above raised none.
  EXPECT_EQ(Alerts().size(), 2u);
}

// Mutated option files, under the sanitizers in CI: whatever is read
// stays inside its field.
TEST_F(WebOptionFile, MutatedFilesNeverOverrunTheRecord) {
  TlvWebOptions saved;
  InitTlvWebOptions(&saved);
  saved.pictures[0].enabled = 1;
  // 500 of 511 and, for the commands, 1990 of 1999 usable bytes are taken, so a small insertion
  // already passes the limit: 12 more letters in the name make 512.
  std::snprintf(saved.pictures[0].fileName, kTlvWebPictureNameCapacity, "%s", std::string(500, 'p').c_str());
  std::snprintf(saved.commands, sizeof saved.commands, "%s", std::string(1990, 'c').c_str());
  ASSERT_TRUE(SaveTlvWebOptions(path.c_str(), &saved));
  const std::string seed = Read();
  // The fixed seed repeats the same mutations on every run of a build, so a failing round can be
  // reproduced.
  std::mt19937 random(132);
  for (int round = 0; round < 300; ++round) {
    std::string bytes = seed;
    // One to six edits a round. The loop ends early once a cut has emptied the text, because the
    // modulo below would then divide by zero.
    for (int e = 0, edits = 1 + static_cast<int>(random() % 6); e < edits && !bytes.empty(); ++e) {
      const size_t at = random() % bytes.size();
      switch (random() % 4) {
        case 0: bytes[at] = static_cast<char>(random()); break;
        case 1: bytes[at] = '"'; break;
        case 2: bytes.resize(at); break;
        default: bytes.insert(at, std::string(1 + random() % 700, static_cast<char>('a' + random() % 26))); break;
      }
    }
    Write(bytes);
    TlvWebOptions o;
    // The result is ignored on purpose: a mutated file may load or be refused, and the checks
    // below must hold either way.
    LoadTlvWebOptions(path.c_str(), &o);
    // strnlen returns the full capacity when it finds no terminator, so a smaller result proves
    // the text ends inside its field.
    for (const TlvWebPicture& p : o.pictures) EXPECT_LT(strnlen(p.fileName, sizeof p.fileName), sizeof p.fileName);
    EXPECT_LT(strnlen(o.commands, sizeof o.commands), sizeof o.commands);
    EXPECT_LE(o.displayScore, 1);
  }
}

TEST_F(WebOptionFile, SaveIntoAMissingFolderFails) {
  TlvWebOptions o;
  InitTlvWebOptions(&o);
  EXPECT_FALSE(SaveTlvWebOptions((folder + "/no/such/folder.setup").c_str(), &o));
}

TEST(WebScoreOptions, JobStartsFromTheBatchRecordThenItsOptions) {
  // The batch record is global, so it is copied here and put back before the checks to leave other
  // tests unaffected.
  const TlvWebOptions saved = gTlvWebBatchOptions;
  // Ogg is off by default, so finding it on can only come from the batch record. Mp3 is on in the
  // record and turned off by the argument, which shows that arguments are applied last.
  gTlvWebBatchOptions.exportOgg = 1;
  gTlvWebBatchOptions.exportMp3 = 1;
  std::snprintf(gTlvWebBatchOptions.pictures[0].fileName, kTlvWebPictureNameCapacity, "%s", "back.png");
  PrmCalcul options;
  SetDefaultRecognitionOptions(&options);
  JobSettings settings;
  InitJobSettings(&settings, &options, "/tmp/job/", "/start");
  std::vector<const char*> argv = {"/opt/korvalin/korvalin", "-c", "-tw_exportMp3", "0"};
  testing::internal::CaptureStderr();
  ScanJobOptions(static_cast<int>(argv.size()), const_cast<char**>(argv.data()), &settings);
  testing::internal::GetCapturedStderr();
  gTlvWebBatchOptions = saved;
  // The global is already restored at this point, so these values must live in the job's own copy.
  EXPECT_EQ(settings.web.exportOgg, 1);
  EXPECT_EQ(settings.web.exportMp3, 0);
  EXPECT_STREQ(settings.web.pictures[0].fileName, "back.png");
}

}  // namespace web_score_options_test
