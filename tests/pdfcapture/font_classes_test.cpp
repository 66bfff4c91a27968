// Font classification: the class look-ups and their precedence, the class
// the user is shown, moving fonts between classes (the user's list files
// rewritten), the classification of a document's fonts (lists, the share
// of characters on staves, metronome-and-dynamics fonts, fonts whose
// characters are control codes), the font predicates and the document type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/fonts/font_classes.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "pdfcapture/pages/graphic_objects.h"
#include "pdfcapture/identification/symbol_codes.h"
#include "pdfcapture/fonts/text_font_database.h"
#include "pdfcapture/fonts/type3_font.h"
#include "tests/pdfcapture/font_classes_test_support.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/progress.h"
#include "toolbox/graphics/fonts.h"

namespace font_classes_test {

using namespace font_class_test;

// What the services saw.
struct Seen {
  // Each entry joins the two arguments of a tag call as list|text, for example "type3
  // TEXT.txt|Plain-Roman", in call order.
  std::vector<std::string> tags;
  std::vector<int16_t> phases;
  bool stop = false;
};
// The hooks are plain functions without a context argument, so what they record has to live at
// namespace scope. SetUp replaces it with a fresh Seen.
Seen gSeen;

void RecordTag(const char* list, const char* text) { gSeen.tags.push_back(std::string(list) + "|" + text); }
void RecordPhase(int16_t, int16_t phase, const char*) { gSeen.phases.push_back(phase); }
bool Stop() { return gSeen.stop; }
// Staves fill the top half of every page.
bool TopHalfIsStaff(const RecPage*, float, float y) { return y < 50; }

// Tests fill this by position, as in {font, glyph, 80, 3}, so the order of the fields matters.
// Under TopHalfIsStaff the default y of 10 lies on a staff and the 80 used by the tests lies off
// it.
struct Char {
  int32_t font;
  int32_t code;
  float y = 10;
  int32_t forcedTextChar = 0;
  // Zero makes AddPage substitute 'A' + code.
  int32_t unicode = 0;
  uint8_t isSystemFont = 0;
};

class FontClassTest : public FontClassFolders {
 protected:
  void SetUp() override {
    // The base fixture has to run first: it installs the headless hooks, so the copy saved next
    // holds those. TearDown undoes the two layers in reverse order.
    FontClassFolders::SetUp();
    savedObjects_ = gCaptureHooks;
    ui_.ops.ShowPhaseLine = RecordPhase;
    ui_.ops.StopRequested = Stop;
    ResetProgressPhase();
    gSeen = Seen();
    gCaptureHooks.TagDocument = RecordTag;
    // Some tests teach glyphs to the text-font databases. Dropping them here and again in TearDown
    // keeps a glyph learnt as 'Q' in one test from being recognised in another.
    ForgetTextFontDatabases();
    document = NewRecognisedDocument(nullptr, {});
    ASSERT_NE(document, nullptr);
  }
  void TearDown() override {
    // The document's lists own their entries.
    FreeClassList(&document->userMusicalFonts);
    FreeClassList(&document->userTextFonts);
    FreeClassList(&document->userOcrTextFonts);
    FreeClassList(&document->userGraphicFonts);
    // Comes after the lists, which are reached through the document's own fields.
    FreeRecognisedDocument(document);
    ForgetTextFontDatabases();
    gCaptureHooks = savedObjects_;
    FontClassFolders::TearDown();
  }

