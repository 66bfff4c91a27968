// The Setup.txt language of themes: commands hidden in comments, arguments
// taken from the following lines, the records stored under each tag and id,
// the commands that make the load fail, and broken files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "toolbox/appearance/theme_setup.h"

namespace theme_setup_test {

// Feeds short Setup.txt texts to ReadThemeSetup through an in-memory stream and checks the records
// that end up in the collection. Each test calls Parse, looks at the ok flag and at items by tag
// and id through the small readers below, and then releases the collection, which Parsed hands
// over to it. A false ok does not mean an empty collection: what was stored before the failing
// command is still there and is checked too. Ids and values are mostly spelled out as numbers, so
// a change in the stored format shows up as a failure here.
struct Parsed {
  bool ok;
  ThemeValues values;
};

// The stream is opened with text.size() as its length, so the added zero byte stays outside it
// while zero bytes inside the text are read as part of the file. The caller must release the
// returned collection, also when ok is false.
Parsed Parse(const std::string& text, bool japanese = false) {
  std::vector<char> bytes(text.begin(), text.end());
  bytes.push_back(0);
  FILE* file = fmemopen(bytes.data(), text.size(), "r");
  ThemeValues values = NewCollection();
  const bool ok = ReadThemeSetup(file, "Test", values, japanese);
  std::fclose(file);
  return Parsed{ok, values};
}

// With no data pointer the call only looks the item up; the size it reports is dropped.
bool Has(ThemeValues values, int32_t tag, int32_t id) {
  Size size = 0;
  return GetCollectionItem(values, tag, id, &size, nullptr) == noErr;
}

// The first call fetches the size so that the buffer fits before the second call copies into it. A
// missing item and an item of no bytes both come back empty; Has tells them apart.
std::vector<uint8_t> Item(ThemeValues values, int32_t tag, int32_t id) {
  Size size = 0;
  if (GetCollectionItem(values, tag, id, &size, nullptr) != noErr) return {};
  std::vector<uint8_t> data(static_cast<size_t>(size));
  GetCollectionItem(values, tag, id, &size, data.data());
  return data;
}

// Keeps a stored terminating zero as part of the string, so a comparison shows whether the record
// has one.
std::string Text(ThemeValues values, int32_t tag, int32_t id) {
  const std::vector<uint8_t> data = Item(values, tag, id);
  return std::string(data.begin(), data.end());
}

// The bytes are copied straight over a T, so the item must have exactly its size. Otherwise the
// test is marked as failed but goes on with a zeroed record.
template <typename T>
T Record(ThemeValues values, int32_t tag, int32_t id) {
  T record{};
  const std::vector<uint8_t> data = Item(values, tag, id);
  EXPECT_EQ(data.size(), sizeof record) << "tag " << tag << " id " << id;
  if (data.size() == sizeof record) std::memcpy(&record, data.data(), sizeof record);
  return record;
}

// Accepts values stored in one byte as well as in two; a single byte is taken as unsigned. The
// result -999, which no test here expects, stands for a missing item or another size.
int16_t Word16(ThemeValues values, int32_t id) {
  const std::vector<uint8_t> data = Item(values, kThemeValueTag, id);
  int16_t value = -999;
  if (data.size() == 2) std::memcpy(&value, data.data(), 2);
  if (data.size() == 1) value = data[0];
  return value;
}

struct FontCase {
  const char* text;
  bool stored;
};

TEST(ThemeSetup, CommandsHiddenInCommentsAndComments) {
  // The tilde right after the hash makes a comment line a command, with or without a space behind
  // it. The last row shows that leading blanks, empty lines and lower case do not matter. A line
  // skipped as a comment is not an error, so ok is true in every row.
  const FontCase cases[] = {
      {"#~FONT SYSTEM Arial,12\n", true},
      {"#~ FONT SYSTEM Arial,12\n", true},
      {"# FONT SYSTEM Arial,12\n", false},
      {"#FONT SYSTEM Arial,12\n", false},
      {"   \n\n  font system Arial,12\n", true},
  };
  for (const FontCase& c : cases) {
    const Parsed p = Parse(c.text);
    EXPECT_TRUE(p.ok) << c.text;
    EXPECT_EQ(Has(p.values, kThemeFontTag, 5), c.stored) << c.text;
    if (c.stored) {
      EXPECT_EQ(Text(p.values, kThemeFontTag, 5), "Arial,12") << c.text;
    }
    ReleaseCollection(p.values);
  }
}

TEST(ThemeSetup, SwitchesAndNumbers) {
  struct Case {
    const char* text;
    int32_t id;
    int16_t value;
    size_t size;
  };
  // A switch is on for the exact word 1, so "yes" and "01" both store 0. Words after the argument
  // are ignored, and a word that is no number counts as 0. In the 16-bit case 70000 - 65536 =
  // 4464. The file with just an empty line still has the antialias value 1, so that one is stored
  // without any command.
  const Case cases[] = {
      {"DRAWBYHAND 1\n", kThemeDrawByHandValue, 1, 1},
      {"DRAWBYHAND yes\n", kThemeDrawByHandValue, 0, 1},
      {"DRAWBYHAND 01\n", kThemeDrawByHandValue, 0, 1},
      {"ALLOWUNDERMOUSE 1 and a comment\n", kThemeUnderMouseValue, 1, 1},
      {"NBFLASHESMENU 3\n", kThemeMenuFlashesValue, 3, 2},
      {"CHILDMENUDELAY -20\n", kThemeChildMenuDelayValue, -20, 2},
      {"CHILDMENUDELAY abc\n", kThemeChildMenuDelayValue, 0, 2},
      // A 16-bit field keeps the low 16 bits of a larger number.
      {"CHILDMENUDELAY 70000\n", kThemeChildMenuDelayValue, 4464, 2},
      {"BACKGROUNDTYPE stretch\n", kThemeBackgroundTypeValue, 1, 2},
      {"BACKGROUNDTYPE MOSAIC\n", kThemeBackgroundTypeValue, 0, 2},
      {"\n", kThemeFontAntialiasValue, 1, 2},
      {"NOSTEMFONTANTIALIAS\n", kThemeFontAntialiasValue, 0, 2},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.text);
    EXPECT_TRUE(p.ok) << c.text;
    // Word16 reads both widths alike, so the stored width needs its own check.
    EXPECT_EQ(Item(p.values, kThemeValueTag, c.id).size(), c.size) << c.text;
    EXPECT_EQ(Word16(p.values, c.id), c.value) << c.text;
    ReleaseCollection(p.values);
  }
}

