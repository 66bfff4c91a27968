// Theme fonts: descriptions read entry by entry, sizes in points scaled to
// the screen and in pixels as given, style words; the roles derived from
// other roles, the built-in rows of each look, the private aliases; broken
// descriptions.
#include "tests/toolbox_appearance/theme_drawing_fixture.h"
#include "toolbox/appearance/theme_drawing_state.h"
#include "toolbox/appearance/theme_fonts.h"

namespace theme_fonts_test {

using theme_drawing_fixture::ThemeDrawing;

// Descriptions go in, and a face, a size and a style come out to be compared with tables of cases.
// Resolve reads one description directly against the test font table and the set resolution. Get
// asks the current theme for a role, which brings in the built-in rows, roles derived from others
// and the "~" aliases. Both start the size at -1 and the style at 0xFF, so an output that was not
// written shows up. The resolution stays as a case leaves it until the next SetUp, and theme items
// stay until NewTheme.
struct Resolved {
  std::string face;
  int16_t size;
  uint8_t style;
};

Resolved Resolve(const std::string& description) {
  Resolved r{"", -1, 0xFF};
  // The question mark shows whether the call wrote the face: without a match it has to come back
  // empty, not unchanged.
  char face[kThemeFontNameSize] = "?";
  ResolveThemeFontSpec(description.c_str(), face, &r.size, &r.style);
  r.face = face;
  return r;
}

TEST_F(ThemeDrawing, DescriptionsGiveFaceSizeAndStyle) {
  struct Case {
    const char* description;
    int16_t dpi;
    const char* face;
    int16_t size;
    uint8_t style;
  } const cases[] = {
      {"Tahoma,13px", 96, "Tahoma", 13, 0},
      {"Tahoma,13px", 72, "Tahoma", 13, 0},
      {"Tahoma,13px", 144, "Tahoma", 13, 0},
      {"Tahoma,8", 96, "Tahoma", 11, 0},  // 10.67 + 0.5, floor
      {"Tahoma,8", 72, "Tahoma", 8, 0},
      {"Tahoma,8,Bold Italic", 72, "Tahoma", 8, 3},
      {"Tahoma,8,bold,italic", 72, "Tahoma", 8, 3},
      {"Tahoma,8,std", 72, "Tahoma", 8, 0},
      {"Tahoma,8,underline outline shadow condensed extended", 72, "Tahoma", 8, 4 | 8 | 16 | 32 | 64},
      {"Tahoma,8,BOLD", 72, "Tahoma", 8, 0},  // the words are case-sensitive
      {"Tahoma", 72, "Tahoma", 12, 0},        // no size: 12 points
      {"Tahoma", 96, "Tahoma", 16, 0},
      {"MS Sans Serif,9;Tahoma,8", 72, "MS Sans Serif", 9, 0},  // the first known face
  };
  for (const Case& c : cases) {
    // Points become pixels as size x dpi / 72, rounded to the nearest: 12 at 96 dpi gives 16. A px
    // size skips this and is 13 at any resolution. The resolution is read during the call, so it
    // is set first.
    theme_drawing_fixture::gResolution = c.dpi;
    const Resolved r = Resolve(c.description);
    EXPECT_EQ(r.face, c.face) << c.description;
    EXPECT_EQ(r.size, c.size) << c.description << " at " << c.dpi;
    EXPECT_EQ(r.style, c.style) << c.description;
  }
}

TEST_F(ThemeDrawing, AnEntryKeepsTheSizeAndStyleOfTheOneBefore) {
  const char* text = "A,9px,bold;B;C,10,italic;D,11";
  char face[kThemeFontNameSize];
  // Size, unit and style are passed in and out: the parser overwrites only what an entry names, so
  // the values here are the defaults for the first entry.
  float size = 12;
  bool pixels = false;
  int16_t style = 0;
  struct Step {
    const char* face;
    float size;
    bool pixels;
    int16_t style;
    bool more;
  } const steps[] = {
      {"A", 9, true, 1, true}, {"B", 9, true, 1, true}, {"C", 10, false, 2, true}, {"D", 11, false, 2, false},
  };
  const char* p = text;
  for (const Step& s : steps) {
    ASSERT_NE(p, nullptr);
    // The result points at the next entry and is null after the last, so it must be checked before
    // the next round.
    p = ParseThemeFontEntry(p, face, &size, &pixels, &style);
    EXPECT_STREQ(face, s.face);
    EXPECT_EQ(size, s.size) << s.face;
    EXPECT_EQ(pixels, s.pixels) << s.face;
    EXPECT_EQ(style, s.style) << s.face;
    EXPECT_EQ(p != nullptr, s.more) << s.face;
  }
}

TEST_F(ThemeDrawing, WithoutInstalledFontsNoFaceIsChosen) {
  // With the table empty no face can match, so the 13px of the description is dropped too. The
  // default is 8 points: 8 x 96 / 72 = 10.67, which rounds to 11.
  ResetFontTable();
  theme_drawing_fixture::gResolution = 96;
  const Resolved r = Resolve("Tahoma,13px");
  EXPECT_EQ(r.face, "");
  EXPECT_EQ(r.size, 11);  // 8 points at the screen's resolution
  EXPECT_EQ(r.style, 0);
}

struct ThemeFont {
  std::string face;
  int16_t size;
  uint8_t style;
};

ThemeFont Get(int16_t id) {
  char face[kThemeFontNameSize] = "";
  ThemeFont f{"", -1, 0xFF};
  GetThemeFont(GetCurrentThemeValues(), id, face, &f.size, &f.style);
  f.face = face;
  return f;
}

TEST_F(ThemeDrawing, RolesFromTheThemeAndFromOtherRoles) {
  // Small variants are 2 pixels below the role they derive from and the smallest 4 below, so 22
  // gives 20 and 18. They keep its face, and the bold roles add bold. Without a theme item the
  // role's own row counts, such as 7 for small push buttons.
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, std::string>> items;
    int16_t id;
    const char* face;
    int16_t size;
    uint8_t style;
  } const cases[] = {
      {"alert text is the application font in bold", {{5, "MS Sans Serif,9"}}, 107, "~MS Sans Serif", 9, 1},
      {"the application font itself", {{5, "MS Sans Serif,9"}}, 5, "~MS Sans Serif", 9, 0},
      {"alert text without a theme", {}, 107, "~Tahoma", 8, 1},
      {"bold small text from its own row", {}, 2, "~Tahoma", 8, 1},
      {"small text from the base font", {{0, "MS Sans Serif,22px"}}, 1, "~MS Sans Serif", 20, 0},
      {"bold small text from the base font", {{0, "MS Sans Serif,22px"}}, 2, "~MS Sans Serif", 20, 1},
      {"small push buttons from push buttons", {{105, "Tahoma,22px,italic"}}, 108, "~Tahoma", 20, 2},
      {"smallest push buttons", {{105, "Tahoma,22px"}}, 109, "~Tahoma", 18, 0},
      {"small push buttons from their row", {}, 108, "~Tahoma", 7, 0},
      {"window titles", {}, 104, "~Tahoma", 10, 1},
      {"utility window titles", {}, 106, "~Tahoma", 8, 1},
      {"a theme item of another role is not used", {{104, "MS Sans Serif,30px"}}, 150, "~Tahoma", 8, 0},
  };
  for (const Case& c : cases) {
    // A new theme for each case keeps an item of the case before from feeding a derived role.
    NewTheme();
    for (const auto& item : c.items) AddText(kThemeFontTag, item.first, item.second);
    const ThemeFont f = Get(c.id);
    EXPECT_EQ(f.face, c.face) << c.name;
    EXPECT_EQ(f.size, c.size) << c.name;
    EXPECT_EQ(f.style, c.style) << c.name;
  }
}