  int32_t AddFont(const char* name, int32_t kind = kFontType3) {
    // The returned index is how the tests address the font; a negative one means that creation
    // failed.
    const int16_t font = CreateFont(document, nullptr, name, nullptr, kind, true);
    EXPECT_GE(font, 0);
    return font;
  }
  // A Type 3 glyph identified as `code` (determined, so identification
  // leaves it alone); its text character is the code too unless given.
  int32_t AddGlyph(int32_t font, int32_t code, int32_t textChar = -1, bool determined = true) {
    RecFont* record = GetFontRecord(document, font);
    Handle outline = NewGlyphOutline();
    const float move[] = {0, 0};
    // The counter keeps the shapes apart: the first glyph's line is (1, 3), the second's (2, 3).
    // Two glyphs of a test therefore can't pass for the same outline.
    const float line[] = {static_cast<float>(++outlines_), 3};
    PutOutlineOp(outline, GlyphOp::RMOVETO, move, 2);
    PutOutlineOp(outline, GlyphOp::RLINETO, line, 2);
    PutOutlineEnd(outline);
    const int32_t glyph = StoreType3Glyph(record->type3Manager, &outline, code, nullptr);
    EXPECT_GE(glyph, 0);
    Type3Glyph* g = GetType3Glyph(record->type3Manager, glyph);
    g->info.symbolCode = code;
    // The default of -1 copies the code. An explicit 0 is kept and leaves the glyph without a text
    // character, which the look-up order tests depend on.
    g->info.textChar = static_cast<uint16_t>(textChar >= 0 ? textChar : code);
    g->info.determined = determined ? 1 : 0;
    return glyph;
  }
  // Gives a reference into the stored glyph, so a test can set a field through it as well as read
  // one.
  GlyphInfo& Info(int32_t font, int32_t glyph) {
    return GetType3Glyph(GetFontRecord(document, font)->type3Manager, glyph)->info;
  }
  // A page of characters; a Type 3 character's code is its glyph number.
  void AddPage(const std::vector<Char>& chars) {
    RecPage page;
    std::memset(&page, 0, sizeof page);
    // The count before the append is the index the new page will have: 0 for the first page, 1 for
    // the second.
    page.pageIndex = static_cast<int32_t>(CountPageRecords(document->pages));
    page.document = document;
    // A height of 100 puts the limit of 50 in TopHalfIsStaff at mid-page.
    page.pageWidth = page.pageHeight = 100;
    page.objects = NewHandle(0);
    for (const Char& c : chars) {
      PDFObject object;
      std::memset(&object, 0, sizeof object);
      object.kind = PDF_CHAR;
      object.enabled = 1;
      object.x = 10;
      object.y = c.y;
      object.character.fontIndex = static_cast<int16_t>(c.font);
      object.character.charCode = c.code;
      // A Type 3 character keeps its own code as its Unicode value.
      object.character.unicode = c.unicode ? c.unicode : 'A' + c.code;
      object.character.forcedTextChar = c.forcedTextChar;
      object.character.isSystemFont = c.isSystemFont;
      const RecFont* record = GetFontRecord(document, c.font);
      // System-font text isn't a Type 3 glyph even when its font index names a Type 3 font;
      // StaffShare builds such a character. The test on record covers an index that has no font.
      object.character.isType3Glyph = !c.isSystemFont && record && record->fontKind == kFontType3;
      ASSERT_EQ(PtrAndHand(&object, page.objects, sizeof object), noErr);
      // Has to keep step with the records appended to the objects handle.
      ++page.objectCount;
    }
    if (!document->pages) document->pages = NewHandle(0);
    // Appends a byte copy of the local page. The copy carries the objects handle into the
    // document, so the handle must not be disposed of here.
    ASSERT_EQ(PtrAndHand(&page, document->pages, sizeof page), noErr);
  }
  bool Classify(bool* found) { return ClassifyDocumentFonts(document, found); }

  PDFDocument* document = nullptr;

