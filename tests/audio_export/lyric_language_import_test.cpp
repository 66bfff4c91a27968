// The singing language a MusicXML file's lyrics name ("xml:lang") is the
// number the singing voice's table gives, reached through the score file
// rows installed at start; a language the voice lacks gives none.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/export/score_saving.h"
#include "audio/voice/sing_languages.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "tests/support/test_interface.h"

namespace lyric_language_import_test {

std::string ScoreWithLyric(const std::string& language) {
  return "<?xml version='1.0'?><score-partwise version='3.0'>"
         "<part-list><score-part id='P1'><part-name>Voice</part-name></score-part></part-list><part id='P1'>"
         "<measure number='1'><attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type>"
         "</time></attributes><note><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration>"
         "<lyric number='1'><syllabic>single</syllabic><text xml:lang='" +
         language + "'>la</text></lyric></note></measure></part></score-partwise>";
}

// The languages the import looked up in the singing voice's table.
std::vector<int16_t> gAsked;
int16_t RecordedFind(int16_t number) {
  gAsked.push_back(number);
  return FindSingLanguage(number);
}

struct LyricLanguage : ::testing::Test {
  TestInterface ui;
  void SetUp() override {
    gAsked.clear();
    InstallScoreFileRows();
    ASSERT_EQ(LoadSingLanguagesIn((std::string(KORVALIN_FIXTURES) + "/sing-languages").c_str()), 3);
  }
  void TearDown() override {
    FreeSingLanguages();
    InstallScoreFileRows();
  }
};

TEST_F(LyricLanguage, CodeOfAnInstalledLanguageGivesItsNumber) {
  struct Case {
    const char* code;
    int16_t language;
  };
  const Case cases[] = {
      {"fr", 1},  // fre-0 is installed
      {"ca", SingLanguageCodeNumber("cat-0")},
      {"de", 0},  // ger-0 is not
      {"zz", 0},  // no such code
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ImportedSingLanguage(c.code), c.language);
  }
}

TEST_F(LyricLanguage, ImportAsksTheTableForTheLyricsLanguage) {
  gMusicXMLImportServices.FindSingLanguage = RecordedFind;
  const std::string xml = ScoreWithLyric("fr");
  Handle h = NewHandle(static_cast<Size>(xml.size()));
  ASSERT_NE(h, nullptr);
  std::memcpy(*h, xml.data(), xml.size());
  MusicDocument document{};
  EXPECT_EQ(ImportMusicXML(&document, h, 0, 0), 1);
  DisposeHandle(h);
  FreeMusicDocument(&document);
  ASSERT_FALSE(gAsked.empty());
  EXPECT_EQ(gAsked.front(), 1);  // French
}

TEST_F(LyricLanguage, WithoutTheSingingVoiceNoLanguageIsGiven) {
  gMusicXMLImportServices = MusicXMLImportServices{};
  EXPECT_EQ(ImportedSingLanguage("fr"), 0);
}

}  // namespace lyric_language_import_test