TEST_F(ThemeDrawing, TheMacLookHasItsOwnDefaults) {
  MacLook(true);
  struct Case {
    int16_t id;
    const char* face;
    int16_t size;
  } const cases[] = {{0, "~LucidaGrande", 13}, {5, "~LucidaGrande", 13}, {1, "~Helvetica", 11},
                     {100, "~Helvetica", 12},  {106, "~Helvetica", 10},  {150, "~Helvetica", 12}};
  // At 96 dpi, 13 points would come out as 17, so a result of 13 shows that these rows are in
  // pixels.
  theme_drawing_fixture::gResolution = 96;
  for (const Case& c : cases) {
    const ThemeFont f = Get(c.id);
    EXPECT_EQ(f.face, c.face) << c.id;
    EXPECT_EQ(f.size, c.size) << c.id;  // pixels, whatever the resolution
  }
}

TEST_F(ThemeDrawing, AJapaneseInterfaceReadsTheJapaneseDescription) {
  AddText(kThemeFontTag, 5, "Tahoma,9");
  AddText(kThemeFontTag, 5 + kThemeJapaneseFontOffset, "MS Sans Serif,14px");
  // The language is read on each call, so switching it changes the answer without selecting the
  // theme again.
  InterfaceLanguage = 5;
  EXPECT_EQ(Get(5).face, "~MS Sans Serif");
  EXPECT_EQ(Get(5).size, 14);
  InterfaceLanguage = 1;
  EXPECT_EQ(Get(5).face, "~Tahoma");
}

TEST_F(ThemeDrawing, ThemeFontsHaveFontNumbersOfTheirOwn) {
  AddText(kThemeFontTag, 150, "Tahoma,10px,bold");
  ASSERT_EQ(UseThemeFont(150), noErr);
  // Both numbers start at 0, so an alias that was not registered would fail the first check below.
  int16_t alias = 0, plain = 0;
  FontNumFromName("~Tahoma", &alias);
  FontNumFromName("Tahoma", &plain);
  EXPECT_NE(alias, 0);
  EXPECT_NE(alias, plain);
  EXPECT_EQ(port_->txFont, alias);
  EXPECT_EQ(port_->txSize, 10);
  EXPECT_EQ(port_->txFace, 1);
  // The alias is made once and reused.
  const int32_t count = FontCount();
  UseThemeFont(150);
  EXPECT_EQ(FontCount(), count);
}

