// The replacement list "FontReplace.txt" and the resolution of requested
// font names through it.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fonts_table.h"
#include "tests/toolbox_graphics/fonts_test_support.h"

namespace fonts_replacement_test {

// Checks how a requested font name leads to an installed font through lines of interchangeable
// names. Each test fills the empty table, usually with Install, and builds the list with Load or
// AddFontReplacement. It then asks FindFontReplacement for the list's answer alone, or
// GetIDFontSelonNom for the whole resolution with id and name used. The two calls number their
// results differently, so a 2 from one does not mean the same as a 2 from the other.
class FontReplacements : public FontTableTest {
 protected:
  // The entries carry only a name and an id, so these tests depend on no font file.
  void Install(std::initializer_list<std::pair<const char*, uint16_t>> fonts) {
    for (const auto& f : fonts) {
      FontEntry e = Entry(f.first, f.second);
      AddFontEntry(&e);
    }
  }
  void Load(const std::string& text) { LoadFontReplacements(text.data(), text.size()); }
  // The result is -1 for a name not in the list, 0 when nothing in its group is installed, 1 when
  // another name replaces it and 2 when the name itself is the installed one. The buffer starts
  // empty, so a name without a replacement reads as "".
  std::string Replacement(const char* name, int* result) {
    char buffer[256] = "";
    *result = FindFontReplacement(name, buffer);
    return buffer;
  }
};

const std::string kLongLine(300, 'x');
// This points into kLongLine's buffer, so it has to be defined after it. As no comma or line end
// breaks the 300 characters, they form one name, cut to 255 to fit a char[256] with its NUL.
const char* const kLongName = kLongLine.c_str();

TEST_F(FontReplacements, ParsingKeepsNamesAsWritten) {
  // Blanks before a name are dropped but those after it are kept, hence "Arial ". Empty names
  // between commas make no entry, "#" hides the rest of its line, and CR, LF or both end a line.
  const struct {
    const char* text;
    std::vector<std::string> names;  // entries in order
  } cases[] = {
      {"# Helvetica, Arial\n", {}},
      {"\n\r\n   \t \n", {}},
      {"Arial , Helvetica", {"Arial ", "Helvetica"}},
      {"  Helvetica,,Arial # comment, Times\nTimes", {"Helvetica", "Arial ", "Times"}},
      {"A\rB\r\nC", {"A", "B", "C"}},
      {kLongName, {std::string(255, 'x')}},
  };
  for (const auto& c : cases) {
    Load(c.text);
    // The count matches this case alone because each load replaces the list of the one before.
    ASSERT_EQ(FontReplacementCount(), int32_t(c.names.size())) << c.text;
    for (const std::string& name : c.names) {
      int result;
      Replacement(name.c_str(), &result);
      // No font is installed here, so a listed name cannot yield a replacement; anything but -1
      // shows that it was found.
      EXPECT_NE(result, -1) << "'" << name << "' from '" << c.text << "'";
    }
  }
}

TEST_F(FontReplacements, GroupMapsToTheInstalledName) {
  Install({{"Arial", 0xE200}});
  Load("Helvetica, Arial, Liberation Sans\n");
  // The position in the line does not matter: the first and the last name both lead to Arial, the
  // only installed member.
  const struct {
    const char* name;
    int result;
    const char* replacement;
  } cases[] = {
      {"Helvetica", 1, "Arial"},
      {"helvetica", 1, "Arial"},  // entries are found ignoring case
      {"Liberation Sans", 1, "Arial"},
      {"Arial", 2, "Arial"},
      {"Courier", -1, ""},
  };
  for (const auto& c : cases) {
    int result;
    std::string replacement = Replacement(c.name, &result);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(replacement, c.replacement) << c.name;
  }
}

TEST_F(FontReplacements, AlternativesFollowGroupsDepthFirst) {
  Install({{"Nimbus Sans", 0xE201}, {"Liberation Serif", 0xE101}});
  Load("Arial, Liberation Sans, Nimbus Sans\n"
       "Helvetica, Arial\n"
       "Unknown Face, Not Here\n"
       "Default, Times New Roman, Liberation Serif\n");
  // Helvetica's line offers only Arial, which is not installed, so the search goes on into Arial's
  // line, passes Liberation Sans and stops at Nimbus Sans.
  const struct {
    const char* name;
    int result;
    const char* replacement;
  } cases[] = {
      {"Helvetica", 1, "Nimbus Sans"},  // through Arial's own line
      {"Liberation Sans", 1, "Nimbus Sans"},
      {"Unknown Face", 0, ""},          // nothing installed: "Default"
      {"Default", 1, "Liberation Serif"},
  };
  for (const auto& c : cases) {
    int result;
    std::string replacement = Replacement(c.name, &result);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(replacement, c.replacement) << c.name;
  }
}

TEST_F(FontReplacements, GetIDFontSelonNomResults) {
  Install({{"Arial", 0xE200}, {"Courier", 0xE300}});
  Load("Helvetica, Arial, Liberation Sans\nTimes, Tms Rmn\nCourier\n");
  // Result 0 is an exact match in the table, 1 a replacement from the list, and 2 the remaining
  // cases. When nothing installed is found, the id is 1 and the requested name comes back
  // unchanged.
  const struct {
    const char* name;
    int result;
    int16_t id;
    const char* used;
  } cases[] = {
      {"Arial", 0, int16_t(0xE200), "Arial"},
      {"Helvetica", 1, int16_t(0xE200), "Arial"},
      {"ARIAL", 2, int16_t(0xE200), "Arial"},  // other case: through the list, to itself
      {"Nowhere", 2, 1, "Nowhere"},            // in neither
      {"Times", 2, 1, "Times"},                // a group with nothing installed
  };
  for (const auto& c : cases) {
    // The id starts at 0, so an expected 1 must have been written by the call.
    int16_t id = 0;
    char used[256] = "";
    EXPECT_EQ(GetIDFontSelonNom(c.name, &id, used), c.result) << c.name;
    EXPECT_EQ(id, c.id) << c.name;
    EXPECT_STREQ(used, c.used) << c.name;
  }
}

struct Observation {
  std::string requested, used;
  int16_t id;
  bool replaced;
};
// The observer is a lambda without captures, so what it sees has to go into a global. The strings
// are copied and stay valid after the call.
std::vector<Observation> gObserved;

TEST_F(FontReplacements, ObserverSeesEveryResolution) {
  Install({{"Arial", 0xE200}});
  Load("Helvetica, Arial\n");
  gObserved.clear();
  gFontResolutionObserver = [](const char* requested, const char* used, int16_t id, bool replaced) {
    gObserved.push_back({requested, used, id, replaced});
  };
  int16_t id;
  // The name used may be left out with a null pointer; the observer still receives it.
  GetIDFontSelonNom("Helvetica", &id, nullptr);
  GetIDFontSelonNom("Arial", &id, nullptr);
  ASSERT_EQ(gObserved.size(), 2u);
  EXPECT_EQ(gObserved[0].requested, "Helvetica");
  EXPECT_EQ(gObserved[0].used, "Arial");
  EXPECT_TRUE(gObserved[0].replaced);
  EXPECT_FALSE(gObserved[1].replaced);
  EXPECT_EQ(gObserved[1].id, int16_t(0xE200));
}

TEST_F(FontReplacements, ReplacementThatIsNotInstalledFallsToIdOne) {
  Install({{"Arial", 0xE200}});
  // This pairs two names directly, although the second is not installed.
  AddFontReplacement("Helvetica", "Gone Font");
  int16_t id = 0;
  char used[256];
  // Result 1 says only that the list replaced the name. The id can still be 1, so it does not
  // prove that the font exists.
  EXPECT_EQ(GetIDFontSelonNom("Helvetica", &id, used), 1);
  EXPECT_EQ(id, 1);
  EXPECT_STREQ(used, "Gone Font");
}

TEST_F(FontReplacements, MissingListFileIsReported) {
  EXPECT_FALSE(LoadFontReplacementsFile("/nonexistent-folder/"));
  EXPECT_FALSE(LoadFontReplacementsFile(nullptr));
}

// The shipped list with Debian's fonts, as the program sees them at start.
TEST_F(FontReplacements, ShippedListResolvesWindowsFacesToDebianFonts) {
  if (!FileExists(kLiberationSansFile)) GTEST_SKIP() << "fonts-liberation is not installed";
  // The fontconfig system is needed only while SetDefaultFontNames runs; the earlier one is put
  // back so that later tests keep theirs.
  const PlatformFontSystem* saved = GetPlatformFontSystem();
  InstallFontServices();  // the fontconfig font system
  SetDefaultFontNames();
  SetPlatformFontSystem(saved);
  int16_t libId = 0;
  // The font file can exist without fontconfig listing it, so the table is asked as well.
  if (!FindInstalledFontExact("Liberation Sans", &libId)) GTEST_SKIP() << "fontconfig lists no Liberation Sans";
  std::string folder = std::string(KORVALIN_FIXTURES) + "/../../data/Data/";
  ASSERT_TRUE(LoadFontReplacementsFile(folder.c_str()));

  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"Helvetica", "Liberation Sans"},
      {"Arial", "Liberation Sans"},
      {"Times New Roman", "Liberation Serif"},
      {"Courier New", "Liberation Mono"},
  };
  for (const auto& c : cases) {
    int16_t id = 0;
    char used[256];
    // Result 1 requires that the Windows faces themselves are not installed; an exact match would
    // give 0.
    EXPECT_EQ(GetIDFontSelonNom(c.name, &id, used), 1) << c.name;
    EXPECT_STREQ(used, c.expected) << c.name;
    int16_t expectedId = 0;
    EXPECT_TRUE(FindInstalledFontExact(c.expected, &expectedId));
    // The expected id is looked up by name, because it was assigned when the table was filled and
    // is not fixed in the test.
    EXPECT_EQ(id, expectedId) << c.name;
  }
  // An unknown face takes the "Default" line's installed font.
  int16_t id = 0;
  char used[256];
  // The result is 2 as for a name found nowhere, but here the "Default" line supplies an installed
  // font, so the id is not 1.
  EXPECT_EQ(GetIDFontSelonNom("Some PDF Face", &id, used), 2);
  EXPECT_STREQ(used, "Liberation Serif");
  EXPECT_NE(id, 1);
}

}  // namespace fonts_replacement_test
