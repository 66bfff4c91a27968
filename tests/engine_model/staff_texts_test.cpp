// Staff texts: the table and its deletions, the order after loading, the
// removal of a range of ticks, anchors across a change of bars, and plain
// texts measured in Liberation Serif.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine_model/model_fixture.h"
#include "tests/toolbox_graphics/fonts_test_support.h"
#include "toolbox/graphics/quickdraw.h"

namespace staff_texts_test {

// Exercises the table of texts that belongs to a staff: adding, copying, deleting, sorting,
// shifting and measuring. AddText fills a record and hands it to SetTexte, and Strings reads the
// remaining texts back in table order, which is how deletions and sorting are checked. The
// characters of a text live in a handle of their own, so copying or freeing the table has to deal
// with them as well. Texts that follow a note do so through the preserve and restore calls around
// a change of the score.
constexpr int32_t kQuarter = kTicksPerQuarter;

// Index -1 makes SetTexte add a record, and its index is returned. The record starts without an
// anchor object, marked by -1.
int AddText(Portee staff, int32_t start, int32_t end, const char* text, int32_t top = 0, int32_t bottom = 10) {
  TexteRecord r{};
  r.start = start;
  r.end = end;
  r.top = top;
  r.bottom = bottom;
  r.anchorObjet = -1;
  return SetTexte(staff, -1, &r, text);
}

// Copies the characters into strings, so the result stays valid when the table changes later.
std::vector<std::string> Strings(Portee staff) {
  std::vector<std::string> out;
  for (int i = 0; i < TexteCount(staff); ++i) out.emplace_back(TexteString(staff, i));
  return out;
}

TEST(StaffTexts, NewRecordsAreEmptyOwnedStrings) {
  ModelFixture f;
  Portee staff = f.Staff();
  int i = NewTexte(staff);
  ASSERT_EQ(i, 0);
  EXPECT_EQ(Textes(staff)[0].owner, -2);
  EXPECT_STREQ(TexteString(staff, 0), "");
  std::string given = "Dolce";
  ASSERT_TRUE(SetTexteString(staff, 0, given.c_str()));
  given[0] = 'X';  // the record keeps its own copy
  EXPECT_STREQ(TexteString(staff, 0), "Dolce");

  // A copy of the table owns copies of the characters.
  AddText(staff, kQuarter, 2 * kQuarter, "rit.");
  // The copied table belongs to the caller. It has to hold new character handles, because
  // FreePorteeTexts below releases those of the staff while the copy is still read.
  Handle copy = CopyTexteStrings(staff);
  ASSERT_NE(copy, nullptr);
  auto* records = reinterpret_cast<TexteRecord*>(*copy);
  EXPECT_NE(records[1].characters, Textes(staff)[1].characters);
  EXPECT_STREQ(*records[1].characters, "rit.");
  FreePorteeTexts(staff);
  EXPECT_EQ(TexteCount(staff), 0);
  EXPECT_STREQ(*records[1].characters, "rit.");
  // The character handles are stored inside the copied table, so they are released before the
  // table itself.
  for (int k = 0; k < 2; ++k) DisposeHandle(records[k].characters);
  DisposeHandle(copy);
}

// Each of the two bad deletions reports one message, and the message carries the index. A bad
// index makes SetTexteString return false and TexteString return an empty string, not null.
TEST(StaffTexts, BadIndexesAreReportedAndChangeNothing) {
  ModelFixture f;
  Portee staff = f.Staff();
  AddText(staff, 0, 10, "a");
  DeleteTexte(staff, 1);
  DeleteTexte(staff, -1);
  EXPECT_EQ(TexteCount(staff), 1);
  ASSERT_EQ(MessageCapture::Texts().size(), 2u);
  EXPECT_EQ(MessageCapture::Texts()[0], "BIG_BAD_ERROR NERTEXT 1");
  EXPECT_FALSE(SetTexteString(staff, 3, "x"));
  EXPECT_STREQ(TexteString(staff, 3), "");
}

// A text is marked when $ is directly followed by !, at any place. "$$!" matches from its second
// character, while "$ !" and "$x!" have something in between and stay.
TEST(StaffTexts, DeletionsByKindEmptinessAndMark) {
  ModelFixture f;
  Portee staff = f.Staff();
  const struct {
    const char* text;
    bool deleted;
  } marks[] = {
      {"$!", true},         {"keep $! here", true}, {"ends with $!", true}, {"$ !", false},
      {"!$", false},        {"$x!", false},         {"plain", false},       {"$$!", true},
  };
  for (const auto& m : marks) AddText(staff, 0, 10, m.text);
  DeleteMarkedTextes(&f.document);
  std::vector<std::string> kept;
  for (const auto& m : marks)
    if (!m.deleted) kept.emplace_back(m.text);
  EXPECT_EQ(Strings(staff), kept);

  FreePorteeTexts(staff);
  int lyric = AddText(staff, 0, 10, "la");
  // The kind is set in the table after the text was added, since AddText leaves it at its zero
  // value.
  Textes(staff)[lyric].lineKind = kTexteLyric1;
  AddText(staff, 0, 10, "");
  AddText(staff, 0, 10, "word");
  EXPECT_EQ(CountLyricTextes(staff), 1);
  DeleteEmptyTextes(staff);
  EXPECT_EQ(Strings(staff), (std::vector<std::string>{"la", "word"}));
  DeleteTextesOfKind(staff, kTexteLyric1);
  EXPECT_EQ(Strings(staff), (std::vector<std::string>{"word"}));
}

// The start decides first, so "later" goes last although its top is the smallest. The two texts
// with equal start, top and bottom keep the order in which they were added.
TEST(StaffTexts, SortedByStartThenTopThenBottom) {
  ModelFixture f;
  Portee staff = f.Staff();
  AddText(staff, 500, 900, "later", 0, 10);
  AddText(staff, 100, 900, "low", 30, 40);
  AddText(staff, 100, 900, "tall", 10, 50);
  AddText(staff, 100, 900, "short", 10, 20);
  AddText(staff, 100, 900, "short again", 10, 20);
  SortTextes(staff);
  EXPECT_EQ(Strings(staff), (std::vector<std::string>{"short", "short again", "tall", "low", "later"}));
}

// Removes the ticks from 40320 up to but not including 80640. A text that starts in this range is
// deleted, one that starts at 80640 or later moves back by 40320, so 90000 becomes 49680. A text
// that starts before the range keeps both ends, even when it reaches into it.
TEST(StaffTexts, RemovingTicksDeletesMovesOrKeeps) {
  ModelFixture f;
  Portee staff = f.Staff();
  const struct {
    int32_t start, end;
    const char* text;
    bool kept;
    int32_t newStart, newEnd;
  } cases[] = {
      {40320, 50000, "at the cut", false, 0, 0},
      {80640, 90000, "at its end", true, 40320, 49680},
      {0, 60000, "across", true, 0, 60000},
      {60000, 70000, "inside", false, 0, 0},
      {80639, 80700, "just inside", false, 0, 0},
      {200000, 210000, "after", true, 159680, 169680},
  };
  for (const auto& c : cases) AddText(staff, c.start, c.end, c.text);
  ShiftTextes(staff, 40320, 80640);
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    if (!c.kept) continue;
    expected.emplace_back(c.text);
    // The kept texts stay in their order, so the number collected so far gives the table index of
    // this one.
    int i = static_cast<int>(expected.size()) - 1;
    EXPECT_EQ(Textes(staff)[i].start, c.newStart) << c.text;
    EXPECT_EQ(Textes(staff)[i].end, c.newEnd) << c.text;
  }
  EXPECT_EQ(Strings(staff), expected);
}

