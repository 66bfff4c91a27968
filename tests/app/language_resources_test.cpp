// The application's resource files and interface language: the language
// choice file, opening the common and language files with their version
// check, the string accessors and the version text.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/shell/application_folders.h"
#include "app/shell/language.h"
#include "tests/app/folders_test_support.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/resources.h"

namespace language_resources_test {

namespace fs = std::filesystem;

// The shipped files are found by going up two folders from the fixtures. Tests work on copies, so
// removing or changing a resource file leaves these untouched.
const std::string kShippedResources = std::string(KORVALIN_FIXTURES) + "/../../data/Wvemo";

// A home with its trees, and a resources folder holding a copy of the
// shipped resource files; every resource file opened by the test is closed
// again afterwards.
class LanguageResources : public ::testing::Test {
 protected:
  void SetUp() override {
    // The files already open are remembered by reference number, so that TearDown closes just
    // those a test has added.
    for (OpenResourceFile* f = gOpenResourceFiles; f; f = f->next) before_.insert(f->refNum);
    savedLang_ = Env("LANG");
    // LC_ALL and LC_MESSAGES take precedence over LANG by the usual locale rules, so they are
    // removed to let LANG alone decide the system's language.
    setenv("LANG", "en_US.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    rsrc_ = home_.Install() + "/Rsrc/";
    fs::create_directories(rsrc_);
    for (const auto& entry : fs::directory_iterator(kShippedResources))
      fs::copy_file(entry.path(), rsrc_ + entry.path().filename().string());
    // The folders are set up after the copies are in place, so the resources folder is there to be
    // found.
    ASSERT_TRUE(SetUpApplicationFolders());
    ASSERT_NE(gApplicationFolders.rsrc, 0);
    // These globals outlive a test. Resetting them keeps one test's language, version and open
    // files from deciding the next one's result.
    gInterfaceLanguage = -1;
    gReferenceResourceVersion = 0;
    gLanguageMainFile = gLanguageSecondFile = -1;
    // Cleared last, so that the tests count just the alerts they cause themselves.
    ReportRecorder::Alerts().clear();
  }
  void TearDown() override {
    // The numbers are collected before anything is closed, because closing a file changes the very
    // list being walked.
    std::set<int16_t> opened;
    for (OpenResourceFile* f = gOpenResourceFiles; f; f = f->next)
      if (!before_.count(f->refNum)) opened.insert(f->refNum);
    for (int16_t refNum : opened) CloseResFile(refNum);
    // The closed files' numbers are no longer valid, so the globals that may still hold them go
    // back to -1.
    gLanguageResFile = -1;
    gLanguageFlag = -1;
    gInterfaceLanguage = -1;
    gLanguageMainFile = gLanguageSecondFile = -1;
    if (savedLang_.first)
      setenv("LANG", savedLang_.second.c_str(), 1);
    else
      unsetenv("LANG");
  }
  // The first member tells a variable that is unset from one that is set but empty, which decides
  // between setenv and unsetenv in TearDown.
  static std::pair<bool, std::string> Env(const char* name) {
    const char* value = std::getenv(name);
    return {value != nullptr, value ? value : ""};
  }
  // Gives a copied language file another resource version ('Rver' 128 is
  // its first resource: its two bytes follow the 256-byte header and the
  // 4-byte length).
  void SetFileVersion(const std::string& name, uint8_t version) {
    std::string bytes = ScratchHome::ReadFile(rsrc_ + name);
    // The version's low byte is at offset 261, after 256 + 4 bytes and the high byte, so the file
    // must reach beyond it.
    ASSERT_GT(bytes.size(), 262u);
    // The version is stored with its high byte first: version 2 becomes the bytes 0 and 2.
    bytes[260] = 0;
    bytes[261] = static_cast<char>(version);
    ScratchHome::WriteFile(rsrc_ + name, bytes);
  }

  ScratchHome home_;
  // Ends with a slash, so file names are appended to it directly.
  std::string rsrc_;
  std::set<int16_t> before_;
  std::pair<bool, std::string> savedLang_;
};

TEST_F(LanguageResources, LanguageChoiceFromTheSystemAndLangueCfg) {
  // The size is given separately because the file contents include zero bytes, at which a plain C
  // string would end.
  struct Case {
    const char* lang;
    const char* file;  // null: no "Langue.cfg"
    size_t fileSize;
    int16_t code;
    bool chosen;
  };
  // Without a file, LANG decides: "fr" in either case gives 0 and other languages give 1. A file
  // of four bytes starting 1, 2 wins over LANG, as in the case giving 3. A file with another start
  // or length gives no choice, and LANG is not used in its place.
  static const Case kCases[] = {
      {"fr_FR.UTF-8", nullptr, 0, 0, true},
      {"FR_ca", nullptr, 0, 0, true},
      {"en_US.UTF-8", nullptr, 0, 1, true},
      {"de_DE", nullptr, 0, 1, true},
      {"fr_FR", "\x01\x02\x00\x03", 4, 3, true},
      {"en_US", "\x02\x01\x00\x00", 4, -1, false},
      {"en_US", "\x01\x02\x00", 3, -1, false},
      {"en_US", "", 0, -1, false},
  };
  for (const Case& c : kCases) {
    setenv("LANG", c.lang, 1);
    fs::remove(home_.Settings() + "Langue.cfg");
    if (c.file) ScratchHome::WriteFile(home_.Settings() + "Langue.cfg", std::string(c.file, c.fileSize));
    EXPECT_EQ(ReadLanguageChoice(), c.chosen) << c.lang << " " << c.fileSize;
    // The language is not reset between cases. The case before the first refused file leaves 3, so
    // the -1 expected next has to be stored by the reading itself.
    EXPECT_EQ(gInterfaceLanguage, c.code) << c.lang << " " << c.fileSize;
  }
  EXPECT_TRUE(ReportRecorder::Alerts().empty());
}

TEST_F(LanguageResources, LangueCfgHoldsFourBytes) {
  struct Case {
    int16_t code;
    std::string bytes;
  };
  // The two leading bytes are fixed and the code follows with its high byte first. 258 is 1 * 256
  // + 2 and gives the bytes 1 and 2; read the wrong way round it would be 513.
  const Case kCases[] = {
      {0, std::string("\x01\x02\x00\x00", 4)},
      {3, std::string("\x01\x02\x00\x03", 4)},
      {258, std::string("\x01\x02\x01\x02", 4)},
  };
  for (const Case& c : kCases) {
    gInterfaceLanguage = c.code;
    ASSERT_TRUE(SaveLanguageChoice());
    EXPECT_EQ(ScratchHome::ReadFile(home_.Settings() + "Langue.cfg"), c.bytes);
    // Cleared so that the value checked below can have come from the file alone.
    gInterfaceLanguage = -1;
    EXPECT_TRUE(ReadLanguageChoice());
    EXPECT_EQ(gInterfaceLanguage, c.code);
  }
}

TEST_F(LanguageResources, CommonFilesGiveTheReferenceVersion) {
  EXPECT_TRUE(OpenApplicationResources());
  // SetUp left this at 0, so the 1 comes from opening the common files.
  EXPECT_EQ(gReferenceResourceVersion, 1);
  EXPECT_TRUE(ReportRecorder::Alerts().empty());
}

TEST_F(LanguageResources, MissingCommonFilesAreFatalLines) {
  fs::remove(rsrc_ + "AllUniversal.rsr");
  fs::remove(rsrc_ + "KorvalinUN.rsr");
  EXPECT_FALSE(OpenApplicationResources());
  const auto& alerts = ReportRecorder::Alerts();
  // Two alerts mean that the second file is still tried after the first was not found.
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0], "*** Letal Error (pdfressources,176) Ressource file not found File ''");
  EXPECT_EQ(alerts[1], "*** Letal Error (pdfressources,181) Ressource file not found File ''");
}