 private:
  CaptureHooks savedObjects_{};
  TestInterface ui_;
  int outlines_ = 0;
};

// ---- Look-ups ----

class ClassLookups : public FontClassTest {
 protected:
  void SetUp() override {
    FontClassTest::SetUp();
    // Names placed in two lists show which list is asked first: "Both" is in the document's and
    // the program's musical lists, "OcrProg" in the document's OCR list and the program's text
    // list.
    document->userMusicalFonts = MakeList({"DocMus", "Both"});
    programMusicalFonts = MakeList({"ProgMus", "Both", "UserMus", "ProgMusText"});
    userMusicalFontList = MakeList({"UserMus", "UserMusText"});
    document->userOcrTextFonts = MakeList({"Ocr", "OcrProg"});
    programTextFonts = MakeList({"ProgText", "OcrProg", "ProgUser", "ProgMusText"});
    userTextFontList = MakeList({"UserText", "ProgUser", "UserMusText"});
    document->userTextFonts = MakeList({"DocText", "UserText"});
    document->userGraphicFonts = MakeList({"DocGraph"});
    programGraphicFonts = MakeList({"ProgGraph", "DocText2"});
  }
};

TEST_F(ClassLookups, ListsAnswerInTheirOrder) {
  struct Case {
    const char* name;
    int32_t musical;
    int32_t text;
  };
  // The musical look-up asks the document's list (6), then the program's (3), then the user's (7),
  // and gives 1 for an unlisted name. "UserMus" is in the last two and so gives 3. The text
  // look-up gives "OcrProg" 8 before 2, "ProgUser" 2 before 5 and "UserText" 5 before 4. Its
  // answer for an unlisted name is 0.
  const Case cases[] = {
      {"ABCDEF+DocMus-Bold", 6, 0},  // subset prefix and style dropped
      {"Both", 6, 0},
      {"ProgMus", 3, 0},
      {"UserMus", 3, 0},
      {"UserMusText", 7, 5},
      {"ProgMusText", 3, 2},
      {"Ocr", 1, 8},
      {"OcrProg", 1, 8},
      {"ProgText", 1, 2},
      {"ProgUser", 1, 2},
      {"UserText", 1, 5},
      {"DocText", 1, 4},
      {"DocGraph", 1, 9},
      {"ProgGraph", 1, 9},
      {"Unknown", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetMusicalListClass(document, c.name), c.musical);
    EXPECT_EQ(GetTextListClass(document, c.name), c.text);
  }
}

TEST_F(ClassLookups, FontClassTakesTheMusicalListsFirst) {
  struct Case {
    const char* name;
    int32_t kind;
    int32_t producer;
    uint8_t isMusical;
    int32_t fontClass;
  };
  // Musical classes 6 and 7 are returned as they are, but 3 is not: "ProgMus" gives 1 and
  // "ProgMusText", which a text list names too, gives 2. Text class 2 turns into 8 for a Type 3
  // font unless the producer is the own notation program. "UserText" shows that class 5 doesn't
  // change in that way. An unlisted name falls back on the isMusical flag.
  const Case cases[] = {
      {"DocMus", kFontType1, kProducerOther, 0, 6},
      {"UserMusText", kFontType1, kProducerOther, 0, 7},  // named by a text list too
      {"ProgMus", kFontType1, kProducerOther, 1, 1},
      {"ProgMusText", kFontType1, kProducerOther, 1, 2},
      {"ProgText", kFontType1, kProducerOther, 0, 2},
      {"ProgText", kFontType3, kProducerOther, 0, 8},
      {"ProgText", kFontType3, kProducerOwnNotation, 0, 2},
      {"UserText", kFontType3, kProducerOther, 0, 5},
      {"Ocr", kFontType1, kProducerOther, 0, 8},
      {"DocGraph", kFontType1, kProducerOther, 0, 9},
      {"Unknown", kFontType1, kProducerOther, 1, 1},
      {"Unknown", kFontType1, kProducerOther, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(c.kind));
    const int32_t font = AddFont(c.name, c.kind);
    // The flag is set by hand, so the look-up is tested without running the classification that
    // normally decides it.
    GetFontRecord(document, font)->isMusical = c.isMusical;
    document->producerKind = c.producer;
    EXPECT_EQ(GetFontClass(document, font), c.fontClass);
  }
  // An index without a font record gives class 0.
  EXPECT_EQ(GetFontClass(document, 999), 0);
}

// ---- Moving fonts between classes ----

TEST_F(FontClassTest, RemovingFromClassFiveRewritesTheUserTextList) {
  userTextFontList = MakeList({"Alpha", "Beta"});
  document->userTextFonts = MakeList({"Alpha"});
  // The name is reduced to "Alpha" before it is compared, so the prefix and style don't hide the
  // entry. Class 5 takes it out of both the user's and the document's text list.
  RemoveFontFromClass(document, "XYZABC+Alpha-Italic", 5);
  EXPECT_EQ(ListEntries(userTextFontList), (std::vector<std::string>{"Beta"}));
  EXPECT_EQ(CountListEntries(document->userTextFonts), 0);
  EXPECT_EQ(Read(Settings("TextFonts.txt")), "Beta\n");
}

TEST_F(FontClassTest, AddingToClassSevenRewritesTheUserMusicalList) {
  userMusicalFontList = MakeList({"Old"});
  AddFontToClass(document, "Maestro-Bold", 7);
  EXPECT_EQ(ListEntries(document->userMusicalFonts), (std::vector<std::string>{"Maestro"}));
  EXPECT_EQ(ListEntries(userMusicalFontList), (std::vector<std::string>{"Old", "Maestro"}));
  EXPECT_EQ(Read(Settings("MusicalFonts.txt")), "Old\nMaestro\n");
  // The font reads as 6 although it was added as 7: the name went into both lists, and the
  // document's is asked first.
  EXPECT_EQ(GetFontClass(document, AddFont("Maestro")), 6);
}

TEST_F(FontClassTest, EachClassHasItsList) {
  struct Case {
    int32_t fontClass;
    // Points at the document's field, not at a copy of its handle, because adding to an empty list
    // can create the handle.
    Handle* list;
  };
  const Case cases[] = {{4, &document->userTextFonts}, {5, &document->userTextFonts},
                        {6, &document->userMusicalFonts}, {7, &document->userMusicalFonts},
                        {8, &document->userOcrTextFonts}, {9, &document->userGraphicFonts}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fontClass);
    AddFontToClass(document, "Fonty", c.fontClass);
    // The result is the entry's position. It is 0 in each round because the removal below empties
    // the list again before the next class uses it.
    EXPECT_EQ(FindFontInClassList(*c.list, "Fonty"), 0);
    RemoveFontFromClass(document, "Fonty", c.fontClass);
    EXPECT_EQ(CountListEntries(*c.list), 0);
  }
  // These numbers have no user list behind them, so the calls must leave all the lists as they
  // were.
  for (int32_t fontClass : {-1, 0, 1, 2, 3, 10}) AddFontToClass(document, "Fonty", fontClass);
  EXPECT_FALSE(HasFontCorrections(document));
  EXPECT_EQ(CountListEntries(userTextFontList), 0);
  EXPECT_EQ(CountListEntries(userMusicalFontList), 0);
}