// Before the change each plain text is tied to an object with its distance in ticks: "between"
// starts at 90720, which is 10080 after the note at 80640. The filler pushes the notes back by two
// quarters, and the restore call places the texts by the new note starts.
TEST(StaffTexts, PlainTextsKeepTheirDistanceFromTheirObjectThroughAChange) {
  ModelFixture f;
  f.Bars({{4, 4}, {4, 4}, {4, 4}});
  Portee staff = f.Staff();
  for (int i = 0; i < 4; ++i) {
    PorteeObjet o = ModelFixture::Note(60 + i, kQuarter);
    ASSERT_GE(AddObjet(staff, &o, i * kQuarter), 0);
  }
  int onNote = AddText(staff, kQuarter, kQuarter + 3000, "on");
  int between = AddText(staff, 2 * kQuarter + 10080, 3 * kQuarter, "between");
  // A lyric text keeps its own anchor and is left to the lyric snapshots.
  int lyric = AddText(staff, 0, 100, "la");
  Textes(staff)[lyric].lineKind = kTexteLyric1;

  // This has to come before the filler is inserted, because the distances are measured against the
  // old note starts.
  PreserveObjetsPartitionAvantChangement(f.score);
  EXPECT_EQ(Textes(staff)[between].anchorOffset, 10080);
  EXPECT_EQ(Textes(staff)[lyric].anchorObjet, -1);
  ASSERT_TRUE(InsertFillerObjets(staff, 0, 1, 2 * kQuarter));
  RestaureObjetsPartitionApresChangement(f.score);

  EXPECT_EQ(Textes(staff)[onNote].start, 3 * kQuarter);
  // The end moves with the start, so the length of 3000 ticks is kept.
  EXPECT_EQ(Textes(staff)[onNote].end, 3 * kQuarter + 3000);
  EXPECT_EQ(Textes(staff)[between].start, 4 * kQuarter + 10080);
  EXPECT_EQ(Textes(staff)[between].end, 5 * kQuarter);
  EXPECT_EQ(Textes(staff)[lyric].start, 0);
}