TEST_F(LanguageResources, LanguageFilesAndTheirStrings) {
  ASSERT_TRUE(OpenApplicationResources());
  // A choice file that holds no choice: the default language.
  ScratchHome::WriteFile(home_.Settings() + "Langue.cfg", std::string("\x02\x01\x00\x00", 4));
  ASSERT_TRUE(OpenLanguageResources());
  EXPECT_EQ(gInterfaceLanguage, 1);
  // An open file has a number of 0 or more, while -1 stands for none.
  EXPECT_GE(gLanguageMainFile, 0);
  EXPECT_GE(gLanguageSecondFile, 0);
  EXPECT_STREQ(GetAppString(53), "Korvalin");
  EXPECT_STREQ(InterfaceString(kAppStringList, 70), "None");
  EXPECT_STREQ(GetNetString(30), "The update server can't be reached.");
  EXPECT_STREQ(InterfaceString(132, 1), "Clear");
  // A number past the end of a list, and below it a list that doesn't exist, both give a text and
  // not a null pointer; this comparison would fail on null.
  EXPECT_STREQ(GetAppString(2000), "");
  EXPECT_STREQ(InterfaceString(4321, 1), "");
  EXPECT_EQ(CountInstrumentNames(), 128);
  // Entries are counted from 1 while the instrument numbers in their texts start at 0, so entry 1
  // is instrument 0.
  EXPECT_STREQ(InterfaceString(kInstrumentNameList, 1), "0 Acoustic Grand Piano");
  EXPECT_TRUE(IsLanguageAvailable(0));
  EXPECT_TRUE(IsLanguageAvailable(1));
  EXPECT_FALSE(IsLanguageAvailable(9));
  EXPECT_TRUE(ReportRecorder::Alerts().empty());
}