// The starting values of Get come back unchanged, so a caller has to initialise its outputs before
// asking for an id that may not be a role.
TEST_F(ThemeDrawing, AnIdThatIsNoRoleLeavesTheOutputsAlone) {
  const ThemeFont f = Get(77);
  EXPECT_EQ(f.face, "");
  EXPECT_EQ(f.size, -1);
  EXPECT_EQ(f.style, 0xFF);
}

TEST_F(ThemeDrawing, BrokenDescriptionsNeitherCrashNorOverflow) {
  const std::string longFace(1000, 'F');
  const std::string cases[] = {
      longFace,
      longFace + ",9",
      "Tahoma," + std::string(1000, '9'),
      "Tahoma,-8",
      "Tahoma,-8px",
      "Tahoma,nan",
      "Tahoma,1e30",
      "Tahoma,8,???",
      "Tahoma,8," + std::string(1000, 'x'),
      ",,,;;;,",
      ";",
      "",
      "*,9",
      std::string(1000, ';'),
  };
  for (const std::string& description : cases) {
    const Resolved r = Resolve(description);
    // The length must be strictly below the buffer size, because the terminating zero needs a
    // place too.
    EXPECT_LT(r.face.size(), size_t(kThemeFontNameSize)) << description.substr(0, 40);
    // A size that is negative, not a number or far too large must still end up as something a font
    // can be set to.
    EXPECT_GT(r.size, 0) << description.substr(0, 40);
  }
  EXPECT_EQ(Resolve("Tahoma,-8").size, 12);  // a size that is no size keeps 12 points
  EXPECT_EQ(Resolve("Tahoma,8,???").style, 0);
  // A theme item longer than the limit is read in its first 1024 bytes.
  AddText(kThemeFontTag, 5, "Tahoma,9px," + std::string(3000, 'b'));
  EXPECT_EQ(Get(5).size, 9);
  AddText(kThemeFontTag, 0, std::string(3000, 'Z'));
  EXPECT_LT(Get(0).face.size(), size_t(kThemeFontNameSize));
}

}  // namespace theme_fonts_test

namespace theme_fonts_test {

// The faces themes name by default are drawn in Debian's fonts, through the
// program's replacement list, whatever the table's default font is.
TEST_F(ThemeDrawing, DefaultFacesReachInstalledFontsThroughTheReplacementList) {
  ResetFontTable();
  FontEntry first = theme_drawing_fixture::Face("Aardvark", 0x4201);
  FontEntry dejaVu = theme_drawing_fixture::Face("DejaVu Sans", 0x4202);
  FontEntry liberation = theme_drawing_fixture::Face("Liberation Sans", 0x4203);
  // Each face has its own ascent, which later tells which installed face an alias stands for.
  // Aardvark's 700 is expected in no case, so falling back to it would show.
  first.ascent = 700;
  dejaVu.ascent = 901;
  liberation.ascent = 905;
  for (const FontEntry* e : {&first, &dejaVu, &liberation}) AddFontEntry(e);
  // This reads the program's own replacement list from its data folder, so a change to that list
  // can change the results here.
  ASSERT_TRUE(LoadFontReplacementsFile((std::string(KORVALIN_FIXTURES) + "/../../data/Data/").c_str()));
  struct Case {
    const char* description;  // the theme's application font; none: the default
    bool macLook;
    const char* alias;
    int32_t ascent;
  } const cases[] = {
      {nullptr, false, "~Tahoma", 901},
      {nullptr, true, "~LucidaGrande", 901},
      {"Lucida Grande,12px", false, "~Lucida Grande", 901},
      {"MS Sans Serif,8", false, "~MS Sans Serif", 905},
  };
  for (const Case& c : cases) {
    // The new theme comes first, since it drops the look and the font items set for the case
    // before.
    NewTheme();
    MacLook(c.macLook);
    if (c.description) AddText(kThemeFontTag, 5, c.description);
    char face[kThemeFontNameSize] = "";
    // This call has to come before the lookup, because asking for the font is what registers its
    // alias. Size and style are not needed and may be null.
    GetThemeFont(GetCurrentThemeValues(), 5, face, nullptr, nullptr);
    EXPECT_STREQ(face, c.alias);
    // With the default switched off, an unknown name gives null and not the default font. The
    // switch is global, so it is reset before the check, which may leave the test.
    FontLookupNoDefault = true;
    const FontEntry* entry = GetFontEntryByName(face);
    FontLookupNoDefault = false;
    ASSERT_NE(entry, nullptr) << c.alias;
    EXPECT_EQ(entry->ascent, c.ascent) << c.alias;
    EXPECT_NE(entry->id, dejaVu.id);  // a number of its own
  }
}

}  // namespace theme_fonts_test