// Classes 4, 6, 8 and 9 change the document's lists alone. The settings files belong to 5 and 7.
TEST_F(FontClassTest, ClassesWithoutAUserFileWriteNoFile) {
  for (int32_t fontClass : {4, 6, 8, 9}) AddFontToClass(document, "Fonty", fontClass);
  EXPECT_FALSE(fs::exists(Settings("TextFonts.txt")));
  EXPECT_FALSE(fs::exists(Settings("MusicalFonts.txt")));
}

// ---- Classification ----

TEST_F(FontClassTest, UserTextAndUserMusicalGivesTextClassedSeven) {
  userTextFontList = MakeList({"Twice"});
  userMusicalFontList = MakeList({"Twice"});
  const int32_t font = AddFont("Twice", kFontType1);
  // Starts at 1 so that the 0 expected below proves that classification cleared the flag.
  GetFontRecord(document, font)->isMusical = 1;
  // Starts at true for the same reason: the false expected below has to be written by the call.
  bool found = true;
  ASSERT_TRUE(Classify(&found));
  EXPECT_FALSE(found);
  EXPECT_EQ(GetFontRecord(document, font)->isMusical, 0);
  // The flag and the class differ here: the font is handled as text, yet the musical look-up still
  // answers 7 from the user's list.
  EXPECT_EQ(GetFontClass(document, font), 7);
}

TEST_F(FontClassTest, Type3ProgramTextFontOfAnotherProducerIsReadAsText) {
  // A glyph the text-font database knows: identified as text it reads 'Q'.
  programTextFonts = MakeList({"Plain*"});
  const int32_t font = AddFont("Plain-Roman");
  // With no text character and not determined, the glyph can get its 'Q' from the text-font
  // database and from nowhere else.
  const int32_t glyph = AddGlyph(font, 'x', 0, false);
  LearnTextGlyph(GetType3Glyph(GetFontRecord(document, font)->type3Manager, glyph)->outline, 'Q');
  document->producerKind = kProducerOther;
  bool found = true;
  ASSERT_TRUE(Classify(&found));
  EXPECT_FALSE(found);
  EXPECT_EQ(GetFontRecord(document, font)->isMusical, 0);
  EXPECT_EQ(GetFontClass(document, font), 8);
  EXPECT_EQ(Info(font, glyph).textChar, 'Q');
  // The tag keeps the full font name with its style, unlike the class lists.
  EXPECT_EQ(gSeen.tags, (std::vector<std::string>{"type3 TEXT.txt|Plain-Roman"}));
}