TEST_F(LanguageResources, OutdatedLanguageFileIsNotKept) {
  // The common files come first because they supply the reference version, here 1, against which
  // the language file's version 2 is found to differ.
  ASSERT_TRUE(OpenApplicationResources());
  SetFileVersion("KorvalinFR.rsr", 2);
  EXPECT_FALSE(IsLanguageAvailable(0));
  gInterfaceLanguage = 0;
  EXPECT_FALSE(OpenLanguageResources());
  EXPECT_LT(gLanguageMainFile, 0);
  // The warning of the first attempt, and none for a second within 20 s.
  EXPECT_FALSE(OpenLanguageResources());
  ASSERT_EQ(ReportRecorder::Alerts().size(), 1u);
  EXPECT_NE(ReportRecorder::Alerts()[0].find("do not match"), std::string::npos);

  // Switching to it falls back to the language in use.
  gInterfaceLanguage = 1;
  // English has to be open before the switch, so that there is a language in use to return to.
  ASSERT_TRUE(OpenLanguageResources());
  // The result is true although the requested language was refused: it says that a language is
  // usable, and the caller has to look at gInterfaceLanguage to learn which. The choice file then
  // holds 1, not the requested 0.
  EXPECT_TRUE(SetInterfaceLanguage(0));
  EXPECT_EQ(gInterfaceLanguage, 1);
  EXPECT_EQ(ScratchHome::ReadFile(home_.Settings() + "Langue.cfg"), std::string("\x01\x02\x00\x01", 4));
}

TEST_F(LanguageResources, SwitchingLanguageSavesTheChoice) {
  ASSERT_TRUE(OpenApplicationResources());
  gInterfaceLanguage = 1;
  ASSERT_TRUE(OpenLanguageResources());
  EXPECT_TRUE(SetInterfaceLanguage(0));
  EXPECT_EQ(gInterfaceLanguage, 0);
  EXPECT_EQ(ScratchHome::ReadFile(home_.Settings() + "Langue.cfg"), std::string("\x01\x02\x00\x00", 4));
}

TEST_F(LanguageResources, NoUsableLanguageIsAnError) {
  ASSERT_TRUE(OpenApplicationResources());
  // With both language files gone there is nothing to fall back to, so the switch fails, reports
  // an error and leaves no choice file behind.
  for (const char* name : {"KorvalinUS.rsr", "KorvalinFR.rsr"}) fs::remove(rsrc_ + name);
  EXPECT_FALSE(SetInterfaceLanguage(1));
  ASSERT_FALSE(ReportRecorder::Alerts().empty());
  EXPECT_EQ(ReportRecorder::Alerts().back(), "Language resource error !");
  EXPECT_FALSE(std::filesystem::exists(home_.Settings() + "Langue.cfg"));
}

TEST_F(LanguageResources, VersionText) {
  char version[256];
  // Before the common files are open there is no version to read; the call fails but still sets
  // the buffer, so a caller can show it.
  EXPECT_FALSE(GetApplicationVersionString(version, true));
  EXPECT_STREQ(version, "");
  ASSERT_TRUE(OpenApplicationResources());
  EXPECT_TRUE(GetApplicationVersionString(version, true));
  EXPECT_STREQ(version, "1.0.0");
  EXPECT_TRUE(GetApplicationVersionString(version, false));
  char expected[64];
  // The build number is written in capital hexadecimal digits. It is taken from the program
  // itself, so the test holds for any build.
  std::snprintf(expected, sizeof expected, "1.0.0 Build %lX", ProgramBuildNumber());
  EXPECT_STREQ(version, expected);
}

TEST_F(LanguageResources, BuildNumber) {
  struct Case {
    int year, month, day, hour;
    long number;
  };
  // Months count from 0. Multiplying by 32 leaves room for every day of a month and by 24 for
  // every hour, so a later hour gives a larger number. The first case is (1 * 32 + 1) * 24 = 792,
  // hour 23 adds up to 815, and the last is (252 * 32 + 13) * 24 + 9 = 193857.
  static const Case kCases[] = {
      {2006, 0, 1, 0, 792},              // ((0 + 24072 - 24071) * 32 + 1) * 24
      {2006, 0, 1, 23, 815},
      {2026, 11, 13, 9, ((11L + 12 * 2026 - 24071) * 32 + 13) * 24 + 9},
  };
  for (const Case& c : kCases) EXPECT_EQ(BuildNumber(c.year, c.month, c.day, c.hour), c.number);
}

TEST_F(LanguageResources, ResourceHandles) {
  ASSERT_TRUE(OpenApplicationResources());
  EXPECT_TRUE(ResourceExists(FourCharCode("vers"), 1));
  EXPECT_FALSE(ResourceExists(FourCharCode("vers"), 2));

  // A handle from NewHandle belongs to no resource file, so the call refuses it with resNotFound
  // and does not free it.
  Handle plain = NewHandle(4);
  DisposeResourceHandle(plain);
  EXPECT_EQ(ResError(), resNotFound);
  DisposeHandle(plain);  // still the caller's

  Handle version = GetResource(FourCharCode("vers"), 1);
  ASSERT_NE(version, nullptr);
  // After this call the handle must not be used again; the version text below is fetched anew
  // through the resource.
  DisposeResourceHandle(version);
  EXPECT_EQ(ResError(), noErr);
  // The entry loads its data again on the next use.
  char text[256];
  EXPECT_TRUE(GetApplicationVersionString(text, true));
  EXPECT_STREQ(text, "1.0.0");
}

}  // namespace language_resources_test