// The band is 14 high, from 30 to 44, with a font size of 10.
TEST(StaffTexts, ImportedTextsTakeTheDefaultTextFont) {
  ModelFixture f;
  Portee staff = f.Staff();
  int i = AddImportedText(staff, kTexteLyric1, 30, 100, 200, "karaoke");
  ASSERT_EQ(i, 0);
  const TexteRecord& r = Textes(staff)[0];
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.bottom, 44);
  EXPECT_EQ(r.lineKind, kTexteLyric1);
  EXPECT_EQ(r.font.style, kStyleFromLine);
  EXPECT_EQ(r.font.size, 10);
  EXPECT_STREQ(TexteString(staff, 0), "karaoke");
}

constexpr char kLiberationSerifFile[] = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";

// Gives each test an offscreen port as the current one, set to font 3 and size 9, so that a change
// left behind by the measuring can be noticed.
class MeasuredTexts : public FontTableTest {
 protected:
  void SetUp() override {
    FontTableTest::SetUp();
    world_ = NewGWorld(100, 100, 24);
    ASSERT_NE(world_, nullptr);
    SetPort(world_);
    TextFont(3);
    TextSize(9);
  }
  void TearDown() override {
    // The port is cleared first, so the current port never points to a disposed world.
    SetPort(nullptr);
    DisposeGWorld(world_);
    FontTableTest::TearDown();
  }
  GWorldPtr world_ = nullptr;
};

TEST_F(MeasuredTexts, SpanAndBandComeFromLiberationSerif) {
  // This number is above the int16_t range and becomes -7935 when cast, so the comparison with the
  // stored font needs the same cast.
  constexpr uint16_t kTimes = 0xE101;
  if (!AddFileFont("Liberation Serif", kLiberationSerifFile, kTimes)) GTEST_SKIP() << "fonts-liberation is missing";
  ModelFixture f;
  Portee staff = f.Staff();
  // "Hiwg" advances 1479 + 569 + 1479 + 1024 of 2048 units; ascent 891 per
  // 1000 (the font's own tables).
  const double width = (1479 + 569 + 1479 + 1024) * 100.0 / 2048;
  const struct {
    const char* text;
    int margin;
  } cases[] = {{"Hiwg", 4}, {"Hiwg$X", 4 + 2 * (72 / 4)}};
  for (const auto& c : cases) {
    int i = NewTexteAt(staff, c.text, static_cast<int16_t>(kTimes), 100, 0, 1000, 30, 7.9);
    ASSERT_GE(i, 0);
    const TexteRecord& r = Textes(staff)[i];
    double measured = (r.end - r.start) / 1008.0 - c.margin;  // 1008 ticks a point at 72 dpi
    // The width counts the four letters of "Hiwg" only, so the text with "$X" is checked by its
    // band and not by its length.
    if (c.margin == 4) { EXPECT_NEAR(measured, width, 1.0) << c.text; }
    EXPECT_EQ(r.start, 1000);
    EXPECT_EQ(r.top, 30);
    // The integer division gives 89, so the bottoms are 30 + 89 + 4 = 123 and 30 + 89 + 40 = 159.
    EXPECT_EQ(r.bottom, 30 + 891 * 100 / 1000 + c.margin) << c.text;
    EXPECT_EQ(r.lineKind, kTextePlain);
    EXPECT_EQ(r.font.font, static_cast<int16_t>(kTimes));
    EXPECT_EQ(r.font.size, 100);
    // The 7.9 passed in is cut to 7, not rounded.
    EXPECT_EQ(r.extraValue, 7);
    EXPECT_EQ(r.owner, 0);
  }
  // The caller's port keeps its font.
  EXPECT_EQ(GetPort()->txFont, 3);
  EXPECT_EQ(GetPort()->txSize, 9);
}

}  // namespace staff_texts_test