TEST_F(FontClassTest, Type3ProgramTextFontOfTheOwnProducerKeepsItsGlyphs) {
  programTextFonts = MakeList({"Plain*"});
  const int32_t font = AddFont("Plain-Roman");
  const int32_t glyph = AddGlyph(font, 'x', 0, false);
  LearnTextGlyph(GetType3Glyph(GetFontRecord(document, font)->type3Manager, glyph)->outline, 'Q');
  document->producerKind = kProducerOwnNotation;
  bool found = true;
  ASSERT_TRUE(Classify(&found));
  EXPECT_EQ(GetFontClass(document, font), 2);
  // The database knows this outline as 'Q', so the 0 shows that a class 2 font's glyphs are not
  // read again as text.
  EXPECT_EQ(Info(font, glyph).textChar, 0);
}

struct TempoCase {
  const char* title;
  // Each entry becomes a glyph of its own, with the number as its symbol code and text character;
  // {0, 0} gives two glyphs.
  std::vector<int32_t> codes;
  bool musical;
};

class TempoFonts : public FontClassTest, public testing::WithParamInterface<TempoCase> {};

// All characters stand at y 80, so the share on staves is 0 and the staff rule can't make the font
// musical. The outcome rests on the symbol codes alone. Both predicates are asked before Classify,
// which resets the codes of a font it rejects.
TEST_P(TempoFonts, OnlyMetronomeAndDynamicsMarksMakeAnOffStaffFontMusical) {
  gCaptureHooks.IsOnStaff = TopHalfIsStaff;
  const int32_t font = AddFont("Tempo");
  std::vector<Char> chars;
  for (int32_t code : GetParam().codes) chars.push_back({font, AddGlyph(font, code), 80});
  AddPage(chars);
  EXPECT_FALSE(IsMusicFontByStaves(document, font));
  EXPECT_EQ(IsTempoOrDynamicsFont(document, font), GetParam().musical);
  bool found = false;
  ASSERT_TRUE(Classify(&found));
  EXPECT_EQ(found, GetParam().musical);
  EXPECT_EQ(GetFontRecord(document, font)->isMusical, GetParam().musical ? 1 : 0);
  // The flag follows the result because the document's one font is Type 3.
  EXPECT_EQ(document->hasMusicalType3Font, GetParam().musical ? 1 : 0);
  EXPECT_EQ(GetFontClass(document, font), GetParam().musical ? 1 : 0);
  // A font that turns out to be text is tagged once; a musical one isn't tagged.
  EXPECT_EQ(gSeen.tags.size(), GetParam().musical ? 0u : 1u);
  if (!GetParam().musical) {
    EXPECT_EQ(Info(font, 0).symbolCode, 0) << "the trial identification is undone";
  }
}

// Digits, '=' and '.' are allowed but not enough: a note (113) or a dynamics mark (102, 112, 189)
// must be present. One code outside the permitted set, such as 'a', rejects the font even beside a
// 113. Codes of 0 count as nothing identified.
INSTANTIATE_TEST_SUITE_P(
    Codes, TempoFonts,
    testing::Values(TempoCase{"DigitsAndEquals", {'1', '2', '0', '=', '.'}, false},
                    TempoCase{"OneQuarterNote", {'1', '2', '0', '=', 113}, true},
                    TempoCase{"Dynamics", {102, 112, 189}, true},
                    TempoCase{"AnyOtherCodeSpoilsIt", {113, 'a'}, false},
                    TempoCase{"NothingIdentified", {0, 0}, false}),
    [](const testing::TestParamInfo<TempoCase>& info) { return info.param.title; });

// Ties the bare numbers used in the tempo cases to their symbol names, so a renumbered symbol
// table shows up here.
TEST_F(FontClassTest, TheQuarterNoteIsTheUpStemmedOne) {
  EXPECT_EQ(GetSymbolCodeByName("NOIRE_MONT_DROITE"), 113);
  EXPECT_EQ(GetSymbolCodeByName("P"), 112);
  EXPECT_EQ(GetSymbolCodeByName("M"), 189);
  EXPECT_EQ(GetSymbolCodeByName("F"), 102);
}

struct StaffCase {
  const char* title;
  int onStaff;
  int offStaff;
  float ratio;
  bool musical;
};

class StaffShare : public FontClassTest, public testing::WithParamInterface<StaffCase> {};