TEST(ThemeSetup, MarginsTakeTheirOrderAndTheNextLines) {
  // The second text spreads the four numbers over several lines with an empty one between them;
  // reading goes on until the fourth number, and the rest of that line is dropped.
  const char* texts[] = {"MARGIN PUSHBUTTON 1 2 3 4\n", "MARGIN pushbutton\n1 2\n\n3\n4 ignored\n",
                         "#~ MARGIN PUSHBUTTON 1 2 3 4 # comment\n"};
  for (const char* text : texts) {
    const Parsed p = Parse(text);
    EXPECT_TRUE(p.ok) << text;
    // The command gives left, top, right, bottom, while the record starts with top: 1 2 3 4
    // becomes top 2, left 1, bottom 4, right 3.
    const auto insets = Record<ThemeFrameInsets>(p.values, kThemeInsetsTag, 1004);
    EXPECT_EQ(insets.top, 2) << text;
    EXPECT_EQ(insets.left, 1) << text;
    EXPECT_EQ(insets.bottom, 4) << text;
    EXPECT_EQ(insets.right, 3) << text;
    EXPECT_EQ(insets.shadowV, 0) << text;
    ReleaseCollection(p.values);
  }
  const Parsed extra = Parse("EXTRAMARGIN POPUPARROW 5 6 7 8\nMARGIN FOCUS 1 1 1 1\n");
  // The same argument order fills a plain Rect under a tag of its own: 5 6 7 8 becomes top 6, left
  // 5, bottom 8, right 7.
  const Rect r = Record<Rect>(extra.values, kThemeExtraMarginTag, 1);
  EXPECT_EQ(r.top, 6);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.bottom, 8);
  EXPECT_EQ(r.right, 7);
  EXPECT_TRUE(Has(extra.values, kThemeInsetsTag, 1002));
  ReleaseCollection(extra.values);
}

