// The document's title, composer and lyricist read from a score's work,
// movement and creators.
#include <gtest/gtest.h>

#include <string>

#include "engine/model/score_model.h"
#include "formats/import/musicxml/import_body.h"
#include "tests/formats_import/xml_test_support.h"

namespace identification_test {

struct Titles {
  std::string title, composer, lyricist;
};

Titles Identify(const std::string& body) {
  MusicDocument document{};
  Tree tree = ParseText("<score-partwise>" + body + "</score-partwise>");
  EXPECT_TRUE(tree);
  if (tree) ReadIdentification(tree.get(), &document);
  return {document.titles[0].text, document.titles[1].text, document.titles[2].text};
}

struct IdentificationCase {
  const char* body;
  const char* title;
  const char* composer;
  const char* lyricist;
};

TEST(Identification, TitlesComeFromWorkMovementAndCreators) {
  const IdentificationCase cases[] = {
      {"<work><work-title>Sonata</work-title></work><movement-title>Allegro</movement-title>", "Sonata", "", ""},
      {"<work><work-number>3</work-number></work><movement-title>Allegro</movement-title>", "Allegro", "", ""},
      // An empty work title leaves the movement title its place.
      {"<work><work-title/></work><movement-title>Largo</movement-title>", "Largo", "", ""},
      {"<identification><creator type='composer'>Bach</creator><creator type='poet'>Luther</creator>"
       "</identification>",
       "", "Bach", "Luther"},
      // "lyricist" is no type the import reads; no type at all is the composer.
      {"<identification><creator type='lyricist'>Heine</creator><creator>Anon</creator></identification>", "", "Anon",
       ""},
      // The last creator of a kind wins; other kinds and case variants are not read.
      {"<identification><creator type='composer'>A</creator><creator type='arranger'>X</creator>"
       "<creator type='Composer'>Y</creator><creator type='composer'>B</creator></identification>",
       "", "B", ""},
      // Only the first identification counts.
      {"<identification><creator>First</creator></identification>"
       "<identification><creator>Second</creator></identification>",
       "", "First", ""},
  };
  for (const IdentificationCase& c : cases) {
    SCOPED_TRACE(c.body);
    const Titles t = Identify(c.body);
    EXPECT_EQ(t.title, c.title);
    EXPECT_EQ(t.composer, c.composer);
    EXPECT_EQ(t.lyricist, c.lyricist);
  }
}

TEST(Identification, ALongTitleIsCutBetweenCharactersWithinItsSlot) {
  // 1021 ASCII bytes then a two-byte character that would end at byte 1023.
  const std::string text = std::string(1021, 'a') + "\xC3\xA9" + std::string(4000, 'b');
  const Titles t = Identify("<work><work-title>" + text + "</work-title></work>");
  EXPECT_EQ(t.title, std::string(1021, 'a'));
  const std::string fits = std::string(1020, 'a') + "\xC3\xA9" + "bb";
  EXPECT_EQ(Identify("<movement-title>" + fits + "</movement-title>").title, fits.substr(0, 1022));
}

}  // namespace identification_test