TEST_P(StaffShare, IsComparedWithRatioPoliceMusicale) {
  gCaptureHooks.IsOnStaff = TopHalfIsStaff;
  document->captureSettings.ratioPoliceMusicale = GetParam().ratio;
  const int32_t font = AddFont("Staffy");
  const int32_t other = AddFont("Other", kFontTrueType);
  const int32_t glyph = AddGlyph(font, 'a');
  std::vector<Char> chars;
  for (int i = 0; i < GetParam().onStaff; ++i) chars.push_back({font, glyph, 10});
  for (int i = 0; i < GetParam().offStaff; ++i) chars.push_back({font, glyph, 80});
  // Other fonts' characters and system-font text on the staves do not count.
  chars.push_back({other, 0, 10});
  // Carries the Type 3 font's own index. Were it counted, the case of one in four would become two
  // in five, 0.4, and pass the ratio of 0.25.
  Char system{font, 'a', 10};
  system.isSystemFont = 1;
  chars.push_back(system);
  AddPage(chars);
  // A page without characters must leave the share as it is.
  AddPage({});
  EXPECT_EQ(IsMusicFontByStaves(document, font), GetParam().musical);
}

// The share has to be greater than the ratio: 1/3 passes 0.25, while 1/4 equals it and fails, as
// does 4/4 against 1. With a ratio of -1 even a share of 0 passes, but a font without counted
// characters is still refused.
INSTANTIATE_TEST_SUITE_P(
    Shares, StaffShare,
    testing::Values(StaffCase{"OneOfThreeAboveAQuarter", 1, 2, 0.25f, true},
                    StaffCase{"OneOfFourIsNotAbove", 1, 3, 0.25f, false},
                    StaffCase{"AllOffStaff", 0, 3, 0.25f, false},
                    StaffCase{"NoCharactersEvenAtZero", 0, 0, -1.0f, false},
                    StaffCase{"AllOnStaffAtOne", 4, 0, 1.0f, false},
                    StaffCase{"OffStaffAtBelowZero", 0, 2, -1.0f, true}),
    [](const testing::TestParamInfo<StaffCase>& info) { return info.param.title; });

TEST_F(FontClassTest, AType3FontCountsEveryType3GlyphOfThePages) {
  gCaptureHooks.IsOnStaff = TopHalfIsStaff;
  // The font's own share, 1/4, would fail against this ratio; the joint share of the Type 3
  // glyphs, 3/6, passes it.
  document->captureSettings.ratioPoliceMusicale = 0.25f;
  const int32_t type3 = AddFont("Drawn");
  const int32_t sibling = AddFont("DrawnToo");
  const int32_t trueType = AddFont("Outlined", kFontTrueType);
  const int32_t glyph = AddGlyph(type3, 'a');
  const int32_t siblingGlyph = AddGlyph(sibling, 'b');
  // One of four on a staff is not above a quarter; with the sibling's two
  // Type 3 glyphs on the staff, three of six are.
  AddPage({{type3, glyph, 10}, {type3, glyph, 80}, {type3, glyph, 80}, {type3, glyph, 80},
           {sibling, siblingGlyph, 10}, {sibling, siblingGlyph, 10},
           {trueType, 1, 80}, {trueType, 1, 80}, {trueType, 1, 10}});
  EXPECT_TRUE(IsMusicFontByStaves(document, type3));
  // A font of another kind counts its own characters only: one of three.
  EXPECT_TRUE(IsMusicFontByStaves(document, trueType));
  // Just above 1/3, so the TrueType font now fails. If the Type 3 glyphs were counted as well, its
  // share would be 4/9, about 0.44, and would still pass.
  document->captureSettings.ratioPoliceMusicale = 0.34f;
  EXPECT_FALSE(IsMusicFontByStaves(document, trueType));
}

TEST_F(FontClassTest, WithoutStaffLookUpNothingStandsOnAStaff) {
  // With a ratio of 0 a single character on a staff would be enough. The false result therefore
  // shows that the character at y 10 was not taken as standing on one.
  document->captureSettings.ratioPoliceMusicale = 0.0f;
  const int32_t font = AddFont("Staffy");
  AddPage({{font, AddGlyph(font, 'a'), 10}});
  EXPECT_FALSE(IsMusicFontByStaves(document, font));
}