TEST(ThemeSetup, WindowEffectsAndShadowsByClass) {
  // The arguments are class, opening effect and duration, closing effect and duration,
  // transparency, and an optional extra number. The second line leaves the extra out and is
  // followed by another command, which must not be swallowed as its value.
  const Parsed p = Parse(
      "WINDOWEFFECT MODALWINDOW FADE 10 FROMTOP 20 30 5\n"
      "WINDOWEFFECT ALERTWINDOW FROMBOTRIGHT 1 NONE 2 3\n"
      "CHILDMENUDELAY 9\n"
      "WINDOWEFFECT SOMETHING FROMLEFT 1 bogus 2 3\n"
      "WINDOWSHADOW DOCUMENTWINDOW 1 2 3 4 5 FF8000\n"
      "WINDOWSHADOW MODALWINDOW 1 2 3 4 5 000010\n");
  ASSERT_TRUE(p.ok);
  // One MODALWINDOW line stores the same record under two ids.
  for (int32_t id : {103, 104}) {
    const auto t = Record<WindowTransition>(p.values, kThemeTransitionTag, id);
    EXPECT_EQ(int32_t{t.openEffect}, 7);
    EXPECT_EQ(t.openDuration, 10);
    EXPECT_EQ(int32_t{t.closeEffect}, 1);
    EXPECT_EQ(t.closeDuration, 20);
    EXPECT_EQ(t.transparency, 30);
    EXPECT_EQ(t.extra, 5);
  }
  for (int32_t id : {101, 102}) {
    const auto t = Record<WindowTransition>(p.values, kThemeTransitionTag, id);
    EXPECT_EQ(int32_t{t.openEffect}, 6);
    EXPECT_EQ(int32_t{t.closeEffect}, 0);
    EXPECT_EQ(t.transparency, 3);
    EXPECT_EQ(t.extra, 0);  // optional within its line
  }
  // The optional value did not take the next line's word.
  EXPECT_EQ(Word16(p.values, kThemeChildMenuDelayValue), 9);
  // An unknown class does not fail the load but is stored under id -1, and the unknown effect name
  // "bogus" becomes 0.
  const auto other = Record<WindowTransition>(p.values, kThemeTransitionTag, -1);
  EXPECT_EQ(int32_t{other.openEffect}, 2);
  EXPECT_EQ(int32_t{other.closeEffect}, 0);
  const auto shadow = Record<WindowShadow>(p.values, kThemeShadowTag, 106);
  EXPECT_EQ(shadow.values[0], 1);
  EXPECT_EQ(shadow.values[4], 5);
  // Each pair of hex digits becomes the high byte of a 16-bit colour component: FF gives 0xFF00
  // and 80 gives 0x8000.
  EXPECT_EQ(shadow.color.red, 0xFF00);
  EXPECT_EQ(shadow.color.green, 0x8000);
  EXPECT_EQ(shadow.color.blue, 0);
  EXPECT_TRUE(Has(p.values, kThemeShadowTag, 104));
  EXPECT_FALSE(Has(p.values, kThemeShadowTag, 107));
  ReleaseCollection(p.values);
}

TEST(ThemeSetup, EffectsAndTheirDisplays) {
  struct Case {
    const char* effect;
    int32_t id;
  };
  // The id is element * 256 + state, so STATICTEXT DEFAULT is 127 * 256 + 5 = 32517. TABFRONT and
  // TABBACK share element 1000 and differ in the state: INACTIVE is 4 for the front tab and 2 for
  // the back one.
  const Case cases[] = {
      {"EFFECT PUSHBUTTON ACTIVE", 0 * 256 + 1},   {"EFFECT STATICTEXT DEFAULT", 127 * 256 + 5},
      {"EFFECT TABFRONT INACTIVE", 1000 * 256 + 4}, {"EFFECT TABBACK INACTIVE", 1000 * 256 + 2},
      {"EFFECT TABBACK PRESSED", 1000 * 256 + 1},   {"EFFECT MENUITEM UNDERMOUSE", 1004 * 256 + 4},
      {"EFFECT MENUTITLE SELECTED", 1003 * 256 + 1}, {"EFFECT WINDOWTITLE INACTIVE", 1002 * 256 + 0},
  };
  for (const Case& c : cases) {
    // DISPLAY lines name no effect; they add to the one opened by the EFFECT line before them. The
    // arguments are colour, horizontal and vertical offset, so "1 2" gives h 1 and v 2.
    const Parsed p = Parse(std::string(c.effect) + "\nDISPLAY 102030 1 2\nDISPLAY FFFFFF -1 -3\n");
    EXPECT_TRUE(p.ok) << c.effect;
    const auto e = Record<ThemeTextEffect>(p.values, kThemeTextEffectTag, c.id);
    EXPECT_EQ(e.count, 2) << c.effect;
    EXPECT_EQ(e.displays[0].color.red, 0x1000) << c.effect;
    EXPECT_EQ(e.displays[0].color.blue, 0x3000) << c.effect;
    EXPECT_EQ(e.displays[0].offset.v, 2) << c.effect;
    EXPECT_EQ(e.displays[0].offset.h, 1) << c.effect;
    EXPECT_EQ(e.displays[1].offset.v, -3) << c.effect;
    EXPECT_EQ(e.displays[2].color.red, 0) << c.effect;
    EXPECT_EQ(CountCollectionItems(p.values), 2) << c.effect;  // with 'tval' 4
    ReleaseCollection(p.values);
  }
}