TEST_F(FontClassTest, ListedMusicalFontsAreMusicalAndListedDocumentChoiceBeatsTextLists) {
  programMusicalFonts = MakeList({"Emmentaler*"});
  // "Emmentaler-Text" also matches the musical pattern "Emmentaler*", but the text list overrides
  // the program's musical list. It doesn't override the document's own choice, as "Chosen" shows.
  programTextFonts = MakeList({"Emmentaler-Text", "Chosen"});
  document->userMusicalFonts = MakeList({"Chosen"});
  const int32_t music = AddFont("ABCDEF+Emmentaler-20", kFontType1);
  const int32_t text = AddFont("ABCDEF+Emmentaler-Text", kFontType1);
  const int32_t chosen = AddFont("Chosen", kFontType1);
  bool found = false;
  ASSERT_TRUE(Classify(&found));
  EXPECT_TRUE(found);
  EXPECT_EQ(GetFontRecord(document, music)->isMusical, 1);
  EXPECT_EQ(GetFontRecord(document, text)->isMusical, 0);
  EXPECT_EQ(GetFontRecord(document, chosen)->isMusical, 1);
  // Stays 0 although musical fonts were found, because they are Type 1.
  EXPECT_EQ(document->hasMusicalType3Font, 0);
  EXPECT_EQ(GetFontClass(document, music), 1);
  EXPECT_EQ(GetFontClass(document, chosen), 6);
  EXPECT_TRUE(gSeen.tags.empty()) << "no Type 3 font";
}

TEST_F(FontClassTest, GraphicFontsAreMarkedAndNotMusical) {
  programGraphicFonts = MakeList({"Wingdings"});
  const int32_t font = AddFont("Wingdings");
  bool found = true;
  ASSERT_TRUE(Classify(&found));
  EXPECT_FALSE(found);
  EXPECT_EQ(GetFontRecord(document, font)->isGraphic, 1);
  EXPECT_TRUE(IsGraphicFont(document, font));
  EXPECT_EQ(GetFontClass(document, font), 9);
}

TEST_F(FontClassTest, ControlCodeCharactersSendTheFontToTheCharacterRecogniser) {
  const int32_t font = AddFont("Coded");
  AddGlyph(font, 0, 0);  // the first glyph is never looked at
  const int32_t second = AddGlyph(font, 0, 0);
  // Text character and symbol code are both 0, so the forced character 3, a control code, decides
  // what the glyph reads as.
  AddPage({{font, second, 80, 3}});
  EXPECT_FALSE(HasPrintableTextChars(document, font));
  bool found = true;
  ASSERT_TRUE(Classify(&found));
  EXPECT_FALSE(found);
  // Classification itself adds the name to the document's OCR list, and the class 8 below follows
  // from that entry.
  EXPECT_EQ(ListEntries(document->userOcrTextFonts), (std::vector<std::string>{"Coded"}));
  EXPECT_EQ(GetFontClass(document, font), 8);
}

TEST_F(FontClassTest, AControlCodeOnTheFirstGlyphOnlyIsPrintable) {
  const int32_t font = AddFont("Coded");
  const int32_t first = AddGlyph(font, 0, 0);
  const int32_t second = AddGlyph(font, 'b');
  // The control code 3 sits on glyph 0, which is skipped; glyph 1 reads 'b', so the font stays out
  // of the OCR list.
  AddPage({{font, first, 80, 3}, {font, second, 80}});
  EXPECT_TRUE(HasPrintableTextChars(document, font));
  bool found = true;
  ASSERT_TRUE(Classify(&found));
  EXPECT_EQ(CountListEntries(document->userOcrTextFonts), 0);
}