TEST(ThemeSetup, FailingCommandsKeepWhatCameBefore) {
  // Each text has one command that fails, followed by NBFLASHESMENU. Reading must stop at the
  // failure, so the menu flashes value may not appear, while the CHILDMENUDELAY put in front by
  // the loop must survive.
  const char* cases[] = {
      "EFFECT PUSHBUTTON ACTIVE\nDISPLAY 1 0 0\nDISPLAY 2 0 0\nDISPLAY 3 0 0\nDISPLAY 4 0 0\n"
      "DISPLAY 5 0 0\nDISPLAY 6 0 0\nNBFLASHESMENU 3\n",
      "BACKGROUNDTYPE TILE\nNBFLASHESMENU 3\n",
      "MARGIN WINDOW 1 2 3 4\nNBFLASHESMENU 3\n",
      "EXTRAMARGIN BUTTON 1 2 3 4\nNBFLASHESMENU 3\n",
      "FONT NOTHING Arial,12\nNBFLASHESMENU 3\n",
      "EFFECT BUTTON ACTIVE\nNBFLASHESMENU 3\n",
      "EFFECT PUSHBUTTON HOVER\nNBFLASHESMENU 3\n",
  };
  for (const char* text : cases) {
    const Parsed p = Parse(std::string("CHILDMENUDELAY 7\n") + text);
    EXPECT_FALSE(p.ok) << text;
    EXPECT_EQ(Word16(p.values, kThemeChildMenuDelayValue), 7) << text;
    EXPECT_FALSE(Has(p.values, kThemeValueTag, kThemeMenuFlashesValue)) << text;
    ReleaseCollection(p.values);
  }
  // The sixth display failed; the record of five stays.
  const Parsed p = Parse(cases[0]);
  // PUSHBUTTON ACTIVE has the id 0 * 256 + 1 = 1.
  EXPECT_EQ(Record<ThemeTextEffect>(p.values, kThemeTextEffectTag, 1).count, 5);
  ReleaseCollection(p.values);
}

TEST(ThemeSetup, InformationSettingsAndUnknownCommands) {
  // None of these lines may end the load, neither the unknown command nor the unknown setting; the
  // last command proves that reading got that far.
  const Parsed p = Parse(
      "VERSION english 1.0 of the theme\nCOMMENT\nFRENCH some text\n"
      "FROBNICATE 12 13\nSETTING TITLETOPOFFSET 4 rest\nSETTING NOTHING 5\n"
      "KNOBARROWSHAPE A 1 2 3 4\nKNOBSHADOW 1\n2\nKNOBARROWCOLOR FF0000\nTHEMEGLOBALCOLOR X\n"
      "THEMEBMP  my theme.png\r\nBACKGROUNDPICTURE back.bmp\nNBFLASHESMENU 2\n");
  ASSERT_TRUE(p.ok);
  // Settings and file names are stored with their terminating zero, hence the length 2 for "4".
  // The font texts in the other tests have none.
  EXPECT_EQ(Text(p.values, kThemeSettingTag, 0), std::string("4", 2));
  EXPECT_FALSE(Has(p.values, kThemeSettingTag, 1));
  // Twelve characters and the zero: the blanks before the name and the carriage return are gone,
  // the blank inside it is kept.
  EXPECT_EQ(Text(p.values, kThemeStringTag, 0), std::string("my theme.png", 13));
  EXPECT_EQ(Text(p.values, kThemeStringTag, 1), std::string("back.bmp", 9));
  EXPECT_EQ(Word16(p.values, kThemeMenuFlashesValue), 2);
  ReleaseCollection(p.values);
}

TEST(ThemeSetup, JapaneseInterfaceFonts) {
  const char* text = "FONT MENUITEM Tahoma,8,bold\nJPFONT MENUITEM MS Gothic,9\nFONT SYSTEM *x,1;Arial,9px\n";
  const Parsed jp = Parse(text, true);
  ASSERT_TRUE(jp.ok);
  EXPECT_EQ(Text(jp.values, kThemeFontTag, 101), "Tahoma,8,bold");
  // With the Japanese flag the font at 101 + 152 = 253 is derived from the FONT line with its size
  // times 1.25, so 8 becomes 10, and the JPFONT line does not replace it.
  const std::string derived = Text(jp.values, kThemeFontTag, 253);
  float size = 0;
  char face[64] = "", style[64] = "";
  // The width 63 leaves room for the terminating zero in the 64-byte arrays. The size is read as a
  // number so that its count of decimals does not matter.
  ASSERT_EQ(std::sscanf(derived.c_str(), "%63[^,],%f,%63[^\n]", face, &size, style), 3) << derived;
  EXPECT_STREQ(face, "Tahoma");
  EXPECT_FLOAT_EQ(size, 10.0f);
  EXPECT_STREQ(style, "bold ");
  // The part up to the semicolon is left out, 9px grows to 11.25px, and "std" fills in for the
  // style that was not given.
  EXPECT_EQ(Text(jp.values, kThemeFontTag, 5 + 152), "Arial,11.250000px,std");
  ReleaseCollection(jp.values);

  const Parsed plain = Parse(text, false);
  // Without the flag the JPFONT text is stored under 253 as it stands.
  EXPECT_EQ(Text(plain.values, kThemeFontTag, 253), "MS Gothic,9");
  EXPECT_EQ(Text(plain.values, kThemeFontTag, 101), "Tahoma,8,bold");
  ReleaseCollection(plain.values);
}

TEST(ThemeSetup, BrokenFiles) {
  std::string longLine = "COMMENT english " + std::string(10000, 'x') + "\nNBFLASHESMENU 4\n";
  std::string longWord = std::string(10000, 'y') + "\nCHILDMENUDELAY 6\n";
  std::string binary;
  for (int i = 0; i < 256; ++i) binary += char(i);
  binary += "\nNBFLASHESMENU 4\n";
  struct Case {
    std::string text;
    bool ok;
  };
  // Arguments cut off by the end of the file are tolerated, except for FONT. File names with a
  // directory or ".." leave no string behind, yet the load succeeds. The last text is built with
  // its length, 26, because it has a zero byte in the middle.
  const Case cases[] = {
      {longLine, true},
      {longWord, true},
      {binary, true},
      {"MARGIN PUSHBUTTON 1 2", true},
      {"WINDOWEFFECT", true},
      {"FONT", false},
      {"EFFECT PUSHBUTTON ACTIVE\nDISPLAY", true},
      {"#~", true},
      {"THEMEBMP ../../etc/passwd\nBACKGROUNDBMP sub/back.png\nTHEMEPICTURE ..\n", true},
      {std::string("SETTING TITLETOPOFFSET 1\0\n", 26), true},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.text);
    EXPECT_EQ(p.ok, c.ok) << c.text.substr(0, 40);
    EXPECT_FALSE(Has(p.values, kThemeStringTag, 0));
    EXPECT_FALSE(Has(p.values, kThemeStringTag, 1));
    ReleaseCollection(p.values);
  }
  // The loop has released its collections, so the two long texts are parsed again to show that the
  // command after 10000 characters is still found.
  const Parsed afterLine = Parse(longLine), afterWord = Parse(longWord);
  EXPECT_EQ(Word16(afterLine.values, kThemeMenuFlashesValue), 4);
  EXPECT_EQ(Word16(afterWord.values, kThemeChildMenuDelayValue), 6);
  ReleaseCollection(afterLine.values);
  ReleaseCollection(afterWord.values);
}

}  // namespace theme_setup_test