TEST_F(FontClassTest, FindGlyphTextCharTakesTheFirstAnswerInOrder) {
  struct Case {
    const char* title;
    int32_t textChar, symbolCode, forced, unicode;
    uint8_t fallback;
    int32_t expected;  // -2: the glyph number itself (the character code)
  };
  // Each row clears one more source than the row before, so the next in order has to answer. A
  // symbol code is cut to 16 bits: 0x10071 gives 0x71, which is 113. With mappedByFallback set,
  // the character code is taken in place of the Unicode value.
  const Case cases[] = {
      {"TextChar", 'A', 113, 9, 0x263A, 1, 'A'},
      {"SymbolCode", 0, 113, 9, 0x263A, 1, 113},
      {"SymbolCodeSixteenBits", 0, 0x10071, 9, 0x263A, 1, 0x71},
      {"ForcedTextChar", 0, 0, 9, 0x263A, 1, 9},
      {"CodeAfterFallback", 0, 0, 0, 0x263A, 1, -2},
      {"Unicode", 0, 0, 0, 0x263A, 0, 0x263A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const int32_t font = AddFont(c.title);
    // Takes glyph number 0, so the glyph under test is number 1 and a returned character code
    // can't be confused with a zero.
    AddGlyph(font, 'z');
    const int32_t glyph = AddGlyph(font, c.symbolCode, c.textChar);
    Info(font, glyph).mappedByFallback = c.fallback;
    Char first{font, glyph, 80, c.forced, c.unicode};
    // Has other values on a later page. They must not win over those of the glyph's first use.
    Char later{font, glyph, 80, 'L', 'L'};
    AddPage({first});
    AddPage({later});
    EXPECT_EQ(FindGlyphTextChar(document, font, glyph), c.expected == -2 ? glyph : c.expected);
  }
  const int32_t unused = AddFont("Unused");
  // Gives -1 although the glyph has the text character 'a': a glyph that no page uses has no
  // answer.
  EXPECT_EQ(FindGlyphTextChar(document, unused, AddGlyph(unused, 'a')), -1);
}

TEST_F(FontClassTest, AStopEndsClassificationAtOnce) {
  programMusicalFonts = MakeList({"Music"});
  const int32_t font = AddFont("Music", kFontType1);
  gSeen.stop = true;
  bool found = true;
  EXPECT_FALSE(Classify(&found));
  // The result is set to false even when the call is stopped, and the font keeps its flag of 0
  // although the musical list names it.
  EXPECT_FALSE(found);
  EXPECT_EQ(GetFontRecord(document, font)->isMusical, 0);
}

TEST_F(FontClassTest, ProgressShowsPhaseFiveAndEndsComplete) {
  AddFont("One", kFontType1);
  bool found = false;
  ASSERT_TRUE(Classify(&found));
  // The phase line is shown once for the whole run, and the bar then stands at full width.
  EXPECT_EQ(gSeen.phases, std::vector<int16_t>{5});
  EXPECT_EQ(ProgressBarLength(), kProgressBarWidth);
}

// ---- Predicates and the document type ----

TEST_F(FontClassTest, MusicalPredicates) {
  const int32_t musical = AddFont("M", kFontType1);
  const int32_t disabled = AddFont("D", kFontType1);
  const int32_t text = AddFont("T", kFontType1);
  GetFontRecord(document, musical)->isMusical = 1;
  // All three flags are set on this font, so the false answers in the table come from disabled,
  // which overrides the other two.
  GetFontRecord(document, disabled)->isMusical = 1;
  GetFontRecord(document, disabled)->isGraphic = 1;
  GetFontRecord(document, disabled)->disabled = 1;
  struct Case {
    int32_t font;
    bool isMusical, accepts, isGraphic;
  };
  // Two special numbers split the predicates: -2 accepts a musical font without being one, and
  // kMusicFontId is musical without accepting one. Both -1 and 77, which has no record, are
  // refused throughout.
  const Case cases[] = {
      {musical, true, true, false},   {disabled, false, false, false}, {text, false, false, false},
      {-2, false, true, false},       {-1, false, false, false},       {77, false, false, false},
      {kMusicFontId, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    EXPECT_EQ(IsMusicalFont(document, c.font), c.isMusical);
    EXPECT_EQ(AcceptsMusicalFont(document, c.font), c.accepts);
    EXPECT_EQ(IsGraphicFont(document, c.font), c.isGraphic);
  }
}

TEST_F(FontClassTest, DocumentTypeComesFromTheFonts) {
  // The type is worked out anew at each call. Without fonts it is 0x0302, with a Type 1 font
  // 0x0100, and one added Type 3 font is enough to make it 0x0201. An image in a Type 3 font
  // raises that to 0x0202.
  SetDocumentType(document);
  EXPECT_EQ(document->documentType, 0x0302);
  AddFont("Plain", kFontType1);
  SetDocumentType(document);
  EXPECT_EQ(document->documentType, 0x0100);
  AddFont("Drawn", kFontType3);
  SetDocumentType(document);
  EXPECT_EQ(document->documentType, 0x0201);
  document->type3HasImage = 1;
  SetDocumentType(document);
  EXPECT_EQ(document->documentType, 0x0202);
}

TEST_F(FontClassTest, ADocumentWithoutFontsClassifiesToNothing) {
  bool found = true;
  // Having no fonts is not a failure: the call returns true and reports that no musical font was
  // found.
  ASSERT_TRUE(Classify(&found));
  EXPECT_FALSE(found);
  SetDocumentType(document);
  EXPECT_EQ(document->documentType, 0x0302);
}

}  // namespace font_classes_test
